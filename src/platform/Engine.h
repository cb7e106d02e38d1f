#pragma once
// The engine: the build list, the loaded scene, the clocks and the frame.
//
// One thread. Each frame, in this order:
//   1. input (systems), 2. fixed physics steps with trigger callbacks,
//   3. update of every live component, 4. sequences and tweens,
//   5. late update, 6. render; then a scene load requested during the frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/Scene.h"
#include "platform/Time.h"

namespace busline {

// Engine services (physics, tweens, audio, ads, rendering) hook into the frame
// through this interface. Each one registers a factory once; every Engine gets
// its own instance of each.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual void input() {}
    // Before the components' fixed updates of one fixed step.
    virtual void beforeFixedStep(double /*dt*/) {}
    // The step itself and its trigger callbacks.
    virtual void fixedStep(double /*dt*/) {}
    virtual void afterUpdate() {}  // after sequences: tweens
    virtual void lateUpdate() {}
    virtual void render() {}
    virtual void sceneUnloading(Scene&) {}
    virtual void sceneLoaded(Scene&) {}
    // Lower runs first within a phase.
    virtual int order() const { return 0; }
};

struct SystemRegistrar {
    SystemRegistrar(std::type_index type, std::function<std::unique_ptr<EngineSystem>()> make);
};
#define BUSLINE_ENGINE_SYSTEM(T)                                           \
    [[maybe_unused]] static ::busline::SystemRegistrar busline_system_##T( \
        typeid(T), [] { return std::unique_ptr<::busline::EngineSystem>(std::make_unique<T>()); })

struct BuildEntry {
    std::string name;  // scene name
    std::string file;  // path to the scene file
};

struct EngineOptions {
    std::string scenesDir;  // empty: found next to the program or the sources
    std::string dataDir;    // settings store folder; empty: the XDG data folder
    bool headless = true;
    double frameSeconds = 1.0 / 60.0;  // headless frame duration
    // A world run beside the game's own to measure something: it draws
    // nothing, even when the game has a window.
    bool simulationOnly = false;
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process (the last one constructed and still alive).
    static Engine& current();
    static bool exists();

    const EngineOptions& options() const { return options_; }
    Scene& scene() { return *scene_; }

    // Build list.
    const std::vector<BuildEntry>& buildList() const { return build_; }
    int buildIndexOf(const std::string& name) const;  // -1 when unknown

    // Loading. request* loads at the end of the frame; load* loads now.
    void requestLoad(const std::string& name);
    void requestLoad(int buildIndex);
    bool loadNow(const std::string& name);
    bool loadNow(int buildIndex);
    // Loads now, letting `prepare` adjust the scene after it is read and
    // before anything in it awakes (hide what a trial run must not start).
    bool loadNow(const std::string& name, const std::function<void(Scene&)>& prepare);
    bool loadFile(const std::string& path, const std::string& name, int buildIndex,
                  const std::function<void(Scene&)>& prepare = {});
    void loadEmpty(const std::string& name = "empty");
    // The last scene file error, shown by the game instead of crashing.
    const std::string& sceneError() const { return sceneError_; }
    // Loads that failed since the engine started, requested ones included: a
    // run that must play its scenes checks this after every frame.
    int failedLoads() const { return failedLoads_; }
    bool loadPending() const { return pendingLoad_.has_value(); }

    // One frame of the given real duration.
    void frame(double realSeconds);
    void frame() { frame(options_.frameSeconds); }
    void setFrameSeconds(double s) { options_.frameSeconds = s; }

    // Clocks.
    double deltaTime() const { return delta_ * timeScale_; }
    double unscaledDeltaTime() const { return delta_; }
    double time() const { return time_; }
    double unscaledTime() const { return unscaledTime_; }
    double timeScale() const { return timeScale_; }
    void setTimeScale(double s) { timeScale_ = s < 0 ? 0 : s; }
    uint64_t frameCount() const { return frameCount_; }
    bool inFixedStep() const { return inFixedStep_; }

    template <class T>
    T* system() const {
        for (auto& s : systems_)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<EngineSystem>>& systems() const { return systems_; }

    // Quit requested by the game.
    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

private:
    void performLoad();
    void replaceScene(std::unique_ptr<Scene> next);
    void readBuildList();
    bool notInBuildList(const std::string& what);

    EngineOptions options_;
    std::vector<std::unique_ptr<EngineSystem>> systems_;
    std::unique_ptr<Scene> scene_;
    std::vector<BuildEntry> build_;
    std::vector<std::pair<std::string, std::string>> aliases_;
    struct PendingLoad {
        std::string name;
        int index = -1;
    };
    std::optional<PendingLoad> pendingLoad_;
    std::string sceneError_;
    std::string buildListError_;  // why the build list is empty, if it could not be read
    int failedLoads_ = 0;
    double delta_ = 0;
    double time_ = 0, unscaledTime_ = 0;
    double timeScale_ = 1;
    double fixedAccumulator_ = 0;
    uint64_t frameCount_ = 0;
    bool inFixedStep_ = false;
    bool quitRequested_ = false;
    Engine* previous_ = nullptr;
};

// Scene loading as the game's components call it.
struct SceneManager {
    static void LoadScene(const std::string& name) { Engine::current().requestLoad(name); }
    static void LoadScene(int buildIndex) { Engine::current().requestLoad(buildIndex); }
    static Scene& activeScene() { return Engine::current().scene(); }
};

}  // namespace busline
