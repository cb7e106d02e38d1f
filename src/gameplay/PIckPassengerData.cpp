#include "gameplay/PIckPassengerData.h"

#include "platform/Registry.h"

namespace busline {

BUSLINE_REGISTER(PIckPassengerData) {
    type.field("IdlePersons", &PIckPassengerData::IdlePersons)
        .field("PickPassengers", &PIckPassengerData::PickPassengers);
}

}  // namespace busline
