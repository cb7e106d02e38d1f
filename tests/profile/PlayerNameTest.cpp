// What the wizard stores of a typed name: control characters and broken UTF-8
// go, everything else stays, however long.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frontend/MainMenu.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SettingsStore.h"
#include "profile/ProfileSystem.h"

namespace busline {
namespace {
namespace fs = std::filesystem;

// One row of the table: typed is given to the cleaning, and stored is the exact result expected.
// The label also becomes part of the test's name, so it keeps to letters, digits and underscores.
struct NameCase {
    const char* label;
    std::string typed;
    std::string stored;
};

// The label alone: the default printer's raw bytes (addresses included) would make the
// listed test names long and different on every build.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label;
}

class CleanPlayerNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(CleanPlayerNameTest, StoresWhatCanBeShown) {
    EXPECT_EQ(cleanPlayerName(GetParam().typed), GetParam().stored);
}

// Broken sequences go whole: C0 AF is an overlong slash and ED A0 80 a surrogate, neither valid in
// UTF-8. Of an escape sequence only the control byte goes, and its printable rest stays. The NUL
// case passes its length, as a plain literal would end at "Jo". Some literals are split because a
// hex escape would otherwise swallow the "b" that follows.
INSTANTIATE_TEST_SUITE_P(
    Names, CleanPlayerNameTest,
    ::testing::Values(
        NameCase{"plain", "Marta", "Marta"}, NameCase{"spaces_only", "   ", "   "},
        NameCase{"tabs_and_newlines", "An\tna\r\n", "Anna"},
        NameCase{"escape_sequence", "\x1b[31mRed", "[31mRed"},
        NameCase{"nul_inside", std::string("Jo\0hn", 5), "John"},
        NameCase{"delete_char", "Ab\x7f", "Ab"}, NameCase{"c1_control", "Ne\xC2\x85xt", "Next"},
        NameCase{"accents_and_emoji", "Zo\xC3\xAB \xF0\x9F\x9A\x8C", "Zo\xC3\xAB \xF0\x9F\x9A\x8C"},
        NameCase{"stray_bytes", "\xFF\xFEok", "ok"}, NameCase{"cut_sequence", "ab\xE2\x82", "ab"},
        NameCase{"overlong_slash",
                 "a\xC0\xAF"
                 "b",
                 "ab"},
        NameCase{"surrogate",
                 "a\xED\xA0\x80"
                 "b",
                 "ab"},
        NameCase{"only_controls", "\t\n\x01", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CleanPlayerName, KeepsAVeryLongNameWhole) {
    const std::string typed(10000, 'x');
    EXPECT_EQ(cleanPlayerName(typed), typed);
}

// The real menu scene, with its wizard on the name panel.
class NameFieldTest : public ::testing::Test {
protected:
    // The store must be current before the menu scene loads, so that the scene works on this
    // test's own folder. mkdtemp fills in the X's of the pattern in place and creates the folder.
    void SetUp() override {
        Log::setEcho(false);
        std::string pattern = (fs::temp_directory_path() / "busline-profile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        store = std::make_unique<SettingsStore>(dir);
        SettingsStore::setCurrent(store.get());
        engine = std::make_unique<Engine>();
        ASSERT_TRUE(engine->loadNow("MainMenu")) << engine->sceneError();
        wizard = engine->scene().findComponent<ProfileSystem>();
        ASSERT_NE(wizard, nullptr);
    }
    // Undoes the setup in reverse: the scene goes while its store still exists, and the current
    // pointer is cleared before the store is freed. The error code keeps a failed removal from
    // throwing.
    void TearDown() override {
        engine.reset();
        SettingsStore::setCurrent(nullptr);
        store.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
        Log::setEcho(true);
    }

    std::string dir;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<Engine> engine;
    ProfileSystem* wizard = nullptr;
};

// The button follows the cleaned text: a tab and a newline clean to nothing, while a single space
// remains and counts as a name.
TEST_F(NameFieldTest, ControlCharactersAloneDoNotEnableNext) {
    wizard->nameInputField->setTextAsTyped("\t\n");
    EXPECT_FALSE(wizard->nameNextButton->interactable);
    wizard->nameInputField->setTextAsTyped(" ");
    EXPECT_TRUE(wizard->nameNextButton->interactable);
}

TEST_F(NameFieldTest, ConfirmedNameIsStoredWithoutControlCharacters) {
    wizard->nameInputField->setTextAsTyped("Ma\nrta\x07");
    wizard->OnNameEntered();
    EXPECT_EQ(store->getString("PlayerName", "?"), "Marta");
    EXPECT_TRUE(wizard->nameNextButton->interactable);

    // Durable at once: a second store on the same folder reads it.
    SettingsStore reopened(dir);
    EXPECT_EQ(reopened.getString("PlayerName", "?"), "Marta");
}

// Confirming does not depend on the button's state. Reading back "" rather than the default "?"
// shows that an empty name really was written.
TEST_F(NameFieldTest, ConfirmingOnlyControlCharactersStoresEmptyAndKeepsNextDisabled) {
    wizard->nameInputField->setTextAsTyped("\x1b\x1b");
    wizard->OnNameEntered();
    EXPECT_EQ(store->getString("PlayerName", "?"), "");
    EXPECT_FALSE(wizard->nameNextButton->interactable);
}

// A save file edited by hand, or by something else, reaches the menu and the
// log only as a typed name would.
TEST_F(NameFieldTest, NameReadFromTheSaveIsCleanedForTheScreenAndTheLog) {
    // The first two fields go raw into the store; the other two are what the labels must show.
    struct Stored {
        std::string name, gender, shown, shownGender;
    };
    const std::vector<Stored> cases = {
        {"\x1b]0;owned\x07\x1b[2JAna", "Fe\x1bmale", "]0;owned[2JAna", "Female"},
        {"Bo\n[error] Settings: forged line", "Male\r\n", "Bo[error] Settings: forged line",
         "Male"},
        {"Zo\xC3\xAB\xFF\xC0\xAF \xC2\x9B"
         "31m",
         "\xE2\x82", "Zo\xC3\xAB 31m", ""},
    };
    MainMenu& menu = *MainMenu::Instance;
    for (const Stored& c : cases) {
        SCOPED_TRACE(c.shown);
        // Written straight to the store, past the cleaning that a confirmed name goes through.
        store->setString("PlayerName", c.name);
        store->setString("PlayerGender", c.gender);
        // Leaves only this case's lines, so the last one is the summary's.
        Log::clear();
        wizard->ShowSummary();
        wizard->ShowSummaryProfileBox();
        EXPECT_EQ(wizard->summaryName->text, c.shown);
        EXPECT_EQ(wizard->summaryGender->text, c.shownGender);
        EXPECT_EQ(menu.PlayerName->text, c.shown);
        EXPECT_EQ(menu.Gender->text, c.shownGender);
        ASSERT_FALSE(Log::lines().empty());
        EXPECT_EQ(Log::lines().back().text, "Summary Updated: " + c.shown);
        // Text that cleaning leaves unchanged holds nothing it would remove, so this checks whole
        // log lines, not just the name in them.
        for (const LogLine& line : Log::lines())
            EXPECT_EQ(cleanPlayerName(line.text), line.text) << "raw bytes in the log";
        // What the player saved is theirs: reading never rewrites it.
        EXPECT_EQ(store->getString("PlayerName"), c.name);
    }
}

}  // namespace
}  // namespace busline
