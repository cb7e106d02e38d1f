#pragma once
// Rotations as the level editor writes them: Euler angles in degrees, applied
// about z, then x, then y.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace busline {

glm::quat eulerDegreesToQuat(const glm::vec3& degrees);
glm::vec3 quatToEulerDegrees(const glm::quat& q);  // each angle in [0, 360)
// Moves `current` towards `target` by at most `maxStep`.
glm::vec3 moveTowards(const glm::vec3& current, const glm::vec3& target, float maxStep);
// Normalised linear interpolation of rotations, t clamped to [0, 1].
glm::quat nlerp(const glm::quat& a, const glm::quat& b, float t);

}  // namespace busline
