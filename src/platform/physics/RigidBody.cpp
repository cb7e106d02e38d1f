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
    if (auto* w = PhysicsWorld::get()) w->bodyDisabled(*this);
}

void RigidBody::setKinematic(bool kinematic) {
    if (isKinematic_ == kinematic) return;
    isKinematic_ = kinematic;
    if (auto* w = PhysicsWorld::get()) w->kinematicChanged(*this);
}

void RigidBody::setDrag(float drag) {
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
    b->applyCentralForce(bt(force));
    b->activate(true);
}

void RigidBody::teleport(const glm::vec3& position, const glm::quat& rotation) {
    // The physics sees the moved object before its next step and carries the body along.
    gameObject().setPosition(position);
    gameObject().setRotation(rotation);
}

namespace {
// Properties that stand for stored state: copied with the object like fields.
void markStored(const char* type, std::initializer_list<const char*> names) {
    auto* info = const_cast<TypeInfo*>(Registry::instance().find(type));
    if (!info) return;
    for (auto& f : info->fields)
        for (const char* n : names)
            if (f.name == n) f.serialized = true;
}
}  // namespace

BUSLINE_REGISTER(RigidBody) {
    type.field("mass", &RigidBody::mass)
        .field("angularDrag", &RigidBody::angularDrag)
        .field("useGravity", &RigidBody::useGravity)
        .field("centerOfMass", &RigidBody::centerOfMass)
        .property(
            "isKinematic", [](RigidBody& r) { return r.isKinematic(); },
            [](RigidBody& r, bool v) { r.setKinematic(v); })
        .property(
            "drag", [](RigidBody& r) { return r.drag(); },
            [](RigidBody& r, float v) { r.setDrag(v); })
        .property(
            "interpolate", [](RigidBody& r) { return r.interpolate(); },
            [](RigidBody& r, bool v) { r.setInterpolate(v); })
        .property(
            "velocity", [](RigidBody& r) { return r.velocity(); },
            [](RigidBody& r, const glm::vec3& v) { r.setVelocity(v); })
        .getter("angularVelocity", [](RigidBody& r) { return r.angularVelocity(); });
    markStored("RigidBody", {"isKinematic", "drag", "interpolate"});
}

}  // namespace busline
