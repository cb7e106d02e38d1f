/*
 * Blends the two angles by the animator's phase and writes the local rotation only when the phase
 * changes.
 */
#include "world/HingeAnimation.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/Registry.h"
#include "platform/anim/Animator.h"

namespace busline {

void HingeAnimation::update() {
    if (!animator) return;
    const float phase = animator->phase();
    // shown_ starts at -1, outside the 0 to 1 phase, so the first update writes.
    if (phase == shown_) return;
    shown_ = phase;
    const float angle = glm::mix(closedAngle, openAngle, phase);
    // A zero axis cannot be normalised; up replaces it.
    const glm::vec3 a = glm::length(axis) > 0.f ? glm::normalize(axis) : glm::vec3(0, 1, 0);
    gameObject().setLocalRotation(glm::angleAxis(glm::radians(angle), a));
}

BUSLINE_REGISTER(HingeAnimation) {
    type.field(BUSLINE_MEMBER(animator))
        .field(BUSLINE_MEMBER(axis))
        .field(BUSLINE_MEMBER(closedAngle))
        .field(BUSLINE_MEMBER(openAngle));
}

}  // namespace busline
