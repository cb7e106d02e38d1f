/*
 * Moves a walker one frame towards its current waypoint, turns it towards that waypoint's own
 * rotation, and advances the index on arrival.
 */
#include "gameplay/WalkStep.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "platform/MathUtil.h"
#include "platform/SceneObject.h"

namespace busline {

bool walkTowardsWaypoint(SceneObject& walker, const std::vector<Ref<SceneObject>>& way, int& count,
                         float movementSpeed, float rotationSpeed, float arrivalRadius, double dt) {
    // The index is not checked here; the caller must ensure 0 <= count < way.size().
    const SceneObject& target = way[size_t(count)].require();
    const glm::vec3 goal = target.position();

    // moveTowards lands exactly on the goal once it is within the step.
    const float step = movementSpeed * float(dt);
    walker.setPosition(moveTowards(walker.position(), goal, step));

    // Speed 5 over 0.1 s turns halfway; 0.3 s gives 1.5, clamped to 1.
    const float turn = std::clamp(float(dt) * rotationSpeed, 0.f, 1.f);
    walker.setRotation(nlerp(walker.rotation(), target.rotation(), turn));

    if (glm::distance(walker.position(), goal) <= arrivalRadius) {
        ++count;
        return true;
    }
    return false;
}

}  // namespace busline
