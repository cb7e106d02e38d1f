#pragma once
// One frame of a passenger's walk along its waypoints, shared by the boarding and
// the alighting walkers.
#include <vector>

#include "platform/Ref.h"

namespace busline {

class SceneObject;

// Moves and turns `walker` towards Way[count]; returns true when it arrived
// within `arrivalRadius` (inclusive), having advanced `count`.
bool walkTowardsWaypoint(SceneObject& walker, const std::vector<Ref<SceneObject>>& way, int& count,
                         float movementSpeed, float rotationSpeed, float arrivalRadius, double dt);

}  // namespace busline
