/*
 * Registers a component whose only content is two reflected strings; start() is empty.
 */
#include "ads/SecondAdNetworkPlaceholder.h"

#include "platform/Registry.h"

namespace busline {

void SecondAdNetworkPlaceholder::start() {}

BUSLINE_REGISTER(SecondAdNetworkPlaceholder) {
    type.field(BUSLINE_MEMBER(appId)).field(BUSLINE_MEMBER(appKey));
}

}  // namespace busline
