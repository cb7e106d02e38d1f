#pragma once
// The driving physics of a bus, on Bullet's raycast vehicle. Needs a RigidBody
// on the same object (one is added when missing). Input comes from the
// keyboard, a gamepad, the on-screen PedalButtons and steering wheel, and from
// `drive` in scenario scripts.
//
// The defaults are a 12 t, 12 m city bus: four wheels on a 6 m wheelbase,
// rear-wheel drive, front steering. The object's origin is the ground under
// the bus's middle when it stands at rest.
#include <memory>
#include <string>

#include <glm/vec3.hpp>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class PedalButton;

class VehicleController : public Component {
public:
    static void reflect(TypeBuilder<VehicleController>& type);

    VehicleController();
    ~VehicleController() override;

    float maxSpeed = 80.f;             // km/h, a hard cap
    float fuel = 100.f;                // litres; an empty tank stalls the engine
    float fuelPerKilojoule = 0.0005f;  // fuel burnt per unit of engine work
    Ref<PedalButton> throttlePedal;    // optional on-screen pedals
    Ref<PedalButton> brakePedal;
    bool startWithEngineRunning = false;
    // Only the player's vehicle reads the keyboard, gamepad and `drive` input.
    bool playerControlled = true;

    // Tuning.
    float mass = 12000.f;              // kg, written to the RigidBody
    float maxEngineForce = 19000.f;    // N at the driven wheels
    float enginePower = 190000.f;      // W; the force falls off above power / force
    float maxBrakeForce = 80000.f;     // N, all wheels together
    float maxReverseSpeed = 20.f;      // km/h
    float maxSteerAngle = 35.f;        // degrees at walking pace
    float highSpeedSteerAngle = 8.f;   // degrees at 100 km/h and above
    float steerSpeed = 90.f;           // degrees per second the wheels turn
    float rollingResistance = 0.012f;  // share of the weight
    // A tyre meets a step up (a kerb) that it rolls against: it climbs one
    // that lies across its way no faster than this, km/h; the rest of its way
    // into the step is taken off, as a wall would. One that it meets with its
    // flank, running along its way, holds only a drift faster than the graze
    // speed. Lower steps roll over, and steps down never hold it back, so a
    // bus that mounted a kerb always gets off.
    float stepClimbSpeed = 6.f;
    float stepGrazeSpeed = 8.f;
    float minStep = 0.04f;  // m

    float speed() const;       // current forward speed, km/h (negative reversing)
    void setSpeed(float kmh);  // gives the chassis that forward speed
    bool engineRunning() const { return engineRunning_; }
    void setEngineRunning(bool on);
    void StartEngine() { setEngineRunning(true); }
    void StopEngine() { setEngineRunning(false); }
    void ToggleEngine() { setEngineRunning(!engineRunning_); }
    // The wheels' lock (degrees) at `kmh`: it narrows with speed.
    float steerLock(float kmh) const;

    // Held inputs, each -1..1 (throttle < 0 reverses), as a script or the
    // input system sets them; combined with the pedals each step.
    void setInputs(float throttle, float steer, float brake);

    // What the last step did, for tests and the developer overlay.
    float currentSteerAngle() const;   // degrees, > 0 right
    float currentEngineForce() const;  // N
    int wheelsOnGround() const;
    int wheelsAtStep() const { return wheelsAtStep_; }  // held back by a step this step

    struct Vehicle;

protected:
    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void onDisable() override;
    void onDestroy() override;

    bool engineRunning_ = false;

private:
    bool ensureVehicle();
    void dropVehicle();
    void holdAtSteps();

    std::unique_ptr<Vehicle> vehicle_;
    float heldThrottle_ = 0.f, heldSteer_ = 0.f, heldBrake_ = 0.f;
    float steerAngle_ = 0.f;  // degrees
    float engineForce_ = 0.f;
    int wheelsAtStep_ = 0;
    bool pendingSpeedSet_ = false;
    float pendingSpeed_ = 0.f;
};

}  // namespace busline
