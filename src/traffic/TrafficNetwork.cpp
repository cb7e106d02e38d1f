/*
 * Turns the city plan into the paths, conflicts and crossings that traffic is driven by, and
 * answers questions about signals, bend speeds and the nearest lane. The constructor's order
 * matters: conflicts need the paths' lines and approaches, crossings need the paths, and the grid
 * needs both paths and crossings. Indices are the common currency: approaches, signals and
 * crossings keep their plan numbers, while lanes and connectors share one path list with the lanes
 * first. After construction retime is the one method here that changes anything, by replacing a
 * signal's timing.
 */
#include "traffic/TrafficNetwork.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace busline {

namespace {

// The cap on bend speeds, and also the answer for paths too short to have a bend.
constexpr float kMaxBendSpeed = 100.f;
constexpr float kSampleStep = 0.5f;

// The stretch of `a` that comes within `distance` of `b`; false when none.
bool nearStretch(const Polyline& a, const Polyline& b, float distance, float& from, float& to) {
    bool any = false;
    // Samples lie at most half a metre apart and include both ends: 10 m gives 21 of them. The
    // minimum of two keeps the division below from being by zero.
    const int samples = std::max(2, int(std::ceil(a.length() / kSampleStep)) + 1);
    for (int k = 0; k < samples; ++k) {
        const float s = a.length() * float(k) / float(samples - 1);
        if (!b.passesWithin(a.pointAt(s), distance)) continue;
        // The stretch runs from the first near sample to the last. If the lines part and meet
        // again, the gap between counts as part of it.
        if (!any) from = s;
        to = s;
        any = true;
    }
    return any;
}

}  // namespace

bool TrafficCrossing::contains(const glm::vec3& p, float kerbMargin, float sideMargin) const {
    // Measured in the crossing's own axes, so the test is for an oblong at whatever angle the
    // street has. across must be a unit vector for the margins to be in metres; buildCrossings
    // normalizes it.
    const glm::vec3 d = p - centre;
    return std::abs(glm::dot(d, across)) <= halfLength + kerbMargin &&
           std::abs(glm::dot(d, along)) <= halfWidth + sideMargin;
}

TrafficNetwork::TrafficNetwork(const CityPlan& plan) : plan_(plan) {
    laneCount_ = int(plan_.lanes.size());
    for (const CitySignal& s : plan_.signals) signals_.emplace_back(s);
    // Taken by reference because the element's address gives its index below; a copy would break
    // that subtraction.
    for (const CityApproach& a : plan_.approaches) {
        TrafficApproach t;
        t.path = lanePath(a.lane);
        t.junction = a.junction;
        t.priority = a.priority;
        t.stopLineInner = a.stopLineInner;
        t.stopLineOuter = a.stopLineOuter;
        const CityJunction& j = plan_.junctions[size_t(a.junction)];
        if (j.signal >= 0) {
            t.signal = j.signal;
            const auto it = std::find(j.approaches.begin(), j.approaches.end(),
                                      int(&a - plan_.approaches.data()));
            // The place in the junction's list of approaches, which is also the bit number of this
            // approach in the signal's phase masks.
            t.group = int(it - j.approaches.begin());
        }
        approaches_.push_back(t);
    }
    buildPaths();
    buildConflicts();
    buildCrossings();
    buildGrid();
}

void TrafficNetwork::buildPaths() {
    // Sized once for both kinds, so the references taken into the list while filling it stay
    // valid.
    paths_.resize(plan_.lanes.size() + plan_.connectors.size());
    for (int l = 0; l < laneCount_; ++l) {
        const CityLane& lane = plan_.lanes[size_t(l)];
        TrafficPath& p = paths_[size_t(l)];
        p.line = Polyline(lane.points);
        p.source = l;
        p.junction = lane.to;
        p.approach = lane.approach;
        // From km/h to m/s: 50 becomes about 13.9.
        p.speedLimit = lane.speedLimit / 3.6f;
        for (int c : lane.connectors) p.next.push_back(connectorPath(c));
    }
    for (int c = 0; c < int(plan_.connectors.size()); ++c) {
        const CityConnector& con = plan_.connectors[size_t(c)];
        TrafficPath& p = paths_[size_t(connectorPath(c))];
        p.line = Polyline(con.points);
        p.connector = true;
        p.source = c;
        p.junction = con.junction;
        p.from = lanePath(con.from);
        p.turn = con.turn;
        // A turn joins two lanes and is held to the slower one's limit: from 50 into 30 km/h it is
        // 30.
        p.speedLimit = std::min(plan_.lanes[size_t(con.from)].speedLimit,
                                plan_.lanes[size_t(con.to)].speedLimit) /
                       3.6f;
        p.next.push_back(lanePath(con.to));
    }
    for (TrafficPath& p : paths_) {
        const auto& pts = p.line.points();
        const size_t n = pts.size();
        p.bendSpeed.assign(n, kMaxBendSpeed);
        for (size_t i = 1; i + 1 < n; ++i) {
            const float r = circleRadius(pts[i - 1], pts[i], pts[i + 1]);
            // The speed at which the circle through three neighbouring points needs just the
            // allowed sideways acceleration, from v² / r = a. Four times the radius allows twice
            // the speed.
            p.bendSpeed[i] = std::min(kMaxBendSpeed, std::sqrt(kLateralAcceleration * r));
        }
        // The end points have only one neighbour and so no circle; they take the value of the
        // point beside them.
        if (n > 2) {
            p.bendSpeed[0] = p.bendSpeed[1];
            p.bendSpeed[n - 1] = p.bendSpeed[n - 2];
        }
        for (float v : p.bendSpeed) p.slowestBend = std::min(p.slowestBend, v);
    }
}

