/*
 * Runs the mission loop of the gameplay scene: drive to a pick point, board, drive to a drop
 * point, get paid, and start again. The Picking and Dropping flags decide what opening the door
 * does, and each starts a timed sequence that takes the bus from the player and routes to the next
 * point at its end. The per-frame update reads the same flags, leaving the camera to a running
 * sequence and resetting it otherwise. The rest serves buttons: the speed limiter, control scheme,
 * wipers, pause, and the loading screens shown before a scene change.
 */
#include "gameplay/GameManager.h"

#include <cstdio>

#include "core/Require.h"
#include "core/SceneNames.h"
#include "core/SettingsKeys.h"
#include "economy/Coin_Counter.h"
#include "gameplay/DropPassengerData.h"
#include "gameplay/PIckPassengerData.h"
#include "gameplay/Player.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "platform/ads/AdFacade.h"
#include "platform/anim/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/device/Device.h"
#include "platform/graphics/Graphics.h"
#include "platform/nav/RouteGuide.h"
#include "platform/physics/RigidBody.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/ChaseCamera.h"
#include "platform/vehicle/ControlMode.h"
#include "platform/vehicle/PedalButton.h"
#include "platform/vehicle/VehicleController.h"

namespace busline {

// Set in awake() by the first manager to wake; the fuel and engine buttons reach the bus through
// it.
Ref<GameManager> GameManager::Instance;

namespace {

// The highlight is the button's own Animator being enabled, so a button passed here must carry
// one.
void showAttention(const Ref<SceneObject>& button, bool on) {
    requireComponent<Animator>(button).setEnabled(on);
}

// Sets all four framing values together, so a close-up leaves no orbit or distance behind when the
// normal view returns.
void frameCamera(ChaseCamera& camera, float orbitX, float orbitY, float distance, float height) {
    camera.orbitX = orbitX;
    camera.orbitY = orbitY;
    camera.distance = distance;
    camera.height = height;
}

}  // namespace

// ---- lifecycle ---------------------------------------------------------------

void GameManager::awake() {
    // A second manager removes its own object and returns before touching Instance, so the first
    // one stays in charge.
    if (Instance && Instance.get() != this) {
        scene().destroy(gameObject());
        return;
    }
    Instance = Ref<GameManager>(this);
}

void GameManager::start() {
    // A pause or the water reset may have left both at 0 in the previous scene.
    Time::setTimeScale(1);
    AudioListener::setVolume(1);

    // The first entry is the bus in play. The index is checked, so an empty list fails here and
    // not later in the frame loop, which uses the cached controller without a test.
    Bus = Buses.at(0);
    busController = Ref<VehicleController>(&requireComponent<VehicleController>(Bus));

    SetGraphicsSettings();

    // The bus keeps its own configured top speed until the limiter is first used.
    currentMaxSpeed = initialMaxSpeed - speedIncrement;

    // ContinueGame, Restart and Home hide only banner 2, the one raised on the level-complete
    // panel; these two are left alone.
    AdFacade::Instance->ShowBanner(0);
    AdFacade::Instance->ShowBanner(1);
}

// Picks the quality level and view distance from the device's memory. For example, 2000 MB keeps
// level 0 and 180, 3000 MB gives level 1 and 210, and 8000 MB gives level 2 and 220.
void GameManager::SetGraphicsSettings() {
    Application::setTargetFrameRate(60);
    const int memoryMB = Device::systemMemoryMB();
    int quality = 0;
    float farClip = 180.f;
    if (memoryMB >= 6000) {
        quality = 2;
        farClip = 220.f;
    } else if (memoryMB >= 2051 && memoryMB <= 4999) {
        quality = 1;
        farClip = 210.f;
    }
    QualitySettings::setLevel(quality, true);
    cam->farClip = farClip;
}

void GameManager::update() {
    UpdateSpeedUI();

    // The boarding and alighting sequences hold their own close-up while a stop
    // is in progress.
    if (!Picking && !Dropping) {
        // Height and distance are rewritten every frame outside a stop, so a value set elsewhere
        // does not last. The orbit angles are not touched here; the sequences put them back to 0
        // themselves.
        ChaseCamera& camera = requireComponent<ChaseCamera>(ChaseCam);
        camera.height = 4.f;
        camera.distance = 12.f;
        showAttention(DoorCloseBTn, true);
        showAttention(DoorOpenBTn, false);
    } else {
        // During a stop the highlight moves to the open button, because opening the door is what
        // starts the boarding or alighting sequence.
        showAttention(DoorCloseBTn, false);
        showAttention(DoorOpenBTn, true);
    }

    const float speed = busController->speed();
    if (speed > MinSpeed) {
        Speedbtn->setActive(true);
    } else {
        // Slow driving hides both the limiter button and its panel, while driving faster brings
        // back only the button.
        SpeedContollerMeter->setActive(false);
        Speedbtn->setActive(false);
    }

    // Runs after the input handling of the limiter buttons has set the flags; each flag is passed
    // by reference so that the step can clear it.
    holdThrottle(Speedincrease);
    holdThrottle(Speeddecrease);
}

// Draws attention to the start button for as long as the engine is off.
void GameManager::UpdateSpeedUI() {
    showAttention(StartEngineBtn, !busController->engineRunning());
}

// Both limiter buttons hold the throttle, never the brake: the limit itself caps
// the speed while the pedal is down.
void GameManager::holdThrottle(bool& flag) {
    // A raised flag keeps the throttle pressed frame after frame until the bus falls below
    // MinFunctionalSpeed. Then both pedals are let go and the flag is cleared, so the release
    // happens once and the player's own pedal input is not overwritten afterwards.
    if (!flag) return;
    if (busController->speed() < MinFunctionalSpeed) {
        racebtn->setPressed(false);
        brakebtn->setPressed(false);
        flag = false;
    } else {
        racebtn->setPressed(true);
    }
}

// ---- speed limiter -----------------------------------------------------------

void GameManager::IncreasingSpeedtrue() {
    IncreasingSpeed();
}
void GameManager::DecreasingSpeedtrue() {
    DecrementSpeed();
}

// Raises the limit by one step and keeps the throttle held. Below MinFunctionalSpeed the flag is
// taken back at once and the limit stays as it was.
void GameManager::IncreasingSpeed() {
    Speedincrease = true;
    if (busController->speed() < MinFunctionalSpeed) {
        Speedincrease = false;
        return;
    }
    // Since the limit starts one step under initialMaxSpeed, the first press applies exactly that
    // speed: with 60 and a step of 10, the limit goes from 50 to 60. The test looks at the limit
    // before the step, so no press raises it once it has reached MaxSpeed.
    if (currentMaxSpeed < MaxSpeed) {
        currentMaxSpeed += speedIncrement;
        applySpeedLimit();
    }
}

void GameManager::DecrementSpeed() {
    Speeddecrease = true;
    // Too slow: the next frame's throttle step lets go of both pedals.
    if (busController->speed() < MinFunctionalSpeed) return;
    // A first press here, before any increase, lands two steps under initialMaxSpeed: with 60 and
    // a step of 10, the stored 50 becomes 40.
    if (currentMaxSpeed > MinSpeed) {
        currentMaxSpeed -= speedIncrement;
        applySpeedLimit();
    }
}

// The one place where the stored limit reaches the bus, so the number on the label and the limit
// in force change together. The label is optional and shows the limit rounded to a whole number.
void GameManager::applySpeedLimit() {
    busController->maxSpeed = currentMaxSpeed;
    if (Text* label = speedText.get()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", double(currentMaxSpeed));
        label->text = buf;
    }
}

// ---- control scheme and wipers -------------------------------------------------

void GameManager::Buttens() {
    VehicleSettings::setControlMode(ControlMode::Buttons);
}
void GameManager::Tilt() {
    VehicleSettings::setControlMode(ControlMode::Tilt);
}
void GameManager::Steering() {
    VehicleSettings::setControlMode(ControlMode::SteeringWheel);
}

// Steps through the schemes in a fixed order, buttons, tilt, wheel, then buttons again. The
// counter holds the scheme the next press will choose: 0 selects buttons and becomes 1, while 2
// selects the wheel and returns to 0. Choosing a scheme directly through its own method does not
// move the counter.
void GameManager::changecontrol() {
    const int pressed = clickcounter;
    clickcounter = pressed + 1;
    if (pressed == 0) {
        Buttens();
    } else if (pressed == 1) {
        Tilt();
    } else if (pressed == 2) {
        Steering();
        clickcounter = 0;
    }
}

// The wipers' animator belongs to the Player component on the bus, and its parameter name must
// match this spelling exactly.
void GameManager::WhiperOn() {
    requireComponent<Player>(Bus).Whipers->SetBool("Whiper", true);
}
void GameManager::WhiperOff() {
    requireComponent<Player>(Bus).Whipers->SetBool("Whiper", false);
}

// ---- door and missions -------------------------------------------------------

void GameManager::OpenDoor() {
    ChissSound->Play();
    requireComponent<Player>(Bus).Door->SetBool("Open", true);
    DoorOpenBTn->setActive(false);
    DoorCloseBTn->setActive(true);
    // With neither flag set, the door simply opens. The sequences hide the close button, so the
    // door cannot be shut from it while passengers are walking.
    if (Picking) startSequence(PickPassenger());
    if (Dropping) startSequence(DropPassenger());
}

// Leaves Picking and Dropping alone; only the sequences clear them when their stop is finished.
void GameManager::CloseDoor() {
    requireComponent<Player>(Bus).Door->SetBool("Open", false);
    DoorOpenBTn->setActive(true);
    DoorCloseBTn->setActive(false);
    ChissSound->Play();
}

// Boards the waiting passengers on fixed timings: 1.5 + 1.5 + 15 + 1.5 + 1.5 = 21 seconds. Nothing
// checks that the walkers have arrived, so a longer walk animation needs a longer third wait.
// Expects the bus's currentPassenger to be set to the pick point before the door opens.
Sequence GameManager::PickPassenger() {
    // Held as references that read absent if the bus goes with its scene.
    const Ref<Player> player(&requireComponent<Player>(Bus));
    const Ref<RigidBody> body(&requireComponent<RigidBody>(Bus));
    const Ref<ChaseCamera> camera(&requireComponent<ChaseCamera>(ChaseCam));

    // 1. Close-up on the door while the passengers board.
    DoorCloseBTn->setActive(false);
    // A kinematic body ignores forces, which keeps the bus still under the walkers until the
    // sequence releases it.
    body->setKinematic(true);
    ControlBtns->setActive(false);
    StartEngineBtn->setActive(false);
    SpeedoMeter->setActive(false);
    Drag->setActive(false);
    // This view holds only while Picking is true, as update() rewrites height and distance
    // otherwise.
    frameCamera(*camera, -160.f, -8.f, 10.f, 2.5f);
    co_await wait(1.5);

    // 2.
    CutsceneBoundry->setActive(true);
    co_await wait(1.5);

    // 3. The boarding group starts walking into the bus.
    const Ref<SceneObject> pickPoint = player->currentPassenger;
    const Ref<PIckPassengerData> stop(&requireComponent<PIckPassengerData>(pickPoint));
    // The walking group takes the place of the idle one, so the same people are not seen twice.
    stop->PickPassengers->setActive(true);
    stop->IdlePersons->setActive(false);
    co_await wait(15);

    // 4.
    frameCamera(*camera, 0.f, 0.f, 12.f, 4.f);
    co_await wait(1.5);

    // 5.
    CutsceneBoundry->setActive(false);
    co_await wait(1.5);

    // 6. Hand the bus back and route to a drop point.
    Picking = false;
    body->setDrag(0.01f);
    Drag->setActive(true);
    ControlBtns->setActive(true);
    StartEngineBtn->setActive(true);
    SpeedoMeter->setActive(true);

    // Ready the point for its next visit: everything under it shown again,
    // including the walkers that hid themselves on reaching the door.
    pickPoint->setActive(false);
    ActivateAllChildren(*pickPoint);
    // Must follow ActivateAllChildren, which has just shown both groups; the other way round, the
    // walkers would already be visible on the next visit.
    stop->PickPassengers->setActive(false);
    stop->IdlePersons->setActive(true);

    body->setInterpolate(true);
    body->setKinematic(false);
    DoorCloseBTn->setActive(true);
    // With passengers on board no pick point stays active; they come back after the drop-off.
    DeactivateAllPickPoints();
    AssignDropOff();
}

// Lets the passengers out on fixed timings, 0.1 + 1.5 + 1.5 + 16 = 19.1 seconds, then pays and
// sets up the next pick-up. The driving controls stay hidden at the end, and ContinueGame brings
// them back.
Sequence GameManager::DropPassenger() {
    // Held as references that read absent if the bus goes with its scene.
    const Ref<Player> player(&requireComponent<Player>(Bus));
    const Ref<RigidBody> body(&requireComponent<RigidBody>(Bus));
    const Ref<ChaseCamera> camera(&requireComponent<ChaseCamera>(ChaseCam));

    // 1.
    co_await wait(0.1);

    // 2. Close-up on the door while the passengers leave.
    DoorCloseBTn->setActive(false);
    body->setKinematic(true);
    ControlBtns->setActive(false);
    StartEngineBtn->setActive(false);
    SpeedoMeter->setActive(false);
    frameCamera(*camera, -150.f, -8.f, 10.f, 2.5f);
    Drag->setActive(false);
    co_await wait(1.5);

    // 3.
    CutsceneBoundry->setActive(true);
    co_await wait(1.5);

    // 4. The passengers walk out.
    const Ref<SceneObject> dropPoint = player->dropOffPoint;
    // The point is held in a local because the bus's own reference is cleared before the sequence
    // ends.
    const Ref<DropPassengerData> stop(&requireComponent<DropPassengerData>(dropPoint));
    stop->PassengerDrop->setActive(true);
    // The seated passengers vanish as the walking ones appear, so they seem to be the same people.
    player->SitPassenger->setActive(false);
    co_await wait(16);

    // 5. Level complete.
    CutsceneBoundry->setActive(false);
    frameCamera(*camera, 0.f, 0.f, 12.f, 4.f);
    body->setKinematic(false);
    Dropping = false;

    // Read once from the drop point, so the coin addition and both displays get the same figure.
    const int reward = stop->LeveReward;
    Coin_Counter& counter = Coin_Counter::Instance.require();
    counter.StartCoinAddition(reward);
    counter.ShowMissionReward(reward);
    counter.ShowTotalReward(reward);

    Completepanel->setActive(true);
    AdFacade::Instance->ShowBanner(2);
    AdFacade::Instance->ShowInterstitial();

    dropPoint->setActive(false);
    // Resets the point for its next visit by child position, so the order of its first two
    // children in the scene matters.
    requireChild(*dropPoint, 0).setActive(true);
    requireChild(*dropPoint, 1).setActive(false);
    body->setInterpolate(true);
    DeactivateAllDropPointsAndActivatingPick();

    // Clears the finished trip before the next is assigned, so neither the bus nor the route guide
    // still refers to the old points.
    player->currentPassenger = nullptr;
    player->dropOffPoint = nullptr;
    routeGuide->setDestination(nullptr);
    AssignPickUp();
}

// Gives back what DropPassenger hid. The route to the next pick point is already running by now,
// so only the panel, the controls and the drag need changing.
void GameManager::ContinueGame() {
    Completepanel->setActive(false);
    ControlBtns->setActive(true);
    StartEngineBtn->setActive(true);
    SpeedoMeter->setActive(true);
    DoorCloseBTn->setActive(true);
    Drag->setActive(true);
    requireComponent<RigidBody>(Bus).setDrag(0.01f);
    AdFacade::Instance->HideBanner(2);
}

void GameManager::AssignPickUp() {
    // May draw the point just served.
    const int index = Random::range(0, int(PickPooints.size()));
    // The draw relies on the range leaving out its upper end: three points give 0, 1 or 2. At
    // least one pick point is needed, as the checked access fails on an empty list.
    routeGuide->setDestination(PickPooints.at(size_t(index)).get());
    routeGuide->StartRoute();
}

void GameManager::AssignDropOff() {
    Player& player = requireComponent<Player>(Bus);
    SettingsStore& store = SettingsStore::current();
    // The flag is kept in the settings store, so later sessions go straight to the random choice.
    // If DropPoints is empty, the point already on the bus is used and must be set.
    if (store.getInt(SettingsKeys::FirstDropAssigned, 0) != 0) {
        if (!DropPoints.empty()) {
            const int index = Random::range(0, int(DropPoints.size()));
            player.dropOffPoint = DropPoints[size_t(index)];
            Log::info("Drop-off assigned: " + player.dropOffPoint->name());
        }
        player.dropOffPoint->setActive(true);
        routeGuide->setDestination(player.dropOffPoint.get());
        routeGuide->StartRoute();
    } else {
        // The very first drop-off on a device goes to the point preset on the bus.
        routeGuide->setDestination(player.dropOffPoint.get());
        player.dropOffPoint->setActive(true);
        routeGuide->StartRoute();
        // Written once the preset point is shown and its route started, so later assignments take
        // the other branch.
        store.setInt(SettingsKeys::FirstDropAssigned, 1);
    }
}

void GameManager::DeactivateAllPickPoints() {
    for (auto& point : PickPooints) point->setActive(false);
}

// Puts the scene back into its looking-for-passengers state, the reverse of what boarding left:
// every pick point active, every drop point hidden.
void GameManager::DeactivateAllDropPointsAndActivatingPick() {
    for (auto& point : PickPooints) point->setActive(true);
    for (auto& point : DropPoints) point->setActive(false);
}

void GameManager::ActivateAllChildren(SceneObject& parent) {
    // Copied: showing a child may run components that change the hierarchy.
    const std::vector<SceneObject*> children = parent.children();
    // Works down through all levels below the parent, but does not show the parent itself.
    for (SceneObject* child : children) {
        child->setActive(true);
        ActivateAllChildren(*child);
    }
}

// ---- pause, restart and home -------------------------------------------------

void GameManager::PauseBtn() {
    // Freezes game time and silences the sound together; ResumeBtn undoes both, and start() does
    // so when the scene is loaded again.
    Time::setTimeScale(0);
    AudioListener::setVolume(0);
    PausePanel->setActive(true);
}

void GameManager::ResumeBtn() {
    PausePanel->setActive(false);
    AudioListener::setVolume(1);
    Time::setTimeScale(1);
}

void GameManager::restartBtn() {
    startSequence(Restart());
}
void GameManager::HomeBtn() {
    startSequence(Home());
}

// The load comes after 2.5 seconds, while LoadingProcess hides the panels only after 3, so the
// loading screen still covers the game at the change. Shortening that sequence below this wait
// would uncover the scene early.
Sequence GameManager::Restart() {
    StartLoadingProcess();
    AdFacade::Instance->HideBanner(2);
    co_await wait(2.5);
    SceneManager::LoadScene(SceneNames::GamePlay);
}

// Follows the same timing as Restart and differs only in the scene it loads.
Sequence GameManager::Home() {
    StartLoadingProcess();
    AdFacade::Instance->HideBanner(2);
    co_await wait(2.5);
    SceneManager::LoadScene(SceneNames::MainMenu);
}

void GameManager::StartLoadingProcess() {
    // These buttons can be pressed from the pause panel, where the time scale is 0, so time is set
    // running again before the timed sequence starts.
    Time::setTimeScale(1);
    ShowRandomLoadingPanel();
    startSequence(LoadingProcess());
}

void GameManager::ShowRandomLoadingPanel() {
    // Hiding the whole set first leaves just the drawn panel visible, even if an earlier one was
    // still up.
    HideAllLoadingPanels();
    const int index = Random::range(0, int(Loadings.size()));
    Loadings.at(size_t(index))->setActive(true);
}

void GameManager::HideAllLoadingPanels() {
    for (auto& panel : Loadings) panel->setActive(false);
}

// Runs alongside the sequence that loads the scene and clears the panels after 1.5 + 1.5 = 3
// seconds.
Sequence GameManager::LoadingProcess() {
    co_await wait(1.5);
    co_await wait(1.5);
    HideAllLoadingPanels();
}

// ---- registration ------------------------------------------------------------

BUSLINE_REGISTER(GameManager) {
    // Scene references and tuning values are registered as fields, and values the code works out
    // while running, such as currentMaxSpeed, as read-only. The ops are the actions for buttons
    // and scripts; the boarding and alighting sequences are left out, since they are reached
    // through OpenDoor.
    type.getter(BUSLINE_MEMBER(Instance))
        .field(BUSLINE_MEMBER(Buses))
        .field(BUSLINE_MEMBER(Bus))
        .field(BUSLINE_MEMBER(routeGuide))
        .field(BUSLINE_MEMBER(RainParticlesCamera))
        .field(BUSLINE_MEMBER(CutsceneBoundry))
        .field(BUSLINE_MEMBER(ChissSound))
        .field(BUSLINE_MEMBER(PickPooints))
        .field(BUSLINE_MEMBER(DropPoints))
        .field(BUSLINE_MEMBER(cam))
        .field(BUSLINE_MEMBER(ChaseCam))
        .field(BUSLINE_MEMBER(ControlBtns))
        .field(BUSLINE_MEMBER(StartEngineBtn))
        .field(BUSLINE_MEMBER(SpeedoMeter))
        .field(BUSLINE_MEMBER(Drag))
        .field(BUSLINE_MEMBER(Picking))
        .field(BUSLINE_MEMBER(Dropping))
        .field(BUSLINE_MEMBER(FuelPanel))
        .field(BUSLINE_MEMBER(TurnEngineOffInstruction))
        .field(BUSLINE_MEMBER(Completepanel))
        .field(BUSLINE_MEMBER(PausePanel))
        .field(BUSLINE_MEMBER(DoorOpenBTn))
        .field(BUSLINE_MEMBER(DoorCloseBTn))
        .field(BUSLINE_MEMBER(Loadings))
        .readOnly(BUSLINE_MEMBER(clickcounter))
        .field(BUSLINE_MEMBER(speedIncrement))
        .field(BUSLINE_MEMBER(initialMaxSpeed))
        .field(BUSLINE_MEMBER(MaxSpeed))
        .field(BUSLINE_MEMBER(MinSpeed))
        .field(BUSLINE_MEMBER(MinFunctionalSpeed))
        .field(BUSLINE_MEMBER(speedText))
        .field(BUSLINE_MEMBER(racebtn))
        .field(BUSLINE_MEMBER(brakebtn))
        .field(BUSLINE_MEMBER(Speedincrease))
        .field(BUSLINE_MEMBER(Speeddecrease))
        .field(BUSLINE_MEMBER(SpeedContollerMeter))
        .field(BUSLINE_MEMBER(Speedbtn))
        .readOnly(BUSLINE_MEMBER(currentMaxSpeed))
        .readOnly(BUSLINE_MEMBER(busController))
        .op(BUSLINE_MEMBER(IncreasingSpeedtrue))
        .op(BUSLINE_MEMBER(DecreasingSpeedtrue))
        .op(BUSLINE_MEMBER(Buttens))
        .op(BUSLINE_MEMBER(Tilt))
        .op(BUSLINE_MEMBER(Steering))
        .op(BUSLINE_MEMBER(changecontrol))
        .op(BUSLINE_MEMBER(WhiperOn))
        .op(BUSLINE_MEMBER(WhiperOff))
        .op(BUSLINE_MEMBER(OpenDoor))
        .op(BUSLINE_MEMBER(CloseDoor))
        .op(BUSLINE_MEMBER(ContinueGame))
        .op(BUSLINE_MEMBER(PauseBtn))
        .op(BUSLINE_MEMBER(ResumeBtn))
        .op(BUSLINE_MEMBER(restartBtn))
        .op(BUSLINE_MEMBER(HomeBtn))
        .op(BUSLINE_MEMBER(ShowRandomLoadingPanel))
        .op(BUSLINE_MEMBER(HideAllLoadingPanels))
        .op(BUSLINE_MEMBER(StartLoadingProcess));
}

}  // namespace busline
