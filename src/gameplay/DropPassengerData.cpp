#include "gameplay/DropPassengerData.h"

#include "platform/Registry.h"

namespace busline {

BUSLINE_REGISTER(DropPassengerData) {
    type.field("PassengerDrop", &DropPassengerData::PassengerDrop)
        .field("LeveReward", &DropPassengerData::LeveReward);
}

}  // namespace busline
