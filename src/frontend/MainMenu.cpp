/*
 * Runs the menu as timed sequences: a button method starts one, which raises a loading panel,
 * waits, and then either shows the next screen or loads the gameplay scene. The panel is timed by
 * a second sequence running beside the first, so the waits in both have to agree. Screen changes
 * use LoadingProcess, which takes the panel down after three seconds; the career start uses
 * LoadingProcessAdd, which leaves it up. Waking clears any requested line shift, and starting
 * resets sound and time, then applies the quality preset and asks for banners.
 */
#include "frontend/MainMenu.h"

#include <string>

#include "frontend/LoadingPanels.h"
#include "line/LinePanel.h"
#include "line/LineService.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "platform/ads/AdFacade.h"
#include "platform/audio/Audio.h"
#include "platform/device/Device.h"
#include "platform/graphics/Graphics.h"
#include "platform/vehicle/ControlMode.h"

namespace busline {

Ref<MainMenu> MainMenu::Instance;
// Starting at 0 lets ModeSelectionBtn open the career even if Modeno was not called first.
int MainMenu::ModeNo = 0;

namespace {

// Dereferences without a check, so the reference must be set; a caller with optional entries tests
// them first.
void show(const Ref<SceneObject>& object) {
    object->setActive(true);
}
void hide(const Ref<SceneObject>& object) {
    object->setActive(false);
}

// Addresses come from the build; an empty one means the build has no page
// for it, so nothing opens.
void openAddress(const char* address) {
    if (address && *address) Application::OpenURL(address);
}

// Returns null after logging what was skipped, so callers go on without the ad; `why` only
// completes the message.
AdFacade* adFacade(const char* why) {
    if (AdFacade* ads = AdFacade::Instance.get()) return ads;
    Log::warning(std::string("MainMenu: no AdFacade in the scene, ") + why + " not requested");
    return nullptr;
}

}  // namespace

void MainMenu::awake() {
    Instance = Ref<MainMenu>(this);
    // Back in the menu, a line shift is over: the next gameplay scene is the
    // career's unless a line is chosen again.
    LineService::clearRequest();
}

// Tiers are tested from the top down: 8000 MB gives 5, 3000 fails the first test and gives 2, and
// 2000 fails both and gives 0.
int MainMenu::qualityPresetFor(int memoryMB) {
    if (memoryMB > 6000) return 5;
    if (memoryMB > 2050 && memoryMB <= 4999) return 2;
    if (memoryMB < 2050) return 0;
    // 2050 and 5000..6000 fall between the tiers.
    return -1;
}

void MainMenu::start() {
    AudioListener::setVolume(1.f);
    Time::setTimeScale(1);

    // The label is optional, and this class fills it only here; a missing entry in the store reads
    // as 0.
    if (TotalCash)
        TotalCash->text = std::to_string(SettingsStore::current().getInt("TotalCash", 0));

    // The -1 for sizes between the tiers fails this test, so the current level stays.
    if (const int preset = qualityPresetFor(Device::systemMemoryMB()); preset >= 0)
        QualitySettings::setLevel(preset, true);

    Time::setTimeScale(1);
    AudioListener::setVolume(1.f);

    Application::setScreenSleep(ScreenSleep::Never);

    if (AdFacade* ads = adFacade("banners")) {
        ads->ShowBanner(0);
        ads->ShowBanner(1);
    }
}

// ---- Loading display ---------------------------------------------------------

void MainMenu::ShowRandomLoadingPanel() {
    loading::showRandom(Loadings);
}

void MainMenu::HideAllLoadingPanels() {
    loading::hideAll(Loadings);
}

// The panel goes up before the sequence starts, so it is already active when the caller goes on to
// hide its screens.
void MainMenu::StartLoadingProcess() {
    ShowRandomLoadingPanel();
    startSequence(LoadingProcess());
}

void MainMenu::StartLoadingProcessadd() {
    ShowRandomLoadingPanel();
    startSequence(LoadingProcessAdd());
}

// The two waits add up to the three seconds that the screen-changing sequences wait, so the panel
// leaves about when the next screen appears.
Sequence MainMenu::LoadingProcess() {
    co_await wait(1.5);
    co_await wait(1.5);
    HideAllLoadingPanels();
}

// The interstitial is asked for halfway, 1.5 seconds before CareerLvls loads the scene; without a
// facade the timing stays the same.
Sequence MainMenu::LoadingProcessAdd() {
    co_await wait(1.5);
    if (AdFacade* ads = adFacade("interstitial")) ads->ShowInterstitial();
    co_await wait(1.5);
    // The panel stays up until the next scene replaces this one.
}

// ---- Navigation --------------------------------------------------------------

void MainMenu::PlayBtn() {
    startSequence(Play());
}

void MainMenu::Modeno(int modeno) {
    ModeNo = modeno;
}

void MainMenu::ModeSelectionBtn() {
    // Any mode other than 0 starts nothing here; CareerLevels starts the career whatever the mode.
    if (ModeNo == 0) startSequence(CareerLvls());
}

void MainMenu::CareerLevels() {
    startSequence(CareerLvls());
}

void MainMenu::Exitmodeselection() {
    startSequence(exitmodeselection());
}

void MainMenu::BackToMainMenu() {
    startSequence(backtomainmenu());
}

void MainMenu::BackToModeSelection() {
    startSequence(backtomodeselection());
}

// StartLoadingProcess returns at once, so its three seconds and the wait below run side by side,
// not one after the other.
Sequence MainMenu::Play() {
    hide(Mainmenu);
    hide(ProfileBox);
    hide(CashBar);
    StartLoadingProcess();
    co_await wait(3);
    show(CashBar);
    show(ProfileBox);
    show(ModeSelection);
}

// Ends on the same screens as backtomainmenu; only the order of the calls within a step differs.
Sequence MainMenu::exitmodeselection() {
    StartLoadingProcess();
    hide(ModeSelection);
    hide(ProfileBox);
    hide(CashBar);
    co_await wait(3);
    show(ProfileBox);
    show(CashBar);
    show(Mainmenu);
}

Sequence MainMenu::backtomainmenu() {
    StartLoadingProcess();
    hide(ProfileBox);
    hide(CashBar);
    hide(ModeSelection);
    co_await wait(3);
    show(CashBar);
    show(ProfileBox);
    show(Mainmenu);
}

Sequence MainMenu::backtomodeselection() {
    hide(ProfileBox);
    hide(CashBar);
    // Entries may be empty, and hide() dereferences what it gets, hence the test.
    for (const auto& panel : ModeLevels)
        if (panel) hide(panel);
    StartLoadingProcess();
    co_await wait(3);
    show(CashBar);
    show(ProfileBox);
    show(ModeSelection);
}

Sequence MainMenu::CareerLvls() {
    // The screens stay as they are; the loading panel covers them until the
    // gameplay scene replaces the menu.
    StartLoadingProcessadd();
    // Must not be shorter than the 1.5 seconds after which LoadingProcessAdd asks for the
    // interstitial, or the scene would change first.
    co_await wait(3);
    SceneManager::LoadScene("OpenWorldBus");
}

// ---- Line mode -------------------------------------------------------------------

void MainMenu::LineModeBtn() {
    if (!Lines) return;
    if (!Lines->Open()) return;  // it says why on the mode-selection screen
    // Reached only once the line panel has opened, so a refusal leaves the player on mode
    // selection.
    hide(ModeSelection);
}

void MainMenu::StartLine(int index) {
    // Choosing comes before loading because the career and the line shift load the same scene; a
    // refused index leaves the menu as it was.
    if (!Lines || !Lines->Choose(index)) return;
    startSequence(LineShift());
}

Sequence MainMenu::LineShift() {
    StartLoadingProcess();
    // One second is well inside the panel's three, so the load begins while the panel still covers
    // the menu. A wait beyond three would uncover it first.
    co_await wait(1);
    SceneManager::LoadScene("OpenWorldBus");
}

// ---- Control scheme, links, quit ---------------------------------------------

void MainMenu::Steering() {
    VehicleSettings::setControlMode(ControlMode::SteeringWheel);
}
void MainMenu::Buttens() {
    VehicleSettings::setControlMode(ControlMode::Buttons);
}
void MainMenu::Tilt() {
    VehicleSettings::setControlMode(ControlMode::Tilt);
}

void MainMenu::Privacy() {
    openAddress(build::privacyPolicyUrl);
}
void MainMenu::MoreGames() {
    openAddress(build::developerPageUrl);
}
void MainMenu::ADMainMenu() {
    openAddress(build::promotedGame1Url);
}
void MainMenu::AdModeSelectio() {
    openAddress(build::promotedGame2Url);
}
void MainMenu::Rateus() {
    openAddress(build::rateGameUrl);
}

void MainMenu::exit() {
    Application::Quit();
}

// Instance and ModeNo are registered as getters, and the mode is set through the Modeno operation.
// The private sequences are left out, so they are reached through the public methods that start
// them.
BUSLINE_REGISTER(MainMenu) {
    type.field(BUSLINE_MEMBER(Mainmenu))
        .field(BUSLINE_MEMBER(ModeSelection))
        .field(BUSLINE_MEMBER(CashBar))
        .field(BUSLINE_MEMBER(ProfileBox))
        .field(BUSLINE_MEMBER(ModeLevels))
        .field(BUSLINE_MEMBER(Loadings))
        .field(BUSLINE_MEMBER(TotalCash))
        .field(BUSLINE_MEMBER(PlayerName))
        .field(BUSLINE_MEMBER(Gender))
        .field(BUSLINE_MEMBER(ProfileImage))
        .field(BUSLINE_MEMBER(FlagImage))
        .field(BUSLINE_MEMBER(Lines))
        .getter(BUSLINE_MEMBER(Instance))
        .getter(BUSLINE_MEMBER(ModeNo))
        .op(BUSLINE_MEMBER(PlayBtn))
        .op(BUSLINE_MEMBER(Modeno))
        .op(BUSLINE_MEMBER(ModeSelectionBtn))
        .op(BUSLINE_MEMBER(CareerLevels))
        .op(BUSLINE_MEMBER(Exitmodeselection))
        .op(BUSLINE_MEMBER(BackToMainMenu))
        .op(BUSLINE_MEMBER(BackToModeSelection))
        .op(BUSLINE_MEMBER(Steering))
        .op(BUSLINE_MEMBER(Buttens))
        .op(BUSLINE_MEMBER(Tilt))
        .op(BUSLINE_MEMBER(Privacy))
        .op(BUSLINE_MEMBER(MoreGames))
        .op(BUSLINE_MEMBER(ADMainMenu))
        .op(BUSLINE_MEMBER(AdModeSelectio))
        .op(BUSLINE_MEMBER(Rateus))
        .op(BUSLINE_MEMBER(exit))
        .op(BUSLINE_MEMBER(LineModeBtn))
        .op(BUSLINE_MEMBER(StartLine))
        .op(BUSLINE_MEMBER(ShowRandomLoadingPanel))
        .op(BUSLINE_MEMBER(HideAllLoadingPanels))
        .op(BUSLINE_MEMBER(StartLoadingProcess))
        .op(BUSLINE_MEMBER(StartLoadingProcessadd));
}

}  // namespace busline
