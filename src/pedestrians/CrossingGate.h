#pragma once
// Where a walker's path goes over a road: before stepping off the kerb the
// walker asks whether it may go, and whatever runs the city's traffic answers
// (its signals, the cars that could not stop in time). With no one to ask,
// every way is open.
#include <glm/vec3.hpp>

namespace busline {

class Scene;

class CrossingGate {
public:
    virtual ~CrossingGate() = default;
    // The crossing a walk from `from` to `to` takes over a road, or -1.
    virtual int crossingOn(const glm::vec3& from, const glm::vec3& to) const = 0;
    // Whether someone may step onto the crossing now and take `seconds` over it.
    virtual bool mayCross(int crossing, float seconds) const = 0;

    // The scene's own: a running component of it that is a gate, or null.
    static CrossingGate* of(const Scene& scene);
};

}  // namespace busline
