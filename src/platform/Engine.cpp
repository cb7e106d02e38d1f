/*
 * Drives one scene at a time through a fixed order of frame phases, with the registered systems
 * called around the scene's own steps. Construction installs an empty scene, creates the systems
 * and reads the build list, so frame() has a scene to run even if that list fails. Every scene
 * change ends in replaceScene(), which tells the systems before the old scene unloads and again
 * before the new one awakes. Requested loads wait in pendingLoad_ until the frame's phases are
 * over.
 */
#include "platform/Engine.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/DataFiles.h"
#include "platform/FileRead.h"
#include "platform/Log.h"
#include "platform/SceneLoader.h"
#include "platform/SettingsStore.h"
#include "platform/input/Input.h"

namespace busline {

namespace fs = std::filesystem;

namespace {
// The newest engine. Each engine remembers the one before it in previous_ and, if still current
// when destroyed, puts it back, so a trial engine can run inside another's lifetime.
Engine* gCurrent = nullptr;

std::vector<std::pair<std::type_index, std::function<std::unique_ptr<EngineSystem>()>>>&
systemFactories() {
    // A function-local static is built on first use, so registrars running during static
    // initialisation can add to it whatever order the source files initialise in.
    static std::vector<std::pair<std::type_index, std::function<std::unique_ptr<EngineSystem>()>>>
        f;
    return f;
}

std::string findScenesDir(const std::string& configured) {
    if (!configured.empty()) return configured;
    std::error_code ec;
    const std::vector<fs::path> roots = dataRoots();
    for (auto& r : roots)
        if (fs::exists(r / "scenes/build.json", ec)) return (r / "scenes").string();
    // With no build.json found anywhere, the last root is still returned, so the later error
    // message names a concrete path.
    return (roots.back() / "scenes").string();
}

constexpr int kMaxFixedStepsPerFrame = 4;
}  // namespace

SystemRegistrar::SystemRegistrar(std::type_index type,
                                 std::function<std::unique_ptr<EngineSystem>()> make) {
    systemFactories().emplace_back(type, std::move(make));
}

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
    previous_ = gCurrent;
    gCurrent = this;
    options_.scenesDir = findScenesDir(options_.scenesDir);
    scene_ = std::make_unique<Scene>("empty", -1);
    scene_->awakeAll();
    for (auto& [type, make] : systemFactories()) systems_.push_back(make());
    // Stable, so systems with equal order() keep their registration order.
    std::stable_sort(systems_.begin(), systems_.end(),
                     [](const auto& a, const auto& b) { return a->order() < b->order(); });
    readBuildList();
}

Engine::~Engine() {
    if (scene_) {
        // Systems are told while the scene is still whole, and are destroyed before it, so a
        // system's destructor still runs with the scene object alive.
        for (auto& s : systems_) s->sceneUnloading(*scene_);
        scene_->unload();
    }
    systems_.clear();
    scene_.reset();
    if (gCurrent == this) gCurrent = previous_;
}

Engine& Engine::current() {
    if (!gCurrent) throw std::logic_error("no engine is running");
    return *gCurrent;
}

bool Engine::exists() {
    return gCurrent != nullptr;
}

void Engine::readBuildList() {
    const fs::path path = fs::path(options_.scenesDir) / "build.json";
    // A list of a few scene names: anything near this size is not one.
    constexpr size_t kMaxBuildListBytes = size_t(1) << 20;
    std::string text;
    if (const FileRead read = readBoundedFile(path.string(), kMaxBuildListBytes, text); !read) {
        buildListError_ = read.outcome == FileRead::Refused
                              ? path.string() + " " + read.why
                              : "build list not found: " + path.string();
        Log::error(buildListError_);
        return;
    }
    try {
        // The last two arguments make the parser throw on bad input and accept comments in the
        // file.
        nlohmann::json j = nlohmann::json::parse(text, nullptr, true, true);
        for (auto& s : j.at("scenes")) {
            BuildEntry e;
            e.name = s.at("name").get<std::string>();
            e.file = (fs::path(options_.scenesDir) / s.at("file").get<std::string>()).string();
            build_.push_back(e);
        }
        if (j.contains("aliases"))
            for (auto& [alias, target] : j["aliases"].items())
                aliases_.emplace_back(alias, target.get<std::string>());
    } catch (const std::exception& e) {
        buildListError_ = path.string() + ": " + e.what();
        Log::error(buildListError_);
    }
}

bool Engine::notInBuildList(const std::string& what) {
    sceneError_ = what + " couldn't be loaded because it is not in the build list";
    if (!buildListError_.empty()) sceneError_ += " (" + buildListError_ + ")";
    ++failedLoads_;
    Log::error(sceneError_);
    return false;
}

int Engine::buildIndexOf(const std::string& name) const {
    std::string target = name;
    // Aliases are resolved one step only: with A to B and B to C, asking for A looks for a scene
    // named B. An alias wins over a scene of the same name, and the last duplicate alias wins.
    for (auto& [alias, real] : aliases_)
        if (alias == name) target = real;
    for (size_t i = 0; i < build_.size(); ++i)
        if (build_[i].name == target) return int(i);
    return -1;
}

void Engine::requestLoad(const std::string& name) {
    // There is one slot, so a later request in the same frame replaces an earlier one.
    pendingLoad_ = PendingLoad{name, -1};
}
void Engine::requestLoad(int buildIndex) {
    pendingLoad_ = PendingLoad{"", buildIndex};
}

