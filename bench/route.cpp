// Route finding on the minimap: one A* query corner to corner across a 40 x 40
// street grid must stay well under a frame's budget (target: 100 us).
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/nav/RoadGraph.h"
#include "platform/nav/RouteGuide.h"

namespace {

constexpr int kSide = 40;
constexpr float kSpacing = 25.f;

void gridGraph(std::vector<glm::vec3>& pos, std::vector<std::pair<int, int>>& edges) {
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x) {
            // A little unevenness, as real streets have, so ties are rare.
            pos.emplace_back(float(x) * kSpacing + float((x * 7 + z * 3) % 5), 0.f,
                             float(z) * kSpacing + float((x * 5 + z * 11) % 7));
            const int i = z * kSide + x;
            if (x + 1 < kSide) edges.emplace_back(i, i + 1);
            if (z + 1 < kSide) edges.emplace_back(i, i + kSide);
        }
}

void BM_AStarAcrossGrid(benchmark::State& state) {
    std::vector<glm::vec3> pos;
    std::vector<std::pair<int, int>> edges;
    gridGraph(pos, edges);
    busline::RoadGraph graph;
    graph.build(pos, edges);
    const int from = 0, to = kSide * kSide - 1;
    for (auto _ : state) {
        auto path = graph.findPath(from, to);
        benchmark::DoNotOptimize(path.data());
    }
}
BENCHMARK(BM_AStarAcrossGrid)->Unit(benchmark::kMicrosecond);

// A full StartRoute in a scene of 1600 road nodes: change check of the scene's
// nodes, nearest nodes, the search and the polyline.
void BM_StartRouteInScene(benchmark::State& state) {
    busline::Log::setEcho(false);
    busline::Engine engine;
    engine.loadEmpty();
    busline::Scene& scene = engine.scene();
    std::vector<glm::vec3> pos;
    std::vector<std::pair<int, int>> edges;
    gridGraph(pos, edges);
    std::vector<busline::SceneObject*> nodes;
    for (auto& p : pos) {
        busline::SceneObject& o = scene.createObject("Road");
        o.setPosition(p);
        o.addComponent<busline::RoadNode>();
        nodes.push_back(&o);
    }
    for (auto [a, b] : edges)
        nodes[size_t(a)]->getComponent<busline::RoadNode>()->links.emplace_back(nodes[size_t(b)]);
    busline::SceneObject& bus = scene.createObject("Bus");
    busline::SceneObject& stop = scene.createObject("Stop");
    stop.setPosition(pos.back() + glm::vec3(3, 0, 3));
    auto* guide = scene.createObject("Minimap").addComponent<busline::RouteGuide>();
    guide->vehicle = busline::Ref<busline::SceneObject>(&bus);
    guide->setDestination(&stop);
    guide->StartRoute();  // builds the graph once
    for (auto _ : state) {
        guide->StartRoute();
        benchmark::DoNotOptimize(guide->route().data());
    }
}
BENCHMARK(BM_StartRouteInScene)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
