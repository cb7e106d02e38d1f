#include "platform/nav/RouteAhead.h"

#include <algorithm>
#include <utility>

#include <glm/geometric.hpp>

namespace busline::nav {

std::vector<glm::vec3> routeAhead(const RoadGraph& graph, const Pose& pose, const glm::vec3& goal,
                                  const RouteAheadSettings& settings) {
    const glm::vec3 pos = flat(pose.position), target = flat(goal);
    glm::vec3 fwd = flat(pose.forward);
    fwd = glm::length(fwd) > 1e-4f ? glm::normalize(fwd) : glm::vec3(0, 0, 1);
    std::vector<glm::vec3> route{pos};
    const RoadGraph::EdgePoint street = graph.nearestEdge(pos);
    if (street.a < 0) {
        route.push_back(target);
        return route;
    }
    auto node = [&](int i) { return flat(graph.position(i)); };

    // The street the vehicle is on, and the end of it the vehicle faces.
    int from = street.a, to = street.b;
    const bool rejoining = street.distance > settings.rejoinDistance;
    if (rejoining) route.push_back(flat(street.point));
    if (glm::dot(node(to) - node(from), fwd) < 0.f) std::swap(from, to);

    // The goal lies ahead on this very street.
    {
        const glm::vec3 a = node(from), ab = node(to) - a;
        const float len2 = std::max(glm::dot(ab, ab), 1e-4f);
        const float goalT = glm::dot(target - a, ab) / len2, ownT = glm::dot(pos - a, ab) / len2;
        const float off = glm::length(target - (a + ab * std::clamp(goalT, 0.f, 1.f)));
        if (off < settings.sameStreet && goalT > ownT + 0.02f && goalT <= 1.f) {
            route.push_back(target);
            return route;
        }
    }
    // A node the vehicle stands beside is no place to turn: go on to the next
    // one straight ahead. On the street such a node lies on the way and the
    // route leaves it out; coming back onto the road it may lie to one side,
    // and the route runs through it rather than across the block.
    for (int k = 0;
         k < settings.maxStraightOn && glm::dot(node(to) - pos, fwd) < settings.turnClearance;
         ++k) {
        int next = -1;
        float straightest = settings.straightOn;
        for (uint32_t other : graph.neighbours(to)) {
            if (int(other) == from) continue;
            const glm::vec3 d = node(int(other)) - node(to);
            const float len = glm::length(d);
            if (len < 1e-4f) continue;
            const float c = glm::dot(d / len, fwd);
            if (c > straightest) straightest = c, next = int(other);
        }
        if (next < 0) break;
        if (rejoining) route.push_back(node(to));
        from = to;
        to = next;
    }

    const int last = graph.nearest(target);
    std::vector<int> path = graph.findPathAhead(from, to, last);
    if (path.empty()) path = graph.findPath(to, last);
    for (int n : path) route.push_back(node(n));
    route.push_back(target);
    return route;
}

}  // namespace busline::nav
