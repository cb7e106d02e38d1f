#pragma once
// Drives the video-ad network (AdNetworkSdk) for one scene: initialises it at
// scene start unless the device is exempted for low memory, preloads the
// full-screen placements once it is ready, and shows, hides, re-shows and
// destroys banners by slot; interstitial and rewarded placements are shown on
// request and reloaded after every show.
//
// It runs beside the AdFacade and reads only its debug mode, which decides
// whether the debug lines (PrintStatus) are written.
//
// Unit records are scene data: a list of two strings, ["ANDROID id", "IOS id"]
// (a single string sets the ANDROID id; `null` keeps the defaults). Test mode is
// always on, so every slot uses its kind's fixed test id and only the lists'
// lengths matter.
#include <functional>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/ads/AdNetworkSdk.h"

namespace busline {

struct _bannerAd {
    std::string ANDROID = "Banner_Android";
    std::string IOS = "Banner_iOS";
};
struct _InterstitialAd {
    std::string ANDROID = "Interstitial_Android";
    std::string IOS = "Interstitial_iOS";
};
struct _RewardedAd {
    std::string ANDROID = "Rewarded_Android";
    std::string IOS = "Rewarded_iOS";
};

template <class R>
struct AdUnitRecordTraits {
    static constexpr ValueKind kind = ValueKind::List;
    static std::string name() { return "ad unit record"; }
    static Value to(const R& r) { return Value(ValueList{Value(r.ANDROID), Value(r.IOS)}); }
    static std::string from(const Value& v, R& out) {
        R r;
        if (v.isNone()) return out = r, std::string();
        if (const std::string* s = v.asString()) return r.ANDROID = *s, out = r, std::string();
        const ValueList* l = v.asList();
        if (!l || l->size() > 2)
            return "expected [\"ANDROID id\", \"IOS id\"], got " + v.toString();
        std::string* ids[] = {&r.ANDROID, &r.IOS};
        for (size_t i = 0; i < l->size(); ++i) {
            const std::string* s = (*l)[i].asString();
            if (!s) return "expected a placement id string, got " + (*l)[i].toString();
            *ids[i] = *s;
        }
        out = r;
        return {};
    }
};
template <>
struct FieldTraits<_bannerAd> : AdUnitRecordTraits<_bannerAd> {};
template <>
struct FieldTraits<_InterstitialAd> : AdUnitRecordTraits<_InterstitialAd> {};
template <>
struct FieldTraits<_RewardedAd> : AdUnitRecordTraits<_RewardedAd> {};

class VelaAdsManager : public Component,
                       public AdInitializationListener,
                       public AdLoadListener,
                       public AdShowListener {
public:
    static void reflect(TypeBuilder<VelaAdsManager>& type);

    // ---- Set-up and banners --------------------------------------------------
    bool _TestMode = true;
    bool StopShowingAdsOnLowEndDevices = false;
    int minRamSize_GB = 1;
    float deviceRam = 0;
    bool lowRam = false;
    std::string _gameId_Android;
    std::string _gameId_IOS;
    std::string gameId;
    // Sized to the banner slots at scene start, so that every slot can store
    // its options.
    std::vector<BannerLoadOptions> optionsload{BannerLoadOptions{}};
    std::vector<BannerShowOptions> optionsshow{BannerShowOptions{}};
    std::vector<bool> _bannerLoaded;
    std::vector<bool> _bannerShowing;
    std::vector<bool> _bannerShowingForAllADs;
    std::vector<std::string> _BannerAdId;
    std::vector<_bannerAd> _BannerAdUnit{_bannerAd{}};

    // ---- Full-screen ads -----------------------------------------------------
    // Wired at creation to hide the active banners while a full-screen ad is up
    // and to bring them back after it; an owner may replace them.
    std::function<void()> FullScreenAd_Shown;
    std::function<void()> FullScreenAd_Closed;
    std::vector<std::string> InterstitialAdId;
    std::vector<bool> InterstitialLoaded;
    bool isShowingInterstitial = false;
    std::vector<_InterstitialAd> _InterstitialAdUnit{_InterstitialAd{}};
    std::vector<std::string> RewardedAdId;
    bool isShowingRewarded = false;
    std::function<void()> Reward;
    std::function<void()> Failed;
    std::vector<_RewardedAd> _RewardedAdUnit{_RewardedAd{}};

    // ---- Banner operations ---------------------------------------------------
    void Show_BannerAd(int index);
    void LoadAndShow_BannerAd(int index);
    void Hide_BannerAd(int index);
    void Hide_BannerAdForADs(int index);
    void HideActiveBanners();
    void ShowActiveBanners();
    void Destroy_BannerAd(int index);

    // ---- Full-screen operations ----------------------------------------------
    void RequestAndLoadInterstitialAd(int index);
    void ShowInterstitialAd(int index);
    void RequestAndLoadRewardedAd(int index);
    void ShowRewardedAd(int index, std::function<void()> reward, std::function<void()> failed);
    bool AnyFullScreenAdShowing_VelaAds();
    void OnVelaAdsShowComplete(const std::string& unitId, const std::string& placementId,
                               AdShowCompletionState state);

    // ---- Network notifications -----------------------------------------------
    void OnInitializationComplete() override;
    void OnInitializationFailed(AdInitializationError error, const std::string& message) override;
    void OnVelaAdsAdLoaded(const std::string& placementId) override;
    void OnVelaAdsFailedToLoad(const std::string& placementId, AdLoadError error,
                               const std::string& message) override;
    void OnVelaAdsShowFailure(const std::string& placementId, AdShowError error,
                              const std::string& message) override;
    void OnVelaAdsShowStart(const std::string& placementId) override;
    void OnVelaAdsShowClick(const std::string& placementId) override;
    void OnVelaAdsShowComplete(const std::string& placementId,
                               AdShowCompletionState state) override;

    // Scripts and scene bindings cannot pass actions: this form of
    // ShowRewardedAd counts what the reward and failure actions would do.
    void ShowRewardedAdCounted(int index);
    int rewardActionRuns = 0;
    int failedActionRuns = 0;

protected:
    void awake() override;
    void start() override;

private:
    void StartStuff();
    void InitiliazeStuff();
    void InitializeVelaAds();
    void Start_Banner();
    void Start_Interstitial();
    void Start_Rewarded();
    Sequence InitiliazeAdUnits();
    bool CanShowBanner(int index);
    bool CanHideBanner(int index);
    void OnBannerLoaded(int index);
    void OnBannerError(const std::string& message, int index);
    Sequence ShowActiveBanners_Co();
    void PrintStatus(const std::string& text);

    bool bannerTablesBuilt() const { return bannerTablesBuilt_; }
    int bannerSlots() const { return int(_bannerShowing.size()); }
    // Runs Reward or Failed for the show they were given for, once.
    void runRewardOutcome(bool rewarded);

    bool bannerTablesBuilt_ = false;
    bool rewardOutcomePending_ = false;
    SequenceHandle showActiveBanners_;
};

}  // namespace busline
