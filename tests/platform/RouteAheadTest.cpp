#include "platform/nav/RouteAhead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "platform/nav/RoadGraph.h"

namespace busline {
namespace {

// The shortest walk from `from` to `to` that never goes straight back along
// the edge it came by, by Bellman-Ford over (node, came-from) pairs: slow,
// obviously right.
float noTurningBack(const std::vector<glm::vec3>& pos, const std::vector<std::vector<bool>>& adj,
                    int cameFrom, int from, int to) {
    const size_t n = pos.size();
    const float inf = std::numeric_limits<float>::infinity();
    if (from == to) return 0.f;
    // d[v][u]: arrived at v from u.
    std::vector<std::vector<float>> d(n, std::vector<float>(n, inf));
    for (size_t v = 0; v < n; ++v)
        if (adj[size_t(from)][v] && int(v) != cameFrom)
            d[v][size_t(from)] = glm::distance(pos[size_t(from)], pos[v]);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t v = 0; v < n; ++v)
            for (size_t u = 0; u < n; ++u) {
                if (std::isinf(d[v][u])) continue;
                for (size_t w = 0; w < n; ++w) {
                    if (!adj[v][w] || w == u) continue;
                    const float g = d[v][u] + glm::distance(pos[v], pos[w]);
                    if (g < d[w][v] - 1e-4f) d[w][v] = g, changed = true;
                }
            }
    }
    float best = inf;
    for (size_t u = 0; u < n; ++u) best = std::min(best, d[size_t(to)][u]);
    return best;
}

TEST(RoadGraphTest, PathAheadIsTheShortestThatNeverTurnsBack) {
    std::mt19937 rng(7031);
    for (int graph = 0; graph < 150; ++graph) {
        const int n = std::uniform_int_distribution<int>(2, 14)(rng);
        std::uniform_real_distribution<float> coord(-100.f, 100.f);
        std::vector<glm::vec3> pos;
        for (int i = 0; i < n; ++i) pos.emplace_back(coord(rng), 0.f, coord(rng));
        std::uniform_int_distribution<int> node(0, n - 1);
        std::vector<std::pair<int, int>> edges;
        std::vector<std::vector<bool>> adj(size_t(n), std::vector<bool>(size_t(n), false));
        for (int e = std::uniform_int_distribution<int>(1, 3 * n)(rng); e > 0; --e) {
            const int a = node(rng), b = node(rng);
            edges.emplace_back(a, b);
            if (a != b) adj[size_t(a)][size_t(b)] = adj[size_t(b)][size_t(a)] = true;
        }
        RoadGraph g;
        g.build(pos, edges);
        for (int q = 0; q < 8; ++q) {
            const int from = node(rng), to = node(rng);
            const int cameFrom = q % 4 == 0 ? -1 : node(rng);
            SCOPED_TRACE("graph " + std::to_string(graph) + ": " + std::to_string(cameFrom) +
                         " > " + std::to_string(from) + " to " + std::to_string(to));
            const float expected = noTurningBack(pos, adj, cameFrom, from, to);
            const std::vector<int> path = g.findPathAhead(cameFrom, from, to);
            if (std::isinf(expected)) {
                EXPECT_TRUE(path.empty());
                continue;
            }
            ASSERT_FALSE(path.empty());
            EXPECT_EQ(path.front(), from);
            EXPECT_EQ(path.back(), to);
            float length = 0.f;
            for (size_t i = 1; i < path.size(); ++i) {
                ASSERT_TRUE(adj[size_t(path[i - 1])][size_t(path[i])]) << "a missing link";
                const int back = i == 1 ? cameFrom : path[i - 2];
                EXPECT_NE(path[i], back) << "turned back at step " << i;
                length += glm::distance(pos[size_t(path[i - 1])], pos[size_t(path[i])]);
            }
            EXPECT_NEAR(length, expected, 1e-3f * (1.f + expected));
            EXPECT_NEAR(g.lastPathLength(), expected, 1e-3f * (1.f + expected));
        }
    }
}

