// The game's sprites: the flags, avatars and icons the scenes name are there,
// and every one stays inside its own box, so it fits the rectangle a widget
// gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/common.hpp>

#include "platform/graphics/SpriteLibrary.h"

namespace busline {
namespace {

// Names the library doesn't hold must be refused too. The avatars end at 7, and neither an
// unlisted code nor the bare prefix counts as a flag, so a lookup that only matched on the prefix
// would fail here.
TEST(Sprites, KnowsTheFlagsAvatarsAndIcons) {
    const SpriteLibrary& library = SpriteLibrary::instance();
    for (const char* c : {"fr", "de", "it", "ie", "be", "nl", "at", "pl", "se", "jp", "ng",
                          "id", "ua", "ru", "co", "ee", "lt", "hu", "ro", "es", "us", "gb",
                          "in", "br", "cn", "ca", "ch", "dk", "no", "fi", "gr", "pk", "tr"})
        EXPECT_TRUE(library.known(std::string("flag_") + c)) << c;
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(library.known("avatar_" + std::to_string(i)));
    EXPECT_FALSE(library.known("avatar_8"));
    EXPECT_FALSE(library.known("flag_xx"));
    EXPECT_FALSE(library.known("flag_"));
    for (const char* icon : {"coin", "pause", "close", "settings", "steering_wheel", "pedal_gas",
                             "marker", "bus", "check", "lock", "male", "female", "fuel"})
        EXPECT_TRUE(library.known(icon)) << icon;
}

// Where a shape reaches, in fractions of its sprite's box.
struct Extent {
    // Starts inside out, so the first add sets both corners. An extent that nothing was added to
    // passes both limit checks below.
    glm::vec2 lo{1e9f}, hi{-1e9f};
    void add(glm::vec2 p, glm::vec2 margin = glm::vec2(0.f)) {
        lo = glm::min(lo, p - margin);
        hi = glm::max(hi, p + margin);
    }
};

Extent extentOf(const SpriteShape& s, float aspect) {
    auto inBox = [&](const SpritePoint& p) {
        return p.box + glm::vec2(p.heights.x / aspect, p.heights.y);
    };
    const glm::vec2 half = glm::vec2(s.width / aspect, s.width) * 0.5f;
    Extent e;
    using Kind = SpriteShape::Kind;
    switch (s.kind) {
        case Kind::Circle:
        case Kind::Ring:
            e.add(inBox(s.points[0]), glm::vec2(s.radius / aspect, s.radius) + half);
            break;
        case Kind::Arc:
        case Kind::Segment:
            // An arc reaches only as far as its own angles, so it is sampled instead of taken as a
            // whole circle. A full turn steps by about 5.6 degrees, which misses a peak by at most
            // 0.12 percent of the radius.
            for (int i = 0; i <= 64; ++i) {
                const float a = s.from + (s.to - s.from) * float(i) / 64.f;
                e.add(inBox(s.points[0]) +
                          glm::vec2(std::cos(a) * s.radius / aspect, std::sin(a) * s.radius),
                      half);
            }
            break;
        default:
            for (const SpritePoint& p : s.points) e.add(inBox(p), half);
    }
    return e;
}

TEST(Sprites, EveryShapeStaysInsideItsBoxUnlessClippedToIt) {
    constexpr float kSlack = 0.0025f;
    const SpriteLibrary& library = SpriteLibrary::instance();
    ASSERT_FALSE(library.names().empty());
    for (const std::string& name : library.names()) {
        const Sprite& sprite = *library.find(name);
        EXPECT_GT(sprite.aspect, 0.f) << name;
        EXPECT_FALSE(sprite.shapes.empty()) << name;
        // Depth of the clips open at this shape. What lies inside a clip may overhang, because the
        // clip cuts it off; the clip's own shape is still held to the box, even when nested in
        // another.
        int clips = 0;
        for (size_t i = 0; i < sprite.shapes.size(); ++i) {
            const SpriteShape& s = sprite.shapes[i];
            if (s.kind == SpriteShape::Kind::Clip) ++clips;
            if (s.kind == SpriteShape::Kind::EndClip) --clips;
            ASSERT_GE(clips, 0) << name << ": a clip ends that never began";
            const Extent e = extentOf(s, sprite.aspect);
            const bool clipped = clips > 0 && s.kind != SpriteShape::Kind::Clip;
            if (clipped || s.kind == SpriteShape::Kind::EndClip) continue;
            // A flag's bands overlap the next by a fifth of a percent, the last
            // one past the edge by as much.
            EXPECT_GE(std::min(e.lo.x, e.lo.y), -kSlack) << name << " shape " << i;
            EXPECT_LE(std::max(e.hi.x, e.hi.y), 1.f + kSlack) << name << " shape " << i;
        }
        EXPECT_EQ(clips, 0) << name << ": a clip is left open";
    }
}

}  // namespace
}  // namespace busline
