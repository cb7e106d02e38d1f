#include "traffic/TrafficSimulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>

namespace busline {

namespace {

constexpr float kFar = 1e9f;
// Half the width a car sweeps, with a margin: on the tight turns through a
// junction its corners swing out further from the path.
constexpr float kCorridor = 1.2f;
constexpr float kTurnCorridor = 1.8f;
constexpr float kStopShort = 0.5f;  // a car stops this far before a line
// How far from the road someone about to cross stands, at most.
constexpr float kKerbReach = 1.f;
// A car learns of a claim on the step after it is made.
constexpr float kClaimLatency = 1.f / 30.f;
// A pass ends this far before the lane's stop line: clear of the junction
// and its crossings, and leaving those turning in room to stop for it.
constexpr float kPassClear = 12.f;
// Room a car leaves behind a bus it may pass, to pull out.
constexpr float kPassRoom = 3.f;
// Metres a car stops short of a bus facing it on its lane.
constexpr float kFacingRoom = 8.f;
constexpr float kBusHalfWidth = 1.25f;
// A car in the junction waits this much further short of where the bus
// crosses its way than of where a car does: the bus sweeps wider.
constexpr float kOutsiderReach = 2.5f;

// Bit for bit, so that only an obstacle that casts the same blocks counts.
template <class T>
bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameObstacle(const TrafficObstacle& a, const TrafficObstacle& b) {
    return sameBits(a.centre, b.centre) && sameBits(a.forward, b.forward) &&
           sameBits(a.velocity, b.velocity) && sameBits(a.halfLength, b.halfLength) &&
           sameBits(a.halfWidth, b.halfWidth) && a.heldByRed == b.heldByRed &&
           a.passable == b.passable;
}

float smoothStep(float u) {
    u = std::clamp(u, 0.f, 1.f);
    return u * u * (3.f - 2.f * u);
}

}  // namespace

TrafficSimulation::TrafficSimulation(const TrafficNetwork& network, TrafficSettings settings)
    : network_(network), settings_(settings) {
    const size_t paths = network_.paths().size();
    onPath_.resize(paths);
    occupants_.resize(paths);
    reserved_.assign(paths, 0.f);
    blocks_.resize(paths);
    claimed_.assign(network_.crossings().size(), 0u);
    walked_.assign(network_.crossings().size(), 0u);
    segmentVisits_.assign(size_t(network_.segmentCount()), 0u);
    opposite_.assign(paths, -1);
    feeders_.resize(paths);
    for (const CityRoad& road : network_.plan().roads)
        if (road.forwardLane >= 0 && road.backwardLane >= 0) {
            opposite_[size_t(network_.lanePath(road.forwardLane))] =
                network_.lanePath(road.backwardLane);
            opposite_[size_t(network_.lanePath(road.backwardLane))] =
                network_.lanePath(road.forwardLane);
        }
    for (int i = 0; i < int(paths); ++i) {
        const TrafficPath& p = network_.path(i);
        if (p.connector && !p.next.empty()) feeders_[size_t(p.next[0])].push_back(i);
    }
}

uint32_t TrafficSimulation::nextRandom(TrafficCarState& car) {
    uint64_t z = (car.random += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
}

void TrafficSimulation::chooseTurn(TrafficCarState& car) {
    const TrafficPath& p = network_.path(car.path);
    car.nextPath = -1;
    car.cleared = car.waitingInside = false;
    car.lineWaitSeconds = car.blockedSeconds = 0.f;
    if (p.connector || p.next.empty()) return;
    auto weight = [&](int path) {
        switch (network_.path(path).turn) {
            case CityTurn::Straight:
                return settings_.straightWeight;
            case CityTurn::Right:
                return settings_.rightWeight;
            case CityTurn::Left:
                return settings_.leftWeight;
            case CityTurn::UTurn:
                return 1.f;
        }
        return 1.f;
    };
    float total = 0.f;
    for (int n : p.next) total += weight(n);
    float pick = float(nextRandom(car)) / 4294967296.f * total;
    car.nextPath = p.next.back();
    for (int n : p.next) {
        pick -= weight(n);
        if (pick < 0.f) {
            car.nextPath = n;
            break;
        }
    }
}

const TrafficCarState* TrafficSimulation::car(int id) const {
    const auto it = slotOf_.find(id);
    return it == slotOf_.end() ? nullptr : &cars_[size_t(it->second)];
}

void TrafficSimulation::insertSorted(int path, int index) {
    auto& list = onPath_[size_t(path)];
    const float s = cars_[size_t(index)].s;
    auto it = list.end();
    while (it != list.begin() && cars_[size_t(*(it - 1))].s < s) --it;
    list.insert(it, index);
}

void TrafficSimulation::eraseFrom(int path, int index) {
    auto& list = onPath_[size_t(path)];
    const auto it = std::find(list.begin(), list.end(), index);
    if (it != list.end()) list.erase(it);
}

int TrafficSimulation::addCar(int path, float s, float speed, float length, float width) {
    if (path < 0 || path >= int(network_.paths().size())) return -1;
    const TrafficPath& p = network_.path(path);
    if (p.connector || p.line.empty() || s < length || s > p.line.length()) return -1;
    const CarFollowing& f = settings_.following;
    if (blocksDirty_) rebuildBlocks();
    speed = std::clamp(speed, 0.f, p.speedLimit);
    // Never faster than it could stop from before the line ahead.
    const float rest = std::max(p.line.length() - s - f.minimumGap, 0.f);
    speed = std::min(speed, std::sqrt(2.f * f.comfortableBraking * rest));
    for (int other : onPath_[size_t(path)]) {
        const TrafficCarState& o = cars_[size_t(other)];
        if (o.s >= s) {
            if (o.s - o.length - s < f.minimumGap + speed * f.timeHeadway * 0.5f) return -1;
        } else if (s - length - o.s < f.minimumGap + o.speed * f.timeHeadway * 0.5f) {
            return -1;
        }
    }
    // Room promised to cars already granted the way onto this lane.
    const auto& list = onPath_[size_t(path)];
    const float rear = list.empty() ? p.line.length() : cars_[size_t(list.back())].s;
    if (s < rear && s - length < reserved_[size_t(path)] + f.minimumGap) return -1;
    for (const Block& b : blocks_[size_t(path)])
        if (b.end > s - length - f.minimumGap && b.begin < s + f.minimumGap + speed * 2.f)
            return -1;
    // The tail of a car just gone on into the junction still hangs over the
    // lane's end, or is too near it: through a turn, a box that far along
    // swings into one standing at the line.
    for (int n : p.next) {
        const auto& gone = onPath_[size_t(n)];
        if (gone.empty()) continue;
        const TrafficCarState& o = cars_[size_t(gone.back())];
        if (o.previousPath == path &&
            p.line.length() + o.s - o.length - s < f.minimumGap + speed * f.timeHeadway * 0.5f)
            return -1;
    }

    int index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = int(cars_.size());
        cars_.emplace_back();
    }
    TrafficCarState& car = cars_[size_t(index)];
    car = TrafficCarState{};
    car.id = nextId_++;
    car.live = true;
    car.path = path;
    car.s = s;
    car.speed = speed;
    car.length = length;
    car.width = width;
    car.random = settings_.seed * 0x2545F4914F6CDD1Dull + uint64_t(car.id);
    const float u = float(nextRandom(car)) / 4294967296.f;
    car.speedFactor =
        settings_.speedFactorMin + u * (settings_.speedFactorMax - settings_.speedFactorMin);
    insertSorted(path, index);
    chooseTurn(car);
    slotOf_[car.id] = index;
    ++liveCount_;
    return car.id;
}

void TrafficSimulation::removeSlot(int index, bool lost) {
    TrafficCarState& car = cars_[size_t(index)];
    if (!car.live) return;
    releaseOccupation(car);
    releaseReservation(car);
    eraseFrom(car.path, index);
    if (lost) lost_.push_back(car.id);
    slotOf_.erase(car.id);
    car.live = false;
    free_.push_back(index);
    --liveCount_;
}

void TrafficSimulation::removeCar(int id) {
    const auto it = slotOf_.find(id);
    if (it != slotOf_.end()) removeSlot(it->second, false);
}

void TrafficSimulation::stall(int id, float seconds) {
    const auto it = slotOf_.find(id);
    if (it == slotOf_.end() || !(seconds > 0.f)) return;
    float& stall = cars_[size_t(it->second)].stallSeconds;
    stall = std::max(stall, seconds);
}

glm::vec3 TrafficSimulation::pointAt(int path, int previousPath, float s) const {
    size_t segment = 0;
    return pointAt(path, previousPath, s, segment);
}

glm::vec3 TrafficSimulation::pointAt(int path, int previousPath, float s, size_t& segment) const {
    const Polyline& line = network_.path(path).line;
    if (s >= 0.f || previousPath < 0) {
        if (s >= 0.f) return line.pointAt(s, segment);
        return line.pointAt(0.f) + line.tangentAt(0.f) * s;
    }
    const Polyline& before = network_.path(previousPath).line;
    const float t = before.length() + s;
    if (t >= 0.f) return before.pointAt(t, segment);
    return before.pointAt(0.f) + before.tangentAt(0.f) * t;
}

float TrafficSimulation::passOffset(const TrafficCarState& car, float x) const {
    if (car.passLane < 0) return 0.f;
    const float out = smoothStep((x - car.passFrom) / car.passShift);
    const float in = 1.f - smoothStep((x - car.passBack) / car.passShift);
    return 2.f * CityPlan::kLaneOffset * std::min(out, in);
}

glm::vec3 TrafficSimulation::passPoint(const TrafficCarState& car, float x) const {
    size_t segment = 0;
    return passPoint(car, x, segment);
}

glm::vec3 TrafficSimulation::passPoint(const TrafficCarState& car, float x, size_t& segment) const {
    const float off = passOffset(car, x);
    const glm::vec3 at = pointAt(car.path, car.previousPath, x, segment);
    if (off <= 0.f) return at;
    const Polyline& line = network_.path(car.path).line;
    return at + rightOf(line.tangentAt(x)) * (car.passSide * off);
}

float TrafficSimulation::across(int from, float x, int to) const {
    return network_.path(to).line.project(network_.path(from).line.pointAt(x)).s;
}

TrafficPose TrafficSimulation::pose(const TrafficCarState& car) const {
    TrafficPose p;
    p.front = passPoint(car, car.s, car.frontSegment);
    p.rear = passPoint(car, car.s - car.length, car.rearSegment);
    p.centre = (p.front + p.rear) * 0.5f;
    const glm::vec3 d = p.front - p.rear;
    p.forward =
        glm::dot(d, d) > 1e-8f ? glm::normalize(d) : network_.path(car.path).line.tangentAt(car.s);
    return p;
}

int TrafficSimulation::indicator(const TrafficCarState& car) const {
    if (car.passLane >= 0) {
        // Out towards the oncoming lane, then back in.
        const int out = car.passSide > 0.f ? 1 : -1;
        if (car.s < car.passFrom + car.passShift) return out;
        if (car.s > car.passBack - 4.f) return -out;
        return 0;
    }
    const TrafficPath& p = network_.path(car.path);
    int turn = -1;
    if (p.connector)
        turn = car.path;
    else if (car.nextPath >= 0 && p.line.length() - car.s < 40.f)
        turn = car.nextPath;
    if (turn < 0) return 0;
    switch (network_.path(turn).turn) {
        case CityTurn::Left:
        case CityTurn::UTurn:
            return -1;
        case CityTurn::Right:
            return 1;
        case CityTurn::Straight:
            return 0;
    }
    return 0;
}

float TrafficSimulation::positionOn(const TrafficCarState& car, int connector) const {
    if (car.path == connector) return car.s;
    const TrafficPath& c = network_.path(connector);
    if (car.previousPath == connector) return c.line.length() + car.s;
    if (car.path == c.from) return car.s - network_.path(car.path).line.length();
    return -kFar;
}

float TrafficSimulation::earliestArrival(const TrafficCarState& car, float distance) const {
    const float top = std::max(network_.path(car.path).speedLimit * car.speedFactor, car.speed);
    return CarFollowing::timeToCover(distance, car.speed, settings_.following.maxAcceleration, top);
}

float TrafficSimulation::exitRoom(int lane) const {
    const auto& list = onPath_[size_t(lane)];
    const TrafficPath& p = network_.path(lane);
    float room = list.empty() ? p.line.length()
                              : cars_[size_t(list.back())].s - cars_[size_t(list.back())].length;
    for (const Block& b : blocks_[size_t(lane)]) room = std::min(room, b.begin);
    return room - reserved_[size_t(lane)];
}

void TrafficSimulation::releaseOccupation(TrafficCarState& car) {
    if (car.occupying < 0) return;
    auto& list = occupants_[size_t(car.occupying)];
    const int index = int(&car - cars_.data());
    list.erase(std::remove(list.begin(), list.end(), index), list.end());
    car.occupying = -1;
}

void TrafficSimulation::releaseReservation(TrafficCarState& car) {
    if (car.reservedOn < 0) return;
    float& r = reserved_[size_t(car.reservedOn)];
    r = std::max(r - car.reservedLength, 0.f);
    car.reservedOn = -1;
    car.reservedLength = 0.f;
}

void TrafficSimulation::grant(int index) {
    TrafficCarState& car = cars_[size_t(index)];
    car.cleared = true;
    car.blockedSeconds = 0.f;
    if (car.occupying != car.nextPath) {
        releaseOccupation(car);
        car.occupying = car.nextPath;
        occupants_[size_t(car.nextPath)].push_back(index);
    }
    releaseReservation(car);
    car.reservedOn = network_.path(car.nextPath).next[0];
    car.reservedLength = car.length + settings_.following.minimumGap;
    reserved_[size_t(car.reservedOn)] += car.reservedLength;
}

void TrafficSimulation::revoke(int index) {
    TrafficCarState& car = cars_[size_t(index)];
    car.cleared = false;
    car.waitingInside = false;
    releaseOccupation(car);
    releaseReservation(car);
}

TrafficSimulation::Conflicts TrafficSimulation::checkConflicts(int index, int turn, float at,
                                                               bool forced, float& yieldAt) {
    TrafficCarState& car = cars_[size_t(index)];
    const TrafficPath& path = network_.path(turn);
    const CarFollowing& f = settings_.following;
    const bool bold = car.lineWaitSeconds > settings_.boldness;
    const float margin = car.lineWaitSeconds > settings_.boldness * 0.5f ? 0.5f : 1.5f;
    const float top = std::min(path.speedLimit * car.speedFactor, path.slowestBend);
    auto canStop = [&](const TrafficCarState& o, float room) {
        return o.speed < 0.5f ||
               (room > 1.f && o.speed * o.speed / (2.f * room) <= settings_.yellowStopBraking);
    };
    Conflicts result = Conflicts::Clear;
    float firstGiveWay = kFar;
    yielding_.clear();
    for (const TrafficPath::Conflict& k : path.conflicts) {
        if (at > k.begin - kStopShort) continue;  // already in it or past it
        // Whatever holds a turn from outside has it to itself.
        if (outsider_.turn == k.other && outsider_.front - outsider_.length <= k.otherEnd)
            return Conflicts::Blocked;
        if (k.giveWay) firstGiveWay = std::min(firstGiveWay, k.begin);
        bool blocked = false;
        const float clear =
            CarFollowing::timeToCover(k.end + car.length - at, car.speed, f.maxAcceleration, top);
        for (int o : occupants_[size_t(k.other)]) {
            if (o == index) continue;
            const TrafficCarState& other = cars_[size_t(o)];
            const float pos = positionOn(other, k.other);
            if (pos - other.length > k.otherEnd) continue;  // past it
            // Waiting inside, before this zone, for this very car to pass.
            if (other.waitingInside && k.otherGivesWay && other.waitPoint <= k.otherBegin &&
                pos <= other.waitPoint + 0.1f)
                continue;
            if (pos >= k.otherBegin - kStopShort || other.path != network_.path(k.other).from) {
                blocked = true;
                break;
            }
            if (earliestArrival(other, k.otherBegin - pos) >= clear + margin) continue;
            if (bold && canStop(other, -pos)) {
                yielding_.push_back(o);
                continue;
            }
            blocked = true;
            break;
        }
        if (!blocked && !forced && !k.otherGivesWay) {
            const int feeder = network_.path(k.other).from;
            const auto& queue = onPath_[size_t(feeder)];
            if (!queue.empty()) {
                const TrafficCarState& other = cars_[size_t(queue.front())];
                const TrafficPath& feederPath = network_.path(feeder);
                const float room = feederPath.line.length() - other.s;
                const bool wanted =
                    other.nextPath == k.other && !other.cleared &&
                    network_.approachState(feederPath.approach, time_) == SignalState::Green;
                if (wanted && k.giveWay)
                    blocked = !(other.stopped() && car.lineWaitSeconds > settings_.patience) &&
                              earliestArrival(other, room + k.otherBegin) < clear + margin &&
                              !(bold && canStop(other, room));
                // Between turns of equal standing, whoever has waited longer.
                else if (wanted)
                    blocked = other.stopped() && other.lineWaitSeconds > car.lineWaitSeconds + 0.5f;
            }
        }
        if (!blocked) continue;
        if (!k.giveWay) return Conflicts::Blocked;
        result = Conflicts::Yielding;
    }
    // Waiting for one oncoming car, it waits before every zone it gives way in.
    yieldAt = firstGiveWay;
    return result;
}

bool TrafficSimulation::mayEnter(int index, float distance, TrafficHold& why) {
    TrafficCarState& car = cars_[size_t(index)];
    const TrafficPath& lane = network_.path(car.path);
    const TrafficPath& turn = network_.path(car.nextPath);
    const CarFollowing& f = settings_.following;
    const float v = car.speed;
    bool forced = false;
    const SignalState light = network_.approachState(lane.approach, time_);
    switch (light) {
        case SignalState::Red:
            why = TrafficHold::Signal;
            return false;
        case SignalState::Yellow:
            if (v * v / (2.f * std::max(distance, 0.1f)) <= settings_.yellowStopBraking) {
                why = TrafficHold::Signal;
                return false;
            }
            forced = true;  // too close to stop: clear the junction in the all-red
            break;
        case SignalState::Green:
            break;
    }
    if (!forced) {
        if (exitRoom(turn.next[0]) < car.length + f.minimumGap) {
            why = TrafficHold::ExitBlocked;
            return false;
        }
        if (!blocks_[size_t(car.nextPath)].empty()) {
            why = TrafficHold::Obstacle;
            return false;
        }
    }
    float yieldAt = kFar;
    const Conflicts c = checkConflicts(index, car.nextPath, -distance, forced, yieldAt);
    const bool signalled =
        network_.plan().junctions[size_t(turn.junction)].rule == JunctionRule::Signals;
    if (c == Conflicts::Clear) {
        for (int o : yielding_) revoke(o);
        car.waitingInside = false;
        return true;
    }
    // Not while a vehicle driven from outside turns in the junction: it
    // sweeps wider than its line, over where the car would wait.
    const bool outsiderHere =
        outsider_.turn >= 0 && network_.path(outsider_.turn).junction == turn.junction;
    if (c == Conflicts::Yielding && signalled && light == SignalState::Green && !outsiderHere &&
        yieldAt - kStopShort >= car.length) {
        car.waitingInside = true;
        car.waitPoint = yieldAt - kStopShort;
        return true;
    }
    why = TrafficHold::GiveWay;
    return false;
}

float TrafficSimulation::desiredSpeed(const TrafficCarState& car) const {
    const TrafficPath& p = network_.path(car.path);
    return std::min(p.speedLimit * car.speedFactor,
                    network_.bendSpeedAt(car.path, car.s, car.frontSegment));
}

float TrafficSimulation::bendAcceleration(const TrafficCarState& car) const {
    const float v = car.speed;
    // Far enough ahead to slow from any speed at a gentle rate.
    const float reach = std::min(v * v / 2.f + 10.f, settings_.lookahead);
    float a = kFar;
    auto scan = [&](int path, float offset, size_t first) {
        const TrafficPath& p = network_.path(path);
        // No bend on the path is slower than the car: nothing to slow for,
        // and it is looked beyond when its last point is within reach.
        if (p.slowestBend >= v && !p.bendSpeed.empty())
            return first >= p.bendSpeed.size() ||
                   !(offset + p.line.distanceAt(p.bendSpeed.size() - 1) > reach);
        for (size_t j = first; j < p.bendSpeed.size(); ++j) {
            const float d = offset + p.line.distanceAt(j);
            if (d > reach) return false;
            const float vc = p.bendSpeed[j];
            if (vc < v && d > 0.f) a = std::min(a, (vc * vc - v * v) / (2.f * std::max(d, 0.5f)));
        }
        return true;
    };
    const TrafficPath& p = network_.path(car.path);
    if (p.bendSpeed.size() < 2) return a;
    if (!scan(car.path, -car.s, p.line.segmentAt(car.s, car.frontSegment) + 1)) return a;
    const int next = p.connector ? p.next[0] : car.nextPath;
    if (next < 0) return a;
    // A lower limit beyond counts as a bend at its start.
    const float rest = p.line.length() - car.s;
    const float limit = network_.path(next).speedLimit * car.speedFactor;
    if (limit < v && rest < reach)
        a = std::min(a, (limit * limit - v * v) / (2.f * std::max(rest, 0.5f)));
    scan(next, rest, 0);
    return a;
}

void TrafficSimulation::consider(Ahead& ahead, const TrafficCarState& car, float v0, float gap,
                                 float leaderSpeed, TrafficHold hold, bool red, bool isBody) const {
    const float a = settings_.following.acceleration(car.speed, v0, gap, car.speed - leaderSpeed);
    if (isBody) ahead.gap = std::min(ahead.gap, gap);
    if (a < ahead.accel) {
        ahead.accel = a;
        ahead.hold = hold;
        ahead.red = red;
    }
}

void TrafficSimulation::scanPath(int index, int path, float offset, bool connectorAhead, float v0,
                                 Ahead& ahead) const {
    const TrafficCarState& car = cars_[size_t(index)];
    const TrafficPath& p = network_.path(path);
    const auto& list = onPath_[size_t(path)];
    if (!list.empty()) {
        const TrafficCarState& o = cars_[size_t(list.back())];
        consider(ahead, car, v0, offset + o.s - o.length, o.speed, TrafficHold::Leader,
                 o.heldByRed && o.stopped(), true);
    }
    for (const Block& b : blocks_[size_t(path)])
        consider(ahead, car, v0, offset + b.begin, b.speed, TrafficHold::Obstacle, b.red, true);
    if (!connectorAhead) return;
    for (const TrafficPath::Sibling& sib : p.siblings) {
        const auto& others = onPath_[size_t(sib.other)];
        if (others.empty()) continue;
        const TrafficCarState& o = cars_[size_t(others.back())];
        if (o.s - o.length < sib.shared)
            consider(ahead, car, v0, offset + o.s - o.length, o.speed, TrafficHold::Leader, false,
                     true);
    }
    const float brake = settings_.following.maxBraking;
    for (const TrafficPath::CrossingSpan& span : p.crossings) {
        if (!claimedNow(span.crossing)) continue;
        const float d = offset + span.begin;
        if (d < 0.f || car.speed * car.speed > 2.f * brake * std::max(d, 0.01f)) continue;
        consider(ahead, car, v0, d + settings_.following.minimumGap - kStopShort, 0.f,
                 TrafficHold::Pedestrian, false, false);
    }
}

void TrafficSimulation::plan(int index, float dt, Ahead& ahead) {
    TrafficCarState& car = cars_[size_t(index)];
    const CarFollowing& f = settings_.following;
    const TrafficPath& p = network_.path(car.path);
    const float v0 = desiredSpeed(car);
    ahead = Ahead{};
    ahead.free = std::min(f.freeAcceleration(car.speed, v0), bendAcceleration(car));
    ahead.accel = ahead.free;
    if (car.stallSeconds > 0.f) {
        car.stallSeconds = std::max(car.stallSeconds - dt, 0.f);
        ahead.accel = car.speed > 0.f ? -f.maxBraking : 0.f;
        ahead.free = kFar;
        ahead.hold = TrafficHold::Stalled;
        return;
    }
    const float stopGap = f.minimumGap - kStopShort;

    // The car ahead on the same path, and what stands on it.
    const auto& list = onPath_[size_t(car.path)];
    const auto self = std::find(list.begin(), list.end(), index);
    const bool front = self == list.begin();
    if (!front) {
        const TrafficCarState& o = cars_[size_t(*(self - 1))];
        consider(ahead, car, v0, o.s - o.length - car.s, o.speed, TrafficHold::Leader,
                 o.heldByRed && o.stopped(), true);
    }
    // What begins behind its middle has come up against it from behind or
    // the side: it drives on away from it, as it could not back off.
    const bool passing = car.passLane >= 0;
    auto beside = [&](const Block& b) {
        return passing && b.begin < car.passBack + car.passShift + f.minimumGap;
    };
    const bool mayPass = !p.connector && opposite_[size_t(car.path)] >= 0;
    const Block* nearest = nullptr;
    for (const Block& b : blocks_[size_t(car.path)]) {
        if (b.end <= car.s - car.length || b.begin <= car.s - car.length * 0.5f || beside(b))
            continue;
        // Behind a bus it may pass it leaves room to pull out.
        // Facing a bus that is on its lane the wrong way (pulling across into
        // its own), it leaves the bus room to swing in.
        const float room = b.facing ? kFacingRoom : b.passable && mayPass ? kPassRoom : 0.f;
        consider(ahead, car, v0, b.begin - car.s - room, b.speed, TrafficHold::Obstacle, b.red,
                 true);
        if (!nearest || b.begin < nearest->begin) nearest = &b;
    }
    if (passing) {
        planPass(index, v0, ahead);
    } else if (nearest && nearest->passable && mayPass && car.stopped() &&
               ahead.hold == TrafficHold::Obstacle) {
        car.passWaitSeconds += dt;
        if (car.passWaitSeconds > settings_.passPatience) startPass(index, *nearest);
    } else {
        car.passWaitSeconds = 0.f;
    }

    // Wait before a conflict zone of the junction that another car is crossing.
    auto waitForCrossers = [&](int connector, float at) {
        for (const TrafficPath::Conflict& k : network_.path(connector).conflicts) {
            if (at >= k.begin) continue;
            // What holds a turn from outside goes first wherever it crosses,
            // before every car that can still stop short of it.
            const float room = k.begin - kStopShort - at;
            const float wide = std::min(kOutsiderReach, std::max(room, 0.f));
            if (outsider_.turn == k.other && outsider_.front - outsider_.length <= k.otherEnd &&
                car.speed * car.speed <= 2.f * f.maxBraking * std::max(room, 0.f)) {
                consider(ahead, car, v0, k.begin - wide - at + stopGap, 0.f, TrafficHold::GiveWay,
                         false, false);
                continue;
            }
            bool crossing = false;
            for (int o : occupants_[size_t(k.other)]) {
                const TrafficCarState& other = cars_[size_t(o)];
                const float pos = positionOn(other, k.other);
                crossing |= pos > k.otherBegin && pos - other.length < k.otherEnd;
            }
            if (crossing)
                consider(ahead, car, v0, k.begin - at + stopGap, 0.f, TrafficHold::GiveWay, false,
                         false);
        }
    };

    // A turn granted to wait inside goes once what it gives way to has passed.
    auto waitInside = [&](int turn, float at) {
        if (!car.waitingInside) return;
        float yieldAt = kFar;
        if (checkConflicts(index, turn, at, false, yieldAt) == Conflicts::Clear) {
            for (int o : yielding_) revoke(o);
            car.waitingInside = false;
            return;
        }
        if (car.stopped()) car.lineWaitSeconds += dt;
        consider(ahead, car, v0, car.waitPoint - at + stopGap, 0.f, TrafficHold::GiveWay, false,
                 false);
    };

    const float rest = p.line.length() - car.s;
    if (p.connector) {
        waitInside(car.path, car.s);
        for (const TrafficPath::CrossingSpan& span : p.crossings) {
            if (!claimedNow(span.crossing) || car.s - car.length > span.end) continue;
            // Standing with its nose on the crossing it waits there; moving
            // over it, it clears it.
            if (car.s > span.begin && car.stopped() && walkedNow(span.crossing)) {
                ahead.accel = std::min(ahead.accel, 0.f);
                ahead.hold = TrafficHold::Pedestrian;
                continue;
            }
            if (span.begin < car.s) continue;
            const float d = span.begin - car.s;
            if (car.speed * car.speed > 2.f * f.maxBraking * std::max(d, 0.01f)) continue;
            consider(ahead, car, v0, d + stopGap, 0.f, TrafficHold::Pedestrian, false, false);
        }
        waitForCrossers(car.path, car.s);
        // A car ahead on another turn out of the same lane, still alongside.
        for (const TrafficPath::Sibling& sib : p.siblings) {
            if (car.s > sib.shared + car.length) continue;
            for (int o : onPath_[size_t(sib.other)]) {
                const TrafficCarState& other = cars_[size_t(o)];
                const float rear = other.s - other.length;
                if (rear < sib.shared && rear > car.s - 0.5f)
                    consider(ahead, car, v0, rear - car.s, other.speed, TrafficHold::Leader, false,
                             true);
            }
        }
        const int exit = p.next[0];
        if (rest < settings_.lookahead) {
            scanPath(index, exit, rest, false, v0, ahead);
            const TrafficPath& e = network_.path(exit);
            const float end = rest + e.line.length();
            if (onPath_[size_t(exit)].empty() && end < settings_.lookahead &&
                network_.approachState(e.approach, time_) != SignalState::Green)
                consider(ahead, car, v0, end + stopGap, 0.f, TrafficHold::Signal, true, false);
        }
        return;
    }

    if (!front) return;
    // The tail of a car just gone into the junction, whichever way it turned.
    for (int n : p.next) {
        const auto& gone = onPath_[size_t(n)];
        if (gone.empty()) continue;
        const TrafficCarState& o = cars_[size_t(gone.back())];
        if (o.s < o.length)
            consider(ahead, car, v0, rest + o.s - o.length, o.speed, TrafficHold::Leader, false,
                     true);
    }
    if (car.nextPath < 0) return;  // drives off the end and is taken away

    const float reach = std::max(25.f, car.speed * car.speed / (2.f * f.comfortableBraking) +
                                           car.speed * f.timeHeadway + 15.f);
    if (car.cleared && network_.approachState(p.approach, time_) != SignalState::Green &&
        rest > 0.f && car.speed * car.speed / (2.f * rest) <= f.comfortableBraking)
        revoke(index);
    // Something standing between it and the line (the bus): it cannot take
    // the junction, and must not hold a turn that others wait for.
    bool blockedAhead = false;
    for (const Block& b : blocks_[size_t(car.path)])
        blockedAhead |= b.begin > car.s - car.length * 0.5f && b.speed < 1.f && !beside(b);
    if (blockedAhead) {
        if (car.cleared && car.speed < 1.f) revoke(index);
        return;
    }
    if (!car.cleared && rest <= reach) {
        TrafficHold why = TrafficHold::None;
        if (mayEnter(index, rest, why)) {
            grant(index);
        } else {
            bool red = why == TrafficHold::Signal;
            if (why == TrafficHold::ExitBlocked || why == TrafficHold::Obstacle) {
                car.blockedSeconds += dt;
                if (car.blockedSeconds > settings_.rerouteSeconds) {
                    // Another turn with room beyond and nothing standing on
                    // it (the bus across one turn leaves the others), if
                    // there is one.
                    car.blockedSeconds = 0.f;
                    for (int n : p.next)
                        if (n != car.nextPath && blocks_[size_t(n)].empty() &&
                            exitRoom(network_.path(n).next[0]) >= car.length + f.minimumGap) {
                            car.nextPath = n;
                            break;
                        }
                }
            }
            if (why == TrafficHold::ExitBlocked) {
                // Kept out by a queue standing at a red light further on.
                const auto& queue = onPath_[size_t(network_.path(car.nextPath).next[0])];
                red = !queue.empty() && cars_[size_t(queue.back())].heldByRed &&
                      cars_[size_t(queue.back())].stopped();
            }
            if (car.stopped()) car.lineWaitSeconds += dt;
            consider(ahead, car, v0, rest + stopGap, 0.f, why, red, false);
            return;
        }
    }
    if (!car.cleared) return;
    waitInside(car.nextPath, -rest);
    waitForCrossers(car.nextPath, -rest);
    if (rest < settings_.lookahead) {
        scanPath(index, car.nextPath, rest, true, v0, ahead);
        const float beyond = rest + network_.path(car.nextPath).line.length();
        if (beyond < settings_.lookahead)
            scanPath(index, network_.path(car.nextPath).next[0], beyond, false, v0, ahead);
    }
}

bool TrafficSimulation::startPass(int index, const Block& bus) {
    TrafficCarState& car = cars_[size_t(index)];
    const int lane = car.path, other = opposite_[size_t(lane)];
    if (other < 0) return false;
    const CarFollowing& f = settings_.following;
    const TrafficPath& p = network_.path(lane);
    const TrafficPath& op = network_.path(other);
    const float length = p.line.length();
    const float gap = bus.begin - car.s;
    if (car.s - car.length < 0.5f || gap < 0.5f || gap > kPassRoom + f.minimumGap + 2.f)
        return false;
    // Out beside the bus, its corners clear of it, by the time its front is
    // level with the bus's back; pulling out no sharper than that allows.
    const float clearance = kBusHalfWidth + car.width * 0.7f + 0.3f;
    const float wanted = clearance / (2.f * CityPlan::kLaneOffset);
    float lo = 0.f, hi = 1.f;
    for (int k = 0; k < 20; ++k) {
        const float mid = (lo + hi) * 0.5f;
        (smoothStep(mid) < wanted ? lo : hi) = mid;
    }
    const float shift = std::min((gap - 0.2f) / hi, 10.f);
    if (shift < 3.f) return false;
    const float back = bus.end + car.length + 0.5f;
    const float done = back + shift;  // its front where the pass ends
    if (done + kPassClear > length) return false;
    // Its own lane free between the bus and where it goes back in.
    for (const Block& b : blocks_[size_t(lane)])
        if (&b != &bus && b.end > car.s && b.begin < done + f.minimumGap) return false;
    const auto& list = onPath_[size_t(lane)];
    const auto self = std::find(list.begin(), list.end(), index);
    if (self != list.begin()) {
        const TrafficCarState& leader = cars_[size_t(*(self - 1))];
        if (leader.s - leader.length < done + f.minimumGap) return false;
    }
    // The oncoming lane: nothing on the stretch it uses, nothing promised it,
    // and nothing coming that could reach the stretch before it is back.
    if (reserved_[size_t(other)] > 0.f) return false;
    const float a = across(lane, std::min(done + 1.f, length), other);
    const float b = across(lane, std::max(car.s - car.length - 0.5f, 0.f), other);
    const float from = std::min(a, b), to = std::max(a, b);
    for (const Block& k : blocks_[size_t(other)])
        if (k.end > from - f.minimumGap && k.begin < to + f.minimumGap) return false;
    const float seconds = CarFollowing::timeToCover(done - car.s, 0.f, f.maxAcceleration,
                                                    std::min(p.speedLimit * car.speedFactor, 8.f)) +
                          2.f;
    auto reaches = [&](const TrafficCarState& o, float front) {
        if (front - o.length > to) return false;  // gone by
        const float top = std::max(op.speedLimit * o.speedFactor, o.speed);
        const float reach = std::min(
            o.speed * seconds + 0.5f * f.maxAcceleration * seconds * seconds, top * seconds);
        return front + reach + f.minimumGap > from;
    };
    for (int o : onPath_[size_t(other)])
        if (reaches(cars_[size_t(o)], cars_[size_t(o)].s)) return false;
    for (int c : feeders_[size_t(other)]) {
        const float into = network_.path(c).line.length();
        for (int o : occupants_[size_t(c)]) {
            const float pos = positionOn(cars_[size_t(o)], c);
            if (pos > -kFar * 0.5f && reaches(cars_[size_t(o)], pos - into)) return false;
        }
        const int feeder = network_.path(c).from;
        if (feeder < 0 || onPath_[size_t(feeder)].empty()) continue;
        const TrafficCarState& o = cars_[size_t(onPath_[size_t(feeder)].front())];
        if (o.nextPath == c && reaches(o, o.s - network_.path(feeder).line.length() - into))
            return false;
    }
    car.passLane = other;
    car.passFrom = car.s;
    car.passShift = shift;
    car.passBack = back;
    const glm::vec3 here = p.line.pointAt(car.s);
    const glm::vec3 there = op.line.pointAt(op.line.project(here).s);
    car.passSide = glm::dot(there - here, rightOf(p.line.tangentAt(car.s))) >= 0.f ? 1.f : -1.f;
    car.passWaitSeconds = 0.f;
    blocksDirty_ = true;  // the stretch is kept for it from the next step
    return true;
}

void TrafficSimulation::planPass(int index, float v0, Ahead& ahead) {
    TrafficCarState& car = cars_[size_t(index)];
    const CarFollowing& f = settings_.following;
    const float length = network_.path(car.path).line.length();
    // Back in only where nothing stands; a bus that has moved on moves that
    // point on, as far as the lane allows, or the car waits out there.
    if (car.s < car.passBack) {
        for (const Block& b : blocks_[size_t(car.path)]) {
            if (b.end < car.passBack - car.length - 0.5f ||
                b.begin > car.passBack + car.passShift + f.minimumGap)
                continue;
            const float later = b.end + car.length + 0.5f;
            if (later + car.passShift + kPassClear <= length)
                car.passBack = std::max(car.passBack, later);
            else
                consider(ahead, car, v0, car.passBack - car.s, 0.f, TrafficHold::Obstacle, false,
                         false);
        }
    }
    // On the oncoming lane: whoever stands there, and any car that came on
    // all the same, facing it.
    const int other = car.passLane;
    const float end = car.passBack + car.passShift;
    for (const Block& b : blocks_[size_t(other)]) {
        if (b.passer == index) continue;
        const float x0 = across(other, b.begin, car.path), x1 = across(other, b.end, car.path);
        if (std::max(x0, x1) < car.s - car.length * 0.5f || std::min(x0, x1) > end) continue;
        consider(ahead, car, v0, std::min(x0, x1) - car.s, 0.f, TrafficHold::Obstacle, false, true);
    }
    for (int o : onPath_[size_t(other)]) {
        const TrafficCarState& oncoming = cars_[size_t(o)];
        const float x = across(other, oncoming.s, car.path);
        if (x < car.s - 0.5f || x > end + f.minimumGap) continue;
        consider(ahead, car, v0, x - car.s, -oncoming.speed, TrafficHold::Leader, false, true);
    }
}

void TrafficSimulation::move(int index, float distance) {
    TrafficCarState& car = cars_[size_t(index)];
    car.s += distance;
    while (true) {
        const TrafficPath& p = network_.path(car.path);
        const float length = p.line.length();
        if (car.s <= length) break;
        const float over = car.s - length;
        if (!p.connector) {
            if (car.nextPath < 0) {
                removeSlot(index, true);
                return;
            }
            car.passLane = -1;
            car.overtaking = 0.f;
            if (!car.cleared) grant(index);  // ran the line: it holds the junction all the same
            eraseFrom(car.path, index);
            car.previousPath = car.path;
            car.path = car.nextPath;
            car.s = over;
            car.cleared = false;
            car.nextPath = -1;
            car.lineWaitSeconds = 0.f;
            insertSorted(car.path, index);
        } else {
            releaseReservation(car);
            eraseFrom(car.path, index);
            car.previousPath = car.path;
            car.path = p.next[0];
            car.s = over;
            insertSorted(car.path, index);
            chooseTurn(car);
        }
    }
    // The junction is free of it once its rear is off the turn (or, on a lane
    // shorter than the car, once it has gone on into the next junction).
    if (car.occupying >= 0 && car.path != car.occupying &&
        car.path != network_.path(car.occupying).from &&
        (car.previousPath != car.occupying || car.s > car.length))
        releaseOccupation(car);
}

void TrafficSimulation::step(float dt) {
    lost_.clear();
    if (!(dt > 0.f)) return;
    if (blocksDirty_ || passBlocks_) rebuildBlocks();
    time_ += dt;
    ahead_.resize(cars_.size());
    for (int i = 0; i < int(cars_.size()); ++i)
        if (cars_[size_t(i)].live) plan(i, dt, ahead_[size_t(i)]);
    for (int i = 0; i < int(cars_.size()); ++i) {
        TrafficCarState& car = cars_[size_t(i)];
        if (!car.live) continue;
        const Ahead& a = ahead_[size_t(i)];
        car.acceleration = a.accel;
        CarFollowing::Motion m = CarFollowing::advance(car.speed, a.accel, dt);
        // The following law keeps its gaps; this only catches what it could not.
        const float room = std::max(a.gap - 0.05f, 0.f);
        if (m.distance > room) {
            m.distance = room;
            m.speed = std::min(m.speed, room / dt);
            ++guarded_;
        }
        const bool held = a.accel < a.free - 0.05f;
        car.hold = held ? a.hold : TrafficHold::None;
        car.speed = m.speed;
        // Standing, not pulling away, and what holds it is a red light.
        car.heldByRed = held && a.red && car.speed < 0.5f && a.accel < 0.2f;
        move(i, m.distance);
        if (!car.live) continue;
        if (car.passLane >= 0) {
            if (car.s - car.length >= car.passBack + car.passShift) {
                car.passLane = -1;  // back in its lane
                car.overtaking = 0.f;
            } else {
                car.overtaking =
                    std::max(passOffset(car, car.s), passOffset(car, car.s - car.length));
            }
        }
        if (car.stopped()) {
            if (!car.heldByRed) car.stoppedSeconds += dt;
        } else {
            car.stoppedSeconds = 0.f;
        }
    }
}

void TrafficSimulation::setObstacles(const std::vector<TrafficObstacle>& obstacles) {
    obstacles_ = obstacles;
    blocksDirty_ = true;
}

void TrafficSimulation::setPedestrians(const std::vector<TrafficPedestrian>& pedestrians) {
    pedestrians_ = pedestrians;
    ++stamp_;
    for (const TrafficPedestrian& person : pedestrians_)
        network_.forEachCrossingNear(person.position, 2.f, [&](int c) {
            const TrafficCrossing& crossing = network_.crossings()[size_t(c)];
            if (!crossing.contains(person.position, kKerbReach, 0.8f)) return;
            const float side = glm::dot(person.position - crossing.centre, crossing.across);
            const float onward = -side * glm::dot(person.velocity, crossing.across);
            if (std::abs(side) > crossing.halfLength) {
                // At a zebra someone waiting at the kerb has priority; at
                // lights they wait for their signal and claim the crossing
                // once they step off, from the very step on which they decide
                // to go, so that no car that could stop is let onto it after
                // the decision. At the kerb and walking away is leaving.
                if (onward < 0.f) return;
                if (crossing.signal >= 0 && onward < 0.1f) return;
            }
            claimed_[size_t(c)] = stamp_;
            if (std::abs(side) <= crossing.halfLength) walked_[size_t(c)] = stamp_;
        });
    blocksDirty_ = true;
}

void TrafficSimulation::rebuildBlocks() {
    blocksDirty_ = false;
    for (int p : blockedPaths_) blocks_[size_t(p)].clear();
    blockedPaths_.clear();
    // People waiting at the kerb stand close to the turns that hug it; only
    // the bulk of an obstacle needs the wider sweep of a turning car.
    auto project = [&](const TrafficObstacle& o, float turnCorridor, bool passable,
                       std::vector<std::pair<int, Block>>& found) {
        const glm::vec3 fwd = glm::normalize(glm::vec3(o.forward.x, 0.f, o.forward.z));
        const glm::vec3 right = rightOf(fwd);
        const float reach = std::hypot(o.halfLength, o.halfWidth) + turnCorridor;
        found.clear();
        ++visit_;
        network_.forEachSegmentNear(o.centre, reach, [&](int path, int segment) {
            // Listed in every cell it crosses: once is enough.
            uint32_t& seen = segmentVisits_[size_t(network_.segmentNumber(path, segment))];
            if (seen == visit_) return;
            seen = visit_;
            const Polyline& line = network_.path(path).line;
            const glm::vec3 a = line.points()[size_t(segment)];
            const glm::vec3 b = line.points()[size_t(segment) + 1];
            if (o.centre.x + reach < std::min(a.x, b.x) ||
                o.centre.x - reach > std::max(a.x, b.x) ||
                o.centre.z + reach < std::min(a.z, b.z) || o.centre.z - reach > std::max(a.z, b.z))
                return;
            const float s0 = line.distanceAt(size_t(segment));
            const float length = line.distanceAt(size_t(segment) + 1) - s0;
            if (length <= 0.f) return;
            const glm::vec3 dir = (b - a) / length;
            const float along = std::clamp(glm::dot(o.centre - a, dir), 0.f, length);
            if (glm::distance(a + dir * along, o.centre) > reach) return;
            // The car's front edge is as wide as the car: widen the body across
            // the path, not along it.
            const glm::vec3 side(dir.z, 0.f, -dir.x);
            const float corridor = network_.path(path).connector ? turnCorridor : kCorridor;
            const float growAlong = corridor * std::abs(glm::dot(side, fwd));
            const float growAcross = corridor * std::abs(glm::dot(side, right));
            const float speed = std::max(glm::dot(o.velocity, dir), 0.f);
            const float last = std::min(along + reach, length);
            for (float t = std::max(along - reach, 0.f); t <= last; t += 0.25f) {
                const glm::vec3 d = a + dir * t - o.centre;
                if (std::abs(glm::dot(d, fwd)) > o.halfLength + growAlong ||
                    std::abs(glm::dot(d, right)) > o.halfWidth + growAcross)
                    continue;
                const float s = s0 + t;
                auto it = std::find_if(found.begin(), found.end(),
                                       [&](const auto& e) { return e.first == path; });
                if (it == found.end()) {
                    Block block{s, s, speed, o.heldByRed};
                    block.passable = passable;
                    block.facing = o.halfLength > 1.f && glm::dot(fwd, dir) < -0.5f;
                    found.push_back({path, block});
                } else {
                    it->second.begin = std::min(it->second.begin, s);
                    it->second.end = std::max(it->second.end, s);
                }
            }
        });
    };
    auto lay = [&](const std::vector<std::pair<int, Block>>& found) {
        for (const auto& [path, block] : found) {
            if (blocks_[size_t(path)].empty()) blockedPaths_.push_back(path);
            blocks_[size_t(path)].push_back(block);
        }
    };
    casts_.resize(obstacles_.size());
    for (size_t i = 0; i < obstacles_.size(); ++i) {
        const TrafficObstacle& o = obstacles_[i];
        const bool passable = o.passable && !o.heldByRed && glm::length(o.velocity) < 0.3f;
        Cast& cast = casts_[i];
        if (!cast.valid || cast.passable != passable || !sameObstacle(cast.from, o)) {
            project(o, kTurnCorridor, passable, cast.blocks);
            cast.from = o;
            cast.passable = passable;
            cast.valid = true;
        }
        lay(cast.blocks);
    }
    for (const TrafficPedestrian& person : pedestrians_) {
        if (person.waiting) continue;
        TrafficObstacle o;
        o.centre = person.position;
        o.halfLength = o.halfWidth = 0.35f;
        o.velocity = person.velocity;
        project(o, kCorridor, false, projected_);
        lay(projected_);
    }
    addPassBlocks();
}

void TrafficSimulation::addPassBlocks() {
    passBlocks_ = false;
    for (int i = 0; i < int(cars_.size()); ++i) {
        const TrafficCarState& car = cars_[size_t(i)];
        if (!car.live || car.passLane < 0) continue;
        // What is left of the way round, from its rear to where it is back.
        const float length = network_.path(car.path).line.length();
        const float a =
            across(car.path, std::min(car.passBack + car.passShift + 1.f, length), car.passLane);
        const float b = across(car.path, std::max(car.s - car.length - 0.5f, 0.f), car.passLane);
        Block block{std::min(a, b), std::max(a, b), 0.f, false};
        block.passer = i;
        auto& list = blocks_[size_t(car.passLane)];
        if (list.empty()) blockedPaths_.push_back(car.passLane);
        list.push_back(block);
        passBlocks_ = true;
    }
}

void TrafficSimulation::setOutsider(int turn, float front, float length) {
    const bool known =
        turn >= 0 && turn < int(network_.paths().size()) && network_.path(turn).connector;
    outsider_ = {known ? turn : -1, front, length};
}

bool TrafficSimulation::outsiderIn(int turn, float begin, float end) const {
    return outsider_.turn == turn && outsider_.front > begin &&
           outsider_.front - outsider_.length < end;
}

bool TrafficSimulation::turnClearFor(int turn, float front) const {
    return turnBlocker(turn, front) == 0;
}

int TrafficSimulation::turnBlocker(int turn, float front) const {
    if (turn < 0 || turn >= int(network_.paths().size()) || !network_.path(turn).connector)
        return -1;
    // Every car near enough to a turn to have been let into it holds it, so a
    // car that is not in the way now will be kept out once the turn is held.
    for (const TrafficPath::Conflict& k : network_.path(turn).conflicts) {
        if (front > k.end) continue;
        for (int o : occupants_[size_t(k.other)]) {
            const TrafficCarState& other = cars_[size_t(o)];
            const float pos = positionOn(other, k.other);
            if (pos - other.length <= k.otherEnd) return other.id;
        }
    }
    return 0;
}

bool TrafficSimulation::claimTurn(int turn, float front) {
    if (turn < 0 || turn >= int(network_.paths().size()) || !network_.path(turn).connector)
        return false;
    const float braking = settings_.following.comfortableBraking;
    std::vector<int> yielding;
    for (const TrafficPath::Conflict& k : network_.path(turn).conflicts) {
        if (front > k.end) continue;
        for (int o : occupants_[size_t(k.other)]) {
            const TrafficCarState& other = cars_[size_t(o)];
            const float pos = positionOn(other, k.other);
            if (pos - other.length > k.otherEnd) continue;
            const bool onLane = other.path == network_.path(k.other).from;
            // Short of the line, or in the junction short of where the ways
            // cross, by more than it needs to stop: on its lane it loses the
            // turn; in the junction it waits before the crossing.
            const float room = (onLane ? -pos : k.otherBegin - pos) - kStopShort;
            if (room <= 0.f || other.speed * other.speed > 2.f * braking * room) return false;
            if (onLane) yielding.push_back(o);
        }
    }
    for (int o : yielding) revoke(o);
    return true;
}

bool TrafficSimulation::crossingClaimed(int crossing) const {
    return crossing >= 0 && crossing < int(claimed_.size()) && claimedNow(crossing);
}

bool TrafficSimulation::crossingWalked(int crossing) const {
    return crossing >= 0 && crossing < int(walked_.size()) && walkedNow(crossing);
}

bool TrafficSimulation::crossingFreeFor(int crossing, float seconds) const {
    if (crossing < 0 || crossing >= int(network_.crossings().size())) return false;
    const float braking = settings_.following.comfortableBraking;
    // Cars stop for someone on the crossing whenever they can, so only a car
    // on it, or one too close to stop before it in time, is in the way.
    auto inTheWay = [&](const TrafficCarState& car, float pos,
                        const TrafficPath::CrossingSpan& span) {
        if (pos - car.length > span.end) return false;  // past it
        // Where it would stand: short of the stripes, a step after it sees
        // the claim.
        const float room = span.begin - pos - kStopShort - car.speed * kClaimLatency;
        if (room <= 0.f) return car.speed > 0.05f || pos > span.begin;  // at it or on it
        return car.speed * car.speed > 2.f * braking * room &&
               span.begin - pos < car.speed * seconds;
    };
    for (int path : network_.crossings()[size_t(crossing)].paths) {
        const TrafficPath& p = network_.path(path);
        const auto span = std::find_if(p.crossings.begin(), p.crossings.end(),
                                       [&](const auto& c) { return c.crossing == crossing; });
        if (span == p.crossings.end()) continue;
        for (int o : occupants_[size_t(path)])
            if (inTheWay(cars_[size_t(o)], positionOn(cars_[size_t(o)], path), *span)) return false;
        if (p.from < 0) continue;
        const auto& queue = onPath_[size_t(p.from)];
        if (queue.empty()) continue;
        const TrafficCarState& other = cars_[size_t(queue.front())];
        if (other.nextPath != path || other.cleared) continue;
        if (inTheWay(other, other.s - network_.path(p.from).line.length(), *span)) return false;
    }
    return true;
}

}  // namespace busline
