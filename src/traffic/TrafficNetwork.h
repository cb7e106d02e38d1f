#pragma once
// The city's lanes as traffic drives them, built once from the plan: every
// lane and connector is a path measured along its centre line, with the speed
// its bends allow, the crossings it passes over, the other turns through the
// same junction that come too close to it and which of them it gives way to,
// and a grid of the ground so that what lies near a point is found in O(1).
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/Polyline.h"
#include "traffic/TrafficSignalTiming.h"
#include "world/CityPlan.h"

namespace busline {

struct TrafficPath {
    Polyline line;
    bool connector = false;
    int source = -1;    // the plan's lane or connector
    int junction = -1;  // connectors: the junction crossed; lanes: the junction met at the end
    int approach = -1;  // lanes: the approach at the end
    int from = -1;      // connectors: the lane path entered from
    CityTurn turn = CityTurn::Straight;
    float speedLimit = 13.9f;      // m/s
    std::vector<int> next;         // lanes: their connectors; connectors: the lane beyond
    std::vector<float> bendSpeed;  // per point, m/s: what the bend through it allows
    float slowestBend = 1e9f;      // the lowest of them

    struct CrossingSpan {
        int crossing = -1;
        float begin = 0.f, end = 0.f;  // where a car's front is on or at the crossing
    };
    std::vector<CrossingSpan> crossings;

    // Another turn through the junction from another approach whose path comes
    // within a car's width of this one, with the stretches of both paths
    // where they do.
    struct Conflict {
        int other = -1;
        float begin = 0.f, end = 0.f;
        float otherBegin = 0.f, otherEnd = 0.f;
        bool giveWay = false;        // this turn waits for the other
        bool otherGivesWay = false;  // the other waits for this one
    };
    std::vector<Conflict> conflicts;

    // A turn out of the same lane, sharing the first stretch with this one.
    struct Sibling {
        int other = -1;
        float shared = 0.f;  // along the other path
    };
    std::vector<Sibling> siblings;
};

struct TrafficApproach {
    int path = -1;  // the incoming lane
    int junction = -1;
    int signal = -1;  // -1 where no lights
    int group = -1;   // its bit in the signal's phases
    bool priority = false;
    glm::vec3 stopLineInner{0.f}, stopLineOuter{0.f};
};

struct TrafficCrossing {
    int junction = -1;
    int signal = -1;
    glm::vec3 centre{0.f}, across{1.f, 0.f, 0.f}, along{0.f, 0.f, 1.f};
    float halfLength = 0.f, halfWidth = 0.f;
    std::vector<int> paths;  // connectors passing over it
    // Whether a point is on it, with `margin` metres more at the kerbs.
    bool contains(const glm::vec3& p, float kerbMargin, float sideMargin) const;
};

class TrafficNetwork {
public:
    static constexpr float kCellSize = 16.f;
    static constexpr float kConflictDistance = 3.f;      // centre lines nearer than this collide
    static constexpr float kLateralAcceleration = 2.5f;  // m/s² in bends

    explicit TrafficNetwork(const CityPlan& plan);

    const CityPlan& plan() const { return plan_; }
    const std::vector<TrafficPath>& paths() const { return paths_; }
    const TrafficPath& path(int i) const { return paths_[size_t(i)]; }
    const std::vector<TrafficApproach>& approaches() const { return approaches_; }
    const std::vector<TrafficCrossing>& crossings() const { return crossings_; }
    const std::vector<TrafficSignalTiming>& signals() const { return signals_; }
    int lanePath(int planLane) const { return planLane; }
    int connectorPath(int planConnector) const { return laneCount_ + planConnector; }
    int laneCount() const { return laneCount_; }

    // New timing for a junction's lights (from scene data, say); the plan's
    // phases are kept when `timing` has none. False, and nothing changed, when
    // the timing cannot run (TrafficSignalTiming::problem tells why).
    bool retime(int signal, const CitySignal& timing);
    // Moves a signal's clock on by `seconds` (back when negative).
    void shiftSignal(int signal, float seconds) {
        if (signal >= 0 && signal < int(signals_.size())) signals_[size_t(signal)].shift(seconds);
    }

    // What the bends allow at distance s along a path, m/s: the faster of the
    // ends of its segment.
    float bendSpeedAt(int path, float s) const;
    // The same, the segment looked for first from `segment` (Polyline::segmentAt).
    float bendSpeedAt(int path, float s, size_t& segment) const;
    // Signal state of an approach at a time; Green where there are no lights.
    SignalState approachState(int approach, float time) const;
    // Walk signal of a crossing; Walk at a zebra without lights.
    WalkSignal walkState(int crossing, float time) const;

    struct Spot {
        int path = -1;
        float s = 0.f;
        float distance = 0.f;
        float lateral = 0.f;
    };
    // The nearest lane (not connector) to a point, preferring lanes heading
    // with `heading` when it is not zero; path -1 when none within `radius`.
    Spot nearestLane(const glm::vec3& p, const glm::vec3& heading, float radius) const;
    // Calls f(path, segment) for every path segment in the cells within
    // `radius` of p (a segment may come more than once).
    template <class F>
    void forEachSegmentNear(const glm::vec3& p, float radius, F&& f) const {
        forEachCell(p, radius, [&](const Cell& c) {
            for (const auto& [path, segment] : c.segments) f(path, segment);
        });
    }
    template <class F>
    void forEachCrossingNear(const glm::vec3& p, float radius, F&& f) const {
        forEachCell(p, radius, [&](const Cell& c) {
            for (int crossing : c.crossings) f(crossing);
        });
    }
    // A number for each path segment, dense from 0, for marking them visited.
    int segmentNumber(int path, int segment) const { return segmentBase_[size_t(path)] + segment; }
    int segmentCount() const { return segmentBase_.empty() ? 0 : segmentBase_.back(); }
    glm::vec3 boundsMin() const { return min_; }
    glm::vec3 boundsMax() const { return max_; }

private:
    struct Cell {
        std::vector<std::pair<int, int>> segments;
        std::vector<int> crossings;
    };
    template <class F>
    void forEachCell(const glm::vec3& p, float radius, F&& f) const {
        const int x0 = cellX(p.x - radius), x1 = cellX(p.x + radius);
        const int z0 = cellZ(p.z - radius), z1 = cellZ(p.z + radius);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) f(cells_[size_t(z * columns_ + x)]);
    }
    int cellX(float x) const;
    int cellZ(float z) const;
    void buildPaths();
    void buildConflicts();
    void buildCrossings();
    void buildGrid();

    CityPlan plan_;
    int laneCount_ = 0;
    std::vector<TrafficPath> paths_;
    std::vector<TrafficApproach> approaches_;
    std::vector<TrafficCrossing> crossings_;
    std::vector<TrafficSignalTiming> signals_;
    glm::vec3 min_{0.f}, max_{0.f};
    int columns_ = 1, rows_ = 1;
    std::vector<Cell> cells_;
    std::vector<int> segmentBase_;  // per path, and the total at the end
};

}  // namespace busline
