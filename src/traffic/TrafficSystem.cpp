#include "traffic/TrafficSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "core/SettingsKeys.h"
#include "pedestrians/PathPeople.h"
#include "pedestrians/PersonAI.h"
#include "pedestrians/PopulationManager.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ModelLibrary.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"
#include "traffic/DayClock.h"
#include "traffic/GroundBox.h"
#include "traffic/TrafficCar.h"
#include "traffic/TrafficLight.h"
#include "world/CityGenerator.h"

namespace busline {

namespace {

constexpr int kSpawnsPerFrame = 2;
// Seconds the bus gives way at a line before it takes a gap that those
// coming can still stop for.
constexpr float kBusPatience = 4.f;
// The tightest the bus turns right at a junction, metres.
constexpr float kBusTurnRadius = 10.f;
constexpr float kRoadTop = 0.01f;  // where wheels stand
// Braking the riders standing in the bus take without a jolt, m/s².
constexpr float kGentleBraking = 1.2f;
// Seconds a car stands before the standing bus that is in its way.
constexpr float kStandoffSeconds = 15.f;
// m/s: the bus edging to and fro in a standoff, not getting away.
// Metres from the bus's body within which a car standing for it across
// its way is in a standoff with it.
constexpr float kBesideReach = 4.f;
// km/h past a car that waits for the bus to go by.
constexpr float kEdgePastKmh = 8.f;
constexpr float kEdgingSpeed = 2.5f;
// Metres a car's box lies within the bus's when the bus was put down on it
// rather than driven into it.
constexpr float kSetDownDepth = 0.5f;
// Only the bus meets the cars' bodies, so a car farther from it than this
// stays out of the physics world, whose every step costs what moves in it.
constexpr float kSolidWithin = 45.f;

glm::quat yawTowards(const glm::vec3& forward) {
    return glm::angleAxis(std::atan2(forward.x, forward.z), glm::vec3(0, 1, 0));
}

const char* holdName(TrafficHold hold) {
    switch (hold) {
        case TrafficHold::None:
            return "None";
        case TrafficHold::Leader:
            return "Leader";
        case TrafficHold::Obstacle:
            return "Obstacle";
        case TrafficHold::Signal:
            return "Signal";
        case TrafficHold::GiveWay:
            return "GiveWay";
        case TrafficHold::ExitBlocked:
            return "ExitBlocked";
        case TrafficHold::Pedestrian:
            return "Pedestrian";
        case TrafficHold::Stalled:
            return "Stalled";
    }
    return "None";
}

}  // namespace

// ---- lifecycle -------------------------------------------------------------------

TrafficSystem* TrafficSystem::of(const Scene& scene) {
    for (TrafficSystem* t : scene.componentsOfType<TrafficSystem>())
        if (t->isActiveAndEnabled()) return t;
    return nullptr;
}

void TrafficSystem::awake() {
    for (TrafficSystem* earlier : scene().componentsOfType<TrafficSystem>())
        if (earlier != this) scene().destroy(*earlier);
    build();
    if (SettingsStore::current().getInt(SettingsKeys::Traffic, 1) == 0) setEnabled(false);
}

void TrafficSystem::start() {
    if (!built_) build();
}

// Its cars are nothing without it; its lights stay for whatever runs the
// scene's traffic next.
void TrafficSystem::removeAllCars() {
    if (!sim_) return;
    std::vector<int> ids;
    for (const auto& [id, live] : live_) ids.push_back(id);
    for (int id : ids) forget(id, true);
}

void TrafficSystem::onDisable() {
    removeAllCars();
}

void TrafficSystem::onDestroy() {
    removeAllCars();
}

bool TrafficSystem::build() {
    if (built_) return true;
    CityGenerator* generator = city.get();
    if (!generator) generator = scene().findComponent<CityGenerator>();
    if (!generator) return false;
    built_ = true;
    network_ = std::make_unique<TrafficNetwork>(generator->plannedCity());
    TrafficSettings settings;
    settings.seed = uint64_t(uint32_t(generator->seed));
    random_ = settings.seed * 0x9E3779B97F4A7C15ull + 0x7AFF1Cull;
    sim_ = std::make_unique<TrafficSimulation>(*network_, settings);
    buildLights();
    return true;
}

void TrafficSystem::buildLights() {
    std::vector<TrafficLight*> given(network_->plan().junctions.size(), nullptr);
    for (TrafficLight* l : scene().componentsOfType<TrafficLight>())
        if (l->junction >= 0 && l->junction < int(given.size())) given[size_t(l->junction)] = l;
    SceneObject* root = nullptr;
    for (int j = 0; j < int(given.size()); ++j) {
        if (network_->plan().junctions[size_t(j)].signal < 0) continue;
        TrafficLight* light = given[size_t(j)];
        if (!light) {
            if (!root) root = &scene().createObject("TrafficLights");
            SceneObject& o = scene().createObject("Junction" + std::to_string(j), root);
            light = o.addComponent<TrafficLight>();
            light->junction = j;
            light->cycleSeconds = cycleSeconds;
        }
        if (light->attach(*this)) lights_.push_back(Ref<TrafficLight>(light));
    }
}

// ---- each step -------------------------------------------------------------------

SceneObject* TrafficSystem::busObject() const {
    return bus.get();
}

void TrafficSystem::feedSimulation() {
    obstacles_.clear();
    if (SceneObject* b = busObject()) {
        TrafficObstacle o;
        o.centre = b->position();
        o.forward = b->forward();
        o.halfLength = busLength * 0.5f;
        o.halfWidth = busWidth * 0.5f;
        if (auto* body = b->getComponent<RigidBody>()) o.velocity = body->velocity();
        o.heldByRed = busHeldByRed_ && glm::length(o.velocity) < 0.5f;
        o.passable = true;
        obstacles_.push_back(o);
    }
    sim_->setObstacles(obstacles_);
    trackBusTurn();
    people_.clear();
    for (const PersonAI* walker : PersonAI::running())
        if (!walker->standingForBus())
            people_.push_back(
                {walker->gameObject().position(), walker->velocity(), walker->waitingToCross()});
    sim_->setPedestrians(people_);
}

void TrafficSystem::checkHits() {
    SceneObject* b = busObject();
    if (!b) return;
    const glm::vec3 at = b->position();
    glm::vec3 busVelocity(0.f);
    if (auto* body = b->getComponent<RigidBody>()) busVelocity = body->velocity();
    const GroundBox busBox = groundBox(at, b->forward(), busLength, busWidth);
    const float reach = busLength * 0.5f + 4.f;
    std::vector<int> under;
    for (auto& [id, live] : live_) {
        const TrafficCarState* state = sim_->car(id);
        if (!state) continue;
        // Most cars are far, and most stand where they were placed after the
        // last step. Of one not placed since it moved, the front on its lane
        // tells so at a third of the pose's price: the centre lies within
        // half the car's length of it, and twice the widest pull-out past the bus.
        if (!live.posed || !live.posedFrom.same(PoseInputs::of(*state))) {
            const glm::vec3 front =
                sim_->pointAt(state->path, state->previousPath, state->s, state->frontSegment);
            const float slack = reach + state->length * 0.5f + 4.f * CityPlan::kLaneOffset + 0.5f;
            if (std::abs(front.x - at.x) > slack || std::abs(front.z - at.z) > slack) {
                live.touching = false;
                continue;
            }
        }
        const TrafficPose& pose = poseOf(live, *state);
        if (std::abs(pose.centre.x - at.x) > reach || std::abs(pose.centre.z - at.z) > reach) {
            live.touching = false;
            continue;
        }
        // Touching, give or take the physics' contact margin.
        const float apart =
            separation(busBox, groundBox(pose.centre, pose.forward, state->length, state->width));
        // Far deeper than any contact the physics lets through: the bus was
        // set down on it (moved into a stop's or the pump's place), and the
        // two cannot share the road; left there, it would hold the bus by
        // its body and wait for the bus in turn.
        if (apart < -kSetDownDepth) {
            under.push_back(id);
            continue;
        }
        const bool touching = apart < 0.08f;
        if (touching && !live.touching) {
            const glm::vec3 relative = busVelocity - pose.forward * state->speed;
            const float kmh = glm::length(glm::vec3(relative.x, 0.f, relative.z)) * 3.6f;
            sim_->stall(id, hitStandSeconds);
            ++busHits;
            lastHitKmh = kmh;
            Log::info("Traffic: the bus ran into a car at " +
                      std::to_string(int(std::lround(kmh))) + " km/h");
            char detail[200];
            std::snprintf(detail, sizeof detail,
                          "Traffic: car %d on path %d (connector %d) at %.1f, %.1f, %.1f m/s, "
                          "held by %s; the bus at %.1f, %.1f",
                          id, state->path, int(network_->path(state->path).connector),
                          double(pose.centre.x), double(pose.centre.z), double(state->speed),
                          holdName(state->hold), double(at.x), double(at.z));
            Log::debug(detail);
        }
        live.touching = touching;
    }
    for (int id : under) {
        ++carsGivenUp;
        forget(id, true);
    }
}

void TrafficSystem::fixedUpdate() {
    if (!sim_) return;
    feedSimulation();
    checkHits();
    givePriority(float(Time::fixedDeltaTime()));
    sim_->step(float(Time::fixedDeltaTime()));
    for (int id : sim_->lostCars()) {
        ++carsLost;
        forget(id, true);
    }
    giveUpStandoffs();
    place();
}

void TrafficSystem::givePriority(float dt) {
    TrafficNetwork& net = *network_;
    const size_t signals = net.signals().size();
    heldFor_.resize(signals, 0.f);
    endedEarlyAt_.resize(signals, -1e9f);
    const float now = sim_->time();
    // A round of holding is over once the held green has ended.
    for (size_t s = 0; s < signals; ++s)
        if (heldFor_[s] > 0.f) {
            bool green = false;
            for (const TrafficApproach& ap : net.approaches())
                if (ap.signal == int(s) && net.signals()[s].greenLeft(ap.group, now) > 0.f)
                    green = true;
            if (!green) heldFor_[s] = 0.f;
        }
    const SceneObject* b = busObject();
    if (!busPriority || !b || !(dt > 0.f)) return;
    glm::vec3 at = b->position(), forward = b->forward();
    at.y = forward.y = 0.f;
    if (glm::length(forward) < 1e-3f) return;
    forward = glm::normalize(forward);
    const auto* body = b->getComponent<RigidBody>();
    const float v = body ? std::max(glm::dot(body->velocity(), forward), 0.f) : 0.f;

    // The signalled approach whose lane the bus is driving in, nearest ahead.
    int best = -1;
    float bestLeft = 0.f;
    for (size_t a = 0; a < net.approaches().size(); ++a) {
        const TrafficApproach& ap = net.approaches()[a];
        if (ap.signal < 0) continue;
        const glm::vec3 line = (ap.stopLineInner + ap.stopLineOuter) * 0.5f;
        if (std::abs(line.x - at.x) > priorityReach + busLength ||
            std::abs(line.z - at.z) > priorityReach + busLength)
            continue;
        // Ahead of the bus and coming its way, before the dearer projection.
        if (glm::dot(line - at, forward) < -busLength) continue;
        const Polyline& lane = net.path(ap.path).line;
        if (glm::dot(lane.tangentAt(lane.length()), forward) < 0.f) continue;
        const Polyline::Projection p = lane.project({at.x, lane.pointAt(0.f).y, at.z});
        if (p.distance > 3.f || glm::dot(lane.tangentAt(p.s), forward) < 0.8f) continue;
        const float left = lane.length() - p.s - busLength * 0.5f;  // from its front
        if (left < -0.5f || left > priorityReach) continue;
        if (best < 0 || left < bestLeft) {
            best = int(a);
            bestLeft = left;
        }
    }
    if (best < 0) return;
    // Standing well short of the line it is at a stop, not waiting for the light.
    if (v < 0.5f && bestLeft > 25.f) return;
    const TrafficApproach& ap = net.approaches()[size_t(best)];
    const size_t s = size_t(ap.signal);
    const TrafficSignalTiming& timing = net.signals()[s];
    const float arrives = std::max(bestLeft, 0.f) / std::max(v, 4.f) + busLength / std::max(v, 4.f);
    const float left = timing.greenLeft(ap.group, now);
    if (left > 0.f) {
        // Its green ends before the bus is through: hold it, if a hold can see it through.
        if (left < arrives + 1.f && heldFor_[s] + (arrives + 1.f - left) <= priorityHoldSeconds) {
            if (heldFor_[s] == 0.f) ++priorityHolds;
            net.shiftSignal(int(s), -dt);
            heldFor_[s] += dt;
        }
        return;
    }
    if (const float walk = timing.secondsToEndWalkPhase(now); walk > 0.f) {
        if (!walkWanted(int(s))) {
            net.shiftSignal(int(s), walk);
            ++priorityWalksPassed;
        }
        return;
    }
    if (now - endedEarlyAt_[s] < timing.cycleSeconds()) return;
    const float skip =
        timing.secondsToEndOtherGreen(ap.group, now, TrafficSignalTiming::kMinimumGreen);
    if (skip > 0.f) {
        net.shiftSignal(int(s), skip);
        endedEarlyAt_[s] = now;
        ++priorityEarlyGreens;
    }
}

bool TrafficSystem::walkWanted(int signal) const {
    const float now = sim_->time();
    const auto& crossings = network_->crossings();
    for (size_t c = 0; c < crossings.size(); ++c) {
        if (crossings[c].signal != signal) continue;
        if (sim_->crossingClaimed(int(c))) return true;
        if (c < askedToCross_.size() && now - askedToCross_[c] < 1.f) return true;
    }
    return false;
}

void TrafficSystem::giveUpStandoffs() {
    // A car standing before the bus because the bus is in its way, while the
    // bus stands for it in turn (its body wider than the lanes' lines, at a
    // tight turn): after a while the car is taken away, so that neither the
    // bus nor the queues behind either of them are held for good.
    // Backing off a little and edging on again counts as standing: the bus
    // does that in front of the car without ever getting by.
    // Likewise a car standing where the bus has to back, and a car standing
    // out on the oncoming lane part-way round the bus (it followed the bus
    // that drove on, and met a car coming): it holds both lanes, and the car
    // it faces waits for it.
    const SceneObject* b = busObject();
    const auto* body = b ? b->getComponent<RigidBody>() : nullptr;
    const bool busStands = b && body && glm::length(body->velocity()) <= kEdgingSpeed;
    const bool backing = sim_->time() - roomAskedAt_ < 0.5f;
    std::vector<int> stuck;
    for (const TrafficCarState& car : sim_->slots()) {
        if (!car.live || car.stoppedSeconds < kStandoffSeconds) continue;
        if (car.passLane >= 0) {
            stuck.push_back(car.id);
            continue;
        }
        if (!busStands) continue;
        if (backing && inRoomBehind(car, roomAsked_)) {
            stuck.push_back(car.id);
            continue;
        }
        if (car.hold != TrafficHold::Obstacle) continue;
        const TrafficPose pose = sim_->pose(car);
        const glm::vec3 d = pose.centre - b->position();
        if (glm::dot(d, b->forward()) > 0.f && glm::length(d) < busLength + 8.f) {
            stuck.push_back(car.id);
            continue;
        }
        // Beside the bus or behind it on a way across its own (the bus's
        // body over the car's turn); one queued behind it going its way
        // follows it, or goes round it.
        const bool following = glm::dot(pose.forward, b->forward()) > 0.7f;
        if (!following &&
            separation(groundBox(b->position(), b->forward(), busLength, busWidth),
                       groundBox(pose.centre, pose.forward, car.length, car.width)) < kBesideReach)
            stuck.push_back(car.id);
    }
    for (int id : stuck) {
        ++carsGivenUp;
        forget(id, true);
    }
}

void TrafficSystem::keepSolidNear(Live& live, const glm::vec3& centre) {
    SceneObject* o = live.object.get();
    if (!o) return;
    const SceneObject* b = busObject();
    const glm::vec3 d = b ? centre - b->position() : glm::vec3(0.f);
    const bool near = d.x * d.x + d.z * d.z < kSolidWithin * kSolidWithin;
    if (live.solid == near) return;
    live.solid = near;
    // Its colliders go with its body: a collider left on its own would be a
    // static one, moved every step.
    for (Collider* c : o->getComponentsInChildren<Collider>(true)) c->setEnabled(near);
    if (auto* body = o->getComponent<RigidBody>()) body->setEnabled(near);
}

const TrafficPose& TrafficSystem::poseOf(Live& live, const TrafficCarState& state) const {
    const PoseInputs from = PoseInputs::of(state);
    if (!live.posed || !live.posedFrom.same(from)) {
        live.pose = sim_->pose(state);
        live.posedFrom = from;
        live.posed = true;
    }
    return live.pose;
}

void TrafficSystem::place() {
    std::vector<int> gone;
    for (auto& [id, live] : live_) {
        const TrafficCarState* state = sim_->car(id);
        SceneObject* o = live.object.get();
        if (!state || !o) {
            gone.push_back(id);
            continue;
        }
        const TrafficPose& pose = poseOf(live, *state);
        // A car standing in a queue is left where it is: moving an object,
        // even onto its own place, tells the physics and the renderer anew.
        if (pose.centre != live.placedAt || pose.forward != live.placedForward ||
            o->transformVersion() != live.placedVersion) {
            o->setPosition({pose.centre.x, kRoadTop, pose.centre.z});
            o->setRotation(yawTowards(pose.forward));
            live.placedAt = pose.centre;
            live.placedForward = pose.forward;
            live.placedVersion = o->transformVersion();
        }
        keepSolidNear(live, pose.centre);
        if (TrafficCar* car = live.car) {
            car->speed = state->speed * 3.6f;
            car->stopped = state->stopped();
            car->braking = state->braking();
            car->hazards = state->stallSeconds > 0.f;
            car->indicator = car->hazards ? 0 : sim_->indicator(*state);
            car->headlights = headlights;
            if (int(state->hold) != live.holdShown) {
                car->hold = holdName(state->hold);
                live.holdShown = int(state->hold);
            }
            car->overtaking = state->overtaking != 0.f;
            const TrafficPath& p = network_->path(state->path);
            car->toStopLine = p.connector ? -1.f : p.line.length() - state->s;
        }
    }
    for (int id : gone) forget(id, true);
}

void TrafficSystem::update() {
    if (!sim_) return;
    // The cars' headlights are lit with the street lamps.
    if (const DayClock* clock = DayClock::Instance.get()) headlights = clock->lampsOn();
    removeFar();
    spawn();
}

// ---- cars coming and going ---------------------------------------------------------

bool TrafficSystem::seen(const glm::vec3& at) const {
    const Camera* cam = Camera::main();
    if (!cam) return false;
    const SceneObject& eye = cam->gameObject();
    const glm::vec3 d = at - eye.position();
    const float distance = glm::length(d);
    if (distance < 8.f) return true;
    if (distance > cam->farClip + 6.f) return false;
    // The widest window it may be shown in, and a car's size either side.
    const float halfHeight = glm::radians(cam->fieldOfView) * 0.5f;
    const float halfWidth = std::atan(std::tan(halfHeight) * 2.4f);
    const float angle = std::acos(std::clamp(glm::dot(d / distance, eye.forward()), -1.f, 1.f));
    return angle < halfWidth + std::atan(4.f / distance);
}

int TrafficSystem::pickTemplate() {
    int usable = 0;
    for (auto& t : carTemplates) usable += t ? 1 : 0;
    if (usable == 0) return -1;
    random_ = random_ * 6364136223846793005ull + 1442695040888963407ull;
    int pick = int((random_ >> 33) % uint64_t(usable));
    for (int i = 0; i < int(carTemplates.size()); ++i)
        if (carTemplates[size_t(i)] && pick-- == 0) return i;
    return -1;
}

void TrafficSystem::spawn() {
    SceneObject* b = busObject();
    if (!b) return;
    const glm::vec3 around = b->position();
    for (int k = 0; k < kSpawnsPerFrame && sim_->carCount() < std::max(maxCars, 0); ++k) {
        const int t = pickTemplate();
        if (t < 0) return;
        const TrafficCar* shape = carTemplates[size_t(t)]->getComponent<TrafficCar>();
        const float length = shape ? shape->length : 4.4f, width = shape ? shape->width : 1.8f;
        const int id = sim_->spawnNear(
            around, spawnNearest, spawnFarthest, random_,
            [&](const glm::vec3& at) { return !seen(at); }, 8, length, width);
        if (id < 0) return;
        makeCar(id, t);
    }
}

SceneObject* TrafficSystem::makeCar(int id, int templateIndex) {
    const TrafficCarState* state = sim_->car(id);
    const TrafficPose pose = sim_->pose(*state);
    SceneObject& o =
        scene().instantiate(*carTemplates[size_t(templateIndex)],
                            {pose.centre.x, kRoadTop, pose.centre.z}, yawTowards(pose.forward));
    o.setName("Car" + std::to_string(id));
    TrafficCar* car = o.getComponent<TrafficCar>();
    if (!car) car = o.addComponent<TrafficCar>();
    car->carId = id;
    car->length = state->length;
    car->width = state->width;
    if (!car->paints.empty()) {
        random_ = random_ * 6364136223846793005ull + 1442695040888963407ull;
        car->setPaint(car->paints[size_t((random_ >> 33) % car->paints.size())]);
    }
    Live& live = live_[id] = Live{};
    live.object = Ref<SceneObject>(&o);
    live.car = car;
    keepSolidNear(live, pose.centre);  // one made far away is out before the next step
    cars.push_back(Ref<SceneObject>(&o));
    ++carsMade;
    return &o;
}

void TrafficSystem::removeFar() {
    SceneObject* b = busObject();
    if (!b) return;
    const glm::vec3 around = b->position();
    std::vector<int> far;
    for (auto& [id, live] : live_) {
        SceneObject* o = live.object.get();
        if (!o) {
            far.push_back(id);
            continue;
        }
        const glm::vec3 p = o->position();
        if (std::hypot(p.x - around.x, p.z - around.z) > removeBeyond && !seen(p))
            far.push_back(id);
    }
    for (int id : far) {
        ++carsRemoved;
        forget(id, true);
    }
}

void TrafficSystem::forget(int id, bool destroy) {
    if (sim_->car(id)) sim_->removeCar(id);
    const auto it = live_.find(id);
    if (it == live_.end()) return;
    SceneObject* o = it->second.object.get();
    cars.erase(std::remove_if(cars.begin(), cars.end(),
                              [&](const Ref<SceneObject>& r) { return !r || r.get() == o; }),
               cars.end());
    live_.erase(it);
    if (destroy && o) scene().destroy(*o);
}

SceneObject* TrafficSystem::carObject(int id) const {
    const auto it = live_.find(id);
    return it == live_.end() ? nullptr : it->second.object.get();
}

// ---- for scripts -------------------------------------------------------------------

void TrafficSystem::PlaceCar(int junction, int approach, float metres) {
    if (!sim_) return;
    const CityPlan& plan = network_->plan();
    if (junction < 0 || junction >= int(plan.junctions.size())) {
        Log::warning("PlaceCar: the city has no junction " + std::to_string(junction));
        return;
    }
    const CityJunction& j = plan.junctions[size_t(junction)];
    if (approach < 0 || approach >= int(j.approaches.size()) ||
        j.approaches[size_t(approach)] < 0) {
        Log::warning("PlaceCar: junction " + std::to_string(junction) + " has no approach " +
                     std::to_string(approach));
        return;
    }
    const int t = pickTemplate();
    if (t < 0) return;
    const TrafficCar* shape = carTemplates[size_t(t)]->getComponent<TrafficCar>();
    const int lane = network_->approaches()[size_t(j.approaches[size_t(approach)])].path;
    const TrafficPath& p = network_->path(lane);
    const int id = sim_->addCar(lane, p.line.length() - metres, p.speedLimit * 0.6f,
                                shape ? shape->length : 4.4f, shape ? shape->width : 1.8f);
    if (id < 0) {
        Log::warning("PlaceCar: no room there");
        return;
    }
    placed = Ref<SceneObject>(makeCar(id, t));
}

void TrafficSystem::PlaceWalker(int junction, int arm) {
    if (!sim_) return;
    const CityPlan& plan = network_->plan();
    if (junction < 0 || junction >= int(plan.junctions.size())) return;
    const CityJunction& j = plan.junctions[size_t(junction)];
    int crossing = -1;
    for (int c : j.crossings)
        if (plan.crossings[size_t(c)].arm == arm) crossing = c;
    if (crossing < 0) {
        Log::warning("PlaceWalker: no crossing on that arm");
        return;
    }
    const TrafficCrossing& c = network_->crossings()[size_t(crossing)];
    // From the pavement, over, and on along the far pavement.
    const float kerb = c.halfLength + 0.7f;
    const std::vector<glm::vec3> points = {c.centre + c.across * (kerb + 2.f),
                                           c.centre + c.across * kerb, c.centre - c.across * kerb,
                                           c.centre - c.across * (kerb + 3.f)};
    SceneObject& way = scene().createObject("CrossingWalk");
    auto* path = way.addComponent<PathPeople>();
    for (const glm::vec3& p : points) {
        SceneObject& w = scene().createObject("Waypoint", &way);
        w.setPosition({p.x, 0.1f, p.z});
        path->waypoints.push_back(Ref<SceneObject>(&w));
    }
    SceneObject* prefab = nullptr;
    if (PopulationManager* m = PopulationManager::instance.get())
        if (!m->personPrefabs.empty()) prefab = m->personPrefabs[0].get();
    const glm::vec3 from{points[0].x, 0.1f, points[0].z};
    SceneObject& walker = prefab ? scene().instantiate(*prefab, from, glm::quat(1, 0, 0, 0))
                                 : scene().createObject("Walker");
    if (!prefab) {
        walker.setPosition(from);
        walker.addComponent<MeshRenderer>()->setMesh("person");
    }
    PersonAI* ai = walker.getComponent<PersonAI>();
    if (!ai) ai = walker.addComponent<PersonAI>();
    ai->SetPath(Ref<PathPeople>(path));
}

// ---- the bus in the junctions ------------------------------------------------------

namespace {

// Where the way p..q meets the line a..b, as a fraction of each; false when not.
bool meet(const glm::vec3& p, const glm::vec3& q, const glm::vec3& a, const glm::vec3& b, float& t,
          float& u) {
    const glm::vec3 d = q - p, e = b - a, w = a - p;
    const float det = d.x * e.z - d.z * e.x;
    if (std::abs(det) < 1e-6f) return false;
    t = (w.x * e.z - w.z * e.x) / det;
    u = (w.x * d.z - w.z * d.x) / det;
    return t >= 0.f && t <= 1.f && u >= 0.f && u <= 1.f;
}

}  // namespace

int TrafficSystem::turnAlong(const Polyline& way, int lane, float line) const {
    // The turn that ends on the way beyond the line: it leads into the lane the
    // way goes on by.
    int turn = -1;
    float best = 2.5f;
    for (int n : network_->path(lane).next) {
        const Polyline& c = network_->path(n).line;
        const Polyline::Projection on = way.project(c.pointAt(c.length()));
        if (on.s <= line + 1.f || on.distance >= best) continue;
        best = on.distance;
        turn = n;
    }
    return turn;
}

std::vector<glm::vec3> TrafficSystem::followLanes(const std::vector<glm::vec3>& path) const {
    if (!network_ || path.size() < 2) return path;
    std::vector<glm::vec3> flat = path;
    for (glm::vec3& p : flat) p.y = 0.f;
    const Polyline way(flat);
    if (way.empty()) return path;
    struct Cut {
        float line, end;
        std::vector<glm::vec3> points;
    };
    std::vector<Cut> cuts;
    const auto& pts = way.points();
    for (const TrafficApproach& ap : network_->approaches()) {
        const Polyline& lane = network_->path(ap.path).line;
        const glm::vec3 dir = lane.tangentAt(lane.length());
        const glm::vec3 across = ap.stopLineOuter - ap.stopLineInner;
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            float t = 0.f, u = 0.f;
            const glm::vec3 d = pts[i + 1] - pts[i];
            if (glm::dot(glm::normalize(d), dir) < 0.5f ||
                !meet(pts[i], pts[i + 1], ap.stopLineInner - across * 0.15f,
                      ap.stopLineInner + across * 1.15f, t, u))
                continue;
            const float line = way.distanceAt(i) + glm::length(d) * t;
            const int turn = turnAlong(way, ap.path, line);
            if (turn >= 0 && network_->path(turn).turn == CityTurn::Left) {
                const Polyline& c = network_->path(turn).line;
                const Polyline::Projection end =
                    way.project(c.pointAt(c.length()), i, pts.size() - 2);
                cuts.push_back({line, end.s, c.points()});
            } else if (turn >= 0 && network_->path(turn).turn == CityTurn::Right) {
                // A right turn as tight as the lanes' is more than the bus can
                // steer: it would swing out over the oncoming lane's stop line.
                // Round the corner where the lanes' lines meet wider instead.
                for (size_t k = i + 1; k + 1 < pts.size(); ++k) {
                    const glm::vec3 in = pts[k] - pts[k - 1], out = pts[k + 1] - pts[k];
                    const float angle = std::abs(turnAngle(in, out));
                    if (angle < 0.5f) continue;
                    const float corner = way.distanceAt(k);
                    const float t = std::min({kBusTurnRadius * std::tan(angle * 0.5f),
                                              corner - line + 4.f, glm::length(out) * 0.9f});
                    const glm::vec3 hIn = glm::normalize(in), hOut = glm::normalize(out);
                    const float r = t / std::tan(angle * 0.5f);
                    const float handle = (4.f / 3.f) * std::tan(angle * 0.25f) * r;
                    const glm::vec3 a = pts[k] - hIn * t, b = pts[k] + hOut * t;
                    cuts.push_back(
                        {corner - t, corner + t,
                         cubicBezierPoints(a, a + hIn * handle, b - hOut * handle, b, 10)});
                    break;
                }
            }
            break;
        }
    }
    if (cuts.empty()) return path;
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.line < b.line; });
    std::vector<glm::vec3> out;
    float at = 0.f;
    for (const Cut& c : cuts) {
        if (c.line < at) continue;
        const auto before = slicePoints(pts, at, c.line);
        out.insert(out.end(), before.begin(), before.end());
        out.insert(out.end(), c.points.begin(), c.points.end());
        at = c.end;
    }
    const auto rest = slicePoints(pts, at, way.length());
    out.insert(out.end(), rest.begin(), rest.end());
    // The destination keeps the height it was given.
    if (!out.empty()) out.back() = path.back();
    return out;
}

