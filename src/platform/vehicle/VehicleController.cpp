#include "platform/vehicle/VehicleController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/vehicle/ControlMode.h"
#include "platform/vehicle/PedalButton.h"

namespace busline {

namespace {

constexpr float kGravity = 9.81f;
constexpr float kWheelRadius = 0.5f;
constexpr float kSuspensionRest = 0.35f;
// Bullet's suspension force is stiffness x compression x chassis mass per
// wheel, so the static sag is g / (4 x stiffness): 0.11 m here.
constexpr float kSuspensionStiffness = 22.f;
constexpr float kStaticSag = kGravity / (4.f * kSuspensionStiffness);
constexpr float kGroundClearance = 0.3f;  // under the chassis box at rest
constexpr float kCentreOfMassHeight = 1.0f;
constexpr float kAirDrag = 3.2f;  // 1/2 rho Cd A for a bus front, kg/m

btVector3 bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
glm::vec3 gl(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

// Wheel rays see solid things only: never trigger zones, never the bus itself.
//
// A step casts its rays in two bursts, the probes for steps before it and the
// wheels' own rays inside it, each a few metres round the bus, with nothing
// in the world moving between the rays of a burst. A burst walks Bullet's
// tree of bounds once for the box round the bus, keeping the solid things in
// it in the order a ray's own walk meets them, and each ray then looks only
// at those of them whose bounds it crosses: the same things, met in the same
// order, as if each ray walked the whole tree, which with a thousand
// colliders in a city is most of what a ray costs.
class SolidRaycaster : public btVehicleRaycaster {
public:
    SolidRaycaster(btDynamicsWorld& world, const btCollisionObject& chassis)
        : world_(world), chassis_(chassis) {}

    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        struct Callback : btCollisionWorld::ClosestRayResultCallback {
            Callback(const btVector3& a, const btVector3& b, const SolidRaycaster& rays)
                : ClosestRayResultCallback(a, b), rays_(rays) {}
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                return rays_.solid(proxy);
            }
            const SolidRaycaster& rays_;
        } cb(from, to, *this);
        btVector3 lo = from, hi = from;
        lo.setMin(to);
        hi.setMax(to);
        if (inBurst_ && lo.x() >= burst_.Mins().x() && lo.y() >= burst_.Mins().y() &&
            lo.z() >= burst_.Mins().z() && hi.x() <= burst_.Maxs().x() &&
            hi.y() <= burst_.Maxs().y() && hi.z() <= burst_.Maxs().z()) {
            // What btCollisionWorld::rayTest does for each thing its walk meets.
            const btDbvtVolume ray = btDbvtVolume::FromMM(lo, hi);
            const btTransform a(btMatrix3x3::getIdentity(), from);
            const btTransform b(btMatrix3x3::getIdentity(), to);
            for (const btDbvtNode* leaf : near_) {
                if (cb.m_closestHitFraction == btScalar(0)) break;
                if (!Intersect(leaf->volume, ray)) continue;
                auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
                auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
                rayTestSingle(a, b, ray, *o, cb);
            }
        } else {
            world_.rayTest(from, to, cb);
        }
        if (!cb.hasHit()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btCollisionObject*>(cb.m_collisionObject);
    }

    // Rays cast until endBurst() lie mostly within `reach` of the chassis's
    // bounds, and nothing moves in between; one outside is cast on its own.
    void beginBurst(btScalar reach) {
        inBurst_ = false;
        near_.clear();
        auto* tree = dynamic_cast<btDbvtBroadphase*>(world_.getBroadphase());
        const btBroadphaseProxy* self = chassis_.getBroadphaseHandle();
        if (!tree || !self) return;
        const btVector3 r(reach, reach, reach);
        burst_ = btDbvtVolume::FromMM(self->m_aabbMin - r, self->m_aabbMax + r);
        // The moving things' tree first, then the fixed things', each walked
        // as btDbvtBroadphase::rayTest walks them (the second child first).
        struct Near : btDbvt::ICollide {
            Near(SolidRaycaster& rays) : rays_(rays) {}
            using btDbvt::ICollide::Process;
            void Process(const btDbvtNode* leaf) override {
                if (rays_.solid(static_cast<btBroadphaseProxy*>(leaf->data)))
                    rays_.near_.push_back(leaf);
            }
            SolidRaycaster& rays_;
        } collect(*this);
        for (const btDbvt& set : tree->m_sets) set.collideTV(set.m_root, burst_, collect);
        inBurst_ = true;
    }
    void endBurst() {
        inBurst_ = false;
        near_.clear();
    }

private:
    // btCollisionWorld::rayTestSingle, except that of a compound without a
    // tree of its own (a block's pavements, kerbs and road, each tried in
    // turn by Bullet) only the parts whose bounds the ray comes near are
    // tried, in their order: a part it does not reach has nothing to hit.
    static void rayTestSingle(const btTransform& a, const btTransform& b, const btDbvtVolume& ray,
                              const btCollisionObject& o, btCollisionWorld::RayResultCallback& cb) {
        const btCollisionShape* shape = o.getCollisionShape();
        const auto* compound = shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE
                                   ? static_cast<const btCompoundShape*>(shape)
                                   : nullptr;
        if (!compound || compound->getDynamicAabbTree()) {
            btCollisionWorld::rayTestSingle(a, b, const_cast<btCollisionObject*>(&o), shape,
                                            o.getWorldTransform(), cb);
            return;
        }
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            const btCollisionShape* part = compound->getChildShape(i);
            const btTransform at = o.getWorldTransform() * compound->getChildTransform(i);
            btVector3 lo, hi;
            part->getAabb(at, lo, hi);
            // Bullet's triangle test lets a ray in a hair beyond a triangle's
            // edge, by at most a ten-thousandth of its size.
            const btScalar hair = (hi - lo).length() * btScalar(1e-4) + btScalar(1e-4);
            const btVector3 grow(hair, hair, hair);
            if (!Intersect(btDbvtVolume::FromMM(lo - grow, hi + grow), ray)) continue;
            const btCollisionObjectWrapper wrap(nullptr, part, &o, at, -1, i);
            btCollisionWorld::rayTestSingleInternal(a, b, &wrap, cb);
        }
    }

