// Rendering at 1280x720, headless on EGL (on this machine: Mesa llvmpipe): a
// busy street of our own at three quality levels, and the gameplay scene at the
// quality level the game picks for this machine. Reports frames per second,
// draw calls per frame and the first frame's time (which includes building the
// static batches; for the gameplay scene also loading and generating the city),
// and the gameplay scene with 40 of its traffic's cars in view.
// Run with LP_NUM_THREADS=2 for the two-core figure. cpuMsPerFrame is the
// processor time of every thread, the rasteriser's included, per frame: on a
// machine shared with other work it varies much less than fps.
// threadCpuMsPerFrame is the processor time of the rendering thread alone: the
// frame's CPU work (walking or reading the scene, culling, batching, the
// passes' calls and the driver's share on that thread) without the
// rasteriser's threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <time.h>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "platform/device/Device.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ParticleEffect.h"
#include "platform/physics/Collider.h"
#include "BenchGame.h"
#include "render/GameView.h"
#include "render/HeadlessContext.h"
#include "render/RenderSystem.h"
#include "traffic/TrafficCar.h"
#include "traffic/TrafficSystem.h"
#include "render/SceneRenderer.h"
#include "traffic/TrafficNetwork.h"
#include "world/PersonFigure.h"

using namespace busline;

