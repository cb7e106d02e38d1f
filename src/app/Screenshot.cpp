/*
 * Renders a scene with no window and writes it as a PNG, either for the screenshot command or for
 * a running scenario. The command path turns arguments into a ScreenshotRequest, and
 * takeScreenshot builds a context, settings store, engine and view of its own, runs the frames and
 * tears them down in reverse. The scenario path is a handler registered at static initialisation,
 * which draws the scene of the engine already running. Errors travel as strings, an empty one
 * meaning success.
 */
#include "app/Screenshot.h"
#include "app/Arguments.h"
#include "app/TempFolder.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ScenarioHooks.h"
#include "platform/SettingsStore.h"
#include "platform/device/Device.h"
#include "render/GameView.h"
#include "render/HeadlessContext.h"
#include "render/RenderSystem.h"

namespace busline {

namespace fs = std::filesystem;

namespace {
constexpr const char* kTempPrefix = "busline-shot-";

// Renders the scenario's last frame. The context is made once per process.
struct ScenarioShot {
    // Declared before the view so that it is destroyed after it: the view's GL objects need a live
    // context.
    std::unique_ptr<HeadlessContext> context;
    std::unique_ptr<GameView> view;
};

// The value is not read; the initialiser is run for its side effect of installing the handler.
[[maybe_unused]] static const bool kScenarioShot = [] {
    ScenarioHooks::setScreenshotHandler([](const std::string& path) -> std::string {
        static ScenarioShot shot;
        if (!shot.context) {
            shot.context = std::make_unique<HeadlessContext>();
            if (!shot.context->create()) return "no headless OpenGL: " + shot.context->error();
            shot.view = std::make_unique<GameView>();
            if (!shot.view->init(1280, 720)) return shot.view->error();
        }
        // Draws the scene as it stands without stepping the engine, so a screenshot does not
        // advance the scenario.
        shot.view->drawFrame(Engine::current().scene());
        if (!shot.view->glErrors().empty()) return "OpenGL: " + shot.view->glErrors();
        return shot.view->writePng(path);
    });
    return true;
}();
}  // namespace

std::string takeScreenshot(const ScreenshotRequest& req, bool* skipped) {
    if (skipped) *skipped = false;
    HeadlessContext context;
    if (!context.create()) {
        // Set only for a missing context, so a caller can tell a machine that cannot render from a
        // scene that failed.
        if (skipped) *skipped = true;
        return "no headless OpenGL: " + context.error();
    }
    std::string dataDir = req.dataDir;
    // A throw-away store, in a folder nobody else can have prepared.
    std::unique_ptr<TempFolder> temp;
    if (dataDir.empty()) {
        TempFolder::removeAbandoned(kTempPrefix);
        std::string why;
        temp = TempFolder::create(kTempPrefix, why);
        if (!temp) return why;
        dataDir = temp->path();
    }
    std::string result;
    {
        // This block ends before temp is destroyed, so the store and engine are gone before their
        // folder is deleted.
        SettingsStore store(dataDir);
        SettingsStore::setCurrent(&store);
        Application::setRecordOnly(true);
        EngineOptions opt;
        opt.headless = true;
        opt.dataDir = dataDir;
        Engine engine(opt);
        GameView view;
        if (!view.init(req.width, req.height)) {
            result = view.error();
        } else {
            RenderSystem::setOutput(&view);
            bool loaded;
            // A path is a scene file, there or not: its absence is then said as
            // such, not as a scene name missing from the build list.
            if (fs::path(req.scene).extension() == ".json" ||
                req.scene.find('/') != std::string::npos)
                loaded = engine.loadFile(req.scene, fs::path(req.scene).stem().string(), -1);
            else
                loaded = engine.loadNow(req.scene);
            if (!loaded)
                result = "scene " + req.scene + ": " +
                         (engine.sceneError().empty() ? "not loaded" : engine.sceneError());
            // At least one frame runs, so --frames 0 still gives a picture; after a failed load
            // result is set and none run.
            for (int i = 0; i < std::max(1, req.frames) && result.empty(); ++i) engine.frame();
            if (result.empty() && !view.glErrors().empty()) result = "OpenGL: " + view.glErrors();
            if (result.empty()) result = view.writePng(req.out);
            RenderSystem::setOutput(nullptr);
        }
        // Cleared while the store still exists, so the current pointer is not left at a dead
        // object.
        SettingsStore::setCurrent(nullptr);
    }
    return result;
}

namespace {
// Exit status 2 means the arguments were wrong; 1 is kept for a screenshot that failed.
int badArgument(const std::string& why) {
    std::fprintf(stderr, "busline screenshot: %s\n", why.c_str());
    return 2;
}
}  // namespace

int runScreenshotCommand(const std::vector<std::string>& args) {
    ScreenshotRequest req;
    req.out = "screenshot.png";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option given last has no value and falls through to the unknown-argument branch: a
        // trailing --scene is reported that way.
        const bool more = i + 1 < args.size();
        if (a == "--scene" && more)
            req.scene = args[++i];
        else if (a == "--frames" && more) {
            int64_t n = 0;
            if (const std::string err = parseWholeArgument(a, args[++i], 0, 1'000'000, n);
                !err.empty())
                return badArgument(err);
            // The limit of 1,000,000 checked above makes the narrowing to int lossless.
            req.frames = int(n);
        } else if (a == "--out" && more)
            req.out = args[++i];
        else if (a == "--data-dir" && more)
            req.dataDir = args[++i];
        else if (a == "--size" && more) {
            if (const std::string err =
                    parseSizeArgument(a, args[++i], 8192, req.width, req.height);
                !err.empty())
                return badArgument(err);
        } else {
            std::fprintf(stderr, "busline screenshot: unknown argument %s\n", a.c_str());
            std::puts(
                "usage: busline screenshot --scene NAME --frames N --size WxH --out FILE.png");
            return 2;
        }
    }
    if (req.scene.empty()) {
        std::fprintf(stderr, "busline screenshot: --scene is required\n");
        return 2;
    }
    const std::string err = takeScreenshot(req);
    if (!err.empty()) {
        std::fprintf(stderr, "busline screenshot: %s\n", err.c_str());
        return 1;
    }
    Log::info("Screenshot written: " + req.out);
    return 0;
}

}  // namespace busline