TEST(RoadGraphTest, NearestEdge) {
    RoadGraph g;
    EXPECT_EQ(g.nearestEdge({1, 0, 1}).a, -1);
    g.build({{0, 0, 0}, {1, 0, 1}}, {});
    EXPECT_EQ(g.nearestEdge({1, 0, 1}).a, -1) << "nodes without edges";
    // A T: a street along x, a side street north from its middle.
    g.build({{0, 0, 0}, {40, 0, 0}, {20, 0, 0}, {20, 0, 30}}, {{0, 2}, {2, 1}, {2, 3}});
    struct Case {
        const char* name;
        glm::vec3 p;
        int a, b;
        float t, distance;
    };
    const Case cases[] = {
        {"beside the first half", {8, 0, -2}, 0, 2, 0.4f, 2.f},
        {"beside the second half", {30, 0, 3}, 1, 2, 0.5f, 3.f},
        {"beyond an end", {-5, 0, 0}, 0, 2, 0.f, 5.f},
        {"on the side street", {21, 0, 15}, 2, 3, 0.5f, 1.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RoadGraph::EdgePoint e = g.nearestEdge(c.p);
        EXPECT_EQ(e.a, std::min(c.a, c.b));
        EXPECT_EQ(e.b, std::max(c.a, c.b));
        const float t = e.a == c.a ? c.t : 1.f - c.t;
        EXPECT_NEAR(e.t, t, 1e-5f);
        EXPECT_NEAR(e.distance, c.distance, 1e-5f);
        EXPECT_NEAR(glm::distance(e.point, c.p), c.distance, 1e-5f);
    }
    EXPECT_EQ(g.neighbours(2).size(), 3u);
    EXPECT_TRUE(g.neighbours(9).empty());
}

// A 4 x 4 grid of streets 40 m apart, x = 0..120, z = 0..120; node x + 4 z.
class RouteAheadGrid : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<glm::vec3> pos;
        std::vector<std::pair<int, int>> edges;
        for (int z = 0; z < 4; ++z)
            for (int x = 0; x < 4; ++x) {
                pos.emplace_back(float(x) * 40.f, 0.f, float(z) * 40.f);
                if (x + 1 < 4) edges.emplace_back(x + 4 * z, x + 1 + 4 * z);
                if (z + 1 < 4) edges.emplace_back(x + 4 * z, x + 4 * (z + 1));
            }
        graph.build(pos, edges);
    }
    static glm::vec3 node(int x, int z) { return {float(x) * 40.f, 0.f, float(z) * 40.f}; }
    // No leg of the route doubles back on the one before it.
    static void expectNoTurnBack(const std::vector<glm::vec3>& route) {
        for (size_t i = 2; i < route.size(); ++i) {
            const glm::vec3 a = route[i - 1] - route[i - 2], b = route[i] - route[i - 1];
            if (glm::length(a) < 0.1f || glm::length(b) < 0.1f) continue;
            EXPECT_GT(glm::dot(glm::normalize(a), glm::normalize(b)), -0.9f)
                << "turns back at point " << i;
        }
    }
    RoadGraph graph;
};

TEST_F(RouteAheadGrid, LeavesTheWayTheVehicleFaces) {
    // On the street x = 40 between z = 40 and 80, facing north, with the goal
    // just south of it: the shortest way is a U-turn, this one goes round.
    const nav::Pose pose{{42, 1, 60}, {0, 0, 1}};
    const glm::vec3 goal = node(1, 1) + glm::vec3(0, 1, -2);
    const std::vector<glm::vec3> route = nav::routeAhead(graph, pose, goal);
    ASSERT_GE(route.size(), 4u);
    EXPECT_LT(glm::distance(route[0], glm::vec3(42, 0, 60)), 1e-4f) << "starts at the vehicle";
    EXPECT_LT(glm::distance(route[1], node(1, 2)), 1e-4f) << "the junction ahead, not behind";
    EXPECT_LT(glm::distance(route.back(), glm::vec3(40, 0, 38)), 1e-4f) << "ends at the goal";
    expectNoTurnBack(route);
    for (const glm::vec3& p : route) EXPECT_EQ(p.y, 0.f);
}

