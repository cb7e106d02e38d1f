#include "frontend/Splash.h"

#include "frontend/LoadingPanels.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/ads/AdFacade.h"
#include "platform/device/Device.h"

namespace busline {

void Splash::start() {
    // Without a facade the banners are skipped, but the splash must still move
    // on to the menu.
    if (AdFacade::Instance) {
        AdFacade::Instance->ShowBanner(0);
        AdFacade::Instance->ShowBanner(1);
    } else {
        Log::warning("Splash: no AdFacade in the scene, banners not requested");
    }
    StartLoadingProcess();
}

void Splash::ShowRandomLoadingPanel() {
    loading::showRandom(Loadings);
}

void Splash::StartLoadingProcess() {
    ShowRandomLoadingPanel();
    startSequence(LoadingProcess());
}

void Splash::Welcome() {
    startSequence(welcome());
}

void Splash::exit() {
    Application::Quit();
}

Sequence Splash::LoadingProcess() {
    co_await wait(1.5);
    co_await wait(1.5);
    // The panel stays up: it leaves with the splash scene.
    SceneManager::LoadScene("MainMenu");
}

Sequence Splash::welcome() {
    StartLoadingProcess();
    co_await wait(3);
}

BUSLINE_REGISTER(Splash) {
    type.field(BUSLINE_MEMBER(Loadings))
        .op(BUSLINE_MEMBER(ShowRandomLoadingPanel))
        .op(BUSLINE_MEMBER(StartLoadingProcess))
        .op(BUSLINE_MEMBER(Welcome))
        .op(BUSLINE_MEMBER(exit));
}

}  // namespace busline
