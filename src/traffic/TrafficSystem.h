#pragma once
// The gameplay scene's traffic: cars on the city's lanes around the bus, the
// lights of its junctions, and the people on its crossings, all run by one
// TrafficSimulation over the city plan's lane network.
//
// Cars are copies of the scene's car templates, made out of the camera's
// view on a lane between `spawnNearest` and `spawnFarthest` metres from the
// bus, at most `maxCars` at once, and taken away beyond `removeBeyond`; so a
// frame costs what the cars near the bus cost, whatever the size of the city.
// Each is a kinematic body the simulation moves, so the bus meets it as a
// solid; one the bus runs into stands with its hazard lights on for
// `hitStandSeconds` and drives on. The bus and the walkers are what the cars
// must not drive into, and the walkers ask it before they step onto a
// crossing.
//
// It also advises a driver following a path through the city (the
// autopilot): where to be stopped (a red light, someone on a crossing, a car
// standing ahead, a junction it must not block) and how fast it may go behind
// the car ahead.
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "pedestrians/CrossingGate.h"
#include "platform/Component.h"
#include "platform/Ref.h"
#include "traffic/TrafficSimulation.h"

namespace busline {

class CityGenerator;
class Scene;
class TrafficCar;
class TrafficLight;

class TrafficSystem : public Component, public CrossingGate {
public:
    static void reflect(TypeBuilder<TrafficSystem>& type);
    // The scene's running traffic, or null. A scene has one: a system added
    // to a scene that already runs one takes over from it, the earlier one's
    // cars going with it. One switched off takes its cars away and advises
    // no one.
    static TrafficSystem* of(const Scene& scene);

    int maxCars = 40;
    float cycleSeconds = 60.f;  // lights the scene data does not time itself
    std::vector<Ref<SceneObject>> carTemplates;
    float spawnNearest = 35.f;
    float spawnFarthest = 240.f;
    float removeBeyond = 270.f;
    float hitStandSeconds = 10.f;
    Ref<CityGenerator> city;  // the scene's one when not set
    Ref<SceneObject> bus;
    float busLength = 11.7f;
    float busWidth = 2.6f;
    // Cars' headlights, for whatever keeps the time of day.
    bool headlights = false;
    // Bus priority at the lights: a light the bus nears holds its green for
    // up to `priorityHoldSeconds` until the bus is through, or ends another
    // approach's green once it has shown its minimum (at most once a cycle),
    // so the bus's green comes after the yellow and all-red; a walking phase
    // no one is waiting for or walking in is passed over for it.
    bool busPriority = true;
    float priorityReach = 120.f;  // metres before the stop line
    float priorityHoldSeconds = 10.f;
    int priorityHolds = 0;        // greens held for the bus since the scene started
    int priorityEarlyGreens = 0;  // greens ended early for it
    int priorityWalksPassed = 0;  // walking phases with no one to walk passed over

    std::vector<Ref<SceneObject>> cars;  // in the order they were made
    Ref<SceneObject> placed;             // the last car PlaceCar put down
    int carsMade = 0;
    int carsRemoved = 0;
    int carsLost = 0;     // taken away because no lane went on
    int carsGivenUp = 0;  // taken away standing before the bus in its way
    int busHits = 0;      // cars the bus ran into since the scene started
    float lastHitKmh = 0.f;

    // For scripts and tests: a car `metres` before the stop line of the
    // junction's approach (both by their numbers in the city plan), and a
    // walker setting out over the crossing of one of the junction's arms.
    void PlaceCar(int junction, int approach, float metres);
    void PlaceWalker(int junction, int arm);

    const TrafficNetwork* network() const { return network_.get(); }
    TrafficNetwork* network() { return network_.get(); }
    TrafficSimulation* simulation() { return sim_.get(); }
    const TrafficSimulation* simulation() const { return sim_.get(); }
    const std::vector<Ref<TrafficLight>>& lights() const { return lights_; }
    // The scene object of a simulated car.
    SceneObject* carObject(int id) const;

    struct Advice {
        float stopIn = -1.f;  // metres ahead along the path to be stopped at; < 0 none
        float speedCap = std::numeric_limits<float>::infinity();  // km/h
        std::string why;                                          // what stops or slows it
        // A car just ahead stands because the bus is in its way: one of them
        // has to back off.
        bool standoff = false;
    };
    // For the bus, `halfLength` long each way from `position`, heading along
    // `path` (points on the ground in driving order) at `speedKmh`; with
    // `ridersStanding` it brakes early for what it would otherwise stop for
    // with a jolt. At a
    // junction it waits until no car holds a turn across its way, then holds
    // its own turn, so that cars wait for it.
    Advice adviseDriver(const std::vector<glm::vec3>& path, const glm::vec3& position,
                        float speedKmh, float halfLength, bool ridersStanding = false);
    // A way through the city (the bus's route, in its lane) that turns left at
    // junctions by the lanes' own turns rather than by the corner where the
    // lanes' lines meet, which lies across the oncoming lane's stop line.
    std::vector<glm::vec3> followLanes(const std::vector<glm::vec3>& path) const;
    // Whether the bus may back `metres` without meeting a car.
    bool clearBehind(float metres) const;
    // The bus has to back `metres` (wedged at a corner, or out of a
    // standoff) with a car in the way: one that has stood there for it a
    // while gives way, as otherwise each would wait for the other for good.
    void askRoomBehind(float metres);
    // The turn through a junction the bus holds, or -1.
    int busTurn() const { return busTurn_; }