TEST_F(RouteAheadGrid, TheGoalAheadOnTheSameStreet) {
    const nav::Pose pose{{42, 0, 50}, {0, 0, 1}};
    const std::vector<glm::vec3> route = nav::routeAhead(graph, pose, {42, 0, 70});
    ASSERT_EQ(route.size(), 2u);
    EXPECT_LT(glm::distance(route[1], glm::vec3(42, 0, 70)), 1e-4f);
    // Behind on the same street is not ahead.
    EXPECT_GT(nav::routeAhead(graph, {{42, 0, 70}, {0, 0, 1}}, {42, 0, 50}).size(), 2u);
}

TEST_F(RouteAheadGrid, GoesOnPastAJunctionTooCloseToTurnAt) {
    // 5 m short of the junction at (40, 80), heading north; the goal is to the
    // east, so the shortest way turns right at once, which it cannot.
    const nav::Pose pose{{42, 0, 75}, {0, 0, 1}};
    const std::vector<glm::vec3> route = nav::routeAhead(graph, pose, node(3, 2));
    ASSERT_GE(route.size(), 3u);
    EXPECT_LT(glm::distance(route[1], node(1, 3)), 1e-4f) << "straight on to the next junction";
    expectNoTurnBack(route);
}

TEST_F(RouteAheadGrid, BackOntoTheRoadFirst) {
    // In the middle of a block, 20 m from the nearest street.
    const nav::Pose pose{{20, 0, 60}, {0, 0, 1}};
    const std::vector<glm::vec3> route = nav::routeAhead(graph, pose, node(3, 3));
    ASSERT_GE(route.size(), 4u);
    auto onStreet = [](const glm::vec3& p) {
        return std::fmod(p.x, 40.f) == 0.f || std::fmod(p.z, 40.f) == 0.f;
    };
    EXPECT_TRUE(onStreet(route[1])) << "the rejoin point lies on a street";
    EXPECT_NEAR(glm::distance(route[1], route[0]), 20.f, 1e-3f);
    // From there along the streets, never across a block.
    for (size_t i = 2; i + 1 < route.size(); ++i) {
        EXPECT_TRUE(onStreet(route[i]));
        EXPECT_TRUE(route[i].x == route[i - 1].x || route[i].z == route[i - 1].z) << i;
    }
}

TEST_F(RouteAheadGrid, WithoutRoadsOrWithoutAWayRound) {
    RoadGraph none;
    const std::vector<glm::vec3> straight =
        nav::routeAhead(none, {{1, 0, 1}, {0, 0, 1}}, {9, 0, 9});
    ASSERT_EQ(straight.size(), 2u);
    EXPECT_LT(glm::distance(straight[1], glm::vec3(9, 0, 9)), 1e-4f);

    // A dead-end street: facing its end, every way out turns back, so the
    // route is the shortest one from the end.
    RoadGraph lane;
    lane.build({{0, 0, 0}, {0, 0, 50}, {0, 0, 100}}, {{0, 1}, {1, 2}});
    const std::vector<glm::vec3> back = nav::routeAhead(lane, {{0, 0, 60}, {0, 0, 1}}, {0, 0, 10});
    ASSERT_GE(back.size(), 3u);
    EXPECT_LT(glm::distance(back[1], glm::vec3(0, 0, 100)), 1e-4f);
    EXPECT_LT(glm::distance(back.back(), glm::vec3(0, 0, 10)), 1e-4f);
}

}  // namespace
}  // namespace busline
