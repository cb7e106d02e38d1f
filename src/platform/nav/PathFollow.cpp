/*
 * Turns a polyline and a vehicle's pose into steering and pedals. closestPoint() finds where the
 * vehicle is on the path, and the other queries measure from that PathPosition, so it must come
 * from the same path. offsetPath() and roundCorners() can shape a route before setPath() stores it
 * with its running lengths. step() then projects the pose, steers at a point ahead and gives the
 * lowest of several speed limits to the pedals. Speeds are km/h there, but m/s in the braking
 * formulas.
 */
#include "platform/nav/PathFollow.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

namespace busline::nav {

namespace {
// Below this a leg or a direction has no length worth dividing by.
constexpr float kTiny = 0.01f;

// Right of a direction on the ground, in the world's axes (+z forward, +x right).
glm::vec3 rightOf(const glm::vec3& dir) {
    return {dir.z, 0.f, -dir.x};
}

float angleBetween(const glm::vec3& unitA, const glm::vec3& unitB) {
    // Rounding can put the dot product of two unit vectors just past 1, where acos gives NaN,
    // hence the clamp.
    return std::acos(std::clamp(glm::dot(unitA, unitB), -1.f, 1.f));
}
}  // namespace

glm::vec3 flat(const glm::vec3& v) {
    return {v.x, 0.f, v.z};
}

PathPosition closestPoint(std::span<const glm::vec3> path, const glm::vec3& p) {
    PathPosition best;
    if (path.empty()) return best;
    const glm::vec3 q = flat(p);
    best.point = flat(path[0]);
    best.offset = glm::distance(q, best.point);
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const glm::vec3 a = flat(path[i]), ab = flat(path[i + 1]) - a;
        const float len2 = glm::dot(ab, ab);
        // A leg of a centimetre or less counts as its start point, which avoids dividing by zero
        // at doubled points.
        const float t = len2 > 1e-4f ? std::clamp(glm::dot(q - a, ab) / len2, 0.f, 1.f) : 0.f;
        const glm::vec3 on = a + ab * t;
        const float d = glm::distance(q, on);
        // The first leg replaces the seed taken from path[0]; after it only a strictly smaller
        // distance wins.
        if (i == 0 || d < best.offset) best = {i, t, on, d};
    }
    return best;
}

float pathLength(std::span<const glm::vec3> path) {
    float length = 0.f;
    for (size_t i = 0; i + 1 < path.size(); ++i)
        length += glm::distance(flat(path[i]), flat(path[i + 1]));
    return length;
}

float progress(std::span<const glm::vec3> path, const PathPosition& at) {
    if (path.empty()) return 0.f;
    const size_t seg = std::min(at.segment, path.size() - 1);
    return pathLength(path.first(seg + 1)) + glm::distance(flat(path[seg]), at.point);
}

float lengthAfter(std::span<const glm::vec3> path, const PathPosition& at) {
    if (at.segment + 1 >= path.size()) return 0.f;
    return glm::distance(at.point, flat(path[at.segment + 1])) +
           pathLength(path.subspan(at.segment + 1));
}

glm::vec3 pointAhead(std::span<const glm::vec3> path, const PathPosition& at, float distance) {
    if (path.empty()) return at.point;
    float need = std::max(distance, 0.f);
    glm::vec3 from = at.point;
    for (size_t i = at.segment; i + 1 < path.size(); ++i) {
        const glm::vec3 to = flat(path[i + 1]);
        const float l = glm::distance(from, to);
        // With 3 m left on this leg and 10 m wanted, 7 m carry over to the next. The test on l
        // avoids 0 / 0 when nothing is needed and the points coincide.
        if (l >= need) return l > 0.f ? from + (to - from) * (need / l) : to;
        need -= l;
        from = to;
    }
    return flat(path.back());
}

