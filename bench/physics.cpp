// One physics step of the bus on a street: 200 static colliders (buildings,
// kerbs, props) and 20 trigger zones, the bus driving at 40 km/h; and the load
// of one object with many colliders.
#include <benchmark/benchmark.h>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/vehicle/VehicleController.h"

using namespace busline;

static void BM_PhysicsStepBusOnStreet(benchmark::State& state) {
    Log::setEcho(false);
    Engine engine;
    engine.loadEmpty("street");
    Scene& scene = engine.scene();
    SceneObject& ground = scene.createObject("Ground");
    ground.setPosition({0, -0.5f, 0});
    ground.addComponent<BoxCollider>()->setSize({4000, 1, 4000});
    for (int i = 0; i < 199; ++i) {
        SceneObject& o = scene.createObject("Building");
        const float side = i % 2 ? 14.f : -14.f;
        o.setPosition({side, 5.f, float(i / 2) * 12.f});
        o.addComponent<BoxCollider>()->setSize({8, 10, 8});
    }
    for (int i = 0; i < 20; ++i) {
        SceneObject& o = scene.createObject("Zone");
        o.setPosition({0, 1.5f, 40.f + float(i) * 50.f});
        auto* c = o.addComponent<BoxCollider>();
        c->setSize({8, 3, 8});
        c->setTrigger(true);
    }
    SceneObject& bus = scene.createObject("Bus");
    bus.setPosition({0, 0.05f, 0});
    auto* car = bus.addComponent<VehicleController>();
    car->StartEngine();
    car->maxSpeed = 40.f;
    Input::held() = {1.f, 0.f, 0.f};
    for (int i = 0; i < 120; ++i) engine.frame();
    car->setSpeed(40.f);

    PhysicsWorld& physics = *engine.system<PhysicsWorld>();
    const double dt = 1.0 / 60;
    for (auto _ : state) {
        scene.fixedUpdate();  // the vehicle's inputs, as in a frame
        physics.fixedStep(dt);
        if (bus.position().z > 900.f) {  // keep it on the street
            state.PauseTiming();
            bus.setPosition({0, 0.05f, 0});
            car->setSpeed(40.f);
            state.ResumeTiming();
        }
    }
    state.counters["statics"] = double(physics.staticCount());
    state.counters["zones"] = double(physics.triggerCount());
    Input::held() = {};
}
BENCHMARK(BM_PhysicsStepBusOnStreet)->Unit(benchmark::kMicrosecond);

// A scene whose one static object carries N box colliders (a fence, a wall of
// crates) up to its first physics step: the colliders start, then the world
// builds the object's shape.
static void BM_StaticCollidersLoad(benchmark::State& state) {
    Log::setEcho(false);
    Engine engine;
    const int n = int(state.range(0));
    for (auto _ : state) {
        engine.loadEmpty("fence");
        SceneObject& fence = engine.scene().createObject("Fence");
        for (int i = 0; i < n; ++i) {
            auto* c = fence.addComponent<BoxCollider>();
            c->setCenter({float(i % 1000) * 1.5f, 0.5f, float(i / 1000) * 1.5f});
            c->setSize({1, 1, 1});
        }
        engine.frame();
        benchmark::DoNotOptimize(engine.system<PhysicsWorld>()->staticCount());
    }
    state.counters["colliders"] = double(n);
}
BENCHMARK(BM_StaticCollidersLoad)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
