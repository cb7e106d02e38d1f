#pragma once
// The ad-mediation facade, reached through its single instance. Every scene that
// needs it holds one; the first one created is kept across scene loads, and later
// ones remove themselves while it lives.
//
// A scene load replaces the whole scene, components included, so what must
// outlive a load lives in a process-wide service instead of the component: the
// banners loaded and shown, the interstitial's readiness and the call log, and
// the settings of the first facade. Each scene's AdFacade attaches to that
// service when it is created:
//   - the first facade of a scene registers as `Instance`; when an earlier scene
//     already had one, the new component takes over that one's settings (slot
//     positions, units, debug mode), as if the first facade had been kept;
//   - a second facade created while `Instance` lives removes itself (with a
//     debug line) and leaves its object alone;
//   - when the instance goes with its scene it hands its settings back to the
//     service for the next scene's facade.
//
// The facade's own traffic to the ad network (banner strips at the slots'
// positions, an interstitial) goes through AdNetworkSdk inside a FacadeScope, so
// it does not show in the game's SDK call log.
#include <optional>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/ads/AdNetworkSdk.h"
#include "platform/ui/UiCanvas.h"

namespace busline {

enum class BannerPosition {
    Top = 0,
    Bottom = 1,
    TopLeft = 2,
    TopRight = 3,
    BottomLeft = 4,
    BottomRight = 5
};

class AdFacade : public Component {
public:
    static void reflect(TypeBuilder<AdFacade>& type);

    static Ref<AdFacade> Instance;
    bool debugMode = false;
    // One entry per banner slot: screen position and ad unit.
    std::vector<BannerPosition> bannerPositions{BannerPosition::Top, BannerPosition::Bottom,
                                                BannerPosition::Top};
    std::vector<std::string> bannerUnits{"test-banner-0", "test-banner-1", "test-banner-2"};
    std::string interstitialUnit = "test-interstitial";

    // Shown, loaded first when not loaded yet; a slot already shown is left.
    void ShowBanner(int slot);
    void HideBanner(int slot);
    // A ready interstitial is shown, otherwise one is requested.
    void ShowInterstitial();

    // Every call the game made, as "ShowBanner(2)", for `expect adcalls`.
    static std::vector<std::string>& calls();
    static std::vector<std::string> takeCalls();

    // The service's view of one banner slot.
    struct SlotState {
        bool wanted = false;   // asked for and not hidden since
        bool loading = false;  // a load is on its way
        bool loaded = false;
        bool shown = false;
    };
    static SlotState slotState(int slot);
    static bool interstitialReady();
    // Back to a fresh process (tests).
    static void resetService();

protected:
    void awake() override;
    void onDestroy() override;
};

// What the ads look like on screen right now, for the renderer to draw the test
// creatives: the facade's banner strips at their slots' positions, the network's
// own banner at its default position (bottom), and the full-screen creative.
struct AdBannerView {
    std::string placementId;
    BannerPosition position = BannerPosition::Bottom;
    int slot = -1;  // the facade's slot; -1 for the network's own banner
    bool fromFacade = false;
};

struct AdDisplayState {
    std::vector<AdBannerView> banners;
    std::optional<AdFullScreenView> fullScreen;
};

struct AdDisplay {
    static AdDisplayState state();
    // A banner strip's rectangle on a canvas of that size: 320 x 50 units at
    // its position's edge.
    static ScreenRect bannerRect(BannerPosition position, glm::vec2 canvasSize);
    // Where the layout keeps clear: every slot of the facade's settings, shown
    // or not (a banner arriving later must not move the interface), and any
    // banner on screen.
    static std::vector<ScreenRect> reservedAreas(glm::vec2 canvasSize);
    // The player's buttons on the full-screen creative.
    static void pressClose() { AdNetworkSdk::pressClose(); }
    static void pressSkip() { AdNetworkSdk::pressSkip(); }
};

}  // namespace busline

BUSLINE_ENUM_NAMES(busline::BannerPosition, "Top", "Bottom", "TopLeft", "TopRight", "BottomLeft",
                   "BottomRight");
