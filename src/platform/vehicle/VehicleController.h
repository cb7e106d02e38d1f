#pragma once
// The driving physics of a bus, on Bullet's raycast vehicle. Needs a RigidBody
// on the same object. Input comes from the keyboard, a gamepad, the on-screen
// PedalButtons and steering wheel, and from `drive` in scenario scripts.
#include <string>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

class PedalButton;

class VehicleController : public Component {
public:
    float maxSpeed = 80.f;   // km/h, a hard cap
    float fuel = 100.f;      // litres; an empty tank stalls the engine
    float fuelPerKilojoule = 0.0005f;  // fuel burnt per unit of engine work
    Ref<PedalButton> throttlePedal;  // optional on-screen pedals
    Ref<PedalButton> brakePedal;
    bool startWithEngineRunning = false;

    float speed() const;             // current forward speed, km/h (negative reversing)
    void setSpeed(float kmh);        // gives the chassis that forward speed
    bool engineRunning() const { return engineRunning_; }
    void setEngineRunning(bool on);
    void StartEngine() { setEngineRunning(true); }
    void StopEngine() { setEngineRunning(false); }
    void ToggleEngine() { setEngineRunning(!engineRunning_); }

    // Held inputs, each -1..1 (throttle < 0 reverses), as a script or the
    // input system sets them; combined with the pedals each step.
    void setInputs(float throttle, float steer, float brake);

protected:
    bool engineRunning_ = false;
};

}  // namespace busline
