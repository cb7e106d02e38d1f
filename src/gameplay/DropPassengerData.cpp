/*
 * Registers a drop point's walking-out group and its payment as reflected fields.
 */
#include "gameplay/DropPassengerData.h"

#include "platform/Registry.h"

namespace busline {

BUSLINE_REGISTER(DropPassengerData) {
    type.field(BUSLINE_MEMBER(PassengerDrop)).field(BUSLINE_MEMBER(LeveReward));
}

}  // namespace busline
