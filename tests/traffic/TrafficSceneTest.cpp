// Scene data for the traffic that the loader refuses, naming the file, the
// object and the field, and the same objects with sound values loading.
#include <string>

#include <gtest/gtest.h>

#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/SceneLoader.h"
#include "pedestrians/CrossingGate.h"
#include "traffic/TrafficSystem.h"
#include "world/CityGenerator.h"

namespace busline {
namespace {

// Feeds scene text to the loader and checks the verdict, then checks which traffic system a scene
// answers with. The first test is driven by a table of these rows: each row's objects are appended
// to a fixed city, loaded into a fresh scene, and either accepted or refused with a message that
// must contain the row's field. Real junction numbers are looked up from the generated city
// beforehand and put in place of markers in the rows. The second test keeps two scenes alive at
// once, then replaces and disables the system in one of them.
struct Case {
    const char* what;
    const char* objects;  // after the city and a car template
    const char* field;    // named in the message; empty when it loads
};

// Leaves the objects array open after the templates and closes it behind `objects`, so a non-empty
// argument must begin with a comma, while "" gives just the city and templates. The bare and odd
// templates are in every scene, including those expected to load, so they matter only once a
// TrafficSystem lists them.
std::string sceneWith(const std::string& objects) {
    return R"({ "objects": [
      { "name": "City", "id": "city", "components": [ { "type": "CityGenerator", "seed": 3 } ] },
      { "name": "Hatchback", "id": "car", "components": [
        { "type": "MeshRenderer", "mesh": "car_hatchback" }, { "type": "TrafficCar" } ] },
      { "name": "Bare", "id": "bare", "components": [ { "type": "TrafficCar" } ] },
      { "name": "Odd", "id": "odd", "components": [
        { "type": "MeshRenderer", "mesh": "no_such_mesh" }, { "type": "TrafficCar" } ] })" +
           objects + "] }";
}

TEST(TrafficScene, BadTrafficDataIsRefusedByTheLoader) {
    Log::setEcho(false);
    // A bare J or U after "junction": is a marker, not valid JSON, and must be replaced before
    // loading. The literal 9999 is left as it is.
    const Case cases[] = {
        {"sound traffic and light",
         R"(, { "name": "Traffic", "components": [ { "type": "TrafficSystem", "maxCars": 0,
               "carTemplates": ["#car"] } ] },
            { "name": "Lights", "components": [ { "type": "TrafficLight", "junction": J,
               "cycleSeconds": 45 } ] })",
         ""},
        {"no cars at all is allowed",
         R"(, { "name": "Traffic", "components": [ { "type": "TrafficSystem", "maxCars": 0 } ] })",
         ""},
        {"maxCars below 0",
         R"(, { "name": "Traffic", "components": [ { "type": "TrafficSystem", "maxCars": -1 } ] })",
         "TrafficSystem.maxCars"},
        {"a car template without a mesh",
         R"(, { "name": "Traffic", "components": [ { "type": "TrafficSystem",
               "carTemplates": ["#car", "#bare"] } ] })",
         "TrafficSystem.carTemplates"},
        {"a car template with a mesh nobody made",
         R"(, { "name": "Traffic", "components": [ { "type": "TrafficSystem",
               "carTemplates": ["#odd"] } ] })",
         "TrafficSystem.carTemplates"},
        {"a default cycle of 0 s",
         R"(, { "name": "Traffic", "components": [ { "type": "TrafficSystem",
               "cycleSeconds": 0 } ] })",
         "TrafficSystem.cycleSeconds"},
        {"a light's cycle of 0 s",
         R"(, { "name": "Lights", "components": [ { "type": "TrafficLight", "junction": J,
               "cycleSeconds": 0 } ] })",
         "TrafficLight.cycleSeconds"},
        {"a light's cycle too short for its phases",
         R"(, { "name": "Lights", "components": [ { "type": "TrafficLight", "junction": J,
               "cycleSeconds": 3 } ] })",
         "TrafficLight.cycleSeconds"},
        {"a light that references no junction",
         R"(, { "name": "Lights", "components": [ { "type": "TrafficLight", "junction": 9999 } ] })",
         "TrafficLight.junction"},
        {"a light with no junction given",
         R"(, { "name": "Lights", "components": [ { "type": "TrafficLight" } ] })",
         "TrafficLight.junction"},
        {"a light on a junction without signals",
         R"(, { "name": "Lights", "components": [ { "type": "TrafficLight", "junction": U } ] })",
         "TrafficLight.junction"},
    };

    // A junction of the city with lights and one without, by their numbers.
    int signalled = -1, unsignalled = -1;
    {
        // This scene serves only to read the city's plan. The seed in sceneWith is fixed, so
        // junction numbers found here hold for the scenes loaded below.
        Scene scene("t", -1);
        ASSERT_TRUE(SceneLoader::loadText(sceneWith(""), "city.json", scene).ok);
        auto* city = scene.findComponent<CityGenerator>();
        ASSERT_NE(city, nullptr);
        const auto& junctions = city->plannedCity().junctions;
        for (int j = 0; j < int(junctions.size()); ++j) {
            // The `< 0` test on the result keeps the first match: with signals of -1, 0, 2,
            // signalled becomes 1 and unsignalled stays 0.
            if (junctions[size_t(j)].signal >= 0 && signalled < 0) signalled = j;
            if (junctions[size_t(j)].signal < 0 && unsignalled < 0) unsignalled = j;
        }
        // Stops here if either kind was not found, so that -1 is never written into a row as a
        // junction number.
        ASSERT_GE(signalled, 0);
        ASSERT_GE(unsignalled, 0);
    }

    for (const Case& c : cases) {
        std::string objects = c.objects;
        // Searching for the colon and space as well spares capitals inside quoted names, where a
        // quote follows the space. With signalled at 12, ": J" becomes ": 12"; digits cannot match
        // again, so the loop ends.
        for (size_t at; (at = objects.find(": J")) != std::string::npos;)
            objects.replace(at, 3, ": " + std::to_string(signalled));
        for (size_t at; (at = objects.find(": U")) != std::string::npos;)
            objects.replace(at, 3, ": " + std::to_string(unsignalled));
        Scene scene("t", -1);
        const SceneLoadResult r = SceneLoader::loadText(sceneWith(objects), "traffic.json", scene);
        // An empty field means the row must load; the message checks below apply to refusals only.
        if (*c.field == '\0') {
            EXPECT_TRUE(r.ok) << c.what << ": " << r.error;
            continue;
        }
        EXPECT_FALSE(r.ok) << c.what;
        // The text comes from memory, so "traffic.json" is merely the name handed to loadText,
        // which the error has to repeat along with the field.
        for (const std::string& part : {std::string("traffic.json"), std::string(c.field)})
            EXPECT_NE(r.error.find(part), std::string::npos) << c.what << ": " << r.error;
    }
}

