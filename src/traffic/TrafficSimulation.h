#pragma once
// City traffic as plain data and logic: cars on the network's lanes, each
// following the car ahead by the Intelligent Driver Model, slowing for bends,
// choosing a turn at every junction, stopping at red and for people on the
// crossings, and giving way by the junction's rule.
//
// A junction is never blocked for good:
// - a car enters a junction only when the lane beyond has room for it (space
//   is reserved as it is granted), so queues never reach back into a junction;
// - no car is granted a turn while a car on a conflicting turn is still in
//   the junction, and a car already in it waits before a conflict zone that
//   another car is crossing;
// - a car that waits long at a line stops waiting for cars that are waiting
//   themselves, then takes a gap that others can still stop for;
// - a car held at a full lane for long picks another turn;
// - a car held for long behind a bus standing on its lane passes it by the
//   oncoming lane, when that lane is clear for the whole way round and the
//   way back in lies short of the junction; the stretch it uses there is
//   kept for it, so oncoming cars stop short of it.
//
// Each step costs O(cars): cars are kept in order on their paths, so the car
// ahead is a neighbour in a short list; signals are functions of time.
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "traffic/CarFollowing.h"
#include "traffic/TrafficNetwork.h"

namespace busline {

// Why a car is slower than it wants to be.
enum class TrafficHold {
    None,
    Leader,       // the car ahead
    Obstacle,     // something else on its way: the bus, someone on the road
    Signal,       // red or yellow at its stop line
    GiveWay,      // another car has the junction
    ExitBlocked,  // no room on the lane beyond the junction
    Pedestrian,   // someone on the crossing
    Stalled,      // told to stand (hit, broken down)
};

struct TrafficSettings {
    CarFollowing following;
    float speedFactorMin = 0.9f, speedFactorMax = 1.05f;  // of the speed limit
    float straightWeight = 2.f, rightWeight = 1.f, leftWeight = 1.f;
    float yellowStopBraking = 3.5f;  // stops at yellow if this suffices
    float lookahead = 80.f;          // metres scanned ahead at most
    float patience = 2.f;            // s at a line before ignoring others waiting
    float boldness = 20.f;           // s at a line before taking a gap others must brake for
    float rerouteSeconds = 8.f;      // s held at a full lane before another turn is picked
    float passPatience = 4.f;        // s standing behind a standing bus before passing it
    uint64_t seed = 1;
};

struct TrafficCarState {
    int id = -1;
    bool live = false;
    int path = -1;
    int previousPath = -1;
    float s = 0.f;  // distance of the front bumper along the path
    float speed = 0.f;
    float acceleration = 0.f;
    float length = 4.4f, width = 1.8f;
    float speedFactor = 1.f;
    int nextPath = -1;  // on a lane: the turn it will take
    bool cleared = false;
    // Granted a turn across oncoming traffic at a green light: it waits in the
    // junction before the first zone it must give way in, and clears it when
    // the oncoming traffic allows, at the latest when their light turns red.
    bool waitingInside = false;
    float waitPoint = 0.f;  // along the turn
    int occupying = -1;     // the connector it holds until its rear leaves it
    int reservedOn = -1;
    float reservedLength = 0.f;
    float lineWaitSeconds = 0.f;  // at the line, not yet granted
    float blockedSeconds = 0.f;   // held by a full lane beyond
    float stoppedSeconds = 0.f;   // standing, not counting time held by a red light
    float stallSeconds = 0.f;
    TrafficHold hold = TrafficHold::None;
    bool heldByRed = false;  // standing at red, or queued behind a car that is
    // Metres to the left of its lane, passing a bus standing in it by the
    // oncoming lane; 0 in its lane.
    float overtaking = 0.f;
    // The pass: the oncoming lane, and where along its own lane the front
    // begins to pull out and to pull back in, over `passShift` metres each.
    int passLane = -1;
    float passFrom = 0.f, passBack = 0.f, passShift = 6.f;
    float passSide = 1.f;         // which of its sides the oncoming lane is on
    float passWaitSeconds = 0.f;  // standing behind a bus it could pass
    uint64_t random = 0;
    // Where on their lines its front and rear were last found, to look
    // there first: a cache, of no weight to what the car does.
    mutable size_t frontSegment = 0, rearSegment = 0;

