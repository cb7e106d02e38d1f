/*
 * Runs one shift of a bus line: it builds the line's bays in the city, follows the bus from stop
 * to stop, moves riders off and on, and turns the run into fares, scores and a saved best. awake()
 * does the set-up, and update() then watches comfort, then the stops, then refreshes scores and
 * HUD. arrive() and depart() carry the state forward through nextStop and atStop, while the
 * Exchange() sequence runs between them and finish() closes the shift. With `measuring` set, the
 * same code drives trialStops without riders or scores and notes arrival times and distance
 * instead.
 */
#include "line/LineService.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include "core/SceneNames.h"
#include "economy/Coin_Counter.h"
#include "gameplay/GameManager.h"
#include "gameplay/PIckPassengerData.h"
#include "gameplay/DropPassengerData.h"
#include "gameplay/PassengersPath.h"
#include "gameplay/Player.h"
#include "line/BusLine.h"
#include "line/LineNetwork.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "platform/anim/Animator.h"
#include "platform/graphics/Graphics.h"
#include "platform/nav/RouteGuide.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/VehicleController.h"
#include "world/CityGenerator.h"

namespace busline {

namespace {

// Kept outside the scene's objects, so the choice of line outlives a scene load. Empty means that
// an ordinary service does nothing in awake().
std::optional<int> gRequest;

// Below this the bus counts as standing and may arrive. The charge for opening the door on the
// move starts above 3 km/h, so between the two an open door neither arrives nor costs.
constexpr float kStandingKmh = 1.f;
// The walkers a stop's template holds: more riders than this are counted but
// not all seen.
constexpr float kSmoothing = 0.2f;  // seconds: accelerations read through a low-pass filter

glm::quat yawRotation(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0));
}

// Drops the height, so distances and headings are taken along the ground and the door's height
// above the mark does not count.
glm::vec3 flat(glm::vec3 v) {
    v.y = 0.f;
    return v;
}

std::string signedSeconds(double s) {
    const long r = std::lround(s);
    return (r < 0 ? "" : "+") + std::to_string(r);
}

// Shows the first `count` children of a group and hides the rest.
void showFirst(SceneObject* group, int count) {
    // The groups come from templates that may lack them, so a null group is accepted. With 4
    // children and a count of 2, the first two show; a count above 4 shows all four.
    if (!group) return;
    int i = 0;
    for (SceneObject* c : group->children()) c->setActive(i++ < count);
}

}  // namespace

// Has to be set before the service wakes, because awake() looks at it once. It is read without
// being cleared, so reloading the scene starts the same line again.
void LineService::request(int index) {
    gRequest = index;
}
void LineService::clearRequest() {
    gRequest.reset();
}
std::optional<int> LineService::requested() {
    return gRequest;
}

// An idle service, or one whose set-up failed, has no bays and is passed over. A finished shift
// keeps its bays and still counts as running.
LineService* LineService::running() {
    if (!Engine::exists()) return nullptr;
    for (LineService* s : Engine::current().scene().componentsOfType<LineService>())
        if (s->isActiveAndEnabled() && !s->bays_.empty()) return s;
    return nullptr;
}

// ---- set-up ------------------------------------------------------------------------

void LineService::awake() {
    // A trial needs no request, since its stops come from trialStops.
    if (!measuring) {
        if (!gRequest) return;
        lineIndex = *gRequest;
    }
    // Enabled before setUp(), since fail() switches the component off; the other way round a
    // failed service would be switched on again.
    setEnabled(true);
    if (!setUp()) return;
    // shiftSeconds counts from started_, so the due times of the timetable are seconds since this
    // moment.
    started_ = legStarted_ = Time::time();
    if (!measuring) Log::info("Line " + std::to_string(lineNumber) + " started");
}

// Notes what the rule book already held, so recomputeScores() charges this shift with the
// difference alone. The lookup gives -1 without a rule book, which the max turns into 0.
void LineService::start() {
    finesAtStart_ = std::max(0.0, ruleFines());
    paidAtStart_ = std::max(0.0, ruleBookField("chargedAmount"));
}