bool Engine::loadNow(const std::string& name) {
    const int index = buildIndexOf(name);
    if (index < 0) return notInBuildList("Scene '" + name + "'");
    // The scene takes the name asked for, so loading through an alias leaves the alias as its
    // name.
    return loadFile(build_[size_t(index)].file, name, index);
}

bool Engine::loadNow(const std::string& name, const std::function<void(Scene&)>& prepare) {
    const int index = buildIndexOf(name);
    if (index < 0) return notInBuildList("Scene '" + name + "'");
    return loadFile(build_[size_t(index)].file, name, index, prepare);
}

bool Engine::loadNow(int buildIndex) {
    if (buildIndex < 0 || size_t(buildIndex) >= build_.size())
        return notInBuildList("Scene with build index " + std::to_string(buildIndex));
    return loadFile(build_[size_t(buildIndex)].file, build_[size_t(buildIndex)].name, buildIndex);
}

bool Engine::loadFile(const std::string& path, const std::string& name, int buildIndex,
                      const std::function<void(Scene&)>& prepare) {
    auto next = std::make_unique<Scene>(name, buildIndex);
    // The previous scene must not hand out its objects while the new one is
    // being read, so the loader works on the new scene only.
    SceneLoadResult r = SceneLoader::loadFile(path, *next);
    if (!r.ok) {
        sceneError_ = r.error;
        ++failedLoads_;
        Log::error(r.error);
        // A failed read may have filled part of the scene, so it is discarded for an empty one of
        // the same name. The old scene is replaced either way; false tells the caller the new one
        // has no content.
        next = std::make_unique<Scene>(name, buildIndex);
    } else {
        sceneError_.clear();
        if (prepare) prepare(*next);
    }
    replaceScene(std::move(next));
    Log::info("Scene loaded: " + name);
    return r.ok;
}

void Engine::loadEmpty(const std::string& name) {
    replaceScene(std::make_unique<Scene>(name, -1));
}

void Engine::replaceScene(std::unique_ptr<Scene> next) {
    // Cleared before any callback runs: an immediate load cancels older requests, while one made
    // during unloading or awake survives.
    pendingLoad_.reset();
    // Everything set so far becomes durable at a scene change.
    if (SettingsStore* store = SettingsStore::active()) store->save();
    if (scene_) {
        for (auto& s : systems_) s->sceneUnloading(*scene_);
        scene_->unload();
    }
    scene_ = std::move(next);
    fixedAccumulator_ = 0;
    // Systems learn of the scene before its components awake, so awake() can already use services
    // that prepared for it.
    for (auto& s : systems_) s->sceneLoaded(*scene_);
    scene_->awakeAll();
}

void Engine::performLoad() {
    if (!pendingLoad_) return;
    PendingLoad load = *pendingLoad_;
    // Emptied before loading because an unknown scene returns without reaching replaceScene();
    // otherwise the failing request would be repeated every frame.
    pendingLoad_.reset();
    if (load.index >= 0)
        loadNow(load.index);
    else
        loadNow(load.name);
}

void Engine::frame(double realSeconds) {
    ++frameCount_;
    delta_ = realSeconds < 0 ? 0 : realSeconds;
    unscaledTime_ += delta_;
    time_ += delta_ * timeScale_;

    // This reference is used until the end of the frame, so scene_ must not be replaced during the
    // phases. Components therefore go through requestLoad() rather than loadNow().
    Scene& scene = *scene_;
    scene.runPendingStarts();
    for (auto& s : systems_) s->input();

    // Physics at a fixed rate, in scaled time: a paused game does not step.
    const double fixed = Time::fixedDeltaTime();
    fixedAccumulator_ += deltaTime();
    int steps = 0;
    // The small tolerance keeps rounding error from delaying a step that is due. With a step of
    // 0.02 s, a 0.05 s frame runs two steps and carries 0.01 s over.
    while (fixedAccumulator_ + 1e-9 >= fixed && steps < kMaxFixedStepsPerFrame) {
        inFixedStep_ = true;
        for (auto& s : systems_) s->beforeFixedStep(fixed);
        scene.fixedUpdate();
        for (auto& s : systems_) s->fixedStep(fixed);
        inFixedStep_ = false;
        fixedAccumulator_ -= fixed;
        ++steps;
    }
    // Limits the backlog after a slow frame. With a step of 0.02 s, a 0.5 s frame runs four steps,
    // and the 0.42 s left is cut to 0.02 s, so the simulation falls behind real time instead of
    // chasing it.
    if (steps == kMaxFixedStepsPerFrame) fixedAccumulator_ = std::min(fixedAccumulator_, fixed);

    // Run again because fixed steps and their trigger callbacks may have added components, which
    // must start before their first update.
    scene.runPendingStarts();
    scene.update();
    scene.sequences().resumeDue();
    for (auto& s : systems_) s->afterUpdate();
    scene.lateUpdate();
    for (auto& s : systems_) s->lateUpdate();
    for (auto& s : systems_) s->render();
    scene.releaseDestroyed();

    if (SettingsStore* store = SettingsStore::active()) store->flushIfDue(1.0);
    // Key presses are edges: each one is seen by exactly one frame.
    Input::clearPressed();
    if (pendingLoad_) performLoad();
}

}  // namespace busline
