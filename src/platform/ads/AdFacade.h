#pragma once
// The ad-mediation facade, reached through its single instance. Every scene that
// needs it holds one; the first one created is kept across scene loads, and later
// ones remove themselves while it lives.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace busline {

enum class BannerPosition { Top = 0, Bottom = 1, TopLeft = 2, TopRight = 3, BottomLeft = 4, BottomRight = 5 };

class AdFacade : public Component {
public:
    static Ref<AdFacade> Instance;
    bool debugMode = false;
    // One entry per banner slot: screen position and ad unit.
    std::vector<BannerPosition> bannerPositions{BannerPosition::Top, BannerPosition::Bottom,
                                                BannerPosition::Top};
    std::vector<std::string> bannerUnits{"test-banner-0", "test-banner-1", "test-banner-2"};

    // Shown, loaded first when not loaded yet; a slot already shown is left.
    void ShowBanner(int slot);
    void HideBanner(int slot);
    // A ready interstitial is shown, otherwise one is requested.
    void ShowInterstitial();

    // Every call the game made, as "ShowBanner(2)", for `expect adcalls`.
    static std::vector<std::string>& calls();
};

}  // namespace busline

BUSLINE_ENUM_NAMES(busline::BannerPosition, "Top", "Bottom", "TopLeft", "TopRight", "BottomLeft",
                   "BottomRight");
