#pragma once
// The minimap route: a road graph from scene data, A* from the bus to the road
// node nearest the destination, the route as a polyline for the minimap.
//
// Road graph in scene data: objects with a RoadNode component, each listing the
// nodes it connects to (links are two-way).
#include <vector>

#include <glm/vec3.hpp>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class RoadNode : public Component {
public:
    std::vector<Ref<SceneObject>> links;
};

class RouteGuide : public Component {
public:
    Ref<SceneObject> vehicle;      // the route starts at this object (the bus)
    Ref<SceneObject> destination;  // none clears the route
    float recalculateDistance = 8.f;  // re-plan when the bus leaves the route by this much
    int routeStarts = 0;              // times a route was started

    void setDestination(SceneObject* d) { destination = Ref<SceneObject>(d); }
    // Starts calculating and showing the route to the destination.
    void StartRoute();
    // The route as drawn on the minimap, from the bus to the destination.
    const std::vector<glm::vec3>& route() const { return route_; }

protected:
    std::vector<glm::vec3> route_;
};

}  // namespace busline
