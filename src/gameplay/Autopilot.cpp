#include "gameplay/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>

#include "economy/Coin_Counter.h"
#include "gameplay/DropPassengerData.h"
#include "gameplay/GameManager.h"
#include "gameplay/Player.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/ScenarioHooks.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "platform/input/Input.h"
#include "platform/nav/RoadGraph.h"
#include "platform/nav/RouteGuide.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/VehicleController.h"

namespace busline {

namespace {
bool gRequested = false;
std::string gShotsFolder;

glm::vec3 flat(glm::vec3 v) {
    return {v.x, 0.f, v.z};
}
glm::vec3 rightOf(const glm::vec3& dir) {
    return {dir.z, 0.f, -dir.x};
}

int storedCash() {
    SettingsStore* s = SettingsStore::active();
    return s ? s->getInt("TotalCash", 0) : 0;
}

// The route as the bus should drive it: the road points moved into the
// right-hand lane. The first point is the bus, the last the stop itself (which
// already stands in its lane).
std::vector<glm::vec3> lanePath(const std::vector<glm::vec3>& route, float offset) {
    std::vector<glm::vec3> out;
    out.reserve(route.size());
    for (size_t i = 0; i < route.size(); ++i) {
        const glm::vec3 p = flat(route[i]);
        if (i == 0 || i + 1 == route.size()) {
            out.push_back(p);
            continue;
        }
        glm::vec3 in = p - flat(route[i - 1]), outDir = flat(route[i + 1]) - p;
        const float li = glm::length(in), lo = glm::length(outDir);
        glm::vec3 dir =
            (li > 0.01f ? in / li : glm::vec3(0)) + (lo > 0.01f ? outDir / lo : glm::vec3(0));
        if (glm::length(dir) < 0.01f) dir = lo > 0.01f ? outDir / lo : glm::vec3(0, 0, 1);
        dir = glm::normalize(dir);
        // At a corner the lane's corner lies farther out than the offset.
        const float cosHalf =
            li > 0.01f && lo > 0.01f ? std::max(0.5f, glm::dot(dir, in / li)) : 1.f;
        out.push_back(p + rightOf(dir) * (offset / cosHalf));
    }
    return out;
}
}  // namespace

Autopilot::Totals& Autopilot::totals() {
    static Totals t;
    return t;
}
void Autopilot::setRequested(bool on) {
    gRequested = on;
}
bool Autopilot::requested() {
    return gRequested;
}
void Autopilot::setShotsFolder(const std::string& folder) {
    gShotsFolder = folder;
}

void Autopilot::awake() {
    if (gRequested) {
        setEnabled(true);
        ++totals().sceneLoads;
    }
    if (!gameManager) gameManager = GameManager::Instance;
}

void Autopilot::onDisable() {
    hold(0.f, 0.f, 0.f);
}

void Autopilot::hold(float throttle, float steer, float brake) {
    DriveInput& in = Input::held();
    in.throttle = throttle;
    in.steer = steer;
    in.brake = brake;
}

void Autopilot::setStage(const std::string& s) {
    if (s == stage) return;
    takePendingShot();
    stage = s;
    Log::info("Autopilot: " + s);
    if (gShotsFolder.empty() || shots_ >= 12 || totals().missions > 0) return;
    // Each stage is shown a moment after it begins, once there is something
    // to see: the bus under way, the walkers half-way, the reward counted.
    double delay = 1.2;
    if (s == "to-pick" || s == "to-drop")
        delay = 6.0;
    else if (s == "boarding" || s == "alighting")
        delay = 6.5;
    else if (s == "level-complete")
        delay = 2.4;
    pendingShot_ = s;
    pendingShotAt_ = Time::unscaledTime() + delay;
}

void Autopilot::takePendingShot() {
    if (pendingShot_.empty()) return;
    const std::string name = pendingShot_;
    pendingShot_.clear();
    if (const ScenarioScreenshotHandler* shot = ScenarioHooks::screenshotHandler()) {
        char file[64];
        std::snprintf(file, sizeof file, "/%02d-%s.png", ++shots_, name.c_str());
        const std::string err = (*shot)(gShotsFolder + file);
        if (err.empty())
            Log::info("Autopilot: screenshot " + gShotsFolder + file);
        else
            Log::warning("Autopilot screenshot: " + err);
    }
}

bool Autopilot::pressButtonOn(SceneObject* o) {
    if (!o) return false;
    auto* b = o->getComponent<Button>();
    return b && b->press();
}

SceneObject* Autopilot::findButton(SceneObject& root, const std::string& name) const {
    for (SceneObject* c : root.children()) {
        if (c->name() == name && c->getComponent<Button>()) return c;
        if (SceneObject* f = findButton(*c, name)) return f;
    }
    return nullptr;
}

void Autopilot::update() {
    if (!gameManager) gameManager = GameManager::Instance;
    GameManager* gm = gameManager.get();
    if (!gm || !gm->Bus) return;
    if (!pendingShot_.empty() && Time::unscaledTime() >= pendingShotAt_) takePendingShot();
    const float dt = float(Time::deltaTime());
    if (dt <= 0.f) return;  // paused
    timer_ += dt;
    engineCooldown_ = std::max(0.f, engineCooldown_ - dt);
    SceneObject& bus = *gm->Bus;
    auto* vehicle = bus.getComponent<VehicleController>();
    auto* player = bus.getComponent<Player>();
    const bool complete = gm->Completepanel && gm->Completepanel->activeSelf();

    switch (state_) {
        case State::Drive:
        case State::Reverse:
            if (gm->Picking || gm->Dropping) {
                state_ = State::Stopping;
                timer_ = 0.f;
                dropping_ = gm->Dropping;
                if (dropping_ && player && player->dropOffPoint) {
                    auto* data = player->dropOffPoint->getComponent<DropPassengerData>();
                    expectedReward_ = data ? data->LeveReward : 0;
                    cashBefore_ = storedCash();
                }
                hold(0.f, 0.f, 1.f);
                setStage(dropping_ ? "arrived-drop" : "arrived-pick");
                return;
            }
            if (complete) {
                state_ = State::Complete;
                timer_ = 0.f;
                return;
            }
            if ((gm->TurnEngineOffInstruction && gm->TurnEngineOffInstruction->activeSelf()) ||
                (gm->FuelPanel && gm->FuelPanel->activeSelf())) {
                state_ = State::Refuel;
                timer_ = 0.f;
                cashBeforeFuel_ = storedCash();
                fuelBefore_ = vehicle ? vehicle->fuel : 0.f;
                setStage("refuelling");
                return;
            }
            if (vehicle && !vehicle->engineRunning() && engineCooldown_ <= 0.f) {
                pressButtonOn(gm->StartEngineBtn.get());
                engineCooldown_ = 1.f;
            }
            drive(dt);
            return;
        case State::Stopping:
            hold(0.f, 0.f, 1.f);
            if (timer_ >= stopSettle) {
                if (pressButtonOn(gm->DoorOpenBTn.get())) {
                    state_ = State::InSequence;
                    timer_ = 0.f;
                    setStage(dropping_ ? "alighting" : "boarding");
                } else if (!gm->Picking && !gm->Dropping) {
                    state_ = State::Drive;
                }
            }
            return;
        case State::InSequence:
            hold(0.f, 0.f, 1.f);
            if (gm->Picking || gm->Dropping) return;
            if (complete) {
                state_ = State::Complete;
                timer_ = 0.f;
                setStage("level-complete");
                return;
            }
            ++totals().boardings;
            plannedFor_ = nullptr;
            pressButtonOn(gm->DoorCloseBTn.get());
            state_ = State::Drive;
            timer_ = 0.f;
            setStage("to-drop");
            return;
        case State::Refuel: {
            // The pump's own dialogue: engine off, fill three times over, wait
            // for the gauge, engine on again.
            hold(0.f, 0.f, 1.f);
            if (timer_ < 1.f) return;
            if (gm->TurnEngineOffInstruction && gm->TurnEngineOffInstruction->activeSelf()) {
                pressButtonOn(findButton(*gm->TurnEngineOffInstruction, "SwitchedOff"));
                return;
            }
            if (gm->FuelPanel && gm->FuelPanel->activeSelf()) {
                if (!pressButtonOn(findButton(*gm->FuelPanel, "FillTriple")))
                    pressButtonOn(findButton(*gm->FuelPanel, "Close"));
                return;
            }
            const bool filled = vehicle && vehicle->fuel > fuelBefore_ + 1.f;
            const bool ready = gm->StartEngineBtn && gm->StartEngineBtn->activeSelf();
            if ((filled && ready && timer_ > 12.f) || timer_ > 30.f) {
                ++totals().refuels;
                totals().fuelSpent += cashBeforeFuel_ - storedCash();
                if (vehicle && !vehicle->engineRunning()) pressButtonOn(gm->StartEngineBtn.get());
                plannedFor_ = nullptr;
                state_ = State::Drive;
                timer_ = 0.f;
                stage = "refuelled";
            }
            return;
        }
        case State::Complete: {
            hold(0.f, 0.f, 1.f);
            const bool counting = Coin_Counter::Instance && Coin_Counter::Instance->counting();
            if (timer_ < continueDelay || counting) return;
            if (dropping_) {
                const int paid = storedCash() - cashBefore_;
                ++totals().payoutsChecked;
                totals().rewardsPaid += paid;
                if (paid != expectedReward_) {
                    ++payoutMismatches;
                    ++totals().payoutMismatches;
                    Log::error("Autopilot: drop-off paid " + std::to_string(paid) + ", expected " +
                               std::to_string(expectedReward_));
                }
                dropping_ = false;
            }
            ++missionsCompleted;
            ++totals().missions;
            SceneObject* cont =
                gm->Completepanel ? findButton(*gm->Completepanel, "Continue") : nullptr;
            pressButtonOn(cont);
            pressButtonOn(gm->DoorCloseBTn.get());
            plannedFor_ = nullptr;
            state_ = State::Drive;
            timer_ = 0.f;
            stage = "continue";
            Log::info("Autopilot: mission " + std::to_string(totals().missions) + " complete");
            return;
        }
    }
}

void Autopilot::drive(float dt) {
    GameManager* gm = gameManager.get();
    SceneObject& bus = *gm->Bus;
    auto* vehicle = bus.getComponent<VehicleController>();
    RouteGuide* guide = gm->routeGuide.get();
    if (!vehicle || !guide || !guide->destination || guide->route().size() < 2) {
        hold(0.f, 0.f, 1.f);
        return;
    }
    if (stage == "idle" || stage == "continue")
        setStage(gm->PickPooints.empty() ? "driving" : "to-pick");

    const float speed = vehicle->speed();  // km/h
    if (state_ == State::Reverse) {
        hold(-0.7f, -reverseSteer_, 0.f);
        if (timer_ > 2.5f) state_ = State::Drive, timer_ = 0.f;
        return;
    }

    SceneObject* heading = guide->destination.get();
    // Passengers are on board from boarding until the drop-off, while the
    // pick points are hidden.
    bool carrying = true;
    for (auto& p : gm->PickPooints)
        if (p && p->activeSelf()) carrying = false;
    if (!gm->Picking && !gm->Dropping && !carrying && vehicle->fuel < refuelBelow)
        if (SceneObject* pump = fuelStop()) heading = pump;
    const std::vector<glm::vec3> path = lanePath(plan(bus, *heading), laneOffset);
    const glm::vec3 pos = flat(bus.position());
    glm::vec3 fwd = flat(bus.forward());
    if (glm::length(fwd) < 0.01f) return;
    fwd = glm::normalize(fwd);
    const glm::vec3 right = rightOf(fwd);

    // The nearest point on the path, then a point a speed-dependent distance on.
    size_t seg = 0;
    float bestD = 1e9f, bestT = 0.f;
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const glm::vec3 a = path[i], ab = path[i + 1] - a;
        const float len2 = glm::dot(ab, ab);
        const float t = len2 > 1e-4f ? std::clamp(glm::dot(pos - a, ab) / len2, 0.f, 1.f) : 0.f;
        const float d = glm::distance(pos, a + ab * t);
        if (d < bestD) bestD = d, seg = i, bestT = t;
    }
    const float mps = std::abs(speed) / 3.6f;
    const float lookAhead = std::clamp(3.f + mps * 0.75f, 5.f, 14.f);
    glm::vec3 target = path.back();
    {
        float need = lookAhead;
        glm::vec3 from = path[seg] + (path[seg + 1] - path[seg]) * bestT;
        for (size_t i = seg; i + 1 < path.size(); ++i) {
            const glm::vec3 to = path[i + 1];
            const float l = glm::distance(from, to);
            if (l >= need) {
                target = from + (to - from) * (need / l);
                break;
            }
            need -= l;
            from = to;
        }
    }
    // Distance left, and the sharpest bend within the next stretch.
    float remaining = glm::distance(pos, path[seg + 1]);
    for (size_t i = seg + 1; i + 1 < path.size(); ++i)
        remaining += glm::distance(path[i], path[i + 1]);
    float sharpest = 0.f, ahead = glm::distance(pos, path[seg + 1]);
    for (size_t i = seg + 1; i + 1 < path.size() && ahead < 35.f; ++i) {
        const glm::vec3 a = path[i] - path[i - 1], b = path[i + 1] - path[i];
        if (glm::length(a) > 0.5f && glm::length(b) > 0.5f)
            sharpest = std::max(
                sharpest,
                std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.f, 1.f)));
        ahead += glm::length(b);
    }

    // Pure pursuit: the arc through the look-ahead point, as a steering angle.
    const glm::vec3 to = target - pos;
    const float lx = glm::dot(to, right), lz = glm::dot(to, fwd);
    const float l2 = std::max(lx * lx + lz * lz, 1.f);
    constexpr float kWheelbase = 6.f;
    float angle = glm::degrees(std::atan(kWheelbase * 2.f * lx / l2));
    if (lz < 0.f) angle = lx >= 0.f ? 90.f : -90.f;
    const float k = std::clamp(std::abs(speed) / 100.f, 0.f, 1.f);
    const float maxAngle = std::max(
        1.f, vehicle->maxSteerAngle + (vehicle->highSpeedSteerAngle - vehicle->maxSteerAngle) * k);
    const float steer = std::clamp(angle / maxAngle, -1.f, 1.f);

    float targetSpeed = cruiseSpeed;
    const float bend = std::clamp(glm::degrees(sharpest) / 90.f, 0.f, 1.f);
    targetSpeed = cruiseSpeed + (turnSpeed - cruiseSpeed) * bend;
    // Brake to the stop at a comfortable 1.2 m/s².
    targetSpeed = std::min(
        targetSpeed, approachSpeed + std::sqrt(2.f * 1.2f * std::max(0.f, remaining - 8.f)) * 3.6f);
    if (std::abs(steer) > 0.8f) targetSpeed = std::min(targetSpeed, turnSpeed);

    const float err = targetSpeed - speed;
    float throttle = std::clamp(err * 0.12f + 0.15f, 0.f, 1.f);
    float brake = 0.f;
    if (err < -4.f) {
        throttle = 0.f;
        brake = std::clamp(-err * 0.08f, 0.f, 1.f);
    }
    if (speed < -0.5f) throttle = 1.f, brake = 0.f;  // rolled back: drive on
    hold(throttle, steer, brake);
    reverseSteer_ = steer;

    // Wedged against something: back off and try again.
    if (throttle > 0.5f && std::abs(speed) < 1.5f && vehicle->engineRunning())
        stuckTimer_ += dt;
    else
        stuckTimer_ = 0.f;
    // Off the plan (pushed aside, or backed off): plan again from here.
    if (bestD > 14.f) plannedFor_ = nullptr;
    if (stuckTimer_ > 4.f) {
        stuckTimer_ = 0.f;
        plannedFor_ = nullptr;
        ++totals().stuckRecoveries;
        state_ = State::Reverse;
        timer_ = 0.f;
        const glm::vec3 at = bus.position();
        char where[96];
        std::snprintf(where, sizeof where, "Autopilot: backing off at %.0f, %.0f", double(at.x),
                      double(at.z));
        Log::info(where);
    }
}

