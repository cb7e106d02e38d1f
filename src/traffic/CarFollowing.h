#pragma once
// Car following by the Intelligent Driver Model: one smooth law for cruising,
// closing in on a slower car and stopping behind a standing one, which keeps
// its distance without overshoot or oscillation.
namespace busline {

struct CarFollowing {
    float maxAcceleration = 1.4f;     // m/s², a
    float comfortableBraking = 2.0f;  // m/s², b
    float timeHeadway = 1.4f;         // s, T
    float minimumGap = 2.0f;          // m, bumper to bumper when standing, s0
    float exponent = 4.f;             // how sharply the free road acceleration fades
    float maxBraking = 8.f;           // m/s², what the brakes can do

    // Acceleration towards the desired speed on a free road.
    float freeAcceleration(float speed, float desiredSpeed) const;
    // Acceleration behind a leader `gap` metres ahead (bumper to bumper),
    // closing at `approachRate` (own speed minus the leader's).
    float acceleration(float speed, float desiredSpeed, float gap, float approachRate) const;
    // The gap the model wants at this speed and closing rate.
    float desiredGap(float speed, float approachRate) const;

    struct Motion {
        float distance = 0.f;
        float speed = 0.f;
    };
    // One step of constant acceleration that stops at zero speed instead of
    // rolling backwards.
    static Motion advance(float speed, float acceleration, float dt);
    // Shortest time to cover `distance` from `speed`, accelerating at `a` up
    // to `topSpeed`.
    static float timeToCover(float distance, float speed, float a, float topSpeed);
};

}  // namespace busline
