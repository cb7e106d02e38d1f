// Junction lights: each group goes green, yellow, red with an all-red
// clearance between phases; the crossings' walk signal only shows while every
// car movement over them is held at red.
#include <gtest/gtest.h>

#include <set>

#include "traffic/TrafficNetwork.h"
#include "traffic/TrafficSignalTiming.h"

namespace busline {

namespace {

CitySignal fourWay(float cycle) {
    CitySignal s;
    s.phases = {0b0101u, 0b1010u};
    s.cycleSeconds = cycle;
    return s;
}

}  // namespace

TEST(TrafficSignalTiming, GreenYellowRedWithAllRedBetweenPhases) {
    for (float cycle : {45.f, 60.f, 90.f}) {
        SCOPED_TRACE(cycle);
        const CitySignal plan = fourWay(cycle);
        const TrafficSignalTiming timing(plan);
        EXPECT_FLOAT_EQ(timing.cycleSeconds(), cycle);
        const float fixed = 2.f * (plan.yellowSeconds + plan.allRedSeconds) + plan.walkSeconds +
                            plan.walkClearanceSeconds;
        EXPECT_NEAR(timing.greenSeconds(), (cycle - fixed) / 2.f, 1e-3f);

        constexpr float kStep = 0.01f;
        std::vector<float> green(4, 0.f), yellow(4, 0.f);
        std::vector<std::vector<SignalState>> order(4);
        float allRed = 0.f, longestAllRedBetween = 0.f, run = 0.f;
        for (float t = 0.f; t < cycle; t += kStep) {
            bool anyGo = false;
            for (int a = 0; a < 4; ++a) {
                const SignalState st = timing.approachState(a, t);
                if (order[size_t(a)].empty() || order[size_t(a)].back() != st)
                    order[size_t(a)].push_back(st);
                green[size_t(a)] += st == SignalState::Green ? kStep : 0.f;
                yellow[size_t(a)] += st == SignalState::Yellow ? kStep : 0.f;
                anyGo |= st != SignalState::Red;
                // Crossing streams never move together.
                const int crossing = (a + 1) % 4;
                if (st != SignalState::Red) {
                    EXPECT_EQ(timing.approachState(crossing, t), SignalState::Red) << t;
                }
            }
            EXPECT_EQ(timing.approachState(0, t), timing.approachState(2, t));
            if (!anyGo) {
                allRed += kStep;
                run += kStep;
            } else {
                if (run > 0.f && run < cycle * 0.5f)
                    longestAllRedBetween = std::max(longestAllRedBetween, run);
                run = 0.f;
            }
        }
        for (int a = 0; a < 4; ++a) {
            EXPECT_NEAR(green[size_t(a)], timing.greenSeconds(), 0.05f);
            EXPECT_NEAR(yellow[size_t(a)], plan.yellowSeconds, 0.05f);
            // Green, yellow, red once a cycle, in that order (the cycle may
            // begin anywhere in the sequence).
            std::vector<SignalState> seq = order[size_t(a)];
            if (seq.size() == 4 && seq.front() == seq.back()) seq.pop_back();
            ASSERT_EQ(seq.size(), 3u);
            const auto g = std::find(seq.begin(), seq.end(), SignalState::Green) - seq.begin();
            EXPECT_EQ(seq[size_t(g + 1) % 3], SignalState::Yellow);
            EXPECT_EQ(seq[size_t(g + 2) % 3], SignalState::Red);
        }
        EXPECT_GE(longestAllRedBetween, plan.allRedSeconds - 0.05f);
        EXPECT_NEAR(allRed, 2.f * plan.allRedSeconds + plan.walkSeconds + plan.walkClearanceSeconds,
                    0.1f);
    }
}

TEST(TrafficSignalTiming, OffsetShiftsTheCycleAndTellsTheWaitForGreen) {
    CitySignal plan = fourWay(60.f);
    const TrafficSignalTiming base(plan);
    plan.offsetSeconds = 17.f;
    const TrafficSignalTiming shifted(plan);
    for (float t = 0.f; t < 120.f; t += 0.37f) {
        EXPECT_EQ(shifted.approachState(1, t), base.approachState(1, t + 17.f));
        const float wait = shifted.secondsUntilGreen(1, t);
        ASSERT_GE(wait, 0.f);
        ASSERT_LT(wait, 60.f);
        EXPECT_EQ(shifted.approachState(1, t + wait + 0.01f), SignalState::Green) << t;
        if (wait > 0.f) {
            EXPECT_NE(shifted.approachState(1, t + wait * 0.5f), SignalState::Green) << t;
        } else {
            EXPECT_EQ(shifted.approachState(1, t), SignalState::Green) << t;
        }
    }
    EXPECT_EQ(base.approachState(-1, 3.f), SignalState::Red);
    EXPECT_EQ(base.approachState(40, 3.f), SignalState::Red);
}

TEST(TrafficSignalTiming, BusPriorityMovesTheClockOnlyWithinGreens) {
    // 60 s: green for 0 and 2 until 17.5, yellow, all-red until 22.5, green
    // for 1 and 3 until 40, yellow, all-red until 45, walk until 53, clearing.
    struct Case {
        float time;
        float endOther;  // for approach 1
        float greenLeft;
        float endWalk;
    };
    const Case cases[] = {
        {3.f, 0.f, 0.f, 0.f},    // the other green has not shown its minimum yet
        {10.f, 7.5f, 0.f, 0.f},  // it has: its yellow may start now
        {18.f, 0.f, 0.f, 0.f},   // yellow runs in full
        {21.f, 0.f, 0.f, 0.f},   // and so does the all-red
        {30.f, 0.f, 10.f, 0.f},  // the bus's own green
        {44.f, 0.f, 0.f, 0.f},   // all-red before walking
        {46.f, 0.f, 0.f, 14.f},  // walking, then its clearance
        {55.f, 0.f, 0.f, 5.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const TrafficSignalTiming timing(fourWay(60.f));
        EXPECT_NEAR(timing.secondsToEndOtherGreen(1, c.time, TrafficSignalTiming::kMinimumGreen),
                    c.endOther, 1e-3f);
        EXPECT_NEAR(timing.greenLeft(1, c.time), c.greenLeft, 1e-3f);
        EXPECT_NEAR(timing.secondsToEndWalkPhase(c.time), c.endWalk, 1e-3f);
        // The groups that had green already never lose it early.
        EXPECT_EQ(timing.secondsToEndOtherGreen(0, c.time, 0.f),
                  c.time >= 22.5f && c.time < 40.f ? 40.f - c.time : 0.f);
    }

    // Ending a green early: its yellow and all-red, then the bus's green.
    TrafficSignalTiming timing(fourWay(60.f));
    const float now = 10.f;
    timing.shift(timing.secondsToEndOtherGreen(1, now, TrafficSignalTiming::kMinimumGreen));
    EXPECT_EQ(timing.approachState(0, now + 0.01f), SignalState::Yellow);
    EXPECT_EQ(timing.approachState(1, now + 0.01f), SignalState::Red);
    EXPECT_EQ(timing.approachState(0, now + 3.5f), SignalState::Red);
    EXPECT_EQ(timing.approachState(1, now + 3.5f), SignalState::Red);
    EXPECT_NEAR(timing.secondsUntilGreen(1, now), 5.f, 1e-3f);
    // Holding a green: moving the clock back keeps it on.
    timing.shift(-4.f);
    EXPECT_EQ(timing.approachState(0, now + 0.01f), SignalState::Green);
    EXPECT_NEAR(timing.greenLeft(0, now), 4.f, 1e-3f);
}

TEST(TrafficSignalTiming, RefusesPlansThatCannotRun) {
    struct Case {
        const char* name;
        CitySignal plan;
        const char* problem;  // a part of the message; empty when fine
    };
    CitySignal zero = fourWay(0.f), negative = fourWay(-5.f), shortCycle = fourWay(30.f),
               overlapping = fourWay(60.f), unknown = fourWay(60.f), none = fourWay(60.f);
    overlapping.phases = {0b0101u, 0b0110u};
    unknown.phases = {0b0101u, 0b11010u};
    none.phases.clear();
    const Case cases[] = {
        {"fine", fourWay(60.f), ""},
        {"zero", zero, "cycleSeconds must be above 0"},
        {"negative", negative, "cycleSeconds must be above 0"},
        {"short", shortCycle, "too short for its phases (at least 35)"},
        {"overlapping", overlapping, "green in two phases"},
        {"unknown", unknown, "does not have"},
        {"none", none, "at least one phase"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = TrafficSignalTiming::problem(c.plan, 4);
        if (*c.problem == 0) {
            EXPECT_EQ(p, "");
        } else {
            EXPECT_NE(p.find(c.problem), std::string::npos) << p;
        }
        // Whatever it is given, the timing runs on a cycle long enough for
        // every phase to have its minimum green.
        const TrafficSignalTiming timing(c.plan);
        EXPECT_GE(timing.greenSeconds(), TrafficSignalTiming::kMinimumGreen - 1e-3f);
    }
}

TEST(TrafficSignalTiming, WalkOnlyWhileEveryMovementOverTheCrossingIsRed) {
    const TrafficNetwork network(planCity(6));
    int checked = 0;
    for (int c = 0; c < int(network.crossings().size()); ++c) {
        const TrafficCrossing& crossing = network.crossings()[size_t(c)];
        if (crossing.signal < 0) {
            EXPECT_EQ(network.walkState(c, 12.f), WalkSignal::Walk);  // a plain zebra
            continue;
        }
        // The approaches whose turns pass over this crossing.
        std::set<int> approaches;
        for (int p : crossing.paths) {
            ASSERT_TRUE(network.path(p).connector);
            approaches.insert(network.path(network.path(p).from).approach);
        }
        ASSERT_GE(approaches.size(), 3u);  // its own arm's and the turns into it
        float walking = 0.f;
        for (float t = 0.f; t < 120.f; t += 0.05f) {
            if (network.walkState(c, t) == WalkSignal::Wait) continue;
            if (network.walkState(c, t) == WalkSignal::Walk) walking += 0.05f;
            for (int a : approaches) ASSERT_EQ(network.approachState(a, t), SignalState::Red) << t;
        }
        EXPECT_NEAR(walking, 2.f * network.plan().signals[size_t(crossing.signal)].walkSeconds,
                    0.2f);
        ++checked;
    }
    EXPECT_EQ(checked, 9 * 4);
}

}  // namespace busline
