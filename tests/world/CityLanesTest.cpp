// The city's traffic layer: right-hand lanes joined through every junction by
// the turns the rules allow, stop lines just before the crossings, lights in
// the inner grid and give-way rules elsewhere, all a pure function of the seed.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "platform/Polyline.h"
#include "world/CityPlan.h"

namespace busline {

namespace {

glm::vec3 startOf(const std::vector<glm::vec3>& p) {
    return p.front();
}
glm::vec3 endOf(const std::vector<glm::vec3>& p) {
    return p.back();
}
// Takes the first segment as the heading, so the path needs at least two points and the first two
// must differ; normalizing a zero vector gives no usable direction.
glm::vec3 headingAtStart(const std::vector<glm::vec3>& p) {
    return glm::normalize(p[1] - p[0]);
}
glm::vec3 headingAtEnd(const std::vector<glm::vec3>& p) {
    return glm::normalize(p[p.size() - 1] - p[p.size() - 2]);
}

// Every lane reachable from every other one by driving: no car can end up
// somewhere it cannot leave.
bool lanesStronglyConnected(const CityPlan& plan) {
    // Two searches from lane 0 settle it for all pairs: if lane 0 reaches every lane and every
    // lane reaches lane 0, any lane gets to any other by way of lane 0.
    const size_t n = plan.lanes.size();
    auto reach = [&](bool forward) {
        std::vector<std::vector<int>> next(n);
        // For the second search each connector is entered under its target and leads to its
        // source, so walking the reversed graph from lane 0 finds the lanes that can drive to it.
        for (const CityConnector& c : plan.connectors)
            (forward ? next[size_t(c.from)] : next[size_t(c.to)])
                .push_back(forward ? c.to : c.from);
        std::vector<bool> seen(n, false);
        std::vector<int> open{0};
        // Lanes are marked when they are put on the open list, not when taken off, so each is put
        // there once even where several connectors lead to it, and loops of lanes come to an end.
        seen[0] = true;
        while (!open.empty()) {
            const int l = open.back();
            open.pop_back();
            for (int m : next[size_t(l)])
                if (!seen[size_t(m)]) seen[size_t(m)] = true, open.push_back(m);
        }
        return std::all_of(seen.begin(), seen.end(), [](bool b) { return b; });
    };
    // The count is tested first because the search starts by marking lane 0, which an empty plan
    // does not have.
    return n > 0 && reach(true) && reach(false);
}

// A plus-shaped junction of two streets without priority, one arm ending in
// a dead end and the others continuing to a far node.
CityPlan crossroads() {
    CityPlan plan;
    plan.nodes = {{{0, 0, 0}, true},   {{100, 0, 0}, true},  {{-100, 0, 0}, true},
                  {{0, 0, 100}, true}, {{0, 0, -60}, false}, {{0, 0, -120}, false}};
    // Five edges, but node 4 only joins two of them in a line, so the street to node 5 becomes one
    // road of 120 m beside three of 100 m. No edge is given priority, which leaves the centre to
    // the rule for equal streets.
    plan.edges = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {4, 5}};
    planLanes(plan, 1);
    return plan;
}

}  // namespace

TEST(CityLanes, SameSeedSameTrafficLayer) {
    const CityPlan a = planCity(11), b = planCity(11), c = planCity(12);
    // The sizes must agree before the loops below, which index both plans by the size of the
    // first.
    ASSERT_EQ(a.lanes.size(), b.lanes.size());
    ASSERT_EQ(a.connectors.size(), b.connectors.size());
    // Points and limits are compared exactly, without a tolerance: the same seed has to repeat the
    // same arithmetic.
    for (size_t i = 0; i < a.lanes.size(); ++i) {
        EXPECT_EQ(a.lanes[i].points, b.lanes[i].points);
        EXPECT_EQ(a.lanes[i].speedLimit, b.lanes[i].speedLimit);
    }
    for (size_t i = 0; i < a.connectors.size(); ++i)
        EXPECT_EQ(a.connectors[i].points, b.connectors[i].points);
    for (size_t i = 0; i < a.signals.size(); ++i)
        EXPECT_EQ(a.signals[i].offsetSeconds, b.signals[i].offsetSeconds);
    bool differs = false;
    for (size_t i = 0; i < a.signals.size(); ++i)
        differs |= a.signals[i].offsetSeconds != c.signals[i].offsetSeconds;
    EXPECT_TRUE(differs);
}

