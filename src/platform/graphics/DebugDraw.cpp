/*
 * Collects debug shapes as plain line segments in one process-wide list. Spheres and boxes are
 * broken down into calls to line(), which stamps each segment with an expiry time. endFrame() then
 * removes those whose time has come.
 */
#include "platform/graphics/DebugDraw.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"

namespace busline {

namespace {
std::vector<DebugDraw::Line>& store() {
    static std::vector<DebugDraw::Line> l;
    return l;
}
// Keeps a forgotten debug call in a long run from growing without bound.
constexpr size_t kMaxLines = 200000;
// An expiry of 0 is already past at the next endFrame(), so the line lasts one frame.
double untilFor(double seconds) {
    if (seconds <= 0 || !Engine::exists()) return 0;
    return Engine::current().unscaledTime() + seconds;
}
}  // namespace

void DebugDraw::line(const glm::vec3& a, const glm::vec3& b, const glm::vec4& color,
                     double seconds) {
    // Once the list is full, new lines are dropped and the old ones stay.
    if (store().size() >= kMaxLines) return;
    store().push_back({a, b, color, untilFor(seconds)});
}

// Draws three circles, one around each axis, with 16 segments apiece.
void DebugDraw::sphere(const glm::vec3& c, float r, const glm::vec4& color, double seconds) {
    constexpr int kSegments = 16;
    for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i < kSegments; ++i) {
            auto point = [&](int k) {
                const float t = float(k) / kSegments * 6.2831853f;
                const float u = std::cos(t) * r, v = std::sin(t) * r;
                if (axis == 0) return c + glm::vec3(0, u, v);
                if (axis == 1) return c + glm::vec3(u, 0, v);
                return c + glm::vec3(u, v, 0);
            };
            line(point(i), point(i + 1), color, seconds);
        }
}

void DebugDraw::box(const glm::vec3& c, const glm::vec3& size, const glm::vec4& color,
                    double seconds) {
    const glm::vec3 h = size * 0.5f;
    // Bits 0, 1 and 2 of the index pick the positive side in x, y and z, so corner 5 is (+x, -y,
    // +z).
    auto corner = [&](int i) {
        return c + glm::vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
    };
    // Joining corners only where a bit is still clear draws each of the 12 edges once.
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
            if (!(i & bit)) line(corner(i), corner(i | bit), color, seconds);
}

const std::vector<DebugDraw::Line>& DebugDraw::lines() {
    return store();
}

void DebugDraw::endFrame(double now) {
    auto& l = store();
    l.erase(std::remove_if(l.begin(), l.end(), [now](const Line& x) { return x.until <= now; }),
            l.end());
}

void DebugDraw::clear() {
    store().clear();
}

}  // namespace busline