    bool solid(const btBroadphaseProxy* proxy) const {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!o || o == &chassis_ || proxy->m_collisionFilterMask == 0) return false;
        if (o->getInternalType() == btCollisionObject::CO_GHOST_OBJECT) return false;
        return !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }

    btDynamicsWorld& world_;
    const btCollisionObject& chassis_;
    bool inBurst_ = false;
    btDbvtVolume burst_;
    std::vector<const btDbvtNode*> near_;
};

// How far beyond the chassis's bounds a burst's rays reach: the wheels hang
// below the body, the probes look ahead of the tyres.
constexpr btScalar kBurstReach = 2.f;

// The vehicle's step with its wheels' rays cast as one burst.
class WheelsAction : public btActionInterface {
public:
    WheelsAction(btRaycastVehicle& vehicle, SolidRaycaster& rays)
        : vehicle_(vehicle), rays_(rays) {}
    void updateAction(btCollisionWorld* world, btScalar step) override {
        rays_.beginBurst(kBurstReach);
        vehicle_.updateAction(world, step);
        rays_.endBurst();
    }
    void debugDraw(btIDebugDraw* draw) override { vehicle_.debugDraw(draw); }

private:
    btRaycastVehicle& vehicle_;
    SolidRaycaster& rays_;
};

// The chassis box in the object's frame: from the colliders when there are
// any, else the default bus body.
struct Bounds {
    glm::vec3 min{-1.275f, kGroundClearance, -6.f};
    glm::vec3 max{1.275f, kGroundClearance + 2.9f, 6.f};
};

