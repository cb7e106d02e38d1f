/*
 * Checks road path finding and the on-screen route built from it, first as bare graph queries and
 * then in a live scene. The graph tests compare RoadGraph with a slow reference search and probe
 * its edge cases. The scene tests lay out road node objects, place a bus and a stop, and read the
 * points RouteGuide produces after StartRoute or after engine frames. Setup order matters: a test
 * turns the bus before StartRoute, because the heading decides which corner the route leaves by.
 * Moving the bus or dropping the destination shows only after a frame has run.
 */
#include "platform/nav/RouteGuide.h"

#include <gtest/gtest.h>

#include "EngineFixture.h"

#include <cmath>
#include <limits>
#include <queue>
#include <random>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/nav/RoadGraph.h"

namespace busline {
namespace {

// Plain Dijkstra over an adjacency matrix: slow, obviously right.
float dijkstra(const std::vector<glm::vec3>& pos, const std::vector<std::vector<float>>& w,
               int from, int to) {
    const size_t n = pos.size();
    std::vector<float> d(n, std::numeric_limits<float>::infinity());
    std::vector<bool> done(n, false);
    // Distances other than the start's stay at infinity, so an unreachable target is returned as
    // infinity rather than as an error.
    d[size_t(from)] = 0;
    for (size_t round = 0; round < n; ++round) {
        // A linear scan stands in for a priority queue. The test on u < 0 accepts the first
        // unsettled node even at infinite distance, so u is set whenever a node is left.
        int u = -1;
        for (size_t i = 0; i < n; ++i)
            if (!done[i] && (u < 0 || d[i] < d[size_t(u)])) u = int(i);
        // When the nearest unsettled node is infinitely far, the rest lie in another piece of the
        // graph and no further round can improve them.
        if (u < 0 || std::isinf(d[size_t(u)])) break;
        done[size_t(u)] = true;
        // A negative weight means no link. Zero still counts as one, since two nodes may share a
        // position.
        for (size_t v = 0; v < n; ++v)
            if (w[size_t(u)][v] >= 0) d[v] = std::min(d[v], d[size_t(u)] + w[size_t(u)][v]);
    }
    return d[size_t(to)];
}

TEST(RoadGraphTest, AStarMatchesDijkstraOnRandomGraphs) {
    // The fixed seed repeats the same engine sequence on each run, so a failing graph can be
    // reproduced from the numbers in the trace.
    std::mt19937 rng(20240611);
    for (int graph = 0; graph < 300; ++graph) {
        std::uniform_int_distribution<int> sizeDist(1, 40);
        const int n = sizeDist(rng);
        std::uniform_real_distribution<float> coord(-100.f, 100.f);
        std::vector<glm::vec3> pos;
        for (int i = 0; i < n; ++i) pos.emplace_back(coord(rng), coord(rng) * 0.1f, coord(rng));
        // Sparse enough that some graphs fall apart into pieces; duplicates and
        // self links are thrown in on purpose.
        std::uniform_int_distribution<int> node(0, n - 1);
        // With n = 1 the only possible edges are self links, which covers the single-node graph
        // too.
        std::uniform_int_distribution<int> edgeCount(0, 2 * n);
        std::vector<std::pair<int, int>> edges;
        // The matrix mirrors what the graph should keep: -1 for no link, otherwise the distance.
        // Self links go into edges but not here, and a duplicate just writes the same distance
        // again.
        std::vector<std::vector<float>> w(size_t(n), std::vector<float>(size_t(n), -1.f));
        for (int e = edgeCount(rng); e > 0; --e) {
            const int a = node(rng), b = node(rng);
            edges.emplace_back(a, b);
            if (a != b)
                w[size_t(a)][size_t(b)] = w[size_t(b)][size_t(a)] =
                    glm::distance(pos[size_t(a)], pos[size_t(b)]);
        }
        RoadGraph g;
        g.build(pos, edges);
        for (int q = 0; q < 10; ++q) {
            const int from = node(rng), to = node(rng);
            const float expected = dijkstra(pos, w, from, to);
            const std::vector<int> path = g.findPath(from, to);
            SCOPED_TRACE("graph " + std::to_string(graph) + " from " + std::to_string(from) +
                         " to " + std::to_string(to));
            // An infinite reference distance means the two nodes lie in separate pieces, where the
            // answer has to be an empty path. A query from a node to itself expects 0 and goes on
            // to the checks below.
            if (std::isinf(expected)) {
                EXPECT_TRUE(path.empty());
                continue;
            }
            ASSERT_FALSE(path.empty());
            EXPECT_EQ(path.front(), from);
            EXPECT_EQ(path.back(), to);
            // The length is summed again from the matrix, so a path that skips over a missing link
            // or reports a wrong total is caught. Equally short paths through different nodes both
            // pass.
            float length = 0;
            for (size_t i = 1; i < path.size(); ++i) {
                const float leg = w[size_t(path[i - 1])][size_t(path[i])];
                ASSERT_GE(leg, 0.f) << "the path uses a missing link";
                length += leg;
            }
            // The tolerance grows with the length because float sums drift: 0.001 for an expected
            // 0, about 0.201 for an expected 200.
            EXPECT_NEAR(length, expected, 1e-3f * (1.f + expected));
            EXPECT_NEAR(g.lastPathLength(), expected, 1e-3f * (1.f + expected));
        }
    }
}

TEST(RoadGraphTest, EmptyAndOutOfRangeQueries) {
    RoadGraph g;
    g.build({}, {});
    EXPECT_EQ(g.nearest({0, 0, 0}), -1);
    EXPECT_TRUE(g.findPath(0, 0).empty());
    // Four edges go in and one counts: 1-0 repeats 0-1, 1-1 is a self link and 0-7 names a node
    // that does not exist.
    g.build({{0, 0, 0}, {10, 0, 0}}, {{0, 1}, {1, 0}, {1, 1}, {0, 7}});
    EXPECT_EQ(g.edgeCount(), 1u);
    // The point is about 2.2 from node 1 and 8.1 from node 0.
    EXPECT_EQ(g.nearest({8, 0, 1}), 1);
    EXPECT_EQ(g.findPath(0, 0), std::vector<int>{0});
    EXPECT_TRUE(g.findPath(-1, 1).empty());
    // With two nodes, index 2 is the first one past the end.
    EXPECT_TRUE(g.findPath(0, 2).empty());
}

// A street grid of road nodes 20 units apart, a bus and a destination.
class RouteGuideScene : public EngineFixture {
protected:
    void grid(int w, int h, float spacing = 20.f) {
        // Nodes are stored row by row: the one at column x and row z sits at z * w + x.
        nodes.assign(size_t(w * h), nullptr);
        for (int z = 0; z < h; ++z)
            for (int x = 0; x < w; ++x) {
                SceneObject& o =
                    scene().createObject("Road" + std::to_string(x) + "_" + std::to_string(z));
                o.setPosition({float(x) * spacing, 0.f, float(z) * spacing});
                o.addComponent<RoadNode>();
                nodes[size_t(z * w + x)] = &o;
            }
        // Links need a second pass because they point to the next column and row, which do not
        // exist yet while the first pass creates objects. Each street is linked from one end only,
        // yet routes must run both ways along it.
        for (int z = 0; z < h; ++z)
            for (int x = 0; x < w; ++x) {
                auto* node = nodes[size_t(z * w + x)]->getComponent<RoadNode>();
                if (x + 1 < w) node->links.emplace_back(nodes[size_t(z * w + x + 1)]);
                if (z + 1 < h) node->links.emplace_back(nodes[size_t((z + 1) * w + x)]);
            }
    }
    RouteGuide& guide(glm::vec3 busAt, glm::vec3 destAt) {
        bus = &scene().createObject("Bus");
        bus->setPosition(busAt);
        dest = &scene().createObject("Stop");
        dest->setPosition(destAt);
        SceneObject& minimap = scene().createObject("Minimap");
        auto* g = minimap.addComponent<RouteGuide>();
        g->vehicle = Ref<SceneObject>(bus);
        g->setDestination(dest);
        return *g;
    }
    bool logged(const std::string& prefix) const {
        // rfind with start position 0 can match only at the beginning, so this is a starts-with
        // test.
        for (auto& l : Log::lines())
            if (l.text.rfind(prefix, 0) == 0) return true;
        return false;
    }

