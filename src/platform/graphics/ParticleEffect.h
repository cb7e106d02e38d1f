#pragma once
// Falling weather around the camera: "rain" streaks or "snow" flakes, drawn
// while the object is shown and the component enabled. The effect follows the
// main camera, so one object covers the whole view.
#include <string>

#include <glm/vec3.hpp>

#include "platform/graphics/RenderWorld.h"

namespace busline {

class ParticleEffect : public RenderComponent {
public:
    static void reflect(TypeBuilder<ParticleEffect>& type);
    ParticleEffect() : RenderComponent(RenderKind::Particles) {}

    std::string kind = "rain";         // "rain" or "snow"
    int count = 4000;                  // particles in the volume around the camera
    glm::vec3 area{60.f, 30.f, 60.f};  // volume size, metres
    float fallSpeed = 0.f;             // metres per second; 0 uses the kind's own
    float wind = 0.f;                  // sideways drift, metres per second
};

}  // namespace busline
