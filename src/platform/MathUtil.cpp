/*
 * Converts rotations between Euler degrees and quaternions, and steps positions and rotations
 * towards a goal. The two conversions must keep the same axis order, because the matrix terms read
 * back are those of qy * qx * qz. No function here keeps state.
 */
#include "platform/MathUtil.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

namespace busline {

glm::quat eulerDegreesToQuat(const glm::vec3& d) {
    const glm::vec3 r = glm::radians(d);
    const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return glm::normalize(qy * qx * qz);
}

static float wrap360(float a) {
    a = std::fmod(a, 360.f);
    if (a < 0) a += 360.f;
    // An input of -0.0001 is 359.9999 by now and would otherwise read as almost a full turn.
    if (a >= 359.9995f) a = 0;  // keep 360 - tiny rounding as 0
    return std::fabs(a) < 5e-4f ? 0.f : a;
}

glm::vec3 quatToEulerDegrees(const glm::quat& qIn) {
    const glm::quat q = glm::normalize(qIn);
    // Rotation matrix of qy * qx * qz; extract x from m[2][1] style terms.
    const glm::mat3 m = glm::mat3_cast(q);
    // m[c][r] in glm (column-major). Row 1, column 2 => m[2][1].
    float sx = -m[2][1];
    // Rounding can push the term just past 1, where asin gives NaN.
    sx = std::clamp(sx, -1.f, 1.f);
    float x = std::asin(sx);
    float y, z;
    // Near x = 90 or -90 degrees, cos x, a factor of all four terms below, vanishes, and y and z
    // can no longer be told apart.
    if (std::fabs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: put all the turn about y.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {wrap360(glm::degrees(x)), wrap360(glm::degrees(y)), wrap360(glm::degrees(z))};
}

glm::vec3 moveTowards(const glm::vec3& current, const glm::vec3& target, float maxStep) {
    const glm::vec3 d = target - current;
    const float len = glm::length(d);
    if (len <= maxStep || len == 0.f) return target;
    return current + d / len * maxStep;
}

glm::quat nlerp(const glm::quat& a, const glm::quat& b, float t) {
    t = std::clamp(t, 0.f, 1.f);
    // q and -q are the same rotation. Flipping b takes the shorter way round and keeps the blend
    // of two unit inputs from shrinking to zero length before normalize.
    glm::quat bb = glm::dot(a, b) < 0 ? -b : b;
    glm::quat r(a.w + (bb.w - a.w) * t, a.x + (bb.x - a.x) * t, a.y + (bb.y - a.y) * t,
                a.z + (bb.z - a.z) * t);
    return glm::normalize(r);
}

}  // namespace busline
