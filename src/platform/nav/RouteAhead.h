#pragma once
// Routes for a long vehicle that cannot turn round in a street: the route
// leaves along the street the vehicle is on, in the direction it faces, goes
// straight on past nodes too close ahead to turn at, and never turns back
// along the street it came by. The shortest route on the road graph would
// often start with a U-turn; a twelve-metre bus cannot make one in a
// nine-metre street.
#include <vector>

#include <glm/vec3.hpp>

#include "platform/nav/PathFollow.h"
#include "platform/nav/RoadGraph.h"

namespace busline::nav {

struct RouteAheadSettings {
    float rejoinDistance = 6.f;  // farther than this from every street: back onto the nearest first
    float sameStreet = 6.f;      // a goal this close to the street ahead is reached along it
    float turnClearance = 8.f;   // a node nearer than this ahead is no place to turn
    int maxStraightOn = 3;       // nodes passed straight on, at most
    float straightOn = 0.5f;     // cosine: "straight on" is within 60 degrees of the heading
};

// The route as a ground polyline: the vehicle's position, the way onto the
// roads when it is off them, the road nodes, and the goal. Without roads, or
// when no road leads there, the goal follows the vehicle's position directly;
// when no route avoids turning back, the shortest one from the node ahead.
std::vector<glm::vec3> routeAhead(const RoadGraph& graph, const Pose& pose, const glm::vec3& goal,
                                  const RouteAheadSettings& settings = {});

}  // namespace busline::nav
