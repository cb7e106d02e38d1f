// The game in a browser page, the browser build's entry point. The save folder
// is read back from the browser's storage (IndexedDB, through Emscripten's
// IDBFS) before the settings store opens it, and copied back after every
// commit; the window then runs one frame per animation frame of the page,
// with no blocking loop. The page (shell.html) sizes the canvas and reports
// the device's tilt and its own hiding through the functions exported below.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Inspect.h"
#include "app/SaveSync.h"
#include "app/Window.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SettingsStore.h"
#include "platform/device/Device.h"
#include "platform/input/Input.h"
#include "platform/vehicle/ControlMode.h"
#include "render/GameView.h"
#include "render/SceneRenderer.h"
#include "render/UiDrawer.h"

// Script texts below reach no outside input: paths and reasons pass as strings.
// clang-format off
EM_JS(void, mountSaveFolder, (const char* path), {
    var dir = UTF8ToString(path);
    var reason = function(e) {
        if (!e) return "";
        if (e.name && e.message) return e.name + ": " + e.message;
        if (e.errno !== undefined) return "file system error " + e.errno;
        return String(e.name || e.message || e);
    };
    Module.buslineReason = reason;
    Module.buslineSaves = {state: 0, why: ""};
    try {
        FS.mkdirTree(dir);
        FS.mount(IDBFS, {}, dir);
        FS.syncfs(true, function(err) {
            Module.buslineSaves = {state: err ? -1 : 1, why: reason(err)};
        });
    } catch (e) {
        Module.buslineSaves = {state: -1, why: reason(e)};
    }
});

// 0 while the folder is read back, 1 when it is, -1 (and why) when it cannot be.
EM_JS(int, saveFolderState, (char* why, int size), {
    var s = Module.buslineSaves;
    if (s.state < 0) stringToUTF8(s.why, why, size);
    return s.state;
});

EM_JS(void, startSaveCopy, (), {
    var copy = Module.buslineCopy = {done: false, why: ""};
    try {
        FS.syncfs(false, function(err) {
            copy.done = true;
            copy.refused = !!err;
            copy.why = Module.buslineReason(err);
        });
    } catch (e) {
        copy.done = true;
        copy.refused = true;
        copy.why = Module.buslineReason(e);
    }
});

// 0 running, 1 stored, -1 refused (and why).
EM_JS(int, saveCopyState, (char* why, int size), {
    var c = Module.buslineCopy;
    if (!c || !c.done) return 0;
    if (!c.refused) return 1;
    stringToUTF8(c.why, why, size);
    return -1;
});

// A file the page fetches once the game has started, written where the game
// reads it; the outcome is polled like the save copies.
EM_JS(void, startLateFetch, (const char* url, const char* path), {
    var file = UTF8ToString(path);
    var f = Module.buslineLate = {done: false, ok: false, why: ""};
    fetch(UTF8ToString(url))
        .then(function(r) {
            if (!r.ok) throw new Error("HTTP " + r.status + " " + r.statusText);
            return r.arrayBuffer();
        })
        .then(function(body) {
            FS.mkdirTree(file.substring(0, file.lastIndexOf("/")));
            FS.writeFile(file, new Uint8Array(body));
            f.ok = true;
            f.done = true;
        })
        .catch(function(e) {
            f.why = Module.buslineReason(e) || "unknown error";
            f.done = true;
        });
});

// 0 running, 1 written, -1 failed (and why).
EM_JS(int, lateFetchState, (char* why, int size), {
    var f = Module.buslineLate;
    if (!f || !f.done) return 0;
    if (f.ok) return 1;
    stringToUTF8(f.why, why, size);
    return -1;
});

// The page's canvas sizing runs every frame: SDL resizes the canvas too, on
// its own terms, when the browser window changes.
EM_JS(void, fitCanvas, (), {
    if (Module.buslineFit) Module.buslineFit();
});