// Checks everything first and builds afterwards, so a failure leaves no bays behind. The later
// order matters too: buildBays() reads names_ and waiting, and placing the bus and setting the
// route both read bays_.
bool LineService::setUp() {
    if (!bus || !bus->getComponent<VehicleController>() || !city) {
        fail("the scene has no bus or no city");
        return false;
    }
    // The stop numbers of a line are indices into this list, so it has to come from the same city
    // plan the line was made for.
    const std::vector<CityStop> all = cityStops(city->plan());
    std::vector<int> stopsOfLine;
    glm::vec4 colour(1.f);
    if (measuring) {
        stopsOfLine = trialStops;
    } else {
        // The network must have built its lines before one can be asked for; a failed build and an
        // unknown index end the same way.
        BusLine* line = network && network->Build() ? network->line(lineIndex) : nullptr;
        if (!line) {
            fail(LineNetwork::kNoLine);
            return false;
        }
        stopsOfLine = line->stops;
        due_ = line->dueSeconds;
        names_ = line->stopNames;
        lineNumber = line->number;
        colour = line->colour;
        if (lineBadge) lineBadge->color = colour;
    }
    // A shift needs a start and an end, and one due time per stop because dueAt() is indexed by
    // stop. A trial is exempt from the second check: it has no timetable.
    if (stopsOfLine.size() < 2 || (!measuring && due_.size() != stopsOfLine.size())) {
        fail("the line has no timetable");
        return false;
    }
    for (int s : stopsOfLine)
        if (s < 0 || size_t(s) >= all.size()) {
            fail("the line names a stop the city does not have");
            return false;
        }
    const int n = int(stopsOfLine.size());
    // Makes names_ as long as the line. Names that were absent become empty, and buildBays() puts
    // "Stop 3" and the like in their place.
    names_.resize(size_t(n));
    if (!measuring) {
        // The same city seed and line number give the same riders on every run. The step through
        // uint32_t keeps a negative seed from filling the upper 32 bits: -1 becomes 4294967295.
        riders_ = lineRiders(uint64_t(uint32_t(network->resolvedSeed())), lineNumber, n,
                             network->maxWaiting);
        // aboard_ runs parallel to riders_, while waiting is counted per stop: riders from stops
        // 0, 0 and 1 on a line of three give 2, 1, 0.
        aboard_.assign(riders_.size(), false);
        waiting.assign(size_t(n), 0);
        for (const Rider& r : riders_) ++waiting[size_t(r.from)];
    }
    std::vector<CityStop> lineStops;
    for (int s : stopsOfLine) lineStops.push_back(all[size_t(s)]);
    hideMissionPoints();
    buildBays(lineStops);
    placeBusAtFirstStop();
    routeToNext();
    if (hud && !measuring) hud->setActive(true);
    if (report) report->setActive(false);
    refreshHud();
    return true;
}

// Called from setUp() while bays_ is still empty, so update() has nothing to work on. A failed
// trial stays in its scene; a shift leaves it.
void LineService::fail(const std::string& why) {
    Log::warning("Line service: " + why);
    setEnabled(false);
    if (measuring) return;
    // A shift that cannot run goes back to the menu, which says why.
    clearRequest();
    SceneManager::LoadScene(SceneNames::MainMenu);
}

// Clears the mission's own points out of the way, first those the GameManager lists, then those
// found by name below `stops`.
void LineService::hideMissionPoints() {
    if (GameManager* gm = gameManager.get()) {
        for (auto& p : gm->PickPooints)
            if (p) p->setActive(false);
        for (auto& p : gm->DropPoints)
            if (p) p->setActive(false);
    }
    if (!stops) return;
    for (SceneObject* c : stops->children()) {
        const std::string& n = c->name();
        // rfind() from position 0 matches at the start alone: "PickPoint3" is hidden,
        // "OldPickPoint" is not.
        for (const char* prefix : {"PickPoint", "DropPoint", "PickHud", "DropHud"})
            if (n.rfind(prefix, 0) == 0) c->setActive(false);
    }
}

