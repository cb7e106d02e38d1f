#include "platform/nav/RouteGuide.h"

#include <algorithm>
#include <limits>

#include <glm/geometric.hpp>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace busline {

namespace {
// A plan that left the bus off its route is not redone sooner than this, so a
// bus parked away from every road does not plan each frame.
constexpr double kReplanInterval = 1.0;
// A road point this close to the bus counts as reached.
constexpr float kReachedDistance = 2.f;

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
    routedTo_ = Ref<SceneObject>(dest);
    routing_ = true;
    plan(true);
}

void RouteGuide::refreshRoads() {
    const uint64_t signature = RoadGraph::sceneSignature(scene());
    if (!graphBuilt_ || signature != graphSignature_) {
        graph_.buildFromScene(scene());
        graphSignature_ = signature;
        graphBuilt_ = true;
    }
}

const RoadGraph& RouteGuide::roads() {
    refreshRoads();
    return graph_;
}

void RouteGuide::plan(bool logFallback) {
    SceneObject* dest = routedTo_.get();
    if (!dest) return;
    refreshRoads();
    lastPlanTime_ = now();
    const glm::vec3 from = origin()->position();
    const glm::vec3 to = dest->position();
    route_.assign(1, from);
    std::vector<int> path;
    if (graph_.nodeCount() > 0) path = graph_.findPath(graph_.nearest(from), graph_.nearest(to));
    const bool wasOnRoads = onRoads_;
    onRoads_ = !path.empty();
    if (!onRoads_ && (logFallback || wasOnRoads)) {
        Log::warning(graph_.nodeCount() == 0
                         ? "RouteGuide: no road nodes in the scene; showing a straight line to " +
                               dest->name()
                         : "RouteGuide: no road leads to " + dest->name() +
                               "; showing a straight line");
    }
    for (int node : path) route_.push_back(graph_.position(node));
    route_.push_back(to);
    follow(from);
}

void RouteGuide::follow(const glm::vec3& bus) {
    route_.front() = bus;
    // Drop the road points behind the bus: the next one is passed once the bus
    // is beyond it along the following leg, and near that leg.
    while (route_.size() >= 3) {
        const glm::vec3 a = route_[1], b = route_[2];
        float along = 0.f;
        const float off = distanceToSegment(bus, a, b, &along);
        const bool reached = glm::distance(bus, a) <= kReachedDistance;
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
    if (!onRoads_ || route_.size() < 3) return;
    float off = std::numeric_limits<float>::infinity();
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
                    ValueList points;
                    for (auto& p : r.route()) points.push_back(FieldTraits<glm::vec3>::to(p));
                    return Value(std::move(points));
                })
        .getter(BUSLINE_MEMBER(onRoads))
        .getter(BUSLINE_MEMBER(replans))
        .op(BUSLINE_MEMBER(StartRoute));
}

}  // namespace busline
