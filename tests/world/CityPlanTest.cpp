// The city plan: the same seed gives the same city, every seed gives a city the
// missions can be played in (one connected street network, enough stops, none
// of them in the lake, rewards that grow with the drive).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include <glm/geometric.hpp>

#include "world/CityPlan.h"

namespace busline {

namespace {

bool inRect(const glm::vec3& p, glm::vec2 lo, glm::vec2 hi, float margin) {
    return p.x > lo.x - margin && p.x < hi.x + margin && p.z > lo.y - margin && p.z < hi.y + margin;
}

// Distance from p to the nearest street centre line.
float distanceToStreets(const CityPlan& plan, const glm::vec3& p) {
    float best = 1e9f;
    for (const CityEdge& e : plan.edges) {
        const glm::vec3 a = plan.nodes[size_t(e.a)].position,
                        ab = plan.nodes[size_t(e.b)].position - a;
        const float len2 = glm::dot(ab, ab);
        const float t = len2 > 0.f
                            ? std::clamp(glm::dot(glm::vec3(p.x, 0, p.z) - a, ab) / len2, 0.f, 1.f)
                            : 0.f;
        best = std::min(best, glm::distance(glm::vec3(p.x, 0, p.z), a + ab * t));
    }
    return best;
}

}  // namespace

TEST(CityPlan, SameSeedSameCityOtherSeedOtherCity) {
    const CityPlan a = planCity(7), b = planCity(7), c = planCity(8);
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    ASSERT_EQ(a.edges.size(), b.edges.size());
    for (size_t i = 0; i < a.nodes.size(); ++i) EXPECT_EQ(a.nodes[i].position, b.nodes[i].position);
    for (size_t i = 0; i < a.pickStops.size(); ++i)
        EXPECT_EQ(a.pickStops[i].pose.position, b.pickStops[i].pose.position);
    EXPECT_EQ(a.busStart.position, b.busStart.position);
    bool differs = a.xs != c.xs || a.zs != c.zs || a.busStart.position != c.busStart.position;
    EXPECT_TRUE(differs);
}

TEST(CityPlan, EverySeedGivesAPlayableCity) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const CityPlan plan = planCity(seed);
        EXPECT_TRUE(plan.connected());
        ASSERT_EQ(plan.pickStops.size(), 8u);
        ASSERT_EQ(plan.dropStops.size(), 8u);

        std::vector<glm::vec3> places;
        for (auto& s : plan.pickStops) places.push_back(s.pose.position);
        for (auto& s : plan.dropStops) places.push_back(s.pose.position);
        for (const glm::vec3& p : places) {
            // In the right-hand lane of a street, never in or beside the lake.
            EXPECT_NEAR(distanceToStreets(plan, p), CityPlan::kLaneOffset, 0.05f);
            EXPECT_FALSE(inRect(p, plan.lakeMin, plan.lakeMax, 10.f));
            EXPECT_FLOAT_EQ(p.y, CityPlan::kPointHeight);
        }
        // Stops far enough apart that a bus at one never touches another's zone.
        for (size_t i = 0; i < places.size(); ++i)
            for (size_t j = i + 1; j < places.size(); ++j)
                EXPECT_GT(glm::distance(places[i], places[j]), 20.f);
        // The bus starts on a street, clear of every stop.
        EXPECT_NEAR(distanceToStreets(plan, plan.busStart.position), CityPlan::kLaneOffset, 0.05f);
        for (const glm::vec3& p : places) EXPECT_GT(glm::distance(plan.busStart.position, p), 20.f);
        // The fuel stop is off the carriageway, so passing buses miss it.
        EXPECT_GT(distanceToStreets(plan, plan.fuelStop.position),
                  CityPlan::kRoadWidth * 0.5f + 3.f);
    }
}

TEST(CityPlan, RewardsGrowWithTheDrive) {
    const CityPlan plan = planCity(3);
    ASSERT_FALSE(plan.pickStops.empty());
    // Mean road distance from the pick points to each drop point.
    std::vector<std::vector<float>> fromPick;
    for (auto& p : plan.pickStops) fromPick.push_back(plan.distancesFrom(p.node));
    std::vector<std::pair<float, int>> byDistance;
    for (auto& d : plan.dropStops) {
        float sum = 0.f;
        for (auto& dist : fromPick) sum += dist[size_t(d.node)];
        byDistance.push_back({sum / float(fromPick.size()), d.reward});
        EXPECT_GE(d.reward, 60);
        EXPECT_EQ(d.reward % 10, 0);
    }
    std::sort(byDistance.begin(), byDistance.end());
    for (size_t i = 1; i < byDistance.size(); ++i)
        EXPECT_LE(byDistance[i - 1].second, byDistance[i].second);
    EXPECT_LT(byDistance.front().second, byDistance.back().second);
}

TEST(CityPlan, RingRoadBendsAndStopNodesSplitTheirStreets) {
    const CityPlan plan = planCity(5);
    int bends = 0;
    for (const CityEdge& e : plan.edges)
        if (e.ring && !plan.nodes[size_t(e.a)].junction && !plan.nodes[size_t(e.b)].junction)
            ++bends;
    EXPECT_GE(bends, 4 * 5);  // five pieces a corner
    std::set<int> stopNodes;
    for (auto& s : plan.pickStops) stopNodes.insert(s.node);
    for (auto& s : plan.dropStops) stopNodes.insert(s.node);
    EXPECT_EQ(stopNodes.size(), plan.pickStops.size() + plan.dropStops.size());
    for (int n : stopNodes) {
        int degree = 0;
        for (const CityEdge& e : plan.edges) degree += (e.a == n) + (e.b == n);
        EXPECT_EQ(degree, 2);
    }
}

}  // namespace busline
