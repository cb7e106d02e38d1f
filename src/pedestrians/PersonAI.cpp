/*
 * Walks a pedestrian from waypoint to waypoint. SetPath picks the starting waypoint, and update
 * does nothing until there is one. Each frame then asks the crossing gate, steps towards the
 * waypoint and turns to face it; reaching it selects the next one and resets the crossing state
 * for the new leg. A walker at the end of an open path destroys itself.
 */
#include "pedestrians/PersonAI.h"

#include <algorithm>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "pedestrians/CrossingGate.h"
#include "pedestrians/PathPeople.h"
#include "pedestrians/PopulationManager.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"

namespace busline {

namespace {
// The rotation whose forward (+z) looks along `dir` with world up as up.
glm::quat lookRotation(const glm::vec3& dir, const glm::quat& current) {
    // The direction must not be zero, or normalising yields NaN; turn() returns early in that
    // case.
    const glm::vec3 forward = glm::normalize(dir);
    glm::vec3 right = glm::cross(glm::vec3(0, 1, 0), forward);
    if (glm::dot(right, right) < 1e-12f)
        right = current * glm::vec3(1, 0, 0);  // straight up or down
    right = glm::normalize(right);
    const glm::vec3 up = glm::cross(forward, right);
    return glm::normalize(glm::quat_cast(glm::mat3(right, up, forward)));
}

// Holds raw pointers, kept valid by onEnable and onDisable. Since running() hands out this very
// list, enabling or disabling a walker while looping over it invalidates the loop.
std::vector<PersonAI*>& runningWalkers() {
    static std::vector<PersonAI*> list;
    return list;
}
}  // namespace

const std::vector<PersonAI*>& PersonAI::running() {
    return runningWalkers();
}

void PersonAI::onEnable() {
    runningWalkers().push_back(this);
}

void PersonAI::onDisable() {
    auto& list = runningWalkers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    velocity_ = glm::vec3(0.f);
}

void PersonAI::nextLeg() {
    // -2 means the gate has not been asked about this leg yet, -1 that nothing is left to ask, and
    // 0 or more is the crossing to wait for.
    crossing_ = -2;
    waitingToCross_ = false;
    onTheRoad_ = false;
}

bool PersonAI::mayGoOn() {
    CrossingGate* gate = CrossingGate::of(scene());
    if (!gate) return true;
    const glm::vec3 from = gameObject().position(), to = currentWaypoint->position();
    if (crossing_ == -2) crossing_ = gate->crossingOn(from, to);
    if (crossing_ < 0) return true;
    // Time to get over with a margin: someone slow must not be caught half way.
    const float seconds = glm::distance(from, to) / std::max(speed, 0.3f) + 1.5f;
    // For example, 12 m at 1.5 m/s asks for 8 + 1.5 = 9.5 s. The 0.3 floor on speed avoids
    // dividing by zero. While refused, the crossing is kept and asked about again on the next try.
    if (!gate->mayCross(crossing_, seconds)) {
        waitingToCross_ = true;
        return false;
    }
    // On its way: it does not turn back at the change of the signal.
    crossing_ = -1;
    waitingToCross_ = false;
    onTheRoad_ = true;
    return true;
}

void PersonAI::SetPath(Ref<PathPeople> newPath) {
    path = newPath;
    PathPeople* p = path.get();
    currentWaypoint = p ? p->GetClosestWaypoint(gameObject().position()) : Ref<SceneObject>();
    currentWaypointIndex = -1;
    nextLeg();
    // The index is needed to step along the path, but the search returns only the object. If a
    // waypoint is listed twice, its first position counts.
    if (SceneObject* w = currentWaypoint.get()) {
        for (size_t i = 0; i < p->waypoints.size(); ++i)
            if (p->waypoints[i].get() == w) {
                currentWaypointIndex = int(i);
                break;
            }
    }
}

void PersonAI::update() {
    if (!path || !currentWaypoint) return;
    const float dt = float(Time::deltaTime());
    // Stays zero unless walk() sets it below, so a walker held back reports no motion. Being held
    // back skips only the step: it still turns. The early return is for a walk that has ended,
    // after which this object is being destroyed.
    velocity_ = glm::vec3(0.f);
    // Out on a crossing it walks on past the bus rather than stand in its way.
    if ((!isPlayerInFront || onTheRoad_) && mayGoOn() && !walk(dt)) return;
    if (!currentWaypoint) return;  // the next waypoint is missing
    turn(dt);
}

bool PersonAI::walk(float dt) {
    SceneObject& self = gameObject();
    const glm::vec3 target = currentWaypoint->position();
    const glm::vec3 d = target - self.position();
    const float length = glm::length(d);
    const glm::vec3 direction = length > 0.00001f ? d / length : glm::vec3(0.f);
    self.setPosition(self.position() + direction * speed * dt);
    if (dt > 0.f) velocity_ = direction * speed;
    // Within 0.1 m counts as reached; at 1.5 m/s and 60 frames a second a step is 0.025 m, so the
    // walker lands inside that radius.
    if (glm::distance(self.position(), target) >= 0.1f) return true;

    const auto& waypoints = path->waypoints;
    const int count = int(waypoints.size());
    // With four waypoints, going forward from index 3 gives 4, which wraps to 0 on a loop; in
    // reverse, 0 gives -1, which wraps to 3.
    int next = currentWaypointIndex + (reverse ? -1 : 1);
    if (next >= count || next < 0) {
        if (!path->looped) {
            endWalk();
            return false;
        }
        next = reverse ? count - 1 : 0;
    }
    currentWaypointIndex = next;
    currentWaypoint = waypoints[size_t(next)];
    nextLeg();
    return true;
}

void PersonAI::turn(float dt) {
    SceneObject& self = gameObject();
    const glm::vec3 d = currentWaypoint->position() - self.position();
    if (glm::dot(d, d) < 9.9999994e-11f) return;
    const glm::quat from = self.rotation();
    const glm::quat goal = lookRotation(d, from);
    // Covers a share of the remaining angle, so the turn eases out: 1.5 m/s at 1/60 s closes 2.5%
    // per frame. The clamp stops a long frame from overshooting.
    self.setRotation(glm::normalize(glm::slerp(from, goal, std::clamp(dt * speed, 0.f, 1.f))));
}

void PersonAI::endWalk() {
    SceneObject& self = gameObject();
    // Leaves the manager before being destroyed, while the reference passed to it is still live.
    if (PopulationManager* manager = PopulationManager::instance.get())
        manager->RemovePerson(Ref<SceneObject>(&self));
    scene().destroy(self);
}

void PersonAI::onTriggerEnter(SceneObject& other) {
    if (other.compareTag("Player")) isPlayerInFront = true;
}

void PersonAI::onTriggerExit(SceneObject& other) {
    if (other.compareTag("Player")) isPlayerInFront = false;
}

BUSLINE_REGISTER(PersonAI) {
    type.field(BUSLINE_MEMBER(speed))
        .field(BUSLINE_MEMBER(reverse))
        .readOnly(BUSLINE_MEMBER(path))
        .readOnly(BUSLINE_MEMBER(currentWaypoint))
        .readOnly(BUSLINE_MEMBER(currentWaypointIndex))
        .readOnly(BUSLINE_MEMBER(isPlayerInFront))
        .getter(BUSLINE_MEMBER(waitingToCross))
        .op(BUSLINE_MEMBER(SetPath));
}

}  // namespace busline