bool TrafficSystem::frontOnTurn(int turn, float& along, float& beside) const {
    const SceneObject* b = busObject();
    if (!b || turn < 0) return false;
    glm::vec3 forward = b->forward();
    forward.y = 0.f;
    if (glm::length(forward) < 1e-3f) return false;
    forward = glm::normalize(forward);
    glm::vec3 front = b->position() + forward * (busLength * 0.5f);
    front.y = 0.f;
    const Polyline& line = network_->path(turn).line;
    const Polyline::Projection on = line.project(front);
    along = on.s;
    beside = on.distance;
    if (on.s <= 0.f) {
        // Short of it: how far before its start, and how far off its line.
        const glm::vec3 start = line.pointAt(0.f), ahead = line.tangentAt(0.f);
        along = glm::dot(front - start, ahead);
        beside = std::abs(glm::dot(front - start, rightOf(ahead)));
    }
    return glm::dot(forward, line.tangentAt(std::max(on.s, 0.f))) > 0.3f;
}

void TrafficSystem::trackBusTurn() {
    const SceneObject* b = busObject();
    float along = 0.f, beside = 0.f;
    if (busTurn_ >= 0) {
        // Held until its rear is through, or it has left the turn's way.
        const float length = network_->path(busTurn_).line.length();
        if (!frontOnTurn(busTurn_, along, beside) || beside > 4.f || along < -30.f ||
            along - busLength > length + 1.f)
            busTurn_ = -1;
    }
    if (busTurn_ < 0 && b) {
        // Driven into a junction without asking (a player): the turn it is on.
        glm::vec3 front = b->position() + b->forward() * (busLength * 0.5f);
        front.y = 0.f;
        float best = 2.5f;
        network_->forEachSegmentNear(front, 3.f, [&](int path, int) {
            if (!network_->path(path).connector || path == busTurn_) return;
            float a = 0.f, d = 0.f;
            if (!frontOnTurn(path, a, d) || a <= 0.f || a > network_->path(path).line.length() ||
                d >= best)
                return;
            best = d;
            busTurn_ = path;
        });
    }
    if (busTurn_ >= 0 && frontOnTurn(busTurn_, along, beside))
        sim_->setOutsider(busTurn_, along, busLength);
    else
        sim_->setOutsider(-1, 0.f, 0.f);
}

