#include "gameplay/passangersPathDrop.h"

#include "gameplay/WalkStep.h"
#include "platform/Registry.h"
#include "platform/Time.h"

namespace busline {

void passangersPathDrop::update() {
    // A negative start index set in the scene stands still like one past the end,
    // rather than reading before the list.
    if (Way.empty() || count < 0 || count >= int(Way.size())) return;
    // A hundredth of slack on the radius, so a walker that lands exactly on the
    // radius after rounding still counts as arrived.
    walkTowardsWaypoint(gameObject(), Way, count, MovementSpeed, RotationSpeed, Distance + 0.01f,
                        Time::deltaTime());
    if (count >= int(Way.size())) gameObject().setActive(false);
}

BUSLINE_REGISTER(passangersPathDrop) {
    type.field(BUSLINE_MEMBER(MovementSpeed))
        .field(BUSLINE_MEMBER(RotationSpeed))
        .field(BUSLINE_MEMBER(Distance))
        .field(BUSLINE_MEMBER(Way))
        .field(BUSLINE_MEMBER(count));
}

}  // namespace busline
