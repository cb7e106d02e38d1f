/*
 * Holds the three input sources and the per-frame action flags as globals; combined() adds the
 * sources up afresh on each call.
 */
#include "platform/input/Input.h"

#include <algorithm>
#include <array>

namespace busline {

namespace {
DriveInput gDevices, gHeld, gOnScreen;
std::array<bool, Input::ActionCount> gPressed{};
float clamp1(float v) {
    return std::clamp(v, -1.f, 1.f);
}
}  // namespace

DriveInput& Input::devices() {
    return gDevices;
}
DriveInput& Input::held() {
    return gHeld;
}

DriveInput& Input::onScreen() {
    return gOnScreen;
}

// Opposite inputs cancel before clamping: throttle 1 from the keys and -1 from a script give 0,
// while 1 and 1 give 1, not 2.
DriveInput Input::combined() {
    return {clamp1(gDevices.throttle + gHeld.throttle + gOnScreen.throttle),
            clamp1(gDevices.steer + gHeld.steer + gOnScreen.steer),
            std::clamp(gDevices.brake + gHeld.brake + gOnScreen.brake, 0.f, 1.f)};
}

bool Input::pressed(Action a) {
    return gPressed[size_t(a)];
}
void Input::setPressed(Action a, bool down) {
    gPressed[size_t(a)] = down;
}
void Input::clearPressed() {
    gPressed.fill(false);
}

}  // namespace busline