// The WebGL renderer's name when it draws on the processor (SwiftShader,
// llvmpipe: a machine or browser without a usable GPU), else nothing.
EM_JS(int, softwareRenderer, (char* name, int size), {
    var gl = Module.ctx;
    if (!gl) return 0;
    var info = gl.getExtension("WEBGL_debug_renderer_info");
    var r = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) || "");
    if (!/SwiftShader|llvmpipe|softpipe|Software Rasterizer|Basic Render/i.test(r)) return 0;
    stringToUTF8(r, name, size);
    return 1;
});

EM_JS(void, tellPageTiltWanted, (int wanted), {
    if (Module.buslineTiltWanted) Module.buslineTiltWanted(!!wanted);
});

EM_JS(void, tellPageStarted, (), {
    if (Module.buslineStarted) Module.buslineStarted();
});

EM_JS(void, tellPageStopped, (const char* why), {
    if (Module.buslineStopped) Module.buslineStopped(UTF8ToString(why));
});
// clang-format on

namespace busline {
namespace {

class BrowserStorage : public SaveSync::Target {
public:
    void start() override { startSaveCopy(); }
    State result(std::string& why) override {
        char buf[256] = {};
        const int s = saveCopyState(buf, int(sizeof buf));
        if (s == 0) return State::Running;
        if (s > 0) return State::Done;
        why = buf;
        return State::Refused;
    }
};

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Page {
    enum class Stage { ReadingSaves, Playing, Over };
    Stage stage = Stage::ReadingSaves;
    std::string saveDir;
    BrowserStorage storage;
    std::unique_ptr<SaveSync> sync;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<GameWindow> window;
    std::unique_ptr<Engine> engine;
    double lastFrame = 0;
    bool tiltWanted = false;
    bool fetchingFont = false;
};

Page page;

void stop(const std::string& why) {
    page.stage = Page::Stage::Over;
    // The game goes first: its scene holds what the window draws and plays.
    page.engine.reset();
    page.window.reset();
    if (page.store) page.store->save();
    if (page.sync) page.sync->poll();
    tellPageStopped(why.c_str());
    emscripten_cancel_main_loop();
}

// A renderer on the processor pays for every pixel and every sample: it draws
// the 3D view at a smaller size, stretched to the canvas, without
// multisampling, and looks each pixel's shadow up in one map, not two. Shadows, fog, the road's
// markings and the materials stay as the quality level has them, and the UI is drawn at the
// canvas's own size.
constexpr float kSoftwareSceneScale = 0.6f;

void fitRendererToDevice(SceneRenderer& renderer) {
    char name[256] = {};
    if (!softwareRenderer(name, int(sizeof name))) return;
    renderer.setSceneLimits(kSoftwareSceneScale, 1);
    renderer.setOneShadowMap(true);
    Log::info(std::string("Renderer: ") + name + " draws on the processor: the 3D view at " +
              std::to_string(int(kSoftwareSceneScale * 100.f + 0.5f)) +
              " % of the canvas's size, without multisampling, its shadows in one map");
}

void start(bool persistent) {
    page.store = std::make_unique<SettingsStore>(page.saveDir);
    SettingsStore::setCurrent(page.store.get());
    if (persistent) {
        page.sync = std::make_unique<SaveSync>(page.storage, secondsNow);
        SettingsStore::setCommitListener([] { page.sync->request(); });
    }
    WindowOptions window;
    window.drawableSize = [](int& width, int& height) {
        emscripten_get_canvas_element_size("#canvas", &width, &height);
    };
    page.window = std::make_unique<GameWindow>(window);
    if (!page.window->open()) {
        stop("the game could not start: see the browser's console");
        return;
    }
    fitRendererToDevice(page.window->view().renderer());
    EngineOptions opt;
    opt.headless = false;
    opt.dataDir = page.saveDir;
    page.engine = std::make_unique<Engine>(opt);
    page.engine->loadNow(0);
    page.lastFrame = secondsNow();
    page.stage = Page::Stage::Playing;
    tellPageStarted();
    // The font for Chinese, Japanese and Korean is most of the game's data:
    // it comes after the start (the build puts it in fonts/), so the first
    // download is the game alone.
    if (UiDrawer::fallbackFont() == UiDrawer::FallbackFont::Coming) {
        const std::string path = UiDrawer::fallbackFontPath();
        const std::string url = "fonts/" + path.substr(path.rfind('/') + 1);
        startLateFetch(url.c_str(), path.c_str());
        page.fetchingFont = true;
    }
}

void pollFontFetch() {
    char why[256] = {};
    const int state = lateFetchState(why, int(sizeof why));
    if (state == 0) return;
    page.fetchingFont = false;
    if (state > 0) {
        Log::info("UI: the font for other scripts has arrived");
        UiDrawer::setFallbackFont(UiDrawer::FallbackFont::Here);
    } else {
        Log::error(std::string("UI: the font for other scripts could not be fetched (") + why +
                   "); their characters are shown as stand-ins");
        UiDrawer::setFallbackFont(UiDrawer::FallbackFont::Missing);
    }
}

void frame(void*) {
    if (page.stage == Page::Stage::ReadingSaves) {
        char why[256] = {};
        const int state = saveFolderState(why, int(sizeof why));
        if (state == 0) return;
        if (state > 0)
            Log::info("Settings: saves read from the browser's storage");
        else
            Log::error(std::string("Settings: the browser's storage cannot be used (") + why +
                       "); progress of this visit lasts only until the page closes");
        start(state > 0);
        if (page.stage != Page::Stage::Playing) return;
    }
    if (page.stage != Page::Stage::Playing) return;
    fitCanvas();
    if (page.sync) page.sync->poll();
    if (page.fetchingFont) pollFontFetch();
    const bool tilt = VehicleSettings::controlMode() == ControlMode::Tilt;
    if (tilt != page.tiltWanted) tellPageTiltWanted(tilt), page.tiltWanted = tilt;
    const double now = secondsNow();
    // A hidden tab gets no frames: the bus must not leap when it comes back.
    const double dt = std::min(0.1, now - page.lastFrame);
    page.lastFrame = now;
    page.window->frame(*page.engine, dt);
    if (page.window->closed() || page.engine->quitRequested() || Application::quitRequested())
        stop("the game has ended");
}

}  // namespace
}  // namespace busline