    bool stopped() const { return speed < 0.1f; }
    bool braking() const {
        return acceleration < -0.6f || (stopped() && hold != TrafficHold::None);
    }
};

// Something cars must not drive into: the bus, a person on the road.
struct TrafficObstacle {
    glm::vec3 centre{0.f};
    glm::vec3 forward{0.f, 0.f, 1.f};
    float halfLength = 0.5f, halfWidth = 0.5f;
    glm::vec3 velocity{0.f};
    bool heldByRed = false;  // waiting at a red light: who waits behind it does too
    // A car held behind it while it stands (and not at a red light) may go
    // round it by the oncoming lane: the bus, not someone on the road.
    bool passable = false;
};

struct TrafficPedestrian {
    glm::vec3 position{0.f};
    glm::vec3 velocity{0.f};
    // Standing at the kerb until the crossing is free: nothing to stop for
    // where it stands, or it and what stops for it wait for each other.
    bool waiting = false;
};

struct TrafficPose {
    glm::vec3 centre{0.f};
    glm::vec3 forward{0.f, 0.f, 1.f};
    glm::vec3 front{0.f}, rear{0.f};
};

class TrafficSimulation {
public:
    explicit TrafficSimulation(const TrafficNetwork& network, TrafficSettings settings = {});

    const TrafficNetwork& network() const { return network_; }
    const TrafficSettings& settings() const { return settings_; }
    float time() const { return time_; }
    void setTime(float t) { time_ = t; }

    // A car with its front at s on a lane, at no more than the speed it could
    // stop from before the lane's end; -1 (and nothing added) when the spot is
    // not a lane or lacks the room.
    int addCar(int path, float s, float speed, float length = 4.4f, float width = 1.8f);
    // A car on a lane somewhere between `nearest` and `farthest` metres from
    // `around` where `wanted` accepts the spot (out of the camera's view, say),
    // moving at what the lane allows; -1 when no spot was found in `tries`.
    template <class Wanted>
    int spawnNear(const glm::vec3& around, float nearest, float farthest, uint64_t& random,
                  Wanted&& wanted, int tries = 8, float length = 4.4f, float width = 1.8f);
    void removeCar(int id);
    // The car stands where it is for `seconds` (hit by the bus...).
    void stall(int id, float seconds);
    const TrafficCarState* car(int id) const;
    const std::vector<TrafficCarState>& slots() const { return cars_; }
    int carCount() const { return liveCount_; }
    // Cars removed in the last step because no lane went on from their own.
    const std::vector<int>& lostCars() const { return lost_; }
    // Cars on a path, front first.
    const std::vector<int>& carsOn(int path) const { return onPath_[size_t(path)]; }
    TrafficPose pose(const TrafficCarState& car) const;
    // The indicator a car shows: -1 left, 1 right, 0 none; it signals its
    // turn from 40 m before the junction until it is through.
    int indicator(const TrafficCarState& car) const;
    glm::vec3 pointAt(int path, int previousPath, float s) const;
    glm::vec3 pointAt(int path, int previousPath, float s, size_t& segment) const;

    // Replace what stands in the cars' way; kept until replaced.
    void setObstacles(const std::vector<TrafficObstacle>& obstacles);
    void setPedestrians(const std::vector<TrafficPedestrian>& pedestrians);

    void step(float dt);

