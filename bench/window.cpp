// The game in a window, as a player runs it: its frame beside the same frames
// drawn offscreen (the render benchmark's way), alternated in one run, and the
// peak memory of a minute of play in a window. Without a display the program
// starts an Xvfb of its own. On this machine both go to Mesa's llvmpipe.
//
// BUSLINE_PLAY_SECONDS shortens the minute of play.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/Window.h"
#include "gameplay/Autopilot.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SettingsStore.h"
#include "platform/device/Device.h"
#include "platform/graphics/Graphics.h"
#include "render/GameView.h"
#include "render/HeadlessContext.h"
#include "render/RenderSystem.h"

using namespace busline;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// An X server of our own when there is no display: Xvfb names its display
// on a pipe once it is ready.
class OwnDisplay {
public:
    ~OwnDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    void ensure() {
        if (const char* d = std::getenv("DISPLAY"); d && *d) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) setenv("DISPLAY", (":" + number).c_str(), 1);
    }

private:
    pid_t pid_ = -1;
};

struct TempStore {
    fs::path dir = fs::temp_directory_path() / ("busline-bench-window-" + std::to_string(getpid()));
    std::unique_ptr<SettingsStore> store;
    TempStore() {
        fs::create_directories(dir);
        store = std::make_unique<SettingsStore>(dir.string());
        SettingsStore::setCurrent(store.get());
        Application::setRecordOnly(true);
    }
    ~TempStore() {
        SettingsStore::setCurrent(nullptr);
        store.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double millisecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The gameplay scene at 1280x720 and the quality level the game picks, drawn
// in turns offscreen (EGL, no surface; the frame waits for its pixels) and in
// the window (drawn, presented). Rounds alternate, so that a machine shared
// with others slows both alike; the first frames after each switch are left
// out, as the renderer then reads the whole scene afresh.
void BM_WindowedVsOffscreen(benchmark::State& state) {
    Log::setEcho(false);
    TempStore temp;
    HeadlessContext offscreenContext;
    if (!offscreenContext.create()) return state.SkipWithError(offscreenContext.error().c_str());
    auto offscreen = std::make_unique<GameView>();
    if (!offscreen->init(kWidth, kHeight)) return state.SkipWithError(offscreen->error().c_str());
    WindowOptions wo;
    wo.width = kWidth, wo.height = kHeight;
    GameWindow window(wo);
    offscreenContext.release();
    if (!window.open()) return state.SkipWithError("no window");
    EngineOptions opt;
    opt.headless = true;
    opt.dataDir = temp.dir.string();
    Engine engine(opt);
    if (!engine.loadNow("OpenWorldBus")) return state.SkipWithError("OpenWorldBus does not load");
    const double dt = engine.options().frameSeconds;

    auto offscreenFrame = [&] {
        engine.frame();
        unsigned char px[4];
        glBindFramebuffer(GL_READ_FRAMEBUFFER, offscreen->renderer().outputFramebuffer());
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    };
    auto useOffscreen = [&] {
        window.release();
        offscreenContext.makeCurrent();
        RenderSystem::setOutput(offscreen.get());
    };
    auto useWindow = [&] {
        offscreenContext.release();
        window.makeCurrent();
        RenderSystem::setOutput(&window.view());
    };

    // The window's picture is drawn straight into its back buffer; the way it
    // was drawn before, into a framebuffer of the renderer's own copied to the
    // window, is measured beside it.
    SceneRenderer& windowRenderer = window.view().renderer();
    constexpr int kRounds = 6, kFrames = 30, kSettle = 6;
    std::vector<double> off, win, copied;
    FramePhases sum;
    double offBuild = 0, offPasses = 0;
    bool direct = false;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            useOffscreen();
            for (int i = 0; i < kFrames; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                offscreenFrame();
                if (i < kSettle) continue;
                off.push_back(millisecondsSince(t0));
                offBuild += offscreen->renderer().stats().buildMs;
                offPasses += offscreen->renderer().stats().passesMs;
            }
            useWindow();
            for (bool intoWindow : {true, false}) {
                windowRenderer.setDrawIntoWindow(intoWindow);
                for (int i = 0; i < kFrames; ++i) {
                    const auto t0 = std::chrono::steady_clock::now();
                    window.frame(engine, dt);
                    if (i < kSettle) continue;
                    (intoWindow ? win : copied).push_back(millisecondsSince(t0));
                    if (!intoWindow) continue;
                    direct = windowRenderer.drawsIntoWindow();
                    const FramePhases& p = window.phases();
                    sum.update += p.update, sum.build += p.build, sum.passes += p.passes;
                    sum.resolve += p.resolve, sum.copy += p.copy, sum.present += p.present;
                }
            }
        }
    }
    windowRenderer.setDrawIntoWindow(true);
    // BUSLINE_BENCH_SHOT=name keeps the last frame of each as name-offscreen.png
    // and name-window.png, to compare looks.
    if (const char* shot = std::getenv("BUSLINE_BENCH_SHOT")) {
        window.screenshotNextFrame(std::string(shot) + "-window.png");
        window.frame(engine, dt);
        useOffscreen();
        offscreenFrame();
        offscreen->writePng(std::string(shot) + "-offscreen.png");
        useWindow();
    }
    RenderSystem::setOutput(nullptr);
    const double n = double(win.size());
    state.counters["offscreenMs"] = median(off);
    state.counters["windowedMs"] = median(win);
    state.counters["ratio"] = median(win) / std::max(1e-9, median(off));
    state.counters["copiedMs"] = median(copied);
    state.counters["copiedRatio"] = median(copied) / std::max(1e-9, median(off));
    state.counters["intoWindow"] = direct ? 1 : 0;
    state.counters["offBuildMs"] = offBuild / double(off.size());
    state.counters["offPassesMs"] = offPasses / double(off.size());
    state.counters["winUpdateMs"] = sum.update / n;
    state.counters["winBuildMs"] = sum.build / n;
    state.counters["winPassesMs"] = sum.passes / n;
    state.counters["winResolveMs"] = sum.resolve / n;
    state.counters["winCopyMs"] = sum.copy / n;
    state.counters["winPresentMs"] = sum.present / n;
    state.counters["quality"] = QualitySettings::level();
    // Each view's objects go while their own context is current.
    useOffscreen();
    offscreen.reset();
    useWindow();
}
BENCHMARK(BM_WindowedVsOffscreen)->Unit(benchmark::kMillisecond)->Iterations(1);

