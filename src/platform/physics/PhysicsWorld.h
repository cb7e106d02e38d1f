#pragma once
// The physics server: one Bullet world per loaded scene, stepped at the fixed
// rate, with trigger zones reported after each step and the solid contacts
// that began in the frame's steps kept for whoever asks.
//
// Components never talk to Bullet themselves: RigidBody and the Collider
// kinds tell this system when they come and go, and it builds the Bullet
// objects. Game code sees only scene objects and components.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/Engine.h"
#include "platform/Ref.h"

class btDiscreteDynamicsWorld;
class btRigidBody;
class btCollisionObject;

namespace busline {

class Collider;
class RigidBody;
class SceneObject;

struct RaycastHit {
    bool hit = false;
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f};
    float distance = 0.f;
    SceneObject* object = nullptr;  // the collider's object (the body's object for bodies)
};

// Two solid things that began to touch in a physics step: a body against the
// static world, or two bodies. Parties are named as trigger callbacks name
// them (the body's object for a body's colliders).
struct Contact {
    Ref<SceneObject> a, b;  // a has the lower object id
    glm::vec3 point{0.f};
    glm::vec3 normal{0.f, 1.f, 0.f};  // unit, from b towards a
    // Each party's velocity as they met (m/s): a dynamic body's before the
    // step, a kinematic body's over it, nothing for the static world.
    glm::vec3 velocityA{0.f}, velocityB{0.f};
    float impactSpeed = 0.f;  // m/s at which they closed along the normal

    // The other party and this one's side of it, seen from `self`.
    SceneObject* other(const SceneObject& self) const;
    glm::vec3 velocityOf(const SceneObject& self) const;
    glm::vec3 towardsOther(const SceneObject& self) const;  // unit
};

class PhysicsWorld : public EngineSystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    // The system of the current engine, or null when no engine runs.
    static PhysicsWorld* get();

    int order() const override { return -100; }
    void input() override;
    void fixedStep(double dt) override;
    void afterUpdate() override;
    void sceneUnloading(Scene& scene) override;
    void sceneLoaded(Scene& scene) override;

    // From the components.
    void bodyEnabled(RigidBody& body);
    void bodyDisabled(RigidBody& body);
    void kinematicChanged(RigidBody& body);
    void colliderChanged(Collider& collider);
    // A collider of the fixed world whose object moved.
    void fixedColliderMoved(Collider& collider);

    // A collider of `mover` enters or leaves the trigger zone of `zone` now, as
    // if a physics step had reported it (scenario `enter` / `leave`).
    void scriptedEnter(SceneObject& mover, SceneObject& zone);
    void scriptedLeave(SceneObject& mover, SceneObject& zone);
    // The object that trigger callbacks name for a collider on `object`: the
    // rigid body's object when the collider is part of one.
    static SceneObject& triggerParty(SceneObject& object);

    // The solid contacts that began in this frame's steps, in the order they
    // began; a pair that keeps touching is listed once, when it starts.
    const std::vector<Contact>& contacts() const;

    // Closest solid hit along a ray; trigger zones never stop it.
    RaycastHit raycast(const glm::vec3& from, const glm::vec3& direction, float maxDistance,
                       const SceneObject* ignore = nullptr) const;
    // The same for a sphere swept from `from`: `distance` is how far its centre
    // goes before it first touches something solid, `point` and `normal` are
    // the contact. A sphere that starts inside a solid hits it at distance 0.
    // `staticOnly` leaves every body out: the scenery alone (a camera that
    // must not bump into passers-by).
    RaycastHit sphereCast(const glm::vec3& from, float radius, const glm::vec3& direction,
                          float maxDistance, const SceneObject* ignore = nullptr,
                          bool staticOnly = false) const;
    // The objects (the body's object for bodies) of the solid colliders that a
    // sphere at `centre` overlaps, each once; trigger zones never count.
    std::vector<SceneObject*> overlapSphere(const glm::vec3& centre, float radius,
                                            const SceneObject* ignore = nullptr,
                                            bool staticOnly = false) const;

    // For the vehicle platform: the Bullet world, the body of a RigidBody, and
    // a counter that changes whenever the world is replaced.
    btDiscreteDynamicsWorld* bulletWorld() const;
    static btRigidBody* bulletBody(const RigidBody& body);
    uint64_t generation() const { return generation_; }

    // Facts for tests and the developer overlay.
    size_t bodyCount() const;
    size_t staticCount() const;
    size_t triggerCount() const;
    uint64_t stepCount() const { return steps_; }
    // Times a static object's shapes were built: once per object per change of
    // its colliders, however many changed.
    uint64_t staticBuilds() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    uint64_t generation_ = 1;
    uint64_t steps_ = 0;
};

}  // namespace busline
