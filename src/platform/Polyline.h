#pragma once
// A path through points, measured once, so that positions along it are found
// by distance travelled. Offsets and headings work on the ground (x-z) plane in
// the engine's frame: y up, a heading of +z has +x on its right.
#include <cstddef>
#include <vector>

#include <glm/vec3.hpp>

namespace busline {

class Polyline {
public:
    Polyline() = default;
    // Repeated points are dropped; fewer than two points give an empty line.
    explicit Polyline(std::vector<glm::vec3> points);

    const std::vector<glm::vec3>& points() const { return points_; }
    bool empty() const { return points_.size() < 2; }
    float length() const { return lengths_.empty() ? 0.f : lengths_.back(); }
    // Distance along the line to point i.
    float distanceAt(size_t i) const { return lengths_[i]; }
    // The segment holding distance s (clamped to the line).
    size_t segmentAt(float s) const;
    glm::vec3 pointAt(float s) const;
    // The same, trying the segment `hint` names and the one after it first
    // and leaving it naming the segment found: a point moving along the line
    // is found where it was, or just beyond.
    size_t segmentAt(float s, size_t& hint) const;
    glm::vec3 pointAt(float s, size_t& hint) const;
    // Unit direction of travel at s.
    glm::vec3 tangentAt(float s) const;

    struct Projection {
        float s = 0.f;         // distance along the line
        float distance = 0.f;  // from the point to the line
        float lateral = 0.f;   // signed, positive on the right of travel
        glm::vec3 point{0.f};  // the nearest point on the line
    };
    Projection project(const glm::vec3& p) const;
    // Nearest point only among segments [first, last].
    Projection project(const glm::vec3& p, size_t first, size_t last) const;
    // Whether the line passes closer to p than `distance`: the same as
    // project(p).distance < distance, without measuring the whole line.
    bool passesWithin(const glm::vec3& p, float distance) const;

private:
    std::vector<glm::vec3> points_;
    std::vector<float> lengths_;
};

// Right of a ground-plane heading.
glm::vec3 rightOf(const glm::vec3& heading);
// Signed turn from one heading to another on the ground, radians: positive
// turns right, negative left, in (-pi, pi].
float turnAngle(const glm::vec3& from, const glm::vec3& to);
// Each point moved sideways by `offset` (positive to the right of travel);
// corners are mitred so that the offset line keeps its distance.
std::vector<glm::vec3> offsetPoints(const std::vector<glm::vec3>& points, float offset);
// The part of a line from distance `from` to `to` (clamped, from <= to).
std::vector<glm::vec3> slicePoints(const std::vector<glm::vec3>& points, float from, float to);
// A cubic Bezier curve sampled at `segments` + 1 evenly spaced parameters.
std::vector<glm::vec3> cubicBezierPoints(const glm::vec3& p0, const glm::vec3& p1,
                                         const glm::vec3& p2, const glm::vec3& p3, int segments);
// Radius of the circle through three points on the ground; infinite when they
// lie on one line.
float circleRadius(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c);

}  // namespace busline
