#pragma once
// Debug shapes that game code adds each frame; the developer overlay draws them
// over the scene and forgets them at the end of the frame (or after `seconds`).
//
//     DebugDraw::line(a, b, {1, 0, 0, 1});
//     DebugDraw::sphere(stop.position(), 2.f);
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace busline {

struct DebugDraw {
    struct Line {
        glm::vec3 a, b;
        glm::vec4 color;
        double until;  // unscaled time; 0 means this frame only
    };
    static void line(const glm::vec3& a, const glm::vec3& b, const glm::vec4& color = {1, 1, 0, 1},
                     double seconds = 0);
    static void sphere(const glm::vec3& center, float radius, const glm::vec4& color = {0, 1, 1, 1},
                       double seconds = 0);
    static void box(const glm::vec3& center, const glm::vec3& size,
                    const glm::vec4& color = {1, 0.5f, 0, 1}, double seconds = 0);
    static const std::vector<Line>& lines();
    // Drops the shapes whose time is over; the renderer calls it once per frame.
    static void endFrame(double now);
    static void clear();
};

}  // namespace busline
