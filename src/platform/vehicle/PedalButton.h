#pragma once
// An on-screen throttle or brake pedal. Held while the pointer holds it, or
// while the game forces it pressed.
#include "platform/Component.h"

namespace busline {

class PedalButton : public Component {
public:
    static void reflect(TypeBuilder<PedalButton>& type);

    // The forced state the game writes; the pointer sets it too.
    bool pressed = false;
    void setPressed(bool p) { pressed = p; }
};

}  // namespace busline
