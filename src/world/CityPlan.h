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

struct CityPlan {
    static constexpr float kRoadWidth = 9.f;     // two lanes
    static constexpr float kLaneOffset = 2.25f;  // lane centre from the centre line
    static constexpr float kPavementWidth = 3.f;
    static constexpr float kPointHeight = 1.f;  // stops and the bus stand this high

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

    // Shortest road distance between two nodes (Dijkstra over the edges).
    std::vector<float> distancesFrom(int node) const;
    bool connected() const;
};

CityPlan planCity(uint64_t seed, int pickCount = 8, int dropCount = 8);

}  // namespace busline