bool TrafficSystem::carNearTurn(int turn) const {
    // A car in the junction closer to the turn's line than the bus's half
    // width and its own, with what the bus's body sweeps beside its line: the
    // turns' lines may pass far enough apart for two cars, not for the bus.
    const TrafficPath& way = network_->path(turn);
    const float reach = busWidth * 0.5f + 0.9f + 1.f;
    const glm::vec3 mid = way.line.pointAt(way.line.length() * 0.5f);
    for (const TrafficCarState& car : sim_->slots()) {
        if (!car.live || car.path == turn || car.path == way.next[0]) continue;
        if (!network_->path(car.path).connector ||
            network_->path(car.path).junction != way.junction)
            continue;
        const TrafficPose pose = sim_->pose(car);
        if (glm::distance(pose.centre, mid) > 30.f) continue;
        for (const glm::vec3& p : {pose.front, pose.centre, pose.rear})
            if (way.line.project(p).distance < reach) return true;
    }
    return false;
}

bool TrafficSystem::busBlocksCrossing(int crossing, float seconds) const {
    const SceneObject* b = busObject();
    if (!b) return false;
    const TrafficCrossing& c = network_->crossings()[size_t(crossing)];
    glm::vec3 forward = b->forward();
    forward.y = 0.f;
    if (glm::length(forward) < 1e-3f) return false;
    forward = glm::normalize(forward);
    const glm::vec3 at{b->position().x, 0.f, b->position().z};
    // On it (give or take half a step), or coming too fast to stop short of
    // it; standing short of it, as it does for someone waiting, it lets them.
    for (float along = -busLength * 0.5f; along <= busLength * 0.5f; along += 0.5f)
        for (float side : {-1.f, 0.f, 1.f})
            if (c.contains(at + forward * along + rightOf(forward) * (side * busWidth * 0.5f), 0.5f,
                           0.5f))
                return true;
    float speed = 0.f;
    if (const auto* body = b->getComponent<RigidBody>())
        speed = glm::dot(body->velocity(), forward);
    if (speed < 0.5f) return false;
    // Along the way its driver follows, round the corner it is turning, when
    // there is one; else straight on. Someone steps out only where the bus
    // can stop short of them without throwing its riders forward.
    const float reach = speed * seconds + busLength;
    if (busWay_.size() >= 2 && Time::frameCount() <= busWayFrame_ + 2) {
        const Polyline way(busWay_);
        for (float d = 1.f; d < reach && busLength * 0.5f + d <= way.length(); d += 1.f)
            if (c.contains(way.pointAt(busLength * 0.5f + d), 0.5f, 0.5f))
                return speed * speed > 2.f * kGentleBraking * d;
    }
    for (float d = 1.f; d < reach; d += 1.f)
        if (c.contains(at + forward * (busLength * 0.5f + d), 0.5f, 0.5f))
            return speed * speed > 2.f * kGentleBraking * d;
    return false;
}

