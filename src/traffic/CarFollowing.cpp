/*
 * Works out a car's acceleration from its speed, its desired speed and the gap to its leader, and
 * steps motion from such an acceleration. The car following law takes the free road term and
 * subtracts a braking term that grows with the square of wanted gap over real gap. The stepping
 * and timing helpers are static and keep nothing between calls.
 */
#include "traffic/CarFollowing.h"

#include <algorithm>
#include <cmath>

namespace busline {

float CarFollowing::freeAcceleration(float speed, float desiredSpeed) const {
    if (desiredSpeed < 0.05f) return speed > 0.f ? -comfortableBraking : 0.f;
    const float ratio = std::max(speed, 0.f) / desiredSpeed;
    const float squared = ratio * ratio;
    const float power = exponent == 4.f ? squared * squared : std::pow(ratio, exponent);
    const float a = maxAcceleration * (1.f - power);
    return std::max(a, -maxBraking);
}

float CarFollowing::desiredGap(float speed, float approachRate) const {
    const float v = std::max(speed, 0.f);
    const float dynamic =
        v * timeHeadway +
        v * approachRate / (2.f * std::sqrt(maxAcceleration * comfortableBraking));
    // Only the dynamic part is floored, so a leader pulling away cannot shrink the result below
    // minimumGap. With the defaults, a steady 10 m/s gives 2 + 14 = 16 m.
    return minimumGap + std::max(dynamic, 0.f);
}

float CarFollowing::acceleration(float speed, float desiredSpeed, float gap,
                                 float approachRate) const {
    // Touching or overlapping cars brake fully, which also keeps the division below away from
    // zero.
    if (gap <= 0.01f) return -maxBraking;
    const float interaction = desiredGap(speed, approachRate) / gap;
    const float a =
        freeAcceleration(speed, desiredSpeed) - maxAcceleration * interaction * interaction;
    return std::clamp(a, -maxBraking, maxAcceleration);
}

CarFollowing::Motion CarFollowing::advance(float speed, float acceleration, float dt) {
    speed = std::max(speed, 0.f);
    const float next = speed + acceleration * dt;
    if (next >= 0.f) return {(speed + next) * 0.5f * dt, next};
    // Stops within the step.
    return {acceleration < 0.f ? speed * speed / (-2.f * acceleration) : 0.f, 0.f};
}

float CarFollowing::timeToCover(float distance, float speed, float a, float topSpeed) {
    if (distance <= 0.f) return 0.f;
    speed = std::max(speed, 0.f);
    topSpeed = std::max(topSpeed, 0.1f);
    if (a <= 0.f || speed >= topSpeed) return distance / std::max(speed, 0.1f);
    // From rest over 50 m with a = 2 and topSpeed = 10, the top is reached after 5 s and 25 m, and
    // the rest takes 2.5 s: 7.5 s in all.
    const float tTop = (topSpeed - speed) / a;
    const float dTop = (speed + topSpeed) * 0.5f * tTop;
    if (dTop >= distance) return (-speed + std::sqrt(speed * speed + 2.f * a * distance)) / a;
    return tTop + (distance - dTop) / topSpeed;
}

}  // namespace busline
