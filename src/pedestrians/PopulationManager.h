#pragma once
// Keeps the streets around the player's vehicle populated: every frame it
// spawns walkers at path waypoints ahead of the vehicle within a ring of
// distances, removes walkers that are too far away, keeps standing persons at
// fixed spawn points and removes those that are too far away.
//
// The waypoints are indexed once in a uniform grid (again whenever a path list
// changes), so a frame visits only the waypoints within spawnRadius of the
// vehicle instead of every waypoint of the city; walkers are bucketed for the
// proximity test. The outcome is the same as visiting every waypoint in path
// order: same spawns, same removals, same random draws.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/Component.h"
#include "platform/Random.h"
#include "platform/Ref.h"

namespace busline {

class PathPeople;
class PopulationManager : public Component {
public:
    static Ref<PopulationManager> instance;

    std::vector<Ref<SceneObject>> personPrefabs;
    std::vector<Ref<SceneObject>> idlePersonPrefabs;
    Ref<SceneObject> player;
    std::vector<Ref<PathPeople>> paths;
    std::vector<Ref<SceneObject>> idleSpawnPoints;
    float spawnRadius = 10.f;
    float spawnRadiusToRemove = 15.f;
    float minSpawnDistance = 2.f;
    int maxPeople = 10;
    int maxIdlePeople = 5;
    float spawnInterval = 5.f;
    float proximityRadius = 3.f;
    float frontAngle = 45.f;
    float removeAngle = 60.f;

    void RemovePerson(Ref<SceneObject> person);
    bool IsPersonNearWaypoint(Ref<SceneObject> waypoint);

    // The game time from which a waypoint may spawn again; none (-1) for a
    // waypoint no path held when the paths were last indexed.
    double waypointTimer(const SceneObject& waypoint) const;
    // Cool-downs by waypoint number, in order of first appearance in the paths.
    const std::vector<double>& waypointTimers() const { return timers_; }
    const std::vector<Ref<SceneObject>>& walkers() const { return people; }
    const std::vector<Ref<SceneObject>>& standingPersons() const { return idlePeople; }
    // Its own random stream, started afresh from the city's seed (or seed 1 in a
    // scene without a city) at its start step.
    const RandomStream& randomStream() const { return random_; }

    // Visit every waypoint of every path each frame, as the plain form of the
    // algorithm does. For comparison in tests and benchmarks only.
    bool useReferenceSearch = false;

    // Editor debug shapes, centred on the player.
    void drawGizmos() const;

    static void reflect(TypeBuilder<PopulationManager>& type);

protected:
    void start() override;
    void update() override;
    void lateUpdate() override;
    void onDestroy() override;

private:
    struct Candidate {
        PathPeople* path;
        SceneObject* waypoint;
        glm::vec3 position;
        int timer;
    };

    void PopulateNearPlayer();
    void CleanupFarPeople();
    void PopulateIdlePeople();
    void CleanupIdlePeople();

    // Tests one waypoint and spawns a walker there when it passes.
    void trySpawnAt(const Candidate& c, const glm::vec3& playerPos, const glm::vec3& heading,
                    double now);
    bool walkerNear(const glm::vec3& waypoint);
    int timerFor(const SceneObject& waypoint, double now);

    // Waypoint index.
    bool indexOutdated() const;
    void rebuildIndex(double now);
    void gatherCandidates(const glm::vec3& playerPos);
    // Walker buckets for the proximity test, built on the first test of a frame.
    void bucketWalkers();
    int64_t walkerCell(const glm::vec3& p) const;

    RandomStream random_;
    std::vector<Ref<SceneObject>> people;
    std::vector<Ref<SceneObject>> idlePeople;
    std::vector<double> timers_;
    std::unordered_map<uint64_t, int> timerOf_;  // scene object id -> timer number

    struct IndexedWaypoint {
        Ref<SceneObject> node;
        PathPeople* path;
        glm::vec3 position;
        int timer;
    };
    std::vector<IndexedWaypoint> indexed_;  // in path order, then waypoint order
    std::vector<int> cellStart_;            // cell -> first entry in cellEntries_
    std::vector<int> cellEntries_;          // indices into indexed_, ascending per cell
    float cellSize_ = 1.f;
    float originX_ = 0.f, originZ_ = 0.f;
    int cellsX_ = 0, cellsZ_ = 0;
    uint64_t indexedRevision_ = ~uint64_t(0);
    std::vector<PathPeople*> indexedPaths_;
    std::vector<uint64_t> indexedPathVersions_;
    std::vector<int> gathered_;
    std::vector<Candidate> candidates_;

    bool walkersBucketed_ = false;
    float walkerCellSize_ = 1.f;
    std::vector<std::pair<int64_t, glm::vec3>> walkerBuckets_;  // sorted by cell
    std::vector<glm::vec3> spawnedThisFrame_;
};

}  // namespace busline