    SignalState approachState(int approach) const {
        return network_.approachState(approach, time_);
    }
    WalkSignal walkState(int crossing) const { return network_.walkState(crossing, time_); }
    // Whether someone may step onto the crossing now and take `seconds` over
    // it: no car is on it, nor so close that it could not stop in time.
    bool crossingFreeFor(int crossing, float seconds) const;
    // Whether someone is on or stepping onto the crossing.
    bool crossingClaimed(int crossing) const;
    // Whether someone is out on the road of the crossing, not only at its kerb.
    bool crossingWalked(int crossing) const;

    // A vehicle the simulation does not drive (the bus) in or at a junction
    // on one of its turns, its front `front` metres along it (less than 0
    // before it): no car is let into a turn that crosses its way, and cars in
    // the junction wait before where it crosses theirs. Turn -1: none.
    void setOutsider(int turn, float front, float length);
    int outsiderTurn() const { return outsider_.turn; }
    // Whether such a vehicle with its front at `front` along `turn` may go on
    // into it: no car holds a turn that crosses it before the crossing.
    bool turnClearFor(int turn, float front) const;
    // The car that keeps it from going on (0 none, -1 no such turn).
    int turnBlocker(int turn, float front) const;
    // The same, past cars that hold a crossing turn but have not reached the
    // junction and can still stop comfortably: they lose it and wait.
    bool claimTurn(int turn, float front);

    // The lane beside a lane the other way (-1 none): where a pass goes.
    int oppositeLane(int lane) const { return opposite_[size_t(lane)]; }
    // How far a car's point `x` metres along its lane is out towards the
    // oncoming lane (0 in its lane).
    float passOffset(const TrafficCarState& car, float x) const;

    // Times the no-overlap guard had to hold a car back (zero when the
    // following law alone kept every gap).
    int guardedSteps() const { return guarded_; }

private:
    struct Block {
        float begin = 0.f, end = 0.f;  // along the path
        float speed = 0.f;
        bool red = false;       // standing at a red light itself
        bool passable = false;  // the bus, standing: it may be passed
        bool facing = false;    // the bus, heading against the path
        int passer = -1;        // the stretch kept for the pass of this car
    };
    struct Ahead {
        float accel = 1e9f;
        float free = 1e9f;  // what the road alone would allow
        float gap = 1e9f;   // to the nearest car or obstacle, for the guard
        TrafficHold hold = TrafficHold::None;
        bool red = false;
    };

    TrafficCarState& slot(int index) { return cars_[size_t(index)]; }
    uint32_t nextRandom(TrafficCarState& car);
    void chooseTurn(TrafficCarState& car);
    float desiredSpeed(const TrafficCarState& car) const;
    // Braking that brings the car to each bend, and each lower limit, ahead
    // no faster than it allows (a large value when nothing ahead needs it).
    float bendAcceleration(const TrafficCarState& car) const;
    void consider(Ahead& ahead, const TrafficCarState& car, float v0, float gap, float leaderSpeed,
                  TrafficHold hold, bool red, bool isBody) const;
    void plan(int index, float dt, Ahead& ahead);
    void scanPath(int index, int path, float offset, bool skipOwn, float v0, Ahead& ahead) const;
    enum class Conflicts { Clear, Yielding, Blocked };
    // What the turn's conflict zones ahead of position `at` along it hold;
    // for Yielding, `yieldAt` is the first zone blocked only by traffic the
    // turn gives way to.
    Conflicts checkConflicts(int index, int turn, float at, bool forced, float& yieldAt);
    bool mayEnter(int index, float distance, TrafficHold& why);
    void grant(int index);
    void revoke(int index);
    void releaseOccupation(TrafficCarState& car);
    void releaseReservation(TrafficCarState& car);
    float exitRoom(int lane) const;
    float positionOn(const TrafficCarState& car, int connector) const;
    float earliestArrival(const TrafficCarState& car, float distance) const;
    void insertSorted(int path, int index);
    void eraseFrom(int path, int index);
    void move(int index, float distance);
    void removeSlot(int index, bool lost);
    bool outsiderIn(int turn, float begin, float end) const;
    bool claimedNow(int crossing) const { return claimed_[size_t(crossing)] == stamp_; }
    bool walkedNow(int crossing) const { return walked_[size_t(crossing)] == stamp_; }
    void rebuildBlocks();
    void addPassBlocks();
    // Along `to`, where the point `x` metres along `from` lies beside it.
    float across(int from, float x, int to) const;
    glm::vec3 passPoint(const TrafficCarState& car, float x) const;
    glm::vec3 passPoint(const TrafficCarState& car, float x, size_t& segment) const;
    // Whether the car behind `bus` may pass it now; begins the pass if so.
    bool startPass(int index, const Block& bus);
    void planPass(int index, float v0, Ahead& ahead);

