/*
 * Puts up the signal posts of one junction and keeps their lamps, and the readable states and
 * walks, in step with the network's signal timing. attach must succeed first: it binds the traffic
 * system and the signal index, and until then the other methods return early or merely store a
 * value. Changes of cycle or clock go to the network through retime, as a new offset against the
 * simulation's time. show then reads the state back from the simulation at each update and sets
 * materials only on posts whose lamps changed.
 */
#include "traffic/TrafficLight.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/graphics/Graphics.h"
#include "traffic/TrafficSystem.h"
#include "world/CityGenerator.h"

namespace busline {

namespace {

// Turns an object's +z axis towards the direction, about the vertical only: (1, 0, 0) gives a
// quarter turn, and any slope in the direction is ignored.
glm::quat facing(const glm::vec3& direction) {
    return glm::angleAxis(std::atan2(direction.x, direction.z), glm::vec3(0, 1, 0));
}

const char* walkName(WalkSignal w) {
    switch (w) {
        case WalkSignal::Walk:
            return "Walk";
        case WalkSignal::Clearing:
            return "Clearing";
        case WalkSignal::Wait:
            return "Wait";
    }
    return "Wait";
}

SceneObject& post(SceneObject& parent, const std::string& name, const char* mesh,
                  const glm::vec3& at, const glm::vec3& facingDirection, size_t lamps) {
    SceneObject& o = parent.scene().createObject(name, &parent);
    o.setPosition(at);
    o.setRotation(facing(facingDirection));
    auto* mr = o.addComponent<MeshRenderer>();
    mr->setMesh(mesh);
    // One material per lamp slot, all dark until show lights them; car signals have three slots
    // and walk signals two.
    mr->setMaterials(std::vector<std::string>(lamps, "SignalOff"));
    return o;
}

// What the city plan says of a junction's lights, or why there are none.
std::string lightsProblem(const CityPlan& plan, int junction) {
    // The order of the tests matters: the number must be known to lie within the plan before the
    // junction can be looked up for its signal.
    if (junction < 0) return "the light references no junction";
    if (junction >= int(plan.junctions.size()))
        return "the light references no junction: the city has " +
               std::to_string(plan.junctions.size()) + " (0 to " +
               std::to_string(plan.junctions.size() - 1) + ")";
    if (plan.junctions[size_t(junction)].signal < 0)
        return "the light references no junction with lights: junction " +
               std::to_string(junction) + " has none";
    return {};
}

}  // namespace

TrafficSystem* TrafficLight::system() const {
    return system_.get();
}

void TrafficLight::setCycle(float seconds) {
    TrafficSystem* traffic = system();
    // Before attach there is no signal to retime, so the value is only stored; attach applies and
    // tests it later.
    if (!traffic || signal_ < 0) {
        cycleSeconds = seconds;
        return;
    }
    TrafficNetwork& network = *traffic->network();
    CitySignal timing = network.plan().signals[size_t(signal_)];
    timing.cycleSeconds = seconds;
    // The new cycle goes on from where the old one is.
    timing.offsetSeconds = clock() - traffic->simulation()->time();
    const int approaches = int(network.plan().junctions[size_t(junction)].approaches.size());
    // Tested before cycleSeconds is written, so that a refused value leaves both the field and the
    // running signal as they were.
    const std::string why = TrafficSignalTiming::problem(timing, approaches);
    if (!why.empty()) {
        Log::warning("TrafficLight of junction " + std::to_string(junction) + ": " + why);
        return;
    }
    cycleSeconds = seconds;
    network.retime(signal_, timing);
}

float TrafficLight::clock() const {
    const TrafficSystem* traffic = system();
    if (!traffic || signal_ < 0) return 0.f;
    const TrafficSignalTiming& t = traffic->network()->signals()[size_t(signal_)];
    float c = std::fmod(traffic->simulation()->time() + t.offsetSeconds(), t.cycleSeconds());
    // fmod keeps the sign of its first argument, and offsets can be negative: a sum of -5 in a 60
    // s cycle has to read as 55.
    if (c < 0.f) c += t.cycleSeconds();
    return c;
}

void TrafficLight::setClock(float seconds) {
    TrafficSystem* traffic = system();
    if (!traffic || signal_ < 0 || !std::isfinite(seconds)) return;
    TrafficNetwork& network = *traffic->network();
    CitySignal timing = network.plan().signals[size_t(signal_)];
    // The cycle is taken from the running signal, because retime does not write to the plan and
    // the plan may still hold another cycle time.
    timing.cycleSeconds = network.signals()[size_t(signal_)].cycleSeconds();
    timing.offsetSeconds = seconds - traffic->simulation()->time();
    network.retime(signal_, timing);
    // Shown at once, so states and walks agree with the new clock without waiting for the next
    // update.
    show();
}

bool TrafficLight::attach(TrafficSystem& traffic) {
    TrafficNetwork& network = *traffic.network();
    const CityPlan& plan = network.plan();
    // Refused before anything is bound, so a light without a signal stays inert and the indexing
    // below is within range.
    if (!lightsProblem(plan, junction).empty()) return false;
    system_ = Ref<TrafficSystem>(&traffic);
    const CityJunction& j = plan.junctions[size_t(junction)];
    signal_ = j.signal;
    SceneObject& self = gameObject();
    self.setPosition(plan.nodes[size_t(j.node)].position);

    // The scene's cycle over the plan's phases, starting where the plan has it.
    CitySignal timing = plan.signals[size_t(signal_)];
    timing.cycleSeconds = cycleSeconds;
    // A refused timing leaves the network's signal running as it was; the posts are put up all the
    // same.
    if (!network.retime(signal_, timing))
        Log::warning("TrafficLight of junction " + std::to_string(junction) + ": " +
                     TrafficSignalTiming::problem(timing, int(j.approaches.size())));

    // A post at the kerb of each stop line facing the cars that stop there,
    // and a walk signal at each end of each crossing facing the far kerb.
    approaches_ = j.approaches;
    for (size_t a = 0; a < approaches_.size(); ++a) {
        // An arm without an approach gets no post, so carSignals_ can be shorter than approaches_
        // and the two must not share an index.
        if (approaches_[a] < 0) continue;
        const TrafficApproach& approach = network.approaches()[size_t(approaches_[a])];
        const Polyline& lane = network.path(approach.path).line;
        // The lane's direction at its end, which is the way cars travel as they reach the stop
        // line.
        const glm::vec3 ahead = lane.tangentAt(lane.length());
        const glm::vec3 out = glm::normalize(approach.stopLineOuter - approach.stopLineInner);
        // One metre outside the line's outer end and 0.4 m before it, seen from an arriving car.
        const glm::vec3 at = approach.stopLineOuter + out * 1.f - ahead * 0.4f;
        carSignals_.push_back(Ref<SceneObject>(&post(self, "CarSignal" + std::to_string(a),
                                                     "car_signal", {at.x, 0.1f, at.z}, -ahead, 3)));
    }
    crossings_ = j.crossings;
    for (int c : crossings_) {
        const TrafficCrossing& crossing = network.crossings()[size_t(c)];
        // Both ends are pushed one after the other, so crossing c owns walk signals 2c and 2c + 1;
        // show relies on that order.
        for (float side : {1.f, -1.f}) {
            // Stands 0.75 m beyond the end of the crossing, and 0.35 m clear of its stripes to one
            // side: with a half length of 4 m, 4.75 m from the centre.
            const glm::vec3 at = crossing.centre +
                                 crossing.across * (side * (crossing.halfLength + 0.75f)) -
                                 crossing.along * (crossing.halfWidth + 0.35f);
            walkSignals_.push_back(
                Ref<SceneObject>(&post(self, "WalkSignal" + std::to_string(c), "walk_signal",
                                       {at.x, 0.1f, at.z}, crossing.across * -side, 2)));
        }
    }
    // A value of -1 stands for nothing shown yet, so the first show sets the lamps.
    shownCar_.assign(carSignals_.size(), -1);
    shownWalk_.assign(walkSignals_.size(), -1);
    // Arms without an approach are skipped, as they have no signal of their own to differ. One
    // foreign signal is enough to rule out the shortcut in show.
    oneSignal_ = true;
    for (int a : approaches_)
        if (a >= 0 && network.approaches()[size_t(a)].signal != signal_) oneSignal_ = false;
    for (int c : crossings_)
        if (network.crossings()[size_t(c)].signal != signal_) oneSignal_ = false;
    shownValid_ = false;
    show();
    return true;
}

void TrafficLight::onDestroy() {
    // With the reference gone, show, clock and setClock return at their first check and setCycle
    // only stores its value.
    system_ = nullptr;
}

void TrafficLight::update() {
    show();
}

void TrafficLight::show() {
    TrafficSystem* traffic = system();
    if (!traffic || signal_ < 0) return;
    // A traffic system switched off leaves its lights dark: they hold no one,
    // and the rule book finds no signal to fine.
    if (!traffic->isActiveAndEnabled()) {
        // Without this the shortcut below could take the old interval for current when the system
        // is switched on again, and leave the posts dark.
        shownValid_ = false;
        states.clear();
        walks.clear();
        for (size_t k = 0; k < carSignals_.size(); ++k) {
            // The mark -2 means already darkened, so the materials are set once and not at every
            // update.
            if (shownCar_[k] == -2) continue;
            shownCar_[k] = -2;
            if (SceneObject* o = carSignals_[k].get())
                if (auto* mr = o->getComponent<MeshRenderer>())
                    mr->setMaterials({"SignalOff", "SignalOff", "SignalOff"});
        }
        for (size_t k = 0; k < walkSignals_.size(); ++k) {
            if (shownWalk_[k] == -2) continue;
            shownWalk_[k] = -2;
            if (SceneObject* o = walkSignals_[k].get())
                if (auto* mr = o->getComponent<MeshRenderer>())
                    mr->setMaterials({"SignalOff", "SignalOff"});
        }
        return;
    }
    const TrafficSimulation& sim = *traffic->simulation();
    if (oneSignal_) {
        const TrafficSignalTiming::Shown now =
            traffic->network()->signals()[size_t(signal_)].shownAt(sim.time());
        // Equal intervals alone are not enough: states and walks must also have their full size,
        // which they lose when the system is switched off.
        if (shownValid_ && now == shown_ && states.size() == approaches_.size() &&
            walks.size() == crossings_.size())
            return;
        shown_ = now;
        shownValid_ = true;
    }
    states.resize(approaches_.size());
    // post counts only the arms that have a signal post, while a counts all arms. With approaches
    // 5, -1, 7 the third arm uses post 1.
    for (size_t a = 0, post = 0; a < approaches_.size(); ++a) {
        const SignalState s =
            approaches_[a] < 0 ? SignalState::Red : sim.approachState(approaches_[a]);
        states[a] = signalStateName(s);
        if (approaches_[a] < 0) continue;
        const int lit = int(s);
        if (post < carSignals_.size() && shownCar_[post] != lit) {
            shownCar_[post] = lit;
            if (SceneObject* o = carSignals_[post].get())
                if (auto* mr = o->getComponent<MeshRenderer>())
                    mr->setMaterials({s == SignalState::Red ? "SignalRed" : "SignalOff",
                                      s == SignalState::Yellow ? "SignalAmber" : "SignalOff",
                                      s == SignalState::Green ? "SignalGreen" : "SignalOff"});
        }
        ++post;
    }
    walks.resize(crossings_.size());
    for (size_t c = 0; c < crossings_.size(); ++c) {
        const WalkSignal w = sim.walkState(crossings_[c]);
        walks[c] = walkName(w);
        // The lamps have only two looks, so Clearing shows red just as Wait does; the difference
        // can be read from walks alone.
        const int lit = w == WalkSignal::Walk ? 1 : 0;
        for (size_t k = c * 2; k < c * 2 + 2 && k < walkSignals_.size(); ++k) {
            if (shownWalk_[k] == lit) continue;
            shownWalk_[k] = lit;
            if (SceneObject* o = walkSignals_[k].get())
                if (auto* mr = o->getComponent<MeshRenderer>())
                    mr->setMaterials(
                        {lit ? "SignalOff" : "SignalRed", lit ? "SignalGreen" : "SignalOff"});
        }
    }
}

BUSLINE_REGISTER(TrafficLight) {
    type.field(BUSLINE_MEMBER(junction))
        .storedProperty("cycleSeconds", &TrafficLight::cycle, &TrafficLight::setCycle)
        .readOnly(BUSLINE_MEMBER(states))
        .readOnly(BUSLINE_MEMBER(walks))
        .property("clock", &TrafficLight::clock, &TrafficLight::setClock)
        .check([](TrafficLight& light) -> FieldProblem {
            // Negated so that a NaN, which fails every comparison, is reported as well.
            if (!(light.cycleSeconds > 0.f))
                return {"cycleSeconds", "cycleSeconds must be above 0"};
            auto* city = light.scene().findComponent<CityGenerator>();
            if (!city)
                return {"junction", "the light references no junction: the scene has no city"};
            const CityPlan& plan = city->plannedCity();
            // Has to pass before the junction and its signal are used as indices below.
            if (std::string why = lightsProblem(plan, light.junction); !why.empty())
                return {"junction", why};
            const CityJunction& j = plan.junctions[size_t(light.junction)];
            // The same trial timing that attach builds, so a cycle the phases cannot run in is
            // reported here as a problem of the field.
            CitySignal timing = plan.signals[size_t(j.signal)];
            timing.cycleSeconds = light.cycleSeconds;
            if (std::string why = TrafficSignalTiming::problem(timing, int(j.approaches.size()));
                !why.empty())
                return {"cycleSeconds", why};
            return {};
        });
}

}  // namespace busline
