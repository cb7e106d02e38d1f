/*
 * Drives the facade's banner slots and its single interstitial, and tells the layout and the
 * renderer where ads are. The component holds settings only; slot states, interstitial flags and
 * the call log sit in one FacadeService shared by the component, the listener and AdDisplay. A
 * banner request records the wish, and the load's answer shows it; an interstitial request shows
 * only what is already loaded and otherwise starts a load. Settings move between Instance and
 * `kept` in awake and onDestroy, and AdDisplay reads whichever holds them.
 */
#include "platform/ads/AdFacade.h"

#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace busline {

Ref<AdFacade> AdFacade::Instance;

namespace {

// What passes from one scene's facade to the next. A setting added to AdFacade must be added here
// and copied in both awake and onDestroy, or the next scene's facade will not take it over.
// onDestroy fills this by position, so the order of the fields matters.
struct FacadeSettings {
    bool debugMode = false;
    std::vector<BannerPosition> bannerPositions;
    std::vector<std::string> bannerUnits;
    std::string interstitialUnit;
};

// Answers for the facade's interstitial. The service lives as long as the
// process, so the network may hold it without a lifetime token.
class InterstitialListener : public AdLoadListener, public AdShowListener {
public:
    void OnVelaAdsAdLoaded(const std::string& placementId) override;
    void OnVelaAdsFailedToLoad(const std::string& placementId, AdLoadError error,
                               const std::string& message) override;
    void OnVelaAdsShowFailure(const std::string& placementId, AdShowError error,
                              const std::string& message) override;
    void OnVelaAdsShowStart(const std::string&) override {}
    void OnVelaAdsShowClick(const std::string&) override {}
    void OnVelaAdsShowComplete(const std::string& placementId,
                               AdShowCompletionState state) override;
};

struct FacadeService {
    std::optional<FacadeSettings> kept;  // the first facade's settings while no facade lives
    std::vector<AdFacade::SlotState> slots;
    bool interstitialLoading = false;
    bool interstitialReady = false;
    bool interstitialShowing = false;
    std::vector<std::string> calls;
    // Bumped on reset, so that answers to requests of an earlier run are dropped.
    uint64_t generation = 0;
    InterstitialListener listener;
};

FacadeService& service() {
    static FacadeService s;
    return s;
}

// Grows the list on first use of a slot. Growth can move the elements, so a returned reference
// must not be kept across calls for other slots or carried into a callback.
AdFacade::SlotState& slot(size_t i) {
    auto& s = service();
    if (s.slots.size() <= i) s.slots.resize(i + 1);
    return s.slots[i];
}

void requestInterstitial(const std::string& unit) {
    auto& s = service();
    // At most one interstitial is loading or ready at a time, so repeated requests while one is on
    // its way do nothing.
    if (s.interstitialLoading || s.interstitialReady) return;
    s.interstitialLoading = true;
    // The scope marks the request as the facade's, which keeps it out of the game's call log and
    // lets the test network serve it without Initialize.
    AdNetworkSdk::FacadeScope scope;
    AdNetworkSdk::Load(unit, &s.listener);
}

// An answer may arrive after a scene change, so the unit comes from the living facade, then from
// the kept settings, and only then from the placement that was answered.
std::string currentInterstitialUnit(const std::string& answered) {
    if (AdFacade::Instance) return AdFacade::Instance->interstitialUnit;
    if (service().kept) return service().kept->interstitialUnit;
    return answered;
}

void InterstitialListener::OnVelaAdsAdLoaded(const std::string&) {
    auto& s = service();
    s.interstitialLoading = false;
    s.interstitialReady = true;
}

void InterstitialListener::OnVelaAdsFailedToLoad(const std::string& placementId, AdLoadError error,
                                                 const std::string& message) {
    auto& s = service();
    // Clearing the loading flag is what lets a later ShowInterstitial ask again; a failed load is
    // not retried from here.
    s.interstitialLoading = false;
    s.interstitialReady = false;
    Log::warning("AdFacade: interstitial " + placementId +
                 " failed to load: " + adErrorName(error) + " - " + message);
}

void InterstitialListener::OnVelaAdsShowFailure(const std::string& placementId, AdShowError error,
                                                const std::string& message) {
    service().interstitialShowing = false;
    Log::warning("AdFacade: interstitial " + placementId +
                 " failed to show: " + adErrorName(error) + " - " + message);
    requestInterstitial(currentInterstitialUnit(placementId));
}

void InterstitialListener::OnVelaAdsShowComplete(const std::string& placementId,
                                                 AdShowCompletionState) {
    service().interstitialShowing = false;
    // The next one is fetched at once, so that the next request finds it ready.
    requestInterstitial(currentInterstitialUnit(placementId));
}

}  // namespace

