#pragma once
// One pedestrian path: waypoints in walking order, open or closed into a loop.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Registry.h"

namespace busline {

// The waypoint list of a path. Every replacement or append counts as a layout
// edit, so the population manager knows when to re-index the waypoints without
// looking at each of them every frame. Code that changes entries in place must
// call PathPeople::markLayoutChanged().
class WaypointList : public std::vector<Ref<SceneObject>> {
public:
    using Base = std::vector<Ref<SceneObject>>;
    WaypointList() = default;
    WaypointList(const WaypointList& other);
    WaypointList(WaypointList&& other) noexcept;
    WaypointList& operator=(const WaypointList& other);
    WaypointList& operator=(WaypointList&& other) noexcept;
    WaypointList& operator=(Base&& items);
    void push_back(Ref<SceneObject> waypoint);
    void clear();
};

class PathPeople : public Component {
public:
    static void reflect(TypeBuilder<PathPeople>& type);

    WaypointList waypoints;
    bool looped = false;

    // A layout tool: a new "Waypoint" child of this path at `position` (world).
    void AddWaypoint(glm::vec3 position);
    // The nearest waypoint; the earliest wins a tie; none when the list is empty.
    Ref<SceneObject> GetClosestWaypoint(glm::vec3 position);

    // Editor debug shapes: red lines between the waypoints, blue spheres on them.
    void drawGizmos() const;

    // Bumped by every waypoint list edit anywhere in the process.
    static uint64_t layoutRevision();
    static void markLayoutChanged();

protected:
    void lateUpdate() override;
};

template <>
struct FieldTraits<WaypointList> {
    using Items = std::vector<Ref<SceneObject>>;
    static constexpr ValueKind kind = ValueKind::List;
    static std::string name() { return FieldTraits<Items>::name(); }
    static Value to(const WaypointList& v) { return FieldTraits<Items>::to(v); }
    static std::string from(const Value& v, WaypointList& out) {
        Items items;
        std::string err = FieldTraits<Items>::from(v, items);
        if (err.empty()) out = std::move(items);
        return err;
    }
};

}  // namespace busline