namespace {
// Calls `corner` with the turn (radians) of each corner within `within`
// metres ahead of `at`, in order along the path.
template <class Corner>
void cornersAhead(std::span<const glm::vec3> path, const PathPosition& at, float within,
                  float minLeg, Corner corner) {
    if (at.segment + 1 >= path.size()) return;
    auto leg = [&](size_t i) { return flat(path[i + 1]) - flat(path[i]); };
    // The direction coming into the next corner: the last leg long enough to
    // have one, so that a doubled point does not hide a real corner.
    glm::vec3 in(0.f);
    // Walks back from the leg `at` lies on. If none is long enough, `in` stays zero and the first
    // long leg ahead sets it without reporting a corner.
    for (size_t i = at.segment + 1; i-- > 0;) {
        const glm::vec3 l = leg(i);
        const float len = glm::length(l);
        if (len > minLeg) {
            in = l / len;
            break;
        }
    }
    float ahead = glm::distance(at.point, flat(path[at.segment + 1]));
    for (size_t i = at.segment + 1; i + 1 < path.size() && ahead < within; ++i) {
        const glm::vec3 l = leg(i);
        const float len = glm::length(l);
        if (len > minLeg) {
            const glm::vec3 out = l / len;
            if (glm::length(in) > 0.f) corner(angleBetween(in, out));
            in = out;
        }
        ahead += len;
    }
}
}  // namespace

float sharpestBend(std::span<const glm::vec3> path, const PathPosition& at, float within,
                   float minLeg) {
    float sharpest = 0.f;
    cornersAhead(path, at, within, minLeg,
                 [&](float turn) { sharpest = std::max(sharpest, turn); });
    return sharpest;
}

float turnAhead(std::span<const glm::vec3> path, const PathPosition& at, float within,
                float minLeg) {
    float total = 0.f;
    cornersAhead(path, at, within, minLeg, [&](float turn) { total += turn; });
    return total;
}

std::vector<glm::vec3> offsetPath(std::span<const glm::vec3> path, float offset) {
    std::vector<glm::vec3> out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        const glm::vec3 p = flat(path[i]);
        if (i == 0 || i + 1 == path.size()) {
            out.push_back(p);
            continue;
        }
        const glm::vec3 in = p - flat(path[i - 1]), onward = flat(path[i + 1]) - p;
        const float li = glm::length(in), lo = glm::length(onward);
        glm::vec3 dir =
            (li > kTiny ? in / li : glm::vec3(0.f)) + (lo > kTiny ? onward / lo : glm::vec3(0.f));
        // Straight back the way it came, or a point on top of its neighbours:
        // take the way on.
        if (glm::length(dir) < kTiny) dir = lo > kTiny ? onward / lo : glm::vec3(0, 0, 1);
        dir = glm::normalize(dir);
        // The shifted corner lies offset / cos(half the turn) out along the bisector: at a right
        // angle 2 m becomes about 2.83 m. The floor of 0.5 takes over for turns sharper than 120
        // degrees.
        const float cosHalf =
            li > kTiny && lo > kTiny ? std::max(0.5f, glm::dot(dir, in / li)) : 1.f;
        out.push_back(p + rightOf(dir) * (offset / cosHalf));
    }
    return out;
}

