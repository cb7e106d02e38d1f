// The gameplay scene headless: one frame with the bus driving and every walker
// walking, one physics step of the bus driving in the generated city, a whole
// mission (board, drive, alight, collect) as fast as it runs, and the scene's
// load and release around missions. The frame and the mission run with the
// city's traffic (argument 1, as the game ships) and without it (0), to tell
// the traffic's share.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "economy/Coin_Counter.h"
#include "gameplay/GameManager.h"
#include "gameplay/PIckPassengerData.h"
#include "gameplay/DropPassengerData.h"
#include "gameplay/PassengersPath.h"
#include "gameplay/Player.h"
#include "gameplay/passangersPathDrop.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/vehicle/VehicleController.h"
#include "traffic/DayClock.h"
#include "core/SettingsKeys.h"
#include "traffic/RuleBook.h"

namespace {

using namespace busline;

std::unique_ptr<Engine> gameplayScene(bool traffic = true) {
    Log::setEcho(false);
    SettingsStore::current().setInt(SettingsKeys::Traffic, traffic ? 1 : 0);
    auto engine = std::make_unique<Engine>();
    if (!engine->loadNow("OpenWorldBus")) return nullptr;
    engine->frame();
    return engine;
}

// Shows every boarding and alighting group and starts each walker from its
// first waypoint again.
void restartWalkers(GameManager& gm) {
    for (auto& p : gm.PickPooints) {
        p->setActive(true);
        auto& group = *p->getComponent<PIckPassengerData>()->PickPassengers;
        group.setActive(true);
        for (SceneObject* w : group.children()) {
            w->setActive(false);
            w->setActive(true);
        }
    }
    for (auto& d : gm.DropPoints) {
        d->setActive(true);
        auto& group = *d->getComponent<DropPassengerData>()->PassengerDrop;
        group.setActive(true);
        for (SceneObject* w : group.children()) {
            auto* walker = w->getComponent<passangersPathDrop>();
            walker->count = 0;
            w->setPosition(walker->Way[0]->position());
            w->setActive(true);
        }
    }
}

void BM_GameplayFrame(benchmark::State& state) {
    auto engine = gameplayScene(state.range(0) != 0);
    if (!engine) return state.SkipWithError("the gameplay scene did not load");
    GameManager& gm = *GameManager::Instance.get();
    auto& bus = *gm.Bus->getComponent<VehicleController>();
    bus.setEngineRunning(true);
    bus.setInputs(1.f, 0.1f, 0.f);
    int frames = 0;
    for (auto _ : state) {
        if (frames++ % 120 == 0) {
            state.PauseTiming();
            restartWalkers(gm);
            state.ResumeTiming();
        }
        engine->frame();
    }
    state.counters["walkers"] =
        double(engine->scene().componentsOfType<PassengersPath>().size() +
               engine->scene().componentsOfType<passangersPathDrop>().size());
}
BENCHMARK(BM_GameplayFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The rule book's and the day clock's own work in a frame of the gameplay
// scene, the bus driving through the city: the street's limit, the stop
// lines near the front, the frame's contacts, the hour's light.
void BM_RulesAndClockFrame(benchmark::State& state) {
    auto engine = gameplayScene();
    if (!engine) return state.SkipWithError("the gameplay scene did not load");
    GameManager& gm = *GameManager::Instance.get();
    auto& bus = *gm.Bus->getComponent<VehicleController>();
    bus.setEngineRunning(true);
    bus.setInputs(1.f, 0.1f, 0.f);
    RuleBook* rules = engine->scene().findComponent<RuleBook>();
    DayClock* clock = engine->scene().findComponent<DayClock>();
    if (!rules || !clock) return state.SkipWithError("no rule book or day clock");
    for (auto _ : state) {
        state.PauseTiming();
        engine->frame();
        state.ResumeTiming();
        ComponentAccess::update(*rules);
        ComponentAccess::update(*clock);
    }
    state.counters["fines"] = rules->fines;
}
BENCHMARK(BM_RulesAndClockFrame)->Unit(benchmark::kMicrosecond);

// The step alone, with every static collider the city generator makes: the
// bus drives down its first street and is put back at the start before it
// leaves it.
void BM_PhysicsStepInCity(benchmark::State& state) {
    auto engine = gameplayScene();
    if (!engine) return state.SkipWithError("the gameplay scene did not load");
    GameManager& gm = *GameManager::Instance.get();
    SceneObject& bus = *gm.Bus;
    auto& car = *bus.getComponent<VehicleController>();
    car.setEngineRunning(true);
    car.setInputs(1.f, 0.f, 0.f);
    car.maxSpeed = 40.f;
    const glm::vec3 start = bus.position();
    const glm::quat facing = bus.rotation();
    PhysicsWorld& physics = *engine->system<PhysicsWorld>();
    const double dt = 1.0 / 60;
    int steps = 0;
    for (auto _ : state) {
        engine->scene().fixedUpdate();
        physics.fixedStep(dt);
        if (++steps % 240 == 0) {
            state.PauseTiming();
            bus.setPosition(start);
            bus.setRotation(facing);
            car.setSpeed(30.f);
            state.ResumeTiming();
        }
    }
    state.counters["statics"] = double(physics.staticCount());
    state.counters["zones"] = double(physics.triggerCount());
}
BENCHMARK(BM_PhysicsStepInCity)->Unit(benchmark::kMicrosecond);

// Frames until `done`, at most `limit` seconds of game time; returns the frames run.
template <class Done>
int runUntil(Engine& engine, Done done, double limit) {
    int n = 0;
    const int maxFrames = int(limit * 60.0);
    while (!done() && n < maxFrames) {
        engine.frame();
        ++n;
    }
    return n;
}

void BM_WholeMission(benchmark::State& state) {
    double simulated = 0, real = 0, fastest = 1e30;
    for (auto _ : state) {
        state.PauseTiming();
        auto engine = gameplayScene(state.range(0) != 0);
        if (!engine) return state.SkipWithError("the gameplay scene did not load");
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        GameManager& gm = *GameManager::Instance.get();
        SceneObject& bus = *gm.Bus;
        Player& player = *bus.getComponent<Player>();
        int frames = 0;

        ComponentAccess::onTriggerEnter(player, *gm.PickPooints[0]);
        frames += runUntil(
            *engine, [] { return false; }, 1.2);
        gm.OpenDoor();
        frames += runUntil(
            *engine, [&] { return !gm.Picking; }, 30);
        gm.CloseDoor();
        SceneObject& drop = *player.dropOffPoint;
        ComponentAccess::onTriggerEnter(player, drop);
        frames += runUntil(
            *engine, [] { return false; }, 1.2);
        gm.OpenDoor();
        frames += runUntil(
            *engine, [&] { return !gm.Dropping; }, 30);
        frames += runUntil(
            *engine, [] { return !Coin_Counter::Instance->counting(); }, 5);
        gm.ContinueGame();
        engine->frame();
        ++frames;

        const auto t1 = std::chrono::steady_clock::now();
        simulated += frames / 60.0;
        const double took = std::chrono::duration<double>(t1 - t0).count();
        real += took;
        fastest = std::min(fastest, took);
        benchmark::DoNotOptimize(frames);
    }
    state.counters["game_s_per_mission"] = simulated / double(state.iterations());
    state.counters["x_real_time"] = real > 0 ? simulated / real : 0;
    // On a machine shared with other work, the fastest mission is the game's
    // own speed; the others waited for the processor.
    state.counters["x_real_time_fastest"] =
        simulated / double(state.iterations()) / std::max(fastest, 1e-9);
}
BENCHMARK(BM_WholeMission)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(12);

// What a mission costs beyond its frames where one starts the game or is
// restarted: the gameplay scene made (the city built, its traffic, walkers
// and stops placed) up to its first frame, and the scene let go again.
void BM_GameplaySceneLoad(benchmark::State& state) {
    for (auto _ : state) {
        auto engine = gameplayScene(state.range(0) != 0);
        if (!engine) return state.SkipWithError("the gameplay scene did not load");
        engine.reset();
    }
}
BENCHMARK(BM_GameplaySceneLoad)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
