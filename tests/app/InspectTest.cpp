// What the page's tests ask the running game: where UI objects are, what they
// show, and fields of components, as JSON.
#include "app/Inspect.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/Widgets.h"

namespace busline {
namespace {

// Each test gets a fresh engine with the MainMenu scene loaded, sends query strings through ask()
// and checks the JSON that comes back.
class InspectTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setEcho(false);
        UiCanvas::setScreen(1280, 720);
        engine = std::make_unique<Engine>();
        // A failed load ends SetUp here, and gtest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(engine->loadNow("MainMenu")) << engine->sceneError();
        engine->frame(1.0 / 60.0);
    }
    void TearDown() override {
        // The engine goes before the echo comes back on, so anything logged while it is destroyed
        // stays quiet.
        engine.reset();
        Log::setEcho(true);
    }
    // parse() throws on malformed JSON, so a badly formed reply fails the test even before a field
    // is checked.
    nlohmann::json ask(const std::string& query) {
        return nlohmann::json::parse(inspect(engine->scene(), query));
    }
    std::unique_ptr<Engine> engine;
};

TEST_F(InspectTest, ObjectsAreFoundWithTheirPlaceOnScreenAndText) {
    const auto field = ask("@NamePanel/Card/NameField");
    EXPECT_EQ(field["scene"], "MainMenu");
    ASSERT_TRUE(field["found"]);
    EXPECT_TRUE(field["shown"]);
    // The field lies on the screen, and inside its card.
    const auto card = ask("@NamePanel/Card");
    for (const auto* r : {&field, &card}) {
        // Places are fractions of the screen, not pixels: on the 1280-wide screen an x of 0.25 is
        // pixel 320, and x + w may reach 1 at most.
        EXPECT_GT((*r)["w"].get<double>(), 0.0);
        EXPECT_GE((*r)["x"].get<double>(), 0.0);
        EXPECT_LE((*r)["x"].get<double>() + (*r)["w"].get<double>(), 1.0);
        EXPECT_GE((*r)["y"].get<double>(), 0.0);
        EXPECT_LE((*r)["y"].get<double>() + (*r)["h"].get<double>(), 1.0);
    }
    EXPECT_GE(field["x"].get<double>(), card["x"].get<double>());
    EXPECT_GE(field["y"].get<double>(), card["y"].get<double>());
    EXPECT_LE(field["y"].get<double>() + field["h"].get<double>(),
              card["y"].get<double>() + card["h"].get<double>());

    // A Text's words, even ones no JSON string holds as they are.
    SceneObject& label = engine->scene().createObject("Label");
    // The quotes and line break need escaping in JSON, and the lone byte 0xFF is not valid UTF-8.
    label.addComponent<Text>()->text = "Ana \"A\"\n\xff";
    const auto text = ask("@Label");
    // Quotes and line break survive the round trip, while the bad byte comes back as U+FFFD, three
    // bytes in UTF-8.
    EXPECT_EQ(text["text"], "Ana \"A\"\n\xEF\xBF\xBD");
    EXPECT_FALSE(text.contains("x")) << "an object that is not laid out has no place";
    label.setActive(false);
    EXPECT_FALSE(ask("@Label")["shown"]);
}

TEST_F(InspectTest, FieldsAndWhatIsNotThere) {
    const auto mode = ask("MainMenu.ModeNo");
    ASSERT_TRUE(mode["found"]);
    EXPECT_EQ(mode["value"], 0);
    // A field that refers to a scene object reads as that object's own "@" query.
    EXPECT_EQ(ask("ProfileSystem.namePanel")["value"], "@NamePanel");
    EXPECT_EQ(ask("ProfileSystem.namePanel.active")["found"], false) << "one field, not a path";
    EXPECT_EQ(ask("@NamePanel/Card/NameField.InputField.text")["value"], "");
    SceneObject& label = engine->scene().createObject("Label");
    label.addComponent<Text>()->text = "Ana";
    EXPECT_EQ(ask("@Label.Text.text")["value"], "Ana");
    // Covers a missing object, child, type and field, then a type with no field and an empty
    // query; the reply still names the scene.
    for (const char* missing : {"@NoSuchPanel", "@NamePanel/NoSuchCard", "NoSuchType.field",
                                "MainMenu.noSuchField", "MainMenu", ""}) {
        const auto a = ask(missing);
        EXPECT_FALSE(a["found"]) << missing;
        EXPECT_EQ(a["scene"], "MainMenu") << missing;
    }
}

}  // namespace
}  // namespace busline
