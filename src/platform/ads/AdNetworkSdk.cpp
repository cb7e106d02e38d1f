/*
 * Simulates an ad network inside the process. Each Initialize, Load, Show and banner load becomes
 * a Request in one pending list and is answered later: by advance() once its due time has come in
 * automatic mode, or by deliver() when the caller names the event. Both routes end in the same
 * answer functions, which take the request off the list, update the shared SdkState and then call
 * the listener. A show is answered in two steps, start and completion, and stays pending in
 * between. Calls that queue or answer requests are accepted only from the first thread that called
 * in.
 */
#include "platform/ads/AdNetworkSdk.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <thread>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Ref.h"

namespace busline {

namespace {

// A listener held weakly when it is an engine object, so that an answer for a
// component whose scene has gone is dropped instead of reaching freed memory.
template <class L>
struct Held {
    L* target = nullptr;
    std::weak_ptr<Life> life;
    // Tells an engine object whose token has expired from a listener that never had one. The
    // latter is used as a plain pointer and must outlive its request.
    bool weak = false;

    L* get() const {
        if (!target) return nullptr;
        if (weak) {
            auto l = life.lock();
            if (!l || !l->alive) return nullptr;
        }
        return target;
    }
};

// The check is on the object's run-time type, so a component passed as a plain listener interface
// is still recognised. A null listener gives a Held whose get() returns null, and its request is
// then answered without a call.
template <class L>
Held<L> hold(L* listener) {
    Held<L> h;
    h.target = listener;
    if (auto* lifetime = dynamic_cast<Lifetime*>(listener)) {
        h.life = lifetime->lifeToken();
        h.weak = true;
    }
    return h;
}

enum class RequestKind { Init, Load, Show, BannerLoad };

// One queued operation. Of `init`, `load`, `show` and `banner` only the one matching `kind` is
// filled in, and for an Init request `placement` holds the game id.
struct Request {
    uint64_t id = 0;
    RequestKind kind = RequestKind::Load;
    std::string placement;
    bool facade = false;
    std::optional<double> due;  // when auto mode answers it
    Held<AdInitializationListener> init;
    Held<AdLoadListener> load;
    Held<AdShowListener> show;
    BannerLoadOptions banner;
    bool started = false;  // a show whose creative is on screen
};

struct OnScreen {
    uint64_t request = 0;
    std::string placement;
    bool rewarded = false;
    double shownAt = 0;
    double length = 0;
};

struct SdkState {
    bool manual = false;
    bool supported = true;
    bool initialized = false;
    int facadeDepth = 0;
    // The network's own clock, moved only by advance(). Due times and shownAt are measured on it.
    double now = 0;
    uint64_t nextId = 0;
    std::vector<Request> pending;
    std::set<std::string> loadedPlacements;
    std::set<std::string> loadedBanners;
    std::optional<std::string> bannerShown;
    std::optional<std::string> bannerCurrent;  // the banner view, shown or hidden
    std::optional<OnScreen> fullScreen;
    std::vector<std::function<void()>> deferred;  // banner show/hide callbacks
    std::vector<std::string> calls;
    std::optional<std::thread::id> mainThread;
};

SdkState& sdk() {
    static SdkState s;
    return s;
}

// Kept apart from SdkState, so reset() does not clear the picture.
std::string& creativePicture() {
    static std::string sprite;
    return sprite;
}

// The first thread to reach this becomes the main thread, so the first call must come from the
// right one. Other threads are turned away before a call is recorded or queued.
bool onMainThread() {
    auto& s = sdk();
    const auto self = std::this_thread::get_id();
    if (!s.mainThread) s.mainThread = self;
    if (*s.mainThread == self) return true;
    Log::error("AdNetworkSdk: called from a thread other than the main thread; ignored");
    return false;
}

bool isFacade() {
    return sdk().facadeDepth > 0;
}

void record(const std::string& call) {
    if (!isFacade()) sdk().calls.push_back(call);
}

// The placement's name alone decides: "MainRewardedVideo" contains "rewarded" once lowered and
// counts, "test-interstitial" does not. The unsigned char parameter matters because tolower is
// undefined for most negative values.
bool isRewardedPlacement(const std::string& placement) {
    std::string lower = placement;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("rewarded") != std::string::npos;
}

// Returns a reference into the pending list so that the caller can attach its listener or options;
// it holds only until the list next changes. In manual mode `due` stays empty and the request
// waits for deliver().
Request& enqueue(RequestKind kind, const std::string& placement) {
    auto& s = sdk();
    Request r;
    r.id = ++s.nextId;
    r.kind = kind;
    r.placement = placement;
    r.facade = isFacade();
    if (!s.manual) r.due = s.now + AdNetworkSdk::kAnswerDelay;
    s.pending.push_back(std::move(r));
    return s.pending.back();
}

// Removes and returns a request; the handlers it calls may enqueue new ones.
std::optional<Request> take(uint64_t id) {
    auto& p = sdk().pending;
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i].id == id) {
            Request r = std::move(p[i]);
            p.erase(p.begin() + long(i));
            return r;
        }
    return std::nullopt;
}

