/*
 * Adds up the vehicle's speed into a spin angle each frame and sets it, together with the steer,
 * as this object's rotation.
 */
#include "world/WheelVisual.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "platform/Registry.h"
#include "platform/Time.h"
#include "platform/vehicle/VehicleController.h"

namespace busline {

void WheelVisual::start() {
    for (SceneObject* o = gameObject().parent(); o && !vehicle_; o = o->parent())
        vehicle_ = o->getComponent<VehicleController>();
}

void WheelVisual::update() {
    if (!vehicle_ || radius <= 0.f) return;
    const float metresPerSecond = vehicle_->speed() / 3.6f;
    // 36 km/h is 10 m/s, which on a 0.5 m wheel is 20 radians a second.
    spin_ = std::fmod(spin_ + metresPerSecond / radius * float(Time::deltaTime()), 6.2831853f);
    const float steer = steers ? glm::radians(vehicle_->currentSteerAngle()) : 0.f;
    // Spin applies first, about the axle, then steer turns the spinning wheel; swapped, a steered
    // wheel would wobble.
    gameObject().setLocalRotation(glm::angleAxis(steer, glm::vec3(0, 1, 0)) *
                                  glm::angleAxis(spin_, glm::vec3(1, 0, 0)));
}

BUSLINE_REGISTER(WheelVisual) {
    type.field(BUSLINE_MEMBER(radius)).field(BUSLINE_MEMBER(steers));
}

}  // namespace busline