void TrafficNetwork::buildConflicts() {
    for (const CityJunction& j : plan_.junctions) {
        // Follows a connector back to the lane it leaves, then to that lane's approach. It only
        // makes sense for connectors, since lanes are given no from path.
        const auto armOf = [&](int path) {
            return plan_.approaches[size_t(paths_[size_t(paths_[size_t(path)].from)].approach)].arm;
        };
        const auto approachOf = [&](int path) {
            return paths_[size_t(paths_[size_t(path)].from)].approach;
        };
        // Whether turn `a` waits for turn `b` when both want the junction.
        const auto givesWay = [&](int a, int b) {
            const TrafficPath &pa = paths_[size_t(a)], &pb = paths_[size_t(b)];
            const TrafficApproach &aa = approaches_[size_t(approachOf(a))],
                                  &ab = approaches_[size_t(approachOf(b))];
            const glm::vec3 armA = j.arms[size_t(armOf(a))], armB = j.arms[size_t(armOf(b))];
            // For unit vectors this means arms more than about 143 degrees apart, so roads that
            // meet slightly askew still count as opposite.
            const bool opposite = glm::dot(armA, armB) < -0.8f;
            const bool leftOrBack = pa.turn == CityTurn::Left || pa.turn == CityTurn::UTurn;
            const bool otherLeftOrBack = pb.turn == CityTurn::Left || pb.turn == CityTurn::UTurn;
            if (j.rule == JunctionRule::Signals) {
                // Only turns that can have green together need a rule.
                bool together = false;
                // Each phase is a bit mask of the groups that have green. In a phase of binary
                // 0101, groups 0 and 2 run together; groups 0 and 1 do not.
                for (uint32_t phase : plan_.signals[size_t(j.signal)].phases)
                    together |= (phase >> aa.group & 1u) && (phase >> ab.group & 1u);
                // A left turn waits for oncoming traffic going straight or right. Two opposite
                // left turns both get false, so neither waits for the other by rule.
                return together && opposite && leftOrBack && !otherLeftOrBack;
            }
            // Settles only pairs of unequal rank; two priority arms or two minor arms fall through
            // to the rules below.
            if (j.rule == JunctionRule::PriorityRoad && aa.priority != ab.priority)
                return !aa.priority;
            if (opposite) return leftOrBack && !otherLeftOrBack;
            // The other comes from the right of a car arriving on arm A.
            return turnAngle(-armA, armB) > 0.f;
        };
        // Each pair is visited in both orders, so each path gets a record measured along its own
        // line.
        for (int ca : j.connectors)
            for (int cb : j.connectors) {
                if (ca == cb) continue;
                const int a = connectorPath(ca), b = connectorPath(cb);
                TrafficPath& pa = paths_[size_t(a)];
                const TrafficPath& pb = paths_[size_t(b)];
                // Turns out of the same lane are kept as siblings, not conflicts: the cars on them
                // follow one another and neither gives way.
                if (pa.from == pb.from) {
                    // Sharing the start: how far the other runs alongside.
                    float from = 0.f, to = 0.f;
                    // Measured along the other path, so the stored distance is in that path's
                    // metres; the start of the stretch is not kept.
                    if (nearStretch(pb.line, pa.line, kConflictDistance, from, to))
                        pa.siblings.push_back({b, to});
                    continue;
                }
                TrafficPath::Conflict c;
                c.other = b;
                // Two passes are needed because each path has its own distances. Being sampled,
                // one pass may just miss what the other finds, and the pair is then dropped.
                if (!nearStretch(pa.line, pb.line, kConflictDistance, c.begin, c.end) ||
                    !nearStretch(pb.line, pa.line, kConflictDistance, c.otherBegin, c.otherEnd))
                    continue;
                c.giveWay = givesWay(a, b);
                c.otherGivesWay = givesWay(b, a);
                pa.conflicts.push_back(c);
            }
    }
}