Request* find(uint64_t id) {
    for (auto& r : sdk().pending)
        if (r.id == id) return &r;
    return nullptr;
}

// ---- Answers ---------------------------------------------------------------

void answerInit(uint64_t id, bool ok, AdInitializationError error, const std::string& message) {
    // Taking the request first means it is answered once at most: a second answer for the same id
    // finds nothing.
    auto r = take(id);
    if (!r) return;
    // The state is updated before the listener runs, so a handler that checks IsInitialized sees
    // the result.
    if (ok) sdk().initialized = true;
    if (auto* l = r->init.get()) {
        if (ok)
            l->OnInitializationComplete();
        else
            l->OnInitializationFailed(error, message);
    }
}

void answerLoad(uint64_t id, bool ok, AdLoadError error, const std::string& message) {
    auto r = take(id);
    if (!r) return;
    if (ok)
        sdk().loadedPlacements.insert(r->placement);
    else
        sdk().loadedPlacements.erase(r->placement);
    if (auto* l = r->load.get()) {
        if (ok)
            l->OnVelaAdsAdLoaded(r->placement);
        else
            l->OnVelaAdsFailedToLoad(r->placement, error, message);
    }
}

void answerBannerLoad(uint64_t id, bool ok, const std::string& message) {
    auto r = take(id);
    if (!r) return;
    if (ok) {
        sdk().loadedBanners.insert(r->placement);
        if (r->banner.loadCallback) r->banner.loadCallback();
    } else {
        sdk().loadedBanners.erase(r->placement);
        if (r->banner.errorCallback) r->banner.errorCallback(message);
    }
}

// Puts the creative on screen but leaves the request pending, since the due time, a button or
// deliver() must still complete it.
void startShow(uint64_t id) {
    auto& s = sdk();
    Request* r = find(id);
    if (!r || r->started) return;
    r->started = true;
    s.loadedPlacements.erase(r->placement);  // a creative is shown once
    OnScreen view;
    view.request = id;
    view.placement = r->placement;
    view.rewarded = isRewardedPlacement(r->placement);
    view.shownAt = s.now;
    view.length =
        view.rewarded ? AdNetworkSdk::kRewardedSeconds : AdNetworkSdk::kInterstitialSeconds;
    s.fullScreen = view;
    // Reuses the due time for the second step: when it comes, answerAutomatically finds `started`
    // set and completes the show. In manual mode there is none, so the creative stays until a
    // button or deliver() ends it.
    r->due = s.manual ? std::nullopt : std::optional<double>(s.now + view.length);
    // Copied before the call, because the handler may queue a request, which can reallocate the
    // pending list and leave r dangling.
    Held<AdShowListener> listener = r->show;
    const std::string placement = r->placement;
    if (auto* l = listener.get()) l->OnVelaAdsShowStart(placement);
}

// The id check matters when a second show fails with AlreadyShowing: its failure must not take the
// first creative off the screen.
void clearScreenFor(uint64_t id) {
    auto& s = sdk();
    if (s.fullScreen && s.fullScreen->request == id) s.fullScreen.reset();
}

void completeShow(uint64_t id, AdShowCompletionState state) {
    auto r = take(id);
    if (!r) return;
    clearScreenFor(id);
    if (auto* l = r->show.get()) l->OnVelaAdsShowComplete(r->placement, state);
}

void failShow(uint64_t id, AdShowError error, const std::string& message) {
    auto r = take(id);
    if (!r) return;
    clearScreenFor(id);
    if (auto* l = r->show.get()) l->OnVelaAdsShowFailure(r->placement, error, message);
}