    std::vector<SceneObject*> nodes;
    SceneObject* bus = nullptr;
    SceneObject* dest = nullptr;
};

TEST_F(RouteGuideScene, RouteRunsFromTheBusAlongRoadsToTheDestination) {
    grid(5, 5);
    RouteGuide& g = guide({5, 1, 0}, {82, 0, 81});
    bus->setRotation(glm::angleAxis(glm::radians(90.f), glm::vec3(0, 1, 0)));  // facing +x
    g.StartRoute();
    EXPECT_EQ(g.routeStarts, 1);
    ASSERT_GE(g.route().size(), 3u);
    EXPECT_EQ(g.route().front(), bus->position());
    EXPECT_EQ(g.route().back(), dest->position());
    EXPECT_TRUE(g.onRoads());
    // The bus is one unit above the road, so a slope would give a few degrees here. Zero shows
    // that the angle is measured in the ground plane.
    EXPECT_NEAR(g.startAngle(), 0.f, 1e-3f);
    // Along a grid the road part is a Manhattan walk of 7 legs from the
    // corner ahead of the bus to the far corner.
    EXPECT_EQ(g.route()[1], glm::vec3(20, 0, 0));
    // Seven legs join eight road nodes; the bus and the destination add one point each.
    EXPECT_EQ(g.route().size(), 2u + 8u);
    // The loop leaves out the first and last legs, which join the grid to the bus and to the stop
    // and are not 20 long.
    for (size_t i = 2; i + 1 < g.route().size(); ++i)
        EXPECT_FLOAT_EQ(glm::distance(g.route()[i - 1], g.route()[i]), 20.f);

    g.setDestination(nullptr);
    engine->frame();
    EXPECT_TRUE(g.route().empty());
    g.StartRoute();  // with no destination: not a route start
    EXPECT_EQ(g.routeStarts, 1);
}

TEST_F(RouteGuideScene, RouteFollowsTheBusAndReplansWhenItStrays) {
    grid(5, 5);
    RouteGuide& g = guide({0, 0, 0}, {80, 0, 0});
    bus->setRotation(glm::angleAxis(glm::radians(90.f), glm::vec3(0, 1, 0)));
    g.StartRoute();
    engine->frame();
    // Straight along the first street: passed points drop off the front.
    const size_t before = g.route().size();
    // At x = 45 the corners at 20 and 40 are behind, so 60 comes next. Half a unit off the
    // street's centre is not straying.
    bus->setPosition({45, 0, 0.5f});
    engine->frame();
    EXPECT_LT(g.route().size(), before);
    EXPECT_EQ(g.route().front(), bus->position());
    EXPECT_EQ(g.route()[1], glm::vec3(60, 0, 0));
    EXPECT_EQ(g.replans(), 0);

    // Off the route, two streets up: planned again, from the new place.
    bus->setPosition({40, 0, 40});
    // Replanning may take some frames, so the test allows 90. A count of exactly one also shows
    // that it does not plan again each frame.
    for (int i = 0; i < 90; ++i) engine->frame();
    EXPECT_EQ(g.replans(), 1);
    // A replan is not a new start; this counter moves only with StartRoute.
    EXPECT_EQ(g.routeStarts, 1);
    EXPECT_EQ(g.route().back(), dest->position());
    for (size_t i = 1; i + 1 < g.route().size(); ++i) EXPECT_GE(g.route()[i].x, 40.f);

    // The destination object going away clears the route.
    scene().destroy(*dest);
    engine->frame();
    EXPECT_TRUE(g.route().empty());
}

// A bus facing away from its destination: the shortest road path starts with
// a U-turn in the street, which a twelve-metre bus cannot make.
TEST_F(RouteGuideScene, RouteLeavesTheWayTheBusFacesAndNeverTurnsBack) {
    grid(5, 5);
    RouteGuide& g = guide({42, 1, 30}, {40, 0, 0});  // on the street x = 40, going +z
    g.StartRoute();
    ASSERT_TRUE(g.onRoads());
    ASSERT_GE(g.route().size(), 4u);
    EXPECT_EQ(g.route()[1], glm::vec3(40, 0, 40)) << "the corner ahead, not the one behind";
    // The corner is 2 to the side and 10 ahead, which makes about 11.3 degrees. The corner at z =
    // 20 gives the same figure after the turn below.
    EXPECT_LT(g.startAngle(), 15.f);
    // Equal points two apart mean the route went out and came straight back.
    for (size_t i = 1; i + 1 < g.route().size(); ++i)
        EXPECT_NE(g.route()[i - 1], g.route()[i + 1]) << "turned back at point " << i;
    // Turned round, the same bus has its destination straight ahead.
    bus->setRotation(glm::angleAxis(glm::radians(180.f), glm::vec3(0, 1, 0)));
    g.StartRoute();
    EXPECT_EQ(g.route()[1], glm::vec3(40, 0, 20));
    EXPECT_LT(g.startAngle(), 15.f);
}

TEST_F(RouteGuideScene, NoRoadPathFallsBackToAStraightLine) {
    RouteGuide& g = guide({0, 0, 0}, {50, 0, 50});
    g.StartRoute();
    ASSERT_EQ(g.route().size(), 2u);
    EXPECT_FALSE(g.onRoads());
    EXPECT_TRUE(logged("RouteGuide: no road nodes in the scene"));

    // Two road networks that never meet.
    SceneObject& a = scene().createObject("A");
    a.addComponent<RoadNode>();
    SceneObject& b = scene().createObject("B");
    b.setPosition({10, 0, 0});
    b.addComponent<RoadNode>()->links.emplace_back(&a);
    bus->setRotation(glm::angleAxis(glm::radians(90.f), glm::vec3(0, 1, 0)));  // towards B
    SceneObject& c = scene().createObject("C");
    c.setPosition({50, 0, 50});
    c.addComponent<RoadNode>();
    // Dropping the lines of the first start leaves only what the next one writes.
    Log::clear();
    g.StartRoute();
    // Falling back to a straight line still counts as a route start, both times.
    EXPECT_EQ(g.routeStarts, 2);
    ASSERT_EQ(g.route().size(), 2u);
    EXPECT_TRUE(logged("RouteGuide: no road leads to Stop"));
    // Linking them up is seen at the next start.
    c.getComponent<RoadNode>()->links.emplace_back(&b);
    g.StartRoute();
    EXPECT_TRUE(g.onRoads());
    EXPECT_EQ(g.route().size(), 4u);  // bus, B, C, stop: the bus stands on A
}

}  // namespace
}  // namespace busline
