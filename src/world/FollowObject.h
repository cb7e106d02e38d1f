#pragma once
// Keeps this object at a fixed offset in another object's frame. Gives the bus
// a sensor that is a physics party of its own (tagged "Player" for the
// pedestrians) without becoming part of the bus's body and weight.
#include <glm/vec3.hpp>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class FollowObject : public Component {
public:
    static void reflect(TypeBuilder<FollowObject>& type);

    Ref<SceneObject> target;
    glm::vec3 offset{0.f};  // in the target's frame

protected:
    void start() override { follow(); }
    void fixedUpdate() override { follow(); }
    void lateUpdate() override { follow(); }

private:
    void follow();
};

}  // namespace busline
