/*
 * Tells the physics world when a collider appears, goes, moves or is edited, and packs the values
 * its shape depends on into eight floats. Enabling, disabling, destroying and refresh() end in the
 * same colliderChanged() call, while moves take a lighter path. The world stores shapeKey() when
 * it builds a shape and can compare it later to find an outdated one.
 */
#include "platform/physics/Collider.h"

#include "platform/Registry.h"
#include "platform/physics/PhysicsWorld.h"

namespace busline {

// Each change is queued with the world, which rebuilds the owning body's
// shape or the static collider before its next step or query, so that it
// sees the world as the scene now has it.
void Collider::onEnable() {
    watchMoves(true);
    if (auto* w = PhysicsWorld::get()) w->colliderChanged(*this);
}

void Collider::onDisable() {
    watchMoves(false);
    if (auto* w = PhysicsWorld::get()) w->colliderChanged(*this);
}

void Collider::onDestroy() {
    watchMoves(false);
    if (auto* w = PhysicsWorld::get()) w->colliderChanged(*this);
}

void Collider::onMoved() {
    // The world sets `fixed_` while the collider is part of a static entry; bodies are moved by
    // other means.
    if (fixed_)
        if (auto* w = PhysicsWorld::get()) w->fixedColliderMoved(*this);
}

void Collider::refresh() {
    // Edits to an inactive collider need no notice, because onEnable() queues it anyway.
    if (isActiveAndEnabled())
        if (auto* w = PhysicsWorld::get()) w->colliderChanged(*this);
}

// Slot 0 holds the kind, with a trigger winning over query-only, slots 1 to 3 the centre; the rest
// are for subclasses.
std::array<float, 8> Collider::shapeKey() const {
    return {isTrigger_ ? 1.f : queryOnly_ ? 2.f : 0.f, center_.x, center_.y, center_.z, 0, 0, 0, 0};
}
std::array<float, 8> BoxCollider::shapeKey() const {
    auto k = Collider::shapeKey();
    k[4] = size_.x, k[5] = size_.y, k[6] = size_.z;
    return k;
}
std::array<float, 8> SphereCollider::shapeKey() const {
    auto k = Collider::shapeKey();
    k[4] = radius_;
    return k;
}
// A default capsule gives {0, 0, 0, 0, 0.5, 2, 0, 0}.
std::array<float, 8> CapsuleCollider::shapeKey() const {
    auto k = Collider::shapeKey();
    k[4] = radius_, k[5] = height_;
    return k;
}
std::array<float, 8> MeshCollider::shapeKey() const {
    auto k = Collider::shapeKey();
    k[4] = size_.x, k[5] = size_.y, k[6] = size_.z;
    return k;
}

BUSLINE_REGISTER(Collider) {
    type.storedProperty(BUSLINE_MEMBER(isTrigger), &Collider::setTrigger)
        .storedProperty(BUSLINE_MEMBER(queryOnly), &Collider::setQueryOnly)
        .storedProperty(BUSLINE_MEMBER(center), &Collider::setCenter)
        .op(BUSLINE_MEMBER(refresh));
}

BUSLINE_REGISTER(BoxCollider) {
    type.base("Collider").storedProperty(BUSLINE_MEMBER(size), &BoxCollider::setSize);
}

BUSLINE_REGISTER(SphereCollider) {
    type.base("Collider").storedProperty(BUSLINE_MEMBER(radius), &SphereCollider::setRadius);
}

BUSLINE_REGISTER(CapsuleCollider) {
    type.base("Collider")
        .storedProperty(BUSLINE_MEMBER(radius), &CapsuleCollider::setRadius)
        .storedProperty(BUSLINE_MEMBER(height), &CapsuleCollider::setHeight);
}

BUSLINE_REGISTER(MeshCollider) {
    type.base("Collider").storedProperty(BUSLINE_MEMBER(size), &MeshCollider::setSize);
}

}  // namespace busline