SceneObject* Autopilot::fuelStop() const {
    for (SceneObject* o : scene().findAllWithTag("ReFillFuel"))
        if (o->activeInHierarchy()) return o;
    return nullptr;
}

const std::vector<glm::vec3>& Autopilot::plan(SceneObject& bus, SceneObject& destination) {
    if (plannedFor_.get() == &destination) return plan_;
    plannedFor_ = Ref<SceneObject>(&destination);
    plan_.clear();
    if (!graphBuilt_) {
        nodes_.clear();
        edges_.clear();
        std::vector<RoadNode*> roadNodes = scene().componentsOfType<RoadNode>();
        for (RoadNode* n : roadNodes) nodes_.push_back(flat(n->gameObject().position()));
        auto indexOf = [&](const SceneObject* o) {
            for (size_t i = 0; i < roadNodes.size(); ++i)
                if (&roadNodes[i]->gameObject() == o) return int(i);
            return -1;
        };
        for (size_t i = 0; i < roadNodes.size(); ++i)
            for (auto& link : roadNodes[i]->links)
                if (const int j = indexOf(link.get()); j >= 0 && j != int(i))
                    edges_.push_back({int(i), j});
        graphBuilt_ = true;
    }
    const glm::vec3 pos = flat(bus.position());
    glm::vec3 fwd = flat(bus.forward());
    fwd = glm::length(fwd) > 1e-4f ? glm::normalize(fwd) : glm::vec3(0, 0, 1);
    const glm::vec3 goal = flat(destination.position());
    plan_.push_back(pos);
    if (edges_.empty()) {
        plan_.push_back(goal);
        return plan_;
    }

    // The street the bus is on, and the end of it the bus is facing.
    float best = 1e9f, bestT = 0.f;
    size_t street = 0;
    for (size_t i = 0; i < edges_.size(); ++i) {
        const glm::vec3 a = nodes_[size_t(edges_[i].first)],
                        ab = nodes_[size_t(edges_[i].second)] - a;
        const float len2 = glm::dot(ab, ab);
        const float t = len2 > 1e-4f ? std::clamp(glm::dot(pos - a, ab) / len2, 0.f, 1.f) : 0.f;
        const float d = glm::distance(pos, a + ab * t);
        if (d < best) best = d, street = i, bestT = t;
    }
    auto [from, to] = edges_[street];
    {
        const glm::vec3 a = nodes_[size_t(from)], b = nodes_[size_t(to)];
        if (best > 6.f)
            plan_.push_back(a + (b - a) * bestT);  // pushed off the road: back onto it first
        if (glm::dot(b - a, fwd) < 0.f) std::swap(from, to);
    }
    // The stop lies ahead on this very street.
    {
        const glm::vec3 a = nodes_[size_t(from)], ab = nodes_[size_t(to)] - a;
        const float len2 = std::max(glm::dot(ab, ab), 1e-4f);
        const float goalT = glm::dot(goal - a, ab) / len2, busT = glm::dot(pos - a, ab) / len2;
        const float goalOff = glm::length(goal - (a + ab * std::clamp(goalT, 0.f, 1.f)));
        if (goalOff < 6.f && goalT > busT + 0.02f && goalT <= 1.f) {
            plan_.push_back(goal);
            return plan_;
        }
    }
    // A node the bus stands beside (a stop's own) is no place to turn: go on
    // to the next one straight ahead.
    for (int guard = 0; guard < 3 && glm::dot(nodes_[size_t(to)] - pos, fwd) < 8.f; ++guard) {
        int next = -1;
        float straightest = 0.5f;
        for (auto [i, j] : edges_) {
            const int other = i == to ? j : (j == to ? i : -1);
            if (other < 0 || other == from) continue;
            const glm::vec3 d = nodes_[size_t(other)] - nodes_[size_t(to)];
            const float c = glm::dot(glm::normalize(d), fwd);
            if (c > straightest) straightest = c, next = other;
        }
        if (next < 0) break;
        from = to;
        to = next;
    }
    // Plan from there without the way back, so the bus never turns round.
    std::vector<std::pair<int, int>> forward;
    for (auto e : edges_)
        if (!((e.first == from && e.second == to) || (e.first == to && e.second == from)))
            forward.push_back(e);
    RoadGraph graph;
    graph.build(nodes_, forward);
    const int last = graph.nearest(goal);
    std::vector<int> path = graph.findPath(to, last);
    if (path.empty()) {
        graph.build(nodes_, edges_);
        path = graph.findPath(to, last);
    }
    for (int n : path) plan_.push_back(nodes_[size_t(n)]);
    plan_.push_back(goal);
    return plan_;
}