// What the test network answers by itself.
void answerAutomatically(uint64_t id) {
    auto& s = sdk();
    Request* r = find(id);
    if (!r) return;
    // The facade's requests succeed without Initialize; the game's own need it. This is judged
    // when the answer is due, not when the call is made: a Load queued right after Initialize has
    // the same due time, but the older Initialize is answered first, so on a supported network the
    // Load is served.
    const bool served = r->facade || s.initialized;
    switch (r->kind) {
        case RequestKind::Init:
            if (s.supported)
                answerInit(id, true, AdInitializationError::Unknown, "");
            else
                answerInit(id, false, AdInitializationError::InternalError,
                           "The network is not supported here");
            return;
        case RequestKind::Load:
            if (served)
                answerLoad(id, true, AdLoadError::Unknown, "");
            else
                answerLoad(id, false, AdLoadError::InitializeFailed,
                           "The network is not initialized");
            return;
        case RequestKind::BannerLoad:
            if (served)
                answerBannerLoad(id, true, "");
            else
                answerBannerLoad(id, false, "The network is not initialized");
            return;
        case RequestKind::Show:
            // The started test comes first, since the show's own creative fills the screen and
            // would otherwise fail it as AlreadyShowing. The order of the rest sets which error is
            // reported: an uninitialised network before a busy screen, and that before a missing
            // load.
            if (r->started) return completeShow(id, AdShowCompletionState::Completed);
            if (!served)
                return failShow(id, AdShowError::NotInitialized, "The network is not initialized");
            if (s.fullScreen)
                return failShow(id, AdShowError::AlreadyShowing, "Another ad is on screen");
            if (!s.loadedPlacements.count(r->placement))
                return failShow(id, AdShowError::NotReady,
                                "Placement " + r->placement + " is not ready");
            return startShow(id);
    }
}

template <class E, size_t N>
bool parseName(const std::string& text, const char* const (&names)[N], E& out) {
    for (size_t i = 0; i < N; ++i)
        if (text == names[i]) return out = E(int(i)), true;
    return false;
}

// These lists are indexed by the enum's numeric value in adErrorName and turned back by parseName,
// so each must keep the order of its enum.
const char* const kInitErrorNames[] = {"Unknown", "InternalError", "InvalidArgument",
                                       "AdBlockerDetected"};
const char* const kLoadErrorNames[] = {"Unknown",         "InitializeFailed", "InternalError",
                                       "InvalidArgument", "NoFill",           "Timeout"};
const char* const kShowErrorNames[] = {"Unknown",          "NotInitialized",  "NotReady",
                                       "VideoPlayerError", "InvalidArgument", "NoConnection",
                                       "AlreadyShowing",   "InternalError",   "Timeout"};

// "[ERROR-NAME] [message]" of a failure line.
template <class E, size_t N>
std::string parseFailure(const std::vector<std::string>& args, const char* const (&names)[N],
                         E& error, std::string& message) {
    // Both arguments are optional. "Timeout" and "too slow" set the error and the message; "too
    // slow" alone matches no name, so the error keeps the caller's default and the text becomes
    // the message. Anything left over is reported, and an empty result means success.
    size_t i = 0;
    if (i < args.size() && parseName(args[i], names, error)) ++i;
    if (i < args.size()) message = args[i++];
    if (i < args.size()) return "unexpected argument \"" + args[i] + "\"";
    return {};
}

bool parseSlot(const std::string& text, int& slot) {
    if (text.empty()) return false;
    size_t used = 0;
    try {
        slot = std::stoi(text, &used);
    } catch (const std::exception&) {
        return false;
    }
    // The whole text must be used: "2" is a slot and "2x" is not. By then `slot` has been written
    // in both cases, so callers must go by the result.
    return used == text.size();
}

}  // namespace

const char* adErrorName(AdInitializationError e) {
    const size_t i = size_t(e);
    return i < std::size(kInitErrorNames) ? kInitErrorNames[i] : "Unknown";
}
const char* adErrorName(AdLoadError e) {
    const size_t i = size_t(e);
    return i < std::size(kLoadErrorNames) ? kLoadErrorNames[i] : "Unknown";
}
const char* adErrorName(AdShowError e) {
    const size_t i = size_t(e);
    return i < std::size(kShowErrorNames) ? kShowErrorNames[i] : "Unknown";
}

