#pragma once
// The first-run profile wizard (name, gender, avatar, flag, summary) and the
// main menu's profile box, which it fills from the saved profile.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Component.h"
#include "platform/ui/Widgets.h"

namespace busline {

// The name as it is stored: the typed text without control characters and
// without byte sequences that are not UTF-8. Everything else, spaces and any
// length included, is kept.
std::string cleanPlayerName(std::string_view typed);

class ProfileSystem : public Component {
public:
    static void reflect(TypeBuilder<ProfileSystem>& type);

    static Ref<ProfileSystem> Instance;

    Ref<SceneObject> namePanel;
    Ref<SceneObject> genderPanel;
    Ref<SceneObject> profilePanel;
    Ref<SceneObject> flagPanel;
    Ref<SceneObject> summaryPanel;
    Ref<InputField> nameInputField;
    Ref<Button> nameNextButton;
    Ref<Button> genderNextButton;
    Ref<Button> profileNextButton;
    Ref<Button> flagNextButton;
    std::vector<Ref<SceneObject>> genderOptions;
    std::vector<Ref<SceneObject>> profileImages;
    std::vector<Ref<SceneObject>> countryFlags;
    Ref<Image> selectedProfileImage;
    Ref<Image> selectedFlagImage;
    Ref<Text> summaryName;
    Ref<Text> summaryGender;

    void OnNameEntered();
    void OnSelectGender(int genderIndex);
    void OnSelectProfile(int profileIndex);
    void OnSelectFlag(int flagIndex);
    void ShowSummary();
    void ShowSummaryProfileBox();
    void ShowPanel(Ref<SceneObject> panel);
    void NameToGender();
    void GenderToplayer();
    void PlayertoFlag();
    void FlagToProfile();
    void ProfileToMenu();

protected:
    void awake() override;
    void start() override;

private:
    // Runs on every change of the name field's text.
    void ValidateNameInput();
    // Marks entry `index` of `options` as the chosen one; false (with a log
    // line) when the index is outside the list.
    bool markChoice(const std::vector<Ref<SceneObject>>& options, int index, const char* what);

    Sequence nametogender();
    Sequence genderToplayer();
    Sequence playertoflag();
    Sequence flagtoprofile();
    Sequence profiletomenu();

    std::string playerNameKey = "PlayerName";
    std::string playerGenderKey = "PlayerGender";
    std::string selectedProfileKey = "SelectedProfile";
    std::string selectedFlagKey = "SelectedFlag";
};

}  // namespace busline