void AdFacade::awake() {
    // A duplicate leaves before touching the service, and since Instance is another facade, its
    // onDestroy does not overwrite the kept settings either.
    if (Instance && Instance.get() != this) {
        Log::debug("AdFacade: an instance already exists on " + Instance->gameObject().path() +
                   "; the one on " + gameObject().path() + " removes itself");
        scene().destroy(*this);
        return;
    }
    Instance = this;
    auto& s = service();
    if (s.kept) {
        debugMode = s.kept->debugMode;
        bannerPositions = s.kept->bannerPositions;
        bannerUnits = s.kept->bannerUnits;
        interstitialUnit = s.kept->interstitialUnit;
        s.kept.reset();
    }
}

void AdFacade::onDestroy() {
    if (Instance.get() != this) return;
    service().kept = FacadeSettings{debugMode, bannerPositions, bannerUnits, interstitialUnit};
    Instance = nullptr;
}

void AdFacade::ShowBanner(int n) {
    auto& s = service();
    s.calls.push_back("ShowBanner(" + std::to_string(n) + ")");
    if (n < 0 || size_t(n) >= bannerUnits.size()) {
        Log::warning("AdFacade: no banner slot " + std::to_string(n));
        return;
    }
    SlotState& st = slot(size_t(n));
    if (st.shown) return;
    // Set before the loading check, so that a show, a hide and another show during one load still
    // end with the banner visible.
    st.wanted = true;
    if (st.loaded) {
        st.shown = true;
        return;
    }
    if (st.loading) return;
    st.loading = true;
    const uint64_t generation = s.generation;
    BannerLoadOptions options;
    options.slot = n;
    // The callbacks carry the slot number and look the slot up again, because the list may have
    // grown or been cleared since. When the load succeeds, `wanted` decides: a banner hidden in
    // the meantime is kept as loaded but not shown, and the next ShowBanner shows it at once.
    options.loadCallback = [n, generation] {
        if (service().generation != generation) return;
        SlotState& x = slot(size_t(n));
        x.loading = false;
        x.loaded = true;
        x.shown = x.wanted;
    };
    options.errorCallback = [n, generation](const std::string& message) {
        if (service().generation != generation) return;
        SlotState& x = slot(size_t(n));
        x.loading = false;
        x.loaded = false;
        x.shown = false;
        Log::warning("AdFacade: banner slot " + std::to_string(n) + " failed to load: " + message);
    };
    AdNetworkSdk::FacadeScope scope;
    AdNetworkSdk::Banner::Load(bannerUnits[size_t(n)], std::move(options));
}

void AdFacade::HideBanner(int n) {
    service().calls.push_back("HideBanner(" + std::to_string(n) + ")");
    if (n < 0 || size_t(n) >= bannerUnits.size()) {
        Log::warning("AdFacade: no banner slot " + std::to_string(n));
        return;
    }
    SlotState& st = slot(size_t(n));
    st.wanted = false;
    st.shown = false;
}

void AdFacade::ShowInterstitial() {
    auto& s = service();
    s.calls.push_back("ShowInterstitial()");
    if (s.interstitialShowing) return;
    if (!s.interstitialReady) {
        // Nothing is shown for this call even when the load succeeds later; the caller has to ask
        // again.
        requestInterstitial(interstitialUnit);
        return;
    }
    // Ready must be cleared before the show ends, as requestInterstitial does nothing while it is
    // set and the follow-up load would not go out. Showing stays set until the listener hears of
    // completion or failure.
    s.interstitialReady = false;
    s.interstitialShowing = true;
    AdNetworkSdk::FacadeScope scope;
    AdNetworkSdk::Show(interstitialUnit, &s.listener);
}

std::vector<std::string>& AdFacade::calls() {
    return service().calls;
}

std::vector<std::string> AdFacade::takeCalls() {
    std::vector<std::string> out;
    out.swap(service().calls);
    return out;
}

AdFacade::SlotState AdFacade::slotState(int n) {
    auto& s = service();
    if (n < 0 || size_t(n) >= s.slots.size()) return {};
    return s.slots[size_t(n)];
}

