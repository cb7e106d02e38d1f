// Passing a bus that stands in the lane: round it by the oncoming lane only
// when that lane is clear for the whole way, never into the bus or a car
// coming the other way, and back in its lane short of the junction.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "TrafficTestNetworks.h"
#include "traffic/GroundBox.h"
#include "traffic/TrafficSimulation.h"

namespace busline {

namespace {

constexpr float kDt = 1.f / 60.f;

struct Street {
    TrafficNetwork network{straightStreet(300.f)};
    TrafficSimulation sim{network};
    int lane = network.plan().roads[0].forwardLane;
    int oncomingLane = network.plan().roads[0].backwardLane;
    TrafficObstacle bus;

    // The bus standing with its rear `rear` metres along the lane.
    void standBus(float rear, bool passable = true, bool atRed = false) {
        const Polyline& line = network.path(lane).line;
        bus.halfLength = 6.f;
        bus.halfWidth = 1.25f;
        bus.forward = line.tangentAt(rear);
        bus.centre = line.pointAt(rear + bus.halfLength);
        bus.passable = passable;
        bus.heldByRed = atRed;
        sim.setObstacles({bus});
    }
    GroundBox busBox() const { return groundBox(bus.centre, bus.forward, 12.f, 2.5f); }
    GroundBox carBox(const TrafficCarState& car) const {
        const TrafficPose p = sim.pose(car);
        return groundBox(p.centre, p.forward, car.length, car.width);
    }
    // Metres its front and rear are off its own lane's centre line.
    float offLane(const TrafficCarState& car) const {
        const TrafficPose p = sim.pose(car);
        const Polyline& line = network.path(car.path).line;
        return std::max(line.project(p.front).distance, line.project(p.rear).distance);
    }
};

}  // namespace

TEST(TrafficPassing, GoesRoundAStandingBusAndBackIntoItsLane) {
    Street street;
    street.standBus(150.f);
    const int id = street.sim.addCar(street.lane, 100.f, 10.f);
    ASSERT_GE(id, 0);
    float widest = 0.f;
    bool signalledOut = false, signalledIn = false;
    int oncoming = -1;
    for (int i = 0; i < 60 * 40; ++i) {
        street.sim.step(kDt);
        const TrafficCarState* car = street.sim.car(id);
        ASSERT_NE(car, nullptr);
        ASSERT_FALSE(overlap(street.carBox(*car), street.busBox())) << "at step " << i;
        widest = std::max(widest, car->overtaking);
        if (car->overtaking > 0.f) {
            const int out = street.sim.indicator(*car);
            signalledOut |= out != 0 && car->s < 160.f;
            signalledIn |= out != 0 && car->s > 165.f;
            // A car coming the other way once it is out stops short of it.
            if (oncoming < 0) {
                oncoming = street.sim.addCar(street.oncomingLane, 60.f, 12.f);
                car = street.sim.car(id);  // the slots may have moved
            }
        } else {
            EXPECT_LT(street.offLane(*car), 0.05f) << "at step " << i;
        }
        if (const TrafficCarState* other = oncoming >= 0 ? street.sim.car(oncoming) : nullptr) {
            ASSERT_FALSE(overlap(street.carBox(*car), street.carBox(*other))) << "at step " << i;
        }
        if (car->s - car->length > 190.f) break;  // well past it, short of the street's end
    }
    const TrafficCarState* car = street.sim.car(id);
    EXPECT_GT(widest, 4.f);  // all the way over in the oncoming lane
    EXPECT_GT(car->s - car->length, 162.f);
    EXPECT_EQ(car->overtaking, 0.f);
    EXPECT_EQ(car->passLane, -1);
    EXPECT_LT(street.offLane(*car), 0.05f);
    EXPECT_TRUE(signalledOut);
    EXPECT_TRUE(signalledIn);
    ASSERT_GE(oncoming, 0);
    EXPECT_EQ(street.sim.guardedSteps(), 0);
}

TEST(TrafficPassing, WaitsBehindTheBusWhileACarComesTheOtherWay) {
    Street street;
    street.standBus(150.f);
    const int id = street.sim.addCar(street.lane, 140.f, 0.f);
    // Coming the other way from far off: it reaches the bus within the time
    // the pass would take.
    const glm::vec3 far = street.network.path(street.lane).line.pointAt(265.f);
    const int oncoming = street.sim.addCar(
        street.oncomingLane, street.network.path(street.oncomingLane).line.project(far).s, 12.f);
    ASSERT_GE(id, 0);
    ASSERT_GE(oncoming, 0);
    float slowest = 1e9f;
    bool passed = false, wentRound = false;
    for (int i = 0; i < 60 * 60; ++i) {
        street.sim.step(kDt);
        const TrafficCarState* car = street.sim.car(id);
        const TrafficCarState* other = street.sim.car(oncoming);
        ASSERT_NE(car, nullptr);
        if (other && !passed) {
            // Gone by once its rear is behind the waiting car.
            passed = street.sim.pose(*other).rear.z < street.sim.pose(*car).rear.z;
            if (!passed) {
                EXPECT_EQ(car->overtaking, 0.f) << "out while a car comes, at step " << i;
                slowest = std::min(slowest, other->speed);
            }
        }
        if (other) {
            ASSERT_FALSE(overlap(street.carBox(*car), street.carBox(*other)));
        }
        ASSERT_FALSE(overlap(street.carBox(*car), street.busBox()));
        wentRound |= car->overtaking > 4.f;
    }
    EXPECT_TRUE(passed);
    EXPECT_GT(slowest, 10.f);  // never made to brake for it
    EXPECT_TRUE(wentRound);    // and round the bus once the way was clear
}

TEST(TrafficPassing, StaysBehindWhatItMayNotPass) {
    struct Case {
        const char* label;
        float busRear;
        bool passable, atRed;
    };
    const Case cases[] = {
        {"a bus at a red light", 150.f, true, true},
        {"someone standing on the road", 150.f, false, false},
        {"a bus too close to the junction ahead", 0.f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Street street;
        const float length = street.network.path(street.lane).line.length();
        const float rear = c.busRear > 0.f ? c.busRear : length - 20.f;
        street.standBus(rear, c.passable, c.atRed);
        const int id = street.sim.addCar(street.lane, rear - 40.f, 10.f);
        ASSERT_GE(id, 0);
        for (int i = 0; i < 60 * 30; ++i) {
            street.sim.step(kDt);
            ASSERT_EQ(street.sim.car(id)->overtaking, 0.f) << "at step " << i;
        }
        const TrafficCarState* car = street.sim.car(id);
        EXPECT_TRUE(car->stopped());
        EXPECT_LT(car->s, rear);
    }
}

}  // namespace busline