std::vector<glm::vec3> roundCorners(std::span<const glm::vec3> path, float radius, float step,
                                    float leftRadius) {
    std::vector<glm::vec3> out;
    if (path.size() < 3 || !(radius > 0.f)) {
        out.assign(path.begin(), path.end());
        return out;
    }
    out.push_back(path.front());
    // How much of each leg a corner may take: half of it, so that the arcs
    // at its two ends do not overlap.
    for (size_t i = 1; i + 1 < path.size(); ++i) {
        const glm::vec3 p = path[i];
        const glm::vec3 inLeg = flat(p - path[i - 1]), outLeg = flat(path[i + 1] - p);
        const float inLen = glm::length(inLeg), outLen = glm::length(outLeg);
        if (inLen < kTiny || outLen < kTiny) {
            out.push_back(p);
            continue;
        }
        const glm::vec3 a = inLeg / inLen, b = outLeg / outLen;
        const float turn = angleBetween(a, b);
        // A turn under 8 degrees hardly needs an arc, and near 180 degrees the tangent of half the
        // turn grows without bound, so both keep their point.
        if (turn < glm::radians(8.f) || turn > glm::radians(170.f)) {
            out.push_back(p);
            continue;
        }
        // The first and last legs have an arc at one end only, so that corner may use their full
        // length.
        const float room =
            std::min(inLen * (i == 1 ? 1.f : 0.5f), outLen * (i + 2 == path.size() ? 1.f : 0.5f));
        // The centre lies to the side the path turns to.
        const float side = a.x * b.z - a.z * b.x > 0.f ? -1.f : 1.f;
        const float wanted = side < 0.f && leftRadius > 0.f ? leftRadius : radius;
        // The arc begins `tangent` metres before the corner and ends as far after it. A right
        // angle with a radius of 10 m wants 10 m; if there is room for only 6 m, the radius
        // shrinks to 6 m too.
        const float tangent = std::min(wanted * std::tan(turn * 0.5f), room);
        const float r = tangent / std::tan(turn * 0.5f);
        const glm::vec3 start = p - a * tangent;
        const glm::vec3 normal =
            glm::vec3(a.z, 0.f, -a.x) * side;  // from the start towards the centre
        const glm::vec3 centre = start + normal * r;
        // A radius of 6 m through a right angle makes 9.42 m of arc, so a step of 1.5 m gives 7
        // pieces and 8 points. The floor on `step` avoids dividing by zero.
        const int n = std::max(2, int(std::ceil(r * turn / std::max(step, 0.1f))));
        const glm::vec3 u = -normal;  // from the centre to the start
        for (int k = 0; k <= n; ++k) {
            const float phi = turn * float(k) / float(n);
            glm::vec3 q = centre + (u * std::cos(phi) + a * std::sin(phi)) * r;
            q.y = p.y;
            out.push_back(q);
        }
    }
    out.push_back(path.back());
    return out;
}

float pursuitAngle(const Pose& pose, const glm::vec3& target, float wheelbase) {
    glm::vec3 fwd = flat(pose.forward);
    const float len = glm::length(fwd);
    if (len < kTiny) return 0.f;
    fwd /= len;
    const glm::vec3 to = flat(target) - flat(pose.position);
    const float lx = glm::dot(to, rightOf(fwd)), lz = glm::dot(to, fwd);
    if (lz < 0.f) return lx >= 0.f ? 90.f : -90.f;
    // The arc through the target touching the heading has curvature 2 lx / l²;
    // a point closer than a metre is treated as a metre away.
    const float l2 = std::max(lx * lx + lz * lz, 1.f);
    // With a 6 m wheelbase and a target 2 m right and 6 m ahead, l² is 40 and the angle atan(0.6),
    // about 31 degrees.
    return glm::degrees(std::atan(wheelbase * 2.f * lx / l2));
}

float stoppingSpeed(float distance, float deceleration) {
    if (!(distance > 0.f) || !(deceleration > 0.f)) return 0.f;
    return std::sqrt(2.f * deceleration * distance);
}

float brakingDistance(float speed, float deceleration) {
    if (!(deceleration > 0.f)) return std::numeric_limits<float>::infinity();
    return speed * speed / (2.f * deceleration);
}

float bendSpeed(float bendRadians, float cruise, float turn) {
    const float share = std::clamp(glm::degrees(bendRadians) / 90.f, 0.f, 1.f);
    return cruise + (turn - cruise) * share;
}

Pedals pedalsFor(float speed, float targetSpeed) {
    if (targetSpeed <= 0.f) return {0.f, 1.f};  // a stop: hold it
    if (speed < -0.5f) return {1.f, 0.f};       // rolled back: drive on
    const float err = targetSpeed - speed;
    // The brake sets in at about 0.32 just past 4 km/h too fast and is full at 12.5. Nearer the
    // target only the throttle acts: none from 1.25 km/h over, 0.15 at the target, full about 7
    // km/h below it.
    if (err < -4.f) return {0.f, std::clamp(-err * 0.08f, 0.f, 1.f)};
    return {std::clamp(err * 0.12f + 0.15f, 0.f, 1.f), 0.f};
}

