#pragma once
// Tweens: move an object to a position, or turn its rotation, over a duration
// in scaled time with the default easing, landing exactly on the target.
//
// Tweens advance once a frame after the sequences, so a paused game (time
// scale 0) holds them. A new tween of the same property of the same object
// replaces the running one from where it stands. A tween whose object is
// destroyed ends with one log line.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace busline {

class SceneObject;

// Default is an ease-out quadratic, the usual default of tweening libraries.
enum class Ease { Default, Linear, InOutQuad, OutQuad, OutCubic };

// The eased progress for a linear progress t in [0, 1]; exact at 0 and 1.
float easeProgress(Ease ease, float t);

struct Tween {
    // World position.
    static void move(SceneObject& object, const glm::vec3& to, double seconds,
                     Ease ease = Ease::Default);
    // Local rotation.
    static void rotate(SceneObject& object, const glm::quat& to, double seconds,
                       Ease ease = Ease::Default);
    // Local scale.
    static void scale(SceneObject& object, const glm::vec3& to, double seconds,
                      Ease ease = Ease::Default);
    // Stops the object's running tweens where they are.
    static void kill(SceneObject& object);
    static bool running(const SceneObject& object);
    // Running tweens in the current engine.
    static size_t count();
};

}  // namespace busline
