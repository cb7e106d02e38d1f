/*
 * Gathers in one component the scene references, tuning values and run state that its button
 * handlers, per-frame hook and Sequence routines share. The handlers are public, while the
 * lifecycle hooks are protected and the steps behind them private. MarkerGuide reads Bus and
 * routeGuide from outside on each of its updates, so a change to either field also changes which
 * markers the player sees.
 */
#pragma once
// The gameplay scene's controller: the bus, the camera framing, the HUD, the
// driving aids (speed limiter, automatic throttle, control scheme, wipers), the
// pick-up and drop-off cycle, and pause, restart and home.
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Sequence.h"

namespace busline {

// Declarations are enough for the Ref fields below; a file that reaches through one needs the full
// header, as MarkerGuide.cpp does for routeGuide->destination.
class AudioSource;
class Camera;
class PedalButton;
class RouteGuide;
class Text;
class VehicleController;
class GameManager : public Component {
public:
    static Ref<GameManager> Instance;

    std::vector<Ref<SceneObject>> Buses;
    // MarkerGuide looks for a VehicleController on this object to read the fuel; while the
    // reference is empty it treats the tank as not low.
    Ref<SceneObject> Bus;
    Ref<RouteGuide> routeGuide;
    Ref<SceneObject> RainParticlesCamera;
    Ref<SceneObject> CutsceneBoundry;
    Ref<AudioSource> ChissSound;
    std::vector<Ref<SceneObject>> PickPooints;
    std::vector<Ref<SceneObject>> DropPoints;
    Ref<Camera> cam;
    Ref<SceneObject> ChaseCam;
    Ref<SceneObject> ControlBtns;
    Ref<SceneObject> StartEngineBtn;
    Ref<SceneObject> SpeedoMeter;
    Ref<SceneObject> Drag;
    bool Picking = false;
    bool Dropping = false;
    Ref<SceneObject> FuelPanel;
    Ref<SceneObject> TurnEngineOffInstruction;
    Ref<SceneObject> Completepanel;
    Ref<SceneObject> PausePanel;
    Ref<SceneObject> DoorOpenBTn;
    Ref<SceneObject> DoorCloseBTn;
    std::vector<Ref<SceneObject>> Loadings;

    // The defaults line up: 70 + 5 × 10 = 120 and 70 − 10 = 60, so both limits lie a whole number
    // of increments from the initial value.
    float speedIncrement = 10.f;
    float initialMaxSpeed = 70.f;
    float MaxSpeed = 120.f;
    float MinSpeed = 60.f;
    float MinFunctionalSpeed = 50.f;
    Ref<Text> speedText;
    Ref<PedalButton> racebtn;
    Ref<PedalButton> brakebtn;
    bool Speedincrease = false;
    bool Speeddecrease = false;
    Ref<SceneObject> SpeedContollerMeter;
    Ref<SceneObject> Speedbtn;

    // Speed limiter and control scheme.
    void IncreasingSpeedtrue();
    void DecreasingSpeedtrue();
    void Buttens();
    void Tilt();
    void Steering();
    void changecontrol();
    void WhiperOn();
    void WhiperOff();

    // Door and level-complete buttons.
    void OpenDoor();
    void CloseDoor();
    void ContinueGame();

    // Pause panel and scene exits.
    void PauseBtn();
    void ResumeBtn();
    void restartBtn();
    void HomeBtn();
    void ShowRandomLoadingPanel();
    void HideAllLoadingPanels();
    void StartLoadingProcess();

    static void reflect(TypeBuilder<GameManager>& type);

protected:
    void awake() override;
    void start() override;
    void update() override;

private:
    void SetGraphicsSettings();
    void UpdateSpeedUI();
    void IncreasingSpeed();
    void DecrementSpeed();
    void applySpeedLimit();
    // Takes the flag by non-const reference, so a call can change the caller's own bool.
    void holdThrottle(bool& flag);

    Sequence PickPassenger();
    Sequence DropPassenger();
    void AssignPickUp();
    void AssignDropOff();
    void DeactivateAllPickPoints();
    void DeactivateAllDropPointsAndActivatingPick();
    void ActivateAllChildren(SceneObject& parent);

    Sequence Restart();
    Sequence Home();
    Sequence LoadingProcess();

    int clickcounter = 0;
    // Holds 0, below MinSpeed, until it is assigned; it does not begin at initialMaxSpeed.
    float currentMaxSpeed = 0.f;
    Ref<VehicleController> busController;
};

}  // namespace busline
