#pragma once
// Collider shapes. A collider with isTrigger set is a trigger zone: colliders
// entering and leaving it are reported to the components of both objects
// (onTriggerEnter / onTriggerExit), after the physics step, once each.
#include <string>

#include <glm/vec3.hpp>

#include "platform/Component.h"

namespace busline {

class Collider : public Component {
public:
    bool isTrigger = false;
    glm::vec3 center{0.f};

protected:
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
};

class BoxCollider : public Collider {
public:
    glm::vec3 size{1.f};
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.f;
};

// A static triangle mesh: the object's mesh (see graphics/MeshRenderer.h) or a
// ground plane of the given size when the object has none.
class MeshCollider : public Collider {
public:
    glm::vec3 size{100.f, 0.f, 100.f};
};

}  // namespace busline