Bounds chassisBounds(SceneObject& o) {
    Bounds b;
    bool any = false;
    const glm::mat4 toLocal = glm::inverse(o.localToWorld());
    std::vector<BoxCollider*> boxes = o.getComponentsInChildren<BoxCollider>();
    for (BoxCollider* box : boxes) {
        if (box->isTrigger()) continue;
        const glm::mat4 m = toLocal * box->gameObject().localToWorld();
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 corner =
                box->center() +
                0.5f * box->size() * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
            const glm::vec3 p = glm::vec3(m * glm::vec4(corner, 1.f));
            if (!any) b.min = b.max = p, any = true;
            b.min = glm::min(b.min, p);
            b.max = glm::max(b.max, p);
        }
    }
    return b;
}

}  // namespace

struct VehicleController::Vehicle {
    btDynamicsWorld* world = nullptr;
    uint64_t generation = 0;
    btRigidBody* chassis = nullptr;
    btRaycastVehicle::btVehicleTuning tuning;
    std::unique_ptr<SolidRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> raycast;
    std::unique_ptr<WheelsAction> action;
};

VehicleController::VehicleController() = default;
VehicleController::~VehicleController() = default;

void VehicleController::awake() {
    SceneObject& o = gameObject();
    RigidBody* rb = o.getComponent<RigidBody>();
    if (!rb) rb = o.addComponent<RigidBody>();
    if (o.getComponentsInChildren<Collider>(true).empty()) {
        auto* box = o.addComponent<BoxCollider>();
        const Bounds d;
        box->setSize(d.max - d.min);
        box->setCenter((d.max + d.min) * 0.5f);
    }
    if (rb) {
        const Bounds b = chassisBounds(o);
        const float ground = b.min.y - kGroundClearance;
        rb->mass = mass;
        rb->centerOfMass = glm::vec3(0.f, ground + kCentreOfMassHeight, (b.min.z + b.max.z) * 0.5f);
    }
    if (startWithEngineRunning) engineRunning_ = fuel > 0;
}

void VehicleController::start() {
    ensureVehicle();
}

void VehicleController::dropVehicle() {
    if (!vehicle_) return;
    // The world may already be gone with its scene; only a live one is told.
    PhysicsWorld* w = PhysicsWorld::get();
    if (w && w->generation() == vehicle_->generation && w->bulletWorld() == vehicle_->world)
        vehicle_->world->removeAction(vehicle_->action.get());
    vehicle_.reset();
}

void VehicleController::onDisable() {
    dropVehicle();
}
void VehicleController::onDestroy() {
    dropVehicle();
}

