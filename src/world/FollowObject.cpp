/*
 * Copies the target's pose, shifted by the offset, and does nothing without a target.
 */
#include "world/FollowObject.h"

#include "platform/Registry.h"

namespace busline {

void FollowObject::follow() {
    if (!target) return;
    // A w of 1 makes the matrix's translation apply.
    gameObject().setPosition(glm::vec3(target->localToWorld() * glm::vec4(offset, 1.f)));
    gameObject().setRotation(target->rotation());
}

BUSLINE_REGISTER(FollowObject) {
    type.field(BUSLINE_MEMBER(target)).field(BUSLINE_MEMBER(offset));
}

}  // namespace busline
