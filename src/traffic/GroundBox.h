#pragma once
// A vehicle's or a walker's footprint on the ground: an oriented rectangle.
// The traffic tests the bus against its cars with it, and the soak and the
// tests check cars against each other with the same one.
#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace busline {

struct GroundBox {
    glm::vec2 centre, forward, right;
    float halfLength, halfWidth;
};

// `forward` need not be of unit length; one with no length on the ground
// faces the box along +z.
inline GroundBox groundBox(const glm::vec3& centre, const glm::vec3& forward, float length,
                           float width) {
    glm::vec2 f(forward.x, forward.z);
    const float l = glm::length(f);
    f = l > 1e-5f ? f / l : glm::vec2(0.f, 1.f);
    return {{centre.x, centre.z}, f, {f.y, -f.x}, length * 0.5f, width * 0.5f};
}

// How far the boxes are apart along the axis that separates them best; below
// zero they overlap that deep.
inline float separation(const GroundBox& a, const GroundBox& b) {
    const glm::vec2 d = b.centre - a.centre;
    float best = -1e9f;
    for (glm::vec2 axis : {a.forward, a.right, b.forward, b.right}) {
        const float ra = a.halfLength * std::abs(glm::dot(a.forward, axis)) +
                         a.halfWidth * std::abs(glm::dot(a.right, axis));
        const float rb = b.halfLength * std::abs(glm::dot(b.forward, axis)) +
                         b.halfWidth * std::abs(glm::dot(b.right, axis));
        best = std::max(best, std::abs(glm::dot(d, axis)) - ra - rb);
    }
    return best;
}

inline bool overlap(const GroundBox& a, const GroundBox& b) {
    return separation(a, b) <= 0.f;
}

}  // namespace busline
