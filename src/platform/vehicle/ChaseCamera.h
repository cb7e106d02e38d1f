#pragma once
// The third-person driving camera: follows `target` from `height` above and
// `distance` behind, orbited by orbitX (horizontal) and orbitY (vertical)
// degrees, smoothly, in the late step.
#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

enum class ChaseCameraMode { ThirdPerson = 0, FirstPerson = 1, TopDown = 2 };

class ChaseCamera : public Component {
public:
    Ref<SceneObject> target;
    float height = 4.f;
    float distance = 12.f;
    float orbitX = 0.f;  // degrees
    float orbitY = 0.f;  // degrees
    ChaseCameraMode mode = ChaseCameraMode::ThirdPerson;
    float smoothness = 6.f;  // higher follows tighter

    void setThirdPerson() { mode = ChaseCameraMode::ThirdPerson; }
};

}  // namespace busline

BUSLINE_ENUM_NAMES(busline::ChaseCameraMode, "ThirdPerson", "FirstPerson", "TopDown");