bool TrafficSystem::inRoomBehind(const TrafficCarState& car, float metres) const {
    const SceneObject* b = busObject();
    if (!b || !car.live) return false;
    const GroundBox behind = groundBox(b->position() - b->forward() * (metres * 0.5f), b->forward(),
                                       busLength + metres, busWidth + 0.6f);
    const TrafficPose pose = sim_->pose(car);
    return separation(behind, groundBox(pose.centre, pose.forward, car.length, car.width)) < 0.f;
}

bool TrafficSystem::clearBehind(float metres) const {
    if (!busObject() || !sim_) return true;
    for (const TrafficCarState& car : sim_->slots())
        if (inRoomBehind(car, metres)) return false;
    return true;
}

void TrafficSystem::askRoomBehind(float metres) {
    if (!sim_) return;
    roomAskedAt_ = sim_->time();
    roomAsked_ = metres;
}

// ---- the crossing gate -------------------------------------------------------------

int TrafficSystem::crossingOn(const glm::vec3& from, const glm::vec3& to) const {
    if (!network_) return -1;
    int found = -1;
    network_->forEachCrossingNear((from + to) * 0.5f, 6.f, [&](int index) {
        const TrafficCrossing& c = network_->crossings()[size_t(index)];
        const float a = glm::dot(from - c.centre, c.across), b = glm::dot(to - c.centre, c.across);
        // From one kerb to the other, along the stripes; one already on the
        // road walks on.
        if (a * b >= 0.f || std::abs(a) < c.halfLength || std::abs(b) < c.halfLength - 1.f) return;
        const float reach = c.halfWidth + 1.5f;
        if (std::abs(glm::dot(from - c.centre, c.along)) > reach ||
            std::abs(glm::dot(to - c.centre, c.along)) > reach)
            return;
        found = index;
    });
    return found;
}

