#pragma once
// The rules of the road as pure checks: each says whether something the bus
// did is an offence at the chosen realism, and what it costs. Relaxed fines
// nothing; Strict has lower tolerances than Normal. A watch over the frames
// charges each offence once: one fine per red line, per stretch of speeding,
// per collision, per drive-off with the door open.
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "traffic/TrafficSignalTiming.h"

namespace busline {

enum class Realism { Relaxed, Normal, Strict };

const char* realismName(Realism realism);  // "Relaxed", "Normal", "Strict"
// False (and `out` untouched) for anything but those three names.
bool parseRealism(const std::string& name, Realism& out);

struct RuleTolerances {
    bool fines = true;
    float speedingOver = 0.10f;  // fraction over the limit before it counts
    float walkingPace = 6.f;     // km/h: collisions slower than this are not fined
    float doorCreep = 3.f;       // km/h: moving off faster than this with the door open
};
RuleTolerances tolerancesFor(Realism realism);

struct Fine {
    std::string reason;
    int amount = 0;
};

// "Fine: " + reason + " -" + amount.
std::string fineLogLine(const Fine& fine);

enum class CollisionKind { Car, Pedestrian, Building };

// The bus's front moved from `from` to `to` over a stop line (inner end on the
// road's centre line, outer end at the kerb) towards the junction while the
// light was red.
std::optional<Fine> redLightFine(Realism realism, const glm::vec3& from, const glm::vec3& to,
                                 const glm::vec3& stopLineInner, const glm::vec3& stopLineOuter,
                                 SignalState light);
std::optional<Fine> speedingFine(Realism realism, float speedKmh, float limitKmh);
std::optional<Fine> collisionFine(Realism realism, CollisionKind kind, float impactKmh);
std::optional<Fine> doorOpenFine(Realism realism, bool doorOpen, float speedKmh);

// What a fine takes: never more than the cash there is.
struct Charge {
    int taken = 0;
    int cashAfter = 0;
};
Charge chargeFine(int cash, int amount);

// What the rules see of the bus in one frame.
struct RuleObservation {
    float speedKmh = 0.f;
    float limitKmh = 0.f;  // 0: no limit known here
    bool doorOpen = false;
    bool crossedRedLine = false;                              // this frame, as redLightFine decides
    std::vector<std::pair<CollisionKind, float>> collisions;  // new contacts, impact km/h
};

class RuleWatch {
public:
    static constexpr float kSpeedingRearm = 3.f;  // s back under the limit before it counts again

    // The fines this frame brings.
    std::vector<Fine> observe(Realism realism, const RuleObservation& seen, float dt);
    void reset();

private:
    bool speeding_ = false;
    float underLimitSeconds_ = 0.f;
    bool doorFined_ = false;
};

}  // namespace busline