void PathFollower::setPath(std::vector<glm::vec3> path) {
    path_ = std::move(path);
    // step() measures legs of path_ without flattening them again, so the heights have to go
    // before the lengths are summed.
    for (glm::vec3& p : path_) p = flat(p);
    along_.assign(path_.size(), 0.f);
    for (size_t i = 1; i < path_.size(); ++i)
        along_[i] = along_[i - 1] + glm::distance(path_[i - 1], path_[i]);
    clearStop();
}

void PathFollower::stopAhead(float distance) {
    // The vehicle's place on the path is known only in step(), so the distance waits here until
    // then; dropping stopAt_ replaces an earlier stop.
    pendingStop_ = std::max(distance, 0.f);
    stopAt_ = -1.f;
}

void PathFollower::clearStop() {
    pendingStop_ = stopAt_ = -1.f;
}

PathFollower::Command PathFollower::step(const Pose& pose, float speed, float maxSteerAngle) {
    Command c;
    if (path_.size() < 2) {
        c.pedals = {0.f, 1.f};
        return c;
    }
    const Settings& s = settings;
    const PathPosition at = closestPoint(path_, pose.position);
    const float along = along_[at.segment] + glm::distance(path_[at.segment], at.point);
    c.offPath = at.offset;
    c.remaining = std::max(0.f, along_.back() - along);

    const float mps = std::abs(speed) / 3.6f;
    // With the default settings 20 km/h gives 3 + 5.56 * 0.75, about 7.2 m; at standstill the
    // minimum of 5 m applies.
    const float lookAhead =
        std::clamp(s.lookAheadBase + mps * s.lookAheadTime, s.lookAheadMin, s.lookAheadMax);
    // Steered from the rear axle, at a point as far ahead of the vehicle as
    // it would be from the pose's position.
    Pose axle = pose;
    const glm::vec3 fwd = flat(pose.forward);
    if (s.rearAxleBehind > 0.f && glm::length(fwd) > kTiny)
        axle.position = flat(pose.position) - glm::normalize(fwd) * s.rearAxleBehind;
    const PathPosition fromAxle =
        s.rearAxleBehind > 0.f ? closestPoint(path_, axle.position) : at;
    const float aim = lookAhead + std::max(0.f, s.rearAxleBehind);
    const float fromFront = pursuitAngle(pose, pointAhead(path_, at, lookAhead), s.wheelbase);
    const float fromRear = pursuitAngle(axle, pointAhead(path_, fromAxle, aim), s.wheelbase);
    // The rear axle's angle is taken only when it points right; for left or straight ahead the
    // angle from the pose's position is used.
    const float angle = s.rearAxleBehind > 0.f && fromRear > 0.f ? fromRear : fromFront;
    c.steer = std::clamp(angle / std::max(1.f, maxSteerAngle), -1.f, 1.f);

    float target = bendSpeed(sharpestBend(path_, at, s.bendWindow), s.cruiseSpeed, s.turnSpeed);
    // With the defaults, 23 m from the end leaves 15 m to brake in, so 12 + 21.6 = 33.6 km/h.
    // Inside the end margin the target stays at the arrival speed, so coming to rest there needs a
    // requested stop, a cap of 0 or a cleared path.
    target = std::min(
        target, s.arrivalSpeed + stoppingSpeed(c.remaining - s.endMargin, s.deceleration) * 3.6f);
    if (std::abs(c.steer) > 0.8f) target = std::min(target, s.turnSpeed);
    target = std::min(target, speedCap);
    // Fixed to a place on the path once, before the check below, so that the stop does not move
    // ahead with the vehicle.
    if (pendingStop_ >= 0.f) {
        stopAt_ = along + pendingStop_;
        pendingStop_ = -1.f;
    }
    // From the stop margin onwards the allowed speed is 0, which pedalsFor() turns into full
    // brake.
    if (stopAt_ >= 0.f)
        target =
            std::min(target, stoppingSpeed(stopAt_ - s.stopMargin - along, s.deceleration) * 3.6f);
    c.targetSpeed = target;
    c.pedals = pedalsFor(speed, target);
    return c;
}

}  // namespace busline::nav
