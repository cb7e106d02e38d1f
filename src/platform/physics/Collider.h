#pragma once
// Collider shapes. A collider with isTrigger set is a trigger zone: colliders
// entering and leaving it are reported to the components of both objects
// (onTriggerEnter / onTriggerExit), after the physics step, once each.
//
// The shape is changed through the setters only: each change tells the
// physics, which rebuilds what the collider is part of before its next step
// or query, and a fixed collider's object moving tells it too, so that the
// physics never looks at colliders that stay as they are.
#include <array>
#include <string>

#include <glm/vec3.hpp>

#include "platform/Component.h"

namespace busline {

class Collider : public Component {
public:
    static void reflect(TypeBuilder<Collider>& type);

    bool isTrigger() const { return isTrigger_; }
    void setTrigger(bool trigger) { edit(isTrigger_, trigger); }
    // Met only by the world's queries (rays, sweeps, overlaps: a camera that
    // keeps out of a tree crown); bodies pass through it. Static colliders only.
    bool queryOnly() const { return queryOnly_; }
    void setQueryOnly(bool queryOnly) { edit(queryOnly_, queryOnly); }
    glm::vec3 center() const { return center_; }
    void setCenter(const glm::vec3& center) { edit(center_, center); }

    // Has the world rebuild what the collider is part of before its next step
    // or query, as a change would.
    void refresh();
    // Everything the shape is made from.
    virtual std::array<float, 8> shapeKey() const;

protected:
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    void onMoved() override;
    // For the shape's own setters: sets `field` and, when that changes it,
    // tells the world as refresh() does.
    template <class T>
    void edit(T& field, const T& value) {
        if (field == value) return;
        field = value;
        refresh();
    }

private:
    friend class PhysicsWorld;
    bool isTrigger_ = false;
    bool queryOnly_ = false;
    glm::vec3 center_{0.f};
    // Part of the fixed world (not of a body): its object's moves are passed on.
    bool fixed_ = false;
};

class BoxCollider : public Collider {
public:
    static void reflect(TypeBuilder<BoxCollider>& type);

    glm::vec3 size() const { return size_; }
    void setSize(const glm::vec3& size) { edit(size_, size); }
    std::array<float, 8> shapeKey() const override;

private:
    glm::vec3 size_{1.f};
};

class SphereCollider : public Collider {
public:
    static void reflect(TypeBuilder<SphereCollider>& type);

    float radius() const { return radius_; }
    void setRadius(float radius) { edit(radius_, radius); }
    std::array<float, 8> shapeKey() const override;

private:
    float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
public:
    static void reflect(TypeBuilder<CapsuleCollider>& type);

    float radius() const { return radius_; }
    void setRadius(float radius) { edit(radius_, radius); }
    float height() const { return height_; }
    void setHeight(float height) { edit(height_, height); }
    std::array<float, 8> shapeKey() const override;

private:
    float radius_ = 0.5f;
    float height_ = 2.f;
};

// A static triangle mesh: the object's mesh (see graphics/MeshRenderer.h) or a
// ground plane of the given size when the object has none.
class MeshCollider : public Collider {
public:
    static void reflect(TypeBuilder<MeshCollider>& type);

    glm::vec3 size() const { return size_; }
    void setSize(const glm::vec3& size) { edit(size_, size); }
    std::array<float, 8> shapeKey() const override;

private:
    glm::vec3 size_{100.f, 0.f, 100.f};
};

}  // namespace busline
