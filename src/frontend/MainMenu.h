#pragma once
// The menu scene's controller: its screens, the loading display that covers
// every screen change, the career start, control scheme, links and quit.
#include <vector>

#include "platform/Component.h"
#include "platform/ui/Widgets.h"

namespace busline {

class LinePanel;

class MainMenu : public Component {
public:
    static void reflect(TypeBuilder<MainMenu>& type);

    // The controller of the menu scene loaded now; the profile wizard drives
    // the menu's screens through it.
    static Ref<MainMenu> Instance;
    // The mode chosen on the mode-selection screen, kept for the whole process.
    // 0 is the career mode.
    static int ModeNo;

    Ref<SceneObject> Mainmenu;
    Ref<SceneObject> ModeSelection;
    Ref<SceneObject> CashBar;
    Ref<SceneObject> ProfileBox;
    std::vector<Ref<SceneObject>> ModeLevels;
    std::vector<Ref<SceneObject>> Loadings;
    Ref<Text> TotalCash;
    Ref<Text> PlayerName;
    Ref<Text> Gender;
    Ref<Image> ProfileImage;
    Ref<Image> FlagImage;
    // The line mode's screen, beside the career's.
    Ref<LinePanel> Lines;

    void PlayBtn();
    void Modeno(int modeno);
    void ModeSelectionBtn();
    void CareerLevels();
    void Exitmodeselection();
    void BackToMainMenu();
    void BackToModeSelection();
    void Steering();
    void Buttens();
    void Tilt();
    void Privacy();
    void MoreGames();
    void ADMainMenu();
    void AdModeSelectio();
    void Rateus();
    void exit();
    // The line mode: its panel from the mode-selection screen, and a shift
    // on line `index` of the panel.
    void LineModeBtn();
    void StartLine(int index);

    void ShowRandomLoadingPanel();
    void HideAllLoadingPanels();
    void StartLoadingProcess();
    void StartLoadingProcessadd();

    // The rendering preset for a device with `memoryMB` of memory, or -1 when
    // the project's starting preset is to stay.
    static int qualityPresetFor(int memoryMB);

protected:
    void awake() override;
    void start() override;

private:
    Sequence Play();
    Sequence exitmodeselection();
    Sequence backtomainmenu();
    Sequence backtomodeselection();
    Sequence CareerLvls();
    Sequence LoadingProcess();
    Sequence LoadingProcessAdd();
    Sequence LineShift();
};

}  // namespace busline
