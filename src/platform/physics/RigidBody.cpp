/*
 * Gives game code a handle on a Bullet rigid body that the physics world holds. Enabling,
 * disabling and destroying only notify that world, while velocity and force calls look the body up
 * afresh each time. Without a body, reads return zero and writes do nothing.
 */
#include "platform/physics/RigidBody.h"

#include <btBulletDynamicsCommon.h>

#include "platform/Registry.h"
#include "platform/physics/PhysicsWorld.h"

namespace busline {

namespace {
btVector3 bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
glm::vec3 gl(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
}  // namespace

void RigidBody::awake() {}

void RigidBody::onEnable() {
    if (auto* w = PhysicsWorld::get()) w->bodyEnabled(*this);
}

void RigidBody::onDisable() {
    if (auto* w = PhysicsWorld::get()) w->bodyDisabled(*this);
}

void RigidBody::onDestroy() {
    // If onDisable has run already, bodyDisabled gets the same body a second time, so it must
    // tolerate repeats.
    if (auto* w = PhysicsWorld::get()) w->bodyDisabled(*this);
}

void RigidBody::setKinematic(bool kinematic) {
    if (isKinematic_ == kinematic) return;
    // Stored before the call below, so the world sees the new mode when it reads this body.
    isKinematic_ = kinematic;
    if (auto* w = PhysicsWorld::get()) w->kinematicChanged(*this);
}

void RigidBody::setDrag(float drag) {
    // Negative drag becomes 0: -0.5 is stored as 0, 0.3 stays 0.3.
    drag_ = drag < 0 ? 0 : drag;
}

void RigidBody::setInterpolate(bool on) {
    interpolate_ = on;
}

glm::vec3 RigidBody::velocity() const {
    const btRigidBody* b = PhysicsWorld::bulletBody(*this);
    return b ? gl(b->getLinearVelocity()) : glm::vec3(0.f);
}

void RigidBody::setVelocity(const glm::vec3& v) {
    btRigidBody* b = PhysicsWorld::bulletBody(*this);
    if (!b || isKinematic_) return;
    b->setLinearVelocity(bt(v));
    // Bullet does not move a sleeping body, so without waking it the new velocity would have no
    // effect.
    b->activate(true);
}

glm::vec3 RigidBody::angularVelocity() const {
    const btRigidBody* b = PhysicsWorld::bulletBody(*this);
    return b ? gl(b->getAngularVelocity()) : glm::vec3(0.f);
}

void RigidBody::setAngularVelocity(const glm::vec3& v) {
    btRigidBody* b = PhysicsWorld::bulletBody(*this);
    if (!b || isKinematic_) return;
    b->setAngularVelocity(bt(v));
    b->activate(true);
}

void RigidBody::addForce(const glm::vec3& force) {
    btRigidBody* b = PhysicsWorld::bulletBody(*this);
    if (!b || isKinematic_) return;
    // Forces add up until Bullet clears them after stepping: two calls with 10 push with 20.
    b->applyCentralForce(bt(force));
    b->activate(true);
}

void RigidBody::teleport(const glm::vec3& position, const glm::quat& rotation) {
    // The physics sees the moved object before its next step and carries the body along.
    gameObject().setPosition(position);
    gameObject().setRotation(rotation);
}

BUSLINE_REGISTER(RigidBody) {
    // isKinematic and drag are paired with their setters, since a bare write would skip
    // kinematicChanged and the clamp at 0.
    type.field(BUSLINE_MEMBER(mass))
        .field(BUSLINE_MEMBER(angularDrag))
        .field(BUSLINE_MEMBER(useGravity))
        .field(BUSLINE_MEMBER(centerOfMass))
        .storedProperty(BUSLINE_MEMBER(isKinematic), &RigidBody::setKinematic)
        .storedProperty(BUSLINE_MEMBER(drag), &RigidBody::setDrag)
        .storedProperty(BUSLINE_MEMBER(interpolate), &RigidBody::setInterpolate)
        .property(BUSLINE_MEMBER(velocity), &RigidBody::setVelocity)
        .getter(BUSLINE_MEMBER(angularVelocity));
}

}  // namespace busline
