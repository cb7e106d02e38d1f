// The rule book in the real gameplay scene, with the lights given by the
// test: the bus driven over a stop line at red is fined once, and not at
// green, not when it backs over the line, not when it is put past the line,
// and not at all when the realism is Relaxed.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/SceneLoader.h"
#include "platform/physics/RigidBody.h"
#include "platform/vehicle/VehicleController.h"
#include "traffic/RuleBook.h"
#include "world/CityGenerator.h"

namespace busline {
namespace {

class RuleBookTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        engine = std::make_unique<Engine>();
        ASSERT_TRUE(engine->loadNow("OpenWorldBus")) << engine->sceneError();
        book = engine->scene().findComponent<RuleBook>();
        ASSERT_NE(book, nullptr);
        bus = engine->scene().find("Bus");
        ASSERT_NE(bus, nullptr);
        book->setSignalSource([this](int approach) -> std::optional<SignalState> {
            if (approach == redAt) return SignalState::Red;
            return SignalState::Green;
        });
        // An approach of a straight street, with its lane's heading.
        const CityPlan& plan = engine->scene().findComponent<CityGenerator>()->plan();
        approach = plan.approaches.front();
        redAt = -2;
        line = (approach.stopLineInner + approach.stopLineOuter) * 0.5f;
        heading = glm::normalize(
            glm::cross(approach.stopLineOuter - approach.stopLineInner, glm::vec3(0, 1, 0)));
    }
    void TearDown() override {
        engine.reset();
        Log::setEcho(true);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(1.0 / 60.0);
    }
    // The bus's front `behind` metres short of the line, rolling at `kmh`
    // towards it (backwards when negative).
    void roll(float behind, float kmh, float seconds) {
        const float yaw = std::atan2(heading.x, heading.z);
        const glm::vec3 centre = line - heading * (behind + book->busFront);
        bus->getComponent<RigidBody>()->teleport(glm::vec3(centre.x, 1.f, centre.z),
                                                 glm::angleAxis(yaw, glm::vec3(0, 1, 0)));
        frames(2);
        bus->getComponent<VehicleController>()->setSpeed(kmh);
        frames(int(seconds * 60));
    }

    std::unique_ptr<Engine> engine;
    RuleBook* book = nullptr;
    SceneObject* bus = nullptr;
    CityApproach approach;
    int redAt = -2;
    glm::vec3 line{0.f}, heading{0.f};
};

TEST_F(RuleBookTest, PassingAStopLineAtRedIsFinedOnce) {
    roll(3.f, 20.f, 1.5f);
    EXPECT_EQ(book->fines, 0) << "green";

    redAt = 0;
    roll(3.f, 20.f, 1.5f);
    EXPECT_EQ(book->fines, 1);
    EXPECT_EQ(book->lastFine, "Fine: red light -50");
    frames(120);
    EXPECT_EQ(book->fines, 1) << "once a passage";

    roll(-2.f, -8.f, 1.f);  // backing over it
    roll(-1.f, 20.f, 1.f);  // put past it
    EXPECT_EQ(book->fines, 1);

    book->realism = Realism::Relaxed;
    roll(3.f, 20.f, 1.5f);
    EXPECT_EQ(book->fines, 1) << "Relaxed fines nothing";
    book->realism = Realism::Strict;
    roll(3.f, 20.f, 1.5f);
    EXPECT_EQ(book->fines, 2);
}

// A realism the game does not know is refused by the loader, naming the file,
// the object and the field; the three names and their numbers load.
TEST(RuleBookScene, RealismIsOneOfThreeNames) {
    Log::setEcho(false);
    auto load = [](const std::string& value) {
        Scene scene("t", -1);
        return SceneLoader::loadText(
            R"({ "objects": [ { "name": "Rules", "components": [ { "type": "RuleBook", "realism": )" +
                value + " } ] } ] }",
            "rules.json", scene);
    };
    for (const char* bad : {R"("Hard")", R"("strict")", R"("")", "7", "true"}) {
        const SceneLoadResult r = load(bad);
        EXPECT_FALSE(r.ok) << bad;
        for (const char* part : {"rules.json", "'Rules'", "RuleBook.realism"})
            EXPECT_NE(r.error.find(part), std::string::npos) << bad << ": " << r.error;
    }
    for (const char* good : {R"("Relaxed")", R"("Normal")", R"("Strict")", "2"})
        EXPECT_TRUE(load(good).ok) << good << ": " << load(good).error;
}

}  // namespace
}  // namespace busline