bool TrafficSystem::mayCross(int crossing, float seconds) const {
    if (!sim_ || crossing < 0 || crossing >= int(network_->crossings().size())) return true;
    askedToCross_.resize(network_->crossings().size(), -1e9f);
    askedToCross_[size_t(crossing)] = sim_->time();
    if (network_->crossings()[size_t(crossing)].signal >= 0 &&
        sim_->walkState(crossing) != WalkSignal::Walk)
        return false;
    return sim_->crossingFreeFor(crossing, seconds) && !busBlocksCrossing(crossing, seconds);
}

// ---- advice for a driver -------------------------------------------------------------

TrafficSystem::Advice TrafficSystem::adviseDriver(const std::vector<glm::vec3>& path,
                                                  const glm::vec3& position, float speedKmh,
                                                  float halfLength, bool ridersStanding) {
    Advice out;
    if (!sim_ || path.size() < 2) return out;
    const float v = std::max(speedKmh, 0.f) / 3.6f;
    // The way ahead from the vehicle's centre, far enough to stop from its
    // speed and then some.
    const float reach = halfLength + std::max(60.f, v * v / (2.f * 1.2f) + 30.f);
    std::vector<glm::vec3> points;
    {
        const Polyline whole(path);
        if (whole.empty()) return out;
        const Polyline::Projection at = whole.project(position);
        const float end = std::min(whole.length(), at.s + reach);
        points = slicePoints(whole.points(), at.s, end);
        for (glm::vec3& p : points) p.y = 0.f;
    }
    const Polyline ahead(points);
    if (ahead.empty()) return out;
    busWay_ = points;
    busWayFrame_ = Time::frameCount();
    auto stopBefore = [&](float fromCentre, float margin, const char* why) {
        const float d = std::max(fromCentre - halfLength - margin, 0.f);
        if (out.stopIn < 0.f || d < out.stopIn) {
            out.stopIn = d;
            out.why = why;
        }
    };
    const TrafficNetwork& net = *network_;

    // Stop lines the way crosses: red, or yellow while it can still stop.
    float firstLine = 1e9f;  // the nearest line ahead of the front, from the centre
    int firstLane = -1;      // whose line it is
    bool firstRed = false;
    for (size_t a = 0; a < net.approaches().size(); ++a) {
        const TrafficApproach& ap = net.approaches()[a];
        const glm::vec3 mid = (ap.stopLineInner + ap.stopLineOuter) * 0.5f;
        if (std::abs(mid.x - position.x) > reach + 6.f ||
            std::abs(mid.z - position.z) > reach + 6.f)
            continue;
        const Polyline& lane = net.path(ap.path).line;
        const glm::vec3 dir = lane.tangentAt(lane.length());
        const glm::vec3 across = ap.stopLineOuter - ap.stopLineInner;
        const glm::vec3 from = ap.stopLineInner - across * 0.15f;
        const glm::vec3 span = across * 1.3f;
        const auto& pts = ahead.points();
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            const glm::vec3 p = pts[i], q = pts[i + 1], d = q - p;
            if (glm::dot(glm::normalize(d), dir) < 0.5f) continue;
            // Where p + d t meets from + span u, on the ground.
            const float det = d.x * span.z - d.z * span.x;
            if (std::abs(det) < 1e-6f) continue;
            const glm::vec3 w = from - p;
            const float t = (w.x * span.z - w.z * span.x) / det;
            const float u = (w.x * d.z - w.z * d.x) / det;
            if (t < 0.f || t > 1.f || u < 0.f || u > 1.f) continue;
            const float line = ahead.distanceAt(i) + glm::length(d) * t;
            const float front = line - halfLength;
            if (front < 0.f) break;  // over it already
            const bool first = line < firstLine;
            if (first) {
                firstLine = line;
                firstLane = ap.path;
                firstRed = false;
            }
            if (ap.signal < 0) break;
            const SignalState state = net.approachState(int(a), sim_->time());
            if (state == SignalState::Red ||
                (state == SignalState::Yellow && v * v < 2.f * 2.5f * std::max(front, 0.1f))) {
                stopBefore(line, 0.3f, "red light");
                firstRed |= first;
            }
            break;
        }
    }

    // Crossings someone is on or stepping onto.
    std::vector<int> crossings;
    for (float d = 0.f; d < ahead.length(); d += 10.f)
        net.forEachCrossingNear(ahead.pointAt(d), 12.f, [&](int c) {
            if (std::find(crossings.begin(), crossings.end(), c) == crossings.end())
                crossings.push_back(c);
        });
    for (int c : crossings) {
        if (!sim_->crossingClaimed(c)) continue;
        const TrafficCrossing& crossing = net.crossings()[size_t(c)];
        for (float d = 0.f; d < ahead.length(); d += 0.5f) {
            if (!crossing.contains(ahead.pointAt(d), 0.3f, 0.6f)) continue;
            // Someone still at the kerb steps out only where the bus can stop
            // gently (mayCross): closer than that, they wait for it to pass.
            const float front = d - halfLength;
            if (!sim_->crossingWalked(c) && v * v > 2.f * kGentleBraking * std::max(front, 0.f))
                break;
            if (front > 0.3f) stopBefore(d, 1.f, "someone on the crossing");
            break;
        }
    }

    // Cars in the way, and where each would stop if it braked now; never
    // standing across a junction behind one, but at its line. What it must
    // clear beyond the line: its turn through the junction and the crossing
    // of the street it goes on by.
    const float corridor = busWidth * 0.5f + 0.5f;
    float junctionSpan = 28.f;
    if (firstLane >= 0)
        if (const int turn = turnAlong(ahead, firstLane, firstLine); turn >= 0) {
            const TrafficPath& through = net.path(turn);
            junctionSpan = through.line.length() + 1.f;
            for (int beyond : through.next)
                for (const TrafficPath::CrossingSpan& c : net.path(beyond).crossings)
                    if (c.begin < 2.f)
                        junctionSpan = std::max(junctionSpan, through.line.length() + c.end + 1.f);
        }
    for (const TrafficCarState& car : sim_->slots()) {
        if (!car.live) continue;
        const TrafficPose pose = sim_->pose(car);
        if (std::abs(pose.centre.x - position.x) > reach + 6.f ||
            std::abs(pose.centre.z - position.z) > reach + 6.f)
            continue;
        const Polyline::Projection on = ahead.project({pose.centre.x, 0.f, pose.centre.z});
        if (on.distance > corridor + car.width * 0.5f) continue;
        const float rear = on.s - car.length * 0.5f;
        if (rear - halfLength < -1.f) continue;  // alongside or behind
        // Facing the bus and standing, for it or behind a car that does: the
        // bus is where that car's lane is (pulling across it into its own,
        // or swung out over it at a turn), and the car waits until it has
        // gone. Waiting for the car in turn would hold both for good, so the
        // bus edges by at a walking pace, stopped only by the car's body
        // itself (below).
        if (car.speed < 0.5f && glm::dot(pose.forward, ahead.tangentAt(on.s)) < -0.5f) {
            if (rear - halfLength < 20.f) out.speedCap = std::min(out.speedCap, kEdgePastKmh);
            continue;
        }
        const float along = std::max(glm::dot(pose.forward, ahead.tangentAt(on.s)), 0.f);
        const float lead = car.speed * along;
        const float front = rear + lead * lead / (2.f * 2.5f) - 3.f;  // where its front would stand
        // Held at the line only while it can still stop there gently: a car
        // that fills the lane beyond just as the bus comes up to the line is
        // followed, and stopped behind if it stops.
        const float toLine = firstLine - halfLength - 0.3f;
        if (firstLine < 1e8f && toLine > 0.2f && v * v < 2.f * kGentleBraking * toLine &&
            front > firstLine + 0.5f && front - 2.f * halfLength < firstLine + junctionSpan)
            stopBefore(firstLine, 0.3f, "no room beyond the junction");
        else
            stopBefore(front + 3.f, 3.f, "a car ahead");
        if (car.hold == TrafficHold::Obstacle && car.speed < 0.5f && rear - halfLength < 8.f)
            out.standoff = true;
    }

    // Through the junction ahead by the turn its way follows, once no car
    // holds a turn across it; from then on the bus holds its own.
    if (firstLane >= 0 && !firstRed && busTurn_ < 0) {
        const int turn = turnAlong(ahead, firstLane, firstLine);
        const float front = firstLine - halfLength;  // from the line
        // Announced as far ahead as it takes to stop gently, so that cars
        // about to turn across its way wait for it rather than cut in.
        if (turn >= 0 && front < std::max(12.f, v * v / (2.f * kGentleBraking) + 6.f)) {
            // Waited long at the line, it goes once those coming can stop.
            const bool bold = giveWaySeconds_ > kBusPatience;
            if (carNearTurn(turn) ||
                !(bold ? sim_->claimTurn(turn, -front) : sim_->turnClearFor(turn, -front))) {
                stopBefore(firstLine, 0.3f, "giving way");
                if (v < 0.5f) giveWaySeconds_ += float(Time::deltaTime());
            } else if (out.stopIn < 0.f || out.stopIn > front + 1.f) {
                if (bold || sim_->claimTurn(turn, -front)) busTurn_ = turn;
                giveWaySeconds_ = 0.f;
            }
        }
    }

    // Nothing within a step of its front. The step swings the body the way
    // the path turns: in a tight turn its front corner swings away from a car
    // standing at the corner, which a box pushed straight on would run into.
    if (const SceneObject* b = busObject()) {
        glm::vec3 forward = b->forward();
        forward.y = 0.f;
        if (glm::length(forward) > 1e-4f) {
            forward = glm::normalize(forward);
            const float reachOut = 0.8f + v * 0.6f;
            const float swing = turnAngle(ahead.tangentAt(0.f),
                                          ahead.tangentAt(std::min(reachOut, ahead.length())));
            GroundBox steps[3];
            for (int k = 0; k < 3; ++k) {
                const float f = float(k) * 0.5f, angle = swing * f;
                const glm::vec3 heading =
                    forward * std::cos(angle) + rightOf(forward) * std::sin(angle);
                const glm::vec3 mid = glm::normalize(forward + heading);
                steps[k] = groundBox(position + mid * (reachOut * f), heading,
                                     halfLength * 2.f + 0.3f, busWidth + 0.3f);
            }
            // Further on along the swing, a car moving across where the body
            // will be (turning through the junction) slows it in time; cars
            // in its lane are followed, and one standing is met above.
            const float further = v * 1.5f + 2.f;
            auto swungTo = [&](float dist) {
                const float angle = turnAngle(ahead.tangentAt(0.f),
                                              ahead.tangentAt(std::min(dist, ahead.length())));
                const glm::vec3 heading =
                    forward * std::cos(angle) + rightOf(forward) * std::sin(angle);
                return groundBox(position + glm::normalize(forward + heading) * dist, heading,
                                 halfLength * 2.f + 0.3f, busWidth + 0.3f);
            };
            for (const TrafficCarState& car : sim_->slots()) {
                if (!car.live) continue;
                const TrafficPose pose = sim_->pose(car);
                if (glm::dot(pose.centre - position, forward) < 0.f) continue;
                const GroundBox other = groundBox(pose.centre, pose.forward, car.length, car.width);
                bool close = false;
                for (const GroundBox& step : steps) close |= separation(step, other) < 0.f;
                if (close) {
                    stopBefore(halfLength, 0.f, "a car close by");
                    out.standoff |= car.hold == TrafficHold::Obstacle && car.speed < 0.5f;
                    continue;
                }
                const Polyline::Projection on = ahead.project({pose.centre.x, 0.f, pose.centre.z});
                if (on.distance < corridor + car.width * 0.5f &&
                    glm::dot(pose.forward, ahead.tangentAt(on.s)) > 0.85f)
                    continue;
                if (car.speed < 0.5f && !ridersStanding) continue;
                if (car.speed < 0.5f) {
                    // One standing where the body will swing (at its line in
                    // the street the bus turns into, which the front of a bus
                    // steered from its rear axle sweeps close by) is seen
                    // while the bus can still stop short of it gently, not a
                    // step before it, when only a jolt stops it in time.
                    const float gentle = v * v / (2.f * kGentleBraking) + 3.f;
                    for (float extra = 1.f; extra <= gentle; extra += 1.f)
                        if (separation(swungTo(reachOut + extra), other) < 0.f) {
                            stopBefore(halfLength + reachOut + extra - 1.f, 0.f, "a car close by");
                            out.standoff |= car.hold == TrafficHold::Obstacle;
                            break;
                        }
                    continue;
                }
                for (float extra = 1.f; extra <= further; extra += 1.f)
                    if (separation(swungTo(reachOut + extra), other) < 0.f) {
                        stopBefore(halfLength + reachOut + extra - 1.f, 0.f, "a car crossing");
                        break;
                    }
            }
        }
    }

    // Walkers on the road in the way. One standing beside the way is waiting
    // for the bus to pass (walkers stop for it), so it goes on; and the
    // pavement a long bus's inner side sweeps at a corner is not the road.
    for (const TrafficPedestrian& person : people_) {
        if (person.waiting) continue;
        const glm::vec3 at{person.position.x, 0.f, person.position.z};
        const Polyline::Projection on = ahead.project(at);
        if (on.distance > corridor + 0.3f || on.s - halfLength < -0.5f || on.s - halfLength > 25.f)
            continue;
        const bool moving = glm::length(person.velocity) > 0.1f;
        if (!moving && on.distance > busWidth * 0.5f + 0.2f) continue;
        bool onRoad = false;
        net.forEachSegmentNear(at, 2.5f, [&](int p, int segment) {
            if (!onRoad)
                onRoad = net.path(p).line.project(at, size_t(segment), size_t(segment)).distance <
                         CityPlan::kLaneOffset + 0.2f;
        });
        if (onRoad) stopBefore(on.s, 1.5f, "someone in the way");
    }
    busHeldByRed_ = out.why == "red light";
    return out;
}

