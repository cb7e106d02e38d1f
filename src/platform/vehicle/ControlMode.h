#pragma once
// The driving-control scheme: touch buttons, steering wheel or tilt (on the
// desktop tilt is the gamepad stick or the mouse). A process-wide setting of the
// vehicle platform that survives scene loads and is never stored.
#include "platform/Registry.h"

namespace busline {

enum class ControlMode { Buttons = 0, SteeringWheel = 1, Tilt = 2 };

struct VehicleSettings {
    static ControlMode controlMode();
    static void setControlMode(ControlMode mode);
};

}  // namespace busline

BUSLINE_ENUM_NAMES(busline::ControlMode, "Buttons", "SteeringWheel", "Tilt");
