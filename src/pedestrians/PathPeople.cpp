/*
 * Stores a pedestrian path and lets readers notice layout edits cheaply. Every list copy, move,
 * append or clear below bumps one process-wide revision, so a reader can compare a number instead
 * of walking the waypoints. The path's own lateUpdate draws it while the shared gizmo switch is
 * on. Entries may outlive their objects, so the search and the drawing skip empty ones.
 */
#include "pedestrians/PathPeople.h"

#include <glm/geometric.hpp>

#include "pedestrians/Gizmos.h"
#include "platform/Scene.h"
#include "platform/graphics/DebugDraw.h"

namespace busline {

namespace {
// Function-local, so a list constructed during static initialisation elsewhere still finds the
// counter ready.
uint64_t& revision() {
    static uint64_t r = 0;
    return r;
}
bool& gizmosOn() {
    static bool on = false;
    return on;
}
}  // namespace

bool Gizmos::enabled() {
    return gizmosOn();
}
void Gizmos::setEnabled(bool on) {
    gizmosOn() = on;
}

uint64_t PathPeople::layoutRevision() {
    return revision();
}
void PathPeople::markLayoutChanged() {
    ++revision();
}

// A copy bumps the revision even if it belongs to no path, so a new number means "may have
// changed", not "this path changed".
WaypointList::WaypointList(const WaypointList& other) : Base(other) {
    PathPeople::markLayoutChanged();
}
WaypointList::WaypointList(WaypointList&& other) noexcept : Base(std::move(other)) {
    PathPeople::markLayoutChanged();
}
WaypointList& WaypointList::operator=(const WaypointList& other) {
    Base::operator=(other);
    PathPeople::markLayoutChanged();
    return *this;
}
WaypointList& WaypointList::operator=(WaypointList&& other) noexcept {
    Base::operator=(std::move(other));
    PathPeople::markLayoutChanged();
    return *this;
}
// Accepts a plain vector, which is what FieldTraits<WaypointList>::from hands over once its items
// have parsed.
WaypointList& WaypointList::operator=(Base&& items) {
    Base::operator=(std::move(items));
    PathPeople::markLayoutChanged();
    return *this;
}
// Hides the vector's own push_back rather than overriding it: a call through a Base reference, or
// an inherited mutator such as erase, does not bump the revision.
void WaypointList::push_back(Ref<SceneObject> waypoint) {
    Base::push_back(std::move(waypoint));
    PathPeople::markLayoutChanged();
}
void WaypointList::clear() {
    Base::clear();
    PathPeople::markLayoutChanged();
}

void PathPeople::AddWaypoint(glm::vec3 position) {
    SceneObject& waypoint = scene().createObject("Waypoint");
    waypoint.setPosition(position);
    waypoint.setParent(&gameObject(), true);
    waypoints.push_back(Ref<SceneObject>(&waypoint));
}

Ref<SceneObject> PathPeople::GetClosestWaypoint(glm::vec3 position) {
    SceneObject* closest = nullptr;
    float best = 0.f;
    for (auto& w : waypoints) {
        SceneObject* waypoint = w.get();
        if (!waypoint) continue;  // destroyed since the path was laid out
        const float d = glm::distance(position, waypoint->position());
        // The first live waypoint is taken whatever its distance, because best means nothing until
        // closest is set.
        if (!closest || d < best) closest = waypoint, best = d;
    }
    return Ref<SceneObject>(closest);
}

void PathPeople::drawGizmos() const {
    // Also keeps size() - 1 below from wrapping round on an empty list.
    if (waypoints.size() < 2) return;
    const glm::vec4 red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    auto at = [&](size_t i) { return waypoints[i].get(); };
    for (size_t i = 0; i + 1 < waypoints.size(); ++i)
        if (at(i) && at(i + 1)) DebugDraw::line(at(i)->position(), at(i + 1)->position(), red);
    if (looped && at(0) && at(waypoints.size() - 1))
        DebugDraw::line(at(waypoints.size() - 1)->position(), at(0)->position(), red);
    // DebugDraw has wire spheres only: three nested rings stand in for a solid one.
    for (size_t i = 0; i < waypoints.size(); ++i)
        if (SceneObject* w = at(i))
            for (float r : {0.5f, 0.33f, 0.16f}) DebugDraw::sphere(w->position(), r, blue);
}

void PathPeople::lateUpdate() {
    if (Gizmos::enabled()) drawGizmos();
}

BUSLINE_REGISTER(PathPeople) {
    type.field(BUSLINE_MEMBER(waypoints))
        .field(BUSLINE_MEMBER(looped))
        .op(BUSLINE_MEMBER(AddWaypoint))
        .op(BUSLINE_MEMBER(GetClosestWaypoint));
}

}  // namespace busline