// Each scene runs its own traffic: a second world (a timetable trial beside
// the game) coming and going leaves the first one's traffic in place, and a
// system added to a scene that has one takes over from it; one switched off
// is asked by no one.
TEST(TrafficScene, EachSceneKeepsItsOwnTraffic) {
    Log::setEcho(false);
    const std::string text = sceneWith(
        R"(, { "name": "Traffic", "components": [ { "type": "TrafficSystem", "maxCars": 0 } ] })");
    Scene game("game", -1);
    ASSERT_TRUE(SceneLoader::loadText(text, "game.json", game).ok);
    game.awakeAll();
    TrafficSystem* own = TrafficSystem::of(game);
    ASSERT_NE(own, nullptr);
    // Both lookups must lead to the same object, compared here through its CrossingGate base.
    EXPECT_EQ(CrossingGate::of(game), static_cast<CrossingGate*>(own));
    {
        // The inner block destroys the trial scene before the game is asked again.
        Scene trial("trial", -1);
        ASSERT_TRUE(SceneLoader::loadText(text, "trial.json", trial).ok);
        trial.awakeAll();
        ASSERT_NE(TrafficSystem::of(trial), nullptr);
        // Both systems are alive at this point, so differing pointers really mean two systems.
        EXPECT_NE(TrafficSystem::of(trial), own);
    }
    EXPECT_EQ(TrafficSystem::of(game), own);
    EXPECT_EQ(CrossingGate::of(game), static_cast<CrossingGate*>(own));

    // Only one system is listed after this, so `own` must not be used from here on.
    TrafficSystem* added = game.createObject("More").addComponent<TrafficSystem>();
    EXPECT_EQ(game.componentsOfType<TrafficSystem>().size(), 1u);
    EXPECT_EQ(TrafficSystem::of(game), added);
    EXPECT_EQ(CrossingGate::of(game), static_cast<CrossingGate*>(added));

    // With the sole system disabled both lookups give null; the replaced one does not come back.
    added->setEnabled(false);
    EXPECT_EQ(TrafficSystem::of(game), nullptr);
    EXPECT_EQ(CrossingGate::of(game), nullptr);
}

}  // namespace
}  // namespace busline
