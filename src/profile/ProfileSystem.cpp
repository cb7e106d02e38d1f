#include "profile/ProfileSystem.h"

#include <string>

#include "frontend/MainMenu.h"
#include "line/LinePanel.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"

namespace busline {

Ref<ProfileSystem> ProfileSystem::Instance;

namespace {

constexpr const char* kProfilePanelKey = "ProfilePanel";

// Length of the UTF-8 sequence starting at s[i] and its code point, or 0 when
// the bytes there are not a well-formed sequence.
size_t decodeUtf8(std::string_view s, size_t i, char32_t& cp) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    size_t len = 0;
    if (lead < 0x80) return cp = lead, 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        len = 2, cp = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        len = 3, cp = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        len = 4, cp = lead & 0x07;
    else
        return 0;
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and code points past the last plane.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool isControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

void show(const Ref<SceneObject>& object) {
    object->setActive(true);
}
void hide(const Ref<SceneObject>& object) {
    object->setActive(false);
}

// The picture an option entry carries.
const Image* pictureOf(const Ref<SceneObject>& entry) {
    return entry ? entry->getComponent<Image>() : nullptr;
}

void copyPicture(const Ref<SceneObject>& entry, const Ref<Image>& target) {
    if (!target) return;
    if (const Image* picture = pictureOf(entry)) target->sprite = picture->sprite;
}

// The entry a stored index names, or null when the index is outside the list.
Ref<SceneObject> entryAt(const std::vector<Ref<SceneObject>>& list, int index) {
    if (index < 0 || size_t(index) >= list.size()) return nullptr;
    return list[size_t(index)];
}

// Shows the selection mark of entry `index` alone; false when no entry has
// that index (then no mark shows).
bool showMarkOf(const std::vector<Ref<SceneObject>>& options, int index) {
    for (const auto& option : options)
        if (option)
            if (SceneObject* mark = option->child(0)) mark->setActive(false);
    const Ref<SceneObject> chosen = entryAt(options, index);
    if (!chosen) return false;
    if (SceneObject* mark = chosen->child(0)) mark->setActive(true);
    return true;
}

}  // namespace

std::string cleanPlayerName(std::string_view typed) {
    std::string out;
    out.reserve(typed.size());
    for (size_t i = 0; i < typed.size();) {
        char32_t cp = 0;
        const size_t len = decodeUtf8(typed, i, cp);
        if (len == 0) {
            ++i;  // a stray byte: dropped
            continue;
        }
        if (!isControl(cp)) out.append(typed.substr(i, len));
        i += len;
    }
    return out;
}

void ProfileSystem::awake() {
    if (!Instance) Instance = Ref<ProfileSystem>(this);
}

void ProfileSystem::start() {
    nameNextButton->interactable = false;
    genderNextButton->interactable = false;
    profileNextButton->interactable = false;
    flagNextButton->interactable = false;

    // Names drawn in narrow boxes are cut with an ellipsis on screen; the
    // stored name stays whole.
    if (summaryName) summaryName->ellipsis = true;

    MainMenu& menu = *MainMenu::Instance;
    if (menu.PlayerName) menu.PlayerName->ellipsis = true;

    SettingsStore& store = SettingsStore::current();
    if (store.getInt(kProfilePanelKey, 0) != 0) {
        show(menu.CashBar);
        show(menu.ProfileBox);
        hide(namePanel);
        show(menu.Mainmenu);
        ShowSummaryProfileBox();
    } else {
        // First launch. The flag is set now, so a wizard left unfinished is
        // not shown again.
        show(namePanel);
        hide(menu.ProfileBox);
        hide(menu.Mainmenu);
        store.setInt(kProfilePanelKey, 1);
    }

    Binding validate;
    validate.target = Ref<SceneObject>(&gameObject());
    validate.op = "ProfileSystem.ValidateNameInput";
    nameInputField->onValueChanged.push_back(std::move(validate));
}

void ProfileSystem::ValidateNameInput() {
    // A name of control characters alone would be stored empty, so it does
    // not count as a name.
    nameNextButton->interactable = !cleanPlayerName(nameInputField->text).empty();
}

void ProfileSystem::OnNameEntered() {
    const std::string name = cleanPlayerName(nameInputField->text);
    writeString(playerNameKey, name);
    nameNextButton->interactable = !name.empty();
}

std::string ProfileSystem::profileString(const std::string& key,
                                         const std::string& fallback) const {
    if (editing)
        if (const auto it = draftStrings_.find(key); it != draftStrings_.end()) return it->second;
    return SettingsStore::current().getString(key, fallback);
}

int ProfileSystem::profileInt(const std::string& key, int fallback) const {
    if (editing)
        if (const auto it = draftInts_.find(key); it != draftInts_.end()) return it->second;
    return SettingsStore::current().getInt(key, fallback);
}

// The wizard saves each choice at once. An edit keeps its choices aside until
// it is saved, so that a cancelled edit, or a game closed halfway through one,
// leaves the saved profile exactly as it was.
void ProfileSystem::writeString(const std::string& key, const std::string& value) {
    if (editing) {
        draftStrings_[key] = value;
        return;
    }
    SettingsStore& store = SettingsStore::current();
    store.setString(key, value);
    store.save();
}

void ProfileSystem::writeInt(const std::string& key, int value) {
    if (editing) {
        draftInts_[key] = value;
        return;
    }
    SettingsStore& store = SettingsStore::current();
    store.setInt(key, value);
    store.save();
}

bool ProfileSystem::markChoice(const std::vector<Ref<SceneObject>>& options, int index,
                               const char* what) {
    if (index < 0 || size_t(index) >= options.size()) {
        Log::warning(std::string("ProfileSystem: ") + what + " " + std::to_string(index) +
                     " refused, the list has " + std::to_string(options.size()) + " entries");
        return false;
    }
    for (const auto& option : options)
        if (option)
            if (SceneObject* mark = option->child(0)) mark->setActive(false);
    if (SceneObject* mark = options[size_t(index)]->child(0)) mark->setActive(true);
    return true;
}

void ProfileSystem::OnSelectGender(int genderIndex) {
    if (!markChoice(genderOptions, genderIndex, "gender option")) return;
    writeString(playerGenderKey, genderOptions[size_t(genderIndex)]->name());
    genderNextButton->interactable = true;
}

void ProfileSystem::OnSelectProfile(int profileIndex) {
    if (!markChoice(profileImages, profileIndex, "avatar")) return;
    copyPicture(profileImages[size_t(profileIndex)], selectedProfileImage);
    writeInt(selectedProfileKey, profileIndex);
    profileNextButton->interactable = true;
}

void ProfileSystem::OnSelectFlag(int flagIndex) {
    if (!markChoice(countryFlags, flagIndex, "flag")) return;
    copyPicture(countryFlags[size_t(flagIndex)], selectedFlagImage);
    writeInt(selectedFlagKey, flagIndex);
    flagNextButton->interactable = true;
}

// The save file is outside the game's hands: what it holds is cleaned as a
// typed name is before it reaches the screen or the log.
void ProfileSystem::ShowSummary() {
    const std::string name = cleanPlayerName(profileString(playerNameKey, "No Name"));
    if (summaryName) summaryName->text = name;
    if (summaryGender)
        summaryGender->text = cleanPlayerName(profileString(playerGenderKey, "Not Set"));
    copyPicture(entryAt(profileImages, profileInt(selectedProfileKey, 0)), selectedProfileImage);
    copyPicture(entryAt(countryFlags, profileInt(selectedFlagKey, 0)), selectedFlagImage);
    Log::info("Summary Updated: " + name);
}

void ProfileSystem::ShowSummaryProfileBox() {
    const SettingsStore& store = SettingsStore::current();
    MainMenu& menu = *MainMenu::Instance;
    if (menu.PlayerName)
        menu.PlayerName->text = cleanPlayerName(store.getString(playerNameKey, ""));
    if (menu.Gender) menu.Gender->text = cleanPlayerName(store.getString(playerGenderKey, ""));
    copyPicture(entryAt(profileImages, store.getInt(selectedProfileKey, 0)), menu.ProfileImage);
    copyPicture(entryAt(countryFlags, store.getInt(selectedFlagKey, 0)), menu.FlagImage);
}

// ---- Editing the saved profile ---------------------------------------------------

void ProfileSystem::EditProfile() {
    if (editing) return;  // a second press keeps the edit under way
    MainMenu& menu = *MainMenu::Instance;
    const SettingsStore& store = SettingsStore::current();
    draftStrings_.clear();
    draftInts_.clear();
    editing = true;

    // Each panel opens on what is saved, its Next ready when that is a valid
    // choice; a saved gender that no option carries leaves the choice open.
    nameInputField->text = cleanPlayerName(store.getString(playerNameKey, ""));
    nameNextButton->interactable = !nameInputField->text.empty();
    const std::string gender = store.getString(playerGenderKey, "");
    int genderIndex = -1;
    for (size_t i = 0; i < genderOptions.size(); ++i)
        if (genderOptions[i] && genderOptions[i]->name() == gender) genderIndex = int(i);
    genderNextButton->interactable = showMarkOf(genderOptions, genderIndex);
    const int avatar = store.getInt(selectedProfileKey, 0);
    profileNextButton->interactable = showMarkOf(profileImages, avatar);
    copyPicture(entryAt(profileImages, avatar), selectedProfileImage);
    const int flag = store.getInt(selectedFlagKey, 0);
    flagNextButton->interactable = showMarkOf(countryFlags, flag);
    copyPicture(entryAt(countryFlags, flag), selectedFlagImage);

    // The box is reachable from the mode-selection screens too; the edit
    // returns to the main menu whichever it came from.
    hide(menu.Mainmenu);
    hide(menu.ProfileBox);
    if (menu.ModeSelection) hide(menu.ModeSelection);
    for (const auto& panel : menu.ModeLevels)
        if (panel) hide(panel);
    if (menu.Lines && menu.Lines->panel) hide(menu.Lines->panel);
    for (const auto& button : cancelButtons)
        if (button) show(button);
    ShowPanel(namePanel);
}

void ProfileSystem::CancelEdit() {
    if (!editing) return;
    // A Next pressed in the same frame must not switch panels afterwards.
    stopAllSequences();
    endEdit();
    ShowPanel(nullptr);
    ShowSummaryProfileBox();
    MainMenu& menu = *MainMenu::Instance;
    show(menu.Mainmenu);
    show(menu.ProfileBox);
}

void ProfileSystem::endEdit() {
    editing = false;
    draftStrings_.clear();
    draftInts_.clear();
    for (const auto& button : cancelButtons)
        if (button) hide(button);
}

void ProfileSystem::ShowPanel(Ref<SceneObject> panel) {
    hide(namePanel);
    hide(genderPanel);
    hide(profilePanel);
    hide(flagPanel);
    hide(summaryPanel);
    if (panel) show(panel);
}

// ---- Panel transitions -------------------------------------------------------
// The step-to-step moves wait 0 s so the panels switch on a following frame,
// not inside the press.

void ProfileSystem::NameToGender() {
    startSequence(nametogender());
}
void ProfileSystem::GenderToplayer() {
    startSequence(genderToplayer());
}
void ProfileSystem::PlayertoFlag() {
    startSequence(playertoflag());
}
void ProfileSystem::FlagToProfile() {
    startSequence(flagtoprofile());
}
void ProfileSystem::ProfileToMenu() {
    startSequence(profiletomenu());
}

Sequence ProfileSystem::nametogender() {
    OnNameEntered();
    co_await wait(0);
    hide(namePanel);
    show(genderPanel);
}

Sequence ProfileSystem::genderToplayer() {
    co_await wait(0);
    hide(genderPanel);
    show(profilePanel);
}

Sequence ProfileSystem::playertoflag() {
    co_await wait(0);
    hide(profilePanel);
    show(flagPanel);
}

Sequence ProfileSystem::flagtoprofile() {
    co_await wait(0);
    hide(flagPanel);
    ShowSummary();
    show(summaryPanel);
}

Sequence ProfileSystem::profiletomenu() {
    if (editing) {
        // The edit replaces the saved profile as a whole, in one save.
        SettingsStore& store = SettingsStore::current();
        for (const auto& [key, value] : draftStrings_) store.setString(key, value);
        for (const auto& [key, value] : draftInts_) store.setInt(key, value);
        store.save();
        endEdit();
    }
    MainMenu::Instance->StartLoadingProcess();
    co_await wait(3);
    hide(summaryPanel);
    ShowSummaryProfileBox();
    MainMenu& menu = *MainMenu::Instance;
    show(menu.Mainmenu);
    show(menu.ProfileBox);
    SettingsStore::current().setInt(kProfilePanelKey, 1);
}

BUSLINE_REGISTER(ProfileSystem) {
    type.field(BUSLINE_MEMBER(namePanel))
        .field(BUSLINE_MEMBER(genderPanel))
        .field(BUSLINE_MEMBER(profilePanel))
        .field(BUSLINE_MEMBER(flagPanel))
        .field(BUSLINE_MEMBER(summaryPanel))
        .field(BUSLINE_MEMBER(nameInputField))
        .field(BUSLINE_MEMBER(nameNextButton))
        .field(BUSLINE_MEMBER(genderNextButton))
        .field(BUSLINE_MEMBER(profileNextButton))
        .field(BUSLINE_MEMBER(flagNextButton))
        .field(BUSLINE_MEMBER(genderOptions))
        .field(BUSLINE_MEMBER(profileImages))
        .field(BUSLINE_MEMBER(countryFlags))
        .field(BUSLINE_MEMBER(selectedProfileImage))
        .field(BUSLINE_MEMBER(selectedFlagImage))
        .field(BUSLINE_MEMBER(summaryName))
        .field(BUSLINE_MEMBER(summaryGender))
        .field(BUSLINE_MEMBER(cancelButtons))
        .readOnly(BUSLINE_MEMBER(editing))
        .readOnly(BUSLINE_MEMBER(playerNameKey))
        .readOnly(BUSLINE_MEMBER(playerGenderKey))
        .readOnly(BUSLINE_MEMBER(selectedProfileKey))
        .readOnly(BUSLINE_MEMBER(selectedFlagKey))
        .getter(BUSLINE_MEMBER(Instance))
        .op(BUSLINE_MEMBER(OnNameEntered))
        .op(BUSLINE_MEMBER(OnSelectGender))
        .op(BUSLINE_MEMBER(OnSelectProfile))
        .op(BUSLINE_MEMBER(OnSelectFlag))
        .op(BUSLINE_MEMBER(ShowSummary))
        .op(BUSLINE_MEMBER(ShowSummaryProfileBox))
        .op(BUSLINE_MEMBER(ShowPanel))
        .op(BUSLINE_MEMBER(NameToGender))
        .op(BUSLINE_MEMBER(GenderToplayer))
        .op(BUSLINE_MEMBER(PlayertoFlag))
        .op(BUSLINE_MEMBER(FlagToProfile))
        .op(BUSLINE_MEMBER(ProfileToMenu))
        .op(BUSLINE_MEMBER(EditProfile))
        .op(BUSLINE_MEMBER(CancelEdit))
        // The name field's value-changed listener, bound at scene start.
        .op(BUSLINE_MEMBER(ValidateNameInput));
}

}  // namespace busline
