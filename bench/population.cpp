// The population manager's frame in a small town and in a city a hundred times
// larger at the same waypoint density: the cost should follow what is near the
// bus, not the size of the city. The plain form (every waypoint visited every
// frame) is measured beside it for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>

#include "pedestrians/PathPeople.h"
#include "pedestrians/PersonAI.h"
#include "pedestrians/PopulationManager.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Random.h"

namespace {

using namespace busline;

constexpr int kWaypointsPerPath = 50;
constexpr float kAreaPerWaypoint = 100.f;  // square metres

struct Town {
    std::unique_ptr<Engine> engine;
    SceneObject* bus = nullptr;
    PopulationManager* crowd = nullptr;
    float side = 0;
};

Town buildTown(int waypoints, bool reference) {
    Log::setEcho(false);
    Town t;
    t.engine = std::make_unique<Engine>();
    t.engine->loadEmpty();
    Random::seed(1);
    Scene& scene = t.engine->scene();
    t.side = std::sqrt(float(waypoints) * kAreaPerWaypoint);
    std::mt19937 layout(7);
    std::uniform_real_distribution<float> coord(0.f, t.side), step(-5.f, 5.f);

    t.bus = &scene.createObject("Bus");
    t.bus->setPosition({t.side * 0.5f, 0, t.side * 0.5f});
    SceneObject& walker = scene.createObject("Walker");
    walker.setPosition({0, -100, 0});
    walker.addComponent<PersonAI>();
    SceneObject& standing = scene.createObject("Standing");
    standing.setPosition({0, -100, 0});

    t.crowd = scene.createObject("Crowd").addComponent<PopulationManager>();
    t.crowd->useReferenceSearch = reference;
    t.crowd->player = Ref<SceneObject>(t.bus);
    t.crowd->maxPeople = 1000;
    t.crowd->personPrefabs = {Ref<SceneObject>(&walker)};
    t.crowd->idlePersonPrefabs = {Ref<SceneObject>(&standing)};
    for (int i = 0; i < 20; ++i) {
        SceneObject& spot = scene.createObject("Spot");
        spot.setPosition({coord(layout), 0, coord(layout)});
        t.crowd->idleSpawnPoints.push_back(Ref<SceneObject>(&spot));
    }
    for (int made = 0; made < waypoints;) {
        PathPeople* path = scene.createObject("Path").addComponent<PathPeople>();
        path->looped = true;
        glm::vec3 at(coord(layout), 0, coord(layout));
        for (int w = 0; w < kWaypointsPerPath && made < waypoints; ++w, ++made) {
            at = glm::clamp(at + glm::vec3(step(layout), 0, step(layout)), glm::vec3(0.f),
                            glm::vec3(t.side));
            path->AddWaypoint(at);
        }
        t.crowd->paths.push_back(Ref<PathPeople>(path));
    }
    t.engine->frame();
    return t;
}

// The bus drives a wide circle around the town centre.
void moveBus(Town& t, float& angle) {
    angle += 0.004f;
    const float radius = std::min(t.side * 0.35f, 40.f);
    const glm::vec3 centre(t.side * 0.5f, 0, t.side * 0.5f);
    t.bus->setPosition(centre + radius * glm::vec3(std::cos(angle), 0, std::sin(angle)));
    t.bus->setEulerAngles({0, -glm::degrees(angle), 0});
}

// The manager's own step alone, timed by hand inside otherwise ordinary frames
// (walkers walk, the clock runs): the figure the waypoint index is for.
void runManager(benchmark::State& state, bool reference) {
    Town t = buildTown(int(state.range(0)), reference);
    t.crowd->setEnabled(false);  // stepped by hand below
    float angle = 0;
    double walkers = 0, frames = 0;
    for (auto _ : state) {
        moveBus(t, angle);
        t.engine->frame();
        const auto begin = std::chrono::steady_clock::now();
        ComponentAccess::update(*t.crowd);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        walkers += double(t.crowd->walkers().size());
        frames += 1;
    }
    state.counters["walkers"] = walkers / std::max(frames, 1.0);
}

// The whole engine frame, walkers' own steps and the engine's walk over every
// component included.
void runFrame(benchmark::State& state, bool enabled) {
    Town t = buildTown(int(state.range(0)), false);
    t.crowd->setEnabled(enabled);
    float angle = 0;
    for (auto _ : state) {
        moveBus(t, angle);
        t.engine->frame();
    }
}

void BM_PopulationManager(benchmark::State& state) {
    runManager(state, false);
}
void BM_PopulationManagerEveryWaypoint(benchmark::State& state) {
    runManager(state, true);
}
void BM_PopulationFrame(benchmark::State& state) {
    runFrame(state, true);
}
void BM_FrameWithoutPopulation(benchmark::State& state) {
    runFrame(state, false);
}

BENCHMARK(BM_PopulationManager)
    ->Arg(100)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PopulationManagerEveryWaypoint)
    ->Arg(100)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PopulationFrame)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithoutPopulation)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
