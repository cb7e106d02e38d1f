#pragma once
// Plays the missions by itself, through the same controls a player uses: it
// presses the engine, door, fuel and continue buttons and drives the bus with
// the held driving input along its own route to the route guide's
// destination, planned on the guide's road graph so that it never has to
// turn round in a street too narrow for it, and followed in the right-hand
// lane. It calls at the pump when low on fuel with no one on board, and when
// the station has served already it restarts the level from the pause panel,
// as a player would, for a fresh tank. It sits disabled in the gameplay
// scene; the command line's --autopilot and the scenario command `autopilot
// on` switch it on for every gameplay scene loaded from then on.
//
// It also keeps the books of a long unattended run: missions completed, and
// whether each drop-off paid its reward exactly once.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Sequence.h"
#include "platform/nav/PathFollow.h"

namespace busline {

class GameManager;
class LineService;
class VehicleController;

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
    float refuelBelow = 25.f;    // litres: with no one on board, refuel (or restart) first

    std::string stage = "idle";  // what it is doing now, for logs and scripts
    std::string waitingFor;      // what the traffic holds it for, if anything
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
        int restarts = 0;         // levels restarted for a fresh tank
        int ranDry = 0;           // times the tank was found empty
    };
    static Totals& totals();
    // Whether gameplay scenes loaded from now on drive themselves.
    static void setRequested(bool on);
    static bool requested();
    // When set, a screenshot of each stage of the first mission goes there.
    static void setShotsFolder(const std::string& folder);
    // One line on what the autopilot of the running scene is doing (stage,
    // fuel, engine, speed, place); empty when there is none.
    static std::string status();

protected:
    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;

private:
    // The stages, as sequences.
    Sequence Play();
    Sequence Drive();
    Sequence ServeStop();
    Sequence Collect();
    Sequence Refuel();
    Sequence BackOff();
    Sequence StartAfresh(std::string why);
    // A shift on a bus line: stop to stop, into each bay, the door opened and,
    // once everyone is on and the due time has come, closed again.
    Sequence DriveLine();
    Sequence ServeLineStop();

    bool ready() const;
    VehicleController* vehicle() const;
    // Something has stopped the bus: a stop, the pump's dialogue, the
    // level-complete panel.
    bool stopped() const;
    bool fuelDialogue() const;
    bool levelComplete() const;
    // Passengers are on board from boarding until the drop-off.
    bool carrying() const;
    bool lowOnFuel() const;
    SceneObject* fuelStop() const;
    // One frame at the wheel; false when the bus is wedged and should back off.
    bool steer(float dt);
    void plan(SceneObject& destination);
    // One step along the planned path at the autopilot's speeds.
    nav::PathFollower::Command follow(const nav::Pose& pose, const VehicleController& v);
    // After a step: replans when the bus left the path; false when it has
    // pushed against something for a while without moving.
    bool stillGoing(const nav::PathFollower::Command& c, float throttle, const VehicleController& v,
                    float dt);
    void hold(float throttle, float steer, float brake);
    void setStage(const std::string& s);
    void takePendingShot();
    bool pressButtonOn(SceneObject* o);
    SceneObject* findButton(SceneObject& root, const std::string& name) const;
    // The line shift's bus at the wheel towards `bay`, stopping with the bus
    // where the bay wants it; false when wedged.
    bool steerToBay(SceneObject& bay, float dt);
    bool standingInBay(const SceneObject& bay) const;
    std::vector<glm::vec3> routeIntoBay(const SceneObject& bay) const;
    VehicleController* lineVehicle() const;
    // Whether the gameplay controller runs (not in a timetable trial).
    bool controllerRunning() const;
    void setLineDoor(bool open);

    nav::PathFollower follower_;
    Ref<SceneObject> plannedFor_;
    float stuckTimer_ = 0.f;
    float closeWaitSeconds_ = 0.f;
    float walkerWaitSeconds_ = 0.f;
    float edgePastSeconds_ = 0.f;
    float engineCooldown_ = 0.f;
    float lastSteer_ = 0.f;
    bool dropping_ = false;  // the stop being served is a drop-off
    int expectedReward_ = 0;
    int cashBefore_ = 0;
    long long finesBefore_ = 0;  // fines taken before the stop, for its books
    int shots_ = 0;
    std::string pendingShot_;
    double pendingShotAt_ = 0;
    Ref<LineService> line_;
    bool bayStopAsked_ = false;
    float lastRemaining_ = 1e9f;
    float lineThrottle_ = 0.f;
    float lineBrake_ = 0.f;
};

}  // namespace busline
