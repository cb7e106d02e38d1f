/*
 * Measures a path once and then answers questions about it by distance travelled. The constructor
 * fills points_ and lengths_ in step, so lengths_[i] is the distance at points_[i]; both are empty
 * when no usable line remains. Lookups by distance go through segmentAt, then interpolate within
 * the segment found, while lookups by position test segments one by one with nearestOnSegment. The
 * free functions work on plain point lists, and their sideways directions come from rightOf, which
 * ignores height.
 */
#include "platform/Polyline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

namespace busline {

Polyline::Polyline(std::vector<glm::vec3> points) {
    // Each point is compared with the last one kept, not the last one given, so a run of tiny
    // steps still yields a point once it has moved far enough.
    for (const glm::vec3& p : points)
        if (points_.empty() || glm::distance(points_.back(), p) > 1e-4f) points_.push_back(p);
    // A single remaining point has no direction or length, so it is dropped too: a line has either
    // no points or at least two.
    if (points_.size() < 2) {
        points_.clear();
        return;
    }
    lengths_.resize(points_.size());
    lengths_[0] = 0.f;
    for (size_t i = 1; i < points_.size(); ++i)
        lengths_[i] = lengths_[i - 1] + glm::distance(points_[i - 1], points_[i]);
}

size_t Polyline::segmentAt(float s) const {
    if (points_.size() < 2) return 0;
    // Finds the first point beyond s and steps back one. With lengths 0, 5, 12, s = 5 gives
    // segment 1, the one starting there; s = 20 gives index 2, which the min below brings back to
    // the last segment, 1.
    const auto it = std::upper_bound(lengths_.begin(), lengths_.end(), s);
    const size_t i = it == lengths_.begin() ? 0 : size_t(it - lengths_.begin()) - 1;
    return std::min(i, points_.size() - 2);
}

size_t Polyline::segmentAt(float s, size_t& hint) const {
    // Where s lies inside a segment the search would find that one too.
    for (size_t i = hint; i <= hint + 1 && i + 1 < points_.size(); ++i)
        if (lengths_[i] <= s && s < lengths_[i + 1]) return hint = i;
    // A stale hint, or an s off either end of the line, lands here, so a wrong hint costs time but
    // does not change the answer.
    return hint = segmentAt(s);
}

glm::vec3 Polyline::pointAt(float s) const {
    size_t hint = 0;
    return pointAt(s, hint);
}

glm::vec3 Polyline::pointAt(float s, size_t& hint) const {
    if (points_.empty()) return glm::vec3(0.f);
    if (points_.size() < 2) return points_[0];
    const size_t i = segmentAt(s, hint);
    const float span = lengths_[i + 1] - lengths_[i];
    // With lengths 5 and 12 around s = 8, t is 3/7. The clamp holds an s beyond the line at its
    // first or last point.
    const float t = span > 0.f ? std::clamp((s - lengths_[i]) / span, 0.f, 1.f) : 0.f;
    return glm::mix(points_[i], points_[i + 1], t);
}

glm::vec3 Polyline::tangentAt(float s) const {
    if (points_.size() < 2) return {0.f, 0.f, 1.f};
    // At a joint this is the segment that begins there, so the direction changes at the corner
    // itself.
    const size_t i = segmentAt(s);
    return glm::normalize(points_[i + 1] - points_[i]);
}

Polyline::Projection Polyline::project(const glm::vec3& p) const {
    // The test keeps size() - 2 from wrapping round on an empty line; the overload then returns an
    // infinite distance.
    return project(p, 0, points_.size() < 2 ? 0 : points_.size() - 2);
}

namespace {

// The nearest point to p of the segment from a to b, as `t` along it.
struct Nearest {
    glm::vec3 ab, q;
    float t, distance;
};

Nearest nearestOnSegment(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    // Projects p on the endless line through a and b, then clamps to the segment, so a point past
    // an end is measured to that end.
    const float t = len2 > 0.f ? std::clamp(glm::dot(p - a, ab) / len2, 0.f, 1.f) : 0.f;
    const glm::vec3 q = a + ab * t;
    return {ab, q, t, glm::distance(p, q)};
}

}  // namespace

bool Polyline::passesWithin(const glm::vec3& p, float distance) const {
    if (points_.size() < 2) return false;
    // A segment whose box lies this far from p cannot come closer; the margin
    // covers the rounding of the point found on it.
    const float clear = distance + 0.01f;
    for (size_t i = 0; i + 1 < points_.size(); ++i) {
        const glm::vec3 &a = points_[i], &b = points_[i + 1];
        if (p.x < std::min(a.x, b.x) - clear || p.x > std::max(a.x, b.x) + clear ||
            p.z < std::min(a.z, b.z) - clear || p.z > std::max(a.z, b.z) + clear ||
            p.y < std::min(a.y, b.y) - clear || p.y > std::max(a.y, b.y) + clear)
            continue;
        // The first close segment settles it, so the answer needs no search for the nearest one.
        if (nearestOnSegment(p, a, b).distance < distance) return true;
    }
    return false;
}

Polyline::Projection Polyline::project(const glm::vec3& p, size_t first, size_t last) const {
    Projection best;
    best.distance = std::numeric_limits<float>::infinity();
    if (points_.size() < 2) return best;
    last = std::min(last, points_.size() - 2);
    for (size_t i = first; i <= last; ++i) {
        const Nearest n = nearestOnSegment(p, points_[i], points_[i + 1]);
        // On a tie the earlier segment is kept, so at a shared corner its heading decides which
        // side p is on.
        if (n.distance < best.distance) {
            best.distance = n.distance;
            best.s = lengths_[i] + n.t * (lengths_[i + 1] - lengths_[i]);
            best.point = n.q;
            // The size is the full distance, height included; only the sign comes from the
            // ground-plane side. A point straight ahead of the line's end counts as right.
            best.lateral = glm::dot(p - n.q, rightOf(n.ab)) < 0.f ? -n.distance : n.distance;
        }
    }
    return best;
}

glm::vec3 rightOf(const glm::vec3& heading) {
    // A quarter turn on the ground: heading (0, 0, 1) gives (1, 0, 0). A vertical heading has no
    // right, so +x stands in below.
    const glm::vec3 r(heading.z, 0.f, -heading.x);
    const float len = glm::length(r);
    return len > 0.f ? r / len : glm::vec3(1.f, 0.f, 0.f);
}

float turnAngle(const glm::vec3& from, const glm::vec3& to) {
    const float cross = from.z * to.x - from.x * to.z;
    const float dot = from.x * to.x + from.z * to.z;
    return std::atan2(cross, dot);
}

std::vector<glm::vec3> offsetPoints(const std::vector<glm::vec3>& points, float offset) {
    const size_t n = points.size();
    std::vector<glm::vec3> out;
    if (n < 2) return points;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // The end points have only one neighbouring segment and use it for both sides, which moves
        // them square to the line by exactly the offset.
        const glm::vec3 in = i > 0 ? points[i] - points[i - 1] : points[1] - points[0];
        const glm::vec3 next = i + 1 < n ? points[i + 1] - points[i] : in;
        const glm::vec3 r0 = rightOf(in), r1 = rightOf(next);
        glm::vec3 miter = r0 + r1;
        const float len = glm::length(miter);
        // When the path doubles back the two rights cancel out, leaving no direction to normalise,
        // so the incoming one is used.
        miter = len > 1e-4f ? miter / len : r0;
        // Sharp corners would throw the offset point far away: cap the mitre.
        const float cosHalf = std::max(glm::dot(miter, r0), 0.25f);
        out.push_back(points[i] + miter * (offset / cosHalf));
    }
    return out;
}