BUSLINE_REGISTER(Autopilot) {
    type.field(BUSLINE_MEMBER(gameManager))
        .field(BUSLINE_MEMBER(cruiseSpeed))
        .field(BUSLINE_MEMBER(turnSpeed))
        .field(BUSLINE_MEMBER(approachSpeed))
        .field(BUSLINE_MEMBER(laneOffset))
        .field(BUSLINE_MEMBER(stopSettle))
        .field(BUSLINE_MEMBER(continueDelay))
        .field(BUSLINE_MEMBER(refuelBelow))
        .readOnly(BUSLINE_MEMBER(stage))
        .readOnly(BUSLINE_MEMBER(missionsCompleted))
        .readOnly(BUSLINE_MEMBER(payoutMismatches));
}

// `autopilot on|off`: drive every gameplay scene loaded from now on, and the
// present one.
[[maybe_unused]] static const bool kAutopilotCommand = [] {
    ScenarioHooks::addCommand("autopilot", [](const ScenarioCall& call) -> std::string {
        if (call.args.size() != 1 || (call.args[0].text != "on" && call.args[0].text != "off"))
            return "usage: autopilot on|off";
        const bool on = call.args[0].text == "on";
        Autopilot::setRequested(on);
        if (Engine::exists())
            for (Autopilot* a : Engine::current().scene().componentsOfType<Autopilot>())
                a->setEnabled(on);
        return {};
    });
    // `screenshot FILE.png`: the frame as it is now.
    ScenarioHooks::addCommand("screenshot", [](const ScenarioCall& call) -> std::string {
        if (call.args.size() != 1) return "usage: screenshot FILE.png";
        const ScenarioScreenshotHandler* shot = ScenarioHooks::screenshotHandler();
        if (!shot) return {};  // a build without rendering: nothing to take
        const std::string err = (*shot)(call.args[0].text);
        if (!err.empty()) Log::warning("screenshot " + call.args[0].text + ": " + err);
        return {};
    });
    return true;
}();

}  // namespace busline