    const TrafficNetwork& network_;
    TrafficSettings settings_;
    float time_ = 0.f;
    std::vector<TrafficCarState> cars_;
    std::vector<int> free_;
    std::unordered_map<int, int> slotOf_;  // car id to slot
    int liveCount_ = 0;
    int nextId_ = 1;
    std::vector<std::vector<int>> onPath_;
    std::vector<std::vector<int>> occupants_;  // per connector: in it or granted it
    std::vector<float> reserved_;              // per lane: room promised to granted cars
    std::vector<std::vector<Block>> blocks_;   // per path: obstacles on it
    std::vector<int> blockedPaths_;
    std::vector<uint32_t> claimed_;  // per crossing: stamp of the last claim
    std::vector<uint32_t> walked_;   // per crossing: stamp of the last person on the road
    uint32_t stamp_ = 1;
    std::vector<TrafficObstacle> obstacles_;
    std::vector<TrafficPedestrian> pedestrians_;
    struct Outsider {
        int turn = -1;
        float front = 0.f, length = 0.f;
    } outsider_;
    std::vector<std::pair<int, Block>> projected_;
    // What each obstacle last cast onto the paths, and what it was then: the
    // bus standing at a stop casts the same blocks every step.
    struct Cast {
        TrafficObstacle from;
        bool passable = false;
        bool valid = false;
        std::vector<std::pair<int, Block>> blocks;
    };
    std::vector<Cast> casts_;
    std::vector<uint32_t> segmentVisits_;
    uint32_t visit_ = 0;
    bool blocksDirty_ = false;
    std::vector<int> yielding_;
    std::vector<Ahead> ahead_;
    std::vector<int> lost_;
    std::vector<int> opposite_;              // per lane
    std::vector<std::vector<int>> feeders_;  // per lane: the turns into it
    bool passBlocks_ = false;
    int guarded_ = 0;
};

template <class Wanted>
int TrafficSimulation::spawnNear(const glm::vec3& around, float nearest, float farthest,
                                 uint64_t& random, Wanted&& wanted, int tries, float length,
                                 float width) {
    auto unit = [&random] {
        random = random * 6364136223846793005ull + 1442695040888963407ull;
        return float(random >> 40) / 16777216.f;
    };
    for (int k = 0; k < tries; ++k) {
        // Even over the ring's area, not crowded at its inner edge.
        const float r =
            std::sqrt(nearest * nearest + unit() * (farthest * farthest - nearest * nearest));
        const float angle = unit() * 6.2831853f;
        const glm::vec3 guess = around + glm::vec3(std::cos(angle), 0.f, std::sin(angle)) * r;
        const TrafficNetwork::Spot spot = network_.nearestLane(guess, glm::vec3(0.f), 12.f);
        if (spot.path < 0) continue;
        const glm::vec3 at = network_.path(spot.path).line.pointAt(spot.s);
        const float d = std::hypot(at.x - around.x, at.z - around.z);
        if (d < nearest || d > farthest || !wanted(at)) continue;
        const int id =
            addCar(spot.path, spot.s, network_.path(spot.path).speedLimit * 0.8f, length, width);
        if (id >= 0) return id;
    }
    return -1;
}

}  // namespace busline
