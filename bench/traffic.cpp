// The traffic step with 200 live cars around the bus, in the game's city and
// in one four times larger with the cars at the same density around the bus:
// the cost should follow the cars, not the size of the city. The frame form
// adds what the game hands the step each frame: the bus as an obstacle and
// people walking over the crossings near it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include <glm/geometric.hpp>

#include "traffic/TrafficSimulation.h"

namespace {

using namespace busline;

constexpr int kCars = 200;
constexpr float kDt = 1.f / 60.f;
constexpr float kRadius = 180.f;  // cars spread this far round the bus

struct Town {
    std::unique_ptr<TrafficNetwork> network;
    std::unique_ptr<TrafficSimulation> sim;
    glm::vec3 bus{0.f};
    std::vector<int> crossings;  // near the bus
};

Town buildTown(int streetLines) {
    Town t;
    t.network = std::make_unique<TrafficNetwork>(planCity(5, 8, 8, streetLines));
    t.sim = std::make_unique<TrafficSimulation>(*t.network);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    std::vector<int> near;
    for (int l = 0; l < t.network->laneCount(); ++l) {
        const Polyline& line = t.network->path(l).line;
        if (glm::distance(line.pointAt(line.length() * 0.5f), t.bus) < kRadius) near.push_back(l);
    }
    for (int tries = 0; t.sim->carCount() < kCars && tries < 100000; ++tries) {
        const int lane = near[rng() % near.size()];
        const float length = t.network->path(lane).line.length();
        t.sim->addCar(lane, 5.f + unit(rng) * (length - 5.f), 8.f, unit(rng) < 0.2f ? 5.4f : 4.4f);
    }
    for (int c = 0; c < int(t.network->crossings().size()); ++c)
        if (glm::distance(t.network->crossings()[size_t(c)].centre, t.bus) < 120.f)
            t.crossings.push_back(c);
    // Let the traffic settle into queues and flows before timing.
    for (int i = 0; i < 60 * 30; ++i) t.sim->step(kDt);
    return t;
}

void BM_TrafficStep(benchmark::State& state) {
    Town t = buildTown(int(state.range(0)));
    for (auto _ : state) t.sim->step(kDt);
    state.counters["cars"] = t.sim->carCount();
    state.counters["lanes"] = t.network->laneCount();
}

void BM_TrafficFrame(benchmark::State& state) {
    Town t = buildTown(int(state.range(0)));
    std::vector<TrafficPedestrian> people(30);
    TrafficObstacle bus;
    bus.halfLength = 6.f;
    bus.halfWidth = 1.25f;
    bus.centre = t.network->path(0).line.pointAt(20.f);
    bus.forward = t.network->path(0).line.tangentAt(20.f);
    float clock = 0.f;
    for (auto _ : state) {
        clock += kDt;
        for (size_t k = 0; k < people.size(); ++k) {
            const TrafficCrossing& c =
                t.network->crossings()[size_t(t.crossings[k % t.crossings.size()])];
            const float walk = std::fmod(clock * 1.3f + float(k) * 3.f, 30.f) - 15.f;
            people[k].position = c.centre + c.across * walk;
            people[k].velocity = c.across * 1.3f;
        }
        t.sim->setPedestrians(people);
        t.sim->setObstacles({bus});
        t.sim->step(kDt);
    }
    state.counters["cars"] = t.sim->carCount();
}

// 5 street lines: the game's city; 9: four times its area.
BENCHMARK(BM_TrafficStep)->Arg(5)->Arg(9)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrafficFrame)->Arg(5)->Arg(9)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
