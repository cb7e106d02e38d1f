#include "gameplay/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <queue>

#include <glm/geometric.hpp>

#include "economy/Coin_Counter.h"
#include "gameplay/DropPassengerData.h"
#include "gameplay/GameManager.h"
#include "gameplay/Player.h"
#include "line/LineService.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/ScenarioHooks.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "platform/anim/Animator.h"
#include "platform/input/Input.h"
#include "platform/nav/RouteAhead.h"
#include "platform/nav/RouteGuide.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/VehicleController.h"
#include "traffic/RuleBook.h"
#include "traffic/TrafficSystem.h"

namespace busline {

namespace {
bool gRequested = false;
std::string gShotsFolder;

// Driving off the planned route by more than this (pushed aside, or backed
// off) plans again from where the bus is.
constexpr float kOffRoute = 14.f;
// Full throttle at walking pace for this long means the bus is wedged.
constexpr float kWedged = 4.f;
constexpr double kBackOff = 2.5;
// Seconds stopped right against a car before backing off from it.
constexpr float kDeadlocked = 6.f;
// On a line, no harder on the brakes than riders standing take (about
// 2 m/s² for the bus), and pedals moved at most this much a second.
constexpr float kLineBrake = 0.25f;
// Deceleration (m/s²) a stop for the traffic asks beyond which the pedals
// are not eased onto the brake.
constexpr float kLineSuddenStop = 1.8f;
// Past someone on the road who stands for the bus as they would without
// traffic about, km/h.
constexpr float kEdgePastKmh = 5.f;
constexpr float kPedalRate = 0.8f;
// The radius a twelve-metre bus turns a street corner on, metres.
constexpr float kLineTurnRadius = 9.f;
// ... and a left turn, across the junction.
constexpr float kLineLeftTurnRadius = 13.f;
// The bus's rear axle, behind the middle of its body, metres: the point
// steered along the path, so that its inner side clears the kerb (and the
// lamp posts beyond it) through a turn and out of it.
constexpr float kRearAxleBehind = 2.7f;
// The bus's full brake, m/s² (its brake force over its mass).
constexpr float kFullBrake = 6.7f;

// The shortest way by the roads from the vehicle to a stop at `goal` facing
// `along`, arriving along the stop's street in that direction and never
// turning back along a street: a search over arrivals (the node reached and
// the one it was reached from). Empty when the roads give none.
std::vector<glm::vec3> bayRoute(const RoadGraph& roads, const nav::Pose& pose,
                                const glm::vec3& goal, const glm::vec3& along) {
    if (roads.nodeCount() < 2) return {};
    const int stop = roads.nearest(goal);
    int behind = -1;
    float most = 0.f;
    for (uint32_t n : roads.neighbours(stop)) {
        const float d = glm::dot(nav::flat(roads.position(int(n)) - roads.position(stop)), along);
        if (d < most) most = d, behind = int(n);
    }
    const RoadGraph::EdgePoint on = roads.nearestEdge(pose.position);
    if (behind < 0 || on.a < 0) return {};
    // The node the vehicle drives towards, and the one it leaves behind; one
    // too near to turn at is passed straight on.
    glm::vec3 heading = nav::flat(pose.forward);
    if (glm::length(heading) < 0.01f) return {};
    heading = glm::normalize(heading);
    const bool towardsB =
        glm::dot(nav::flat(roads.position(on.b) - roads.position(on.a)), heading) > 0.f;
    int from = towardsB ? on.a : on.b, ahead = towardsB ? on.b : on.a;
    std::vector<int> lead;
    for (int guard = 0; guard < 4; ++guard) {
        if (glm::length(nav::flat(roads.position(ahead) - pose.position)) > 10.f) break;
        int straight = -1;
        float best = 0.5f;
        const glm::vec3 dir = nav::flat(roads.position(ahead) - roads.position(from));
        for (uint32_t n : roads.neighbours(ahead)) {
            if (int(n) == from) continue;
            const glm::vec3 next = nav::flat(roads.position(int(n)) - roads.position(ahead));
            const float c = glm::dot(glm::normalize(dir), glm::normalize(next));
            if (c > best) best = c, straight = int(n);
        }
        if (straight < 0) break;
        lead.push_back(ahead);
        from = ahead;
        ahead = straight;
    }
    // Dijkstra over arrivals, keyed by (from, at).
    using State = std::pair<int, int>;
    std::map<State, float> cost;
    std::map<State, State> cameBy;
    using Item = std::pair<float, State>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    const State start{from, ahead};
    cost[start] = glm::length(nav::flat(roads.position(ahead) - pose.position));
    open.push({cost[start], start});
    const State target{behind, stop};
    bool found = false;
    while (!open.empty()) {
        const auto [c, s] = open.top();
        open.pop();
        if (c > cost[s]) continue;
        if (s == target) {
            found = true;
            break;
        }
        for (uint32_t n : roads.neighbours(s.second)) {
            if (int(n) == s.first) continue;
            const State next{s.second, int(n)};
            const float nc = c + glm::length(roads.position(int(n)) - roads.position(s.second));
            auto it = cost.find(next);
            if (it == cost.end() || nc < it->second) {
                cost[next] = nc;
                cameBy[next] = s;
                open.push({nc, next});
            }
        }
    }
    if (!found) return {};
    std::vector<int> nodes;
    for (State s = target;; s = cameBy[s]) {
        nodes.push_back(s.second);
        if (s == start) break;
    }
    std::reverse(nodes.begin(), nodes.end());
    std::vector<glm::vec3> route{pose.position};
    for (int n : lead) route.push_back(roads.position(n));
    for (int n : nodes)
        if (n != stop) route.push_back(roads.position(n));
    route.push_back(goal);
    return route;
}

int storedCash() {
    SettingsStore* s = SettingsStore::active();
    return s ? s->getInt("TotalCash", 0) : 0;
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

std::string Autopilot::status() {
    if (!Engine::exists()) return {};
    for (Autopilot* a : Engine::current().scene().componentsOfType<Autopilot>()) {
        if (!a->isActiveAndEnabled()) continue;
        std::string line = "stage " + a->stage;
        if (VehicleController* v = a->ready() ? a->vehicle() : nullptr) {
            const glm::vec3 at = v->gameObject().position();
            char buf[160];
            std::snprintf(buf, sizeof buf, ", fuel %.1f, engine %s, %.0f km/h, at %.0f, %.0f",
                          double(v->fuel), v->engineRunning() ? "on" : "off", double(v->speed()),
                          double(at.x), double(at.z));
            line += buf;
        }
        if (!a->waitingFor.empty()) line += ", waiting for " + a->waitingFor;
        return line;
    }
    return {};
}

// ---- lifecycle -----------------------------------------------------------------

void Autopilot::awake() {
    if (gRequested) {
        setEnabled(true);
        ++totals().sceneLoads;
    }
    if (!gameManager) gameManager = GameManager::Instance;
}

void Autopilot::onEnable() {
    startSequence(Play());
}

void Autopilot::onDisable() {
    stopAllSequences();
    hold(0.f, 0.f, 0.f);
}

void Autopilot::update() {
    if (!pendingShot_.empty() && Time::unscaledTime() >= pendingShotAt_) takePendingShot();
}

// ---- the stages ------------------------------------------------------------------

Sequence Autopilot::Play() {
    for (;;) {
        // A line shift instead of the missions.
        if (LineService::running()) {
            co_await DriveLine();
            co_return;
        }
        // The scene's controller hands out the bus in its start step.
        if (!ready()) {
            co_await nextFrame();
            continue;
        }
        // 1. Drive the route (to the pump first when low with no one on board)
        //    until something stops the bus.
        co_await Drive();
        if (!ready()) continue;
        if (gameManager->Picking || gameManager->Dropping) {
            // 2. A stop: open the door, wait while they board or alight, close
            //    it or collect the reward.
            co_await ServeStop();
        } else if (fuelDialogue()) {
            // 3. The pump: engine off, a fill, engine on.
            co_await Refuel();
        } else if (levelComplete()) {
            // 4. The level-complete panel: collect and go on.
            co_await Collect();
        }
    }
}

Sequence Autopilot::Drive() {
    stuckTimer_ = 0.f;
    while (!stopped()) {
        const float dt = float(Time::deltaTime());
        if (dt > 0.f) {  // not paused
            engineCooldown_ = std::max(0.f, engineCooldown_ - dt);
            VehicleController* v = vehicle();
            // An empty tank stalls the bus for good, wherever it is.
            if (!(v->fuel > 0.f)) {
                ++totals().ranDry;
                co_await StartAfresh("out of fuel");
                continue;
            }
            // Low with no one on board and no station left to serve.
            if (lowOnFuel() && !carrying() && !fuelStop()) {
                co_await StartAfresh("low on fuel and the fuel station has served");
                continue;
            }
            if (!v->engineRunning() && engineCooldown_ <= 0.f) {
                pressButtonOn(gameManager->StartEngineBtn.get());
                engineCooldown_ = 1.f;
            }
            if (!steer(dt)) co_await BackOff();
        }
        co_await nextFrame();
    }
}

Sequence Autopilot::ServeStop() {
    GameManager& gm = *gameManager;
    dropping_ = gm.Dropping;
    if (dropping_) {
        Player* player = gm.Bus->getComponent<Player>();
        auto* data = player && player->dropOffPoint
                         ? player->dropOffPoint->getComponent<DropPassengerData>()
                         : nullptr;
        expectedReward_ = data ? data->LeveReward : 0;
        cashBefore_ = storedCash();
        finesBefore_ = RuleBook::totals().taken;
    }
    hold(0.f, 0.f, 1.f);
    setStage(dropping_ ? "arrived-drop" : "arrived-pick");
    // 1. Let the bus settle into the stop.
    co_await wait(stopSettle);
    // 2. Open the door: the boarding or the alighting plays out.
    while (!pressButtonOn(gm.DoorOpenBTn.get())) {
        if (!gm.Picking && !gm.Dropping) co_return;
        co_await nextFrame();
    }
    setStage(dropping_ ? "alighting" : "boarding");
    // 3. Wait until everyone is on or off.
    while (gm.Picking || gm.Dropping) co_await nextFrame();
    // 4. Off at the drop-off: collect the reward.
    if (levelComplete()) {
        setStage("level-complete");
        co_await Collect();
        co_return;
    }
    // 5. On board: close the door and drive on to the drop-off.
    ++totals().boardings;
    plannedFor_ = nullptr;
    pressButtonOn(gm.DoorCloseBTn.get());
    setStage("to-drop");
}

Sequence Autopilot::Collect() {
    GameManager& gm = *gameManager;
    hold(0.f, 0.f, 1.f);
    // 1. Look at the panel while the reward counts into the cash.
    co_await wait(continueDelay);
    while (Coin_Counter::Instance && Coin_Counter::Instance->counting()) co_await nextFrame();
    // 2. The books: a drop-off pays its reward once.
    if (dropping_) {
        // A fine charged meanwhile is not the stop's doing.
        const int paid = storedCash() - cashBefore_ + int(RuleBook::totals().taken - finesBefore_);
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
    // 3. Continue, door closed, on to the next pick-up.
    pressButtonOn(gm.Completepanel ? findButton(*gm.Completepanel, "Continue") : nullptr);
    pressButtonOn(gm.DoorCloseBTn.get());
    plannedFor_ = nullptr;
    stage = "continue";
    char done[80];
    std::snprintf(done, sizeof done, "Autopilot: mission %d complete, fuel %.1f", totals().missions,
                  double(vehicle()->fuel));
    Log::info(done);
}

Sequence Autopilot::Refuel() {
    GameManager& gm = *gameManager;
    VehicleController& v = *vehicle();
    const int cashBefore = storedCash();
    const long long finesBefore = RuleBook::totals().taken;
    const float fuelBefore = v.fuel;
    const double began = Time::time();
    hold(0.f, 0.f, 1.f);
    setStage("refuelling");
    // 1. Stand while the station pulls the bus onto the forecourt.
    co_await wait(1.0);
    // 2. Engine off, as the station asks.
    if (gm.TurnEngineOffInstruction && gm.TurnEngineOffInstruction->activeSelf()) {
        pressButtonOn(findButton(*gm.TurnEngineOffInstruction, "SwitchedOff"));
        co_await nextFrame();
    }
    // 3. Three times the fuel in the tank (without that button, none).
    if (gm.FuelPanel && gm.FuelPanel->activeSelf() &&
        !pressButtonOn(findButton(*gm.FuelPanel, "FillTriple")))
        pressButtonOn(findButton(*gm.FuelPanel, "Close"));
    // 4. Wait for the gauge and for the engine button to come back.
    for (;;) {
        const double waited = Time::time() - began;
        const bool filled = v.fuel > fuelBefore + 1.f;
        const bool handedBack = gm.StartEngineBtn && gm.StartEngineBtn->activeSelf();
        if ((filled && handedBack && waited > 12.0) || waited > 30.0) break;
        co_await nextFrame();
    }
    // 5. Engine on, and on with the missions.
    ++totals().refuels;
    totals().fuelSpent += cashBefore - storedCash() - (RuleBook::totals().taken - finesBefore);
    if (!v.engineRunning()) pressButtonOn(gm.StartEngineBtn.get());
    plannedFor_ = nullptr;
    stage = "refuelled";
}

Sequence Autopilot::BackOff() {
    const glm::vec3 at = line_ ? line_->driven()->position() : gameManager->Bus->position();
    char where[96];
    std::snprintf(where, sizeof where, "Autopilot: backing off at %.0f, %.0f", double(at.x),
                  double(at.z));
    Log::info(where);
    ++totals().stuckRecoveries;
    plannedFor_ = nullptr;
    const double until = Time::time() + kBackOff;
    TrafficSystem* traffic = TrafficSystem::of(scene());
    while (Time::time() < until && !(line_ ? line_->atStop : stopped())) {
        // Never back into a car standing behind; one that stands there for
        // the bus long enough makes room.
        if (traffic && !traffic->clearBehind(2.5f)) {
            traffic->askRoomBehind(2.5f);
            hold(0.f, 0.f, 1.f);
        } else
            hold(-0.7f, -lastSteer_, 0.f);
        co_await nextFrame();
    }
}

Sequence Autopilot::StartAfresh(std::string why) {
    GameManager& gm = *gameManager;
    hold(0.f, 0.f, 1.f);
    Log::info("Autopilot: " + why + "; restarting the level");
    setStage("restarting");
    ++totals().restarts;
    // 1. Pause, which brings up the restart button.
    pressButtonOn(scene().find("PauseBtn"));
    co_await waitRealtime(0.5);
    // 2. Restart: the level loads afresh a moment later, with a full tank and
    //    a station that serves again, and this sequence ends with the scene.
    if (!gm.PausePanel || !pressButtonOn(findButton(*gm.PausePanel, "Restart")))
        Log::warning("Autopilot: the restart button could not be pressed");
    co_await waitRealtime(10.0);
    Log::warning("Autopilot: the level did not restart");
}

// ---- what it sees ----------------------------------------------------------------

bool Autopilot::ready() const {
    const GameManager* gm = gameManager.get();
    return gm && gm->Bus && gm->Bus->getComponent<VehicleController>();
}

VehicleController* Autopilot::vehicle() const {
    return gameManager->Bus->getComponent<VehicleController>();
}

bool Autopilot::fuelDialogue() const {
    const GameManager& gm = *gameManager;
    return (gm.TurnEngineOffInstruction && gm.TurnEngineOffInstruction->activeSelf()) ||
           (gm.FuelPanel && gm.FuelPanel->activeSelf());
}

bool Autopilot::levelComplete() const {
    return gameManager->Completepanel && gameManager->Completepanel->activeSelf();
}

bool Autopilot::stopped() const {
    return !ready() || gameManager->Picking || gameManager->Dropping || fuelDialogue() ||
           levelComplete();
}

bool Autopilot::carrying() const {
    // The pick points are hidden from boarding until the drop-off.
    for (auto& p : gameManager->PickPooints)
        if (p && p->activeSelf()) return false;
    return true;
}

bool Autopilot::lowOnFuel() const {
    return vehicle()->fuel < refuelBelow;
}

SceneObject* Autopilot::fuelStop() const {
    for (SceneObject* o : scene().findAllWithTag("ReFillFuel"))
        if (o->activeInHierarchy()) return o;
    return nullptr;
}

// ---- at the wheel ------------------------------------------------------------------

bool Autopilot::steer(float dt) {
    GameManager& gm = *gameManager;
    SceneObject& bus = *gm.Bus;
    VehicleController& v = *vehicle();
    RouteGuide* guide = gm.routeGuide.get();
    if (!guide || !guide->destination || guide->route().size() < 2) {
        hold(0.f, 0.f, 1.f);
        return true;
    }
    if (stage == "idle" || stage == "continue")
        setStage(gm.PickPooints.empty() ? "driving" : "to-pick");

    SceneObject* heading = guide->destination.get();
    if (!gm.Picking && !gm.Dropping && !carrying() && lowOnFuel())
        if (SceneObject* pump = fuelStop()) heading = pump;
    if (plannedFor_.get() != heading) plan(*heading);

    const nav::Pose pose{bus.position(), bus.forward()};
    if (glm::length(nav::flat(pose.forward)) < 0.01f) return true;
    // By the rules of the road: stopped at red, behind the car ahead, before
    // someone crossing.
    waitingFor.clear();
    follower_.speedCap = std::numeric_limits<float>::infinity();
    bool standoff = false;
    if (TrafficSystem* traffic = TrafficSystem::of(scene())) {
        const TrafficSystem::Advice advice = traffic->adviseDriver(
            follower_.path(), pose.position, v.speed(), traffic->busLength * 0.5f,
            line_ != nullptr);
        if (advice.stopIn >= 0.f)
            follower_.stopAhead(advice.stopIn);
        else
            follower_.clearStop();
        follower_.speedCap = advice.speedCap;
        waitingFor = advice.why;
        standoff = advice.standoff;
    }
    // Stopped nose to nose with a car that waits for the bus in turn: backing
    // off a little lets one of them by.
    closeWaitSeconds_ = standoff && std::abs(v.speed()) < 1.f ? closeWaitSeconds_ + dt : 0.f;
    if (closeWaitSeconds_ > kDeadlocked) {
        closeWaitSeconds_ = 0.f;
        return false;
    }
    const nav::PathFollower::Command c = follow(pose, v);
    hold(c.pedals.throttle, c.steer, c.pedals.brake);
    return stillGoing(c, c.pedals.throttle, v, dt);
}

nav::PathFollower::Command Autopilot::follow(const nav::Pose& pose, const VehicleController& v) {
    nav::PathFollower::Settings& s = follower_.settings;
    s.cruiseSpeed = cruiseSpeed;
    s.turnSpeed = turnSpeed;
    s.arrivalSpeed = approachSpeed;
    // A line's path has its corners rounded to the bus's turning circle, and
    // the rear axle held on that arc keeps the bus clear of the kerb. The
    // missions' path turns square at the junction's corner: steered from the
    // rear axle there, the front swings out over the far side of the street.
    s.rearAxleBehind = line_ ? kRearAxleBehind : 0.f;
    // The wheels turn less at speed, as the vehicle's own steering does.
    const float speed = v.speed();
    return follower_.step(pose, speed, v.steerLock(speed));
}

bool Autopilot::stillGoing(const nav::PathFollower::Command& c, float throttle,
                           const VehicleController& v, float dt) {
    lastSteer_ = c.steer;
    if (c.offPath > kOffRoute) plannedFor_ = nullptr;
    if (throttle > 0.5f && std::abs(v.speed()) < 1.5f && v.engineRunning())
        stuckTimer_ += dt;
    else
        stuckTimer_ = 0.f;
    if (stuckTimer_ > kWedged) {
        stuckTimer_ = 0.f;
        return false;
    }
    return true;
}

void Autopilot::plan(SceneObject& destination) {
    plannedFor_ = Ref<SceneObject>(&destination);
    SceneObject& bus = *gameManager->Bus;
    const nav::Pose pose{bus.position(), bus.forward()};
    const RoadGraph& roads = gameManager->routeGuide->roads();
    std::vector<glm::vec3> way =
        nav::offsetPath(nav::routeAhead(roads, pose, destination.position()), laneOffset);
    if (const TrafficSystem* traffic = TrafficSystem::of(scene())) way = traffic->followLanes(way);
    follower_.setPath(std::move(way));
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

// ---- a line shift ------------------------------------------------------------------

Sequence Autopilot::DriveLine() {
    line_ = Ref<LineService>(LineService::running());
    setStage("line");
    while (line_ && !line_->finished) {
        SceneObject* bay = line_->nextBay();
        VehicleController* v = lineVehicle();
        if (!bay || !v) {
            co_await nextFrame();
            continue;
        }
        // 1. Drive to the bay and come to a stand in it.
        const Ref<SceneObject> target(bay);
        setStage("to-stop");
        plannedFor_ = nullptr;
        stuckTimer_ = 0.f;
        while (line_ && !line_->finished && line_->nextBay() == target.get() && !line_->atStop) {
            const float dt = float(Time::deltaTime());
            if (dt > 0.f) {
                engineCooldown_ = std::max(0.f, engineCooldown_ - dt);
                if (!v->engineRunning() && engineCooldown_ <= 0.f) {
                    if (controllerRunning())
                        pressButtonOn(gameManager->StartEngineBtn.get());
                    else
                        v->setEngineRunning(true);
                    engineCooldown_ = 1.f;
                }
                if (standingInBay(*target)) {
                    hold(0.f, 0.f, 1.f);
                    // In a trial the service notes the stand by itself.
                    if (!line_->measuring) break;
                } else if (!steerToBay(*target, dt)) {
                    co_await BackOff();
                }
            }
            co_await nextFrame();
        }
        if (!line_ || line_->finished) break;
        if (line_->measuring || line_->nextBay() != target.get()) continue;
        // 2. Serve the stop.
        co_await ServeLineStop();
    }
    hold(0.f, 0.f, 1.f);
    setStage("shift-complete");
}

Sequence Autopilot::ServeLineStop() {
    hold(0.f, 0.f, 1.f);
    setStage("at-stop");
    // 1. Let the bus settle, then open the door.
    co_await wait(stopSettle * 0.6);
    setLineDoor(true);
    // 2. Wait while they get off and on.
    const double opened = Time::time();
    while (line_ && !line_->atStop && Time::time() - opened < 3.0) co_await nextFrame();
    setStage("serving");
    while (line_ && line_->exchanging) co_await nextFrame();
    if (!line_ || line_->finished) co_return;
    // 3. Never before the due time: leaving early costs twice as much as late.
    while (line_ && line_->atStop && line_->secondsToDue() > 0.f) co_await nextFrame();
    // 4. Door closed, and on.
    setLineDoor(false);
    plannedFor_ = nullptr;
    co_await nextFrame();
}

bool Autopilot::steerToBay(SceneObject& bay, float dt) {
    SceneObject& bus = *line_->driven();
    VehicleController& v = *lineVehicle();
    if (plannedFor_.get() != &bay) {
        plannedFor_ = Ref<SceneObject>(&bay);
        follower_.setPath(routeIntoBay(bay));
        bayStopAsked_ = false;
        lastRemaining_ = 1e9f;
    }
    const nav::Pose pose{bus.position(), bus.forward()};
    if (glm::length(nav::flat(pose.forward)) < 0.01f) return true;
    // Braking for the bay aims at the end of the path: the bus where the
    // stop's pose puts it, the door at the mark.
    if (!bayStopAsked_ && lastRemaining_ < 90.f) {
        follower_.stopAhead(lastRemaining_ + follower_.settings.stopMargin);
        bayStopAsked_ = true;
    }
    const float speed = v.speed();
    // A bend of many short legs (the ring road's) as slowly as the right
    // angle it adds up to, so that standing riders keep their feet.
    const float bend =
        nav::turnAhead(follower_.path(), nav::closestPoint(follower_.path(), pose.position), 45.f);
    follower_.speedCap = nav::bendSpeed(bend, cruiseSpeed, turnSpeed);
    // By the rules of the road, as on a mission: stopped at red, behind the
    // car ahead, before someone crossing. The follower keeps the bay's stop;
    // the traffic's is braked for below, with the line's own pedals.
    waitingFor.clear();
    float trafficStop = -1.f;
    if (TrafficSystem* traffic = TrafficSystem::of(scene())) {
        const TrafficSystem::Advice advice = traffic->adviseDriver(
            follower_.path(), pose.position, speed, traffic->busLength * 0.5f,
            line_ != nullptr);
        trafficStop = advice.stopIn;
        follower_.speedCap = std::min(follower_.speedCap, advice.speedCap);
        waitingFor = advice.why;
    }
    // Someone on the road who stopped for the bus waits for it as long as it
    // waits for them: past them at a walking pace.
    const bool walkerAhead = waitingFor == "someone in the way";
    walkerWaitSeconds_ = walkerAhead && std::abs(speed) < 1.f ? walkerWaitSeconds_ + dt : 0.f;
    if (walkerWaitSeconds_ > kDeadlocked) walkerWaitSeconds_ = 0.f, edgePastSeconds_ = 4.f;
    edgePastSeconds_ = std::max(0.f, edgePastSeconds_ - dt);
    if (walkerAhead && edgePastSeconds_ > 0.f) {
        trafficStop = -1.f;
        follower_.speedCap = std::min(follower_.speedCap, kEdgePastKmh);
    }
    // Nose to nose with a car that waits for the bus in turn: backing off a
    // little lets one of them by.
    closeWaitSeconds_ =
        waitingFor == "a car close by" && std::abs(speed) < 1.f ? closeWaitSeconds_ + dt : 0.f;
    if (closeWaitSeconds_ > kDeadlocked) {
        closeWaitSeconds_ = 0.f;
        return false;
    }
    const nav::PathFollower::Command c = follow(pose, v);
    lastRemaining_ = c.remaining;
    // The nearest place to be stopped at: the bay's mark or the traffic's.
    float stopIn = bayStopAsked_ ? c.remaining : -1.f;
    const bool forTraffic = trafficStop >= 0.f && (stopIn < 0.f || trafficStop < stopIn);
    if (forTraffic) stopIn = trafficStop;
    // Speed kept to the target by gentle pedals: braking starts as soon as
    // the bus is over it, never harder than standing riders take, and the
    // last metres to a speed the bus can lose before the mark.
    float target = c.targetSpeed;
    if (forTraffic)
        target = std::min(target, nav::stoppingSpeed(stopIn - 0.3f, 1.2f) * 3.6f);
    else if (stopIn >= 0.f && stopIn < 30.f)
        target = std::min(target, nav::stoppingSpeed(stopIn - 0.3f, 0.9f) * 3.6f);
    float throttle = c.pedals.throttle, brake = 0.f;
    if (speed > target + 1.f) {
        throttle = 0.f;
        brake = std::clamp((speed - target - 1.f) * 0.06f, 0.05f, kLineBrake);
    } else if (speed > target) {
        throttle = 0.f;
    } else {
        throttle = std::clamp((target - speed) * 0.12f + 0.15f, 0.f, 1.f);
    }
    // Into the bay: the braking that stops the bus at the mark, asked for
    // afresh each frame, so that it eases off as the bus comes to rest.
    const float mps = std::max(0.f, speed) / 3.6f;
    const float need = stopIn >= 0.f ? mps * mps / (2.f * std::max(0.05f, stopIn - 0.3f)) : 0.f;
    const bool finalMetres = stopIn >= 0.f && stopIn < 12.f;
    if (finalMetres) {
        throttle = mps < 0.8f && stopIn > 1.2f ? 0.12f : 0.f;
        brake = throttle > 0.f ? 0.f : std::clamp(need / kFullBrake * 1.15f, 0.f, 0.6f);
        if (stopIn < 0.4f || (mps < 0.15f && stopIn < 1.2f)) throttle = 0.f, brake = 1.f;
    }
    // A car pulling in or a light changing close ahead: as hard as it takes,
    // a jolt being better than a crash or a red light.
    const bool sudden = forTraffic && need > kLineSuddenStop;
    if (sudden) throttle = 0.f, brake = std::max(brake, std::min(1.f, need / kFullBrake * 1.15f));
    // Pedals pressed and let go gradually: the riders feel every jolt.
    // Letting go of the throttle is never what jolts them.
    const float step = kPedalRate * dt;
    lineThrottle_ += std::clamp(throttle - lineThrottle_, -4.f * step, step);
    lineBrake_ += std::clamp(brake - lineBrake_, -step, step);
    if (finalMetres || sudden) lineBrake_ = std::max(lineBrake_, brake);
    if (brake >= 1.f && std::abs(speed) < 1.f) lineBrake_ = 1.f;
    throttle = lineThrottle_;
    brake = lineBrake_;
    hold(throttle, c.steer, brake);
    return stillGoing(c, throttle, v, dt);
}

std::vector<glm::vec3> Autopilot::routeIntoBay(const SceneObject& bay) const {
    SceneObject& bus = *line_->driven();
    const nav::Pose pose{bus.position(), bus.forward()};
    const glm::vec3 goal = bay.position();
    glm::vec3 along = nav::flat(bay.forward());
    along = glm::length(along) > 0.01f ? glm::normalize(along) : glm::vec3(0, 0, 1);
    // Already on the bay's street, behind it and facing its way: straight in.
    const glm::vec3 to = nav::flat(goal - pose.position);
    const glm::vec3 heading = nav::flat(pose.forward);
    const float ahead = glm::dot(to, along);
    const float aside = glm::length(to - along * ahead);
    if (ahead > 0.f && ahead < 120.f && aside < 4.f && glm::length(heading) > 0.01f &&
        glm::dot(glm::normalize(heading), along) > 0.8f)
        return {pose.position, goal};
    RouteGuide* guide = line_->guide();
    if (!guide) return {pose.position, goal};
    // Otherwise by the roads, coming into the bay's street at the junction
    // behind it, so that the door is on the kerb's side.
    std::vector<glm::vec3> route = bayRoute(guide->roads(), pose, goal, along);
    if (route.empty()) route = nav::routeAhead(guide->roads(), pose, goal);
    // Corners rounded as a bus driver takes them, starting the turn early
    // rather than swinging out onto the pavement after it.
    std::vector<glm::vec3> way = nav::offsetPath(route, laneOffset);
    // With traffic about, left turns by the lanes' own turns, which the cars
    // know to give way to.
    if (const TrafficSystem* traffic = TrafficSystem::of(scene())) way = traffic->followLanes(way);
    return nav::roundCorners(way, kLineTurnRadius, 1.5f, kLineLeftTurnRadius);
}

bool Autopilot::standingInBay(const SceneObject& bay) const {
    const VehicleController* v = lineVehicle();
    if (!v || !line_ || !line_->driven()) return false;
    const float d = glm::length(nav::flat(line_->driven()->position() - bay.position()));
    // At the end of the path the bus is as far in as it gets.
    return std::abs(v->speed()) < 0.5f &&
           (d < 2.5f || (bayStopAsked_ && lastRemaining_ < 1.f && d < 8.f));
}

VehicleController* Autopilot::lineVehicle() const {
    SceneObject* bus = line_ ? line_->driven() : nullptr;
    return bus ? bus->getComponent<VehicleController>() : nullptr;
}

bool Autopilot::controllerRunning() const {
    return gameManager && gameManager->isActiveAndEnabled() && gameManager->Bus;
}

void Autopilot::setLineDoor(bool open) {
    if (controllerRunning()) {
        pressButtonOn(open ? gameManager->DoorOpenBTn.get() : gameManager->DoorCloseBTn.get());
        return;
    }
    SceneObject* bus = line_ ? line_->driven() : nullptr;
    if (Player* player = bus ? bus->getComponent<Player>() : nullptr)
        if (player->Door) player->Door->SetBool("Open", open);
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
        .readOnly(BUSLINE_MEMBER(waitingFor))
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
        // A machine without headless OpenGL has nothing to take either; a shot
        // that was taken but not written whole fails the line.
        if (err.rfind("no headless OpenGL", 0) == 0) {
            Log::warning("screenshot " + call.args[0].text + ": " + err);
            return {};
        }
        return err;
    });
    return true;
}();

}  // namespace busline
