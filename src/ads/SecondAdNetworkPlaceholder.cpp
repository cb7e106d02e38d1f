#include "ads/SecondAdNetworkPlaceholder.h"

#include "platform/Registry.h"

namespace busline {

void SecondAdNetworkPlaceholder::start() {}

BUSLINE_REGISTER(SecondAdNetworkPlaceholder) {
    type.field("appId", &SecondAdNetworkPlaceholder::appId)
        .field("appKey", &SecondAdNetworkPlaceholder::appKey);
}

}  // namespace busline
