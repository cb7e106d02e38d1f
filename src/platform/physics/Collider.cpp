#include "platform/physics/Collider.h"

#include "platform/Registry.h"
#include "platform/physics/PhysicsWorld.h"

namespace busline {

// Each change rebuilds the owning body's shape or the static collider at once,
// so that the next step sees the world as the scene now has it.
void Collider::onEnable() {
    if (auto* w = PhysicsWorld::get()) w->colliderChanged(*this);
}

void Collider::onDisable() {
    if (auto* w = PhysicsWorld::get()) w->colliderChanged(*this);
}

void Collider::onDestroy() {
    if (auto* w = PhysicsWorld::get()) w->colliderChanged(*this);
}

void Collider::refresh() {
    if (isActiveAndEnabled())
        if (auto* w = PhysicsWorld::get()) w->colliderChanged(*this);
}

std::array<float, 8> Collider::shapeKey() const {
    return {isTrigger ? 1.f : queryOnly ? 2.f : 0.f, center.x, center.y, center.z, 0, 0, 0, 0};
}
std::array<float, 8> BoxCollider::shapeKey() const {
    auto k = Collider::shapeKey();
    k[4] = size.x, k[5] = size.y, k[6] = size.z;
    return k;
}
std::array<float, 8> SphereCollider::shapeKey() const {
    auto k = Collider::shapeKey();
    k[4] = radius;
    return k;
}
std::array<float, 8> CapsuleCollider::shapeKey() const {
    auto k = Collider::shapeKey();
    k[4] = radius, k[5] = height;
    return k;
}
std::array<float, 8> MeshCollider::shapeKey() const {
    auto k = Collider::shapeKey();
    k[4] = size.x, k[5] = size.y, k[6] = size.z;
    return k;
}

BUSLINE_REGISTER(Collider) {
    type.field(BUSLINE_MEMBER(isTrigger))
        .field(BUSLINE_MEMBER(queryOnly))
        .field(BUSLINE_MEMBER(center))
        .op(BUSLINE_MEMBER(refresh));
}

BUSLINE_REGISTER(BoxCollider) {
    type.base("Collider").field(BUSLINE_MEMBER(size));
}

BUSLINE_REGISTER(SphereCollider) {
    type.base("Collider").field(BUSLINE_MEMBER(radius));
}

BUSLINE_REGISTER(CapsuleCollider) {
    type.base("Collider").field(BUSLINE_MEMBER(radius)).field(BUSLINE_MEMBER(height));
}

BUSLINE_REGISTER(MeshCollider) {
    type.base("Collider").field(BUSLINE_MEMBER(size));
}

}  // namespace busline
