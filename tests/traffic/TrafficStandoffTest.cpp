// The bus and a car that waits for it, in the real gameplay scene: neither
// waits for the other for good. A car facing the bus in its lane stands
// well short of it and is edged past rather than waited for as a car ahead; a car
// standing where the wedged bus has to back makes room once it has stood
// there a while, and only when the bus asks for the room; a car stuck out on
// the oncoming lane part-way round the bus is given up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/physics/RigidBody.h"
#include "traffic/TrafficSystem.h"

namespace busline {
namespace {

class TrafficStandoffTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setEcho(false);
        engine = std::make_unique<Engine>();
        ASSERT_TRUE(engine->loadNow("OpenWorldBus")) << engine->sceneError();
        traffic = TrafficSystem::of(engine->scene());
        ASSERT_NE(traffic, nullptr);
        traffic->maxCars = 0;  // only the test's own car
        bus = traffic->bus.get();
        ASSERT_NE(bus, nullptr);
        // A long lane into a junction without lights (no red to stand at).
        const TrafficNetwork& net = *traffic->network();
        for (const TrafficApproach& ap : net.approaches())
            if (ap.signal < 0 && net.path(ap.path).line.length() > 85.f &&
                traffic->simulation()->oppositeLane(ap.path) >= 0) {
                lane = ap.path;
                break;
            }
        ASSERT_GE(lane, 0);
        const Polyline& line = net.path(lane).line;
        laneEnd = line.pointAt(line.length());
        heading = line.tangentAt(line.length());
    }
    void TearDown() override {
        engine.reset();
        Log::setEcho(true);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->frame(1.0 / 60.0);
    }
    // The bus standing in the lane with its centre `before` metres short of
    // the lane's end, facing along it (or against it).
    void standBus(float before, bool against) {
        const glm::vec3 centre = laneEnd - heading * before;
        const glm::vec3 facing = against ? -heading : heading;
        bus->getComponent<RigidBody>()->teleport(
            {centre.x, 0.5f, centre.z},
            glm::angleAxis(std::atan2(facing.x, facing.z), glm::vec3(0, 1, 0)));
        frames(30);
    }
    const TrafficCarState* car() const { return traffic->simulation()->car(carId); }

    // The bus against the lane's way near its end, and a car come up to it
    // that stands for it; returns the lane's length.
    float carStandsFacingTheBus() {
        const float length = traffic->network()->path(lane).line.length();
        standBus(12.f, true);
        carId = traffic->simulation()->addCar(lane, length - 45.f, 6.f);
        EXPECT_GE(carId, 0);
        frames(8 * 60);
        EXPECT_NE(car(), nullptr);
        EXPECT_TRUE(car() && car()->stopped());
        return length;
    }

    std::unique_ptr<Engine> engine;
    TrafficSystem* traffic = nullptr;
    SceneObject* bus = nullptr;
    int lane = -1;
    int carId = -1;
    glm::vec3 laneEnd{0.f}, heading{0.f};
};

TEST_F(TrafficStandoffTest, ACarFacingTheBusAndStandingForItIsEdgedPast) {
    // The bus against the lane's way near its end, too near for the car
    // coming up to it to go round; the way back into its lane would be past
    // the line.
    const float length = carStandsFacingTheBus();
    if (HasFailure()) return;
    ASSERT_EQ(car()->hold, TrafficHold::Obstacle);
    // Short of the bus by room for it to swing across into its own lane.
    EXPECT_LT(car()->s, length - 12.f - traffic->busLength * 0.5f - 7.5f);

    // The bus's way goes on along the lane, straight at the car.
    const glm::vec3 at = bus->position();
    const glm::vec3 from{at.x, 0.f, at.z};
    const TrafficSystem::Advice advice =
        traffic->adviseDriver({from, from - heading * 60.f}, from, 0.f, traffic->busLength * 0.5f);
    EXPECT_NE(advice.why, "a car ahead") << "stop in " << advice.stopIn;
    EXPECT_LE(advice.speedCap, 10.f);
}

TEST_F(TrafficStandoffTest, WithRidersStandingACarInTheBodysWayIsBrakedForWhileThatCanBeGentle) {
    const float length = carStandsFacingTheBus();
    if (HasFailure()) return;

    // Coming up to it at 20 km/h, still farther than a step of the body.
    const glm::vec3 at = bus->position();
    const glm::vec3 from{at.x, 0.f, at.z};
    const std::vector<glm::vec3> way{from, from - heading * 60.f};
    const float half = traffic->busLength * 0.5f;
    const TrafficSystem::Advice riders = traffic->adviseDriver(way, from, 20.f, half, true);
    EXPECT_EQ(riders.why, "a car close by");
    // Room to stop well short of a jolt (the line counts one from 4 m/s²).
    const float v = 20.f / 3.6f;
    EXPECT_LE(v * v / (2.f * std::max(riders.stopIn, 0.01f)), 2.5f) << "stop in " << riders.stopIn;
    // Short of the car's body.
    EXPECT_LT(riders.stopIn, (length - 12.f) - car()->s);

    const TrafficSystem::Advice alone = traffic->adviseDriver(way, from, 20.f, half);
    EXPECT_NE(alone.why, "a car close by");
}

TEST_F(TrafficStandoffTest, ACarStandingWhereTheWedgedBusMustBackMakesRoomWhenAsked) {
    // The bus at the line, so that the car behind it cannot go round it.
    const float length = traffic->network()->path(lane).line.length();
    standBus(traffic->busLength * 0.5f + 1.f, false);
    carId = traffic->simulation()->addCar(lane, length - 45.f, 6.f);
    ASSERT_GE(carId, 0);
    frames(26 * 60);
    ASSERT_NE(car(), nullptr) << "it waits behind the bus however long";
    ASSERT_TRUE(car()->stopped());
    ASSERT_GT(car()->stoppedSeconds, 15.f);
    ASSERT_FALSE(traffic->clearBehind(6.f));
    EXPECT_EQ(traffic->carsGivenUp, 0);

    traffic->askRoomBehind(6.f);
    frames(2);
    EXPECT_EQ(car(), nullptr);
    EXPECT_EQ(traffic->carsGivenUp, 1);
    EXPECT_TRUE(traffic->clearBehind(6.f));
}

TEST_F(TrafficStandoffTest, ACarStuckOutOnTheOncomingLaneRoundTheBusIsGivenUp) {
    const float length = traffic->network()->path(lane).line.length();
    standBus(40.f, false);
    carId = traffic->simulation()->addCar(lane, length - 75.f, 6.f);
    ASSERT_GE(carId, 0);
    for (int i = 0; i < 20 * 60 && car()->passLane < 0; ++i) frames(1);
    ASSERT_GE(car()->passLane, 0) << "it goes round the standing bus";

    // The bus drives on and stands where the car would pull back in, too
    // near the junction for it to pull in beyond: it waits out there.
    standBus(20.f, false);
    frames(10 * 60);
    ASSERT_NE(car(), nullptr);
    ASSERT_TRUE(car()->stopped());
    ASSERT_GE(car()->passLane, 0);
    EXPECT_EQ(traffic->carsGivenUp, 0);

    frames(16 * 60);
    EXPECT_EQ(car(), nullptr) << "it held both lanes";
    EXPECT_EQ(traffic->carsGivenUp, 1);
}

}  // namespace
}  // namespace busline