// Makes one bay per stop in the order served, so the same index k fits bays_, names_, waiting and
// due_. For a trial a bay is just its root and mark, with no paint or people.
void LineService::buildBays(const std::vector<CityStop>& lineStops) {
    SceneObject& root = scene().createObject("Line");
    SceneObject& busObject = *bus;
    // Where the door sits on the bus: the mark lies there when the bus stands
    // where the stop's pose puts it.
    glm::vec3 doorLocal(0.f);
    // Undoing the bus's rotation turns the door's world offset into the bus's own frame, so it can
    // be applied to the pose of any stop. Without a door object it stays zero, which agrees with
    // doorDistanceTo() measuring from the bus itself.
    if (busDoor)
        doorLocal =
            glm::inverse(busObject.rotation()) * (busDoor->position() - busObject.position());
    Player* player = busObject.getComponent<Player>();
    SceneObject* seats = player ? player->SitPassenger.get() : nullptr;
    bays_.clear();
    for (size_t k = 0; k < lineStops.size(); ++k) {
        const CityPose& pose = lineStops[k].pose;
        const glm::quat rot = yawRotation(pose.yaw);
        // Named after the stop: the route readout shows the destination's name.
        const std::string name =
            k < names_.size() && !names_[k].empty() ? names_[k] : "Stop " + std::to_string(k + 1);
        SceneObject& bayRoot = scene().createObject(name, &root);
        bayRoot.setPosition(pose.position);
        bayRoot.setRotation(rot);
        Bay bay;
        bay.root = Ref<SceneObject>(&bayRoot);
        // The door offset turned into the stop's direction. For an offset of (1, 0, 2) and a stop
        // at (50, 0, 30), a yaw of 0 puts the mark at (51, 0, 32) and a yaw of 90 at (52, 0, 29).
        bay.mark = pose.position + rot * doorLocal;
        if (!measuring) {
            // The bay: a kerb line along the stop and a bar across where the
            // door should stand.
            auto paint = [&](const char* name, glm::vec3 at, glm::vec3 size) {
                SceneObject& o = scene().createObject(name, &bayRoot);
                o.setLocalPosition(at);
                auto* mr = o.addComponent<MeshRenderer>();
                mr->setMesh("box");
                mr->setMeshSize(size);
                mr->setMaterials({"RoadLine"});
            };
            // A height local to the bay root, which sits at the stop's pose: the paint ends up
            // 0.02 above the level that lies kPointHeight below it.
            const float road = 0.02f - CityPlan::kPointHeight;
            paint("BayLine", {CityPlan::kLaneOffset - 0.35f, road, 0.f}, {0.2f, 0.01f, 15.f});
            paint("BayMark", {doorLocal.x, road, doorLocal.z}, {1.6f, 0.01f, 0.35f});
            if (pickPointTemplate) {
                SceneObject& people =
                    scene().instantiate(*pickPointTemplate, pose.position, rot, &bayRoot);
                // The copy is stripped of the mission point's tag, box collider and marker and
                // serves as scenery; arrivals are judged in watchStops() by door, speed and
                // distance.
                people.setName("Waiting");
                people.setTag("Untagged");
                // The template itself may be switched off, for instance by hideMissionPoints(), so
                // the copy is switched on explicitly.
                people.setActive(true);
                if (auto* zone = people.getComponent<BoxCollider>()) scene().destroy(*zone);
                if (SceneObject* marker = people.findChild("Marker")) marker->setActive(false);
                if (auto* data = people.getComponent<PIckPassengerData>()) {
                    bay.idle = data->IdlePersons;
                    bay.boarding = data->PickPassengers;
                }
                // Gives the walkers the seats of this bus, which the template cannot know.
                for (PassengersPath* w : people.getComponentsInChildren<PassengersPath>(true))
                    if (seats) w->passengerSit = Ref<SceneObject>(seats);
                // Shows as many idle figures as riders wait here, as far as the template has them.
                // The boarding group stays hidden until Exchange() swaps the two.
                showFirst(bay.idle.get(), waiting.empty() ? 0 : waiting[k]);
                if (bay.idle) bay.idle->setActive(true);
                if (bay.boarding) bay.boarding->setActive(false);
            }
            if (dropPointTemplate) {
                SceneObject& off =
                    scene().instantiate(*dropPointTemplate, pose.position, rot, &bayRoot);
                off.setName("Alighting");
                off.setTag("Untagged");
                off.setActive(true);
                if (auto* zone = off.getComponent<BoxCollider>()) scene().destroy(*zone);
                for (const char* name : {"Marker", "StopArea"})
                    if (SceneObject* o = off.findChild(name)) o->setActive(false);
                if (auto* data = off.getComponent<DropPassengerData>())
                    bay.alighting = data->PassengerDrop;
                // Hidden until riders get off here; Exchange() then shows as many figures as leave
                // the bus.
                if (bay.alighting) bay.alighting->setActive(false);
            }
        }
        bays_.push_back(std::move(bay));
    }
}

// Stop 0 is served like the others: the bus begins in its bay, but arrival there still waits for
// the door to open.
void LineService::placeBusAtFirstStop() {
    SceneObject& first = *bays_.front().root;
    bus->setPosition(first.position());
    bus->setRotation(first.rotation());
}

// Relies on nextStop and finished being up to date, so callers change those first. A finished
// shift clears the destination, and the guide is started anew in both cases.
void LineService::routeToNext() {
    if (!routeGuide) return;
    if (finished || size_t(nextStop) >= bays_.size()) {
        routeGuide->setDestination(nullptr);
    } else {
        routeGuide->setDestination(bays_[size_t(nextStop)].root.get());
    }
    routeGuide->StartRoute();
}

// ---- the shift -----------------------------------------------------------------------

