#pragma once
// The minimap route: a road graph from scene data, a route from the bus to the
// road node nearest the destination, the route as a polyline for the minimap.
// The route leaves the way the bus faces and never asks it to turn round in a
// street, which a twelve-metre bus cannot do (see nav/RouteAhead.h).
//
// Road graph in scene data: objects with a RoadNode component, each listing the
// nodes it connects to (links are two-way).
//
// The route follows the bus: each frame its first point is the bus, the road
// points the bus has passed are dropped, and the route is planned again when
// the bus strays farther than `recalculateDistance` from it. When no road path
// leads to the destination (no road nodes, or separate networks) the route is
// a straight line from the bus to the destination, so the minimap still points
// the way.
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/nav/RoadGraph.h"

namespace busline {

class RoadNode : public Component {
public:
    static void reflect(TypeBuilder<RoadNode>& type);

    std::vector<Ref<SceneObject>> links;
};

class RouteGuide : public Component {
public:
    static void reflect(TypeBuilder<RouteGuide>& type);

    Ref<SceneObject> vehicle;      // the route starts at this object (the bus); none: this object
    Ref<SceneObject> destination;  // none clears the route
    float recalculateDistance = 8.f;  // re-plan when the bus leaves the route by this much
    int routeStarts = 0;              // times a route was started

    void setDestination(SceneObject* d) { destination = Ref<SceneObject>(d); }
    // Starts calculating and showing the route to the destination.
    void StartRoute();
    // The route as drawn on the minimap, from the bus to the destination.
    const std::vector<glm::vec3>& route() const { return route_; }
    // Whether the route follows roads (false: the straight-line fallback or none).
    bool onRoads() const { return onRoads_; }
    // Degrees between the way the vehicle faces and the route's first leg, on
    // the ground: 0 straight ahead, 180 right behind; 0 without a route.
    float startAngle() const;
    int replans() const { return replans_; }
    // The road network the routes are planned on, built from the scene's road
    // nodes and built again when they have changed.
    const RoadGraph& roads();

protected:
    void update() override;
    std::vector<glm::vec3> route_;

private:
    SceneObject* origin() const;
    void plan(bool logFallback);
    void follow(const glm::vec3& bus);
    void refreshRoads();
    RoadGraph graph_;
    uint64_t graphSignature_ = 0;
    bool graphBuilt_ = false;
    bool onRoads_ = false;
    bool routing_ = false;  // a route was started and not cleared
    Ref<SceneObject> routedTo_;
    double lastPlanTime_ = -1e9;
    int replans_ = 0;
};

}  // namespace busline