bool VehicleController::ensureVehicle() {
    PhysicsWorld* w = PhysicsWorld::get();
    RigidBody* rb = getComponent<RigidBody>();
    btDiscreteDynamicsWorld* world = w ? w->bulletWorld() : nullptr;
    btRigidBody* chassis = rb ? PhysicsWorld::bulletBody(*rb) : nullptr;
    if (!world || !chassis) {
        dropVehicle();
        return false;
    }
    if (vehicle_ && vehicle_->world == world && vehicle_->generation == w->generation() &&
        vehicle_->chassis == chassis)
        return true;
    dropVehicle();

    auto v = std::make_unique<Vehicle>();
    v->world = world;
    v->generation = w->generation();
    v->chassis = chassis;
    v->tuning.m_suspensionStiffness = kSuspensionStiffness;
    // Damping per unit mass: about a third of critical on compression, half on rebound.
    v->tuning.m_suspensionCompression = 0.35f * std::sqrt(kSuspensionStiffness);
    v->tuning.m_suspensionDamping = 0.5f * std::sqrt(kSuspensionStiffness);
    v->tuning.m_maxSuspensionTravelCm = 30.f;
    v->tuning.m_frictionSlip = 1.1f;
    // Bullet's default of 6000 N would not hold up a 3 t share of a bus.
    v->tuning.m_maxSuspensionForce = mass * kGravity * 2.f;
    v->raycaster = std::make_unique<SolidRaycaster>(*world, *chassis);
    v->raycast = std::make_unique<btRaycastVehicle>(v->tuning, chassis, v->raycaster.get());
    v->raycast->setCoordinateSystem(0, 1, 2);

    // Wheels from the chassis box, in the body's frame (its centre of mass).
    const Bounds b = chassisBounds(gameObject());
    const float ground = b.min.y - kGroundClearance;
    const float connectY = ground + kWheelRadius + kSuspensionRest - kStaticSag;
    const float halfTrack = std::max(0.5f, (b.max.x - b.min.x) * 0.5f - 0.25f);
    const float length = b.max.z - b.min.z;
    const float wheelbase = std::min(6.f, length * 0.6f);
    const float frontZ = b.max.z - std::min(2.7f, length * 0.22f);
    const float rearZ = frontZ - wheelbase;
    const glm::vec3 com = rb->centerOfMass;
    const btVector3 down(0, -1, 0), axle(-1, 0, 0);
    const glm::vec3 corners[4] = {{-halfTrack, connectY, frontZ},
                                  {halfTrack, connectY, frontZ},
                                  {-halfTrack, connectY, rearZ},
                                  {halfTrack, connectY, rearZ}};
    for (int i = 0; i < 4; ++i) {
        btWheelInfo& wheel = v->raycast->addWheel(bt(corners[i] - com), down, axle, kSuspensionRest,
                                                  kWheelRadius, v->tuning, i < 2);
        // Side forces act low on the body, so hard cornering does not roll it over.
        wheel.m_rollInfluence = 0.08f;
    }
    v->action = std::make_unique<WheelsAction>(*v->raycast, *v->raycaster);
    world->addAction(v->action.get());
    chassis->setActivationState(DISABLE_DEACTIVATION);
    vehicle_ = std::move(v);
    return true;
}

float VehicleController::speed() const {
    const RigidBody* rb = getComponent<RigidBody>();
    if (!rb) return 0.f;
    return glm::dot(rb->velocity(), gameObject().forward()) * 3.6f;
}

void VehicleController::setSpeed(float kmh) {
    RigidBody* rb = getComponent<RigidBody>();
    if (!rb || !PhysicsWorld::bulletBody(*rb)) {
        pendingSpeedSet_ = true;
        pendingSpeed_ = kmh;
        return;
    }
    const glm::vec3 up = gameObject().up();
    const glm::vec3 v = rb->velocity();
    rb->setVelocity(gameObject().forward() * (kmh / 3.6f) + up * glm::dot(v, up));
}

float VehicleController::steerLock(float kmh) const {
    return maxSteerAngle +
           (highSpeedSteerAngle - maxSteerAngle) * std::clamp(std::fabs(kmh) / 100.f, 0.f, 1.f);
}

void VehicleController::setEngineRunning(bool on) {
    if (on && !(fuel > 0)) {
        if (!engineRunning_) Log::info("Out of fuel: the engine does not start.");
        engineRunning_ = false;
        return;
    }
    engineRunning_ = on;
}

void VehicleController::setInputs(float throttle, float steer, float brake) {
    heldThrottle_ = std::clamp(throttle, -1.f, 1.f);
    heldSteer_ = std::clamp(steer, -1.f, 1.f);
    heldBrake_ = std::clamp(brake, 0.f, 1.f);
}

float VehicleController::currentSteerAngle() const {
    return steerAngle_;
}
float VehicleController::currentEngineForce() const {
    return engineForce_;
}

int VehicleController::wheelsOnGround() const {
    if (!vehicle_) return 0;
    int n = 0;
    for (int i = 0; i < vehicle_->raycast->getNumWheels(); ++i)
        n += vehicle_->raycast->getWheelInfo(i).m_raycastInfo.m_isInContact ? 1 : 0;
    return n;
}

