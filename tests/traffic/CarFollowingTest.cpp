// Car following on a straight street: a platoon behind a leader that brakes to
// a stop, a car closing on a standing obstacle, and a queue starting up. The
// law alone must keep every gap (the simulation's no-overlap guard never
// steps in), without overshoot or oscillation.
#include <gtest/gtest.h>

#include <cmath>

#include "TrafficTestNetworks.h"
#include "traffic/TrafficSimulation.h"

namespace busline {

namespace {

constexpr float kDt = 1.f / 60.f;

struct Street {
    TrafficNetwork network{straightStreet(2000.f)};
    TrafficSimulation sim{network};
    int lane = network.plan().roads[0].forwardLane;
};

// A standing or moving body on the lane, its rear at `rearS`.
TrafficObstacle bodyAt(const Street& street, float rearS, float speed) {
    const Polyline& line = street.network.path(street.lane).line;
    TrafficObstacle o;
    o.halfLength = 2.2f;
    o.halfWidth = 0.9f;
    o.forward = line.tangentAt(rearS);
    o.centre = line.pointAt(rearS + o.halfLength);
    o.velocity = o.forward * speed;
    return o;
}

// Bumper-to-bumper gap from a car to the body ahead of it (`rearAhead`).
float gapTo(const TrafficCarState& car, float rearAhead) {
    return rearAhead - car.s;
}

int signChanges(const std::vector<float>& accelerations, float dead) {
    int changes = 0, last = 0;
    for (float a : accelerations) {
        const int sign = a > dead ? 1 : a < -dead ? -1 : 0;
        if (sign == 0) continue;
        if (last != 0 && sign != last) ++changes;
        last = sign;
    }
    return changes;
}

}  // namespace

TEST(CarFollowing, PlatoonStopsBehindABrakingLeaderWithoutOscillation) {
    Street street;
    std::vector<int> ids;
    for (int k = 0; k < 6; ++k)
        ids.push_back(street.sim.addCar(street.lane, 400.f - 32.f * float(k), 13.f));
    for (int id : ids) ASSERT_GE(id, 0);
    float leaderRear = 430.f, leaderSpeed = 13.f;
    auto advanceLeader = [&](float braking) {
        leaderSpeed = std::max(leaderSpeed - braking * kDt, 0.f);
        leaderRear += leaderSpeed * kDt;
        street.sim.setObstacles({bodyAt(street, leaderRear, leaderSpeed)});
    };
    // Settle into a steady platoon, then the leader brakes hard but not in panic.
    for (int i = 0; i < 60 * 40; ++i) {
        advanceLeader(0.f);
        street.sim.step(kDt);
    }
    std::vector<std::vector<float>> accel(ids.size()), speed(ids.size());
    float worstGap = 1e9f;
    for (int i = 0; i < 60 * 60; ++i) {
        advanceLeader(3.f);
        street.sim.step(kDt);
        float ahead = leaderRear;
        for (size_t k = 0; k < ids.size(); ++k) {
            const TrafficCarState* car = street.sim.car(ids[k]);
            ASSERT_NE(car, nullptr);
            worstGap = std::min(worstGap, gapTo(*car, ahead));
            accel[k].push_back(car->acceleration);
            speed[k].push_back(car->speed);
            ahead = car->s - car->length;
        }
    }
    EXPECT_EQ(street.sim.guardedSteps(), 0);
    EXPECT_GT(worstGap, 1.f);
    float ahead = leaderRear;
    for (size_t k = 0; k < ids.size(); ++k) {
        SCOPED_TRACE(k);
        const TrafficCarState* car = street.sim.car(ids[k]);
        EXPECT_TRUE(car->stopped());
        // Standing at the minimum gap, neither short of it nor far back.
        EXPECT_NEAR(gapTo(*car, ahead), street.sim.settings().following.minimumGap, 0.3f);
        ahead = car->s - car->length;
        // One smooth braking manoeuvre: speed never rises again, the
        // deceleration changes sign at most once, and nobody needs panic brakes.
        for (size_t i = 1; i < speed[k].size(); ++i)
            EXPECT_LE(speed[k][i], speed[k][i - 1] + 1e-3f);
        EXPECT_LE(signChanges(accel[k], 0.05f), 1);
        EXPECT_GT(*std::min_element(accel[k].begin(), accel[k].end()), -6.f);
    }
}

TEST(CarFollowing, CarStopsShortOfAStandingObstacle) {
    Street street;
    const int id = street.sim.addCar(street.lane, 200.f, 13.9f);
    ASSERT_GE(id, 0);
    street.sim.setObstacles({bodyAt(street, 420.f, 0.f)});
    float lastSpeed = 1e9f, hardest = 0.f;
    bool braking = false;
    for (int i = 0; i < 60 * 60; ++i) {
        street.sim.step(kDt);
        const TrafficCarState* car = street.sim.car(id);
        if (car->acceleration < -0.1f) braking = true;
        if (braking) {
            EXPECT_LE(car->speed, lastSpeed + 1e-3f);
        }
        lastSpeed = car->speed;
        hardest = std::min(hardest, car->acceleration);
        ASSERT_LT(car->s, 420.f);
    }
    const TrafficCarState* car = street.sim.car(id);
    EXPECT_TRUE(car->stopped());
    EXPECT_NEAR(gapTo(*car, 420.f), street.sim.settings().following.minimumGap, 0.3f);
    EXPECT_GT(hardest, -3.5f);
    EXPECT_EQ(street.sim.guardedSteps(), 0);
    // And it stays there.
    const float at = car->s;
    for (int i = 0; i < 600; ++i) street.sim.step(kDt);
    EXPECT_NEAR(street.sim.car(id)->s, at, 1e-3f);
}

TEST(CarFollowing, QueueStartsUpInOrderAndKeepsItsGaps) {
    Street street;
    const float gap = street.sim.settings().following.minimumGap;
    const float head = 600.f;
    street.sim.setObstacles({bodyAt(street, head + gap + 0.05f, 0.f)});
    std::vector<int> ids;
    for (int k = 0; k < 8; ++k)
        ids.push_back(street.sim.addCar(street.lane, head - (4.4f + gap + 0.05f) * float(k), 0.f));
    for (int id : ids) ASSERT_GE(id, 0);
    for (int i = 0; i < 120; ++i) street.sim.step(kDt);  // settle in place
    street.sim.setObstacles({});

    std::vector<float> started(ids.size(), -1.f);
    float worstGap = 1e9f, fastest = 0.f;
    for (int i = 0; i < 60 * 70; ++i) {
        street.sim.step(kDt);
        for (size_t k = 0; k < ids.size(); ++k) {
            const TrafficCarState* car = street.sim.car(ids[k]);
            if (started[k] < 0.f && car->speed > 0.5f) started[k] = street.sim.time();
            fastest = std::max(fastest, car->speed / (street.network.path(car->path).speedLimit *
                                                      car->speedFactor));
            if (k > 0) {
                const TrafficCarState* ahead = street.sim.car(ids[k - 1]);
                worstGap = std::min(worstGap, ahead->s - ahead->length - car->s);
            }
        }
    }
    float platoonSpeed = 1e9f;
    for (size_t k = 0; k < ids.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_GE(started[k], 0.f);
        if (k > 0) {
            EXPECT_GT(started[k], started[k - 1]);
        }
        // Everyone is under way at close to the speed of the slowest ahead.
        const TrafficCarState* car = street.sim.car(ids[k]);
        platoonSpeed =
            std::min(platoonSpeed, street.network.path(car->path).speedLimit * car->speedFactor);
        EXPECT_GT(car->speed, 0.9f * platoonSpeed);
    }
    // The start-up wave travels back at a second or two a car.
    EXPECT_LT(started.back() - started.front(), 2.5f * float(ids.size()));
    EXPECT_GT(worstGap, 0.95f * gap);
    EXPECT_LT(fastest, 1.005f);
    EXPECT_EQ(street.sim.guardedSteps(), 0);
}

}  // namespace busline
