#pragma once
// Collider shapes. A collider with isTrigger set is a trigger zone: colliders
// entering and leaving it are reported to the components of both objects
// (onTriggerEnter / onTriggerExit), after the physics step, once each.
#include <array>
#include <string>

#include <glm/vec3.hpp>

#include "platform/Component.h"

namespace busline {

class Collider : public Component {
public:
    static void reflect(TypeBuilder<Collider>& type);

    bool isTrigger = false;
    // Met only by the world's queries (rays, sweeps, overlaps: a camera that
    // keeps out of a tree crown); bodies pass through it. Static colliders only.
    bool queryOnly = false;
    glm::vec3 center{0.f};

    // Fields changed while the collider is in the world take effect before
    // the next physics step; refresh() applies them at once.
    void refresh();
    // Everything the shape is made from; the physics rebuilds when it changes.
    virtual std::array<float, 8> shapeKey() const;

protected:
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
};

class BoxCollider : public Collider {
public:
    static void reflect(TypeBuilder<BoxCollider>& type);

    glm::vec3 size{1.f};
    std::array<float, 8> shapeKey() const override;
};

class SphereCollider : public Collider {
public:
    static void reflect(TypeBuilder<SphereCollider>& type);

    float radius = 0.5f;
    std::array<float, 8> shapeKey() const override;
};

class CapsuleCollider : public Collider {
public:
    static void reflect(TypeBuilder<CapsuleCollider>& type);

    float radius = 0.5f;
    float height = 2.f;
    std::array<float, 8> shapeKey() const override;
};

// A static triangle mesh: the object's mesh (see graphics/MeshRenderer.h) or a
// ground plane of the given size when the object has none.
class MeshCollider : public Collider {
public:
    static void reflect(TypeBuilder<MeshCollider>& type);

    glm::vec3 size{100.f, 0.f, 100.f};
    std::array<float, 8> shapeKey() const override;
};

}  // namespace busline
