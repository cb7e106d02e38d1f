/*
 * Registers the two scene references that a pick point's component carries.
 */
#include "gameplay/PIckPassengerData.h"

#include "platform/Registry.h"

namespace busline {

BUSLINE_REGISTER(PIckPassengerData) {
    type.field(BUSLINE_MEMBER(IdlePersons)).field(BUSLINE_MEMBER(PickPassengers));
}

}  // namespace busline