void VehicleController::fixedUpdate() {
    engineForce_ = 0.f;
    if (!ensureVehicle()) return;
    RigidBody& rb = *getComponent<RigidBody>();
    btRaycastVehicle& car = *vehicle_->raycast;
    const float dt = float(Time::fixedDeltaTime());
    if (pendingSpeedSet_) {
        pendingSpeedSet_ = false;
        setSpeed(pendingSpeed_);
    }

    // An empty tank stalls the engine, however the fuel got there.
    if (!(fuel > 0)) {
        fuel = std::max(fuel, 0.f);
        if (engineRunning_) {
            engineRunning_ = false;
            Log::info("Out of fuel: the engine stalled.");
        }
    }

    // Input: devices and scripts, this vehicle's held values, the on-screen pedals.
    DriveInput in;
    if (playerControlled) in = Input::combined();
    float throttle = std::clamp(in.throttle + heldThrottle_, -1.f, 1.f);
    float steer = std::clamp(in.steer + heldSteer_, -1.f, 1.f);
    float brake = std::clamp(in.brake + heldBrake_, 0.f, 1.f);
    if (PedalButton* p = throttlePedal.get(); p && p->pressed) throttle = 1.f;
    if (PedalButton* p = brakePedal.get(); p && p->pressed) brake = 1.f;

    const float kmh = speed();
    const float absKmh = std::fabs(kmh);

    // Steering: the lock narrows with speed; the control scheme decides how
    // the input becomes a wheel angle.
    const float lock = steerLock(absKmh);
    float target = steer * lock;
    switch (VehicleSettings::controlMode()) {
        case ControlMode::SteeringWheel:
            steerAngle_ = target;
            break;
        case ControlMode::Tilt: {
            const float s = std::fabs(steer) < 0.05f ? 0.f : steer * std::fabs(steer);
            target = s * lock;
            const float step = 2.f * steerSpeed * dt;
            steerAngle_ += std::clamp(target - steerAngle_, -step, step);
            break;
        }
        case ControlMode::Buttons:
        default: {
            const float step = steerSpeed * dt;
            steerAngle_ += std::clamp(target - steerAngle_, -step, step);
            break;
        }
    }
    steerAngle_ = std::clamp(steerAngle_, -lock, lock);
    const float steerRad = steerAngle_ * 3.14159265f / 180.f;
    car.setSteeringValue(steerRad, 0);
    car.setSteeringValue(steerRad, 1);

    wheelsAtStep_ = 0;
    if (rb.isKinematic()) {
        for (int i = 0; i < 4; ++i) car.applyEngineForce(0, i), car.setBrake(0, i);
        return;
    }

    // Throttle against the direction of travel brakes; from (nearly) standing
    // it drives that way.
    float drive = 0.f;  // -1..1, sign = direction
    float brakeInput = brake;
    if (throttle > 0) {
        if (kmh < -1.f)
            brakeInput = std::max(brakeInput, throttle);
        else
            drive = throttle;
    } else if (throttle < 0) {
        if (kmh > 1.f)
            brakeInput = std::max(brakeInput, -throttle);
        else
            drive = throttle;
    }

    float force = 0.f;
    if (drive != 0.f && engineRunning_ && brakeInput <= 0.f) {
        const float cap = drive > 0 ? maxSpeed : std::min(maxReverseSpeed, maxSpeed);
        const float v = absKmh / 3.6f;
        float f = std::min(maxEngineForce, enginePower / std::max(v, 0.1f)) * std::fabs(drive);
        // No drive at the cap; ease off over the last 2 km/h so it does not hunt.
        const float moving = drive > 0 ? kmh : -kmh;
        f *= std::clamp((cap - moving) / 2.f, 0.f, 1.f);
        force = drive > 0 ? f : -f;
    }
    engineForce_ = force;

    const float wheelLoad = mass * kGravity / 4.f;
    const float brakeImpulse = brakeInput * maxBrakeForce / 4.f * dt;
    const float rollImpulse = rollingResistance * wheelLoad * dt;
    for (int i = 0; i < 4; ++i) {
        const bool driven = i >= 2;
        const float wheelForce = driven ? force * 0.5f : 0.f;
        car.applyEngineForce(wheelForce, i);
        car.setBrake(wheelForce != 0.f ? 0.f : std::max(brakeImpulse, rollImpulse), i);
    }

    vehicle_->raycaster->beginBurst(kBurstReach);
    holdAtSteps();
    vehicle_->raycaster->endBurst();

    btRigidBody& chassis = *vehicle_->chassis;
    chassis.setActivationState(DISABLE_DEACTIVATION);
    const glm::vec3 vel = gl(chassis.getLinearVelocity());
    if (glm::dot(vel, vel) > 1e-6f) rb.addForce(-kAirDrag * glm::length(vel) * vel);

    // Fuel burns with the engine's work: force times the distance it pushed.
    if (force != 0.f) {
        const float work = std::fabs(force) * std::fabs(kmh / 3.6f) * dt;
        fuel -= fuelPerKilojoule * work / 1000.f;
        if (!(fuel > 0)) {
            fuel = 0.f;
            engineRunning_ = false;
            Log::info("Out of fuel: the engine stalled.");
        }
    }

    // The cap is hard: anything more than 1 km/h over it (downhill, a push,
    // a lowered limit) is taken off.
    const float cap = kmh >= 0 ? maxSpeed : std::min(maxReverseSpeed, maxSpeed);
    if (absKmh > cap + 1.f) {
        const glm::vec3 fwd = gameObject().forward();
        const float along = glm::dot(vel, fwd);
        const float keep = (kmh >= 0 ? 1.f : -1.f) * cap / 3.6f;
        chassis.setLinearVelocity(bt(vel + fwd * (keep - along)));
    }
}