bool AdFacade::interstitialReady() {
    return service().interstitialReady;
}

void AdFacade::resetService() {
    auto& s = service();
    const uint64_t generation = s.generation + 1;
    s.kept.reset();
    s.slots.clear();
    s.interstitialLoading = s.interstitialReady = s.interstitialShowing = false;
    s.calls.clear();
    s.generation = generation;
}

AdDisplayState AdDisplay::state() {
    AdDisplayState out;
    auto& s = service();
    const std::vector<BannerPosition>* positions = nullptr;
    const std::vector<std::string>* units = nullptr;
    if (AdFacade::Instance) {
        positions = &AdFacade::Instance->bannerPositions;
        units = &AdFacade::Instance->bannerUnits;
    } else if (s.kept) {
        positions = &s.kept->bannerPositions;
        units = &s.kept->bannerUnits;
    }
    for (size_t i = 0; i < s.slots.size(); ++i) {
        if (!s.slots[i].shown) continue;
        AdBannerView v;
        v.slot = int(i);
        v.fromFacade = true;
        // A slot past the end of the positions keeps the default of AdBannerView, the bottom edge.
        if (positions && i < positions->size()) v.position = (*positions)[i];
        if (units && i < units->size()) v.placementId = (*units)[i];
        out.banners.push_back(v);
    }
    if (auto own = AdNetworkSdk::bannerOnScreen()) {
        AdBannerView v;
        v.placementId = *own;
        v.position = BannerPosition::Bottom;
        out.banners.push_back(v);
    }
    out.fullScreen = AdNetworkSdk::fullScreenOnScreen();
    return out;
}

// y grows upward from the bottom edge. On a 1280 x 720 canvas Top gives x = (1280 - 320) / 2 = 480
// and y = 720 - 50 = 670, so the strip spans (480, 670) to (800, 720); BottomRight starts at (960,
// 0). Bottom keeps the starting values through the default case.
ScreenRect AdDisplay::bannerRect(BannerPosition position, glm::vec2 canvas) {
    const glm::vec2 size(320.f, 50.f);
    float x = (canvas.x - size.x) / 2, y = 0.f;
    switch (position) {
        case BannerPosition::Top:
            y = canvas.y - size.y;
            break;
        case BannerPosition::TopLeft:
            x = 0, y = canvas.y - size.y;
            break;
        case BannerPosition::TopRight:
            x = canvas.x - size.x, y = canvas.y - size.y;
            break;
        case BannerPosition::BottomLeft:
            x = 0;
            break;
        case BannerPosition::BottomRight:
            x = canvas.x - size.x;
            break;
        default:
            break;
    }
    return {{x, y}, {x + size.x, y + size.y}};
}

std::vector<ScreenRect> AdDisplay::reservedAreas(glm::vec2 canvas) {
    std::vector<ScreenRect> out;
    auto& s = service();
    const std::vector<BannerPosition>* positions = nullptr;
    if (AdFacade::Instance)
        positions = &AdFacade::Instance->bannerPositions;
    else if (s.kept)
        positions = &s.kept->bannerPositions;
    // One rectangle per configured slot, without merging: the default positions Top, Bottom, Top
    // give three, two of them equal.
    if (positions)
        for (BannerPosition p : *positions) out.push_back(bannerRect(p, canvas));
    if (AdNetworkSdk::bannerOnScreen()) out.push_back(bannerRect(BannerPosition::Bottom, canvas));
    return out;
}

namespace {
// The constant exists for its initialiser, which hands reservedAreas to the layout during static
// initialisation, so no setup call is needed.
[[maybe_unused]] const bool kReservesBanners = [] {
    UiCanvas::setReservedAreas(&AdDisplay::reservedAreas);
    return true;
}();
}  // namespace

BUSLINE_REGISTER(AdFacade) {
    type.field(BUSLINE_MEMBER(debugMode))
        .field(BUSLINE_MEMBER(bannerPositions))
        .field(BUSLINE_MEMBER(bannerUnits))
        .field(BUSLINE_MEMBER(interstitialUnit))
        .op(BUSLINE_MEMBER(ShowBanner))
        .op(BUSLINE_MEMBER(HideBanner))
        .op(BUSLINE_MEMBER(ShowInterstitial))
        .getter(BUSLINE_MEMBER(Instance));
}

}  // namespace busline
