#include "platform/ui/UiCanvas.h"

#include <algorithm>

namespace busline {

namespace {
glm::ivec2 gScreen{1280, 720};
// Set from other files' static initialisers, so made on first use.
UiCanvas::ReservedAreas& reservedProvider() {
    static UiCanvas::ReservedAreas provider;
    return provider;
}
}  // namespace

void UiCanvas::setScreen(int w, int h) {
    gScreen = {std::max(1, w), std::max(1, h)};
}

glm::ivec2 UiCanvas::screen() {
    return gScreen;
}

float UiCanvas::scale() {
    return std::min(float(gScreen.x) / kReferenceWidth, float(gScreen.y) / kReferenceHeight);
}

glm::vec2 UiCanvas::size() {
    return glm::vec2(gScreen) / scale();
}

ScreenRect UiCanvas::bounds() {
    return {{0.f, 0.f}, size()};
}

ScreenRect UiCanvas::safeArea() {
    ScreenRect safe = bounds();
    const float h = safe.max.y;
    for (const ScreenRect& r : reserved()) {
        // A strip touching the top or the bottom edge takes that band whole, so
        // every widget anchored to that edge moves clear of it, wherever it sits.
        if (r.max.y >= h - 0.5f)
            safe.max.y = std::min(safe.max.y, r.min.y);
        else if (r.min.y <= 0.5f)
            safe.min.y = std::max(safe.min.y, r.max.y);
    }
    if (safe.max.y < safe.min.y) safe.max.y = safe.min.y;
    return safe;
}

glm::vec2 UiCanvas::fromPixels(glm::vec2 p) {
    const float s = scale();
    return {p.x / s, (float(gScreen.y) - p.y) / s};
}

void UiCanvas::setReservedAreas(ReservedAreas provider) {
    reservedProvider() = std::move(provider);
}

std::vector<ScreenRect> UiCanvas::reserved() {
    const ReservedAreas& provider = reservedProvider();
    return provider ? provider(size()) : std::vector<ScreenRect>{};
}

}  // namespace busline