// Plays in a window as a player would, the autopilot at the wheel, in a
// process of its own so that its peak memory is its own. Prints its figures.
int playInWindow(double seconds) {
    Log::setEcho(false);
    TempStore temp;
    Autopilot::setRequested(true);
    WindowOptions wo;
    wo.width = kWidth, wo.height = kHeight;
    GameWindow window(wo);
    if (!window.open()) return 1;
    EngineOptions opt;
    opt.headless = false;
    opt.dataDir = temp.dir.string();
    Engine engine(opt);
    if (!engine.loadNow("OpenWorldBus")) return 1;
    RenderSystem::setOutput(&window.view());
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    auto last = started;
    int frames = 0;
    while (std::chrono::duration<double>(clock::now() - started).count() < seconds) {
        const auto now = clock::now();
        const double dt = std::min(0.1, std::chrono::duration<double>(now - last).count());
        last = now;
        window.frame(engine, dt);
        ++frames;
    }
    std::printf("%d %d %d\n", frames, Autopilot::totals().missions, QualitySettings::level());
    std::fflush(stdout);
    return 0;
}

void BM_PlayAMinuteInAWindow(benchmark::State& state) {
    const char* env = std::getenv("BUSLINE_PLAY_SECONDS");
    const std::string seconds = env && *env ? env : "60";
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) return state.SkipWithError("no pipe");
        const pid_t child = fork();
        if (child == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execl("/proc/self/exe", "bench_window", "--play-in-window", seconds.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string out;
        char buf[256];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
        close(fds[0]);
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        int frames = 0, missions = 0, quality = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(out.c_str(), "%d %d %d", &frames, &missions, &quality) != 3)
            return state.SkipWithError("the play in a window failed");
        state.counters["peakRssMB"] = double(usage.ru_maxrss) / 1024.0;
        state.counters["fps"] = frames / std::stod(seconds);
        state.counters["missions"] = missions;
        state.counters["quality"] = quality;
    }
}
BENCHMARK(BM_PlayAMinuteInAWindow)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    static OwnDisplay display;
    display.ensure();
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (argc == 3 && std::string(argv[1]) == "--play-in-window")
        return playInWindow(std::stod(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
