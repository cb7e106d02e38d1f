/*
 * Describes the marker's data to the component registry; standsFor() and shown() derive the rest
 * from it.
 */
#include "platform/nav/NavigationMarker.h"

#include "platform/Registry.h"

namespace busline {

BUSLINE_REGISTER(NavigationMarker) {
    type.field(BUSLINE_MEMBER(label))
        .field(BUSLINE_MEMBER(color))
        .field(BUSLINE_MEMBER(icon))
        .field(BUSLINE_MEMBER(target))
        .field(BUSLINE_MEMBER(hidden));
}

}  // namespace busline
