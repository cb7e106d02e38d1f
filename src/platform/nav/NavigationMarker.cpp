#include "platform/nav/NavigationMarker.h"

#include "platform/Registry.h"

namespace busline {

BUSLINE_REGISTER(NavigationMarker) {
    type.field("label", &NavigationMarker::label)
        .field("color", &NavigationMarker::color)
        .field("icon", &NavigationMarker::icon);
}

}  // namespace busline