// ---- Operations --------------------------------------------------------------

bool AdNetworkSdk::IsInitialized() {
    return sdk().initialized;
}
bool AdNetworkSdk::IsSupported() {
    return sdk().supported;
}

void AdNetworkSdk::Initialize(const std::string& gameId, bool testMode,
                              AdInitializationListener* listener) {
    if (!onMainThread()) return;
    record("Initialize(" + gameId + ", " + (testMode ? "true" : "false") + ")");
    enqueue(RequestKind::Init, gameId).init = hold(listener);
}

void AdNetworkSdk::Load(const std::string& placementId, AdLoadListener* listener) {
    if (!onMainThread()) return;
    record("Load(" + placementId + ")");
    enqueue(RequestKind::Load, placementId).load = hold(listener);
}

void AdNetworkSdk::Show(const std::string& placementId, AdShowListener* listener) {
    if (!onMainThread()) return;
    record("Show(" + placementId + ")");
    enqueue(RequestKind::Show, placementId).show = hold(listener);
}

void AdNetworkSdk::Banner::Load(const std::string& placementId, BannerLoadOptions options) {
    if (!onMainThread()) return;
    record("BannerLoad(" + placementId + ")");
    enqueue(RequestKind::BannerLoad, placementId).banner = std::move(options);
}

void AdNetworkSdk::Banner::Show(const std::string& placementId, BannerShowOptions options) {
    if (!onMainThread()) return;
    record("BannerShow(" + placementId + ")");
    auto& s = sdk();
    if (!s.loadedBanners.count(placementId)) return;  // nothing loaded to show
    s.bannerShown = placementId;
    s.bannerCurrent = placementId;
    // The callback waits for the next advance() instead of running inside Show, in manual mode
    // too.
    if (options.showCallback) s.deferred.push_back(std::move(options.showCallback));
}

void AdNetworkSdk::Banner::Hide(bool destroy) {
    if (!onMainThread()) return;
    record(std::string("BannerHide(") + (destroy ? "true" : "false") + ")");
    auto& s = sdk();
    s.bannerShown.reset();
    // bannerCurrent outlives a plain hide, so Hide(false) followed by Hide(true) still finds the
    // banner to unload. After that it must be loaded again before Show does anything.
    if (destroy && s.bannerCurrent) {
        s.loadedBanners.erase(*s.bannerCurrent);
        s.bannerCurrent.reset();
    }
}

// ---- Test-mode control ---------------------------------------------------------

void AdNetworkSdk::setCreativePicture(const std::string& sprite) {
    creativePicture() = sprite;
}

bool AdNetworkSdk::manualMode() {
    return sdk().manual;
}

void AdNetworkSdk::setManualMode(bool manual) {
    auto& s = sdk();
    // Setting the same mode again returns early, so that due times already running are not pushed
    // back.
    if (s.manual == manual) return;
    s.manual = manual;
    for (auto& r : s.pending) {
        if (manual) {
            r.due.reset();
        } else if (r.started && s.fullScreen && s.fullScreen->request == r.id) {
            // A show on screen keeps its original end, or ends at the current time if that has
            // passed. With shownAt 100 and a length of 30, switching at 110 gives 130, and
            // switching at 150 gives 150.
            r.due = std::max(s.now, s.fullScreen->shownAt + s.fullScreen->length);
        } else {
            r.due = s.now + kAnswerDelay;
        }
    }
}

void AdNetworkSdk::setSupported(bool supported) {
    sdk().supported = supported;
}

void AdNetworkSdk::advance(double realSeconds) {
    if (!onMainThread()) return;
    auto& s = sdk();
    s.now += realSeconds > 0 ? realSeconds : 0;
    // Moved out first, so that a callback that shows another banner adds to the fresh list and not
    // to the one being walked.
    auto deferred = std::move(s.deferred);
    s.deferred.clear();
    for (auto& fn : deferred) fn();
    // Answers due now, oldest first; answers the handlers request in turn wait
    // for a later frame.
    std::vector<std::pair<double, uint64_t>> due;
    // The small tolerance absorbs rounding from summed frame times, which could otherwise delay an
    // answer by a frame.
    for (auto& r : s.pending)
        if (r.due && *r.due <= s.now + 1e-9) due.emplace_back(*r.due, r.id);
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [when, id] : due) {
        Request* r = find(id);
        // An earlier handler may have ended this request, or cleared its due time by switching to
        // manual mode, so both are checked again before answering.
        if (r && r->due && *r->due == when) answerAutomatically(id);
    }
}

