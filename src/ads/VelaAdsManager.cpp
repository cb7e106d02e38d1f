/*
 * Runs banner, interstitial and rewarded ads through AdNetworkSdk, with one table entry per
 * configured ad unit. awake() sets the full-screen hooks; start() fills the tables, checks the
 * memory and starts the SDK, and the SDK's completion answer sets off the first full-screen loads.
 * Show requests pass a row of guards before they reach the SDK, and the answers for full-screen
 * ads come back by placement id and update the loaded and showing state. While a full-screen ad is
 * up, the banners that were showing are hidden and flagged, and half a second after it closes they
 * are shown again.
 */
#include "ads/VelaAdsManager.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/Log.h"
#include "platform/ads/AdFacade.h"
#include "platform/device/Device.h"

namespace busline {

namespace {

const char* trueFalse(bool b) {
    return b ? "True" : "False";
}

// An empty string counts as blank too, since all_of is true for an empty range. The unsigned char
// parameter keeps bytes above 127 from reaching isspace as negative values, for which its
// behaviour is undefined.
bool isNullOrWhiteSpace(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// vector<bool> hands out proxy objects, so the loop turns each into a real bool before it goes
// into the list.
Value boolList(const std::vector<bool>& v) {
    ValueList out;
    for (bool b : v) out.emplace_back(b);
    return Value(std::move(out));
}

// Each slot of a kind gets the same id from here, so an SDK answer that names a placement matches
// all slots of that kind.
const std::string kBannerTestId = "Banner_Android";
const std::string kInterstitialTestId = "Interstitial_Android";
const std::string kRewardedTestId = "Rewarded_Android";

// The test network's full-screen creatives carry the game's bus.
[[maybe_unused]] const bool kCreativePictureSet = (AdNetworkSdk::setCreativePicture("bus"), true);

}  // namespace

// ---- Scene start ------------------------------------------------------------------

void VelaAdsManager::awake() {
    // Both hooks are set before start() fills the id tables, without which no full-screen ad can
    // be shown. The callers test a hook before using it, so an empty one is skipped.
    FullScreenAd_Shown = [this] { HideActiveBanners(); };
    FullScreenAd_Closed = [this] { ShowActiveBanners(); };
}

// The order matters: InitiliazeStuff() can hand gameId to the SDK, and the answers that follow
// look up the id tables, so StartStuff() has to fill both first.
void VelaAdsManager::start() {
    StartStuff();
    InitiliazeStuff();
}

void VelaAdsManager::StartStuff() {
    gameId = _gameId_Android;
    Start_Banner();
    Start_Interstitial();
    Start_Rewarded();
}

// Takes only the number of entries from _BannerAdUnit: three entries give three slots, each with
// kBannerTestId and all flags false. The id and flag tables must keep the same length, because one
// checked index is used for all of them.
void VelaAdsManager::Start_Banner() {
    const size_t n = _BannerAdUnit.size();
    _BannerAdId.assign(n, kBannerTestId);
    _bannerLoaded.assign(n, false);
    _bannerShowing.assign(n, false);
    _bannerShowingForAllADs.assign(n, false);
    // One options entry per slot: with a single entry only slot 0 could load.
    optionsload.resize(std::max<size_t>(n, 1));
    optionsshow.resize(std::max<size_t>(n, 1));
    // Set last, when the tables have their sizes, because the banner methods stop early until the
    // tables are built.
    bannerTablesBuilt_ = true;
}

void VelaAdsManager::Start_Interstitial() {
    const size_t n = _InterstitialAdUnit.size();
    InterstitialAdId.assign(n, kInterstitialTestId);
    InterstitialLoaded.assign(n, false);
}

// Rewarded slots have no loaded table, so ShowRewardedAd() passes a request on to the SDK without
// such a check.
void VelaAdsManager::Start_Rewarded() {
    RewardedAdId.assign(_RewardedAdUnit.size(), kRewardedTestId);
}

// The limit is gigabytes times 1024, compared with megabytes: with minRamSize_GB at 2 it is 2048,
// so a device with 1900 MB sets lowRam and one with exactly 2048 MB does not. With lowRam set the
// SDK is not started from here, and the show and load methods return early.
void VelaAdsManager::InitiliazeStuff() {
    deviceRam = float(Device::systemMemoryMB());
    if (StopShowingAdsOnLowEndDevices && deviceRam < float(minRamSize_GB) * 1024.f) {
        lowRam = true;
        return;
    }
    InitializeVelaAds();
}

// Passes this object as the listener, so the outcome arrives in OnInitializationComplete() or
// OnInitializationFailed(). An SDK that is already initialised or not supported is left alone.
void VelaAdsManager::InitializeVelaAds() {
    if (!AdNetworkSdk::IsInitialized() && AdNetworkSdk::IsSupported())
        AdNetworkSdk::Initialize(gameId, _TestMode, this);
}

void VelaAdsManager::OnInitializationComplete() {
    startSequence(InitiliazeAdUnits());
}

void VelaAdsManager::OnInitializationFailed(AdInitializationError error,
                                            const std::string& message) {
    Log::error(std::string("Initialize failed with error ") + adErrorName(error) +
               " and message is " + message);
}

// Spreads the first loads out instead of sending them together: with two interstitial units and
// one rewarded unit the requests go out at about 0, 2 and 4 seconds, and the sequence ends at
// about 6. Banners are not loaded here; Show_BannerAd() loads them on demand.
Sequence VelaAdsManager::InitiliazeAdUnits() {
    for (size_t i = 0; i < _InterstitialAdUnit.size(); ++i) {
        RequestAndLoadInterstitialAd(int(i));
        co_await wait(2.0);
    }
    for (size_t i = 0; i < _RewardedAdUnit.size(); ++i) {
        RequestAndLoadRewardedAd(int(i));
        co_await wait(2.0);
    }
}

// Silent when there is no AdFacade instance or its debugMode is off. In the guards below, the
// comma form prints the reason and then returns false in one statement.
void VelaAdsManager::PrintStatus(const std::string& text) {
    if (AdFacade::Instance && AdFacade::Instance->debugMode) Log::info(text);
}

// ---- Banners ------------------------------------------------------------------------

bool VelaAdsManager::CanShowBanner(int index) {
    PrintStatus("_Banner Show called");
    if (!bannerTablesBuilt()) return false;
    if (lowRam) return PrintStatus("LowRAM"), false;
    if (_BannerAdUnit.empty()) return PrintStatus("_BannerAdUnit is Null"), false;
    // This range check must stay above the lookups below, which use [] and do not check the index.
    if (index < 0 || index >= bannerSlots())
        return PrintStatus("_bannerViews " + std::to_string(index) + " is Out of bound"), false;
    const size_t i = size_t(index);
    if (isNullOrWhiteSpace(_BannerAdId[i]))
        return PrintStatus("_BannerAdId is IsNullOrWhiteSpace"), false;
    if (_bannerShowing[i])
        return PrintStatus(std::string("_bannerShowing true _bannerShowing is ") +
                           trueFalse(_bannerShowing[i])),
               false;
    // A slot hidden for a full-screen ad is refused as well, which is why ShowActiveBanners_Co()
    // clears this flag before it calls Show_BannerAd().
    if (_bannerShowingForAllADs[i])
        return PrintStatus(std::string("_bannerShowingForAllADs true_bannerShowingForAllADs is ") +
                           trueFalse(_bannerShowingForAllADs[i])),
               false;
    PrintStatus("_bannerViews CanShowBanner is returned true");
    return true;
}

// The same guards as for showing, except that the slot must be marked as showing. A banner that is
// still loading passes too, because Show_BannerAd() marks it before the load is answered.
bool VelaAdsManager::CanHideBanner(int index) {
    if (!bannerTablesBuilt()) return false;
    if (lowRam) return PrintStatus("LowRAM"), false;
    if (_BannerAdUnit.empty()) return PrintStatus("_BannerAdUnit is Null"), false;
    if (index < 0 || index >= bannerSlots())
        return PrintStatus("_BannerAdUnit " + std::to_string(index) + " is Out of bound"), false;
    const size_t i = size_t(index);
    if (isNullOrWhiteSpace(_BannerAdId[i]))
        return PrintStatus("_BannerAdId is IsNullOrWhiteSpace"), false;
    if (!_bannerShowing[i])
        return PrintStatus(std::string("_bannerShowing false _bannerShowing[index] is ") +
                           trueFalse(_bannerShowing[i])),
               false;
    PrintStatus("_bannerViews CanHideBanner is returned true");
    return true;
}

// There are two paths. A slot not yet loaded goes through LoadAndShow_BannerAd() and appears when
// OnBannerLoaded() runs; a loaded one is shown at once. A plain hide keeps _bannerLoaded, so the
// next show takes the short path, while Destroy_BannerAd() clears it and so forces a new load.
void VelaAdsManager::Show_BannerAd(int index) {
    if (!CanShowBanner(index)) {
        // Before scene start there are no slots: the opening line is all.
        if (bannerTablesBuilt()) PrintStatus("CanShowBanner");
        return;
    }
    const size_t i = size_t(index);
    if (!_bannerLoaded[i]) {
        // Marked before the load so that a second request in the meantime is refused, and so that
        // a hide has a mark to clear, which OnBannerLoaded() then sees.
        _bannerShowing[i] = true;
        LoadAndShow_BannerAd(index);
        return;
    }
    AdNetworkSdk::Banner::Show(_BannerAdId[i], optionsshow[i]);
    _bannerShowing[i] = true;
    // From here on the optionsshow getter reports true for this slot, since callbacks that do
    // nothing still count as set.
    optionsshow[i] = BannerShowOptions{[] {}, [] {}, [] {}};
}

// Also registered as an operation of its own, so it cannot rely on CanShowBanner() having run and
// repeats the low-memory, empty and range checks.
void VelaAdsManager::LoadAndShow_BannerAd(int index) {
    PrintStatus("_Banner LoadAndShow called ");
    if (lowRam) return PrintStatus("LowRAM");
    if (_BannerAdUnit.empty())
        return PrintStatus("_BannerAdUnit " + std::to_string(index) + " is Null");
    if (index < 0 || index >= bannerSlots()) return;
    const size_t i = size_t(index);
    // The answer may come after this component has gone with its scene.
    std::weak_ptr<Life> life = lifeToken();
    BannerLoadOptions options;
    options.slot = index;
    options.loadCallback = [this, life, index] {
        if (auto l = life.lock(); l && l->alive) OnBannerLoaded(index);
    };
    options.errorCallback = [this, life, index](const std::string& message) {
        if (auto l = life.lock(); l && l->alive) OnBannerError(message, index);
    };
    // The copy has to be taken before the move on the next line, which may leave the callbacks in
    // options empty.
    optionsload[i] = options;
    AdNetworkSdk::Banner::Load(_BannerAdId[i], std::move(options));
    _bannerShowing[i] = true;
}

// During a load _bannerShowing holds what is wanted, not what is on screen. If slot 0 is shown and
// then hidden before the answer, _bannerShowing[0] is false here, so the banner is shown and
// hidden again at once. It still counts as loaded for the next request.
void VelaAdsManager::OnBannerLoaded(int index) {
    Log::info("Banner loaded");
    if (index < 0 || index >= bannerSlots()) return;
    const size_t i = size_t(index);
    _bannerLoaded[i] = true;
    AdNetworkSdk::Banner::Show(_BannerAdId[i], optionsshow[i]);
    // A hide arrived while the banner was loading.
    if (!_bannerShowing[i]) AdNetworkSdk::Banner::Hide(false);
}

void VelaAdsManager::OnBannerError(const std::string& message, int index) {
    Log::info("Banner Error: " + message);
    if (index < 0 || index >= bannerSlots()) return;
    _bannerLoaded[size_t(index)] = false;
    PrintStatus("velaAds banner " + std::to_string(index) +
                " Banner ad failed to load with error: " + message);
}

// A lasting hide: both flags are cleared, so no re-show follows. _bannerLoaded is kept, unlike in
// Destroy_BannerAd().
void VelaAdsManager::Hide_BannerAd(int index) {
    PrintStatus("_Banner Hide called");
    if (!bannerTablesBuilt()) return;
    if (CanHideBanner(index)) {
        const size_t i = size_t(index);
        _bannerShowing[i] = false;
        _bannerShowingForAllADs[i] = false;
        PrintStatus("_bannerShowing[" + std::to_string(index) + "] is " +
                    trueFalse(_bannerShowing[i]));
        AdNetworkSdk::Banner::Hide(false);
    } else {
        PrintStatus(std::string("CanHideBanner is ") + trueFalse(CanHideBanner(index)));
    }
}

// Leaves _bannerShowingForAllADs as it is. HideActiveBanners() has just set that flag, and
// clearing it here would lose the record of which banners to bring back.
void VelaAdsManager::Hide_BannerAdForADs(int index) {
    PrintStatus("_Banner Hide called");
    if (!bannerTablesBuilt()) return PrintStatus("_BannerAdId is null");
    if (CanHideBanner(index)) {
        _bannerShowing[size_t(index)] = false;
        AdNetworkSdk::Banner::Hide(false);
    } else {
        PrintStatus(std::string("CanHideBanner  is ") + trueFalse(CanHideBanner(index)));
    }
}

// Flags only the slots that are showing. From _bannerShowing {true, false} it leaves {false,
// false} there and {true, false} in _bannerShowingForAllADs, so just slot 0 comes back later. A
// second call finds nothing showing and leaves the flags alone, so the record outlasts two
// full-screen ads in a row.
void VelaAdsManager::HideActiveBanners() {
    PrintStatus("HideActiveBanners");
    // A hide that follows a re-show request within its half second wins.
    showActiveBanners_.stop();
    if (!bannerTablesBuilt()) return;
    for (int slot = 0; slot < bannerSlots(); ++slot) {
        if (!_bannerShowing[size_t(slot)]) continue;
        _bannerShowingForAllADs[size_t(slot)] = true;
        Hide_BannerAdForADs(slot);
    }
}

void VelaAdsManager::ShowActiveBanners() {
    // One pending re-show at a time, so that HideActiveBanners can cancel it.
    showActiveBanners_.stop();
    showActiveBanners_ = startSequence(ShowActiveBanners_Co());
}

Sequence VelaAdsManager::ShowActiveBanners_Co() {
    // Another full-screen ad may start during this wait, hence the check after it. That exit keeps
    // the flags, and the closing of the ad then on screen calls ShowActiveBanners() again, which
    // finds them.
    co_await waitRealtime(0.5);
    if (AnyFullScreenAdShowing_VelaAds()) {
        PrintStatus("AnyFullScreenAdShowing returned False, means Full Screen Already Active");
        co_return;
    }
    for (int slot = 0; slot < bannerSlots(); ++slot) {
        if (!_bannerShowingForAllADs[size_t(slot)]) continue;
        _bannerShowingForAllADs[size_t(slot)] = false;
        Show_BannerAd(slot);
    }
}

// Any slot in range is reset, whether or not its banner is loaded or showing. Its id stays in the
// table, so Show_BannerAd() can load it again.
void VelaAdsManager::Destroy_BannerAd(int index) {
    PrintStatus("_Banner Destroy Called");
    if (!bannerTablesBuilt()) return;
    if (lowRam) return PrintStatus("LowRAM");
    if (index >= 0 && index < bannerSlots()) {
        const size_t i = size_t(index);
        _bannerLoaded[i] = false;
        _bannerShowing[i] = false;
        _bannerShowingForAllADs[i] = false;
        AdNetworkSdk::Banner::Hide(true);
    } else {
        PrintStatus("_BannerAdUnit " + std::to_string(index) + " is Out of bound");
    }
}

// ---- Interstitial and rewarded ---------------------------------------------------------

bool VelaAdsManager::AnyFullScreenAdShowing_VelaAds() {
    // Either flag blocks a show of either kind, so an interstitial and a rewarded ad are not
    // requested on top of each other.
    return isShowingInterstitial || isShowingRewarded;
}

// A bad index returns without a message, and so does a call before start(), while InterstitialAdId
// has no entries.
void VelaAdsManager::RequestAndLoadInterstitialAd(int index) {
    if (lowRam) return PrintStatus("LowRAM");
    if (index < 0 || _InterstitialAdUnit.empty() || index >= int(InterstitialAdId.size())) return;
    AdNetworkSdk::Load(InterstitialAdId[size_t(index)], this);
}

void VelaAdsManager::ShowInterstitialAd(int index) {
    if (lowRam) return PrintStatus("LowRAM");
    if (_InterstitialAdUnit.empty()) return PrintStatus("_InterstitialAdUnit is Null");
    if (AnyFullScreenAdShowing_VelaAds()) return PrintStatus("AnyFullScreenAdShowing == true");
    if (index < 0 || index >= int(InterstitialAdId.size()))
        return PrintStatus("Interstitial Ad " + std::to_string(index) + " is Out of bound");
    const size_t i = size_t(index);
    // A slot that is not loaded is only requested here. The ad does not appear by itself once it
    // has loaded; the caller has to ask again.
    if (!InterstitialLoaded[i]) {
        RequestAndLoadInterstitialAd(index);
        PrintStatus("Interstitial ad " + std::to_string(index) + " is not ready yet.");
        return;
    }
    AdNetworkSdk::Show(InterstitialAdId[i], this);
    // Set here as well as in OnVelaAdsShowStart(), so that a second show request is refused even
    // before the SDK reports the start.
    isShowingInterstitial = true;
    if (FullScreenAd_Shown) FullScreenAd_Shown();
}

void VelaAdsManager::RequestAndLoadRewardedAd(int index) {
    if (lowRam) return PrintStatus("LowRAM");
    if (_RewardedAdUnit.empty()) return PrintStatus("_RewardedAdUnit is Null");
    if (index >= 0 && index < int(RewardedAdId.size()))
        AdNetworkSdk::Load(RewardedAdId[size_t(index)], this);
    else
        PrintStatus("Rewarded Ad " + std::to_string(index) + " is Out of bound");
}

void VelaAdsManager::ShowRewardedAd(int index, std::function<void()> reward,
                                    std::function<void()> failed) {
    Reward = std::move(reward);
    Failed = std::move(failed);
    if (lowRam) return PrintStatus("LowRAM");
    if (_RewardedAdUnit.empty()) return PrintStatus("_RewardedAdUnit is Null");
    if (AnyFullScreenAdShowing_VelaAds()) return PrintStatus("AnyFullScreenAdShowing == true");
    if (index < 0 || index >= int(RewardedAdId.size())) {
        rewardOutcomePending_ = false;
        // A bad index is answered at once through the caller's own failure action, and nothing
        // stays pending for a later SDK answer.
        if (Failed) Failed();
        return;
    }
    // Armed before Show(), so that an answer arriving during that call is not dropped by
    // runRewardOutcome().
    rewardOutcomePending_ = true;
    AdNetworkSdk::Show(RewardedAdId[size_t(index)], this);
    isShowingRewarded = true;
    if (FullScreenAd_Shown) FullScreenAd_Shown();
}

// Registered under the name ShowRewardedAd. It needs only a slot and supplies counting actions, so
// rewardActionRuns and failedActionRuns tell which outcome ran and how often.
void VelaAdsManager::ShowRewardedAdCounted(int index) {
    ShowRewardedAd(
        index, [this] { ++rewardActionRuns; }, [this] { ++failedActionRuns; });
}

void VelaAdsManager::runRewardOutcome(bool rewarded) {
    // The actions answer the show they were given for, once: neither a later
    // reload failure nor a second slot sharing the placement runs them again.
    if (!rewardOutcomePending_) return;
    // Cleared before the action runs, so that an answer arriving from within the action finds
    // nothing pending.
    rewardOutcomePending_ = false;
    const std::function<void()>& action = rewarded ? Reward : Failed;
    if (action) action();
}

// Slots are matched by placement id, not by index. As the interstitial slots all hold
// kInterstitialTestId, one answer for it marks every one of them: three slots become {true, true,
// true}. A rewarded id matches nothing here.
void VelaAdsManager::OnVelaAdsAdLoaded(const std::string& placementId) {
    for (size_t i = 0; i < InterstitialAdId.size(); ++i)
        if (InterstitialAdId[i] == placementId) InterstitialLoaded[i] = true;
}

// A failed load of a rewarded placement also answers a show that is still waiting, by running its
// failure action. When no show is waiting, as during the first loads, runRewardOutcome() returns
// at once and the failure is only logged.
void VelaAdsManager::OnVelaAdsFailedToLoad(const std::string& placementId, AdLoadError error,
                                           const std::string& message) {
    Log::info("Error loading Ad Unit: " + placementId + " - " + adErrorName(error) + " - " +
              message);
    for (size_t i = 0; i < InterstitialAdId.size(); ++i)
        if (InterstitialAdId[i] == placementId) InterstitialLoaded[i] = false;
    for (size_t i = 0; i < RewardedAdId.size(); ++i)
        if (RewardedAdId[i] == placementId) runRewardOutcome(false);
}

// Undoes what the show request set up: the showing flag is cleared, the closed hook brings the
// hidden banners back, and the placement is requested again. If the flag stayed set,
// AnyFullScreenAdShowing_VelaAds() would go on refusing both kinds of ad.
void VelaAdsManager::OnVelaAdsShowFailure(const std::string& placementId, AdShowError error,
                                          const std::string& message) {
    Log::info("Error showing Ad Unit " + placementId + ": " + adErrorName(error) + " - " + message);
    for (size_t i = 0; i < InterstitialAdId.size(); ++i) {
        if (InterstitialAdId[i] != placementId) continue;
        AdNetworkSdk::Load(placementId, this);
        isShowingInterstitial = false;
        if (FullScreenAd_Closed) FullScreenAd_Closed();
        InterstitialLoaded[i] = false;
    }
    for (size_t i = 0; i < RewardedAdId.size(); ++i) {
        if (RewardedAdId[i] != placementId) continue;
        runRewardOutcome(false);
        AdNetworkSdk::Load(placementId, this);
        isShowingRewarded = false;
        if (FullScreenAd_Closed) FullScreenAd_Closed();
    }
}

// Only sets the flags. FullScreenAd_Shown is called by the show methods, so the banners are
// already hidden by their own request and not by this answer.
void VelaAdsManager::OnVelaAdsShowStart(const std::string& placementId) {
    for (auto& id : InterstitialAdId)
        if (id == placementId) isShowingInterstitial = true;
    for (auto& id : RewardedAdId)
        if (id == placementId) isShowingRewarded = true;
}

void VelaAdsManager::OnVelaAdsShowClick(const std::string&) {}

void VelaAdsManager::OnVelaAdsShowComplete(const std::string& placementId,
                                           AdShowCompletionState state) {
    // The body runs once for each matching slot: two interstitial slots with the same id cause two
    // loads and two calls of the closed hook. ShowActiveBanners() stops the earlier sequence each
    // time, so a single re-show remains. The completion state is not looked at for interstitials,
    // so a skipped one ends the same way.
    for (auto& id : InterstitialAdId) {
        if (id != placementId) continue;
        AdNetworkSdk::Load(placementId, this);
        PrintStatus("Interstitial ad " + placementId + " full screen content closed. ");
        isShowingInterstitial = false;
        if (FullScreenAd_Closed) FullScreenAd_Closed();
    }
    for (auto& id : RewardedAdId) {
        if (id != placementId) continue;
        // A skipped or otherwise ended view grants nothing, but the ad has left
        // the screen all the same: later full-screen shows and the banner
        // re-show must not be refused for it.
        if (state == AdShowCompletionState::Completed)
            runRewardOutcome(true);
        else
            rewardOutcomePending_ = false;
        AdNetworkSdk::Load(placementId, this);
        isShowingRewarded = false;
        if (FullScreenAd_Closed) FullScreenAd_Closed();
    }
}

// Drops the middle string and forwards the rest. This is the overload that the registry offers as
// an operation.
void VelaAdsManager::OnVelaAdsShowComplete(const std::string& unitId, const std::string&,
                                           AdShowCompletionState state) {
    OnVelaAdsShowComplete(unitId, state);
}

// ---- Registration ------------------------------------------------------------------------

BUSLINE_REGISTER(VelaAdsManager) {
    using M = VelaAdsManager;
    // Callbacks are exposed only as whether they are set, and the bool tables as lists made by
    // boolList(). The names given as plain strings must be kept in step by hand when a member is
    // renamed.
    type.readOnly(BUSLINE_MEMBER(_TestMode))
        .field(BUSLINE_MEMBER(StopShowingAdsOnLowEndDevices))
        .field(BUSLINE_MEMBER(minRamSize_GB))
        .readOnly(BUSLINE_MEMBER(deviceRam))
        .readOnly(BUSLINE_MEMBER(lowRam))
        .field(BUSLINE_MEMBER(_gameId_Android))
        .field(BUSLINE_MEMBER(_gameId_IOS))
        .readOnly(BUSLINE_MEMBER(gameId))
        // The slot whose answers each load option routes (-1: an empty entry).
        .getter("optionsload",
                [](M& m) {
                    // An entry gets its load callback in LoadAndShow_BannerAd(). With three slots
                    // of which only slot 1 has been requested, the list reads {-1, 1, -1}.
                    ValueList out;
                    for (auto& o : m.optionsload) out.emplace_back(o.loadCallback ? o.slot : -1);
                    return Value(std::move(out));
                })
        // Whether each show option holds callbacks.
        .getter("optionsshow",
                [](M& m) {
                    ValueList out;
                    for (auto& o : m.optionsshow) out.emplace_back(bool(o.showCallback));
                    return Value(std::move(out));
                })
        .getter("_bannerLoaded", [](M& m) { return boolList(m._bannerLoaded); })
        .getter("_bannerShowing", [](M& m) { return boolList(m._bannerShowing); })
        .getter("_bannerShowingForAllADs", [](M& m) { return boolList(m._bannerShowingForAllADs); })
        .readOnly(BUSLINE_MEMBER(_BannerAdId))
        .field(BUSLINE_MEMBER(_BannerAdUnit))
        .getter("FullScreenAd_Shown", [](M& m) { return bool(m.FullScreenAd_Shown); })
        .getter("FullScreenAd_Closed", [](M& m) { return bool(m.FullScreenAd_Closed); })
        .readOnly(BUSLINE_MEMBER(InterstitialAdId))
        .getter("InterstitialLoaded", [](M& m) { return boolList(m.InterstitialLoaded); })
        .readOnly(BUSLINE_MEMBER(isShowingInterstitial))
        .field(BUSLINE_MEMBER(_InterstitialAdUnit))
        .readOnly(BUSLINE_MEMBER(RewardedAdId))
        .readOnly(BUSLINE_MEMBER(isShowingRewarded))
        .getter("Reward", [](M& m) { return bool(m.Reward); })
        .getter("Failed", [](M& m) { return bool(m.Failed); })
        .field(BUSLINE_MEMBER(_RewardedAdUnit))
        .readOnly(BUSLINE_MEMBER(rewardActionRuns))
        .readOnly(BUSLINE_MEMBER(failedActionRuns))
        .op(BUSLINE_MEMBER(Show_BannerAd))
        .op(BUSLINE_MEMBER(LoadAndShow_BannerAd))
        .op(BUSLINE_MEMBER(Hide_BannerAd))
        .op(BUSLINE_MEMBER(Hide_BannerAdForADs))
        .op(BUSLINE_MEMBER(HideActiveBanners))
        .op(BUSLINE_MEMBER(ShowActiveBanners))
        .op(BUSLINE_MEMBER(Destroy_BannerAd))
        .op(BUSLINE_MEMBER(RequestAndLoadInterstitialAd))
        .op(BUSLINE_MEMBER(ShowInterstitialAd))
        .op(BUSLINE_MEMBER(RequestAndLoadRewardedAd))
        .op("ShowRewardedAd", &M::ShowRewardedAdCounted)
        .op(BUSLINE_MEMBER(AnyFullScreenAdShowing_VelaAds))
        .op("OnVelaAdsShowComplete",
            static_cast<void (M::*)(const std::string&, const std::string&, AdShowCompletionState)>(
                &M::OnVelaAdsShowComplete));
}

}  // namespace busline