void LineService::update() {
    if (bays_.empty()) return;
    // Stands before the check for finished, because fares from the last boardings may still be
    // waiting for the coin counter when the shift ends.
    payPending();
    if (finished) return;
    const float dt = float(Time::deltaTime());
    // watchComfort() also divides by dt, so a zero must not get through.
    if (dt <= 0.f) return;  // paused
    shiftSeconds = float(Time::time() - started_);
    VehicleController* v = vehicle();
    if (!v) return;
    if (measuring) {
        const glm::vec3 at = bus->position();
        // Distance counts from the first recorded arrival, so moving about before stop 0 is noted
        // adds nothing. lastPosition_ is updated regardless, which keeps the first counted step
        // from being a jump.
        if (!arrivals.empty()) trialMetres += glm::length(flat(at - lastPosition_));
        lastPosition_ = at;
        // A trial notes the moment the bus stands in each bay and drives on.
        const SceneObject& bay = *bays_[size_t(nextStop)].root;
        // Below 0.5 km/h and within 8 m of the stop is enough; the door plays no part. The next
        // leg begins in the same frame, so the times hold no dwell, as timetable() expects of its
        // driveArrivals.
        if (std::abs(v->speed()) < 0.5f &&
            glm::length(flat(bus->position() - bay.position())) < 8.f) {
            arrivals.push_back(shiftSeconds);
            legStarted_ = Time::time();
            if (size_t(++nextStop) >= bays_.size())
                finished = true;
            else
                routeToNext();
        }
        return;
    }
    watchComfort(dt);
    watchStops();
    recomputeScores();
    refreshHud();
}

// Derives the forces on the riders from frame-to-frame changes of speed and heading, smooths them,
// and adds whatever exceeds the limits to discomfort_, from which recomputeScores() makes the
// comfort score.
void LineService::watchComfort(float dt) {
    const VehicleController& v = *vehicle();
    const float speed = v.speed() / 3.6f;  // m/s
    glm::vec3 forward = flat(bus->forward());
    // A bus pointing almost straight up or down has no heading on the ground, and normalising a
    // vector near zero would spread invalid numbers into the filters.
    if (glm::length(forward) < 1e-4f) return;
    forward = glm::normalize(forward);
    // The first sample has nothing to be compared with; measured against zero it would look like a
    // violent jolt.
    if (!haveMotion_) {
        haveMotion_ = true;
        lastSpeed_ = speed;
        lastForward_ = forward;
        return;
    }
    // From 10 to 9.9 m/s in 0.02 s is -5 m/s²; braking is negative.
    const float longRaw = (speed - lastSpeed_) / dt;
    // Yaw rate times speed: the sideways push in a bend.
    const float turn = std::atan2(lastForward_.x * forward.z - lastForward_.z * forward.x,
                                  glm::dot(lastForward_, forward));
    // At 10 m/s, a heading change of 0.01 rad in 0.02 s gives 5 m/s². The angle is signed, so
    // quick wobbles left and right largely cancel out in the filter.
    const float latRaw = speed * turn / dt;
    // The share of the new reading taken in, fitted to the frame time so that smoothing lasts
    // equally long at different frame rates: about 0.095 at 0.02 s, about 0.63 at 0.2 s.
    const float a = 1.f - std::exp(-dt / kSmoothing);
    // Jerk is the change of the smoothed acceleration, not of the raw one, so the old value is
    // kept before it is overwritten.
    const float before = accelLong_;
    accelLong_ += a * (longRaw - accelLong_);
    accelLat_ += a * (latRaw - accelLat_);
    jerk_ += a * ((accelLong_ - before) / dt - jerk_);
    lastSpeed_ = speed;
    lastForward_ = forward;
    // An empty bus upsets nobody. The filters above have run all the same, so their values are
    // current when the first rider boards.
    if (onBoard <= 0) {
        hardStopping_ = false;
        return;
    }
    // Just the part beyond each limit counts, braking and bends added together: with both limits
    // at 2, readings of -3 and 2.5 give 1.5.
    const float over = std::max(0.f, std::abs(accelLong_) - accelLimit) +
                       std::max(0.f, std::abs(accelLat_) - lateralLimit);
    const float jerkOver = std::max(0.f, std::abs(jerk_) - jerkLimit);
    if (over > 0.f || jerkOver > 0.f) roughSeconds += dt;
    // A rate times dt: discomfort grows with how far and how long the limits are exceeded, not
    // with the number of frames.
    discomfort_ += (over * discomfortScale + jerkOver * jerkScale) * dt;
    // Braking this hard, the riders standing are thrown forward.
    const bool hard = speed > 0.5f && accelLong_ < -hardStopDecel;
    // hardStopping_ remembers the frame before, so one long braking costs once; it has to ease off
    // before another can be counted.
    if (hard && !hardStopping_) {
        discomfort_ += hardStopCost;
        ++hardStops;
        Log::info("Line service: hard stop with " + std::to_string(onBoard) + " on board");
    }
    hardStopping_ = hard;
}

