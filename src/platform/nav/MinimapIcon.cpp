/*
 * Binds the icon's sprite, colours and pinned flag to the component registry as reflected fields.
 */
#include "platform/nav/MinimapIcon.h"

#include "platform/Registry.h"

namespace busline {

BUSLINE_REGISTER(MinimapIcon) {
    type.field(BUSLINE_MEMBER(sprite))
        .field(BUSLINE_MEMBER(color))
        .field(BUSLINE_MEMBER(background))
        .field(BUSLINE_MEMBER(pinned));
}

}  // namespace busline
