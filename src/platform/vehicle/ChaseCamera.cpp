#include "platform/vehicle/ChaseCamera.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "platform/Engine.h"
#include "platform/Registry.h"
#include "platform/SceneObject.h"
#include "platform/physics/PhysicsWorld.h"

namespace busline {

namespace {
// The target's heading only: a pitching or rolling bus must not shake the view.
glm::quat heading(const SceneObject& o) {
    const glm::vec3 f = o.forward();
    const float yaw = std::atan2(f.x, f.z);
    return glm::angleAxis(yaw, glm::vec3(0, 1, 0));
}

// Forward (+z) along `dir`, up as near world up as it can be.
glm::quat lookRotation(const glm::vec3& dir) {
    if (glm::dot(dir, dir) < 1e-10f) return glm::quat(1, 0, 0, 0);
    const glm::vec3 f = glm::normalize(dir);
    glm::vec3 up(0, 1, 0);
    if (std::fabs(glm::dot(f, up)) > 0.999f) up = glm::vec3(0, 0, 1);
    return glm::quatLookAtLH(f, up);
}
}  // namespace

void ChaseCamera::start() {
    snapNext_ = true;
}

glm::vec3 ChaseCamera::goalPosition() const {
    const SceneObject* t = target.get();
    if (!t) return gameObject().position();
    const glm::vec3 pivot = t->position();
    const glm::quat yaw = heading(*t);
    switch (mode) {
        case ChaseCameraMode::FirstPerson:
            return pivot + t->rotation() * driverSeat;
        case ChaseCameraMode::TopDown:
            return pivot + glm::vec3(0, height + distance, 0) + yaw * glm::vec3(0, 0, -0.01f);
        case ChaseCameraMode::ThirdPerson:
        default: {
            // Behind the target, then swung round it by the orbit angles.
            const glm::quat orbit = glm::angleAxis(glm::radians(orbitX), glm::vec3(0, 1, 0)) *
                                    glm::angleAxis(glm::radians(orbitY), glm::vec3(1, 0, 0));
            return pivot + yaw * (orbit * glm::vec3(0, 0, -distance)) + glm::vec3(0, height, 0);
        }
    }
}

void ChaseCamera::lateUpdate() {
    const SceneObject* t = target.get();
    if (!t) return;
    SceneObject& self = gameObject();
    const glm::vec3 goal = goalPosition();
    if (t != lastTarget_) snapNext_ = true;
    lastTarget_ = t;
    // Unscaled time, so a paused game still lets the camera settle; the
    // exponential form makes the follow the same at any frame rate.
    const double dt = Engine::exists() ? Engine::current().unscaledDeltaTime() : 0.0;
    glm::vec3 pos = goal;
    if (!snapNext_ && smoothness > 0) {
        const float k = 1.f - float(std::exp(-double(smoothness) * dt));
        pos = self.position() + (goal - self.position()) * k;
    }
    snapNext_ = false;
    pulledIn = 0.f;
    if (mode != ChaseCameraMode::FirstPerson && clearance > 0.f)
        if (const PhysicsWorld* physics = PhysicsWorld::get()) {
            // From the point looked at, which lies over the target and so out
            // of the scenery; the smoothed position is checked, not the goal,
            // so the camera cannot lag into a wall either.
            const glm::vec3 pivot = t->position() + glm::vec3(0, lookHeight, 0);
            const glm::vec3 way = pos - pivot;
            const float length = glm::length(way);
            if (length > 1e-3f) {
                const RaycastHit hit = physics->sphereCast(pivot, clearance, way, length, t, true);
                if (hit.hit) {
                    pulledIn = length - hit.distance;
                    pos = pivot + way * (hit.distance / length);
                }
            }
        }
    self.setPosition(pos);
    if (mode == ChaseCameraMode::FirstPerson)
        self.setRotation(heading(*t));
    else
        self.setRotation(lookRotation(t->position() + glm::vec3(0, lookHeight, 0) - pos));
}

// The game writes height, distance, orbit and mode; scripts only read them.
BUSLINE_REGISTER(ChaseCamera) {
    type.field(BUSLINE_MEMBER(target))
        .readOnly(BUSLINE_MEMBER(height))
        .readOnly(BUSLINE_MEMBER(distance))
        .readOnly(BUSLINE_MEMBER(orbitX))
        .readOnly(BUSLINE_MEMBER(orbitY))
        .readOnly(BUSLINE_MEMBER(mode))
        .field(BUSLINE_MEMBER(smoothness))
        .field(BUSLINE_MEMBER(lookHeight))
        .field(BUSLINE_MEMBER(driverSeat))
        .field(BUSLINE_MEMBER(clearance))
        .readOnly(BUSLINE_MEMBER(pulledIn))
        .op(BUSLINE_MEMBER(setThirdPerson))
        .op(BUSLINE_MEMBER(snap));
}

}  // namespace busline
