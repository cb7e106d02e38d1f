#pragma once
// A rigid body on the object: Bullet does the work, the object's transform
// follows it. Fields as the game sets them: mass, kinematic flag, linear drag
// (the game-engine meaning: drag 5 slows a bus hard but does not freeze it),
// interpolation.
//
// The body's shape is made of the Collider components on its object and on
// descendants that carry no RigidBody of their own. A kinematic body follows
// its object's transform (tweens move it); a dynamic one writes the object's
// transform after each physics step, and is moved along when something else
// sets the object's transform.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/Component.h"

namespace busline {

class RigidBody : public Component {
public:
    static void reflect(TypeBuilder<RigidBody>& type);

    float mass = 1.f;  // kg; zero or negative leaves the body static (with a log line)
    float angularDrag = 0.05f;
    bool useGravity = true;
    // Where the mass sits, in the object's local frame. Vehicles lower it to
    // stay on their wheels.
    glm::vec3 centerOfMass{0.f};

    bool isKinematic() const { return isKinematic_; }
    // Switchable both ways at any time; a body switched back to dynamic moves again.
    void setKinematic(bool kinematic);
    float drag() const { return drag_; }
    void setDrag(float drag);
    bool interpolate() const { return interpolate_; }
    void setInterpolate(bool on);

    glm::vec3 velocity() const;
    void setVelocity(const glm::vec3& v);
    glm::vec3 angularVelocity() const;
    void setAngularVelocity(const glm::vec3& v);
    void addForce(const glm::vec3& force);  // newtons, world space
    // Moves the body (and its object) at once, e.g. after a tween moved the object.
    void teleport(const glm::vec3& position, const glm::quat& rotation);

    // The physics system owns the Bullet objects; this is its handle.
    struct Body;
    Body* body() const { return body_; }

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend class PhysicsWorld;
    bool isKinematic_ = false;
    float drag_ = 0.f;
    bool interpolate_ = false;
    Body* body_ = nullptr;
};

}  // namespace busline
