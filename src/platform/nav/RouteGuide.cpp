/*
 * Plans a route from the bus to a destination over the road graph, trims it as the bus drives and
 * plans again when the bus strays. StartRoute() fixes the target and calls plan(), which refreshes
 * the graph, picks roads or a straight line and fills `route_`. Each update() then moves both ends
 * of the route, lets follow() drop passed points and measures how far off the bus is. The
 * `routing_` flag gates update(), and `onRoads_` tells whether planning again is worthwhile.
 */
#include "platform/nav/RouteGuide.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/nav/RouteAhead.h"

namespace busline {

namespace {
// A plan that left the bus off its route is not redone sooner than this, so a
// bus parked away from every road does not plan each frame.
constexpr double kReplanInterval = 1.0;
// A road point this close to the bus counts as reached.
constexpr float kReachedDistance = 2.f;

// `along` receives the position before clamping, so callers can tell before from beyond. For a at
// x = 0, b at x = 10 and p at x = -5, `along` is -0.5 while the distance is 5, measured to a. A
// segment of no length is treated as the point a.
float distanceToSegment(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b,
                        float* along = nullptr) {
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    float t = len2 > 0.f ? glm::dot(p - a, ab) / len2 : 0.f;
    if (along) *along = t;
    t = std::clamp(t, 0.f, 1.f);
    return glm::distance(p, a + ab * t);
}

double now() {
    return Engine::exists() ? Engine::current().unscaledTime() : 0.0;
}
}  // namespace

// Never null: an unset or vanished vehicle falls back to the guide's own object.
SceneObject* RouteGuide::origin() const {
    if (SceneObject* v = vehicle.get()) return v;
    return &gameObject();
}

void RouteGuide::StartRoute() {
    SceneObject* dest = destination.get();
    if (!dest) {
        route_.clear();
        routing_ = false;
        onRoads_ = false;
        routedTo_ = nullptr;
        return;
    }
    ++routeStarts;
    // The target is kept apart from `destination`: pointing that at another object redirects
    // nothing until StartRoute() runs again, but clearing it ends the route in update().
    routedTo_ = Ref<SceneObject>(dest);
    routing_ = true;
    plan(true);
}

void RouteGuide::refreshRoads() {
    const uint64_t signature = RoadGraph::sceneSignature(scene());
    // The flag forces the first build even if the signature happens to equal its initial 0.
    if (!graphBuilt_ || signature != graphSignature_) {
        graph_.buildFromScene(scene());
        graphSignature_ = signature;
        graphBuilt_ = true;
    }
}

// A later plan may rebuild this same graph, so node indices should not be kept across frames.
const RoadGraph& RouteGuide::roads() {
    refreshRoads();
    return graph_;
}

void RouteGuide::plan(bool logFallback) {
    SceneObject* dest = routedTo_.get();
    if (!dest) return;
    refreshRoads();
    lastPlanTime_ = now();
    const SceneObject& vehicle = *origin();
    const glm::vec3 from = vehicle.position();
    const glm::vec3 to = dest->position();
    const bool wasOnRoads = onRoads_;
    // The node count is tested first because nearest() gives -1 on an empty graph, which must not
    // reach findPath().
    onRoads_ = graph_.nodeCount() > 0 &&
               !graph_.findPath(graph_.nearest(from), graph_.nearest(to)).empty();
    // A started route warns whenever it falls back; planning again warns only on the change from
    // roads to a straight line, so the log is not flooded.
    if (!onRoads_ && (logFallback || wasOnRoads)) {
        Log::warning(graph_.nodeCount() == 0
                         ? "RouteGuide: no road nodes in the scene; showing a straight line to " +
                               dest->name()
                         : "RouteGuide: no road leads to " + dest->name() +
                               "; showing a straight line");
    }
    if (onRoads_) {
        route_ = nav::routeAhead(graph_, {from, vehicle.forward()}, to);
        // Short of the end of a street, facing along it: that end is on the way.
        const RoadGraph::EdgePoint street = graph_.nearestEdge(from);
        // Example: on a street from x = 0 to x = 100, a bus at x = -5 facing +x gets t = 0, so the
        // node at x = 0 goes in as the first road point. It is compared flattened, as routeAhead()
        // returns flat points, so that a node's height cannot cause a duplicate.
        if (street.a >= 0 && (street.t <= 0.f || street.t >= 1.f)) {
            const glm::vec3 end = graph_.position(street.t <= 0.f ? street.a : street.b);
            glm::vec3 ahead = end - from;
            ahead.y = 0.f;
            if (glm::dot(ahead, vehicle.forward()) > 0.f && route_.size() >= 2 &&
                nav::flat(route_[1]) != nav::flat(end))
                route_.insert(route_.begin() + 1, end);
        }
    } else {
        route_ = {from, to};
    }
    // The ends as they are, heights included; the road points lie on the roads.
    route_.front() = from;
    route_.back() = to;
    // Points the bus has already reached go at once, before anyone reads the new route.
    follow(from);
}

float RouteGuide::startAngle() const {
    if (route_.size() < 2) return 0.f;
    const SceneObject& vehicle = *origin();
    glm::vec3 fwd = vehicle.forward(), leg = route_[1] - route_[0];
    fwd.y = leg.y = 0.f;
    if (glm::length(fwd) < 1e-4f || glm::length(leg) < 1e-4f) return 0.f;
    const float c = glm::dot(glm::normalize(fwd), glm::normalize(leg));
    // Rounding can push the cosine just past 1, where acos would give NaN.
    return glm::degrees(std::acos(std::clamp(c, -1.f, 1.f)));
}

// Needs a route that is not empty. At least two points remain, so the destination is never
// dropped.
void RouteGuide::follow(const glm::vec3& bus) {
    route_.front() = bus;
    // Drop the road points behind the bus: the next one is passed once the bus
    // is beyond it along the following leg, and near that leg.
    while (route_.size() >= 3) {
        const glm::vec3 a = route_[1], b = route_[2];
        float along = 0.f;
        const float off = distanceToSegment(bus, a, b, &along);
        const bool reached = glm::distance(bus, a) <= kReachedDistance;
        // With a at (0, 0, 0), b at (20, 0, 0) and the bus at (3, 0, 4), `along` is 0.15 and `off`
        // is 4, so a goes at the default distance of 8 though it is 5 away.
        if (!reached && !(along > 0.f && off <= recalculateDistance)) break;
        route_.erase(route_.begin() + 1);
    }
}

void RouteGuide::update() {
    if (!routing_) return;
    SceneObject* dest = routedTo_.get();
    if (!destination.get() || !dest) {
        // Destination cleared, or the object it pointed at is gone.
        route_.clear();
        routing_ = false;
        onRoads_ = false;
        return;
    }
    const glm::vec3 bus = origin()->position();
    if (route_.empty()) route_ = {bus, dest->position()};
    route_.back() = dest->position();
    follow(bus);
    // With two points left only the straight run to the destination remains, and there is nothing
    // to stray from.
    if (!onRoads_ || route_.size() < 3) return;
    float off = std::numeric_limits<float>::infinity();
    // Starts at the second point, since the first leg begins at the bus and its distance would
    // always be 0.
    for (size_t i = 1; i + 1 < route_.size(); ++i)
        off = std::min(off, distanceToSegment(bus, route_[i], route_[i + 1]));
    if (off > recalculateDistance && now() - lastPlanTime_ >= kReplanInterval) {
        ++replans_;
        plan(false);
    }
}

BUSLINE_REGISTER(RoadNode) {
    type.field(BUSLINE_MEMBER(links));
}

BUSLINE_REGISTER(RouteGuide) {
    type.field(BUSLINE_MEMBER(vehicle))
        .field(BUSLINE_MEMBER(destination))
        .field(BUSLINE_MEMBER(recalculateDistance))
        .readOnly(BUSLINE_MEMBER(routeStarts))
        .getter("route",
                [](RouteGuide& r) {
                    // Built anew on each read, so a script holds a snapshot that does not follow
                    // the bus.
                    ValueList points;
                    for (auto& p : r.route()) points.push_back(FieldTraits<glm::vec3>::to(p));
                    return Value(std::move(points));
                })
        .getter(BUSLINE_MEMBER(onRoads))
        .getter(BUSLINE_MEMBER(startAngle))
        .getter(BUSLINE_MEMBER(replans))
        .op(BUSLINE_MEMBER(StartRoute));
}

}  // namespace busline
