#pragma once
// Plays the missions by itself, through the same controls a player uses: it
// presses the engine, door and continue buttons and drives the bus with the
// held driving input along the route guide's route (pure pursuit on the route
// shifted into the right-hand lane, with a target speed that drops for bends
// and for the stop ahead). It sits disabled in the gameplay scene; the command
// line's --autopilot and the scenario command `autopilot on` switch it on for
// every gameplay scene loaded from then on.
//
// It also keeps the books of a long unattended run: missions completed, and
// whether each drop-off paid its reward exactly once.
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/nav/RoadGraph.h"

namespace busline {

class GameManager;

class Autopilot : public Component {
public:
    static void reflect(TypeBuilder<Autopilot>& type);

    Ref<GameManager> gameManager;
    float cruiseSpeed = 40.f;    // km/h on straight streets
    float turnSpeed = 17.f;      // km/h through a right-angle bend
    float approachSpeed = 12.f;  // km/h rolling into a stop
    float laneOffset = 2.25f;    // metres right of the road's centre line
    float stopSettle = 1.3f;     // seconds between arriving and opening the door
    float continueDelay = 2.6f;  // seconds on the level-complete panel
    float refuelBelow = 25.f;    // litres: on the way to a pick-up, call at the pump first

    std::string stage = "idle";  // what it is doing now, for logs and scripts
    int missionsCompleted = 0;   // in this scene
    int payoutMismatches = 0;

    // Across scene loads, for long runs.
    struct Totals {
        int missions = 0;
        int boardings = 0;
        int payoutsChecked = 0;
        int payoutMismatches = 0;
        long long rewardsPaid = 0;
        int stuckRecoveries = 0;
        int sceneLoads = 0;
        int refuels = 0;
        long long fuelSpent = 0;  // cash paid at the pump
    };
    static Totals& totals();
    // Whether gameplay scenes loaded from now on drive themselves.
    static void setRequested(bool on);
    static bool requested();
    // When set, a screenshot of each stage of the first mission goes there.
    static void setShotsFolder(const std::string& folder);

protected:
    void awake() override;
    void onDisable() override;
    void update() override;

private:
    enum class State { Drive, Reverse, Stopping, InSequence, Complete, Refuel };
    SceneObject* fuelStop() const;
    void drive(float dt);
    // Our own plan to the route guide's destination: the same roads, but
    // starting from the junction ahead of the bus, so that it never has to
    // turn round in a street too narrow for it.
    const std::vector<glm::vec3>& plan(SceneObject& bus, SceneObject& destination);
    void hold(float throttle, float steer, float brake);
    void setStage(const std::string& s);
    void takePendingShot();
    bool pressButtonOn(SceneObject* o);
    SceneObject* findButton(SceneObject& root, const std::string& name) const;

    State state_ = State::Drive;
    float timer_ = 0.f;
    float stuckTimer_ = 0.f;
    float engineCooldown_ = 0.f;
    bool dropping_ = false;  // the stop being served is a drop-off
    int expectedReward_ = 0;
    int cashBefore_ = 0;
    int shots_ = 0;
    std::string pendingShot_;
    double pendingShotAt_ = 0;
    bool graphBuilt_ = false;
    std::vector<glm::vec3> nodes_;
    Ref<SceneObject> plannedFor_;
    std::vector<glm::vec3> plan_;
    std::vector<std::pair<int, int>> edges_;  // the streets, between nodes_
    float reverseSteer_ = 0.f;
    int cashBeforeFuel_ = 0;
    float fuelBefore_ = 0.f;
};

}  // namespace busline