void TrafficNetwork::buildCrossings() {
    for (const CityCrossing& c : plan_.crossings) {
        TrafficCrossing t;
        const CityJunction& j = plan_.junctions[size_t(c.junction)];
        t.junction = c.junction;
        t.signal = j.signal;
        t.centre = c.centre;
        t.across = glm::normalize(c.across);
        // Taken from the arm the crossing lies on, so this axis follows the street and across goes
        // from kerb to kerb.
        t.along = j.arms[size_t(c.arm)];
        t.halfLength = c.length * 0.5f;
        t.halfWidth = c.width * 0.5f;
        crossings_.push_back(t);
    }
    // A car's front is at the crossing a little before its stripes.
    constexpr float kFrontMargin = 0.3f;
    std::vector<glm::vec3> sampled;
    for (int p = 0; p < int(paths_.size()); ++p) {
        TrafficPath& path = paths_[size_t(p)];
        // Only crossings at the junctions a path touches are tried, which spares testing each path
        // against the whole city. A lane touches the junctions at both its ends, a connector just
        // its own.
        std::vector<int> near;
        auto addJunction = [&](int junction) {
            if (junction < 0) return;
            for (int c : plan_.junctions[size_t(junction)].crossings)
                if (std::find(near.begin(), near.end(), c) == near.end()) near.push_back(c);
        };
        addJunction(path.junction);
        if (!path.connector) addJunction(plan_.lanes[size_t(path.source)].from);
        // The same points along the path are tried against each crossing.
        const int samples = std::max(2, int(std::ceil(path.line.length() / 0.25f)) + 1);
        sampled.clear();
        if (!near.empty())
            for (int k = 0; k < samples; ++k)
                sampled.push_back(
                    path.line.pointAt(path.line.length() * float(k) / float(samples - 1)));
        for (int c : near) {
            const TrafficCrossing& crossing = crossings_[size_t(c)];
            bool inside = false;
            TrafficPath::CrossingSpan span{c, 0.f, 0.f};
            for (int k = 0; k < samples; ++k) {
                const float s = path.line.length() * float(k) / float(samples - 1);
                // Widened by half a metre beyond the kerbs and by the front margin before and
                // after the stripes.
                if (!crossing.contains(sampled[size_t(k)], 0.5f, kFrontMargin)) continue;
                if (!inside) span.begin = s;
                // begin stays at the first sample inside while end moves on to the last, so the
                // span covers the whole passage.
                span.end = s;
                inside = true;
            }
            if (!inside) continue;
            path.crossings.push_back(span);
            // The link is kept both ways: the path knows its spans, and the crossing knows which
            // paths run over it.
            crossings_[size_t(c)].paths.push_back(p);
        }
        // In the order a car meets them, whatever order the plan lists them in.
        std::sort(path.crossings.begin(), path.crossings.end(),
                  [](const auto& a, const auto& b) { return a.begin < b.begin; });
    }
}

int TrafficNetwork::cellX(float x) const {
    // A position outside the grid falls into the border cell, so the index is valid however far
    // away the point lies.
    return std::clamp(int(std::floor((x - min_.x) / kCellSize)), 0, columns_ - 1);
}

int TrafficNetwork::cellZ(float z) const {
    return std::clamp(int(std::floor((z - min_.z) / kCellSize)), 0, rows_ - 1);
}

