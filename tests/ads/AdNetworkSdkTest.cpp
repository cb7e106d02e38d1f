/*
 * Drives the simulated ad network through its static calls and checks what its listeners hear,
 * then does the same through the facade component that a scene holds. A request made with
 * Initialize, Load or Show waits in the network; in auto mode advance() answers it once enough
 * time has passed, in manual mode deliver() does so by name. The network and the facade's service
 * both keep static state, so the fixture resets them around each test. The facade tests run a
 * whole engine, whose frame() moves the network's time on.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/ads/AdFacade.h"
#include "platform/ads/AdNetworkSdk.h"

namespace busline {
namespace {

// Writes down every notification with the thread it arrived on.
struct Recorder : AdInitializationListener, AdLoadListener, AdShowListener {
    // The two lists grow together in note(), so entry i of one belongs to entry i of the other.
    // The strings are compared exactly, which checks order and arguments at once.
    std::vector<std::string> got;
    std::vector<std::thread::id> threads;
    void note(std::string s) {
        got.push_back(std::move(s));
        threads.push_back(std::this_thread::get_id());
    }
    void OnInitializationComplete() override { note("init-complete"); }
    // Only this failure keeps the message; the load and show failures record just the placement
    // and the error's name.
    void OnInitializationFailed(AdInitializationError e, const std::string& m) override {
        note(std::string("init-failed ") + adErrorName(e) + " " + m);
    }
    void OnVelaAdsAdLoaded(const std::string& p) override { note("loaded " + p); }
    void OnVelaAdsFailedToLoad(const std::string& p, AdLoadError e, const std::string&) override {
        note("load-failed " + p + " " + adErrorName(e));
    }
    void OnVelaAdsShowFailure(const std::string& p, AdShowError e, const std::string&) override {
        note("show-failed " + p + " " + adErrorName(e));
    }
    void OnVelaAdsShowStart(const std::string& p) override { note("show-start " + p); }
    void OnVelaAdsShowClick(const std::string& p) override { note("click " + p); }
    void OnVelaAdsShowComplete(const std::string& p, AdShowCompletionState s) override {
        note("show-complete " + p +
             (s == AdShowCompletionState::Completed ? " completed" : " skipped"));
    }
};

class AdNetworkSdkTest : public ::testing::Test {
protected:
    // Resetting before a test drops what others left in the static state, and resetting after it
    // leaves nothing for the next.
    void SetUp() override {
        AdNetworkSdk::reset();
        AdFacade::resetService();
    }
    void TearDown() override {
        AdNetworkSdk::reset();
        AdFacade::resetService();
    }
    // Its address is handed to the network as the listener. TearDown runs before the fixture's
    // members are destroyed, so the reset happens while this object still exists.
    Recorder r;
};

TEST_F(AdNetworkSdkTest, AutoModeAnswersAfterHalfASecondOfRealTimeNeverInsideTheCall) {
    AdNetworkSdk::Initialize("1234567", true, &r);
    EXPECT_TRUE(r.got.empty()) << "answered inside the call";
    // 0.49 and then 0.02 more put the checks on both sides of the half second without relying on
    // an exact sum.
    AdNetworkSdk::advance(0.49);
    EXPECT_TRUE(r.got.empty());
    AdNetworkSdk::advance(0.02);
    ASSERT_EQ(r.got, std::vector<std::string>{"init-complete"});
    EXPECT_TRUE(AdNetworkSdk::IsInitialized());

    AdNetworkSdk::Load("Rewarded_Android", &r);
    // Load and Show each need a wait of their own: the show is requested only after the load has
    // been answered.
    AdNetworkSdk::advance(0.5);
    AdNetworkSdk::Show("Rewarded_Android", &r);
    AdNetworkSdk::advance(0.5);
    EXPECT_EQ(r.got.back(), "show-start Rewarded_Android");
    ASSERT_TRUE(AdNetworkSdk::fullScreenOnScreen());
    EXPECT_TRUE(AdNetworkSdk::fullScreenOnScreen()->rewarded);
    EXPECT_EQ(AdNetworkSdk::fullScreenOnScreen()->picture, "bus")
        << "the game's picture for the creatives outlives reset()";
    // The full countdown is still left, so the time that brought the ad up isn't also taken off
    // it.
    EXPECT_NEAR(AdNetworkSdk::fullScreenOnScreen()->secondsLeft, AdNetworkSdk::kRewardedSeconds,
                1e-9);
    AdNetworkSdk::pressClose();  // not before the countdown is over
    EXPECT_TRUE(AdNetworkSdk::fullScreenOnScreen());
    // No further press follows: once the countdown has run out the ad is gone and the show is
    // reported as completed, which is the result a reward depends on.
    AdNetworkSdk::advance(AdNetworkSdk::kRewardedSeconds);
    EXPECT_EQ(r.got.back(), "show-complete Rewarded_Android completed");
    EXPECT_FALSE(AdNetworkSdk::fullScreenOnScreen());
    // Listeners are called on the thread that calls advance(), here the test's own, so a listener
    // needs no locking against it.
    for (auto id : r.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(AdNetworkSdkTest, AutoModeRefusesWhatTheNetworkCannotServe) {
    // Before initialisation, and a show of a placement that was never loaded.
    AdNetworkSdk::Load("Interstitial_Android", &r);
    // Even a refusal comes through the listener after the wait, not from inside the call to Load.
    AdNetworkSdk::advance(0.5);
    EXPECT_EQ(r.got.back(), "load-failed Interstitial_Android InitializeFailed");
    AdNetworkSdk::Initialize("1", true, &r);
    AdNetworkSdk::advance(0.5);
    AdNetworkSdk::Show("Interstitial_Android", &r);
    AdNetworkSdk::advance(0.5);
    EXPECT_EQ(r.got.back(), "show-failed Interstitial_Android NotReady");
    // A creative is shown once: the second show needs a new load.
    AdNetworkSdk::Load("Interstitial_Android", &r);
    AdNetworkSdk::advance(0.5);
    AdNetworkSdk::Show("Interstitial_Android", &r);
    AdNetworkSdk::advance(0.5);
    // Unlike the rewarded ad, this one closes at the first press, right after it appears, and the
    // completion is reported inside pressClose() without another advance().
    AdNetworkSdk::pressClose();
    EXPECT_EQ(r.got.back(), "show-complete Interstitial_Android completed");
    AdNetworkSdk::Show("Interstitial_Android", &r);
    AdNetworkSdk::advance(0.5);
    EXPECT_EQ(r.got.back(), "show-failed Interstitial_Android NotReady");
}

TEST_F(AdNetworkSdkTest, ManualModeAnswersOnlyWhenTold) {
    AdNetworkSdk::setManualMode(true);
    AdNetworkSdk::Initialize("1", true, &r);
    AdNetworkSdk::Load("Rewarded_Android", &r);
    AdNetworkSdk::Show("Rewarded_Android", &r);
    // A full minute changes nothing: in manual mode time alone answers no request, and all three
    // are still waiting.
    AdNetworkSdk::advance(60);
    EXPECT_TRUE(r.got.empty());
    EXPECT_EQ(AdNetworkSdk::pendingCount(), 3u);

    // An empty result means the answer was delivered; otherwise the string is not empty and no
    // listener is called. The braces hold the event's extra arguments, here the error's name and
    // its message.
    EXPECT_EQ(AdNetworkSdk::deliver("init-failed", "", {"InvalidArgument", "bad id"}), "");
    EXPECT_EQ(r.got.back(), "init-failed InvalidArgument bad id");
    EXPECT_FALSE(AdNetworkSdk::IsInitialized());
    // The load succeeds although initialisation has just failed. Manual mode follows the script
    // and doesn't apply the refusals that auto mode makes.
    EXPECT_EQ(AdNetworkSdk::deliver("loaded", "Rewarded_Android"), "");
    EXPECT_EQ(AdNetworkSdk::deliver("show-start", "Rewarded_Android"), "");
    EXPECT_TRUE(AdNetworkSdk::fullScreenOnScreen());
    // One show request takes two answers, a start and a completion. The count of waiting requests
    // below reaches zero after the second.
    EXPECT_EQ(AdNetworkSdk::deliver("show-complete", "Rewarded_Android", {"skipped"}), "");
    EXPECT_EQ(r.got, (std::vector<std::string>{
                         "init-failed InvalidArgument bad id", "loaded Rewarded_Android",
                         "show-start Rewarded_Android", "show-complete Rewarded_Android skipped"}));
    EXPECT_EQ(AdNetworkSdk::pendingCount(), 0u);

    // Nothing waits: the script is told so instead of a made-up answer.
    EXPECT_NE(AdNetworkSdk::deliver("loaded", "Rewarded_Android"), "");
    EXPECT_NE(AdNetworkSdk::deliver("show-complete", "Rewarded_Android", {"later"}), "");
    EXPECT_NE(AdNetworkSdk::deliver("teleport", "Rewarded_Android"), "");
    // Still the four entries from above, so the refused deliveries reached no listener.
    EXPECT_EQ(r.got.size(), 4u);
}

TEST_F(AdNetworkSdkTest, SwitchingModesKeepsWaitingRequests) {
    AdNetworkSdk::setManualMode(true);
    AdNetworkSdk::Load("Interstitial_Android", &r);
    // These five seconds pass in manual mode and don't count towards the wait. After the switch
    // the request still needs its full half second, 0.25 + 0.25, which floating point adds
    // exactly.
    AdNetworkSdk::advance(5);
    AdNetworkSdk::setManualMode(false);
    AdNetworkSdk::advance(0.25);
    EXPECT_TRUE(r.got.empty()) << "answered before its half second in auto mode";
    AdNetworkSdk::advance(0.25);
    EXPECT_EQ(r.got.size(), 1u);
}

TEST_F(AdNetworkSdkTest, BannerLoadsAreAnsweredPerSlotAndShowOnlyWhatIsLoaded) {
    AdNetworkSdk::setManualMode(true);
    std::vector<std::string> got;
    for (int slot : {0, 1}) {
        BannerLoadOptions o;
        o.slot = slot;
        // The slot is copied because the loop variable is gone by the time the callback runs; the
        // list is shared by reference and outlives both callbacks.
        o.loadCallback = [&got, slot] { got.push_back("loaded " + std::to_string(slot)); };
        o.errorCallback = [&got, slot](const std::string& m) {
            got.push_back("error " + std::to_string(slot) + " " + m);
        };
        AdNetworkSdk::Banner::Load("Banner_Android", o);
    }
    AdNetworkSdk::Banner::Show("Banner_Android");
    EXPECT_FALSE(AdNetworkSdk::bannerOnScreen()) << "nothing is loaded yet";
    // Answered in the opposite order to the loads. The first argument picks the slot, so two loads
    // of the same placement can end differently.
    EXPECT_EQ(AdNetworkSdk::deliver("banner-error", "Banner_Android", {"1", "No fill here"}), "");
    EXPECT_EQ(AdNetworkSdk::deliver("banner-loaded", "Banner_Android", {"0"}), "");
    EXPECT_EQ(got, (std::vector<std::string>{"error 1 No fill here", "loaded 0"}));
    // The error already used up slot 1's request, so a second answer finds nothing to go to.
    EXPECT_NE(AdNetworkSdk::deliver("banner-loaded", "Banner_Android", {"1"}), "");

    AdNetworkSdk::Banner::Show("Banner_Android");
    EXPECT_EQ(AdNetworkSdk::bannerOnScreen().value_or(""), "Banner_Android");
    // Hiding with false takes the banner off the screen but keeps it loaded, so it can be shown
    // again at once; true drops the load as well.
    AdNetworkSdk::Banner::Hide(false);
    EXPECT_FALSE(AdNetworkSdk::bannerOnScreen());
    EXPECT_TRUE(AdNetworkSdk::bannerLoaded("Banner_Android"));
    AdNetworkSdk::Banner::Show("Banner_Android");
    AdNetworkSdk::Banner::Hide(true);
    EXPECT_FALSE(AdNetworkSdk::bannerLoaded("Banner_Android"));
    // The log holds requests in call order, including the early Show that put nothing on screen.
    // The script's own deliver() calls are not in it.
    EXPECT_EQ(AdNetworkSdk::takeCalls(),
              (std::vector<std::string>{"BannerLoad(Banner_Android)", "BannerLoad(Banner_Android)",
                                        "BannerShow(Banner_Android)", "BannerShow(Banner_Android)",
                                        "BannerHide(false)", "BannerShow(Banner_Android)",
                                        "BannerHide(true)"}));
}

TEST_F(AdNetworkSdkTest, CallsFromOtherThreadsAreRefused) {
    // Even a step of zero makes the calling thread the one the network answers to, and the
    // refusals below depend on that.
    AdNetworkSdk::advance(0);  // this thread drives the frame
    std::thread other([this] {
        AdNetworkSdk::Load("Rewarded_Android", &r);
        AdNetworkSdk::advance(10);
    });
    // Joined before the checks, so the other thread has finished and its calls can't race with
    // them. Neither the waiting list nor the log has a trace of them.
    other.join();
    EXPECT_EQ(AdNetworkSdk::pendingCount(), 0u);
    EXPECT_TRUE(AdNetworkSdk::calls().empty());
}

TEST_F(AdNetworkSdkTest, FacadeTrafficIsServedWithoutInitialisationAndNotListed) {
    Engine engine;
    engine.loadEmpty();
    SceneObject& o = engine.scene().createObject("Ads");
    AdFacade* facade = o.addComponent<AdFacade>();
    ASSERT_EQ(AdFacade::Instance.get(), facade);
    facade->ShowBanner(0);
    // With nothing loaded this only starts a load. The ad doesn't open by itself when the load
    // arrives: after the next frame it is merely ready, and a second call is needed.
    facade->ShowInterstitial();  // not ready: requested
    EXPECT_FALSE(AdNetworkSdk::fullScreenOnScreen());
    engine.frame(0.5);
    EXPECT_TRUE(AdFacade::slotState(0).shown);
    EXPECT_TRUE(AdFacade::interstitialReady());
    facade->ShowBanner(0);  // already shown: left alone
    facade->ShowInterstitial();
    // The show waits half a second too, so the ad is up only after another frame.
    engine.frame(0.5);
    ASSERT_TRUE(AdNetworkSdk::fullScreenOnScreen());
    AdDisplayState view = AdDisplay::state();
    ASSERT_EQ(view.banners.size(), 1u);
    EXPECT_EQ(view.banners[0].position, BannerPosition::Top);
    EXPECT_TRUE(view.fullScreen && !view.fullScreen->rewarded);
    AdDisplay::pressClose();
    EXPECT_FALSE(AdDisplay::state().fullScreen);
    facade->HideBanner(0);
    EXPECT_TRUE(AdDisplay::state().banners.empty());
    // The facade's requests stay out of the network's own log. They are listed in the facade's log
    // instead, including the second ShowBanner(0) that changed nothing.
    EXPECT_TRUE(AdNetworkSdk::calls().empty());
    EXPECT_EQ(AdFacade::takeCalls(),
              (std::vector<std::string>{"ShowBanner(0)", "ShowInterstitial()", "ShowBanner(0)",
                                        "ShowInterstitial()", "HideBanner(0)"}));
}

TEST_F(AdNetworkSdkTest, TheFirstFacadeIsKeptAcrossSceneLoads) {
    Engine engine;
    engine.loadEmpty();
    AdFacade* first = engine.scene().createObject("Ads").addComponent<AdFacade>();
    // Set so that the end of the test can tell whether a later facade takes over these settings.
    first->debugMode = true;
    first->ShowBanner(1);
    SceneObject& other = engine.scene().createObject("MoreAds");
    other.addComponent<AdFacade>();
    EXPECT_EQ(AdFacade::Instance.get(), first);
    // Checked before any frame has run, so the surplus component is already gone from the scene
    // when addComponent returns.
    EXPECT_EQ(engine.scene().componentsOfType<AdFacade>().size(), 1u) << "the second one stays";
    EXPECT_TRUE(other.alive()) << "its object is left alone";
    engine.frame(0.5);

    // Loading a scene takes the first facade with it and leaves Instance empty. Its settings and
    // the banner's state outlive it, which the new facade below shows.
    engine.loadEmpty("next");
    EXPECT_FALSE(AdFacade::Instance);
    AdFacade* next = engine.scene().createObject("Ads").addComponent<AdFacade>();
    EXPECT_EQ(AdFacade::Instance.get(), next);
    EXPECT_TRUE(next->debugMode) << "the first facade's settings are kept";
    EXPECT_TRUE(AdFacade::slotState(1).shown) << "the banner stays up across the load";
}

}  // namespace
}  // namespace busline
