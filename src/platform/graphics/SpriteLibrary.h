#pragma once
// Sprites as vector drawings: per name, a list of shapes on the sprite's own
// box, which the UI drawer fits into whatever rectangle a widget gives it,
// centred and keeping the sprite's proportions, tinted by the widget.
//
// A point is a place in the box, (0, 0) top left to (1, 1) bottom right, plus
// an offset measured in box heights. Lengths (radii, widths, corner rounding)
// are in box heights too, so circles stay round and a star on a wide flag keeps
// its shape when it is drawn around a place in the box.
#include <map>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

namespace busline {

// A colour from 0..255 channels, the way sprite colours are written down.
inline glm::vec4 rgb(int r, int g, int b, float a = 1.f) {
    return {r / 255.f, g / 255.f, b / 255.f, a};
}

struct SpritePoint {
    glm::vec2 box{0.f};      // fractions of the box's width and height
    glm::vec2 heights{0.f};  // then this far, in box heights
    SpritePoint() = default;
    SpritePoint(glm::vec2 inBox) : box(inBox) {}
    SpritePoint(float u, float v) : box(u, v) {}
    SpritePoint(glm::vec2 inBox, glm::vec2 offset) : box(inBox), heights(offset) {}
};

struct SpriteShape {
    enum class Kind {
        Rect,     // filled; points: two corners; radius: corner rounding
        Outline,  // a rectangle's edge; width 0 is a one-pixel hairline
        Circle,   // filled; points: the centre
        Ring,     // a circle's edge
        Polygon,  // filled, convex, its points clockwise on screen
        Line,
        Arc,      // a stroke along the circle from `from` to `to`
        Segment,  // the filled part of the circle cut off by the arc's chord
        Clip,     // shapes up to the next EndClip show only inside the two corners
        EndClip,
    };
    Kind kind = Kind::Rect;
    glm::vec4 color{1.f};
    std::vector<SpritePoint> points;
    float radius = 0.f;
    float width = 0.f;
    float minPixels = 0.f;       // a line never drawn thinner than this
    float from = 0.f, to = 0.f;  // radians, clockwise from +x on screen
    int segments = 0;            // circles and arcs
};

struct Sprite {
    float aspect = 1.f;  // width over height
    std::vector<SpriteShape> shapes;

    Sprite() = default;
    explicit Sprite(float widthOverHeight) : aspect(widthOverHeight) {}

    Sprite& rect(SpritePoint a, SpritePoint b, glm::vec4 color, float rounding = 0.f);
    Sprite& outline(SpritePoint a, SpritePoint b, glm::vec4 color, float width,
                    float rounding = 0.f);
    Sprite& circle(SpritePoint centre, float radius, glm::vec4 color, int segments = 32);
    Sprite& ring(SpritePoint centre, float radius, glm::vec4 color, float width, int segments);
    Sprite& polygon(std::vector<SpritePoint> points, glm::vec4 color);
    Sprite& line(SpritePoint a, SpritePoint b, glm::vec4 color, float width, float minPixels = 0.f);
    Sprite& arc(SpritePoint centre, float radius, float from, float to, glm::vec4 color,
                float width, int segments);
    Sprite& segment(SpritePoint centre, float radius, float from, float to, glm::vec4 color,
                    int segments);
    // A five-pointed star of outer `radius` around `centre`, one point up
    // unless rotated (radians, clockwise).
    Sprite& star(SpritePoint centre, float radius, glm::vec4 color, float rotation = 0.f);
    Sprite& clip(SpritePoint a, SpritePoint b);
    Sprite& endClip();
};

class SpriteLibrary {
public:
    // The game's sprites; they register into it while the program starts.
    static SpriteLibrary& instance();

    // Adds a sprite under `name`. A name already taken keeps its first sprite
    // and the call returns false.
    bool add(const std::string& name, Sprite sprite);
    const Sprite* find(const std::string& name) const;
    bool known(const std::string& name) const { return find(name) != nullptr; }
    std::vector<std::string> names() const;

private:
    std::map<std::string, Sprite> sprites_;
};

// Registers sprites while the program starts:
//   BUSLINE_SPRITES(Icons) { library.add("pause", Sprite().rect(...)); }
#define BUSLINE_SPRITES(ID)                                                 \
    static void busline_sprites_##ID(::busline::SpriteLibrary& library);    \
    [[maybe_unused]] static const bool busline_sprites_added_##ID =         \
        (busline_sprites_##ID(::busline::SpriteLibrary::instance()), true); \
    static void busline_sprites_##ID([[maybe_unused]] ::busline::SpriteLibrary& library)

}  // namespace busline
