#pragma once
// The on-screen steering wheel of the steering-wheel scheme. It shows its image
// only while that scheme is active, turns as a pointer (a mouse or a finger)
// drags it round its centre, steers the bus by its angle and springs back to
// the centre when let go. Several pointers may be down at once: the wheel
// follows the one that took it.
#include <glm/vec2.hpp>

#include "platform/Component.h"

namespace busline {

class SteeringWheel : public Component {
public:
    static void reflect(TypeBuilder<SteeringWheel>& type);

    float maxAngle = 135.f;     // degrees of the wheel at full lock
    float returnSpeed = 540.f;  // degrees per second back to the centre
    // -1 (full left) .. 1 (full right), what the wheel steers with now.
    float steer() const { return -angle_ / maxAngle; }
    float angle() const { return angle_; }
    bool held() const { return pointer_ >= 0; }
    // Whether it shows and takes pointers (the steering-wheel scheme).
    bool shown() const;

    // Pointer routing (UiInput). `grab` takes the pointer when it is not held.
    void grab(int pointer, glm::vec2 canvas);
    void drag(int pointer, glm::vec2 canvas);
    void release(int pointer);

protected:
    void update() override;
    void onDisable() override;
    void onDestroy() override;

private:
    float pointerAngle(glm::vec2 canvas) const;
    void apply(float angle);

    float angle_ = 0.f;  // counter-clockwise on screen, as the canvas's angles
    int pointer_ = -1;
    float grabAngle_ = 0.f, grabWheel_ = 0.f;
};

}  // namespace busline
