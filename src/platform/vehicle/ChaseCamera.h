#pragma once
// The third-person driving camera: follows `target` from `height` above and
// `distance` behind, orbited by orbitX (horizontal) and orbitY (vertical)
// degrees, smoothly, in the late step. The object it sits on is the camera.
// Scenery between the point it looks at and where it wants to be pulls it in
// (a sphere of `clearance` swept from that point), so it never looks out of a
// wall or a tree crown; bodies (people, cars) do not.
#include <glm/vec3.hpp>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

enum class ChaseCameraMode { ThirdPerson = 0, FirstPerson = 1, TopDown = 2 };

class ChaseCamera : public Component {
public:
    static void reflect(TypeBuilder<ChaseCamera>& type);

    Ref<SceneObject> target;
    float height = 4.f;
    float distance = 12.f;
    float orbitX = 0.f;  // degrees
    float orbitY = 0.f;  // degrees
    ChaseCameraMode mode = ChaseCameraMode::ThirdPerson;
    float smoothness = 6.f;                   // higher follows tighter; 0 snaps
    float lookHeight = 1.5f;                  // the point looked at, above the target's origin
    glm::vec3 driverSeat{-0.8f, 2.4f, 5.2f};  // first-person eye, in the target's frame
    float clearance = 0.4f;                   // metres kept from scenery; 0: none
    float pulledIn = 0.f;  // how far the scenery pulled the camera in this frame, metres

    void setThirdPerson() { mode = ChaseCameraMode::ThirdPerson; }
    // Jumps to the goal on the next late step, e.g. after the target teleported.
    void snap() { snapNext_ = true; }

    // Where the camera is heading this frame, before smoothing.
    glm::vec3 goalPosition() const;

protected:
    void start() override;
    void lateUpdate() override;

private:
    bool snapNext_ = true;
    const SceneObject* lastTarget_ = nullptr;
};

}  // namespace busline

BUSLINE_ENUM_NAMES(busline::ChaseCameraMode, "ThirdPerson", "FirstPerson", "TopDown");
