#include "platform/vehicle/PedalButton.h"

#include "platform/Registry.h"

namespace busline {

// Scripts read the pedal; the game forces it through setPressed and the
// pointer holds it, so `pressed` is read-only for `set`.
BUSLINE_REGISTER(PedalButton) {
    type.readOnly(BUSLINE_MEMBER(pressed)).op(BUSLINE_MEMBER(setPressed));
}

}  // namespace busline