// Drives the stop cycle from the door and the distance to the mark of the next bay. An open door,
// a standing bus and a mark within bayRadius mean arrival; closing the door or leaving the radius
// means departure.
void LineService::watchStops() {
    const bool open = doorOpen();
    const float speed = std::abs(vehicle()->speed());
    // Charged at the moment of opening. Driving on with the door already open adds nothing more
    // here.
    if (open && !doorWasOpen_ && speed > 3.f && onBoard > 0) {
        discomfort_ += movingDoorCost;
        ++doorsOnTheMove;
        Log::info("Line service: door opened on the move");
    }
    const Bay& bay = bays_[size_t(nextStop)];
    const float distance = doorDistanceTo(bay);
    // Needs no fresh opening: a bus that rolls in with its door open arrives once it is slow
    // enough.
    if (open && !atStop && speed < kStandingKmh && distance < bayRadius) {
        arrive();
    } else if (atStop && !open) {
        depart();  // early when not everyone was on yet
    } else if (atStop && distance > bayRadius) {
        depart();  // drove off with the door open
    }
    doorWasOpen_ = open;

    // depart() at the last stop ends the shift, and finish() has then set delaySeconds for good.
    if (finished) return;
    const double now = shiftSeconds;
    const double dueNext = dueAt(nextStop);
    // At a stop the delay runs live and may be negative. Under way it never drops below that of
    // the last departure: after leaving 20 s late the readout stays at 20 until the bus is more
    // than 20 s past the next due time.
    delaySeconds = float(atStop ? now - dueNext : std::max(double(lastDelay_), now - dueNext));
}

void LineService::arrive() {
    atStop = true;
    const int k = nextStop;
    const double delay = shiftSeconds - dueAt(k);
    Log::info("Arrived at stop " + std::to_string(k) + ", delay " + signedSeconds(delay) + " s");
    // Measured once, on arrival; creeping forward afterwards does not change the stop position
    // score.
    doorDistances.push_back(doorDistanceTo(bays_[size_t(k)]));
    // The last stop has no departure to time, so its arrival counts. The other stops get their
    // entry in depart(), which leaves one delay per stop served.
    if (size_t(k) + 1 == bays_.size()) delays.push_back(float(delay));
    // Set before the sequence starts, since Exchange() is what clears it again.
    exchanging = true;
    exchange_ = startSequence(Exchange(k));
}

// Runs over several frames, and depart() may cut it off at a wait. Each rider's bookkeeping
// therefore happens in one piece between waits, never half done.
Sequence LineService::Exchange(int k) {
    const DwellSettings dwell = network ? network->dwell() : DwellSettings{};
    Bay& bay = bays_[size_t(k)];
    // 1. Off: everyone riding to this stop, together.
    int off = 0;
    // Riders are struck off before the wait, so closing the door during alightSeconds does not
    // keep them on the bus.
    for (size_t r = 0; r < riders_.size(); ++r)
        if (aboard_[r] && riders_[r].to == k) {
            aboard_[r] = false;
            ++off;
        }
    if (off > 0) {
        if (bay.alighting) {
            showFirst(bay.alighting.get(), off);
            bay.alighting->setActive(true);
        }
        onBoard -= off;
        co_await wait(dwell.alightSeconds);
    }
    // 2. On: those waiting here, one after another, each with a ticket.
    int boarding = 0;
    // Counted ahead of the loop below, so the whole boarding group appears at once although the
    // tickets are sold one by one.
    for (const Rider& r : riders_)
        if (r.from == k) ++boarding;
    if (boarding > 0) {
        if (bay.idle) bay.idle->setActive(false);
        if (bay.boarding) {
            showFirst(bay.boarding.get(), boarding);
            bay.boarding->setActive(true);
        }
    }
    // The wait comes before the booking, so a rider cut off stays behind without a ticket. With 3
    // waiting, nobody getting off and 2.5 s each, closing the door after 6 s leaves two on board
    // and one at the stop.
    for (size_t r = 0; r < riders_.size(); ++r) {
        if (riders_[r].from != k) continue;
        co_await wait(dwell.boardSeconds);
        aboard_[r] = true;
        --waiting[size_t(k)];
        ++onBoard;
        ++ticketsSold;
        income += fare;
        // income is the running sum for the report; pendingFare_ is the part payPending() has
        // still to hand over.
        pendingFare_ += fare;
    }
    exchanging = false;
    // At the terminus the shift ends once the riders are off, without waiting for the door to
    // close.
    if (size_t(k) + 1 == bays_.size()) finish();
}

void LineService::depart() {
    const int k = nextStop;
    atStop = false;
    // Without this the sequence would go on boarding riders while the bus drives away.
    exchange_.stop();
    exchanging = false;
    // No delay is added here, because arrive() has already recorded the one for the last stop.
    if (size_t(k) + 1 >= bays_.size()) {
        // At the terminus whoever is still on gets off whatever the door does.
        onBoard = 0;
        finish();
        return;
    }
    // Taken while nextStop still names the stop being left. lastDelay_ then becomes the floor for
    // the readout on the way to the next one.
    const double delay = shiftSeconds - dueAt(k);
    delays.push_back(float(delay));
    lastDelay_ = float(delay);
    // Whoever did not get on in time stays behind.
    if (size_t(k) < bays_.size()) {
        Bay& bay = bays_[size_t(k)];
        if (bay.boarding) bay.boarding->setActive(false);
        showFirst(bay.idle.get(), waiting[size_t(k)]);
        if (bay.idle) bay.idle->setActive(waiting[size_t(k)] > 0);
    }
    // Moves on before the route is set, since routeToNext() aims at nextStop.
    ++nextStop;
    legStarted_ = Time::time();
    routeToNext();
    recomputeScores();
}

