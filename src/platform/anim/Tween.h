#pragma once
// Tweens: move an object to a position, or turn its rotation, over a duration
// in scaled time with the default easing, landing exactly on the target.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace busline {

class SceneObject;

enum class Ease { Default, Linear, InOutQuad, OutQuad, OutCubic };

struct Tween {
    // World position.
    static void move(SceneObject& object, const glm::vec3& to, double seconds, Ease ease = Ease::Default);
    // Local rotation.
    static void rotate(SceneObject& object, const glm::quat& to, double seconds, Ease ease = Ease::Default);
    static void scale(SceneObject& object, const glm::vec3& to, double seconds, Ease ease = Ease::Default);
    // Stops the object's running tweens where they are.
    static void kill(SceneObject& object);
    static bool running(const SceneObject& object);
};

}  // namespace busline
