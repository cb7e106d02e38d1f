#pragma once
// The screen the UI is laid out on. Layout works in canvas units: the reference
// canvas is 1280 x 720, scaled uniformly to fit the screen, and the canvas grows
// along the screen's longer side instead of stretching (1024 x 768 pixels is a
// 1280 x 960 canvas, 2560 x 1080 a 1707 x 720 one). Widgets anchor to the edges of
// the safe area: the canvas less the strips that banner slots and other reserved
// areas take along its top and bottom edges.
#include <functional>
#include <vector>

#include <glm/vec2.hpp>

namespace busline {

struct ScreenRect {
    glm::vec2 min{0.f};  // canvas units, bottom-left
    glm::vec2 max{0.f};
    bool contains(glm::vec2 p) const {
        return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y;
    }
    // Whether the two share more than an edge.
    bool overlaps(const ScreenRect& o) const {
        return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y;
    }
    glm::vec2 size() const { return max - min; }
};

struct UiCanvas {
    static constexpr float kReferenceWidth = 1280.f;
    static constexpr float kReferenceHeight = 720.f;

    // The screen in pixels (the window's drawable, a headless image). A run
    // with no screen set lays out on a 1280 x 720 one.
    static void setScreen(int widthPixels, int heightPixels);
    static glm::ivec2 screen();
    // Pixels per canvas unit, the same along both axes.
    static float scale();
    // The canvas in canvas units.
    static glm::vec2 size();
    static ScreenRect bounds();
    // The canvas less the reserved strips along its top and bottom edges.
    static ScreenRect safeArea();
    // A point in pixels from the screen's top-left corner, in canvas units (y up).
    static glm::vec2 fromPixels(glm::vec2 pixels);

    // Areas of the canvas kept clear of widgets (the banner slots), in canvas
    // units, asked for whenever the layout needs them.
    using ReservedAreas = std::function<std::vector<ScreenRect>(glm::vec2 canvasSize)>;
    static void setReservedAreas(ReservedAreas provider);
    static std::vector<ScreenRect> reserved();
};

}  // namespace busline