// ---- registration ------------------------------------------------------------------

BUSLINE_REGISTER(TrafficSystem) {
    type.field(BUSLINE_MEMBER(maxCars))
        .field(BUSLINE_MEMBER(cycleSeconds))
        .field(BUSLINE_MEMBER(carTemplates))
        .field(BUSLINE_MEMBER(spawnNearest))
        .field(BUSLINE_MEMBER(spawnFarthest))
        .field(BUSLINE_MEMBER(removeBeyond))
        .field(BUSLINE_MEMBER(hitStandSeconds))
        .field(BUSLINE_MEMBER(city))
        .field(BUSLINE_MEMBER(bus))
        .field(BUSLINE_MEMBER(busLength))
        .field(BUSLINE_MEMBER(busWidth))
        .field(BUSLINE_MEMBER(headlights))
        .field(BUSLINE_MEMBER(busPriority))
        .field(BUSLINE_MEMBER(priorityReach))
        .field(BUSLINE_MEMBER(priorityHoldSeconds))
        .readOnly(BUSLINE_MEMBER(priorityHolds))
        .readOnly(BUSLINE_MEMBER(priorityEarlyGreens))
        .readOnly(BUSLINE_MEMBER(priorityWalksPassed))
        .readOnly(BUSLINE_MEMBER(cars))
        .readOnly(BUSLINE_MEMBER(placed))
        .readOnly(BUSLINE_MEMBER(carsMade))
        .readOnly(BUSLINE_MEMBER(carsRemoved))
        .readOnly(BUSLINE_MEMBER(carsLost))
        .readOnly(BUSLINE_MEMBER(carsGivenUp))
        .readOnly(BUSLINE_MEMBER(busHits))
        .readOnly(BUSLINE_MEMBER(lastHitKmh))
        .op(BUSLINE_MEMBER(PlaceCar))
        .op(BUSLINE_MEMBER(PlaceWalker))
        .check([](TrafficSystem& t) -> FieldProblem {
            if (t.maxCars < 0) return {"maxCars", "maxCars cannot be below 0"};
            if (!(t.cycleSeconds > 0.f)) return {"cycleSeconds", "cycleSeconds must be above 0"};
            if (!(t.spawnNearest >= 0.f) || !(t.spawnFarthest > t.spawnNearest))
                return {"spawnFarthest",
                        "cars are made between spawnNearest and a farther "
                        "spawnFarthest"};
            if (!(t.removeBeyond >= t.spawnFarthest))
                return {"removeBeyond", "removeBeyond cannot be nearer than spawnFarthest"};
            for (size_t i = 0; i < t.carTemplates.size(); ++i) {
                SceneObject* car = t.carTemplates[i].get();
                const std::string which = "car template " + std::to_string(i);
                if (!car) return {"carTemplates", which + " is missing"};
                const auto* mr = car->getComponent<MeshRenderer>();
                if (!mr)
                    return {"carTemplates", which + " ('" + car->name() +
                                                "') has no mesh: it needs a MeshRenderer"};
                if (!ModelLibrary::instance().known(mr->mesh()))
                    return {"carTemplates", which + " ('" + car->name() +
                                                "') names no known mesh: '" + mr->mesh() + "'"};
            }
            return {};
        });
}

}  // namespace busline
