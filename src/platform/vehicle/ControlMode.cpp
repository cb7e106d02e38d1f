/*
 * Keeps the control scheme in one variable and gives scenarios a getter for it under a global
 * name.
 */
#include "platform/vehicle/ControlMode.h"

#include "platform/ScenarioHooks.h"

namespace busline {

namespace {
// Process-wide: outlives every scene, never stored.
ControlMode gMode = ControlMode::Buttons;
}  // namespace

ControlMode VehicleSettings::controlMode() {
    return gMode;
}
void VehicleSettings::setControlMode(ControlMode mode) {
    gMode = mode;
}

namespace {
// The initialiser runs the registration during static initialisation; the constant itself is not
// read.
[[maybe_unused]] const bool kRegistered = [] {
    ScenarioHooks::addGlobal("vehicle.controlMode", [] {
        return FieldTraits<ControlMode>::to(VehicleSettings::controlMode());
    });
    return true;
}();
}  // namespace

}  // namespace busline