void TrafficNetwork::buildGrid() {
    bool first = true;
    for (const TrafficPath& p : paths_)
        for (const glm::vec3& q : p.line.points()) {
            min_ = first ? q : glm::min(min_, q);
            max_ = first ? q : glm::max(max_, q);
            first = false;
        }
    min_ -= glm::vec3(10.f);
    max_ += glm::vec3(10.f);
    // At least one column and one row, so the upper bound of the clamp in cellX and cellZ never
    // falls below 0.
    columns_ = std::max(1, int(std::ceil((max_.x - min_.x) / kCellSize)));
    rows_ = std::max(1, int(std::ceil((max_.z - min_.z) / kCellSize)));
    cells_.assign(size_t(columns_ * rows_), {});
    // Running totals of segments, so that base plus segment is a number unique over the network.
    // Paths with 3, 2 and 5 points give 0, 2, 3 and 7; the last entry is the total.
    segmentBase_.assign(paths_.size() + 1, 0);
    for (size_t p = 0; p < paths_.size(); ++p)
        segmentBase_[p + 1] =
            segmentBase_[p] + std::max(int(paths_[p].line.points().size()) - 1, 0);
    constexpr float kMargin = 4.f;
    for (int p = 0; p < int(paths_.size()); ++p) {
        const auto& pts = paths_[size_t(p)].line.points();
        for (size_t s = 0; s + 1 < pts.size(); ++s) {
            // Each segment is listed in all cells its widened box touches. A point within 4 m of a
            // segment therefore finds it in the point's own cell, but one segment can turn up in
            // several cells.
            const glm::vec3 lo = glm::min(pts[s], pts[s + 1]) - glm::vec3(kMargin);
            const glm::vec3 hi = glm::max(pts[s], pts[s + 1]) + glm::vec3(kMargin);
            for (int z = cellZ(lo.z); z <= cellZ(hi.z); ++z)
                for (int x = cellX(lo.x); x <= cellX(hi.x); ++x)
                    cells_[size_t(z * columns_ + x)].segments.push_back({p, int(s)});
        }
    }
    for (int c = 0; c < int(crossings_.size()); ++c) {
        const TrafficCrossing& t = crossings_[size_t(c)];
        // Half length plus half width is never less than half the diagonal, so the square covers
        // the crossing at any angle.
        const float r = t.halfLength + t.halfWidth + kMargin;
        for (int z = cellZ(t.centre.z - r); z <= cellZ(t.centre.z + r); ++z)
            for (int x = cellX(t.centre.x - r); x <= cellX(t.centre.x + r); ++x)
                cells_[size_t(z * columns_ + x)].crossings.push_back(c);
    }
}

bool TrafficNetwork::retime(int signal, const CitySignal& timing) {
    if (signal < 0 || signal >= int(signals_.size())) return false;
    CitySignal plan = timing;
    const CitySignal& planned = plan_.signals[size_t(signal)];
    // The caller cannot move a signal to another junction, and may leave the phases empty to keep
    // the planned ones.
    plan.junction = planned.junction;
    if (plan.phases.empty()) plan.phases = planned.phases;
    const int approaches = int(plan_.junctions[size_t(plan.junction)].approaches.size());
    // Tested before the assignment, so a refusal leaves the running timing untouched. The plan
    // itself is not changed by a success either.
    if (!TrafficSignalTiming::problem(plan, approaches).empty()) return false;
    signals_[size_t(signal)] = TrafficSignalTiming(plan);
    return true;
}

float TrafficNetwork::bendSpeedAt(int path, float s) const {
    // For a single question: the segment handed to the other overload starts at 0 and is thrown
    // away.
    size_t segment = 0;
    return bendSpeedAt(path, s, segment);
}

float TrafficNetwork::bendSpeedAt(int path, float s, size_t& segment) const {
    const TrafficPath& p = paths_[size_t(path)];
    if (p.bendSpeed.size() < 2) return kMaxBendSpeed;
    const size_t i = p.line.segmentAt(s, segment);
    // The higher value of the two ends, so a segment is slow only when both are: points of 100, 8,
    // 8 and 100 give segments of 100, 8 and 100.
    return std::max(p.bendSpeed[i], p.bendSpeed[i + 1]);
}

SignalState TrafficNetwork::approachState(int approach, float time) const {
    // No approach, or one without lights, reads Green: no signal holds the cars there, and giving
    // way is left to the conflicts.
    if (approach < 0) return SignalState::Green;
    const TrafficApproach& a = approaches_[size_t(approach)];
    if (a.signal < 0) return SignalState::Green;
    return signals_[size_t(a.signal)].approachState(a.group, time);
}

WalkSignal TrafficNetwork::walkState(int crossing, float time) const {
    const TrafficCrossing& c = crossings_[size_t(crossing)];
    if (c.signal < 0) return WalkSignal::Walk;
    return signals_[size_t(c.signal)].walkState(time);
}

TrafficNetwork::Spot TrafficNetwork::nearestLane(const glm::vec3& p, const glm::vec3& heading,
                                                 float radius) const {
    Spot best;
    // Starting from the radius means that only lanes nearer than it count; when there is none, the
    // result keeps its default path.
    best.distance = radius;
    // A zero heading means no direction is asked for, and lanes of either direction are accepted.
    const bool directed = glm::dot(heading, heading) > 1e-6f;
    forEachSegmentNear(p, radius, [&](int path, int segment) {
        const TrafficPath& t = paths_[size_t(path)];
        if (t.connector) return;
        // Projects onto this one segment alone, since the grid hands over the others nearby in
        // their own calls.
        const auto proj = t.line.project(p, size_t(segment), size_t(segment));
        if (proj.distance >= best.distance) return;
        // Drops lanes running against or square to the heading, so a nearer oncoming lane does not
        // win. Only the sign counts, so the heading need not be of unit length.
        if (directed && glm::dot(t.line.tangentAt(proj.s), heading) <= 0.f) return;
        best = {path, proj.s, proj.distance, proj.lateral};
    });
    return best;
}

}  // namespace busline
