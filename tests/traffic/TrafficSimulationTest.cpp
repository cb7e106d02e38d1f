// Traffic on the lane graph: stopping at red, for people on a crossing and for
// the priority road; slowing for bends; and a long run of a crowded small city
// with people crossing and a bus parking anywhere, in which no car ever
// overlaps another, leaves its lane outside a junction, or stands for more
// than a minute except at a red light.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "TrafficTestNetworks.h"
#include "traffic/GroundBox.h"
#include "traffic/TrafficSimulation.h"

namespace busline {

namespace {

constexpr float kDt = 1.f / 60.f;

// The lane coming into the crossroads along `heading` and its approach.
int laneInto(const TrafficNetwork& n, glm::vec3 heading) {
    for (int l = 0; l < n.laneCount(); ++l) {
        const TrafficPath& p = n.path(l);
        if (p.approach < 0 || n.plan().junctions[size_t(p.junction)].arms.size() != 4) continue;
        if (glm::dot(p.line.tangentAt(0.f), heading) > 0.99f) return l;
    }
    return -1;
}

int turnFrom(const TrafficNetwork& n, int lane, CityTurn turn) {
    for (int c : n.path(lane).next)
        if (n.path(c).turn == turn) return c;
    return -1;
}

// Forces a car's next turn (as a driver with a destination would choose).
void steer(TrafficSimulation& sim, int id, int turn) {
    auto* car = const_cast<TrafficCarState*>(sim.car(id));
    car->nextPath = turn;
}

GroundBox boxOf(const TrafficPose& p, float length, float width) {
    return groundBox(p.centre, p.forward, length, width);
}

// The first moment the approach shows `state` after showing something else.
float onset(const TrafficNetwork& n, int approach, SignalState state) {
    float t = 0.f;
    while (n.approachState(approach, t) == state) t += 0.01f;
    while (n.approachState(approach, t) != state) t += 0.01f;
    return t;
}

}  // namespace

TEST(TrafficSimulation, StopsAtTheRedStopLineAndGoesOnGreen) {
    const TrafficNetwork network(crossStreets(200.f, true));
    TrafficSimulation sim(network);
    const int lane = laneInto(network, {1.f, 0.f, 0.f});
    ASSERT_GE(lane, 0);
    const int approach = network.path(lane).approach;
    sim.setTime(onset(network, approach, SignalState::Red));
    const float line = network.path(lane).line.length();
    const int first = sim.addCar(lane, line - 90.f, 13.f);
    const int second = sim.addCar(lane, line - 130.f, 13.f);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    float wentAt = -1.f;
    for (int i = 0; i < 60 * 90 && wentAt < 0.f; ++i) {
        sim.step(kDt);
        const TrafficCarState* car = sim.car(first);
        const SignalState light = sim.approachState(approach);
        if (car->path == lane) {
            if (light == SignalState::Red && car->stopped()) {
                EXPECT_GT(car->s, line - 3.f);  // at the line, not short of it
                EXPECT_TRUE(car->heldByRed);
                EXPECT_EQ(car->hold, TrafficHold::Signal);
                if (sim.car(second)->stopped()) {
                    EXPECT_TRUE(sim.car(second)->heldByRed);
                }
            }
        } else {
            wentAt = sim.time();
            EXPECT_EQ(light, SignalState::Green);  // never over the line at red
        }
    }
    ASSERT_GT(wentAt, 0.f);
    // It goes within a few seconds of the light turning green.
    float green = wentAt;
    while (network.approachState(approach, green - 0.05f) == SignalState::Green) green -= 0.05f;
    EXPECT_LT(wentAt - green, 4.f);
    EXPECT_EQ(sim.car(second)->stoppedSeconds, 0.f);  // waiting at red is not standing
}

TEST(TrafficSimulation, AtYellowStopsWhenItCanAndClearsWhenItCannot) {
    struct Case {
        float distance;
        bool stops;
    };
    for (const Case c : {Case{70.f, true}, Case{8.f, false}}) {
        SCOPED_TRACE(c.distance);
        const TrafficNetwork network(crossStreets(200.f, true));
        TrafficSimulation sim(network);
        const int lane = laneInto(network, {1.f, 0.f, 0.f});
        const int approach = network.path(lane).approach;
        const float yellow = onset(network, approach, SignalState::Yellow);
        // At 13 m/s it is `distance` short of the line as the light turns yellow.
        const float from = std::max(c.distance, 60.f);
        sim.setTime(yellow - (from - c.distance) / 13.f);
        const int id = sim.addCar(lane, network.path(lane).line.length() - from, 13.f);
        ASSERT_GE(id, 0);
        steer(sim, id, turnFrom(network, lane, CityTurn::Straight));
        for (int i = 0; i < 60 * 10; ++i) sim.step(kDt);
        EXPECT_EQ(sim.car(id)->path == lane, c.stops);
    }
}

TEST(TrafficSimulation, StopsForSomeoneOnTheCrossingAndGoesWhenTheyHaveCrossed) {
    const TrafficNetwork network(crossStreets(200.f, false));
    TrafficSimulation sim(network);
    const int lane = laneInto(network, {0.f, 0.f, 1.f});
    const int ahead = turnFrom(network, lane, CityTurn::Straight);
    ASSERT_GE(ahead, 0);
    ASSERT_FALSE(network.path(ahead).crossings.empty());
    // The crossing on the car's own arm, just past its stop line.
    const TrafficPath::CrossingSpan span = network.path(ahead).crossings.front();
    const TrafficCrossing& crossing = network.crossings()[size_t(span.crossing)];
    const int id = sim.addCar(lane, network.path(lane).line.length() - 35.f, 10.f);
    ASSERT_GE(id, 0);
    steer(sim, id, ahead);

    // Someone walks over from the far kerb at a walking pace.
    TrafficPedestrian person;
    person.velocity = -crossing.across * 1.f;
    person.position = crossing.centre + crossing.across * (crossing.halfLength + 0.6f);
    bool waited = false;
    for (int i = 0; i < 60 * 40; ++i) {
        const bool onRoad = std::abs(glm::dot(person.position - crossing.centre, crossing.across)) <
                            crossing.halfLength + 0.7f;
        sim.setPedestrians(onRoad ? std::vector<TrafficPedestrian>{person}
                                  : std::vector<TrafficPedestrian>{});
        sim.step(kDt);
        if (i > 30) person.position += person.velocity * kDt;  // steps out after half a second
        const TrafficCarState* car = sim.car(id);
        ASSERT_NE(car, nullptr);
        const TrafficPose pose = sim.pose(*car);
        if (onRoad) {
            // Never onto the crossing while they are on it or waiting at it.
            EXPECT_FALSE(car->path == ahead && car->s > span.begin) << sim.time();
            EXPECT_GT(glm::distance(glm::vec2(pose.front.x, pose.front.z),
                                    glm::vec2(person.position.x, person.position.z)),
                      1.f);
            if (car->stopped()) {
                waited = true;
                EXPECT_TRUE(car->hold == TrafficHold::Pedestrian ||
                            car->hold == TrafficHold::Obstacle);
            }
        }
    }
    EXPECT_TRUE(waited);
    // Gone on once the crossing was clear.
    EXPECT_NE(sim.car(id)->path, lane);
}

// Someone at the lights who decides to cross only as a car pulls away from the
// stop line towards them: once they are told the crossing is free, the car
// stops short of it and they never walk into it, however late the decision.
TEST(TrafficSimulation, WhoeverIsToldTheCrossingIsFreeIsNeverRunInto) {
    const TrafficNetwork network(crossStreets(200.f, true));
    const int lane = laneInto(network, {0.f, 0.f, 1.f});
    const int ahead = turnFrom(network, lane, CityTurn::Straight);
    const TrafficPath::CrossingSpan span = network.path(ahead).crossings.front();
    const TrafficCrossing& crossing = network.crossings()[size_t(span.crossing)];
    const int approach = network.path(lane).approach;
    const float line = network.path(lane).line.length();
    // From the kerb on the side of the car's lane.
    const float side =
        glm::dot(network.path(lane).line.pointAt(line) - crossing.centre, crossing.across) > 0.f
            ? 1.f
            : -1.f;
    int crossed = 0;
    for (int step = 0; step < 40; ++step) {
        const float decideAt = 0.1f + 0.03f * float(step);
        SCOPED_TRACE(testing::Message() << "decides " << decideAt << " m out");
        TrafficSimulation sim(network);
        sim.setTime(onset(network, approach, SignalState::Red));
        const int id = sim.addCar(lane, line - 40.f, 10.f);
        ASSERT_GE(id, 0);
        steer(sim, id, ahead);
        TrafficPedestrian person;
        person.position = crossing.centre + crossing.across * (side * (crossing.halfLength + 0.6f));
        bool walking = false;
        for (int i = 0; i < 60 * 120; ++i) {
            const TrafficCarState* car = sim.car(id);
            if (!car || car->path == network.path(ahead).next[0]) break;
            const float front = car->path == ahead ? car->s : car->s - line;
            if (!walking && car->speed > 0.f && span.begin - front < decideAt &&
                sim.crossingFreeFor(span.crossing, 8.f)) {
                walking = true;
                ++crossed;
                person.velocity = -crossing.across * (side * 1.3f);
            }
            if (walking) person.position += person.velocity * kDt;
            sim.setPedestrians({person});
            sim.step(kDt);
            car = sim.car(id);
            if (!car || !walking) continue;
            const float across = glm::dot(person.position - crossing.centre, crossing.across);
            if (std::abs(across) > crossing.halfLength + 0.3f) continue;
            const TrafficPose pose = sim.pose(*car);
            const glm::vec3 d = person.position - pose.centre;
            const bool inside =
                std::abs(glm::dot(d, pose.forward)) < car->length * 0.5f + 0.25f &&
                std::abs(glm::dot(d, rightOf(pose.forward))) < car->width * 0.5f + 0.25f;
            ASSERT_FALSE(inside) << "walked into the car at " << sim.time();
        }
    }
    EXPECT_GT(crossed, 20);  // most of them were let go
}

TEST(TrafficSimulation, TheMinorRoadGivesWayToThePriorityRoad) {
    const TrafficNetwork network(crossStreets(200.f, false, true));
    TrafficSimulation sim(network);
    const int major = laneInto(network, {0.f, 0.f, 1.f});
    const int minor = laneInto(network, {1.f, 0.f, 0.f});
    ASSERT_TRUE(network.approaches()[size_t(network.path(major).approach)].priority);
    ASSERT_FALSE(network.approaches()[size_t(network.path(minor).approach)].priority);
    const float majorLine = network.path(major).line.length();
    const float minorLine = network.path(minor).line.length();
    const int priority = sim.addCar(major, majorLine - 60.f, 13.f);
    const int giving = sim.addCar(minor, minorLine - 25.f, 6.f);
    steer(sim, priority, turnFrom(network, major, CityTurn::Straight));
    steer(sim, giving, turnFrom(network, minor, CityTurn::Straight));
    float priorityIn = -1.f, givingIn = -1.f, slowest = 1e9f;
    for (int i = 0; i < 60 * 20; ++i) {
        sim.step(kDt);
        const TrafficCarState *p = sim.car(priority), *g = sim.car(giving);
        if (priorityIn < 0.f && p->path != major) priorityIn = sim.time();
        if (givingIn < 0.f && g->path != minor) givingIn = sim.time();
        if (p->path == major) slowest = std::min(slowest, p->speed);
    }
    ASSERT_GT(priorityIn, 0.f);
    ASSERT_GT(givingIn, 0.f);
    EXPECT_LT(priorityIn, givingIn);
    EXPECT_GT(slowest, 12.f);  // the priority car never had to slow down
}

TEST(TrafficSimulation, EqualStreetsGiveWayToTheRightAndNeverLockUp) {
    const TrafficNetwork network(crossStreets(200.f, false));
    const glm::vec3 headings[] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
    // Two cars: the one arriving northwards has the car heading west on its right.
    {
        TrafficSimulation sim(network);
        const int north = laneInto(network, headings[0]), west = laneInto(network, headings[3]);
        const int a = sim.addCar(north, network.path(north).line.length() - 30.f, 8.f);
        const int b = sim.addCar(west, network.path(west).line.length() - 30.f, 8.f);
        steer(sim, a, turnFrom(network, north, CityTurn::Straight));
        steer(sim, b, turnFrom(network, west, CityTurn::Straight));
        float aIn = -1.f, bIn = -1.f;
        for (int i = 0; i < 60 * 20; ++i) {
            sim.step(kDt);
            if (aIn < 0.f && sim.car(a)->path != north) aIn = sim.time();
            if (bIn < 0.f && sim.car(b)->path != west) bIn = sim.time();
        }
        ASSERT_GT(aIn, 0.f);
        ASSERT_GT(bIn, 0.f);
        EXPECT_LT(bIn, aIn);
    }
    // Four at once, each with another on its right: someone must go first.
    TrafficSimulation sim(network);
    std::vector<int> ids, lanes;
    for (const glm::vec3& h : headings) {
        const int lane = laneInto(network, h);
        lanes.push_back(lane);
        ids.push_back(sim.addCar(lane, network.path(lane).line.length() - 20.f, 6.f));
        steer(sim, ids.back(), turnFrom(network, lane, CityTurn::Straight));
    }
    for (int i = 0; i < 60 * 40; ++i) {
        sim.step(kDt);
        for (size_t k = 0; k < ids.size(); ++k)
            for (size_t m = k + 1; m < ids.size(); ++m) {
                const TrafficCarState *a = sim.car(ids[k]), *b = sim.car(ids[m]);
                ASSERT_FALSE(overlap(boxOf(sim.pose(*a), a->length, a->width),
                                     boxOf(sim.pose(*b), b->length, b->width)));
            }
    }
    for (size_t k = 0; k < ids.size(); ++k) EXPECT_NE(sim.car(ids[k])->path, lanes[k]);
}

TEST(TrafficSimulation, SlowsForBendsAndTurns) {
    const TrafficNetwork network(planCity(2));
    TrafficSimulation sim(network);
    std::vector<int> ids;
    for (int l = 0; l < network.laneCount(); l += 3) ids.push_back(sim.addCar(l, 20.f, 5.f));
    float fastest[4] = {0.f, 0.f, 0.f, 0.f};
    float over = 0.f;
    for (int i = 0; i < 60 * 120; ++i) {
        sim.step(kDt);
        for (const TrafficCarState& car : sim.slots()) {
            if (!car.live) continue;
            const TrafficPath& p = network.path(car.path);
            over = std::max(over, car.speed - network.bendSpeedAt(car.path, car.s));
            over = std::max(over, car.speed - p.speedLimit * car.speedFactor);
            if (p.connector) fastest[int(p.turn)] = std::max(fastest[int(p.turn)], car.speed);
        }
    }
    EXPECT_LT(over, 0.3f);
    // Right turns are tighter than left turns, and both far slower than going on.
    EXPECT_LT(fastest[int(CityTurn::Right)], 4.5f);
    EXPECT_LT(fastest[int(CityTurn::Left)], 6.f);
    EXPECT_GT(fastest[int(CityTurn::Straight)], 10.f);
    EXPECT_GT(fastest[int(CityTurn::Right)], 2.f);
}

TEST(TrafficSimulation, RefusesSpotsWithoutRoomAndRemovesCarsWithNoLaneAhead) {
    CityPlan plan = crossStreets(100.f, false);
    // One arm's lane into the crossroads leads nowhere.
    int deadLane = -1;
    for (CityLane& lane : plan.lanes)
        if (plan.junctions[size_t(lane.to)].arms.size() == 4 && deadLane < 0) {
            lane.connectors.clear();
            deadLane = int(&lane - plan.lanes.data());
        }
    const TrafficNetwork network(plan);
    TrafficSimulation sim(network);
    const float end = network.path(deadLane).line.length();
    EXPECT_EQ(sim.addCar(network.connectorPath(0), 5.f, 0.f), -1);  // not a lane
    EXPECT_EQ(sim.addCar(deadLane, 2.f, 0.f), -1);                  // hangs off its start
    EXPECT_EQ(sim.addCar(deadLane, end + 1.f, 0.f), -1);
    EXPECT_EQ(sim.addCar(99999, 5.f, 0.f), -1);
    const int id = sim.addCar(deadLane, end - 40.f, 8.f);
    ASSERT_GE(id, 0);
    EXPECT_EQ(sim.addCar(deadLane, end - 38.f, 8.f), -1);  // on top of it
    EXPECT_EQ(sim.addCar(deadLane, end - 48.f, 8.f), -1);  // too close behind
    bool lost = false;
    for (int i = 0; i < 60 * 30 && !lost; ++i) {
        sim.step(kDt);
        for (int gone : sim.lostCars()) lost |= gone == id;
        if (!lost) {
            EXPECT_EQ(sim.car(id)->path, deadLane);  // never into the junction
        }
    }
    EXPECT_TRUE(lost);
    EXPECT_EQ(sim.car(id), nullptr);
    EXPECT_EQ(sim.carCount(), 0);
}

// A car made at the line behind one that has only just gone into its turn
// would have their boxes overlap: through the turn, a box a little way along
// swings into one standing at the line.
TEST(TrafficSimulation, NoCarIsMadeAtTheLineJustBehindOneGoneIntoItsTurn) {
    const TrafficNetwork network(crossStreets(100.f, false));
    TrafficSimulation sim(network);
    const int lane = laneInto(network, {1.f, 0.f, 0.f});
    ASSERT_GE(lane, 0);
    const float end = network.path(lane).line.length();
    for (CityTurn turn : {CityTurn::Right, CityTurn::Left}) {
        SCOPED_TRACE(turn == CityTurn::Right ? "right" : "left");
        const int first = sim.addCar(lane, end - 20.f, 6.f);
        ASSERT_GE(first, 0);
        steer(sim, first, turnFrom(network, lane, turn));
        auto rearIn = [&] {
            const TrafficCarState* c = sim.car(first);
            return c && network.path(c->path).connector ? c->s - c->length : -1e9f;
        };
        for (int i = 0; i < 60 * 20 && rearIn() < 0.3f; ++i) sim.step(kDt);
        ASSERT_GE(rearIn(), 0.3f);
        ASSERT_LT(rearIn(), 1.f);
        EXPECT_EQ(sim.addCar(lane, end, 0.f), -1) << "its rear " << rearIn() << " m into the turn";
        for (int i = 0; i < 60 * 2; ++i) sim.step(kDt);
        const int second = sim.addCar(lane, end, 0.f);
        EXPECT_GE(second, 0) << "once it is on its way";
        sim.removeCar(first);
        if (second >= 0) sim.removeCar(second);
    }
}

TEST(TrafficSimulation, AStalledCarStandsThenDrivesOn) {
    const TrafficNetwork network(straightStreet(1000.f));
    TrafficSimulation sim(network);
    const int lane = network.plan().roads[0].forwardLane;
    const int id = sim.addCar(lane, 100.f, 10.f);
    for (int i = 0; i < 60; ++i) sim.step(kDt);
    sim.stall(id, 5.f);
    for (int i = 0; i < 60 * 4; ++i) sim.step(kDt);
    EXPECT_TRUE(sim.car(id)->stopped());
    EXPECT_EQ(sim.car(id)->hold, TrafficHold::Stalled);
    for (int i = 0; i < 60 * 4; ++i) sim.step(kDt);
    EXPECT_FALSE(sim.car(id)->stopped());
}

TEST(TrafficSimulation, SpawnsInARingAroundTheBusWhereItIsNotSeen) {
    const TrafficNetwork network(planCity(4));
    TrafficSimulation sim(network);
    const glm::vec3 bus(20.f, 0.f, -30.f);
    // The camera looks towards -x: spots with x above the bus's are out of view.
    auto unseen = [&](const glm::vec3& p) { return p.x > bus.x + 10.f; };
    uint64_t random = 7;
    for (int k = 0; k < 60; ++k) sim.spawnNear(bus, 60.f, 160.f, random, unseen);
    EXPECT_GE(sim.carCount(), 30);
    std::vector<GroundBox> boxes;
    for (const TrafficCarState& car : sim.slots()) {
        if (!car.live) continue;
        const TrafficPose pose = sim.pose(car);
        const float d =
            glm::distance(glm::vec2(pose.front.x, pose.front.z), glm::vec2(bus.x, bus.z));
        EXPECT_GE(d, 60.f);
        EXPECT_LE(d, 160.f);
        EXPECT_TRUE(unseen(pose.front));
        EXPECT_FALSE(network.path(car.path).connector);
        for (const GroundBox& other : boxes)
            EXPECT_FALSE(overlap(other, boxOf(pose, car.length, car.width)));
        boxes.push_back(boxOf(pose, car.length, car.width));
    }
    uint64_t again = 7;
    EXPECT_EQ(sim.spawnNear(bus, 60.f, 160.f, again, [](const glm::vec3&) { return false; }), -1);
}

TEST(TrafficSimulation, IndicatesItsTurnNearTheJunction) {
    const TrafficNetwork network(crossStreets(200.f, false));
    TrafficSimulation sim(network);
    const int lane = laneInto(network, {0.f, 0.f, 1.f});
    const int right = turnFrom(network, lane, CityTurn::Right);
    const int id = sim.addCar(lane, network.path(lane).line.length() - 90.f, 10.f);
    steer(sim, id, right);
    EXPECT_EQ(sim.indicator(*sim.car(id)), 0);  // too far yet
    int shown = 0;
    bool through = false;
    for (int i = 0; i < 60 * 30 && !through; ++i) {
        sim.step(kDt);
        const TrafficCarState* car = sim.car(id);
        if (car->path == right) {
            EXPECT_EQ(sim.indicator(*car), 1);
        }
        if (car->path == lane && network.path(lane).line.length() - car->s < 39.f) {
            EXPECT_EQ(sim.indicator(*car), 1);
        }
        shown += sim.indicator(*car) != 0;
        through = car->path == network.path(right).next[0];
    }
    EXPECT_TRUE(through);
    EXPECT_GT(shown, 60);
    EXPECT_EQ(sim.indicator(*sim.car(id)), 0);  // cancelled once through
}

TEST(TrafficSimulation, LightsRetimedFromSceneData) {
    TrafficNetwork network(planCity(3));
    ASSERT_FALSE(network.signals().empty());
    CitySignal timing;
    timing.cycleSeconds = 90.f;
    EXPECT_TRUE(network.retime(0, timing));
    EXPECT_FLOAT_EQ(network.signals()[0].cycleSeconds(), 90.f);
    timing.cycleSeconds = 0.f;
    EXPECT_FALSE(network.retime(0, timing));
    timing.cycleSeconds = 20.f;  // too short for two phases and the walk
    EXPECT_FALSE(network.retime(0, timing));
    EXPECT_FALSE(network.retime(99, timing));
    EXPECT_FLOAT_EQ(network.signals()[0].cycleSeconds(), 90.f);
}

// Many cars on a small city for a long time, with people crossing at every
// junction and a bus parking on lanes and in junctions.
TEST(TrafficSimulation, CrowdedCityNeverLocksUp) {
    struct Case {
        uint64_t seed;
        int streetLines;
        int cars;
    };
    for (const Case c : {Case{1, 4, 70}, Case{2, 4, 70}, Case{3, 5, 120}}) {
        const uint64_t seed = c.seed;
        const int cars = c.cars;
        SCOPED_TRACE(seed);
        const TrafficNetwork network(planCity(seed, 8, 8, c.streetLines));
        TrafficSettings settings;
        settings.seed = seed;
        TrafficSimulation sim(network, settings);
        std::mt19937 rng{uint32_t(seed)};
        auto uniform = [&](float lo, float hi) {
            return std::uniform_real_distribution<float>(lo, hi)(rng);
        };
        for (int tries = 0; sim.carCount() < cars && tries < 5000; ++tries) {
            const int lane = int(rng() % uint32_t(network.laneCount()));
            // One draw after the other: the order of a call's arguments is the
            // compiler's own, and clang and GCC differ.
            const float length = uniform(0.f, 1.f) < 0.2f ? 5.4f : 4.4f;
            const float at = uniform(6.f, network.path(lane).line.length());
            sim.addCar(lane, at, 8.f, length, 1.9f);
        }
        ASSERT_EQ(sim.carCount(), cars);
        std::vector<bool> wasRed(sim.slots().size(), false);

        struct Walker {
            int crossing = -1;
            float side = 1.f;
            float progress = -1.f;  // < 0: waiting at the kerb
            float pause = 0.f;
        };
        std::vector<Walker> walkers(14);
        auto placeOf = [&](const Walker& w) {
            const TrafficCrossing& c = network.crossings()[size_t(w.crossing)];
            const float along =
                w.progress < 0.f ? c.halfLength + 0.6f : c.halfLength + 0.6f - w.progress;
            return c.centre + c.across * (w.side * along);
        };
        TrafficObstacle bus;
        bus.halfLength = 6.f;
        bus.halfWidth = 1.25f;
        bool busParked = false;
        float busTimer = 10.f;

        float longestStand = 0.f;
        long overlaps = 0, offLane = 0, pedestrianHits = 0, busHits = 0, unexplainedRed = 0;
        const int steps = 60 * 60 * 15;
        for (int i = 0; i < steps; ++i) {
            // People: wait for the walk signal (or a gap at a zebra), cross, pause.
            std::vector<TrafficPedestrian> people;
            for (Walker& w : walkers) {
                if (w.pause > 0.f) {
                    w.pause -= kDt;
                    continue;
                }
                if (w.crossing < 0) {
                    w.crossing = int(rng() % uint32_t(network.crossings().size()));
                    w.side = rng() % 2 ? 1.f : -1.f;
                    w.progress = -1.f;
                }
                const TrafficCrossing& c = network.crossings()[size_t(w.crossing)];
                if (w.progress < 0.f) {
                    // At lights too, nobody walks into a car left on the crossing.
                    const bool go =
                        (c.signal < 0 || sim.walkState(w.crossing) == WalkSignal::Walk) &&
                        sim.crossingFreeFor(w.crossing, 8.f);
                    if (go) w.progress = 0.f;
                } else {
                    w.progress += 1.3f * kDt;
                    if (w.progress > 2.f * (c.halfLength + 0.6f)) {
                        w.crossing = -1;
                        w.pause = uniform(2.f, 20.f);
                        continue;
                    }
                }
                people.push_back(
                    {placeOf(w), -c.across * (w.side * (w.progress < 0.f ? 0.f : 1.3f))});
            }
            sim.setPedestrians(people);

            // The bus parks for a while anywhere no car is, then leaves.
            busTimer -= kDt;
            if (busTimer <= 0.f) {
                if (busParked) {
                    busParked = false;
                    busTimer = uniform(5.f, 20.f);
                } else {
                    const int path = int(rng() % uint32_t(network.paths().size()));
                    const Polyline& line = network.path(path).line;
                    const float s = uniform(0.f, line.length());
                    bus.centre = line.pointAt(s);
                    bus.forward = line.tangentAt(s);
                    bool clear = true;
                    for (const TrafficCarState& car : sim.slots())
                        if (car.live && glm::distance(sim.pose(car).centre, bus.centre) < 40.f)
                            clear = false;
                    busParked = clear;
                    busTimer = clear ? uniform(10.f, 30.f) : 0.5f;
                }
            }
            sim.setObstacles(busParked ? std::vector<TrafficObstacle>{bus}
                                       : std::vector<TrafficObstacle>{});

            for (size_t k = 0; k < sim.slots().size(); ++k) wasRed[k] = sim.slots()[k].heldByRed;
            sim.step(kDt);
            ASSERT_TRUE(sim.lostCars().empty());
            ASSERT_EQ(sim.carCount(), cars);

            std::vector<std::pair<GroundBox, const TrafficCarState*>> boxes;
            for (const TrafficCarState& car : sim.slots()) {
                if (!car.live) continue;
                longestStand = std::max(longestStand, car.stoppedSeconds);
                if (car.heldByRed) {
                    // Held by a red light: at its line, or queued behind a car
                    // that is, or kept off a full lane beyond by such a queue.
                    const TrafficPath& p = network.path(car.path);
                    ASSERT_FALSE(p.connector);
                    const auto& list = sim.carsOn(car.path);
                    const auto self =
                        std::find(list.begin(), list.end(), int(&car - sim.slots().data()));
                    bool explained = sim.approachState(p.approach) != SignalState::Green;
                    // (Flags pass back along a queue one car a step.)
                    auto red = [&](int slot) {
                        return sim.slots()[size_t(slot)].heldByRed || wasRed[size_t(slot)];
                    };
                    if (self != list.begin())
                        explained |= red(*(self - 1));
                    else if (car.nextPath >= 0)
                        for (int other : sim.carsOn(network.path(car.nextPath).next[0]))
                            explained |= red(other);
                    if (!explained) ++unexplainedRed;
                }
                if (i % 3) continue;
                const TrafficPose pose = sim.pose(car);
                const TrafficPath& p = network.path(car.path);
                if (!p.connector && car.s >= car.length) {
                    // Outside the junctions a car runs along its lane's centre
                    // line, its whole body within the lane.
                    const Polyline& lane = network.path(car.path).line;
                    const GroundBox body = boxOf(pose, car.length, car.width);
                    float worst = std::max(lane.project(pose.front).distance,
                                           lane.project(pose.rear).distance);
                    bool inside = worst < 0.05f;
                    for (float f : {-1.f, 1.f})
                        for (float r : {-1.f, 1.f}) {
                            const glm::vec2 c = body.centre + body.forward * (f * body.halfLength) +
                                                body.right * (r * body.halfWidth);
                            inside &= lane.project({c.x, 0.f, c.y}).distance <
                                      CityPlan::kRoadWidth * 0.25f;
                        }
                    if (!inside ||
                        glm::dot(pose.forward, lane.tangentAt(lane.project(pose.centre).s)) < 0.98f)
                        ++offLane;
                }
                boxes.push_back({boxOf(pose, car.length, car.width), &car});
            }
            if (i % 3) continue;
            for (size_t a = 0; a < boxes.size(); ++a) {
                for (size_t b = a + 1; b < boxes.size(); ++b)
                    if (glm::distance(boxes[a].first.centre, boxes[b].first.centre) < 7.f &&
                        overlap(boxes[a].first, boxes[b].first)) {
                        ++overlaps;
                    }
                for (const TrafficPedestrian& person : people) {
                    const GroundBox body{
                        {person.position.x, person.position.z}, {1, 0}, {0, 1}, 0.25f, 0.25f};
                    if (glm::distance(boxes[a].first.centre, body.centre) < 5.f &&
                        overlap(boxes[a].first, body))
                        ++pedestrianHits;
                }
                if (busParked) {
                    const TrafficPose busPose{bus.centre, bus.forward, {}, {}};
                    if (overlap(boxes[a].first, boxOf(busPose, 12.f, 2.5f))) ++busHits;
                }
            }
        }
        EXPECT_EQ(overlaps, 0);
        EXPECT_EQ(offLane, 0);
        EXPECT_EQ(unexplainedRed, 0);
        EXPECT_EQ(pedestrianHits, 0);
        EXPECT_EQ(busHits, 0);
        EXPECT_LT(longestStand, 60.f);
        EXPECT_EQ(sim.guardedSteps(), 0);
    }
}

}  // namespace busline
