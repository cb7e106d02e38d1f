/*
 * Checks how a vehicle is led along a path of points, from plain geometry up to a closed loop.
 * closestPoint() projects a place onto the path, and the resulting PathPosition is where
 * pointAhead(), lengthAfter(), progress(), sharpestBend() and turnAhead() start measuring. The
 * table tests use small paths whose answers can be worked out by hand. The driving tests pass a
 * ToyVehicle's pose to PathFollower::step() and apply the returned command to the vehicle, 60
 * times a second. The follower takes speeds in km/h while the vehicle keeps m/s, hence the factor
 * 3.6 between them.
 */
#include "platform/nav/PathFollow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

namespace busline::nav {
namespace {

using Path = std::vector<glm::vec3>;

// Two legs: 10 m north (+z), then 10 m east (+x), a right turn.
const Path kBendRight{{0, 0, 0}, {0, 0, 10}, {10, 0, 10}};
const Path kBendLeft{{0, 0, 0}, {0, 0, 10}, {-10, 0, 10}};
const Path kStraight{{0, 0, 0}, {0, 0, 20}};
// kBendRight with its first two points repeated: legs 0 and 2 have no length, so dividing by a
// leg's length there would give NaN. The total is still 20 m.
const Path kDoubled{{0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {0, 0, 10}, {10, 0, 10}};

TEST(PathFollowTest, ClosestPoint) {
    struct Case {
        const char* name;
        Path path;
        glm::vec3 p;
        size_t segment;
        // t is the fraction of the segment covered, offset the distance from p to the path on the
        // ground plane. For (1, 0, 5) beside the 20 m straight, t = 5 / 20 = 0.25 and offset = 1;
        // raising p to height 7 changes neither.
        float t, offset;
    };
    const Case cases[] = {
        {"beside a straight", kStraight, {1, 0, 5}, 0, 0.25f, 1.f},
        {"heights ignored", kStraight, {1, 7, 5}, 0, 0.25f, 1.f},
        {"outside a right bend", kBendRight, {5, 0, 11}, 1, 0.5f, 1.f},
        {"outside a left bend", kBendLeft, {-5, 0, 11}, 1, 0.5f, 1.f},
        {"before the start", kStraight, {0, 0, -3}, 0, 0.f, 3.f},
        {"past the end", kBendRight, {13, 0, 10}, 1, 1.f, 3.f},
        {"zero-length legs", kDoubled, {0.5f, 0, 4}, 1, 0.4f, 0.5f},
        {"one point", Path{{2, 0, 2}}, {2, 0, 5}, 0, 0.f, 3.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PathPosition at = closestPoint(c.path, c.p);
        EXPECT_EQ(at.segment, c.segment);
        EXPECT_NEAR(at.t, c.t, 1e-5f);
        EXPECT_NEAR(at.offset, c.offset, 1e-5f);
        // The point found lies on the path, so it has the path's height, not that of p.
        EXPECT_NEAR(at.point.y, 0.f, 1e-6f);
    }
    // An empty path has nothing to be away from, so the offset is 0 instead of a distance to some
    // made-up point.
    EXPECT_EQ(closestPoint({}, {1, 2, 3}).offset, 0.f);
}

TEST(PathFollowTest, PointAheadAndLengthLeft) {
    struct Case {
        const char* name;
        Path path;
        glm::vec3 from;
        float distance;
        glm::vec3 expected;
        float left;
    };
    // From (0, 0, 8) on the right bend, 5 m ahead uses up the 2 m left of the first leg and 3 m of
    // the second, giving (3, 0, 10), with 2 + 10 = 12 m left. Distances past the end stop at the
    // last point, and negative ones count as 0.
    const Case cases[] = {
        {"along a straight", kStraight, {0, 0, 2}, 5, {0, 0, 7}, 18},
        {"round a right bend", kBendRight, {0, 0, 8}, 5, {3, 0, 10}, 12},
        {"round a left bend", kBendLeft, {0, 0, 8}, 5, {-3, 0, 10}, 12},
        {"beyond the end", kBendRight, {0, 0, 8}, 100, {10, 0, 10}, 12},
        {"at the end", kBendRight, {12, 0, 10}, 5, {10, 0, 10}, 0},
        {"over zero-length legs", kDoubled, {0, 0, 0}, 12, {2, 0, 10}, 20},
        {"past zero-length legs", kDoubled, {4, 0, 11}, 3, {7, 0, 10}, 6},
        {"no distance", kStraight, {1, 0, 4}, 0, {0, 0, 4}, 16},
        {"a negative distance", kStraight, {1, 0, 4}, -3, {0, 0, 4}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PathPosition at = closestPoint(c.path, c.from);
        const glm::vec3 p = pointAhead(c.path, at, c.distance);
        EXPECT_LT(glm::distance(p, c.expected), 1e-4f) << p.x << ", " << p.z;
        EXPECT_NEAR(lengthAfter(c.path, at), c.left, 1e-4f);
        // Length behind plus length ahead must give the whole path, which ties progress(),
        // lengthAfter() and pathLength() to one another.
        EXPECT_NEAR(progress(c.path, at) + c.left, pathLength(c.path), 1e-4f);
    }
    EXPECT_NEAR(pathLength(kDoubled), 20.f, 1e-5f);
}

TEST(PathFollowTest, SharpestBendAhead) {
    const Path farBend{{0, 0, 0}, {0, 0, 50}, {10, 0, 50}};
    // Both legs cover the same ground, so (0, 0, 2) is equally near to each. The expected 180
    // degrees needs closestPoint() to settle such a tie for the earlier leg; on the later one the
    // turn would already be behind.
    const Path uTurn{{0, 0, 0}, {0, 0, 10}, {0, 0, 0}};
    // The two middle legs are about 0.32 m long and turn sharply, yet the path as a whole goes on
    // north. The expected 0 means that legs this short must not count as a bend.
    const Path wiggle{{0, 0, 0}, {0, 0, 10}, {0.3f, 0, 10.1f}, {0, 0, 10.2f}, {0, 0, 20}};
    const Path shallow{{0, 0, 0}, {0, 0, 10}, {10, 0, 20}};
    struct Case {
        const char* name;
        Path path;
        glm::vec3 from;
        float degrees;
    };
    const Case cases[] = {
        {"a straight", kStraight, {0, 0, 0}, 0},
        {"a right angle ahead", kBendRight, {0, 0, 0}, 90},
        {"a left angle ahead", kBendLeft, {0, 0, 0}, 90},
        {"a bend beyond the window", farBend, {0, 0, 0}, 0},
        {"the same bend come closer", farBend, {0, 0, 30}, 90},
        {"a bend behind", kBendRight, {5, 0, 10}, 0},
        {"a corner on a doubled point", kDoubled, {0, 0, 1}, 90},
        {"a wiggle of short legs", wiggle, {0, 0, 0}, 0},
        {"half a right angle", shallow, {0, 0, 0}, 45},
        {"straight back", uTurn, {0, 0, 2}, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a 35 m window the corner at z = 50 is out of reach from z = 0 but only 20 m away
        // from z = 30. The angle has no sign: left and right bends both give 90.
        const float bend = sharpestBend(c.path, closestPoint(c.path, c.from), 35.f);
        EXPECT_NEAR(glm::degrees(bend), c.degrees, 0.01f);
    }
}

TEST(PathFollowTest, TurnAheadAddsUpTheCorners) {
    // A quarter circle of five legs turns 90 degrees, though no corner is sharp.
    Path arc{{0, 0, -10}};
    // Six points on a circle of radius 20 round (20, 0, 0), from (0, 0, 0) to (20, 0, 20). The
    // chords head 9, 27, 45, 63 and 81 degrees, so with the straight legs before and after, the
    // corners turn 9, 18, 18, 18, 18 and 9 degrees: 90 in all, 18 at the sharpest.
    for (int k = 0; k <= 5; ++k) {
        const float a = glm::radians(18.f * float(k));
        arc.push_back({20.f - 20.f * std::cos(a), 0, 20.f * std::sin(a)});
    }
    arc.push_back({40, 0, 20});
    const PathPosition start = closestPoint(arc, {0, 0, -10});
    EXPECT_NEAR(glm::degrees(sharpestBend(arc, start, 60.f)), 18.f, 0.5f);
    EXPECT_NEAR(glm::degrees(turnAhead(arc, start, 60.f)), 90.f, 0.5f);
    // The first corner is 10 m from the start, beyond this 5 m window.
    EXPECT_NEAR(glm::degrees(turnAhead(arc, start, 5.f)), 0.f, 0.01f);
    EXPECT_NEAR(glm::degrees(turnAhead(kStraight, closestPoint(kStraight, {0, 0, 0}), 60.f)), 0.f,
                0.01f);
}

TEST(PathFollowTest, RoundCornersTurnsOnAnArcInsideTheCorner) {
    const Path corner{{0, 0, 0}, {0, 0, 20}, {20, 0, 20}};
    const Path round = roundCorners(corner, 9.f, 1.f);
    ASSERT_GT(round.size(), 5u);
    EXPECT_EQ(round.front(), corner.front());
    EXPECT_EQ(round.back(), corner.back());
    // The arc runs from 9 m before the corner to 9 m after it, round (9, 11).
    for (size_t i = 1; i + 1 < round.size(); ++i) {
        // For a right angle the arc touches the legs one radius from the corner, at (0, 0, 11) and
        // (9, 0, 20), which puts its centre at (9, 0, 11).
        EXPECT_NEAR(glm::distance(round[i], glm::vec3(9, 0, 11)), 9.f, 0.01f) << i;
        EXPECT_LE(round[i].x, 9.01f);
        EXPECT_LE(round[i].z, 20.01f);
    }
    // The arc is about 14.1 m long and replaces 9 + 9 = 18 m of the legs.
    EXPECT_LT(pathLength(round), pathLength(corner));
    // A left turn bends the other way, and short legs take a smaller arc.
    const Path left{{0, 0, 0}, {0, 0, 4}, {-4, 0, 4}};
    // A 9 m radius would need 9 m of each leg, and these have 4. The checks hold the smaller arc
    // within the square spanned by the legs.
    const Path tight = roundCorners(left, 9.f, 1.f);
    for (const glm::vec3& p : tight) {
        EXPECT_LE(p.x, 0.01f);
        EXPECT_GE(p.z, -0.01f);
        EXPECT_LE(p.z, 4.01f);
    }
    EXPECT_EQ(tight.back(), left.back());
    // Nothing to round: a straight, and a path too short to have a corner.
    EXPECT_EQ(roundCorners(kStraight, 9.f).size(), kStraight.size());
    const Path two{{0, 0, 0}, {0, 0, 5}};
    EXPECT_EQ(roundCorners(two, 9.f), two);
}

TEST(PathFollowTest, OffsetPathIntoTheLane) {
    // The ends stay, a straight middle point moves sideways, a corner moves
    // out along its bisector to where both lanes meet.
    const Path straight3{{0, 0, 0}, {0, 0, 10}, {0, 0, 20}};
    const Path back{{0, 0, 0}, {0, 0, 10}, {0, 0, 0}};
    struct Case {
        const char* name;
        Path path;
        float offset;
        Path expected;
    };
    // A positive offset is to the right of travel. On the right bend the shifted legs run along x
    // = 2 and z = 8 and meet at (2, 0, 8); on the left bend they run along x = 2 and z = 12.
    // Straight back, the shifted legs are parallel and never meet, so the point's place is a rule
    // of its own.
    const Case cases[] = {
        {"two points", kStraight, 2, kStraight},
        {"a straight, right", straight3, 2, {{0, 0, 0}, {2, 0, 10}, {0, 0, 20}}},
        {"a straight, left", straight3, -2, {{0, 0, 0}, {-2, 0, 10}, {0, 0, 20}}},
        {"a right bend", kBendRight, 2, {{0, 0, 0}, {2, 0, 8}, {10, 0, 10}}},
        {"a left bend", kBendLeft, 2, {{0, 0, 0}, {2, 0, 12}, {-10, 0, 10}}},
        {"straight back: twice out, right of the way on",
         back,
         2,
         {{0, 0, 0}, {-4, 0, 10}, {0, 0, 0}}},
        {"doubled points",
         Path{{0, 0, 0}, {0, 0, 10}, {0, 0, 10}, {0, 0, 20}},
         2,
         {{0, 0, 0}, {2, 0, 10}, {2, 0, 10}, {0, 0, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Path out = offsetPath(c.path, c.offset);
        // The loop below indexes both paths together, so a differing count must end the test
        // first.
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_LT(glm::distance(out[i], c.expected[i]), 1e-4f)
                << i << ": " << out[i].x << ", " << out[i].z;
    }
}

TEST(PathFollowTest, PursuitSteering) {
    const Pose north{{0, 0, 0}, {0, 0, 1}};
    struct Case {
        const char* name;
        Pose pose;
        glm::vec3 target;
        float degrees;
    };
    // The arc that leaves along the heading and passes through the target has curvature 2 *
    // sideways / distance squared. For (2, 0, 10) that is 2 * 2 / 104; times the 6 m wheelbase it
    // is the tangent of the steering angle, about 13 degrees.
    const float arc = glm::degrees(std::atan(6.f * 2.f * 2.f / 104.f));
    // Positive angles steer right. The heading is flattened and normalised first, so (0, 5, 3)
    // counts as due north, while a vertical one leaves no direction and gives 0. A target behind
    // asks for a full 90 degrees to its side, and one straight behind is settled to the right.
    const Case cases[] = {
        {"dead ahead", north, {0, 0, 10}, 0},
        {"ahead to the right", north, {2, 0, 10}, arc},
        {"ahead to the left", north, {-2, 0, 10}, -arc},
        {"heading east, target to its right", {{0, 0, 0}, {1, 0, 0}}, {10, 0, -2}, arc},
        {"an unnormalised heading", {{0, 0, 0}, {0, 5, 3}}, {2, 0, 10}, arc},
        {"behind to the right", north, {3, 0, -5}, 90},
        {"behind to the left", north, {-3, 0, -5}, -90},
        {"straight behind", north, {0, 0, -5}, 90},
        {"on top of the vehicle", north, {0, 0, 0}, 0},
        {"no heading", {{0, 0, 0}, {0, 1, 0}}, {2, 0, 10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(pursuitAngle(c.pose, c.target, 6.f), c.degrees, 1e-3f);
    }
}

TEST(PathFollowTest, SpeedsAndPedals) {
    // Speed from which braking at 1.2 m/s2 stops within 10 m: sqrt(2 * 1.2 * 10) = sqrt(24), about
    // 4.9 m/s.
    EXPECT_NEAR(stoppingSpeed(10, 1.2f), std::sqrt(24.f), 1e-5f);
    EXPECT_EQ(stoppingSpeed(0, 1.2f), 0.f);
    EXPECT_EQ(stoppingSpeed(-4, 1.2f), 0.f);
    EXPECT_EQ(stoppingSpeed(10, 0), 0.f);
    // Comparisons with NaN are false, so a test for distance <= 0 alone would let it through to
    // the square root.
    EXPECT_EQ(stoppingSpeed(NAN, 1.2f), 0.f);
    EXPECT_NEAR(brakingDistance(std::sqrt(24.f), 1.2f), 10.f, 1e-5f);
    EXPECT_EQ(brakingDistance(0, 1.2f), 0.f);
    // Without any deceleration a moving vehicle never stops, so the distance is infinite instead
    // of a division fault or 0.
    EXPECT_TRUE(std::isinf(brakingDistance(5, 0)));

    EXPECT_FLOAT_EQ(bendSpeed(0, 40, 17), 40);
    // The speed falls linearly from 40 on a straight to 17 at 90 degrees, so 45 degrees gives (40
    // + 17) / 2 = 28.5. Sharper bends stay at 17.
    EXPECT_FLOAT_EQ(bendSpeed(glm::radians(45.f), 40, 17), 28.5f);
    EXPECT_FLOAT_EQ(bendSpeed(glm::radians(90.f), 40, 17), 17);
    EXPECT_FLOAT_EQ(bendSpeed(glm::radians(180.f), 40, 17), 17);

    struct Case {
        const char* name;
        float speed, target, throttle, brake;
    };
    // Being 2 over the target does nothing, 10 over gives 0.8 brake, and 60 over is capped at 1. A
    // target of 0 is a case apart: full brake whichever way the vehicle rolls, so that it also
    // stays put.
    const Case cases[] = {
        {"standing, off we go", 0, 40, 1, 0},
        {"at the target: a little throttle holds it", 40, 40, 0.15f, 0},
        {"just above: coast", 42, 40, 0, 0},
        {"well above: brake in proportion", 50, 40, 0, 0.8f},
        {"far above: full brake", 80, 20, 0, 1},
        {"rolling back: drive on", -3, 20, 1, 0},
        {"asked to stop: hold the brake", 3, 0, 0, 1},
        {"asked to stop while rolling back", -3, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pedals p = pedalsFor(c.speed, c.target);
        EXPECT_NEAR(p.throttle, c.throttle, 1e-5f);
        EXPECT_NEAR(p.brake, c.brake, 1e-5f);
    }
}

// A bicycle-model vehicle, enough to see the follower's pieces work together.
struct ToyVehicle {
    glm::vec3 position{0.f};
    float yaw = 0.f;    // radians, 0 faces +z, > 0 towards +x
    float speed = 0.f;  // m/s
    static constexpr float kWheelbase = 6.f, kMaxSteer = 35.f;

    Pose pose() const { return {position, {std::sin(yaw), 0.f, std::cos(yaw)}}; }
    // Speed and yaw are updated before the position, which moves with the new values. Steer is a
    // fraction of kMaxSteer: at full lock and 5 m/s the yaw changes by 5 / 6 * tan(35 degrees),
    // about 0.58 radians a second.
    void step(const PathFollower::Command& c, float dt) {
        speed += (c.pedals.throttle * 1.5f - c.pedals.brake * 4.f) * dt;
        // Braking is a plain subtraction, so without this floor a held brake would drive the
        // vehicle backwards.
        speed = std::max(speed, 0.f);
        yaw += speed / kWheelbase * std::tan(glm::radians(c.steer * kMaxSteer)) * dt;
        position += pose().forward * speed * dt;
    }
};

// Drives for that long, or until within `arrive` metres of the end; returns
// the last command and, in `worst`, the farthest it strayed after settling.
PathFollower::Command drive(PathFollower& f, ToyVehicle& v, float seconds, float arrive = -1.f,
                            float* worst = nullptr) {
    PathFollower::Command c;
    for (int i = 0; i < int(seconds * 60.f); ++i) {
        c = f.step(v.pose(), v.speed * 3.6f, ToyVehicle::kMaxSteer);
        // Leaves before the command is applied, so the vehicle stays where the returned command
        // was worked out. A remaining length of 0 or more never falls below the default of -1, and
        // such a drive runs its full time.
        if (c.remaining < arrive) break;
        v.step(c, 1.f / 60.f);
        // The first 300 steps, 5 s, are left out while the vehicle joins the path.
        if (worst && i > 300) *worst = std::max(*worst, c.offPath);
    }
    return c;
}

TEST(PathFollowTest, FollowsABendAndArrivesAtTheEnd) {
    for (float side : {1.f, -1.f}) {
        SCOPED_TRACE(side > 0 ? "right" : "left");
        PathFollower f;
        f.setPath({{0, 0, 0}, {0, 0, 80}, {80 * side, 0, 80}});
        ToyVehicle v;
        v.position = {1.5f * side, 0, 0};  // starts beside the path
        float worst = 0.f;
        const PathFollower::Command c = drive(f, v, 60.f, 1.f, &worst);
        // Steering for a point ahead cuts a right angle by about a third of
        // the look-ahead; anywhere else it keeps to the path.
        EXPECT_LT(worst, 3.f) << "strayed from the path";
        EXPECT_LT(c.remaining, 1.f) << "did not arrive";
        // Arriving at the arrival speed, give or take the pedals' dead band.
        EXPECT_GT(v.speed * 3.6f, f.settings.arrivalSpeed - 3.f);
        EXPECT_LT(v.speed * 3.6f, f.settings.arrivalSpeed + 4.5f);
    }
}

// A bus whose pose is the middle of its body, 2.7 m ahead of the rear axle,
// through a rounded right turn: steered from the middle, the rear axle (and
// the body's inner side over it) runs inside the path out of the turn; steered
// from the rear axle it keeps about half as close, the front swinging out
// instead.
TEST(PathFollowTest, SteeredFromTheRearAxleItsBackKeepsOutOfTheCorner) {
    constexpr float kMiddle = 2.7f;
    const std::vector<glm::vec3> corner = {{0, 0, 0}, {0, 0, 60}, {60, 0, 60}};
    const std::vector<glm::vec3> path = roundCorners(corner, 9.f, 1.f);
    struct Case {
        float rearAxleBehind;
        float insideAtMost, insideAtLeast;
    };
    // The first case is the control: steered from the middle, the rear axle must cut in by at
    // least 1.6 m, with no real upper limit. The second must stay within 1.2 m; its lower bound of
    // 0 holds by itself, as inside starts there.
    const Case cases[] = {{0.f, 1e9f, 1.6f}, {kMiddle, 1.2f, 0.f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.rearAxleBehind);
        PathFollower f;
        f.setPath(path);
        f.settings.rearAxleBehind = k.rearAxleBehind;
        // Equal cruise and turn speeds keep the bend from changing the target speed.
        f.settings.cruiseSpeed = f.settings.turnSpeed = 17.f;
        ToyVehicle v;  // its position is its rear axle
        v.speed = 17.f / 3.6f;
        float inside = 0.f;  // how far the rear axle came inside the path (towards the corner)
        // 20 s at 17 km/h is about 94 m, well past the turn, which ends some 65 m along the path.
        for (int i = 0; i < 60 * 20; ++i) {
            Pose middle = v.pose();
            // The follower is told the middle of the body, while the vehicle moves by its rear
            // axle.
            middle.position += middle.forward * kMiddle;
            const PathFollower::Command c = f.step(middle, v.speed * 3.6f, ToyVehicle::kMaxSteer);
            if (c.remaining < 5.f) break;
            v.step(c, 1.f / 60.f);
            // Undoes what the pedals did in this step, so both cases take the turn at the same
            // speed and differ in steering alone.
            v.speed = 17.f / 3.6f;
            // A right turn's inside is to the right of the path.
            const PathPosition at = closestPoint(path, v.position);
            const glm::vec3 d = glm::normalize(path[at.segment + 1] - path[at.segment]);
            // (d.z, 0, -d.x) points right of the leg: north (0, 0, 1) gives east (1, 0, 0).
            // Straying to the left gives a negative number, which max() ignores.
            inside = std::max(inside, glm::dot(v.position - at.point, glm::vec3(d.z, 0, -d.x)));
        }
        EXPECT_LE(inside, k.insideAtMost);
        EXPECT_GE(inside, k.insideAtLeast);
    }
}

TEST(PathFollowTest, KeepsToACapAndStopsWhereAsked) {
    PathFollower f;
    f.setPath({{0, 0, 0}, {0, 0, 400}});
    ToyVehicle v;
    f.speedCap = 25.f;
    drive(f, v, 20.f);
    EXPECT_NEAR(v.speed * 3.6f, 25.f, 2.5f);

    f.speedCap = std::numeric_limits<float>::infinity();
    // Taken before driving on, so it marks the same place as the 60 m given to stopAhead().
    const float stopLine = v.position.z + 60.f;
    f.stopAhead(60.f);
    EXPECT_TRUE(f.stopping());
    const PathFollower::Command c = drive(f, v, 40.f);
    EXPECT_LT(v.speed, 0.1f);
    EXPECT_LE(v.position.z, stopLine + 0.5f);
    EXPECT_GT(v.position.z, stopLine - 4.f);
    // Full brake is still commanded at a standstill, so the stop is held until clearStop().
    EXPECT_EQ(c.pedals.brake, 1.f);

    f.clearStop();
    drive(f, v, 5.f);
    EXPECT_GT(v.speed, 1.f) << "a cleared stop lets the vehicle go on";
}

TEST(PathFollowTest, NoPathHoldsTheBrake) {
    PathFollower f;
    EXPECT_TRUE(f.empty());
    // A follower without a path must brake even a vehicle that is rolling, here at 20 km/h.
    const PathFollower::Command c = f.step({}, 20.f, 35.f);
    EXPECT_EQ(c.pedals.throttle, 0.f);
    EXPECT_EQ(c.pedals.brake, 1.f);
    f.setPath({{3, 0, 3}, {3, 0, 3}});  // one place twice: nothing to follow, nothing to divide by
    const PathFollower::Command d = f.step({{3, 0, 3}, {0, 0, 1}}, 0.f, 35.f);
    EXPECT_FALSE(std::isnan(d.steer));
    EXPECT_FALSE(std::isnan(d.targetSpeed));
}

}  // namespace
}  // namespace busline::nav
