/*
 * Turns pointer drags round the rect's centre into a wheel angle and passes it on as on-screen
 * steering. A grab records the pointer and its starting angle, drags add turns through `apply`,
 * and `update` springs a released wheel back or applies the angle again. Disabling or destroying
 * the wheel zeroes the shared steer value.
 */
#include "platform/vehicle/SteeringWheel.h"

#include <algorithm>
#include <cmath>

#include <glm/trigonometric.hpp>

#include "platform/Registry.h"
#include "platform/SceneObject.h"
#include "platform/Time.h"
#include "platform/input/Input.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/ControlMode.h"

namespace busline {

bool SteeringWheel::shown() const {
    return VehicleSettings::controlMode() == ControlMode::SteeringWheel;
}

float SteeringWheel::pointerAngle(glm::vec2 p) const {
    const auto* rt = getComponent<RectTransform>();
    if (!rt) return 0.f;
    const ScreenRect r = rt->canvasRect();
    const glm::vec2 c = (r.min + r.max) * 0.5f;
    return glm::degrees(std::atan2(p.y - c.y, p.x - c.x));
}

void SteeringWheel::apply(float angle) {
    angle_ = std::clamp(angle, -maxAngle, maxAngle);
    if (auto* rt = getComponent<RectTransform>()) rt->uiRotation = angle_;
    Input::onScreen().steer = shown() ? steer() : 0.f;
}

void SteeringWheel::grab(int pointer, glm::vec2 p) {
    if (held() || !shown()) return;
    pointer_ = pointer;
    grabAngle_ = pointerAngle(p);
    grabWheel_ = angle_;
}

void SteeringWheel::drag(int pointer, glm::vec2 p) {
    if (pointer != pointer_) return;
    // The angle jumps at 180 degrees: moving from 170 to -170 gives -340, which wraps to a turn of
    // 20.
    float d = pointerAngle(p) - grabAngle_;
    while (d > 180.f) d -= 360.f;
    while (d < -180.f) d += 360.f;
    // Each move adds the turn since the last one, so a drag that goes on round
    // the centre keeps turning the same way until the lock.
    apply(grabWheel_ + d);
    // Starting again from the clamped angle lets a drag past the lock turn back at once, with no
    // overshoot to undo.
    grabAngle_ = pointerAngle(p);
    grabWheel_ = angle_;
}

void SteeringWheel::release(int pointer) {
    if (pointer == pointer_) pointer_ = -1;
}

void SteeringWheel::update() {
    if (auto* image = getComponent<Image>()) image->setEnabled(shown());
    // Leaving the scheme in mid-drag drops the pointer, so the hidden wheel returns to the centre.
    if (!shown()) pointer_ = -1;
    if (!held() && angle_ != 0.f) {
        const float step = returnSpeed * float(Time::unscaledDeltaTime());
        // Clamping at 0 prevents overshoot: 5 degrees with a step of 9 ends at 0.
        apply(angle_ > 0.f ? std::max(0.f, angle_ - step) : std::min(0.f, angle_ + step));
    } else {
        apply(angle_);
    }
}

void SteeringWheel::onDisable() {
    pointer_ = -1;
    Input::onScreen().steer = 0.f;
}

void SteeringWheel::onDestroy() {
    Input::onScreen().steer = 0.f;
}

BUSLINE_REGISTER(SteeringWheel) {
    type.field(BUSLINE_MEMBER(maxAngle))
        .field(BUSLINE_MEMBER(returnSpeed))
        .getter("steer", [](SteeringWheel& w) { return w.steer(); })
        .getter("angle", [](SteeringWheel& w) { return w.angle(); })
        .getter("held", [](SteeringWheel& w) { return w.held(); });
}

}  // namespace busline