// A ray cast vehicle's wheels see the ground only under their centres, so a
// kerb would lift a wheel the moment its centre passed the edge, at any
// speed. The tyre's front meets the step first: probe ahead of each tyre
// along the chassis and to its side, the ways it is rolling, and where the
// ground there stands a step higher than under the tyre, hold the tyre's way
// into the step to a crawl.
void VehicleController::holdAtSteps() {
    btRaycastVehicle& car = *vehicle_->raycast;
    btRigidBody& chassis = *vehicle_->chassis;
    const btVector3 up(0, 1, 0);
    const btVector3 fwd = chassis.getWorldTransform().getBasis() * btVector3(0, 0, 1);
    const btVector3 side = chassis.getWorldTransform().getBasis() * btVector3(1, 0, 0);
    const btScalar climb = stepClimbSpeed / 3.6f, graze = stepGrazeSpeed / 3.6f;
    for (int i = 0; i < car.getNumWheels(); ++i) {
        const btWheelInfo& w = car.getWheelInfo(i);
        if (!w.m_raycastInfo.m_isInContact) continue;
        const btVector3 contact = w.m_raycastInfo.m_contactPointWS;
        const btVector3 centre =
            w.m_raycastInfo.m_hardPointWS +
            w.m_raycastInfo.m_wheelDirectionWS * w.m_raycastInfo.m_suspensionLength;
        const btVector3 rel = contact - chassis.getCenterOfMassPosition();
        btVector3 v = chassis.getVelocityInLocalPoint(rel);
        v -= up * v.dot(up);
        const btScalar along = v.dot(fwd);
        // Where the step stands: ahead of the tyre's front, beside its flank.
        auto stepAt = [&](const btVector3& dir, btScalar reach) {
            const btVector3 at = centre + dir * reach;
            const btVector3 from(at.x(), centre.y(), at.z());
            const btVector3 to(at.x(), contact.y() - 0.02f, at.z());
            btVehicleRaycaster::btVehicleRaycasterResult hit;
            if (!vehicle_->raycaster->castRay(from, to, hit)) return false;
            const btScalar rise = hit.m_hitPointInWorld.y() - contact.y();
            return rise >= minStep && rise <= w.m_wheelsRadius * 0.8f;
        };
        // A step at the tyre's flank runs along its way (it grazes the kerb):
        // only a fast drift into it is held. One that only its front meets
        // lies across its way: the tyre climbs it slowly. The probes in the
        // order they count: a step at the left flank over one at the right,
        // either over one ahead (looked for only while rolling).
        const btVector3 ways[3] = {side * btScalar(-1), side * btScalar(1),
                                   fwd * (along > 0 ? 1.f : -1.f)};
        const btScalar reaches[3] = {0.3f, 0.3f, w.m_wheelsRadius * 0.85f};
        const btScalar allowance[3] = {graze, graze, climb};
        const bool looked[3] = {true, true, std::fabs(along) > 0.05f};
        // The first probe that finds a step decides: it holds the tyre when
        // the tyre goes its way faster than allowed. A probe is cast only when
        // its answer can change that, so a tyre rolling straight on along a
        // flat street casts one, not three: a slow one can only overrule a
        // later probe that holds, and is cast only once one does.
        int held = -1;
        int slow[3], slowCount = 0;
        for (int k = 0; k < 3 && held < 0; ++k) {
            if (!looked[k]) continue;
            if (v.dot(ways[k]) <= allowance[k])
                slow[slowCount++] = k;
            else if (stepAt(ways[k], reaches[k]))
                held = k;
        }
        for (int j = slowCount - 1; j >= 0 && held >= 0; --j)
            if (stepAt(ways[slow[j]], reaches[slow[j]])) held = -1;
        if (held < 0) continue;
        const btVector3 into = ways[held];
        const btScalar allowed = allowance[held];
        const btScalar speedInto = v.dot(into);
        ++wheelsAtStep_;
        const btScalar denominator = chassis.computeImpulseDenominator(contact, into);
        if (!(denominator > 0)) continue;
        chassis.applyImpulse(-into * ((speedInto - allowed) / denominator), rel);
    }
}