namespace {

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double processCpuSeconds() {
    return cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}
double threadCpuSeconds() {
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// Whether a sphere lies wholly inside the view of a view-projection matrix.
bool wholeInView(const glm::mat4& viewProj, const glm::vec3& centre, float radius) {
    const glm::mat4 t = glm::transpose(viewProj);
    const glm::vec4 planes[6] = {t[3] + t[0], t[3] - t[0], t[3] + t[1],
                                 t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    for (const glm::vec4& p : planes)
        if (glm::dot(glm::vec3(p), centre) + p.w < radius * glm::length(glm::vec3(p))) return false;
    return true;
}

void mesh(SceneObject& o, const char* m, glm::vec3 size, std::vector<std::string> mats,
          bool isStatic) {
    auto* r = o.addComponent<MeshRenderer>();
    r->setMesh(m);
    r->setMeshSize(size);
    r->setMaterials(std::move(mats));
    r->setStatic(isStatic);
}

// A 6 x 6 block city around the camera, its street lights on, people and buses moving.
void buildCity(Scene& s) {
    auto& cam = s.createObject("Camera");
    cam.setPosition({0, 6, -30});
    cam.setEulerAngles({12, 20, 0});
    cam.addComponent<Camera>()->farClip = 220;
    auto& sun = s.createObject("Sun");
    sun.setEulerAngles({45, 30, 0});
    sun.addComponent<Light>();
    mesh(s.createObject("Ground"), "plane", {800, 1, 800}, {"Grass"}, true);
    const char* buildings[] = {"BuildingA", "BuildingB", "BuildingC", "BuildingD"};
    int n = 0;
    for (int bx = -3; bx < 3; ++bx)
        for (int bz = -3; bz < 3; ++bz) {
            const float x = bx * 60.f, z = bz * 60.f;
            auto& road = s.createObject("Road");
            road.setPosition({x, 0.02f, z + 30});
            mesh(road, "plane", {60, 1, 10}, {"Road"}, true);
            auto& road2 = s.createObject("Road");
            road2.setPosition({x + 30, 0.02f, z});
            mesh(road2, "plane", {10, 1, 60}, {"RoadLine"}, true);
            for (int i = 0; i < 4; ++i) {
                auto& b = s.createObject("Building");
                b.setPosition({x - 12 + (i % 2) * 24.f, 0, z - 10 + (i / 2) * 22.f});
                mesh(b, "building", {1.4f, 1.f + float((n++ * 7) % 5) * 0.5f, 1.2f},
                     {buildings[n % 4], "Roof"}, true);
            }
            for (int i = 0; i < 3; ++i) {
                auto& t = s.createObject("Tree");
                t.setPosition({x + 22, 0, z - 20 + i * 18.f});
                mesh(t, "tree", {1, 1, 1}, {}, true);
            }
            auto& lamp = s.createObject("Lamp");
            lamp.setPosition({x + 24, 0, z + 24});
            mesh(lamp, "streetlight", {1, 1, 1}, {"Lamp", "LampGlow"}, true);
            auto& bulb = s.createObject("Bulb", &lamp);
            bulb.setLocalPosition({0, 5.6f, 1.25f});
            auto* l = bulb.addComponent<Light>();
            l->type = LightType::Point;
            l->range = 14;
            l->color = {1, 0.85f, 0.6f, 1};
        }
    const char* shirts[] = {"ShirtRed", "ShirtBlue", "ShirtGreen", "ShirtYellow", "ShirtPurple"};
    for (int i = 0; i < 60; ++i) {
        auto& p = s.createObject("Person");
        p.setPosition({-20.f + float(i % 12) * 4, 0, -20.f + float(i / 12) * 8});
        mesh(p, "person", {1, 1, 1}, {shirts[i % 5], "Trousers", "Skin2"}, false);
    }
    for (int i = 0; i < 8; ++i) {
        auto& b = s.createObject("Bus");
        b.setPosition({30.f + float(i % 2) * 4, 0, -60.f + float(i) * 15});
        mesh(b, "bus", {1, 1, 1}, {i % 2 ? "BusYellow" : "BusBlue"}, false);
    }
    auto& water = s.createObject("Water");
    water.setPosition({-200, 0.05f, 0});
    mesh(water, "plane", {60, 1, 300}, {"Water"}, false);
    s.createObject("Rain").addComponent<ParticleEffect>()->kind = "rain";
}

struct Bench {
    HeadlessContext context;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<GameView> view;
    bool ok = false;
    explicit Bench(int quality) {
        Log::setEcho(false);
        if (!context.create()) return;
        engine = std::make_unique<Engine>();
        view = std::make_unique<GameView>();
        if (!view->init(1280, 720)) return;
        RenderSystem::setOutput(view.get());
        QualitySettings::setLevel(quality);
        engine->loadEmpty("Bench");
        buildCity(engine->scene());
        ok = true;
    }
    ~Bench() { RenderSystem::setOutput(nullptr); }
    void frame() {
        // Moving people keep the dynamic path honest.
        int i = 0;
        for (auto* r : engine->scene().componentsOfType<MeshRenderer>())
            if (!r->isStatic()) {
                auto& o = r->gameObject();
                o.setPosition(o.position() + glm::vec3(std::sin(float(i++)) * 0.02f, 0, 0.03f));
            }
        engine->frame();
        unsigned char px[4];
        glBindFramebuffer(GL_READ_FRAMEBUFFER, view->renderer().outputFramebuffer());
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);  // waits for the frame
    }
};

void BM_RenderBusyStreet(benchmark::State& state) {
    Bench b(int(state.range(0)));
    if (!b.ok) {
        state.SkipWithError("no EGL device");
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    b.frame();
    const double firstMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    for (int i = 0; i < 5; ++i) b.frame();
    int frames = 0;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds(), threadStart = threadCpuSeconds();
    for (auto _ : state) {
        b.frame();
        ++frames;
    }
    state.counters["cpuMsPerFrame"] = (processCpuSeconds() - cpuStart) * 1000.0 / frames;
    state.counters["threadCpuMsPerFrame"] = (threadCpuSeconds() - threadStart) * 1000.0 / frames;
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const RenderStats& st = b.view->renderer().stats();
    state.counters["fps"] = frames / secs;
    state.counters["drawCalls"] = st.drawCalls;
    state.counters["shadowDrawCalls"] = st.shadowDrawCalls;
    state.counters["triangles"] = st.triangles;
    state.counters["firstFrameMs"] = firstMs;
}
BENCHMARK(BM_RenderBusyStreet)->Arg(0)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The game's own scene, as the player sees it after start: the generated city,
// the bus, the HUD. The game chooses the quality level itself. The argument is
// the weather button pressed first (-1: none, as the game starts; 0 sunny,
// 1 rainy, 2 snowy, 3 foggy) and the day clock set to an hour (12 noon, 22 at
// night).
void BM_RenderGameplay(benchmark::State& state) {
    Log::setEcho(false);
    double firstMs = 0;
    {
        BenchGame game("render");
        if (!game.start()) return state.SkipWithError(game.error().c_str());
        Engine& engine = game.engine();
        GameView& view = game.view();
        RenderSystem::setOutput(&view);
        auto wait = [&] { game.finishFrame(); };
        const auto t0 = std::chrono::steady_clock::now();
        if (!engine.loadNow("OpenWorldBus")) {
            state.SkipWithError("OpenWorldBus does not load");
        } else {
            engine.frame();
            wait();
            firstMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count();
            for (Component* c : engine.scene().components()) {
                if (c && c->type().name == "WeatherManager" && state.range(0) >= 0)
                    c->type().operation("ChangeWeather")->call(*c, {Value(int(state.range(0)))});
                if (c && c->type().name == "DayClock")
                    c->type().field("hour")->set(*c, Value(float(state.range(1))));
            }
            for (int i = 0; i < 5; ++i) engine.frame();
            // The game's own update runs outside the timing; fps is the
            // renderer's (scene, shadows, UI, and waiting for the pixels).
            RenderSystem::setOutput(nullptr);
            int frames = 0;
            double renderSecs = 0, renderCpu = 0, threadCpu = 0;
            const auto start = std::chrono::steady_clock::now();
            for (auto _ : state) {
                state.PauseTiming();
                engine.frame();
                state.ResumeTiming();
                const auto r0 = std::chrono::steady_clock::now();
                const double c0 = processCpuSeconds(), tc0 = threadCpuSeconds();
                view.drawFrame(engine.scene());
                wait();
                renderSecs +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();
                renderCpu += processCpuSeconds() - c0;
                threadCpu += threadCpuSeconds() - tc0;
                ++frames;
            }
            const double secs =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // BUSLINE_BENCH_SHOT=file.png keeps the last frame, to compare looks.
            if (const char* shot = std::getenv("BUSLINE_BENCH_SHOT")) view.writePng(shot);
            state.counters["fps"] = frames / renderSecs;
            state.counters["cpuMsPerFrame"] = renderCpu * 1000.0 / frames;
            state.counters["threadCpuMsPerFrame"] = threadCpu * 1000.0 / frames;
            state.counters["wholeFrameFps"] = frames / secs;
            const RenderStats& st = view.renderer().stats();
            state.counters["quality"] = QualitySettings::level();
            state.counters["drawCalls"] = st.drawCalls;
            state.counters["shadowDrawCalls"] = st.shadowDrawCalls;
            state.counters["uiDrawCalls"] = st.uiDrawCalls;
            state.counters["triangles"] = st.triangles;
            state.counters["staticCells"] = st.staticCells;
            state.counters["dynamicObjects"] = st.dynamicObjects;
            state.counters["firstFrameMs"] = firstMs;
        }
    }
}
BENCHMARK(BM_RenderGameplay)
    ->Args({-1, 12})
    ->Args({1, 12})
    ->Args({2, 12})
    ->Args({3, 12})
    ->Args({-1, 22})  // at night: every lamp in reach lit
    ->Args({1, 22})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// A crowd where the game plays: 200 walking people and 40 cars of the traffic's
// models in the streets within 150 m of the bus, many of them behind
// buildings, against the same street with neither, at quality 2. With the
// argument 1 the whole crowd stands inside the camera's view frustum (ahead
// in the bus's street, and in the streets behind the blocks it sees), each
// walker and car wholly, rather than all round the bus. Rounds alternate the empty street
// and the crowd, each drawn with the renderer's hidden-mesh savings (occlusion
// by the city's buildings, distance levels of detail) and without them, so the
// four figures come from one run on a shared machine. The game's own walkers
// and traffic are hidden throughout; the scene stands still but for the crowd.
void BM_RenderCrowd(benchmark::State& state) {
    Log::setEcho(false);
    {
        BenchGame game("crowd");
        QualitySettings::setLevel(2);
        if (!game.start() || !game.engine().loadNow("OpenWorldBus"))
            return state.SkipWithError("the gameplay scene does not draw");
        Engine& engine = game.engine();
        GameView& view = game.view();
        RenderSystem::setOutput(&view);
        for (int i = 0; i < 5; ++i) engine.frame();
        QualitySettings::setLevel(2);
        RenderSystem::setOutput(nullptr);
        Scene& scene = engine.scene();
        for (auto* p : scene.componentsOfType<PersonFigure>()) p->gameObject().setActive(false);
        for (auto* c : scene.componentsOfType<TrafficCar>()) c->gameObject().setActive(false);

        // Places in the streets round the bus: on the roads and the pavements
        // by them, off the blocks' yards and lawns, off the bus.
        std::vector<std::pair<glm::vec3, glm::vec3>> solids;
        for (auto* box : scene.componentsOfType<BoxCollider>()) {
            const SceneObject& o = box->gameObject();
            if (o.tag() != "Building" && o.name() != "Yard" && o.name() != "Lawn") continue;
            const glm::vec3 half =
                box->size() * 0.5f + glm::vec3(o.tag() == "Building" ? 0.6f : 0.f);
            solids.push_back({o.position() - half, o.position() + half});
        }
        const glm::vec3 centre = Camera::main()->gameObject().position();
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> spread(-150.f, 150.f);
        const bool framed = state.range(0) != 0;
        const glm::mat4 viewProj = view.renderer().viewProjection();
        auto openPlace = [&](float radius) {
            for (;;) {
                const glm::vec3 p(centre.x + spread(rng), 0.15f, centre.z + spread(rng));
                if (glm::length(glm::vec2(p.x - centre.x, p.z - centre.z)) < 12.f) continue;
                if (framed && !wholeInView(viewProj, p + glm::vec3(0, 0.8f, 0), radius)) continue;
                bool inside = false;
                for (auto& [mn, mx] : solids)
                    if (p.x > mn.x && p.x < mx.x && p.z > mn.z && p.z < mx.z) inside = true;
                if (!inside) return p;
            }
        };
        SceneObject& crowd = scene.createObject("Crowd");
        struct Mover {
            SceneObject* o;
            glm::vec3 step;
        };
        std::vector<Mover> movers;
        for (int i = 0; i < 200; ++i) {
            SceneObject& p = scene.createObject("Walker", &crowd);
            p.setPosition(openPlace(1.f));
            p.addComponent<PersonFigure>();
            const float a = float(i) * 2.4f;
            movers.push_back({&p, glm::vec3(std::sin(a), 0, std::cos(a)) * 0.025f});
        }
        const char* models[] = {"car_hatchback", "car_saloon", "car_estate", "van"};
        const char* paints[] = {"CarRed", "CarBlue", "CarWhite", "CarSilver"};
        for (int i = 0; i < 40; ++i) {
            SceneObject& c = scene.createObject("Car", &crowd);
            c.setPosition(openPlace(3.f));
            c.setEulerAngles({0, float(i) * 37.f, 0});
            mesh(c, models[i % 4], {1, 1, 1}, {paints[(i / 4) % 4]}, false);
            movers.push_back({&c, c.forward() * 0.2f});
        }

        auto wait = [&] { game.finishFrame(); };
        // [crowd][savings]: frame times and processor times.
        std::vector<double> ms[2][2], cpu[2][2], thread[2][2];
        int drawn[2][2] = {}, tris[2][2] = {};
        RenderStats crowdStats;
        constexpr int kRounds = 8, kFrames = 16, kSettle = 4;
        int moves = 0;
        for (auto _ : state) {
            for (int round = 0; round < kRounds; ++round)
                for (int withCrowd : {0, 1})
                    for (int saving : {0, 1}) {
                        crowd.setActive(withCrowd != 0);
                        view.renderer().setSparing(saving != 0);
                        for (int i = 0; i < kFrames; ++i) {
                            // To and fro, so the crowd stays where it was put.
                            const bool out = moves++ % 32 < 16;
                            for (Mover& m : movers)
                                m.o->setPosition(m.o->position() + (out ? m.step : -m.step));
                            const auto t0 = std::chrono::steady_clock::now();
                            const double c0 = processCpuSeconds(), t0Thread = threadCpuSeconds();
                            view.drawFrame(scene);
                            wait();
                            if (i < kSettle) continue;
                            thread[withCrowd][saving].push_back((threadCpuSeconds() - t0Thread) *
                                                                1000.0);
                            ms[withCrowd][saving].push_back(
                                std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - t0)
                                    .count());
                            cpu[withCrowd][saving].push_back((processCpuSeconds() - c0) * 1000.0);
                            drawn[withCrowd][saving] = view.renderer().stats().dynamicObjects;
                            tris[withCrowd][saving] = view.renderer().stats().triangles;
                            if (withCrowd && saving) crowdStats = view.renderer().stats();
                        }
                    }
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? 0.0 : v[v.size() / 2];
        };
        // What of the crowd the camera frames (hidden behind buildings or not).
        int carsFramed = 0, walkersFramed = 0;
        crowd.setActive(true);
        for (const Mover& m : movers) {
            const bool car = m.o->name() == "Car";
            if (wholeInView(view.renderer().viewProjection(),
                            m.o->position() + glm::vec3(0, 0.8f, 0), car ? 3.f : 1.f))
                ++(car ? carsFramed : walkersFramed);
        }
        state.counters["crowdHidden"] = crowdStats.hiddenObjects;
        state.counters["crowdCoarse"] = crowdStats.coarseObjects;
        state.counters["crowdFlat"] = crowdStats.flatObjects;
        state.counters["crowdCarsInView"] = carsFramed;
        state.counters["crowdWalkersInView"] = walkersFramed;
        state.counters["emptyMs"] = median(ms[0][1]);
        state.counters["crowdMs"] = median(ms[1][1]);
        state.counters["ratio"] = median(ms[1][1]) / std::max(1e-9, median(ms[0][1]));
        state.counters["cpuRatio"] = median(cpu[1][1]) / std::max(1e-9, median(cpu[0][1]));
        // The rendering thread alone: building the frame and handing it over.
        state.counters["threadCpuRatio"] =
            median(thread[1][1]) / std::max(1e-9, median(thread[0][1]));
        state.counters["crowdThreadMs"] = median(thread[1][1]);
        state.counters["unsparedCrowdThreadMs"] = median(thread[1][0]);
        state.counters["unsparedRatio"] = median(ms[1][0]) / std::max(1e-9, median(ms[0][0]));
        state.counters["unsparedCpuRatio"] = median(cpu[1][0]) / std::max(1e-9, median(cpu[0][0]));
        state.counters["unsparedCrowdMs"] = median(ms[1][0]);
        state.counters["crowdObjects"] = drawn[1][1];
        state.counters["unsparedCrowdObjects"] = drawn[1][0];
        state.counters["crowdTriangles"] = tris[1][1];
        state.counters["unsparedCrowdTriangles"] = tris[1][0];
        state.counters["emptyTriangles"] = tris[0][1];
        state.counters["quality"] = QualitySettings::level();
        if (const char* shot = std::getenv("BUSLINE_BENCH_SHOT")) {
            crowd.setActive(true);
            for (int saving : {0, 1}) {
                view.renderer().setSparing(saving != 0);
                view.drawFrame(scene);
                view.writePng(std::string(shot) + (saving ? "-spared.png" : "-full.png"));
            }
        }
    }
}
BENCHMARK(BM_RenderCrowd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The gameplay scene with 40 cars of its traffic in view: queues put down on
// the lanes into the junctions ahead of the bus, on its own street and on the
// cross streets, each car only where it lies wholly inside the camera's view
// frustum, nearest the camera first. The game's clock is stopped while the
// frames are drawn, so the queues stand as at a red light and stay in view;
// the renderer does a moving scene's work all the same. Reports the cars in
// view by the same frustum test, each frame, with the renderer's figures. The
// arguments are the quality level and the day clock's hour.
void BM_RenderGameplayTraffic(benchmark::State& state) {
    Log::setEcho(false);
    {
        BenchGame game("traffic");
        if (!game.start()) return state.SkipWithError(game.error().c_str());
        Engine& engine = game.engine();
        GameView& view = game.view();
        RenderSystem::setOutput(&view);
        auto wait = [&] { game.finishFrame(); };
        if (!engine.loadNow("OpenWorldBus"))
            return state.SkipWithError("OpenWorldBus does not load");
        engine.frame();
        Scene& scene = engine.scene();
        QualitySettings::setLevel(int(state.range(0)));
        for (Component* c : scene.components())
            if (c && c->type().name == "DayClock")
                c->type().field("hour")->set(*c, Value(float(state.range(1))));
        SceneObject& holder = scene.createObject("Traffic");
        auto* traffic = holder.addComponent<TrafficSystem>();
        traffic->bus = Ref<SceneObject>(scene.find("Bus"));
        traffic->maxCars = 0;  // only the cars put down here
        for (SceneObject* t : scene.templates())
            if (t->getComponent<TrafficCar>()) traffic->carTemplates.push_back(Ref<SceneObject>(t));
        for (int i = 0; i < 3; ++i) engine.frame();
        view.drawFrame(scene);
        wait();
        const SceneRenderer& renderer = view.renderer();
        constexpr float kCarRadius = 3.f;  // the longest van's half-diagonal, and a margin
        const TrafficNetwork* network = traffic->network();
        if (!network) return state.SkipWithError("the traffic has no lanes");
        struct Spot {
            int junction, approach;
            float metres, distance;
        };
        std::vector<Spot> spots;
        const glm::vec3 eye = Camera::main()->gameObject().position();
        const CityPlan& plan = network->plan();
        for (size_t j = 0; j < plan.junctions.size(); ++j)
            for (size_t a = 0; a < plan.junctions[j].approaches.size(); ++a) {
                const int approach = plan.junctions[j].approaches[a];
                if (approach < 0) continue;
                const Polyline& line =
                    network->path(network->approaches()[size_t(approach)].path).line;
                for (float metres = 4.f; metres < line.length() - 4.f; metres += 6.5f) {
                    const glm::vec3 at =
                        line.pointAt(line.length() - metres) + glm::vec3(0, 0.8f, 0);
                    if (wholeInView(renderer.viewProjection(), at, kCarRadius + 1.5f))
                        spots.push_back({int(j), int(a), metres, glm::length(at - eye)});
                }
            }
        std::sort(spots.begin(), spots.end(),
                  [](const Spot& x, const Spot& y) { return x.distance < y.distance; });
        auto countInView = [&] {
            int n = 0;
            for (const auto& car : traffic->cars)
                if (car && wholeInView(renderer.viewProjection(),
                                       car->position() + glm::vec3(0, 0.8f, 0), kCarRadius))
                    ++n;
            return n;
        };
        for (const Spot& s : spots) {
            if (traffic->cars.size() >= 40) break;
            traffic->PlaceCar(s.junction, s.approach, s.metres);
        }
        // The queues stand from here on; the lamps, the weather and the
        // renderer go on as in play.
        Time::setTimeScale(0.0);
        for (int i = 0; i < 5; ++i) engine.frame();
        RenderSystem::setOutput(nullptr);
        int frames = 0;
        double renderSecs = 0, renderCpu = 0, viewed = 0;
        int fewest = 1 << 30;
        for (auto _ : state) {
            state.PauseTiming();
            engine.frame();
            state.ResumeTiming();
            const auto r0 = std::chrono::steady_clock::now();
            const double c0 = processCpuSeconds();
            view.drawFrame(scene);
            wait();
            renderSecs +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();
            renderCpu += processCpuSeconds() - c0;
            state.PauseTiming();
            const int n = countInView();
            viewed += n;
            fewest = std::min(fewest, n);
            state.ResumeTiming();
            ++frames;
        }
        Time::setTimeScale(1.0);
        if (const char* shot = std::getenv("BUSLINE_BENCH_SHOT")) view.writePng(shot);
        const RenderStats& st = view.renderer().stats();
        state.counters["fps"] = frames / renderSecs;
        state.counters["cpuMsPerFrame"] = renderCpu * 1000.0 / frames;
        state.counters["carsInView"] = viewed / frames;
        state.counters["fewestCarsInView"] = fewest;
        state.counters["cars"] = double(traffic->cars.size());
        state.counters["quality"] = QualitySettings::level();
        state.counters["drawCalls"] = st.drawCalls;
        state.counters["shadowDrawCalls"] = st.shadowDrawCalls;
        state.counters["triangles"] = st.triangles;
        state.counters["dynamicObjects"] = st.dynamicObjects;
        state.counters["hiddenObjects"] = st.hiddenObjects;
        state.counters["coarseObjects"] = st.coarseObjects;
        state.counters["flatObjects"] = st.flatObjects;
    }
}
BENCHMARK(BM_RenderGameplayTraffic)
    ->Args({2, 12})
    ->Args({2, 19})  // at dusk: the cars' headlights lit
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
