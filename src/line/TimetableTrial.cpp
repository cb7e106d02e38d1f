#include "line/TimetableTrial.h"

#include <algorithm>
#include <random>
#include <set>

#include "core/SceneNames.h"
#include "core/SettingsKeys.h"
#include "gameplay/Autopilot.h"
#include "gameplay/Player.h"
#include "line/LineService.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/input/Input.h"
#include "traffic/TrafficLight.h"
#include "traffic/TrafficSignalTiming.h"
#include "traffic/TrafficSystem.h"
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

// The signalled junctions of a scene that runs traffic: where each is, and
// the wait a bus arriving at a random moment of its cycle has on average.
struct SignalWait {
    glm::vec3 centre{0.f};
    float seconds = 0.f;
};

std::vector<SignalWait> signalWaits(Scene& scene, CityGenerator& city, bool trafficOn) {
    std::vector<SignalWait> out;
    TrafficSystem* traffic = firstOf<TrafficSystem>(scene);
    if (!traffic || !trafficOn) return out;
    const CityPlan& plan = city.plannedCity();
    std::vector<float> cycles(plan.junctions.size(), traffic->cycleSeconds);
    for (Component* c : scene.components())
        if (auto* light = dynamic_cast<TrafficLight*>(c); light && light->alive())
            if (light->junction >= 0 && size_t(light->junction) < cycles.size())
                cycles[size_t(light->junction)] = light->cycleSeconds;
    for (size_t j = 0; j < plan.junctions.size(); ++j) {
        const CityJunction& junction = plan.junctions[j];
        if (junction.signal < 0 || junction.node < 0) continue;
        CitySignal timing = plan.signals[size_t(junction.signal)];
        timing.cycleSeconds = cycles[j];
        const TrafficSignalTiming lights(timing);
        // Anything but green holds it: arriving then, it waits out the rest;
        // with priority for the bus, no longer than another approach's
        // shortest green and the change to its own.
        float held = lights.cycleSeconds() - lights.greenSeconds();
        if (traffic->busPriority)
            held = std::min(held, TrafficSignalTiming::kMinimumGreen + timing.yellowSeconds +
                                      timing.allRedSeconds);
        out.push_back({plan.nodes[size_t(junction.node)].position,
                       held * held / (2.f * lights.cycleSeconds())});
    }
    return out;
}

}  // namespace

bool TimetableTrial::trafficRuns() {
    return SettingsStore::current().getInt(SettingsKeys::Traffic, 1) != 0;
}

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
    const bool trafficOn = trafficRuns();  // as the game has it, before the trial sets it aside
    HostState host;
    Engine engine(trialOptions());
    Ref<LineService> service;
    // The trial drives without the traffic; the lights it would meet are
    // counted at their average wait instead, so that the timetable does not
    // hang on the phase of each light as the trial passes it.
    std::vector<SignalWait> signals;
    const bool loaded = engine.loadNow(SceneNames::OpenWorldBus, [&](Scene& scene) {
        if (CityGenerator* g = firstOf<CityGenerator>(scene)) {
            g->seed = settings_.seed;
            signals = signalWaits(scene, *g, trafficOn);
        }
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
    // Within a junction's box (the two roads' width across its centre).
    constexpr float kInside = CityPlan::kRoadWidth * 0.5f + 1.5f;
    std::vector<char> inside(signals.size(), 0);
    double allowance = 0.0;
    std::vector<double> allowed;  // by each arrival
    while (service && !service->finished) {
        const double now = engine.time();
        if (service->arrivals.size() != seen) {
            seen = service->arrivals.size();
            lastArrival = now;
            allowed.resize(seen, allowance);
        }
        if (const SceneObject* bus = service->driven()) {
            const glm::vec3 at = bus->position();
            for (size_t k = 0; k < signals.size(); ++k) {
                const bool in = std::abs(at.x - signals[k].centre.x) < kInside &&
                                std::abs(at.z - signals[k].centre.z) < kInside;
                if (in && !inside[k]) allowance += double(signals[k].seconds);
                inside[k] = in;
            }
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
        allowed.resize(run.arrivals.size(), allowance);
        run.signalWaits = allowed;
        run.metres = service->trialMetres;
        run.completed = service->finished && run.arrivals.size() == stops.size();
        if (!run.completed && run.why.empty()) run.why = "the line was not finished";
    }
    return run;
}

}  // namespace busline
