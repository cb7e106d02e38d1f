/*
 * Decides which driving offences draw a fine and how much each costs. The check functions keep no
 * state: each takes its thresholds from tolerancesFor and returns an empty optional where nothing
 * is owed. RuleWatch::observe runs the speeding, collision and door checks on one frame and adds
 * the state that stops a lasting offence from being charged on each frame. A red line reaches it
 * already decided, as a flag. Turning an amount into money taken is a separate step, chargeFine.
 */
#include "traffic/TrafficRules.h"

#include <algorithm>
#include <cmath>

namespace busline {

namespace {

constexpr int kRedLightFine = 50;
constexpr int kSpeedingFine = 20;
constexpr int kSpeedingStep = 10;  // more for each further 10 km/h over
constexpr int kDoorFine = 20;

float cross2(float ax, float az, float bx, float bz) {
    return ax * bz - az * bx;
}

}  // namespace

const char* realismName(Realism realism) {
    switch (realism) {
        case Realism::Relaxed:
            return "Relaxed";
        case Realism::Normal:
            return "Normal";
        case Realism::Strict:
            return "Strict";
    }
    return "Normal";
}

// Compares against realismName, so the spelling lives in one place; the match is exact, and
// "strict" in lower case is refused.
bool parseRealism(const std::string& name, Realism& out) {
    for (Realism r : {Realism::Relaxed, Realism::Normal, Realism::Strict})
        if (name == realismName(r)) {
            out = r;
            return true;
        }
    return false;
}

// Normal is the defaults of RuleTolerances. Relaxed only switches fines off, so a check must test
// that flag before it looks at the other numbers.
RuleTolerances tolerancesFor(Realism realism) {
    RuleTolerances t;
    switch (realism) {
        case Realism::Relaxed:
            t.fines = false;
            break;
        case Realism::Normal:
            break;
        case Realism::Strict:
            t.speedingOver = 0.05f;
            t.walkingPace = 3.f;
            t.doorCreep = 1.f;
            break;
    }
    return t;
}

std::string fineLogLine(const Fine& fine) {
    return "Fine: " + fine.reason + " -" + std::to_string(fine.amount);
}

std::optional<Fine> redLightFine(Realism realism, const glm::vec3& from, const glm::vec3& to,
                                 const glm::vec3& stopLineInner, const glm::vec3& stopLineOuter,
                                 SignalState light) {
    if (!tolerancesFor(realism).fines || light != SignalState::Red) return std::nullopt;
    // The line, half a metre longer at each end for a front that is not
    // quite in its lane.
    const float lx = stopLineOuter.x - stopLineInner.x, lz = stopLineOuter.z - stopLineInner.z;
    const float length = std::hypot(lx, lz);
    // A line without length has no direction, and the division below would be by zero.
    if (length < 1e-4f) return std::nullopt;
    const float ux = lx / length, uz = lz / length;
    const float ax = stopLineInner.x - ux * 0.5f, az = stopLineInner.z - uz * 0.5f;
    const float bx = stopLineOuter.x + ux * 0.5f, bz = stopLineOuter.z + uz * 0.5f;
    // Towards the junction is the lane's heading: the line runs to its right.
    const float headingX = -uz, headingZ = ux;
    const float mx = to.x - from.x, mz = to.z - from.z;
    if (mx * headingX + mz * headingZ <= 0.f) return std::nullopt;
    // Strictly behind the line before, on or past it after (behind is to the
    // left of the line run from its inner to its outer end).
    const float before = cross2(bx - ax, bz - az, from.x - ax, from.z - az);
    const float after = cross2(bx - ax, bz - az, to.x - ax, to.z - az);
    // Only the start is strict, so a front that stops exactly on the line is fined on arriving and
    // not again when it drives on from there.
    if (!(before < 0.f && after >= 0.f)) return std::nullopt;
    // These tell on which side of the movement each end of the line lies. For a line from x 0 to
    // 4, widened to -0.5 and 4.5, a move from (2, -1) to (2, 1) gives 5 and -5, a crossing; at x 6
    // it gives 13 and 3, which is past the end. Zero means passing through an end and counts as
    // crossing.
    const float s = cross2(mx, mz, ax - from.x, az - from.z);
    const float t = cross2(mx, mz, bx - from.x, bz - from.z);
    if ((s > 0.f) == (t > 0.f) && s != 0.f && t != 0.f) return std::nullopt;  // beside the line
    return Fine{"red light", kRedLightFine};
}

// At a limit of 50 in Normal, fining starts above 55. The surcharge counts whole tens over the
// limit itself: 58 costs 20, and 72 costs 20 + 2 * 10 = 40.
std::optional<Fine> speedingFine(Realism realism, float speedKmh, float limitKmh) {
    const RuleTolerances t = tolerancesFor(realism);
    if (!t.fines || !(limitKmh > 0.f) || !(speedKmh > limitKmh * (1.f + t.speedingOver)))
        return std::nullopt;
    const int over = int((speedKmh - limitKmh) / 10.f);
    return Fine{"speeding", kSpeedingFine + kSpeedingStep * over};
}

std::optional<Fine> collisionFine(Realism realism, CollisionKind kind, float impactKmh) {
    const RuleTolerances t = tolerancesFor(realism);
    if (!t.fines || !(impactKmh > t.walkingPace)) return std::nullopt;
    switch (kind) {
        case CollisionKind::Car:
            return Fine{"collision with a car", 40};
        case CollisionKind::Pedestrian:
            return Fine{"collision with a pedestrian", 150};
        case CollisionKind::Building:
            return Fine{"collision with a building", 25};
    }
    return std::nullopt;
}

std::optional<Fine> doorOpenFine(Realism realism, bool doorOpen, float speedKmh) {
    const RuleTolerances t = tolerancesFor(realism);
    if (!t.fines || !doorOpen || !(speedKmh > t.doorCreep)) return std::nullopt;
    return Fine{"driving with the door open", kDoorFine};
}

// Cash of 30 and a fine of 50 take 30 and leave 0. Cash already below zero stays as it is, and a
// negative amount takes nothing.
Charge chargeFine(int cash, int amount) {
    Charge c;
    c.taken = std::clamp(amount, 0, std::max(cash, 0));
    c.cashAfter = cash - c.taken;
    return c;
}

std::vector<Fine> RuleWatch::observe(Realism realism, const RuleObservation& seen, float dt) {
    std::vector<Fine> fines;
    auto add = [&](std::optional<Fine> f) {
        if (f) fines.push_back(std::move(*f));
    };
    if (seen.crossedRedLine && tolerancesFor(realism).fines) add(Fine{"red light", kRedLightFine});

    // One fine a stretch of speeding, counted again only after a while
    // back under the limit itself.
    const auto speeding = speedingFine(realism, seen.speedKmh, seen.limitKmh);
    if (speeding && !speeding_) {
        speeding_ = true;
        add(speeding);
    }
    // Speeds between the limit and the tolerance bring no fine but restart the count, so the
    // seconds under the limit must be unbroken. An unknown limit counts as under it.
    if (!(seen.limitKmh > 0.f) || seen.speedKmh <= seen.limitKmh) {
        underLimitSeconds_ += std::max(dt, 0.f);
        if (underLimitSeconds_ >= kSpeedingRearm) speeding_ = false;
    } else {
        underLimitSeconds_ = 0.f;
    }

    for (const auto& [kind, impact] : seen.collisions) add(collisionFine(realism, kind, impact));

    // Once a drive-off; again after the door closes or the bus stands.
    const auto door = doorOpenFine(realism, seen.doorOpen, seen.speedKmh);
    if (door && !doorFined_) {
        doorFined_ = true;
        add(door);
    }
    // Cleared at 0.5 km/h, below the creep speed of either fining level, so a speed wavering
    // around that threshold is not fined again and again.
    if (!seen.doorOpen || seen.speedKmh < 0.5f) doorFined_ = false;
    return fines;
}

void RuleWatch::reset() {
    *this = RuleWatch{};
}

}  // namespace busline
