/*
 * Walks its object along the waypoints in Way, one step per update, with count as the index of the
 * waypoint being approached. At the end it hides the walker and shows passengerSit instead.
 * Enabling the object resets count, so the walk begins again each time.
 */
#include "gameplay/PassengersPath.h"

#include "gameplay/WalkStep.h"
#include "platform/Registry.h"
#include "platform/Time.h"

namespace busline {

void PassengersPath::onEnable() {
    if (instantMoveToStart && !Way.empty()) {
        const SceneObject& first = Way[0].require();
        gameObject().setPosition(first.position());
        gameObject().setRotation(first.rotation());
        // The object already stands on waypoint 0, so it heads for waypoint 1.
        count = 1;
    } else {
        count = 0;
    }
}

void PassengersPath::update() {
    // Covers an empty path and one already finished, so the swap below is not repeated.
    if (Way.empty() || count >= int(Way.size())) return;
    walkTowardsWaypoint(gameObject(), Way, count, MovementSpeed, RotationSpeed, Distance,
                        Time::deltaTime());
    if (count >= int(Way.size())) {
        // Reached the door: from here on the passenger is seen seated.
        gameObject().setActive(false);
        passengerSit->setActive(true);
    }
}

BUSLINE_REGISTER(PassengersPath) {
    type.field(BUSLINE_MEMBER(MovementSpeed))
        .field(BUSLINE_MEMBER(RotationSpeed))
        .field(BUSLINE_MEMBER(Distance))
        .field(BUSLINE_MEMBER(Way))
        .field(BUSLINE_MEMBER(passengerSit))
        .readOnly(BUSLINE_MEMBER(count))
        .field(BUSLINE_MEMBER(instantMoveToStart));
}

}  // namespace busline