// Reached from the end of Exchange() or from depart() at the terminus. The scores are brought up
// to date before showReport() saves and prints them, and routeToNext() sees finished and clears
// the guide.
void LineService::finish() {
    finished = true;
    atStop = false;
    delaySeconds = delays.empty() ? 0.f : delays.back();
    recomputeScores();
    routeToNext();
    if (hud) hud->setActive(false);
    showReport();
    Log::info("Shift complete: " + std::to_string(stars) + " stars");
}

// Works everything out afresh from the recorded delays, distances, discomfort and fines, so it can
// be called repeatedly without adding anything twice.
void LineService::recomputeScores() {
    punctuality = float(punctualityScore(std::vector<double>(delays.begin(), delays.end()), {}));
    comfort = std::clamp(100.f - discomfort_, 0.f, 100.f);
    if (doorDistances.empty()) {
        stopPosition = 100.f;
    } else {
        // The mean over the stops reached so far; one stop at 100 and one at 50 give 75.
        double sum = 0.0;
        for (float d : doorDistances) sum += stopPositionScore(d, {});
        stopPosition = float(sum / double(doorDistances.size()));
    }
    const double now = ruleFines();
    // Negative means no readable rule book, which counts as no fines and full marks.
    if (now < 0.0) {
        fines = 0;
        rules = 100.f;
    } else {
        // Counts from the start of the shift: 2 before and 4 now are 2 fines, which at 10
        // finePoints each leave a score of 80.
        fines = int(std::lround(std::max(0.0, now - finesAtStart_)));
        rules = std::clamp(100.f - finePoints * float(fines), 0.f, 100.f);
        // The money charged is for the report; it does not enter the score.
        const double paid = ruleBookField("chargedAmount");
        finesPaid = paid < 0.0 ? 0 : int(std::lround(std::max(0.0, paid - paidAtStart_)));
    }
    total = float(weightedTotal(punctuality, comfort, stopPosition, rules, {}));
    stars = starsFor(total);
}

double LineService::ruleFines() const {
    return ruleBookField("fines");
}

// Returns the first number found under this name on an active component of type RuleBook or one
// derived from it, and -1 when there is none. Callers must treat a negative result as absent, not
// as an amount.
double LineService::ruleBookField(const char* name) const {
    // The city's rule book, where the scene has one: read through the registry
    // so that a city without one simply scores full marks for the rules.
    for (Component* c : scene().components()) {
        if (!c || !c->alive() || !c->isActiveAndEnabled() || !c->type().isA("RuleBook")) continue;
        const FieldInfo* f = c->type().field(name);
        if (!f || !f->get) continue;
        double amount = 0.0;
        if (f->get(*c).toDouble(amount)) return amount;
    }
    return -1.0;
}

// Hands the collected fares over in one sum. While the counter is busy they go on piling up, so
// fares sold during a count are paid together afterwards. Without a counter they go straight into
// the stored cash.
void LineService::payPending() {
    if (pendingFare_ <= 0) return;
    Coin_Counter* counter = Coin_Counter::Instance.get();
    if (counter && counter->counting()) return;
    if (counter) {
        counter->StartCoinAddition(pendingFare_);
    } else {
        SettingsStore& store = SettingsStore::current();
        store.setInt("TotalCash", store.getInt("TotalCash", 0) + pendingFare_);
    }
    pendingFare_ = 0;
}

void LineService::onDestroy() {
    // Fares not yet counted on screen still belong to the player.
    if (pendingFare_ > 0 && !measuring) {
        SettingsStore& store = SettingsStore::current();
        store.setInt("TotalCash", store.getInt("TotalCash", 0) + pendingFare_);
        pendingFare_ = 0;
    }
}

// Called once from setUp() before the first frame and then from update(). A finished shift leaves
// the stop readouts alone.
void LineService::refreshHud() {
    if (measuring) return;
    if (lineNumberText) lineNumberText->text = std::to_string(lineNumber);
    if (finished) return;
    const int n = int(bays_.size());
    if (nextStopText)
        nextStopText->text = names_[size_t(nextStop)] + "  (" + std::to_string(nextStop + 1) + "/" +
                             std::to_string(n) + ")";
    if (dueText) dueText->text = "Due " + formatClock(dueAt(nextStop));
    // Red is more than a minute late, blue more than 5 s early, green in between. An early bus at
    // a stop stays green, as it can still wait for its time; blue under way means it left the last
    // stop too soon.
    if (delayText) {
        delayText->text = formatDelay(delaySeconds);
        if (delaySeconds > 60.f)
            delayText->color = {1.f, 0.42f, 0.36f, 1.f};
        else if (delaySeconds < -5.f && !atStop)
            delayText->color = {0.45f, 0.72f, 1.f, 1.f};
        else
            delayText->color = {0.45f, 0.9f, 0.5f, 1.f};
    }
    if (onBoardText) onBoardText->text = "On board: " + std::to_string(onBoard);
}