TEST(CityLanes, RightHandLanesJoinedByTheAllowedTurns) {
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const CityPlan plan = planCity(seed);
        EXPECT_TRUE(lanesStronglyConnected(plan));
        ASSERT_EQ(plan.lanes.size(), plan.roads.size() * 2);

        for (const CityRoad& road : plan.roads) {
            // The centre line is rebuilt from the road's nodes, so the lanes are measured against
            // the street plan and not against each other.
            std::vector<glm::vec3> centre;
            for (int n : road.nodes) centre.push_back(plan.nodes[size_t(n)].position);
            const Polyline line(centre);
            for (int l : {road.forwardLane, road.backwardLane}) {
                const CityLane& lane = plan.lanes[size_t(l)];
                EXPECT_EQ(lane.speedLimit, road.speedLimit);
                EXPECT_GT(Polyline(lane.points).length(), 40.f);
                // Each lane keeps to the right of the centre line, whichever
                // way it runs.
                const bool forward = l == road.forwardLane;
                for (const glm::vec3& p : lane.points) {
                    const auto proj = line.project(p);
                    // The distance has no sign and would also pass for a lane on the wrong side;
                    // the signed check after it settles the side.
                    EXPECT_NEAR(proj.distance, CityPlan::kLaneOffset, 0.05f);
                    // The lateral offset is measured along the road's forward direction and is
                    // positive on its right. The backward lane's own right is the other side,
                    // hence the change of sign.
                    EXPECT_NEAR(forward ? proj.lateral : -proj.lateral, CityPlan::kLaneOffset,
                                0.05f);
                }
            }
        }

        for (const CityJunction& j : plan.junctions) {
            // Three arms give 3 * 2 = 6 connectors and four arms give 4 * 3 = 12. Requiring at
            // least three also means that a planned city has no dead ends among its junctions.
            const size_t arms = j.arms.size();
            ASSERT_GE(arms, 3u);
            // One turn into every other arm, never back the way it came.
            EXPECT_EQ(j.connectors.size(), arms * (arms - 1));
            for (int ci : j.connectors) {
                const CityConnector& c = plan.connectors[size_t(ci)];
                const CityLane &in = plan.lanes[size_t(c.from)], &out = plan.lanes[size_t(c.to)];
                EXPECT_NE(in.road, out.road);
                EXPECT_NE(c.turn, CityTurn::UTurn);
                // Continuous in position and heading at both ends.
                EXPECT_LT(glm::distance(startOf(c.points), endOf(in.points)), 1e-3f);
                EXPECT_LT(glm::distance(endOf(c.points), startOf(out.points)), 1e-3f);
                // A dot product of 0.99 allows about 8 degrees, since the first piece of a curve
                // made of straight segments already leans into the turn.
                EXPECT_GT(glm::dot(headingAtStart(c.points), headingAtEnd(in.points)), 0.99f);
                EXPECT_GT(glm::dot(headingAtEnd(c.points), headingAtStart(out.points)), 0.99f);
                // Measured between the two lanes, not along the connector, so the turn's label is
                // checked against the streets themselves. Right comes out positive and left
                // negative.
                const float turned =
                    glm::degrees(turnAngle(headingAtEnd(in.points), headingAtStart(out.points)));
                const float length = Polyline(c.points).length();
                switch (c.turn) {
                    case CityTurn::Straight:
                        EXPECT_NEAR(turned, 0.f, 1.f);
                        // From the stop line on one side to the start of the lane on the other,
                        // each one set-back from the centre.
                        EXPECT_NEAR(length, 2.f * CityPlan::kStopLineSetback, 0.1f);
                        break;
                    // Right turns hug the near kerb, left turns swing wide.
                    case CityTurn::Right:
                        EXPECT_NEAR(turned, 90.f, 1.f);
                        EXPECT_LT(length, 10.f);
                        break;
                    case CityTurn::Left:
                        EXPECT_NEAR(turned, -90.f, 1.f);
                        EXPECT_GT(length, 14.f);
                        break;
                    case CityTurn::UTurn:
                        break;
                }
            }
        }
    }
}

