// Loading the largest scene files the loader accepts, up to the first frame,
// and parsing the largest scenario script: the time, and the peak memory above
// what the process held before. Each case runs in a child process of its own,
// so that one case's peak is not the next one's starting point.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/ScenarioParser.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneLoader.h"
#include "platform/physics/PhysicsWorld.h"

using namespace busline;

namespace {

// Items joined by commas until the next one would pass `bytes` or `count`.
std::string fill(const std::string& head, const std::string& tail, size_t bytes, size_t count,
                 const std::string& (*item)(size_t)) {
    std::string s = head;
    for (size_t i = 0; i < count; ++i) {
        const std::string& next = item(i);
        if (s.size() + next.size() + 1 + tail.size() > bytes) break;
        if (i) s += ',';
        s += next;
    }
    return s + tail;
}

const std::string& zero(size_t) {
    static const std::string s = "0";
    return s;
}
const std::string& emptyObject(size_t) {
    static const std::string s = "{}";
    return s;
}
const std::string& crate(size_t i) {
    static std::string s;
    s = R"({"name":"Crate","position":[)" + std::to_string(i % 400) + ",0," +
        std::to_string(i / 400) + R"(],"components":[{"type":"BoxCollider"}]})";
    return s;
}
const std::string& boxCollider(size_t i) {
    static std::string s;
    s = R"({"type":"BoxCollider","center":[)" + std::to_string(i % 1000) + ",0," +
        std::to_string(i / 1000) + "]}";
    return s;
}

std::string sceneText(int which) {
    const size_t bytes = SceneLoader::kMaxFileBytes;
    switch (which) {
        case 0:  // the most values the parser can be made to hold
            return fill(R"({"comment":[)", "]}", bytes, SceneLoader::kMaxValues - 2, zero);
        case 1:
            return fill(R"({"objects":[)", "]}", bytes, SceneLoader::kMaxObjects, emptyObject);
        case 2:
            return fill(R"({"objects":[)", "]}", bytes, SceneLoader::kMaxObjects, crate);
        default:
            return fill(R"({"objects":[{"name":"Fence","components":[)", "]}]}", bytes, 100'000,
                        boxCollider);
    }
}

long residentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

struct Measured {
    double seconds = 0;
    long peakAboveStartKb = 0;
    long objects = 0;
};

// Runs `work` in a child process; it returns a count to report (negative on
// failure). The child's time is the work's, its peak is above the memory it
// had before the work.
Measured inChild(const std::function<long()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        Log::setEcho(false);
        Measured m;
        const long start = residentKilobytes();
        const auto t0 = std::chrono::steady_clock::now();
        m.objects = work();
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        m.peakAboveStartKb = u.ru_maxrss - start;
        if (::write(fds[1], &m, sizeof m) != sizeof m) ::_exit(1);
        ::_exit(0);
    }
    ::close(fds[1]);
    Measured m;
    if (::read(fds[0], &m, sizeof m) != sizeof m) m.objects = -2;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return m;
}

}  // namespace

static void BM_LoadLargestScene(benchmark::State& state, int which) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("busline-bench-scene-" + std::to_string(::getpid()) + ".json");
    const std::string text = sceneText(which);
    std::ofstream(path, std::ios::binary) << text;
    Measured m;
    for (auto _ : state) {
        m = inChild([&] {
            Engine engine;
            engine.loadEmpty();
            const bool ok = engine.loadFile(path.string(), "largest", -1);
            engine.frame();
            return ok ? long(engine.scene().roots().size()) : -1L;
        });
        state.SetIterationTime(m.seconds);
    }
    std::filesystem::remove(path);
    if (m.objects < 0) state.SkipWithError("the scene did not load");
    state.counters["file_MiB"] = double(text.size()) / (1 << 20);
    state.counters["roots"] = double(m.objects);
    state.counters["peak_MiB"] = double(m.peakAboveStartKb) / 1024;
}
#define BUSLINE_LARGEST(name, which)                    \
    BENCHMARK_CAPTURE(BM_LoadLargestScene, name, which) \
        ->UseManualTime()                               \
        ->Iterations(1)                                 \
        ->Unit(benchmark::kMillisecond)
BUSLINE_LARGEST(numbers_in_a_comment, 0);
BUSLINE_LARGEST(empty_objects, 1);
BUSLINE_LARGEST(crates_with_colliders, 2);
BUSLINE_LARGEST(colliders_on_one_object, 3);

// The largest scenario script the runner reads: lines at their limit, each a
// `call` with as many arguments as fit, all kept for the run.
static void BM_ParseLargestScenario(benchmark::State& state) {
    std::string line = "call A.b";
    while (line.size() + 2 <= kMaxScenarioLineBytes) line += " 1";
    std::string text;
    while (text.size() + line.size() + 40 <= kMaxScenarioBytes) text += line + "\n";
    text += "expect scene == \"x\"\n";
    Measured m;
    for (auto _ : state) {
        m = inChild([&] {
            const ScenarioScript script =
                parseScenario(text, [](const std::string&) { return false; });
            return script.errors.empty() ? long(script.lines.size()) : -1L;
        });
        state.SetIterationTime(m.seconds);
    }
    if (m.objects < 0) state.SkipWithError("the script was refused");
    state.counters["file_MiB"] = double(text.size()) / (1 << 20);
    state.counters["lines"] = double(m.objects);
    state.counters["peak_MiB"] = double(m.peakAboveStartKb) / 1024;
}
BENCHMARK(BM_ParseLargestScenario)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