void LineService::showReport() {
    // The best result of the line, kept when this one beats it.
    const BestResult now{stars, int(std::lround(total))};
    const std::string key = "LineBest_" + std::to_string(lineNumber);
    SettingsStore& store = SettingsStore::current();
    std::optional<BestResult> best;
    // A saved text that cannot be read counts as no result, so this shift replaces it.
    if (store.hasKey(key)) {
        best = parseBest(store.getString(key));
        if (!best)
            Log::warning("Best result of line " + std::to_string(lineNumber) +
                         " is not readable; ignored");
    }
    // An equal result is no record. Without an earlier best this is true, so `best` holds a value
    // from here on and can be read for the report.
    const bool record = !best || better(now, *best);
    if (record) {
        store.setString(key, formatBest(now));
        // Saved ahead of the check for the report panel, so the record is kept even in a scene
        // without one.
        store.save();
        best = now;
    }
    if (!report) return;
    report->setActive(true);
    auto set = [](const Ref<Text>& t, const std::string& s) {
        if (t) t->text = s;
    };
    const std::string terminus = names_.empty() ? "" : names_.back();
    set(reportTitle, "Line " + std::to_string(lineNumber) + " to " + terminus + ": shift complete");
    set(incomeText,
        "Tickets: " + std::to_string(ticketsSold) + "   Income: " + std::to_string(income));
    set(finesText, "Fines: " + std::to_string(fines) +
                       (finesPaid > 0 ? "  (-" + std::to_string(finesPaid) + ")" : ""));
    // Rounds for display: 87.5 shows as 88.
    auto score = [](float v) { return std::to_string(int(std::lround(v))); };
    set(punctualityText, "Punctuality  " + score(punctuality));
    set(comfortText, "Comfort  " + score(comfort));
    set(stopPositionText, "Stop position  " + score(stopPosition));
    set(rulesText, "Rules  " + score(rules));
    set(starsText, std::to_string(stars) + (stars == 1 ? " star" : " stars") + "  (" +
                       score(total) + " of 100)");
    set(bestText, record ? "New best for this line!"
                         : "Best: " + std::to_string(best->stars) + " stars (" +
                               std::to_string(best->total) + ")");
    if (starsText)
        if (SceneObject* row = starsText->gameObject().findChild("Stars")) {
            // Children without an image are not counted, so with 3 stars the first three images
            // turn white and the others grey.
            int i = 0;
            for (SceneObject* s : row->children())
                if (auto* img = s->getComponent<Image>())
                    img->color = i++ < stars ? glm::vec4(1.f) : glm::vec4(0.35f, 0.37f, 0.42f, 1.f);
        }
    // One value per recorded delay in the order served, labelled from 1 although the stops are
    // counted from 0 inside.
    if (delayChart) {
        delayChart->values = delays;
        delayChart->labels.clear();
        for (size_t k = 0; k < delays.size(); ++k)
            delayChart->labels.push_back(std::to_string(k + 1));
    }
}

// Loads the scene again; the request still stands, so awake() picks the same line.
void LineService::DriveAgain() {
    SceneManager::LoadScene(SceneNames::OpenWorldBus);
}

SceneObject* LineService::nextBay() const {
    if (finished || size_t(nextStop) >= bays_.size()) return nullptr;
    return bays_[size_t(nextStop)].root.get();
}

// Positive while there is time left, the opposite sign of delaySeconds: due at 120 with 90 s gone
// gives 30. It is 0 when finished or without a timetable.
float LineService::secondsToDue() const {
    if (finished || due_.empty()) return 0.f;
    return float(dueAt(nextStop)) - shiftSeconds;
}

// Reads the "Open" switch of the door, not how far it has moved. A bus without a player or door
// counts as closed and so can never arrive.
bool LineService::doorOpen() const {
    const Player* player = bus ? bus->getComponent<Player>() : nullptr;
    return player && player->Door && player->Door->GetBool("Open");
}

// Ground distance from the door to the bay's mark. The fallback to the bus position matches the
// zero door offset in buildBays(), so both ends use the same point.
float LineService::doorDistanceTo(const Bay& bay) const {
    const glm::vec3 door = busDoor ? busDoor->position() : bus->position();
    return glm::length(flat(door - bay.mark));
}

VehicleController* LineService::vehicle() const {
    return bus ? bus->getComponent<VehicleController>() : nullptr;
}