TEST(CityLanes, LightsInTheInnerGridGiveWayToTheRingElsewhere) {
    for (int lines : {4, 5, 7}) {
        SCOPED_TRACE(lines);
        const CityPlan plan = planCity(3, 8, 8, lines);
        // The outermost lines form the ring, so 4, 5 and 7 lines leave 4, 9 and 25 inner junctions
        // with lights.
        EXPECT_EQ(plan.signals.size(), size_t((lines - 2) * (lines - 2)));
        int priority = 0;
        for (int ji = 0; ji < int(plan.junctions.size()); ++ji) {
            const CityJunction& j = plan.junctions[size_t(ji)];
            const CityNode& node = plan.nodes[size_t(j.node)];
            bool onRing = false;
            for (int a : j.approaches)
                onRing |=
                    plan.roads[size_t(plan.lanes[size_t(plan.approaches[size_t(a)].lane)].road)]
                        .ring;
            if (node.signalled) {
                ASSERT_EQ(j.rule, JunctionRule::Signals);
                ASSERT_GE(j.signal, 0);
                const CitySignal& s = plan.signals[size_t(j.signal)];
                EXPECT_EQ(s.junction, ji);
                EXPECT_FALSE(onRing);
                // Two phases, each for a pair of opposite approaches.
                ASSERT_EQ(s.phases.size(), 2u);
                EXPECT_EQ(s.phases[0] | s.phases[1], 0b1111u);
                for (uint32_t phase : s.phases) {
                    // Bit a of a phase stands for arm a: 0b0101 would give arms 0 and 2. Two arms
                    // in each phase, with all four bits covered between them, means that no arm
                    // has green in both.
                    std::vector<int> arms;
                    for (int a = 0; a < 4; ++a)
                        if (phase >> a & 1u) arms.push_back(a);
                    ASSERT_EQ(arms.size(), 2u);
                    // Directions straight across from each other give -1 and neighbouring arms at
                    // right angles give 0, so -0.9 accepts only opposite pairs.
                    EXPECT_LT(glm::dot(j.arms[size_t(arms[0])], j.arms[size_t(arms[1])]), -0.9f);
                }
                EXPECT_TRUE(s.walkPhase);
                EXPECT_GE(s.offsetSeconds, 0.f);
                EXPECT_LT(s.offsetSeconds, s.cycleSeconds);
            } else {
                // Where a street meets the ring, the ring has priority.
                ASSERT_EQ(j.rule, JunctionRule::PriorityRoad);
                EXPECT_EQ(j.signal, -1);
                ++priority;
                // The ring passes through the junction and so arrives from two sides; the street
                // that meets it must give way.
                int ringApproaches = 0;
                for (int a : j.approaches) {
                    const CityApproach& ap = plan.approaches[size_t(a)];
                    const bool ring = plan.roads[size_t(plan.lanes[size_t(ap.lane)].road)].ring;
                    EXPECT_EQ(ap.priority, ring);
                    ringApproaches += ring;
                }
                EXPECT_EQ(ringApproaches, 2);
            }
        }
        // Each of the four sides has lines - 2 junctions, 8 in all for 4 lines. The corners are
        // not counted, as only two arms meet there.
        EXPECT_EQ(priority, 4 * (lines - 2));
        for (const CityRoad& r : plan.roads) {
            if (r.ring) {
                EXPECT_EQ(r.speedLimit, CityPlan::kRingSpeedLimit);
            } else {
                EXPECT_TRUE(r.speedLimit == 40.f || r.speedLimit == 50.f);
            }
        }
    }
}

