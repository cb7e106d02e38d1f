/*
 * Registers the component type with no fields and no operations.
 */
#include "ads/MediationPlaceholder.h"

#include "platform/Registry.h"

namespace busline {

BUSLINE_REGISTER(MediationPlaceholder) {}

}  // namespace busline