BUSLINE_REGISTER(VehicleController) {
    type.property(BUSLINE_MEMBER(speed), &VehicleController::setSpeed)
        .field(BUSLINE_MEMBER(maxSpeed))
        .property(BUSLINE_MEMBER(engineRunning), &VehicleController::setEngineRunning)
        .field(BUSLINE_MEMBER(fuel))
        .field(BUSLINE_MEMBER(fuelPerKilojoule))
        .field(BUSLINE_MEMBER(throttlePedal))
        .field(BUSLINE_MEMBER(brakePedal))
        .field(BUSLINE_MEMBER(startWithEngineRunning))
        .field(BUSLINE_MEMBER(playerControlled))
        .field(BUSLINE_MEMBER(mass))
        .field(BUSLINE_MEMBER(maxEngineForce))
        .field(BUSLINE_MEMBER(enginePower))
        .field(BUSLINE_MEMBER(maxBrakeForce))
        .field(BUSLINE_MEMBER(maxReverseSpeed))
        .field(BUSLINE_MEMBER(maxSteerAngle))
        .field(BUSLINE_MEMBER(highSpeedSteerAngle))
        .field(BUSLINE_MEMBER(steerSpeed))
        .field(BUSLINE_MEMBER(rollingResistance))
        .field(BUSLINE_MEMBER(stepClimbSpeed))
        .field(BUSLINE_MEMBER(stepGrazeSpeed))
        .field(BUSLINE_MEMBER(minStep))
        .getter("steerAngle", &VehicleController::currentSteerAngle)
        .getter("engineForce", &VehicleController::currentEngineForce)
        .getter(BUSLINE_MEMBER(wheelsOnGround))
        .getter(BUSLINE_MEMBER(wheelsAtStep))
        .op(BUSLINE_MEMBER(StartEngine))
        .op(BUSLINE_MEMBER(StopEngine))
        .op(BUSLINE_MEMBER(ToggleEngine));
}

}  // namespace busline