TEST(CityLanes, StopLinesJustBeforeTheCrossings) {
    const CityPlan plan = planCity(4);
    // Each lane ends at one junction and so has one approach; the check on the lane's end below
    // ties the two together.
    ASSERT_EQ(plan.approaches.size(), plan.lanes.size());
    for (const CityApproach& a : plan.approaches) {
        const CityJunction& j = plan.junctions[size_t(a.junction)];
        const glm::vec3 centre = plan.nodes[size_t(j.node)].position;
        const CityLane& lane = plan.lanes[size_t(a.lane)];
        EXPECT_EQ(plan.junctions[size_t(lane.to)].node, j.node);
        // Across the whole lane, square to it, at its end.
        const glm::vec3 line = a.stopLineOuter - a.stopLineInner;
        EXPECT_NEAR(glm::length(line), CityPlan::kRoadWidth * 0.5f, 1e-3f);
        EXPECT_NEAR(glm::dot(glm::normalize(line), headingAtEnd(lane.points)), 0.f, 1e-3f);
        const glm::vec3 mid = (a.stopLineInner + a.stopLineOuter) * 0.5f;
        // The middle of the stop line is a quarter of the road's width from the centre line, while
        // the lane runs at its own offset, so the two need only be close.
        EXPECT_LT(glm::distance(mid, endOf(lane.points)), CityPlan::kLaneOffset * 0.5f + 0.2f);
        // The inner end on the centre line, at the set-back.
        EXPECT_NEAR(glm::distance(a.stopLineInner, centre), CityPlan::kStopLineSetback, 1e-3f);
        // The arm's crossing lies between the stop line and the junction.
        const int crossing = j.crossings[size_t(a.arm)];
        const CityCrossing& c = plan.crossings[size_t(crossing)];
        // The crossing's edge farthest from the junction, which is the one a waiting vehicle
        // faces. It must lie less than a metre inside the stop line.
        const float toCrossingEdge = glm::distance(c.centre, centre) + c.width * 0.5f;
        EXPECT_LT(toCrossingEdge, CityPlan::kStopLineSetback);
        EXPECT_GT(toCrossingEdge, CityPlan::kStopLineSetback - 1.f);
        EXPECT_EQ(c.signalled, j.rule == JunctionRule::Signals);
        EXPECT_NEAR(std::abs(glm::dot(c.across, j.arms[size_t(a.arm)])), 0.f, 1e-3f);
    }
}

TEST(CityLanes, DeadEndsTurnRoundAndEqualStreetsGiveWayToTheRight) {
    const CityPlan plan = crossroads();
    // The arms lead nowhere else, so this holds only because the dead ends turn traffic back into
    // the street it came from.
    EXPECT_TRUE(lanesStronglyConnected(plan));
    const CityJunction* cross = nullptr;
    int deadEnds = 0;
    for (const CityJunction& j : plan.junctions) {
        if (j.arms.size() == 4) cross = &j;
        if (j.rule == JunctionRule::DeadEnd) {
            ++deadEnds;
            // One lane comes in and one goes out, so the only connector joins the two lanes of the
            // same road.
            ASSERT_EQ(j.connectors.size(), 1u);
            const CityConnector& u = plan.connectors[size_t(j.connectors[0])];
            EXPECT_EQ(u.turn, CityTurn::UTurn);
            EXPECT_EQ(plan.lanes[size_t(u.from)].road, plan.lanes[size_t(u.to)].road);
            EXPECT_TRUE(j.crossings.empty());
        }
    }
    // The far node at -120 ends the street through the plain bend node at -60.
    EXPECT_EQ(deadEnds, 4);
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->rule, JunctionRule::RightBeforeLeft);
    EXPECT_EQ(cross->crossings.size(), 4u);
    // Counts the two edges through the bend as a single road.
    EXPECT_EQ(plan.roads.size(), 4u);
    for (int a : cross->approaches) EXPECT_FALSE(plan.approaches[size_t(a)].priority);
}

}  // namespace busline