// Answers the oldest matching request and returns an empty text, or returns a message saying why
// it could not. Arguments are checked before the request is answered, so a bad line leaves the
// queue as it was. The mode is not looked at: this works beside automatic answers too.
std::string AdNetworkSdk::deliver(const std::string& event, const std::string& placementId,
                                  const std::vector<std::string>& args) {
    if (!onMainThread()) return "not on the main thread";
    auto& s = sdk();
    auto oldest = [&](RequestKind kind, auto&& accept) -> const Request* {
        for (auto& r : s.pending)
            if (r.kind == kind && accept(r)) return &r;
        return nullptr;
    };
    auto samePlacement = [&](const Request& r) { return r.placement == placementId; };

    if (event == "init-complete" || event == "init-failed") {
        const Request* r = oldest(RequestKind::Init, [](const Request&) { return true; });
        if (!r) return "no initialisation is waiting for an answer";
        if (event == "init-complete") {
            if (!args.empty()) return "init-complete takes no arguments";
            answerInit(r->id, true, AdInitializationError::Unknown, "");
            return {};
        }
        AdInitializationError error = AdInitializationError::InternalError;
        std::string message = "Test network initialisation failed";
        if (auto err = parseFailure(args, kInitErrorNames, error, message); !err.empty())
            return err;
        answerInit(r->id, false, error, message);
        return {};
    }
    if (event == "loaded" || event == "load-failed") {
        const Request* r = oldest(RequestKind::Load, samePlacement);
        if (!r) return "no load of " + placementId + " is waiting for an answer";
        if (event == "loaded") {
            if (!args.empty()) return "loaded takes no arguments";
            answerLoad(r->id, true, AdLoadError::Unknown, "");
            return {};
        }
        AdLoadError error = AdLoadError::NoFill;
        std::string message = "No fill";
        if (auto err = parseFailure(args, kLoadErrorNames, error, message); !err.empty())
            return err;
        answerLoad(r->id, false, error, message);
        return {};
    }
    if (event == "show-start") {
        const Request* r = oldest(RequestKind::Show,
                                  [&](const Request& q) { return samePlacement(q) && !q.started; });
        if (!r) return "no show of " + placementId + " is waiting to start";
        if (!args.empty()) return "show-start takes no arguments";
        startShow(r->id);
        return {};
    }
    if (event == "show-complete") {
        const Request* r = oldest(RequestKind::Show, samePlacement);
        if (!r) return "no show of " + placementId + " is waiting for an answer";
        AdShowCompletionState state = AdShowCompletionState::Completed;
        if (args.size() > 1) return "usage: show-complete PLACEMENT [completed|skipped]";
        if (args.size() == 1) {
            if (args[0] == "completed")
                state = AdShowCompletionState::Completed;
            else if (args[0] == "skipped")
                state = AdShowCompletionState::Skipped;
            else if (args[0] == "unknown")
                state = AdShowCompletionState::Unknown;
            else
                return "expected completed or skipped, got \"" + args[0] + "\"";
        }
        completeShow(r->id, state);
        return {};
    }
    if (event == "show-failed") {
        const Request* r = oldest(RequestKind::Show, samePlacement);
        if (!r) return "no show of " + placementId + " is waiting for an answer";
        AdShowError error = AdShowError::NotReady;
        std::string message = "Placement " + placementId + " is not ready";
        if (auto err = parseFailure(args, kShowErrorNames, error, message); !err.empty())
            return err;
        failShow(r->id, error, message);
        return {};
    }
    if (event == "banner-loaded" || event == "banner-error") {
        size_t i = 0;
        int slot = -1;
        // A leading number is read as the slot, not as the message, so banner-error with "2" and
        // "No signal" fails the load for slot 2. Without a number the oldest load of the placement
        // is taken, whatever its slot.
        const bool slotGiven = !args.empty() && parseSlot(args[0], slot);
        if (slotGiven) ++i;
        const Request* r = oldest(RequestKind::BannerLoad, [&](const Request& q) {
            return samePlacement(q) && (!slotGiven || q.banner.slot == slot);
        });
        if (!r)
            return "no banner load of " + placementId +
                   (slotGiven ? " for slot " + std::to_string(slot) : "") +
                   " is waiting for an answer";
        if (event == "banner-loaded") {
            if (i < args.size()) return "unexpected argument \"" + args[i] + "\"";
            answerBannerLoad(r->id, true, "");
            return {};
        }
        std::string message = "No fill";
        if (i < args.size()) message = args[i++];
        if (i < args.size()) return "unexpected argument \"" + args[i] + "\"";
        answerBannerLoad(r->id, false, message);
        return {};
    }
    return "unknown ad event \"" + event + "\"";
}

