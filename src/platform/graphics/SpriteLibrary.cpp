/*
 * Builds sprites as plain lists of shapes and keeps them by name. Each Sprite method appends to
 * the list and returns the sprite, so calls chain and the shapes stay in call order; nothing is
 * drawn or measured here. Finished sprites go into the SpriteLibrary, usually from BUSLINE_SPRITES
 * blocks that run during static initialization, and are looked up later with find.
 */
#include "platform/graphics/SpriteLibrary.h"

#include <cmath>

#include "platform/Log.h"

namespace busline {

namespace {
constexpr float kPi = 3.14159265f;

// Sets only what every shape has. Radius, width, angles and segments keep the SpriteShape defaults
// until the calling method fills in those its kind uses.
SpriteShape shape(SpriteShape::Kind kind, glm::vec4 color, std::vector<SpritePoint> points) {
    SpriteShape s;
    s.kind = kind;
    s.color = color;
    s.points = std::move(points);
    return s;
}
}  // namespace

Sprite& Sprite::rect(SpritePoint a, SpritePoint b, glm::vec4 color, float rounding) {
    shapes.push_back(shape(SpriteShape::Kind::Rect, color, {a, b}));
    shapes.back().radius = rounding;
    return *this;
}

Sprite& Sprite::outline(SpritePoint a, SpritePoint b, glm::vec4 color, float width,
                        float rounding) {
    shapes.push_back(shape(SpriteShape::Kind::Outline, color, {a, b}));
    shapes.back().radius = rounding;
    shapes.back().width = width;
    return *this;
}

Sprite& Sprite::circle(SpritePoint centre, float radius, glm::vec4 color, int segments) {
    shapes.push_back(shape(SpriteShape::Kind::Circle, color, {centre}));
    shapes.back().radius = radius;
    shapes.back().segments = segments;
    return *this;
}

Sprite& Sprite::ring(SpritePoint centre, float radius, glm::vec4 color, float width, int segments) {
    shapes.push_back(shape(SpriteShape::Kind::Ring, color, {centre}));
    shapes.back().radius = radius;
    shapes.back().width = width;
    shapes.back().segments = segments;
    return *this;
}

Sprite& Sprite::polygon(std::vector<SpritePoint> points, glm::vec4 color) {
    shapes.push_back(shape(SpriteShape::Kind::Polygon, color, std::move(points)));
    return *this;
}

Sprite& Sprite::line(SpritePoint a, SpritePoint b, glm::vec4 color, float width, float minPixels) {
    shapes.push_back(shape(SpriteShape::Kind::Line, color, {a, b}));
    shapes.back().width = width;
    shapes.back().minPixels = minPixels;
    return *this;
}

Sprite& Sprite::arc(SpritePoint centre, float radius, float from, float to, glm::vec4 color,
                    float width, int segments) {
    shapes.push_back(shape(SpriteShape::Kind::Arc, color, {centre}));
    SpriteShape& s = shapes.back();
    s.radius = radius, s.from = from, s.to = to, s.width = width, s.segments = segments;
    return *this;
}

Sprite& Sprite::segment(SpritePoint centre, float radius, float from, float to, glm::vec4 color,
                        int segments) {
    shapes.push_back(shape(SpriteShape::Kind::Segment, color, {centre}));
    SpriteShape& s = shapes.back();
    s.radius = radius, s.from = from, s.to = to, s.segments = segments;
    return *this;
}

// Polygons have to be convex, which a star is not, so it becomes six of them. All corners share
// centre.box and differ only in the offset in box heights, so a wide box does not stretch the
// star.
Sprite& Sprite::star(SpritePoint centre, float radius, glm::vec4 color, float rotation) {
    // The inner pentagon, then a triangle on each of its sides.
    SpritePoint outer[5], inner[5];
    for (int i = 0; i < 5; ++i) {
        // Screen y grows downwards, so -90 degrees is straight up. The tips follow clockwise every
        // 72 degrees (-90, -18, 54...), and each inner corner lies 36 degrees after its tip.
        const float a = -kPi / 2 + rotation + i * 2 * kPi / 5;
        const float b = a + kPi / 5;
        outer[i] = {centre.box, centre.heights + glm::vec2(std::cos(a), std::sin(a)) * radius};
        // At 0.382 of the radius the sides of opposite tips line up, as in a regular five-pointed
        // star.
        inner[i] = {centre.box,
                    centre.heights + glm::vec2(std::cos(b), std::sin(b)) * radius * 0.382f};
    }
    polygon({inner[0], inner[1], inner[2], inner[3], inner[4]}, color);
    // Tip i stands between inner corners i and i - 1; adding 4 modulo 5 steps back without going
    // negative. Tip 0 uses corners 0 and 4, which gives top, right, left: clockwise, as Polygon
    // requires.
    for (int i = 0; i < 5; ++i) polygon({outer[i], inner[i], inner[(i + 4) % 5]}, color);
    return *this;
}

// Clip and EndClip are entries in the same list as the shapes, so what they enclose depends on
// where in the chain they are called.
Sprite& Sprite::clip(SpritePoint a, SpritePoint b) {
    shapes.push_back(shape(SpriteShape::Kind::Clip, glm::vec4(1.f), {a, b}));
    return *this;
}

Sprite& Sprite::endClip() {
    shapes.push_back(shape(SpriteShape::Kind::EndClip, glm::vec4(1.f), {}));
    return *this;
}

// Built on first call, so sprites can register from any source file's static initializers,
// whatever order those run in.
SpriteLibrary& SpriteLibrary::instance() {
    static SpriteLibrary library;
    return library;
}

bool SpriteLibrary::add(const std::string& name, Sprite sprite) {
    if (!sprites_.emplace(name, std::move(sprite)).second) {
        Log::error("sprite \"" + name + "\" is added twice; the first one stays");
        return false;
    }
    return true;
}

// The pointer stays valid while other sprites are added, since a std::map does not move its
// entries.
const Sprite* SpriteLibrary::find(const std::string& name) const {
    auto it = sprites_.find(name);
    return it == sprites_.end() ? nullptr : &it->second;
}

// Sorted by name, as the map keeps them, not in the order of registration.
std::vector<std::string> SpriteLibrary::names() const {
    std::vector<std::string> out;
    for (auto& [name, sprite] : sprites_) out.push_back(name);
    return out;
}

}  // namespace busline