std::vector<glm::vec3> slicePoints(const std::vector<glm::vec3>& points, float from, float to) {
    const Polyline line(points);
    if (line.empty()) return points;
    from = std::clamp(from, 0.f, line.length());
    // Needs `from` clamped first, since it is the lower bound here. A `to` before `from` gives a
    // slice of two equal points.
    to = std::clamp(to, from, line.length());
    std::vector<glm::vec3> out{line.pointAt(from)};
    // Strictly between the cuts, so a point lying on a cut is not added twice.
    for (size_t i = 1; i + 1 < line.points().size(); ++i)
        if (line.distanceAt(i) > from && line.distanceAt(i) < to) out.push_back(line.points()[i]);
    out.push_back(line.pointAt(to));
    return out;
}

std::vector<glm::vec3> cubicBezierPoints(const glm::vec3& p0, const glm::vec3& p1,
                                         const glm::vec3& p2, const glm::vec3& p3, int segments) {
    segments = std::max(segments, 1);
    std::vector<glm::vec3> out;
    out.reserve(size_t(segments) + 1);
    for (int k = 0; k <= segments; ++k) {
        const float t = float(k) / float(segments), u = 1.f - t;
        out.push_back(p0 * (u * u * u) + p1 * (3.f * u * u * t) + p2 * (3.f * u * t * t) +
                      p3 * (t * t * t));
    }
    return out;
}

float circleRadius(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const float ab = std::hypot(b.x - a.x, b.z - a.z), bc = std::hypot(c.x - b.x, c.z - b.z),
                ca = std::hypot(a.x - c.x, a.z - c.z);
    const float area2 = std::abs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x));
    // area2 is ab * bc times the sine of the angle at b, so the test is on the angle, not the
    // size. The inner max keeps the limit above zero when points coincide.
    if (area2 < 1e-6f * std::max(ab * bc, 1e-6f)) return std::numeric_limits<float>::infinity();
    // The radius is the product of the sides over four times the area, and area2 is twice the
    // area: sides 3, 4, 5 give 60 / 24 = 2.5.
    return ab * bc * ca / (2.f * area2);
}

}  // namespace busline
