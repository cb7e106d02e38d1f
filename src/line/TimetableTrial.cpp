#include "line/TimetableTrial.h"

#include <algorithm>
#include <random>
#include <set>

#include "core/SceneNames.h"
#include "gameplay/Autopilot.h"
#include "gameplay/Player.h"
#include "line/LineService.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/input/Input.h"
#include "world/CityGenerator.h"

namespace busline {

namespace {

// What the running game holds and a trial world would otherwise disturb,
// kept aside for the trial and put back after it.
class HostState {
public:
    HostState()
        : random_(Random::engine()),
          held_(Input::held()),
          onScreen_(Input::onScreen()),
          store_(SettingsStore::active()) {
        // The trial world reads and writes no one's saved progress.
        SettingsStore::setCurrent(nullptr);
    }
    ~HostState() {
        SettingsStore::setCurrent(store_);
        Input::onScreen() = onScreen_;
        Input::held() = held_;
        Random::engine() = random_;
    }
    HostState(const HostState&) = delete;
    HostState& operator=(const HostState&) = delete;

private:
    std::mt19937_64 random_;
    DriveInput held_;
    DriveInput onScreen_;
    SettingsStore* store_;
    Log::Silence silence_;
};

EngineOptions trialOptions() {
    EngineOptions o;
    // As headless as the game: a windowed game's trial must not take over
    // the platform's headless stand-ins.
    if (Engine::exists()) {
        o.scenesDir = Engine::current().options().scenesDir;
        o.headless = Engine::current().options().headless;
    }
    o.frameSeconds = 1.0 / 60.0;
    o.simulationOnly = true;
    return o;
}

// Components of a scene that has been read but not started.
template <class T>
T* firstOf(Scene& scene) {
    for (Component* c : scene.components())
        if (c && c->alive())
            if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
}

}  // namespace

bool TimetableTrial::plan(CityPlan& out, std::string& why) const {
    HostState host;
    Engine engine(trialOptions());
    int picks = 8, drops = 8;
    bool found = false;
    const bool loaded = engine.loadNow(SceneNames::OpenWorldBus, [&](Scene& scene) {
        if (CityGenerator* g = firstOf<CityGenerator>(scene)) {
            picks = g->pickPointCount;
            drops = g->dropPointCount;
            found = true;
        }
        // Nothing needs to run: the plan is a function of the data.
        const std::vector<SceneObject*> roots = scene.roots();
        for (SceneObject* r : roots) r->setActive(false);
    });
    if (!loaded || !found) {
        why = loaded ? "the gameplay scene has no city" : "the gameplay scene could not be loaded";
        return false;
    }
    out = planCity(uint64_t(uint32_t(settings_.seed)), picks, drops);
    return true;
}

TrialRun TimetableTrial::drive(const std::vector<int>& stops) const {
    TrialRun run;
    HostState host;
    Engine engine(trialOptions());
    Ref<LineService> service;
    const bool loaded = engine.loadNow(SceneNames::OpenWorldBus, [&](Scene& scene) {
        if (CityGenerator* g = firstOf<CityGenerator>(scene)) g->seed = settings_.seed;
        LineService* s = firstOf<LineService>(scene);
        if (!s) return;
        std::set<const SceneObject*> keep{&s->gameObject()};
        for (const Ref<SceneObject>& o : s->trialObjects)
            if (o) keep.insert(o.get());
        const std::vector<SceneObject*> roots = scene.roots();
        for (SceneObject* r : roots)
            if (!keep.count(r)) r->setActive(false);
        s->measuring = true;
        s->trialStops = stops;
        s->setEnabled(true);
        if (Autopilot* a = firstOf<Autopilot>(scene)) a->setEnabled(true);
        // Zones along the way are the missions' business, not the trial's.
        if (s->bus)
            if (Player* p = s->bus->getComponent<Player>()) p->setEnabled(false);
        service = Ref<LineService>(s);
    });
    if (!loaded || !service) {
        run.why = loaded ? "the gameplay scene has no line service"
                         : "the gameplay scene could not be loaded";
        return run;
    }
    double lastArrival = 0.0;
    size_t seen = 0;
    while (service && !service->finished) {
        const double now = engine.time();
        if (service->arrivals.size() != seen) {
            seen = service->arrivals.size();
            lastArrival = now;
        }
        if (now > settings_.limitSeconds) {
            run.why =
                "the line took longer than " + std::to_string(int(settings_.limitSeconds)) + " s";
            break;
        }
        if (now - lastArrival > settings_.legSeconds) {
            run.why = "stop " + std::to_string(seen) + " was not reached in " +
                      std::to_string(int(settings_.legSeconds)) + " s";
            break;
        }
        engine.frame();
    }
    run.seconds = engine.time();
    if (service) {
        run.arrivals.assign(service->arrivals.begin(), service->arrivals.end());
        run.metres = service->trialMetres;
        run.completed = service->finished && run.arrivals.size() == stops.size();
        if (!run.completed && run.why.empty()) run.why = "the line was not finished";
    }
    return run;
}

}  // namespace busline
