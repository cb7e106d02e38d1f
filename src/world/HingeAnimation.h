#pragma once
// Turns this object about a local axis between two angles as an Animator's
// phase goes from 0 to 1: the bus door swinging on its hinge, a wiper arm
// sweeping the windscreen. The Animator holds the state; this only shows it.
#include <glm/vec3.hpp>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class Animator;

class HingeAnimation : public Component {
public:
    static void reflect(TypeBuilder<HingeAnimation>& type);

    Ref<Animator> animator;
    glm::vec3 axis{0.f, 1.f, 0.f};
    float closedAngle = 0.f;  // degrees at phase 0
    float openAngle = 90.f;   // degrees at phase 1

protected:
    void update() override;

private:
    float shown_ = -1.f;
};

}  // namespace busline
