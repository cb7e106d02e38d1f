#pragma once
// The video-ad network's SDK. There is no real network on the desktop, so this
// is the network's test mode: it serves our own test creatives (banner strips, a
// full-screen interstitial with a close button, a rewarded video with a
// countdown and a skip button) and answers every request asynchronously.
//
// The SDK is process-wide: its initialisation, loaded placements and the
// creative on screen outlive scene loads. Requests never answer inside the call
// that made them. Answers are delivered on the main thread only, from the
// engine's frame (AdNetworkSystem pumps the SDK at the start of every frame with
// the frame's unscaled duration), or from a scenario line in manual mode.
//
//   auto mode (default): every request is answered by itself 0.5 s of real time
//     later; a shown full-screen creative ends by itself when its time is up or
//     when the player presses close or skip.
//   manual mode: nothing is answered until deliver() says so.
//
// Listeners are held weakly when they are engine objects (components): an
// answer for a component that has gone is dropped.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace busline {

enum class AdInitializationError {
    Unknown = 0,
    InternalError = 1,
    InvalidArgument = 2,
    AdBlockerDetected = 3
};
enum class AdLoadError {
    Unknown = 0,
    InitializeFailed = 1,
    InternalError = 2,
    InvalidArgument = 3,
    NoFill = 4,
    Timeout = 5
};
enum class AdShowError {
    Unknown = 0,
    NotInitialized = 1,
    NotReady = 2,
    VideoPlayerError = 3,
    InvalidArgument = 4,
    NoConnection = 5,
    AlreadyShowing = 6,
    InternalError = 7,
    Timeout = 8
};
enum class AdShowCompletionState { Completed = 0, Skipped = 1, Unknown = 2 };

const char* adErrorName(AdInitializationError e);
const char* adErrorName(AdLoadError e);
const char* adErrorName(AdShowError e);

class AdInitializationListener {
public:
    virtual ~AdInitializationListener() = default;
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(AdInitializationError error,
                                        const std::string& message) = 0;
};

class AdLoadListener {
public:
    virtual ~AdLoadListener() = default;
    virtual void OnVelaAdsAdLoaded(const std::string& placementId) = 0;
    virtual void OnVelaAdsFailedToLoad(const std::string& placementId, AdLoadError error,
                                       const std::string& message) = 0;
};

class AdShowListener {
public:
    virtual ~AdShowListener() = default;
    virtual void OnVelaAdsShowFailure(const std::string& placementId, AdShowError error,
                                      const std::string& message) = 0;
    virtual void OnVelaAdsShowStart(const std::string& placementId) = 0;
    virtual void OnVelaAdsShowClick(const std::string& placementId) = 0;
    virtual void OnVelaAdsShowComplete(const std::string& placementId,
                                       AdShowCompletionState state) = 0;
};

struct BannerLoadOptions {
    std::function<void()> loadCallback;
    std::function<void(const std::string& message)> errorCallback;
    // Which of the caller's banner slots asked; lets a script answer one slot's
    // load when several slots share a placement. -1: not given.
    int slot = -1;
};

struct BannerShowOptions {
    std::function<void()> clickCallback;
    std::function<void()> hideCallback;
    std::function<void()> showCallback;
};

// What the test creatives look like on screen, for the renderer.
struct AdFullScreenView {
    std::string placementId;
    bool rewarded = false;
    double secondsLeft = 0;  // countdown of the rewarded video; 0 once it may be closed
    bool canSkip = false;    // rewarded: the skip button is shown
    bool canClose = true;    // interstitial: the close button is shown
    std::string picture;     // the sprite on the creative (setCreativePicture)
};

class AdNetworkSdk {
public:
    // How long the test network takes to answer in auto mode, in real seconds.
    static constexpr double kAnswerDelay = 0.5;
    // How long a test creative stays on screen by itself, in real seconds.
    static constexpr double kInterstitialSeconds = 5.0;
    static constexpr double kRewardedSeconds = 5.0;

    // ---- The network's operations ----------------------------------------
    static bool IsInitialized();
    static bool IsSupported();
    static void Initialize(const std::string& gameId, bool testMode,
                           AdInitializationListener* listener);
    static void Load(const std::string& placementId, AdLoadListener* listener);
    static void Show(const std::string& placementId, AdShowListener* listener);
    struct Banner {
        static void Load(const std::string& placementId, BannerLoadOptions options);
        static void Show(const std::string& placementId, BannerShowOptions options = {});
        // Acts on the banner on screen; with `destroy` the loaded banner goes too.
        static void Hide(bool destroy = false);
    };

    // ---- Test-mode control -----------------------------------------------
    static bool manualMode();
    static void setManualMode(bool manual);
    static void setSupported(bool supported);
    // The sprite the full-screen test creatives show: the game's own art. It
    // is part of the build, not of a session, so reset() keeps it.
    static void setCreativePicture(const std::string& sprite);
    // Advances the SDK's real-time clock and delivers what has come due.
    // Main thread only (the frame does it).
    static void advance(double realSeconds);
    // Delivers one notification now, answering the oldest matching request.
    // Events: "init-complete", "init-failed", "loaded", "load-failed",
    // "show-start", "show-complete", "show-failed", "banner-loaded",
    // "banner-error". `args`: show-complete [completed|skipped]; banner-*
    // [SLOT]; banner-error [SLOT] [message]; *-failed [ERROR-NAME] [message].
    // Returns an empty string, or why nothing was delivered.
    static std::string deliver(const std::string& event, const std::string& placementId,
                               const std::vector<std::string>& args = {});
    // The player's buttons on the full-screen creative.
    static void pressClose();
    static void pressSkip();

    // The calls the game's ad components made, as "Load(Rewarded_Android)";
    // calls made inside a FacadeScope are not listed.
    static const std::vector<std::string>& calls();
    static std::vector<std::string> takeCalls();
    // Requests made while one of these lives are the mediation facade's: they
    // are not listed, and the facade's mediation serves them whether or not the
    // game initialised the network.
    struct FacadeScope {
        FacadeScope();
        ~FacadeScope();
        FacadeScope(const FacadeScope&) = delete;
        FacadeScope& operator=(const FacadeScope&) = delete;
    };

    // ---- What is on screen -----------------------------------------------
    // The network's own banner (the default position: bottom centre), if shown.
    static std::optional<std::string> bannerOnScreen();
    static std::optional<AdFullScreenView> fullScreenOnScreen();
    static bool bannerLoaded(const std::string& placementId);
    static bool placementLoaded(const std::string& placementId);
    // Requests waiting for an answer.
    static size_t pendingCount();

    // Back to a fresh process: not initialised, nothing loaded, auto mode.
    static void reset();
};

}  // namespace busline

BUSLINE_ENUM_NAMES(busline::AdShowCompletionState, "Completed", "Skipped", "Unknown");
