// The timetables of a city's bus lines, measured by the autopilot driving each
// line on a fresh headless copy of the gameplay world (target: a 3-line
// network within 5 s of wall time), and the same network read back from the
// store, which is what every later visit to the line panel costs.
#include <benchmark/benchmark.h>

#include "line/BusLine.h"
#include "line/LineNetwork.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"

namespace {

using namespace busline;

LineNetwork& network(Engine& engine) {
    engine.loadEmpty("bench");
    SceneObject& o = engine.scene().createObject("LineNetwork");
    auto* n = o.addComponent<LineNetwork>();
    n->seed = 1;
    engine.scene().awakeAll();
    return *n;
}

void BM_MeasureTimetables(benchmark::State& state) {
    Log::setEcho(false);
    Engine engine;
    LineNetwork& n = network(engine);
    for (auto _ : state) {
        n.Rebuild();
        benchmark::DoNotOptimize(n.lines.size());
    }
    state.counters["lines"] = double(n.lines.size());
    double driven = 0;
    for (const auto& l : n.lines) driven += l ? l->durationSeconds : 0;
    state.counters["timetabled_s"] = driven;
}
BENCHMARK(BM_MeasureTimetables)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadStoredTimetables(benchmark::State& state) {
    Log::setEcho(false);
    Engine engine;
    LineNetwork& n = network(engine);
    n.Build();  // measured once, stored
    for (auto _ : state) {
        n.Build();
        benchmark::DoNotOptimize(n.lines.size());
    }
    state.counters["measured"] = n.measured ? 1 : 0;
}
BENCHMARK(BM_ReadStoredTimetables)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
