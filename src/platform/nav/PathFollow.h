#pragma once
// Following a path on the ground with a vehicle: pure functions of a polyline
// and a pose, and a small follower that puts them together into pedals and
// steering each frame. Heights are ignored throughout (every point is taken
// at y = 0), so a path may be given in world coordinates as it is.
//
//     PathFollower follower;
//     follower.setPath(offsetPath(route, 2.25f));  // the right-hand lane
//     follower.speedCap = 30.f;                    // a limit from outside
//     const PathFollower::Command c = follower.step(pose, speedKmh, maxSteerDegrees);
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

namespace busline::nav {

glm::vec3 flat(const glm::vec3& v);

// Where a position projects onto a path.
struct PathPosition {
    size_t segment = 0;    // from path[segment] to path[segment + 1]
    float t = 0.f;         // 0..1 along that segment
    glm::vec3 point{0.f};  // the nearest point of the path
    float offset = 0.f;    // distance from the position to `point`
};

// The nearest point of the path; the earliest of equally near ones. A path
// of one point is that point; an empty path gives a default position.
PathPosition closestPoint(std::span<const glm::vec3> path, const glm::vec3& p);
float pathLength(std::span<const glm::vec3> path);
// The way covered along the path from its start to `at`, and the way left
// from `at` to its end.
float progress(std::span<const glm::vec3> path, const PathPosition& at);
float lengthAfter(std::span<const glm::vec3> path, const PathPosition& at);
// The point `distance` along the path from `at`; the end when the path is
// shorter than that.
glm::vec3 pointAhead(std::span<const glm::vec3> path, const PathPosition& at, float distance);
// The sharpest turn (radians, 0..pi) at a corner of the path lying within
// `within` metres ahead of `at`. Legs shorter than `minLeg` make no corner, so
// a doubled point does not read as a turn.
float sharpestBend(std::span<const glm::vec3> path, const PathPosition& at, float within,
                   float minLeg = 0.5f);
// The turn (radians) summed over the corners of the path within `within`
// metres ahead of `at`: a bend drawn as many short legs turns as much as the
// right angle it makes, though no one corner is sharp.
float turnAhead(std::span<const glm::vec3> path, const PathPosition& at, float within,
                float minLeg = 0.5f);

// The path moved `offset` metres to its right (left when negative), e.g. into
// a lane. The first and last points stay where they are (the vehicle, and a
// destination that stands in its lane already); at a corner the shifted point
// lies farther out, as a lane's corner does, up to twice the offset.
std::vector<glm::vec3> offsetPath(std::span<const glm::vec3> path, float offset);

// The path with each corner replaced by a circular arc of `radius` (less
// where the legs beside it are too short for that), sampled every `step`
// metres: a long vehicle following it starts turning before the corner
// instead of swinging out after it. Left turns may take a wider arc
// (`leftRadius`; 0: the same), as they have the junction's width to turn in.
// The first and last points stay.
std::vector<glm::vec3> roundCorners(std::span<const glm::vec3> path, float radius,
                                    float step = 1.5f, float leftRadius = 0.f);

struct Pose {
    glm::vec3 position{0.f};
    glm::vec3 forward{0.f, 0.f, 1.f};  // on the ground; need not be of unit length
};

// Pure pursuit: the steering angle (degrees, > 0 to the right) of the arc
// from the pose through the target, for a vehicle with that wheelbase. A
// target behind the vehicle gives full lock (±90) towards its side.
float pursuitAngle(const Pose& pose, const glm::vec3& target, float wheelbase);
// The highest speed (m/s) from which braking at `deceleration` (m/s²) stops
// within `distance` metres; 0 at or past the point.
float stoppingSpeed(float distance, float deceleration);
// The way (metres) braking at `deceleration` takes to stop from `speed` (m/s).
float brakingDistance(float speed, float deceleration);
// Target speed for a bend: `cruise` on the straight, `turn` for a right angle
// or sharper, in proportion between.
float bendSpeed(float bendRadians, float cruise, float turn);

struct Pedals {
    float throttle = 0.f;  // 0..1
    float brake = 0.f;     // 0..1
};
// Throttle to reach the target speed, brake when well above it (km/h both).
// Rolling backwards while asked to go forwards gives full throttle.
Pedals pedalsFor(float speed, float targetSpeed);

// Drives along one path: the look-ahead point for the steering, a target
// speed from the bends ahead, the end of the path and what is asked from
// outside, and the pedals for that speed.
class PathFollower {
public:
    struct Settings {
        float cruiseSpeed = 40.f;     // km/h on the straight
        float turnSpeed = 17.f;       // km/h through a right angle, and at near full lock
        float arrivalSpeed = 12.f;    // km/h left on reaching the end of the path
        float deceleration = 1.2f;    // m/s², comfortable braking
        float endMargin = 8.f;        // metres before the end where the arrival speed is reached
        float stopMargin = 1.f;       // metres short of a requested stop that braking aims for
        float wheelbase = 6.f;        // metres
        // How far the rear axle sits behind the pose's position, metres. The
        // rear axle is the point the steering is aimed from: it is the one a
        // turning vehicle drags inside its front, so held on the path it
        // keeps the inner side of the body off the kerb through a turn and out
        // of it, while a point farther forward on the path lets the back cut
        // the corner by up to the distance between them.
        float rearAxleBehind = 0.f;
        float bendWindow = 35.f;      // metres ahead in which bends slow the vehicle
        float lookAheadMin = 5.f;     // metres
        float lookAheadMax = 14.f;    // metres
        float lookAheadBase = 3.f;    // metres, plus
        float lookAheadTime = 0.75f;  // seconds of travel
    };
    Settings settings;
    // Asked from outside: no faster than this (km/h), e.g. a speed limit or
    // keeping distance to the vehicle ahead.
    float speedCap = std::numeric_limits<float>::infinity();

    void setPath(std::vector<glm::vec3> path);
    const std::vector<glm::vec3>& path() const { return path_; }
    void clear() { path_.clear(); }
    bool empty() const { return path_.size() < 2; }

    // Asked from outside: be stopped `distance` metres ahead along the path
    // (a red light, someone crossing), measured from where the next step finds
    // the vehicle; the point then stays put until cleared or replaced, and a
    // new path clears it.
    void stopAhead(float distance);
    void clearStop();
    bool stopping() const { return stopAt_ >= 0.f || pendingStop_ >= 0.f; }

    struct Command {
        Pedals pedals;
        float steer = 0.f;        // -1..1 of the vehicle's steering range, > 0 right
        float targetSpeed = 0.f;  // km/h
        float offPath = 0.f;      // metres from the path
        float remaining = 0.f;    // metres left to the end of the path
    };
    // One frame: `speed` in km/h (negative reversing), `maxSteerAngle` the
    // vehicle's steering range at this speed in degrees.
    Command step(const Pose& pose, float speed, float maxSteerAngle);

private:
    std::vector<glm::vec3> path_;
    std::vector<float> along_;  // path length up to each point
    float pendingStop_ = -1.f;  // metres ahead of the vehicle; < 0 none
    float stopAt_ = -1.f;       // metres along the path; < 0 none
};

}  // namespace busline::nav