void AdNetworkSdk::pressClose() {
    if (!onMainThread()) return;
    auto& s = sdk();
    if (!s.fullScreen) return;
    // The rewarded video offers its close button only once the countdown is over.
    if (s.fullScreen->rewarded && s.now < s.fullScreen->shownAt + s.fullScreen->length) return;
    completeShow(s.fullScreen->request, AdShowCompletionState::Completed);
}

void AdNetworkSdk::pressSkip() {
    if (!onMainThread()) return;
    auto& s = sdk();
    // Skipping applies to rewarded videos alone, at any point of the countdown, and reaches the
    // listener as Skipped, so that it can be told from a video closed after its end.
    if (!s.fullScreen || !s.fullScreen->rewarded) return;
    completeShow(s.fullScreen->request, AdShowCompletionState::Skipped);
}

const std::vector<std::string>& AdNetworkSdk::calls() {
    return sdk().calls;
}

std::vector<std::string> AdNetworkSdk::takeCalls() {
    std::vector<std::string> out;
    out.swap(sdk().calls);
    return out;
}

// Scopes are counted, not flagged, so that an outer one still holds when a nested one ends. The
// depth is read when a request is queued; its later answer goes by the flag stored in the request.
AdNetworkSdk::FacadeScope::FacadeScope() {
    ++sdk().facadeDepth;
}
AdNetworkSdk::FacadeScope::~FacadeScope() {
    --sdk().facadeDepth;
}

std::optional<std::string> AdNetworkSdk::bannerOnScreen() {
    return sdk().bannerShown;
}

std::optional<AdFullScreenView> AdNetworkSdk::fullScreenOnScreen() {
    auto& s = sdk();
    if (!s.fullScreen) return std::nullopt;
    AdFullScreenView v;
    v.placementId = s.fullScreen->placement;
    v.rewarded = s.fullScreen->rewarded;
    // With shownAt 100, a length of 30 and now 112, a rewarded video has 18 seconds left and
    // cannot be closed yet; from 130 on it reports 0 and can. An interstitial always reports 0 and
    // can be closed at once. pressClose applies the same rule.
    const double left = s.fullScreen->shownAt + s.fullScreen->length - s.now;
    v.secondsLeft = v.rewarded && left > 0 ? left : 0;
    v.canSkip = v.rewarded;
    v.canClose = !v.rewarded || v.secondsLeft <= 0;
    v.picture = creativePicture();
    return v;
}

bool AdNetworkSdk::bannerLoaded(const std::string& placementId) {
    return sdk().loadedBanners.count(placementId) > 0;
}
bool AdNetworkSdk::placementLoaded(const std::string& placementId) {
    return sdk().loadedPlacements.count(placementId) > 0;
}
size_t AdNetworkSdk::pendingCount() {
    return sdk().pending.size();
}

void AdNetworkSdk::reset() {
    // The main thread is carried over, otherwise the next thread to call in would be adopted.
    // Everything else in the state goes, and requests still pending are dropped without an answer.
    auto thread = sdk().mainThread;
    sdk() = SdkState{};
    sdk().mainThread = thread;
}

// ---- The frame's pump ------------------------------------------------------------

namespace {
class AdNetworkSystem : public EngineSystem {
public:
    // Fed with unscaled time, so that ads keep running when the time scale slows or stops the
    // game.
    void input() override { AdNetworkSdk::advance(Engine::current().unscaledDeltaTime()); }
    int order() const override { return -50; }
};
BUSLINE_ENGINE_SYSTEM(AdNetworkSystem);
}  // namespace

}  // namespace busline