// The stop number is held within the timetable, so one past the end gives the last due time. A
// trial has no timetable and gets 0.
int LineService::dueAt(int stop) const {
    if (due_.empty()) return 0;
    return due_[size_t(std::clamp(stop, 0, int(due_.size()) - 1))];
}

// Makes members reachable by name: references, tuning values and the trial's inputs as fields, the
// progress and results of a shift as read-only entries, and DriveAgain as an operation. A new
// member has to be added here to be reachable that way.
BUSLINE_REGISTER(LineService) {
    type.field(BUSLINE_MEMBER(gameManager))
        .field(BUSLINE_MEMBER(city))
        .field(BUSLINE_MEMBER(network))
        .field(BUSLINE_MEMBER(bus))
        .field(BUSLINE_MEMBER(busDoor))
        .field(BUSLINE_MEMBER(routeGuide))
        .field(BUSLINE_MEMBER(stops))
        .field(BUSLINE_MEMBER(pickPointTemplate))
        .field(BUSLINE_MEMBER(dropPointTemplate))
        .field(BUSLINE_MEMBER(trialObjects))
        .field(BUSLINE_MEMBER(fare))
        .field(BUSLINE_MEMBER(bayRadius))
        .field(BUSLINE_MEMBER(accelLimit))
        .field(BUSLINE_MEMBER(lateralLimit))
        .field(BUSLINE_MEMBER(jerkLimit))
        .field(BUSLINE_MEMBER(hardStopDecel))
        .field(BUSLINE_MEMBER(discomfortScale))
        .field(BUSLINE_MEMBER(jerkScale))
        .field(BUSLINE_MEMBER(hardStopCost))
        .field(BUSLINE_MEMBER(movingDoorCost))
        .field(BUSLINE_MEMBER(finePoints))
        .field(BUSLINE_MEMBER(hud))
        .field(BUSLINE_MEMBER(lineBadge))
        .field(BUSLINE_MEMBER(lineNumberText))
        .field(BUSLINE_MEMBER(nextStopText))
        .field(BUSLINE_MEMBER(dueText))
        .field(BUSLINE_MEMBER(delayText))
        .field(BUSLINE_MEMBER(onBoardText))
        .field(BUSLINE_MEMBER(report))
        .field(BUSLINE_MEMBER(reportTitle))
        .field(BUSLINE_MEMBER(incomeText))
        .field(BUSLINE_MEMBER(finesText))
        .field(BUSLINE_MEMBER(punctualityText))
        .field(BUSLINE_MEMBER(comfortText))
        .field(BUSLINE_MEMBER(stopPositionText))
        .field(BUSLINE_MEMBER(rulesText))
        .field(BUSLINE_MEMBER(starsText))
        .field(BUSLINE_MEMBER(bestText))
        .field(BUSLINE_MEMBER(delayChart))
        .readOnly(BUSLINE_MEMBER(lineIndex))
        .readOnly(BUSLINE_MEMBER(lineNumber))
        .readOnly(BUSLINE_MEMBER(nextStop))
        .readOnly(BUSLINE_MEMBER(delaySeconds))
        .readOnly(BUSLINE_MEMBER(onBoard))
        .readOnly(BUSLINE_MEMBER(ticketsSold))
        .readOnly(BUSLINE_MEMBER(income))
        .readOnly(BUSLINE_MEMBER(fines))
        .readOnly(BUSLINE_MEMBER(finesPaid))
        .readOnly(BUSLINE_MEMBER(shiftSeconds))
        .readOnly(BUSLINE_MEMBER(punctuality))
        .readOnly(BUSLINE_MEMBER(comfort))
        .readOnly(BUSLINE_MEMBER(stopPosition))
        .readOnly(BUSLINE_MEMBER(rules))
        .readOnly(BUSLINE_MEMBER(total))
        .readOnly(BUSLINE_MEMBER(stars))
        .readOnly(BUSLINE_MEMBER(finished))
        .readOnly(BUSLINE_MEMBER(atStop))
        .readOnly(BUSLINE_MEMBER(exchanging))
        .readOnly(BUSLINE_MEMBER(hardStops))
        .readOnly(BUSLINE_MEMBER(doorsOnTheMove))
        .readOnly(BUSLINE_MEMBER(roughSeconds))
        .readOnly(BUSLINE_MEMBER(delays))
        .readOnly(BUSLINE_MEMBER(doorDistances))
        .readOnly(BUSLINE_MEMBER(waiting))
        .field(BUSLINE_MEMBER(measuring))
        .field(BUSLINE_MEMBER(trialStops))
        .readOnly(BUSLINE_MEMBER(arrivals))
        .readOnly(BUSLINE_MEMBER(trialMetres))
        .op(BUSLINE_MEMBER(DriveAgain));
}

}  // namespace busline
