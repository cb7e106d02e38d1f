/*
 * Each frame the lamp works out from its vehicle's steering, speed and engine whether to blink,
 * runs a clock while it does, and swaps its mesh's material only when the lit state changes.
 */
#include "world/IndicatorLight.h"

#include <cmath>

#include "platform/Registry.h"
#include "platform/Time.h"
#include "platform/graphics/Graphics.h"
#include "platform/vehicle/VehicleController.h"

namespace busline {

void IndicatorLight::start() {
    for (SceneObject* o = gameObject().parent(); o && !vehicle_; o = o->parent())
        vehicle_ = o->getComponent<VehicleController>();
}

void IndicatorLight::update() {
    bool blinking = false;
    if (vehicle_) {
        const float steer = vehicle_->currentSteerAngle();
        // Multiplying by `side` lets one test serve both lamps: a steer of -15 gives 15 on the
        // left, over the default 10.
        const bool turning =
            steer * float(side) > steerThreshold && std::abs(vehicle_->speed()) > 2.f;
        const bool standing = vehicle_->engineRunning() && std::abs(vehicle_->speed()) < 0.5f;
        blinking = turning || standing;
    }
    // Zeroing the clock while idle makes the next blink begin with its lit half.
    clock_ = blinking ? std::fmod(clock_ + float(Time::deltaTime()), period) : 0.f;
    const int on = blinking && clock_ < period * 0.5f ? 1 : 0;
    if (on == shown_) return;
    shown_ = on;
    if (auto* mr = getComponent<MeshRenderer>()) mr->setMaterials({on ? onMaterial : offMaterial});
}

BUSLINE_REGISTER(IndicatorLight) {
    type.field(BUSLINE_MEMBER(side))
        .field(BUSLINE_MEMBER(steerThreshold))
        .field(BUSLINE_MEMBER(period))
        .field(BUSLINE_MEMBER(onMaterial))
        .field(BUSLINE_MEMBER(offMaterial));
}

}  // namespace busline
