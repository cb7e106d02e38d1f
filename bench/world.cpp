// Building the gameplay city when the scene loads must not be noticed: the
// plan alone and the whole generation (streets, blocks, trees, lights, road
// graph) for one seed (target: well under 50 ms).
#include <benchmark/benchmark.h>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "world/CityGenerator.h"
#include "world/CityPlan.h"

namespace {

void BM_PlanCity(benchmark::State& state) {
    uint64_t seed = 1;
    for (auto _ : state) {
        auto plan = busline::planCity(seed++);
        benchmark::DoNotOptimize(plan.nodes.data());
    }
}
BENCHMARK(BM_PlanCity)->Unit(benchmark::kMicrosecond);

void BM_GenerateCity(benchmark::State& state) {
    busline::Log::setEcho(false);
    busline::Engine engine;
    for (auto _ : state) {
        engine.loadEmpty("bench");
        busline::Scene& scene = engine.scene();
        auto& o = scene.createObject("CityGenerator");
        auto* gen = o.addComponent<busline::CityGenerator>();
        gen->seed = 11;
        scene.awakeAll();
        benchmark::DoNotOptimize(gen->objectCount);
        state.PauseTiming();
        engine.loadEmpty("bench");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GenerateCity)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
