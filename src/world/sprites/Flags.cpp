// The flags of the countries a player can pick ("flag_fr"), each in its own
// proportions, with a faint edge so white fields read on white.
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics/SpriteLibrary.h"

namespace busline {

namespace {
constexpr float kPi = 3.14159265f;
const glm::vec4 kWhite = rgb(255, 255, 255);

// Equal bands across the flag; each overlaps the next a little so no seam
// shows between them.
void hbands(Sprite& s, const std::vector<glm::vec4>& colors) {
    const float n = float(colors.size());
    int i = 0;
    // Dividing by the float n keeps the fractions: with three colours the first band ends at 0.335
    // and the second starts at 0.333, painting over the overlap.
    for (const glm::vec4& c : colors) s.rect({0, i / n}, {1, (i + 1) / n + 0.002f}, c), ++i;
}

void vbands(Sprite& s, const std::vector<glm::vec4>& colors) {
    const float n = float(colors.size());
    int i = 0;
    for (const glm::vec4& c : colors) s.rect({i / n, 0}, {(i + 1) / n + 0.002f, 1}, c), ++i;
}

// A Nordic cross: the upright centred at `at` of the width, both bars
// `thickness` of the height.
void nordic(Sprite& s, glm::vec4 color, float at, float thickness) {
    // A point written as a pair is a fraction of the flag plus an offset measured in flag heights.
    // The offsets make the upright as thick as the level bar: on a flag 1.6 wide, 0.2 taken as a
    // fraction of the width would come out as 0.32 of the height.
    s.rect({{at, 0}, {-thickness / 2, 0}}, {{at, 1}, {thickness / 2, 0}}, color);
    s.rect({0, 0.5f - thickness / 2}, {1, 0.5f + thickness / 2}, color);
}

// The colours run from top to bottom, or from left to right when upright is set. Bands are all
// equal, so a flag with uneven ones needs its own drawing or a colour listed twice.
struct BandFlag {
    const char* code;
    float aspect;
    bool upright;  // bands side by side rather than stacked
    std::vector<glm::vec4> colors;
};

Sprite spain() {
    Sprite s(1.5f);
    const glm::vec4 red = rgb(170, 21, 27), gold = rgb(241, 191, 0);
    s.rect({0, 0}, {1, 0.25f}, red).rect({0, 0.25f}, {1, 0.75f}, gold);
    s.rect({0, 0.75f}, {1, 1}, red);
    // The coat of arms, simplified: a crowned shield between two pillars.
    const float u = 0.33f;
    // The whole shield is laid in red first; the upper left and lower right quarters are then
    // painted over it, and the small blue centre goes over all four.
    s.rect({u - 0.085f, 0.36f}, {u + 0.085f, 0.62f}, red);
    s.rect({u - 0.085f, 0.36f}, {u, 0.49f}, rgb(198, 11, 30));
    s.rect({u, 0.49f}, {u + 0.085f, 0.62f}, gold);
    s.rect({u - 0.03f, 0.45f}, {u + 0.03f, 0.53f}, rgb(0, 56, 147));
    s.rect({u - 0.07f, 0.31f}, {u + 0.07f, 0.36f}, rgb(200, 150, 0));
    // Each pillar's inner edge is 0.112 from the shield's middle and the shield ends at 0.085,
    // which leaves a gap of 0.027 of the width on both sides.
    for (float side : {-1.f, 1.f})
        s.rect({u + side * 0.13f - 0.018f, 0.38f}, {u + side * 0.13f + 0.018f, 0.62f},
               rgb(200, 200, 200));
    return s;
}

Sprite switzerland() {
    Sprite s(1.f);
    s.rect({0, 0}, {1, 1}, rgb(218, 41, 28));
    // Both bars are 0.6 long and 0.2 thick. The flag is square, so fractions and height offsets
    // measure the same here.
    s.rect({{0.5f, 0.2f}, {-0.1f, 0}}, {{0.5f, 0.8f}, {0.1f, 0}}, kWhite);
    s.rect({{0.5f, 0.4f}, {-0.3f, 0}}, {{0.5f, 0.6f}, {0.3f, 0}}, kWhite);
    return s;
}

Sprite india() {
    Sprite s(2.f);
    hbands(s, {rgb(255, 153, 51), kWhite, rgb(19, 136, 8)});
    const glm::vec4 navy = rgb(0, 0, 128);
    const glm::vec2 hub{0.5f, 0.5f};
    s.ring(hub, 0.14f, navy, 0.025f, 32);
    // The spokes are 15 degrees apart and end at the ring's radius. Their tips are offsets in
    // heights from the hub; as fractions of this 2:1 flag they would be stretched to twice the
    // width and miss the ring.
    for (int i = 0; i < 24; ++i) {
        const float a = i * 2 * kPi / 24;
        s.line({hub, {0, 0}}, {hub, {std::cos(a) * 0.14f, std::sin(a) * 0.14f}}, navy, 0.008f, 1.f);
    }
    return s;
}

Sprite unitedKingdom() {
    Sprite s(2.f);
    s.rect({0, 0}, {1, 1}, rgb(1, 33, 105));
    // The thick diagonals end right in the corners, so their square ends would stick out past the
    // flag without the clip.
    s.clip({0, 0}, {1, 1});
    const glm::vec4 red = rgb(200, 16, 46);
    s.line({0, 0}, {1, 1}, kWhite, 0.2f).line({1, 0}, {0, 1}, kWhite, 0.2f);
    // The red saltire is offset anticlockwise in each arm.
    const float o = 0.033f;
    s.line({0, 0 + o}, {0.5f, 0.5f + o}, red, 0.067f);
    s.line({0.5f, 0.5f - o}, {1, 1 - o}, red, 0.067f);
    s.line({1, 0 + o}, {0.5f, 0.5f + o}, red, 0.067f);
    s.line({0.5f, 0.5f - o}, {0, 1 - o}, red, 0.067f);
    // The upright cross comes after the diagonals and hides their meeting at the centre. White is
    // a third of the height thick and red a fifth, in both directions, because the upright's half
    // widths are offsets in heights.
    s.rect({{0.5f, 0}, {-1.f / 6, 0}}, {{0.5f, 1}, {1.f / 6, 0}}, kWhite);
    s.rect({0, 1.f / 3}, {1, 2.f / 3}, kWhite);
    s.rect({{0.5f, 0}, {-0.1f, 0}}, {{0.5f, 1}, {0.1f, 0}}, red);
    s.rect({0, 0.4f}, {1, 0.6f}, red);
    s.endClip();
    return s;
}

Sprite unitedStates() {
    // Even stripes are red, so of the thirteen both the first and the last are red. The canton
    // painted next ends at 7/13, on the lower edge of the seventh stripe.
    Sprite s(1.9f);
    for (int i = 0; i < 13; ++i)
        s.rect({0, i / 13.f}, {1, (i + 1) / 13.f + 0.002f}, i % 2 ? kWhite : rgb(178, 34, 52));
    s.rect({0, 0}, {0.4f, 7 / 13.f}, rgb(60, 59, 110));
    // Rows alternate between six and five stars: five rows of six and four of five make 50.
    for (int row = 0; row < 9; ++row) {
        const int n = row % 2 ? 5 : 6;
        for (int k = 0; k < n; ++k) {
            // Stars sit on twelfths of the canton's width: 1, 3 to 11 in the long rows and 2, 4 to
            // 10 in the short ones, which staggers them. Rows sit on tenths of its height, from 1
            // to 9.
            const float u = (k * 2 + (row % 2 ? 2 : 1)) * 0.4f / 12.f;
            const float v = (row + 1) * (7 / 13.f) / 10.f;
            s.star({u, v}, 0.022f, kWhite);
        }
    }
    return s;
}

Sprite greece() {
    Sprite s(1.5f);
    const glm::vec4 blue = rgb(13, 94, 175);
    for (int i = 0; i < 9; ++i)
        s.rect({0, i / 9.f}, {1, (i + 1) / 9.f + 0.002f}, i % 2 ? kWhite : blue);
    // The canton is square: five stripes high, as wide.
    const float side = 5.f / 9;
    s.rect({0, 0}, {{0, 5 / 9.f}, {side, 0}}, blue);
    // The upright covers 0.4 to 0.6 of the side, which is 5/9 times 0.2, or 1/9 of the height: the
    // same as the level bar, one stripe thick.
    s.rect({{0, 0}, {side * 0.4f, 0}}, {{0, 5 / 9.f}, {side * 0.6f, 0}}, kWhite);
    s.rect({0, 2 / 9.f}, {{0, 3 / 9.f}, {side, 0}}, kWhite);
    return s;
}

Sprite pakistan() {
    Sprite s(2.f);
    const glm::vec4 green = rgb(1, 65, 28);
    s.rect({0, 0}, {1, 1}, green).rect({0, 0}, {0.25f, 1}, kWhite);
    // The crescent is what a green disc leaves of a white one. The green centre is moved 0.08
    // right and 0.06 up in heights, 0.1 in all, and 0.1 + 0.27 passes the white radius of 0.3, so
    // the crescent opens at the upper right.
    s.circle({0.625f, 0.5f}, 0.3f, kWhite).circle({0.665f, 0.44f}, 0.27f, green);
    s.star({0.7f, 0.38f}, 0.1f, kWhite, -0.5f);
    return s;
}

Sprite turkey() {
    Sprite s(1.5f);
    const glm::vec4 red = rgb(227, 10, 23);
    s.rect({0, 0}, {1, 1}, red);
    // The red disc is moved by 0.04 of the width, 0.06 of the height. It reaches 0.26 to the
    // right, just past the white edge at 0.25, so the horns stay open by a narrow gap.
    s.circle({0.36f, 0.5f}, 0.25f, kWhite).circle({0.4f, 0.5f}, 0.2f, red);
    s.star({0.54f, 0.5f}, 0.125f, kWhite, -kPi / 2 + kPi / 5 * 0.5f);
    return s;
}

Sprite china() {
    Sprite s(1.5f);
    s.rect({0, 0}, {1, 1}, rgb(238, 28, 37));
    const glm::vec4 yellow = rgb(255, 255, 0);
    s.star({0.167f, 0.25f}, 0.15f, yellow);
    s.star({0.333f, 0.1f}, 0.05f, yellow, 0.6f);
    s.star({0.4f, 0.2f}, 0.05f, yellow, 0.3f);
    s.star({0.4f, 0.35f}, 0.05f, yellow, 0.f);
    s.star({0.333f, 0.45f}, 0.05f, yellow, -0.3f);
    return s;
}

Sprite brazil() {
    Sprite s(10.f / 7.f);
    s.rect({0, 0}, {1, 1}, rgb(0, 156, 59));
    s.polygon({{0.5f, 0.085f}, {0.915f, 0.5f}, {0.5f, 0.915f}, {0.085f, 0.5f}}, rgb(255, 223, 0));
    const glm::vec2 globe{0.5f, 0.5f};
    s.circle(globe, 0.25f, rgb(0, 39, 118));
    // The arc's ends lie about 0.42 left and 0.29 right of the hub, so the clip to the square
    // round the globe cuts the band off at 0.25 on either side.
    s.clip({globe, {-0.25f, -0.25f}}, {globe, {0.25f, 0.25f}});
    s.arc({globe, {-0.1f, 0.45f}}, 0.5f, -kPi * 0.72f, -kPi * 0.22f, kWhite, 0.05f, 24);
    s.endClip();
    return s;
}

Sprite canada() {
    Sprite s(2.f);
    const glm::vec4 red = rgb(216, 6, 33);
    // White is listed twice to fill two of four equal bands, so the middle is as wide as both red
    // bars together.
    vbands(s, {red, kWhite, kWhite, red});
    // A maple leaf drawn as a fan from its centre (it is star-shaped from there).
    static const glm::vec2 leaf[] = {
        {0, -0.42f},      {0.07f, -0.28f},  {0.13f, -0.31f},  {0.1f, -0.12f},   {0.24f, -0.24f},
        {0.22f, -0.16f},  {0.34f, -0.18f},  {0.3f, -0.08f},   {0.35f, -0.04f},  {0.16f, 0.1f},
        {0.19f, 0.17f},   {0.02f, 0.15f},   {0.02f, 0.36f},   {-0.02f, 0.36f},  {-0.02f, 0.15f},
        {-0.19f, 0.17f},  {-0.16f, 0.1f},   {-0.35f, -0.04f}, {-0.3f, -0.08f},  {-0.34f, -0.18f},
        {-0.22f, -0.16f}, {-0.24f, -0.24f}, {-0.1f, -0.12f},  {-0.13f, -0.31f}, {-0.07f, -0.28f}};
    const int n = int(std::size(leaf));
    const glm::vec2 centre{0.5f, 0.52f};
    // Each triangle joins the centre to one outline point and the next, so the points must stay in
    // order round the leaf. The remainder takes the last of the 25 back to the first and closes
    // the outline.
    for (int i = 0; i < n; ++i)
        s.polygon({{centre, {0, 0}}, {centre, leaf[i]}, {centre, leaf[(i + 1) % n]}}, red);
    return s;
}

Sprite nordicFlag(float aspect, glm::vec4 field, glm::vec4 cross, float at, float thickness) {
    Sprite s(aspect);
    s.rect({0, 0}, {1, 1}, field);
    nordic(s, cross, at, thickness);
    return s;
}
}  // namespace

BUSLINE_SPRITES(Flags) {
    const BandFlag bands[] = {
        {"fr", 1.5f, true, {rgb(0, 35, 149), kWhite, rgb(237, 41, 57)}},
        {"de", 1.5f, false, {rgb(0, 0, 0), rgb(221, 0, 0), rgb(255, 206, 0)}},
        {"it", 1.5f, true, {rgb(0, 146, 70), kWhite, rgb(206, 43, 55)}},
        {"ie", 1.5f, true, {rgb(22, 155, 98), kWhite, rgb(255, 136, 62)}},
        {"be", 15.f / 13.f, true, {rgb(0, 0, 0), rgb(253, 218, 36), rgb(239, 51, 64)}},
        {"nl", 1.5f, false, {rgb(174, 28, 40), kWhite, rgb(33, 70, 139)}},
        {"at", 1.5f, false, {rgb(200, 16, 46), kWhite, rgb(200, 16, 46)}},
        {"pl", 1.5f, false, {kWhite, rgb(220, 20, 60)}},
        {"id", 1.5f, false, {rgb(206, 17, 38), kWhite}},
        {"ua", 2.f, false, {rgb(0, 87, 183), rgb(255, 215, 0)}},
        {"ru", 2.f, false, {kWhite, rgb(0, 57, 166), rgb(213, 43, 30)}},
        {"ee", 11.f / 7.f, false, {rgb(0, 114, 206), rgb(0, 0, 0), kWhite}},
        {"lt", 1.5f, false, {rgb(253, 185, 19), rgb(0, 106, 68), rgb(193, 39, 45)}},
        {"hu", 1.5f, false, {rgb(206, 41, 57), kWhite, rgb(71, 112, 80)}},
        {"ro", 1.5f, true, {rgb(0, 43, 127), rgb(252, 209, 22), rgb(206, 17, 38)}},
        {"ng", 2.f, true, {rgb(0, 135, 81), kWhite, rgb(0, 135, 81)}},
    };
    // Every flag goes through here, so the edge is drawn last, over the finished picture, and the
    // name gets its prefix in one place.
    auto add = [&](const std::string& code, Sprite s) {
        s.outline({0, 0}, {1, 1}, rgb(0, 0, 0, 0.25f), 0.f);
        library.add("flag_" + code, std::move(s));
    };
    for (const BandFlag& f : bands) {
        Sprite s(f.aspect);
        f.upright ? vbands(s, f.colors) : hbands(s, f.colors);
        add(f.code, std::move(s));
    }
    // Its bands are 2:1:1, which the equal bands of the table can't give.
    Sprite colombia(1.5f);
    colombia.rect({0, 0}, {1, 0.5f}, rgb(252, 209, 22))
        .rect({0, 0.5f}, {1, 0.75f}, rgb(0, 56, 147));
    colombia.rect({0, 0.75f}, {1, 1}, rgb(206, 17, 38));
    add("co", std::move(colombia));
    add("se", nordicFlag(1.6f, rgb(0, 106, 167), rgb(254, 204, 0), 0.375f, 0.2f));
    add("dk", nordicFlag(37.f / 28.f, rgb(198, 12, 48), kWhite, 0.36f, 0.14f));
    add("fi", nordicFlag(18.f / 11.f, kWhite, rgb(0, 47, 108), 0.36f, 0.27f));
    Sprite norway = nordicFlag(22.f / 16.f, rgb(186, 12, 47), kWhite, 0.34f, 0.25f);
    // The blue cross shares the white one's centre and has half its thickness, so a white border
    // of 0.0625 of the height stays on each side.
    nordic(norway, rgb(0, 32, 91), 0.34f, 0.125f);
    add("no", std::move(norway));
    Sprite japan(1.5f);
    japan.rect({0, 0}, {1, 1}, kWhite).circle({0.5f, 0.5f}, 0.3f, rgb(188, 0, 45));
    add("jp", std::move(japan));
    add("es", spain());
    add("ch", switzerland());
    add("in", india());
    add("gb", unitedKingdom());
    add("us", unitedStates());
    add("gr", greece());
    add("pk", pakistan());
    add("tr", turkey());
    add("cn", china());
    add("br", brazil());
    add("ca", canada());
}

}  // namespace busline