extern "C" {

// The phone's tilt, -1 (left) to 1 (right), while the page is granted the
// device's orientation.
EMSCRIPTEN_KEEPALIVE void busline_set_tilt(float steer) {
    if (busline::page.window) busline::page.window->setTilt(steer);
}

// The page is going out of sight (another tab, the phone's home screen, the
// page closing, or a portrait screen that hides the game): progress is
// written and copied to the browser's storage now, as frames may not run
// again, and the game pauses as it does when its window loses focus.
EMSCRIPTEN_KEEPALIVE void busline_page_hidden() {
    using namespace busline;
    if (page.stage != Page::Stage::Playing) return;
    Input::setPressed(Input::FocusLost, true);
    page.store->save();
    if (page.sync) page.sync->poll();
}

// What the game shows, for the page's tests and tools (app/Inspect.h); the
// answer lasts until the next call.
EMSCRIPTEN_KEEPALIVE const char* busline_inspect(const char* query) {
    static std::string answer;
    answer = busline::Engine::exists() ? busline::inspect(busline::Engine::current().scene(), query)
                                       : std::string("{\"found\":false}");
    return answer.c_str();
}
}

int main() {
    using namespace busline;
    std::printf("busline %s in the browser\n", build::version);
    page.saveDir = SettingsStore::defaultDirectory();
    // A page built with the font in its data has it at once.
    if (!std::filesystem::exists(UiDrawer::fallbackFontPath()))
        UiDrawer::setFallbackFont(UiDrawer::FallbackFont::Coming);
    mountSaveFolder(page.saveDir.c_str());
    // The browser calls frame() before each repaint; main returns at once and
    // the runtime stays.
    emscripten_set_main_loop_arg(frame, nullptr, 0, false);
    return 0;
}