    // CrossingGate.
    int crossingOn(const glm::vec3& from, const glm::vec3& to) const override;
    bool mayCross(int crossing, float seconds) const override;

protected:
    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void update() override;
    void onDisable() override;
    void onDestroy() override;

private:
    // Everything of a car's state its pose depends on.
    struct PoseInputs {
        int path = -1, previousPath = -1, passLane = -1;
        float s = 0.f, length = 0.f, passFrom = 0.f, passBack = 0.f, passShift = 0.f,
              passSide = 0.f;
        static PoseInputs of(const TrafficCarState& car) {
            return {car.path,     car.previousPath, car.passLane,  car.s,       car.length,
                    car.passFrom, car.passBack,     car.passShift, car.passSide};
        }
        // Bit for bit: equal inputs give equal poses.
        bool same(const PoseInputs& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
    };
    static_assert(sizeof(PoseInputs) == 9 * 4, "compared bit for bit: no padding");
    struct Live {
        Ref<SceneObject> object;
        TrafficCar* car = nullptr;
        bool touching = false;  // the bus against it in the last step
        bool solid = true;      // its body and collider in the physics world
        // The pose its object was last put in, and the object's transform
        // version then: while neither changes, it stands where it was put.
        glm::vec3 placedAt{0.f}, placedForward{0.f};
        uint64_t placedVersion = 0;
        int holdShown = -1;  // the hold its car's `hold` names, -1 before the first
        // The car's pose and what it was worked out from: a car standing, or
        // not moved since it was placed, has the same pose.
        TrafficPose pose;
        PoseInputs posedFrom;
        bool posed = false;
    };
    const TrafficPose& poseOf(Live& live, const TrafficCarState& state) const;

    bool build();
    void buildLights();
    SceneObject* busObject() const;
    // Where the bus's front is along a turn (below 0 before it) and how far
    // beside it; false when the turn does not go its way.
    bool frontOnTurn(int turn, float& along, float& beside) const;
    void trackBusTurn();
    // The turn out of `lane` a way takes that crosses its stop line `line`
    // metres along; -1 when none goes its way.
    int turnAlong(const Polyline& way, int lane, float line) const;
    bool busBlocksCrossing(int crossing, float seconds) const;
    // Whether the car is within `metres` behind the bus, or beside its body.
    bool inRoomBehind(const TrafficCarState& car, float metres) const;
    bool carNearTurn(int turn) const;
    void feedSimulation();
    void givePriority(float dt);
    // Someone waits at, or walks on, one of the signal's crossings.
    bool walkWanted(int signal) const;
    void checkHits();
    void giveUpStandoffs();
    void place();
    // Puts the car's body and colliders in the physics world when it is near
    // the bus, and takes them out when it is not.
    void keepSolidNear(Live& live, const glm::vec3& centre);
    void spawn();
    void removeFar();
    SceneObject* makeCar(int id, int templateIndex);
    int pickTemplate();
    bool seen(const glm::vec3& at) const;
    void forget(int id, bool destroy);
    void removeAllCars();

    std::unique_ptr<TrafficNetwork> network_;
    std::unique_ptr<TrafficSimulation> sim_;
    std::unordered_map<int, Live> live_;  // by simulated car id
    std::vector<Ref<TrafficLight>> lights_;
    std::vector<TrafficObstacle> obstacles_;
    std::vector<TrafficPedestrian> people_;
    uint64_t random_ = 0x5EED;
    int busTurn_ = -1;
    float giveWaySeconds_ = 0.f;
    float roomAskedAt_ = -1e9f;  // simulation time the bus last asked to back
    float roomAsked_ = 0.f;      // how far
    bool busHeldByRed_ = false;
    std::vector<float> heldFor_;               // by signal: seconds its green was held this round
    std::vector<float> endedEarlyAt_;          // by signal: simulation time of its last early end
    mutable std::vector<float> askedToCross_;  // by crossing: when a walker last asked
    // The way ahead of the bus as its driver last asked for advice, from the
    // bus's centre, and the frame it was asked in.
    std::vector<glm::vec3> busWay_;
    uint64_t busWayFrame_ = 0;
    bool built_ = false;
};

}  // namespace busline
