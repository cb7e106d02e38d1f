// The engine core under load: component steps, waiting sequences, scene files.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SceneLoader.h"

namespace busline {

namespace {

class BenchTicker : public Component {
public:
    static void reflect(TypeBuilder<BenchTicker>& type);

    int ticks = 0;
    float speed = 1.f;
    glm::vec3 offset{0.f};

protected:
    void update() override { ++ticks; }
};

class BenchWaiter : public Component {
public:
    static void reflect(TypeBuilder<BenchWaiter>& type);

    int resumed = 0;
    Sequence loop() {
        for (;;) {
            co_await nextFrame();
            ++resumed;
        }
    }
};

// Stands for the components of a real scene that point at other objects.
class BenchLink : public Component {
public:
    static void reflect(TypeBuilder<BenchLink>& type);

    Ref<SceneObject> next;
    Ref<BenchTicker> ticker;
};

}  // namespace

BUSLINE_REGISTER(BenchTicker) {
    type.field(BUSLINE_MEMBER(ticks)).field(BUSLINE_MEMBER(speed)).field(BUSLINE_MEMBER(offset));
}
BUSLINE_REGISTER(BenchWaiter) {}
BUSLINE_REGISTER(BenchLink) {
    type.field(BUSLINE_MEMBER(next)).field(BUSLINE_MEMBER(ticker));
}

namespace {

constexpr int kCount = 10'000;

// One update pass over 10,000 live components: the per-component cost of the
// frame's update step.
// An engine on an empty scene holding kCount objects that each tick once a frame.
void fillWithTickers(Engine& engine) {
    Log::setEcho(false);
    engine.loadEmpty();
    for (int i = 0; i < kCount; ++i) engine.scene().createObject("o").addComponent<BenchTicker>();
    engine.frame();
}

void BM_UpdateStep(benchmark::State& state) {
    Engine engine;
    fillWithTickers(engine);
    Scene& scene = engine.scene();
    for (auto _ : state) scene.update();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_UpdateStep)->Unit(benchmark::kMicrosecond);

// A whole headless frame with 10,000 live components.
void BM_Frame(benchmark::State& state) {
    Engine engine;
    fillWithTickers(engine);
    for (auto _ : state) engine.frame();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

// Resuming 10,000 sequences that each wait one frame.
void BM_ResumeSequences(benchmark::State& state) {
    Log::setEcho(false);
    Engine engine;
    engine.loadEmpty();
    Scene& scene = engine.scene();
    for (int i = 0; i < kCount; ++i) {
        auto* w = scene.createObject("w").addComponent<BenchWaiter>();
        w->startSequence(w->loop());
    }
    engine.frame();
    for (auto _ : state) engine.frame();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ResumeSequences)->Unit(benchmark::kMicrosecond);

// A scene file shaped like the city's: streets of ten objects, a root with nine
// children, each with a transform and two components, one of which points at
// the next object (a forward reference) and back at a component. About 2.4 MB.
std::string citySceneFile() {
    std::ostringstream s;
    auto object = [&](int i) {
        s << "{ \"id\": \"o" << i << "\", \"name\": \"Object" << i << "\", \"position\": [" << i
          << ", 0, " << (i % 100) << ".5], \"rotation\": [0, " << (i % 360)
          << ", 0],\n  \"components\": [ { \"type\": \"BenchTicker\", "
          << "\"speed\": 2.5, \"offset\": [1, 2, 3] }, { \"type\": \"BenchLink\", \"next\": \"#o"
          << (i + 1) % kCount << "\", \"ticker\": \"#o" << (i + kCount - 1) % kCount << "\" } ]";
    };
    s << "// generated\n{ \"objects\": [\n";
    for (int i = 0; i < kCount; i += 10) {
        s << (i ? ",\n" : "");
        object(i);
        s << ", \"children\": [\n";
        for (int j = 1; j < 10; ++j) {
            s << (j > 1 ? ",\n" : "");
            object(i + j);
            s << " }";
        }
        s << " ] }";
    }
    s << "\n] }\n";
    return s.str();
}

// 10,000 root objects with one component each and no references. About 1.7 MB.
std::string flatSceneFile() {
    std::ostringstream s;
    s << "{ \"objects\": [\n";
    for (int i = 0; i < kCount; ++i) {
        s << (i ? ",\n" : "") << "{ \"id\": \"o" << i << "\", \"name\": \"Object" << i
          << "\", \"position\": [" << i << ", 0, " << (i % 100) << "], \"rotation\": [0, "
          << (i % 360) << ", 0], "
          << "\"components\": [ { \"type\": \"BenchTicker\", \"speed\": 2.5, \"offset\": [1, 2, 3] "
             "} ] }";
    }
    s << "\n] }\n";
    return s.str();
}

// Reading a 10,000-object scene file into a scene and awakening it. The text is
// made once, outside the timing; tearing the scene down is timed with it.
void BM_LoadScene(benchmark::State& state, std::string (*makeFile)()) {
    Log::setEcho(false);
    Engine engine;
    const std::string text = makeFile();
    for (auto _ : state) {
        Scene scene("big", -1);
        SceneLoadResult r = SceneLoader::loadText(text, "big.json", scene);
        if (!r.ok) state.SkipWithError(r.error.c_str());
        scene.awakeAll();
        benchmark::DoNotOptimize(scene.roots().size());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK_CAPTURE(BM_LoadScene, city, &citySceneFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadScene, flat, &flatSceneFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace busline

BENCHMARK_MAIN();
