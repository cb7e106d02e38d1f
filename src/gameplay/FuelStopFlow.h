#pragma once
// The buttons around a refuelling stop that keep the player moving: the engine-off
// instruction leads on to the fuel panel once the engine is off, the panel can be
// closed without buying, and the engine button brings the driving controls back
// after a refuel.
#include "platform/Component.h"

namespace busline {

class FuelStopFlow : public Component {
public:
    static void reflect(TypeBuilder<FuelStopFlow>& type);

    // "I've switched it off": stops the engine and offers the fuel.
    void EngineSwitchedOff();
    // Closes the fuel panel without buying and hands the bus back.
    void DeclineFuel();
    // The engine button: starts or stops the engine; with the engine running the
    // driving controls are shown again.
    void ToggleEngine();
};

}  // namespace busline
