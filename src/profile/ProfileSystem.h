#pragma once
// The first-run profile wizard (name, gender, avatar, flag, summary) and the
// main menu's profile box, which it fills from the saved profile. The same
// panels edit the saved profile later, from the profile box.
#include <map>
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
    // Shown on the panels only while the saved profile is being edited.
    std::vector<Ref<SceneObject>> cancelButtons;

    // True from EditProfile until the edit is saved or cancelled.
    bool editing = false;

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
    // The wizard's panels from the profile box, filled with the saved profile.
    // The choices made there replace the saved profile only when the summary
    // is confirmed; CancelEdit returns to the main menu with the profile as it
    // was.
    void EditProfile();
    void CancelEdit();

protected:
    void awake() override;
    void start() override;

private:
    // Runs on every change of the name field's text.
    void ValidateNameInput();
    // Marks entry `index` of `options` as the chosen one; false (with a log
    // line) when the index is outside the list.
    bool markChoice(const std::vector<Ref<SceneObject>>& options, int index, const char* what);

    // The profile as the panels show it: while editing, the choices made so
    // far over the saved values; otherwise the saved values.
    std::string profileString(const std::string& key, const std::string& fallback) const;
    int profileInt(const std::string& key, int fallback) const;
    void writeString(const std::string& key, const std::string& value);
    void writeInt(const std::string& key, int value);
    void endEdit();

    Sequence nametogender();
    Sequence genderToplayer();
    Sequence playertoflag();
    Sequence flagtoprofile();
    Sequence profiletomenu();

    std::string playerNameKey = "PlayerName";
    std::string playerGenderKey = "PlayerGender";
    std::string selectedProfileKey = "SelectedProfile";
    std::string selectedFlagKey = "SelectedFlag";

    // The choices of the edit in progress, by key; written to the store
    // together when the edit is saved, dropped when it is cancelled.
    std::map<std::string, std::string> draftStrings_;
    std::map<std::string, int> draftInts_;
};

}  // namespace busline
