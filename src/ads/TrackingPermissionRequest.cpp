/*
 * Registers a component with an empty awake() and no reflected members.
 */
#include "ads/TrackingPermissionRequest.h"

#include "platform/Registry.h"

namespace busline {

void TrackingPermissionRequest::awake() {}

BUSLINE_REGISTER(TrackingPermissionRequest) {}

}  // namespace busline
