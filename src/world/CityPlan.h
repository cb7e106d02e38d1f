#pragma once
// The city as plain data, before any scene object exists: the street graph,
// the blocks between the streets and what each block holds, and where the
// stops, the fuel station and the bus go. A pure function of the seed, so the
// same seed always gives the same city and the plan can be tested on its own.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace busline {

// A small deterministic generator of our own, so that the city does not
// depend on (or disturb) the game's shared random sequence.
class CityRandom {
public:
    explicit CityRandom(uint64_t seed)
        : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    uint64_t next();
    float uniform(float lo, float hi);  // [lo, hi)
    int range(int lo, int hi);          // [lo, hi); lo when empty
    bool chance(float p) { return uniform(0.f, 1.f) < p; }

private:
    uint64_t state_;
};

struct CityPose {
    glm::vec3 position{0.f};
    float yaw = 0.f;  // degrees; 0 faces +z, 90 faces +x
    glm::vec3 forward() const;
    glm::vec3 right() const;
};

struct CityNode {
    glm::vec3 position{0.f};
    bool junction = false;
    bool signalled = false;  // a junction run by traffic lights
};

struct CityEdge {
    int a = 0, b = 0;
    bool ring = false;  // part of the ring road (bends included)
};

enum class BlockKind { Buildings, Park, FuelStation };

struct CityBlock {
    glm::vec2 min{0.f}, max{0.f};  // the ground between the pavements
    BlockKind kind = BlockKind::Buildings;
    bool lake = false;  // a park block with a lake in it
};

struct CityStop {
    CityPose pose;   // where the bus stands: the right lane, facing the traffic
    int node = -1;   // the road node at the stop, on the road's centre line
    int reward = 0;  // drop points only
};

// Traffic keeps to the right. Lanes run between junctions; at a junction each
// allowed turn from an incoming lane to an outgoing one is a connector. Lane
// and connector centre lines are polylines in the direction of travel.
enum class CityTurn { Straight, Right, Left, UTurn };

// How a junction decides who goes first. Streets meeting the ring road give way
// to it (a priority road); where no road has priority the car coming from the
// right goes first; in the inner grid traffic lights decide.
enum class JunctionRule { Signals, PriorityRoad, RightBeforeLeft, DeadEnd };

struct CityRoad {
    std::vector<int> nodes;  // end to end, through bends and stops
    bool ring = false;
    float speedLimit = 50.f;  // km/h
    int forwardLane = -1;     // from nodes.front() to nodes.back()
    int backwardLane = -1;
};

struct CityLane {
    int road = -1;
    int from = -1, to = -1;         // junctions at its start and at its end
    std::vector<glm::vec3> points;  // from the junction it leaves to the stop line it meets
    float speedLimit = 50.f;        // km/h
    std::vector<int> connectors;    // out of its end, one per allowed turn
    int approach = -1;              // what it is at the junction it meets
};

struct CityConnector {
    int junction = -1;
    int from = -1, to = -1;  // lanes
    CityTurn turn = CityTurn::Straight;
    std::vector<glm::vec3> points;  // from the stop line to the start of the lane beyond
};

// An incoming lane at a junction with its stop line: one signal group where
// the junction has lights.
struct CityApproach {
    int junction = -1;
    int lane = -1;
    int arm = -1;
    // Across the lane from the centre line to the kerb.
    glm::vec3 stopLineInner{0.f}, stopLineOuter{0.f};
    bool priority = false;  // on the priority road of a give-way junction
};

// A zebra crossing over one arm of a junction, kerb to kerb.
struct CityCrossing {
    int junction = -1;
    int arm = -1;
    glm::vec3 centre{0.f};
    glm::vec3 across{1.f, 0.f, 0.f};  // unit, the way people walk over it
    float length = 0.f;               // kerb to kerb
    float width = 0.f;                // along the road
    bool signalled = false;           // with a pedestrian signal tied to the junction's lights
};

// The lights of one junction: one group per approach; phases are the sets of
// approaches that have green together (bit k: the junction's approach k). The
// walking phase, with every car group red, belongs to the crossings.
struct CitySignal {
    int junction = -1;
    std::vector<uint32_t> phases;
    bool walkPhase = true;
    float cycleSeconds = 60.f;
    float yellowSeconds = 3.f;
    float allRedSeconds = 2.f;
    float walkSeconds = 8.f;
    float walkClearanceSeconds = 7.f;  // walk signal red, cars still held
    float offsetSeconds = 0.f;         // where in its cycle it starts
};

struct CityJunction {
    int node = -1;
    JunctionRule rule = JunctionRule::RightBeforeLeft;
    std::vector<glm::vec3> arms;  // unit, outwards, by increasing yaw
    std::vector<int> approaches;  // by arm; -1 where nothing comes in
    std::vector<int> exits;       // lanes leaving, by arm; -1 where nothing leaves
    std::vector<int> connectors;  // every turn through it
    std::vector<int> crossings;
    int signal = -1;
};

struct CityPlan {
    static constexpr float kRoadWidth = 9.f;     // two lanes
    static constexpr float kLaneOffset = 2.25f;  // lane centre from the centre line
    static constexpr float kPavementWidth = 3.f;
    static constexpr float kPointHeight = 1.f;  // stops and the bus stand this high
    // Crossings lie on each arm just outside the junction; the stop line is
    // just before the crossing.
    static constexpr float kCrossingOffset = kRoadWidth * 0.5f + 1.8f;
    static constexpr float kCrossingWidth = 2.6f;
    static constexpr float kStopLineSetback = kCrossingOffset + kCrossingWidth * 0.5f + 0.4f;
    static constexpr float kDeadEndSetback = 6.f;
    static constexpr float kRingSpeedLimit = 60.f;  // km/h

    std::vector<float> xs, zs;  // the street lines of the grid
    float ringRadius = 0.f;     // the ring road's bends
    std::vector<CityNode> nodes;
    std::vector<CityEdge> edges;
    std::vector<CityBlock> blocks;
    std::vector<CityStop> pickStops;  // nearest to the bus first
    std::vector<CityStop> dropStops;  // the preset first drop-off first
    CityPose busStart;
    CityPose fuelStop;
    glm::vec2 lakeMin{0.f}, lakeMax{0.f};

    std::vector<CityRoad> roads;
    std::vector<CityLane> lanes;
    std::vector<CityConnector> connectors;
    std::vector<CityApproach> approaches;
    std::vector<CityCrossing> crossings;
    std::vector<CitySignal> signals;
    std::vector<CityJunction> junctions;
    std::vector<int> junctionOfNode;  // -1 for nodes inside a road

    // Shortest road distance between two nodes (Dijkstra over the edges).
    std::vector<float> distancesFrom(int node) const;
    bool connected() const;
};

// `streetLines` street lines each way, 90 m apart; the outer ones are the ring.
CityPlan planCity(uint64_t seed, int pickCount = 8, int dropCount = 8, int streetLines = 5);

// Lays the lanes, turns, stop lines, crossings, signals and speed limits over
// the plan's streets (its nodes and edges), replacing any that were there.
// Junctions are the nodes marked so and every node that does not simply
// continue a road; ring edges form the priority road.
void planLanes(CityPlan& plan, uint64_t seed);

}  // namespace busline
