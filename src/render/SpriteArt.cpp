/*
 * Paints named flags, avatars and icons as vector shapes into an ImGui draw list, without
 * textures. draw() checks the name, fits the sprite's proportions into the rectangle, wraps the
 * result in a Ctx and picks a flag painter, drawAvatar or an icon painter by the name's prefix.
 * Painters place shapes by fractions of that fitted rectangle and take colours through Ctx, which
 * applies the tint. Later shapes cover earlier ones, so the order of calls inside a painter is
 * part of the picture. known() has to accept just the names draw() can look up.
 */
#include "render/SpriteArt.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include <imgui.h>

namespace busline {

namespace {
constexpr float kPi = 3.14159265f;

// The fitted rectangle and tint a painter works with. Positions u and v run from 0 to 1 across and
// down, but radii and line thicknesses are in heights, so circles stay round on wide flags. In a
// 150 by 100 rectangle, p(0.5, 0.5) lies 75 right and 50 down, and a radius of 0.3 is 30 pixels. A
// height used as a u offset must be multiplied by h / w first.
struct Ctx {
    ImDrawList& dl;
    float x0, y0, w, h;
    ImVec4 tint;
    // The tint multiplies each channel, alpha included: a white, opaque tint changes nothing, and
    // a red tint of 0.5 turns a red of 200 into 100. Black stays black under any tint.
    ImU32 c(int r, int g, int b, float a = 1.f) const {
        return ImGui::ColorConvertFloat4ToU32(
            ImVec4(r / 255.f * tint.x, g / 255.f * tint.y, b / 255.f * tint.z, a * tint.w));
    }
    ImVec2 p(float u, float v) const { return ImVec2(x0 + u * w, y0 + v * h); }
    void rect(float u0, float v0, float u1, float v1, ImU32 col) const {
        dl.AddRectFilled(p(u0, v0), p(u1, v1), col);
    }
    // Splits the height into equal bands, first colour on top. Each runs 0.002 past its end so no
    // seam shows, and the next band paints over the excess: of three, the second covers 0.333 to
    // 0.669. The last one spills that sliver below the rectangle.
    void hbands(std::initializer_list<ImU32> cols) const {
        const float n = float(cols.size());
        int i = 0;
        for (ImU32 col : cols) rect(0, i / n, 1, (i + 1) / n + 0.002f, col), ++i;
    }
    // The same from left to right, with the overlap measured in widths.
    void vbands(std::initializer_list<ImU32> cols) const {
        const float n = float(cols.size());
        int i = 0;
        for (ImU32 col : cols) rect(i / n, 0, (i + 1) / n + 0.002f, 1, col), ++i;
    }
    // A Nordic cross: vertical bar centred at `at` of the width, bars `t` of the height thick.
    void nordic(ImU32 col, float at, float t) const {
        // The thickness is in heights, so the upright bar needs it converted to widths to match
        // the level one. With t = 0.2 on a 1.6:1 flag, hw is 0.2 / 1.6 / 2 = 0.0625 of the width.
        const float hw = t * h / w / 2;
        rect(at - hw, 0, at + hw, 1, col);
        rect(0, 0.5f - t / 2, 1, 0.5f + t / 2, col);
    }
    void circle(float u, float v, float r, ImU32 col, int seg = 32) const {
        dl.AddCircleFilled(p(u, v), r * h, col, seg);
    }
    // A five-pointed star of outer radius r (in heights), rotated by `rot`.
    void star(float u, float v, float r, ImU32 col, float rot = 0.f) const {
        // Tips sit 72 degrees apart starting straight up, since v grows downwards and -kPi / 2
        // therefore points to the top. Inner corners follow half a step later at 0.382 of the
        // radius, about the ratio that makes the edges of neighbouring tips line up. A positive
        // `rot` turns the star clockwise on screen.
        ImVec2 outer[5], inner[5];
        const ImVec2 c = p(u, v);
        for (int i = 0; i < 5; ++i) {
            const float a = -kPi / 2 + rot + i * 2 * kPi / 5;
            const float b = a + kPi / 5;
            outer[i] = ImVec2(c.x + std::cos(a) * r * h, c.y + std::sin(a) * r * h);
            inner[i] =
                ImVec2(c.x + std::cos(b) * r * h * 0.382f, c.y + std::sin(b) * r * h * 0.382f);
        }
        // A star is not convex, so it cannot go to the convex fill in one piece. The inner
        // pentagon is filled first and the five points are added as triangles.
        dl.AddConvexPolyFilled(inner, 5, col);
        // Each tip joins the inner corner after it and the one before it; (i + 4) % 5 wraps, so
        // tip 0 stands on corners 0 and 4.
        for (int i = 0; i < 5; ++i)
            dl.AddTriangleFilled(outer[i], inner[i], inner[(i + 4) % 5], col);
    }
    void line(float u0, float v0, float u1, float v1, ImU32 col, float thick) const {
        dl.AddLine(p(u0, v0), p(u1, v1), col, thick * h);
    }
};

using Flag = void (*)(const Ctx&);
// Flag painters keyed by the code that follows "flag_" in a sprite name. The map is built on the
// first call and kept. The lambdas capture nothing, which is what lets them convert to plain
// function pointers. A new entry is accepted by known() at once, but it is drawn at 3:2 unless
// aspectOf() lists its code.
const std::map<std::string, Flag>& flags() {
    static const std::map<std::string, Flag> m = {
        {"fr",
         [](const Ctx& c) {
             c.vbands({c.c(0, 35, 149), c.c(255, 255, 255), c.c(237, 41, 57)});
         }},
        {"de",
         [](const Ctx& c) {
             c.hbands({c.c(0, 0, 0), c.c(221, 0, 0), c.c(255, 206, 0)});
         }},
        {"it",
         [](const Ctx& c) {
             c.vbands({c.c(0, 146, 70), c.c(255, 255, 255), c.c(206, 43, 55)});
         }},
        {"ie",
         [](const Ctx& c) {
             c.vbands({c.c(22, 155, 98), c.c(255, 255, 255), c.c(255, 136, 62)});
         }},
        {"be",
         [](const Ctx& c) {
             c.vbands({c.c(0, 0, 0), c.c(253, 218, 36), c.c(239, 51, 64)});
         }},
        {"nl",
         [](const Ctx& c) {
             c.hbands({c.c(174, 28, 40), c.c(255, 255, 255), c.c(33, 70, 139)});
         }},
        {"at",
         [](const Ctx& c) {
             c.hbands({c.c(200, 16, 46), c.c(255, 255, 255), c.c(200, 16, 46)});
         }},
        {"pl",
         [](const Ctx& c) {
             c.hbands({c.c(255, 255, 255), c.c(220, 20, 60)});
         }},
        {"id",
         [](const Ctx& c) {
             c.hbands({c.c(206, 17, 38), c.c(255, 255, 255)});
         }},
        {"ua",
         [](const Ctx& c) {
             c.hbands({c.c(0, 87, 183), c.c(255, 215, 0)});
         }},
        {"ru",
         [](const Ctx& c) {
             c.hbands({c.c(255, 255, 255), c.c(0, 57, 166), c.c(213, 43, 30)});
         }},
        {"ee",
         [](const Ctx& c) {
             c.hbands({c.c(0, 114, 206), c.c(0, 0, 0), c.c(255, 255, 255)});
         }},
        {"lt",
         [](const Ctx& c) {
             c.hbands({c.c(253, 185, 19), c.c(0, 106, 68), c.c(193, 39, 45)});
         }},
        {"hu",
         [](const Ctx& c) {
             c.hbands({c.c(206, 41, 57), c.c(255, 255, 255), c.c(71, 112, 80)});
         }},
        {"ro",
         [](const Ctx& c) {
             c.vbands({c.c(0, 43, 127), c.c(252, 209, 22), c.c(206, 17, 38)});
         }},
        {"ng",
         [](const Ctx& c) {
             c.vbands({c.c(0, 135, 81), c.c(255, 255, 255), c.c(0, 135, 81)});
         }},
        {"co",
         [](const Ctx& c) {
             // The top band takes half the height and the others a quarter each, so the equal
             // split of hbands() does not fit.
             c.rect(0, 0, 1, 0.5f, c.c(252, 209, 22));
             c.rect(0, 0.5f, 1, 0.75f, c.c(0, 56, 147));
             c.rect(0, 0.75f, 1, 1, c.c(206, 17, 38));
         }},
        {"es",
         [](const Ctx& c) {
             // Bands of one, two and one quarters of the height.
             c.rect(0, 0, 1, 0.25f, c.c(170, 21, 27));
             c.rect(0, 0.25f, 1, 0.75f, c.c(241, 191, 0));
             c.rect(0, 0.75f, 1, 1, c.c(170, 21, 27));
             // The coat of arms, simplified: a crowned shield between two pillars.
             const float u = 0.33f;
             // The shield's ground goes down first and two opposite quarters are painted over it,
             // so the upper right and lower left quarters keep the ground's red. The small blue
             // centre and the crown come after.
             c.rect(u - 0.085f, 0.36f, u + 0.085f, 0.62f, c.c(170, 21, 27));
             c.rect(u - 0.085f, 0.36f, u, 0.49f, c.c(198, 11, 30));
             c.rect(u, 0.49f, u + 0.085f, 0.62f, c.c(241, 191, 0));
             c.rect(u - 0.03f, 0.45f, u + 0.03f, 0.53f, c.c(0, 56, 147));
             c.rect(u - 0.07f, 0.31f, u + 0.07f, 0.36f, c.c(200, 150, 0));
             // Mirrors one pillar about the shield: centres at 0.33 - 0.13 = 0.20 and 0.33 + 0.13
             // = 0.46 of the width.
             for (float s : {-1.f, 1.f})
                 c.rect(u + s * 0.13f - 0.018f, 0.38f, u + s * 0.13f + 0.018f, 0.62f,
                        c.c(200, 200, 200));
         }},
        {"se",
         [](const Ctx& c) {
             c.rect(0, 0, 1, 1, c.c(0, 106, 167)), c.nordic(c.c(254, 204, 0), 0.375f, 0.2f);
         }},
        {"dk",
         [](const Ctx& c) {
             c.rect(0, 0, 1, 1, c.c(198, 12, 48)), c.nordic(c.c(255, 255, 255), 0.36f, 0.14f);
         }},
        {"fi",
         [](const Ctx& c) {
             c.rect(0, 0, 1, 1, c.c(255, 255, 255)), c.nordic(c.c(0, 47, 108), 0.36f, 0.27f);
         }},
        {"no",
         [](const Ctx& c) {
             c.rect(0, 0, 1, 1, c.c(186, 12, 47));
             // Two crosses share one centre line. The blue one is half as thick and drawn second,
             // which leaves a white edge of (0.25 - 0.125) / 2 = 0.0625 heights on either side.
             c.nordic(c.c(255, 255, 255), 0.34f, 0.25f);
             c.nordic(c.c(0, 32, 91), 0.34f, 0.125f);
         }},
        {"jp",
         [](const Ctx& c) {
             c.rect(0, 0, 1, 1, c.c(255, 255, 255)), c.circle(0.5f, 0.5f, 0.3f, c.c(188, 0, 45));
         }},
        {"ch",
         [](const Ctx& c) {
             c.rect(0, 0, 1, 1, c.c(218, 41, 28));
             // Half the thickness and half the length of the cross's arms, turned from heights
             // into widths so both bars match. At this flag's 1:1 shape they stay 0.1 and 0.3.
             const float a = 0.1f * c.h / c.w, l = 0.3f * c.h / c.w;
             c.rect(0.5f - a, 0.2f, 0.5f + a, 0.8f, c.c(255, 255, 255));
             c.rect(0.5f - l, 0.4f, 0.5f + l, 0.6f, c.c(255, 255, 255));
         }},
        {"in",
         [](const Ctx& c) {
             c.hbands({c.c(255, 153, 51), c.c(255, 255, 255), c.c(19, 136, 8)});
             const ImU32 navy = c.c(0, 0, 128);
             // The wheel has to fit the middle band, which reaches 0.167 heights either side of
             // the centre. Radius plus half the stroke is 0.14 + 0.0125 = 0.1525.
             c.dl.AddCircle(c.p(0.5f, 0.5f), 0.14f * c.h, navy, 32, 0.025f * c.h);
             // Spokes every 15 degrees. Their ends are worked out in pixels from the height,
             // because fractions of the width would stretch the wheel sideways.
             for (int i = 0; i < 24; ++i) {
                 const float a = i * 2 * kPi / 24;
                 // Under 125 pixels of height, 0.008 heights is less than a pixel, so the spokes
                 // are held at one pixel instead of fading away.
                 c.dl.AddLine(c.p(0.5f, 0.5f),
                              ImVec2(c.p(0.5f, 0.5f).x + std::cos(a) * 0.14f * c.h,
                                     c.p(0.5f, 0.5f).y + std::sin(a) * 0.14f * c.h),
                              navy, std::max(1.f, 0.008f * c.h));
             }
         }},
        {"gb",
         [](const Ctx& c) {
             c.rect(0, 0, 1, 1, c.c(1, 33, 105));
             // Thick diagonals stick out past the corners where they end, so drawing is clipped to
             // the flag. Passing true intersects this with the clip already in force, so a
             // caller's own clipping still holds.
             c.dl.PushClipRect(c.p(0, 0), c.p(1, 1), true);
             const ImU32 white = c.c(255, 255, 255), red = c.c(200, 16, 46);
             c.line(0, 0, 1, 1, white, 0.2f);
             c.line(1, 0, 0, 1, white, 0.2f);
             // The red saltire is offset anticlockwise in each arm.
             const float o = 0.033f;
             c.line(0, 0 + o, 0.5f, 0.5f + o, red, 0.067f);
             c.line(0.5f, 0.5f - o, 1, 1 - o, red, 0.067f);
             c.line(1, 0 + o, 0.5f, 0.5f + o, red, 0.067f);
             c.line(0.5f, 0.5f - o, 0, 1 - o, red, 0.067f);
             // Half thicknesses of the upright bars, converted from heights to match the level
             // bars. At 2:1 the white one is 0.083 of the width each side and the red one 0.05.
             // The cross comes after the diagonals because it has to cover their middle.
             const float hw = 1.f / 6 * c.h / c.w;
             c.rect(0.5f - hw, 0, 0.5f + hw, 1, white);
             c.rect(0, 1.f / 3, 1, 2.f / 3, white);
             const float rw = 0.1f * c.h / c.w;
             c.rect(0.5f - rw, 0, 0.5f + rw, 1, red);
             c.rect(0, 0.4f, 1, 0.6f, red);
             // Balances the push above; without it, the outline draw() adds and whatever follows
             // in the list would stay clipped to this flag.
             c.dl.PopClipRect();
         }},
        {"us",
         [](const Ctx& c) {
             // Even stripes are red, so with 13 of them both the top and the bottom one are red.
             for (int i = 0; i < 13; ++i)
                 c.rect(0, i / 13.f, 1, (i + 1) / 13.f + 0.002f,
                        i % 2 ? c.c(255, 255, 255) : c.c(178, 34, 52));
             // The blue field is seven stripes high, so its lower edge falls on a stripe boundary.
             // It goes over the stripes and under the stars.
             c.rect(0, 0, 0.4f, 7 / 13.f, c.c(60, 59, 110));
             const ImU32 white = c.c(255, 255, 255);
             for (int row = 0; row < 9; ++row) {
                 const int n = row % 2 ? 5 : 6;
                 for (int k = 0; k < n; ++k) {
                     // Stars sit on a grid of twelfths of the field's width: rows of six use the
                     // odd columns 1 to 11, and rows of five the even columns 2 to 10. The first
                     // star is at 0.4 / 12 = 0.033 in row 0 and at 0.067 in row 1. Five rows of
                     // six and four of five make 50.
                     const float u = (k * 2 + (row % 2 ? 2 : 1)) * 0.4f / 12.f;
                     const float v = (row + 1) * (7 / 13.f) / 10.f;
                     c.star(u, v, 0.022f, white);
                 }
             }
         }},
        {"gr",
         [](const Ctx& c) {
             // Nine stripes starting and ending in blue, as the even ones are blue.
             for (int i = 0; i < 9; ++i)
                 c.rect(0, i / 9.f, 1, (i + 1) / 9.f + 0.002f,
                        i % 2 ? c.c(255, 255, 255) : c.c(13, 94, 175));
             // Makes the corner field square: it is five stripes high, and that height becomes 5 /
             // 9 / 1.5 = 0.37 of the width at 3:2. A fifth of the field is then exactly one
             // stripe, so both arms of its cross are equally thick.
             const float cw = 5.f / 9 * c.h / c.w;
             c.rect(0, 0, cw, 5 / 9.f, c.c(13, 94, 175));
             c.rect(cw * 0.4f, 0, cw * 0.6f, 5 / 9.f, c.c(255, 255, 255));
             c.rect(0, 2 / 9.f, cw, 3 / 9.f, c.c(255, 255, 255));
         }},
        {"pk",
         [](const Ctx& c) {
             c.rect(0, 0, 1, 1, c.c(1, 65, 28));
             c.rect(0, 0, 0.25f, 1, c.c(255, 255, 255));
             c.circle(0.625f, 0.5f, 0.3f, c.c(255, 255, 255));
             // Carves the crescent by painting a smaller disc in the background's colour over the
             // white one, so the two greens must stay the same. At 2:1 its centre is 0.08 heights
             // right and 0.06 up, a distance of 0.1; 0.1 + 0.27 exceeds the white radius of 0.3,
             // which opens the crescent at the upper right.
             c.circle(0.665f, 0.44f, 0.27f, c.c(1, 65, 28));
             c.star(0.7f, 0.38f, 0.1f, c.c(255, 255, 255), -0.5f);
         }},
        {"tr",
         [](const Ctx& c) {
             c.rect(0, 0, 1, 1, c.c(227, 10, 23));
             c.circle(0.36f, 0.5f, 0.25f, c.c(255, 255, 255));
             // The same carving in the flag's red. At 3:2 the shift of 0.04 widths is 0.06
             // heights, and 0.06 + 0.2 just passes the white radius of 0.25, so the crescent opens
             // on the right.
             c.circle(0.4f, 0.5f, 0.2f, c.c(227, 10, 23));
             c.star(0.54f, 0.5f, 0.125f, c.c(255, 255, 255), -kPi / 2 + kPi / 5 * 0.5f);
         }},
        {"cn",
         [](const Ctx& c) {
             c.rect(0, 0, 1, 1, c.c(238, 28, 37));
             const ImU32 y = c.c(255, 255, 0);
             c.star(0.167f, 0.25f, 0.15f, y);
             // The small stars have a third of the large one's radius, and each is turned by its
             // own angle in radians, clockwise when positive.
             c.star(0.333f, 0.1f, 0.05f, y, 0.6f);
             c.star(0.4f, 0.2f, 0.05f, y, 0.3f);
             c.star(0.4f, 0.35f, 0.05f, y, 0.f);
             c.star(0.333f, 0.45f, 0.05f, y, -0.3f);
         }},
        {"br",
         [](const Ctx& c) {
             c.rect(0, 0, 1, 1, c.c(0, 156, 59));
             ImVec2 d[4] = {c.p(0.5f, 0.085f), c.p(0.915f, 0.5f), c.p(0.5f, 0.915f),
                            c.p(0.085f, 0.5f)};
             c.dl.AddConvexPolyFilled(d, 4, c.c(255, 223, 0));
             c.circle(0.5f, 0.5f, 0.25f, c.c(0, 39, 118));
             // Limits the white band to the square around the blue disc. The arc is longer than
             // the disc is wide: it starts about 0.42 heights left of the flag's centre, where the
             // disc ends at 0.25, and would run on across the yellow.
             c.dl.PushClipRect(
                 ImVec2(c.p(0.5f, 0.5f).x - 0.25f * c.h, c.p(0.5f, 0.5f).y - 0.25f * c.h),
                 ImVec2(c.p(0.5f, 0.5f).x + 0.25f * c.h, c.p(0.5f, 0.5f).y + 0.25f * c.h), true);
             // The band is part of a large circle centred below and to the left of the flag's
             // middle, so only its upper rim crosses the disc and the band bows upwards.
             c.dl.PathArcTo(ImVec2(c.p(0.5f, 0.5f).x - 0.1f * c.h, c.p(0.5f, 0.5f).y + 0.45f * c.h),
                            0.5f * c.h, -kPi * 0.72f, -kPi * 0.22f, 24);
             c.dl.PathStroke(c.c(255, 255, 255), 0, 0.05f * c.h);
             c.dl.PopClipRect();
         }},
        {"ca",
         [](const Ctx& c) {
             // Four equal bands with the middle two both white give a white field of half the
             // width between red quarters.
             c.vbands({c.c(216, 6, 33), c.c(255, 255, 255), c.c(255, 255, 255), c.c(216, 6, 33)});
             // A maple leaf drawn as a fan from its centre (it is star-shaped from there).
             static const float leaf[][2] = {
                 {0, -0.42f},      {0.07f, -0.28f},  {0.13f, -0.31f}, {0.1f, -0.12f},
                 {0.24f, -0.24f},  {0.22f, -0.16f},  {0.34f, -0.18f}, {0.3f, -0.08f},
                 {0.35f, -0.04f},  {0.16f, 0.1f},    {0.19f, 0.17f},  {0.02f, 0.15f},
                 {0.02f, 0.36f},   {-0.02f, 0.36f},  {-0.02f, 0.15f}, {-0.19f, 0.17f},
                 {-0.16f, 0.1f},   {-0.35f, -0.04f}, {-0.3f, -0.08f}, {-0.34f, -0.18f},
                 {-0.22f, -0.16f}, {-0.24f, -0.24f}, {-0.1f, -0.12f}, {-0.13f, -0.31f},
                 {-0.07f, -0.28f}};
             // The leaf's points are offsets from its centre in heights, listed around the
             // outline. The count comes from the table, so points can be added freely as long as
             // they stay in order and each edge remains visible from the centre.
             const int n = int(sizeof leaf / sizeof leaf[0]);
             const ImVec2 ctr = c.p(0.5f, 0.52f);
             const ImU32 red = c.c(216, 6, 33);
             for (int i = 0; i < n; ++i) {
                 // Wraps from the last point to the first, which closes the outline.
                 const int j = (i + 1) % n;
                 c.dl.AddTriangleFilled(
                     ctr, ImVec2(ctr.x + leaf[i][0] * c.h, ctr.y + leaf[i][1] * c.h),
                     ImVec2(ctr.x + leaf[j][0] * c.h, ctr.y + leaf[j][1] * c.h), red);
             }
         }},
    };
    return m;
}

// Colours and features of one avatar, with each colour as red, green and blue from 0 to 255. The
// hair colour also paints the beard, so it matters even for the cap and the bald head.
struct AvatarLook {
    int bg[3], skin[3], hair[3], shirt[3];
    int hairStyle;  // 0 short, 1 long, 2 bun, 3 cap, 4 bald, 5 curly, 6 spiky, 7 ponytail
    bool glasses, beard;
};
// Indexed by the digit that ends an avatar's name, so reordering entries changes which face a name
// shows. known() admits digits 0 to 7 to match the eight entries; change both together.
const AvatarLook kAvatars[8] = {
    {{120, 180, 240}, {246, 208, 170}, {90, 60, 35}, {220, 70, 60}, 0, false, false},
    {{250, 190, 110}, {205, 150, 110}, {30, 25, 20}, {60, 110, 200}, 1, false, false},
    {{150, 215, 150}, {140, 95, 65}, {20, 20, 20}, {240, 200, 60}, 5, false, false},
    {{230, 150, 190}, {250, 220, 190}, {230, 190, 90}, {130, 80, 170}, 2, true, false},
    {{170, 160, 230}, {225, 180, 140}, {120, 70, 40}, {50, 160, 120}, 3, false, true},
    {{250, 225, 120}, {110, 75, 50}, {40, 30, 25}, {230, 110, 40}, 4, true, true},
    {{140, 210, 220}, {240, 200, 165}, {180, 60, 40}, {70, 70, 90}, 6, false, false},
    {{240, 170, 150}, {195, 140, 100}, {60, 40, 30}, {40, 130, 200}, 7, false, false},
};

// Paints a face from back to front: disc, shoulders, neck, hair that hangs behind, head, hair on
// top, beard, eyes, glasses, mouth and cheeks. Moving a step would hide what should lie over it.
void drawAvatar(const Ctx& c, const AvatarLook& a) {
    auto col = [&](const int* v) { return c.c(v[0], v[1], v[2]); };
    // Both axes are measured in heights here, with u counted from the middle. In a square cx is
    // 0.5, so at(-0.5f, 0) is the upper left corner.
    const float cx = 0.5f * c.w / c.h;  // centre in heights
    auto at = [&](float u, float v) { return ImVec2(c.x0 + (cx + u) * c.h, c.y0 + v * c.h); };
    c.dl.AddCircleFilled(at(0, 0.5f), 0.5f * c.h, col(a.bg), 48);
    // The shoulders are a disc centred below the picture, reaching down to 1.12 + 0.42 = 1.54
    // heights, so everything is cut to the square around the background disc.
    c.dl.PushClipRect(at(-0.5f, 0), at(0.5f, 1), true);
    // Shoulders.
    c.dl.AddCircleFilled(at(0, 1.12f), 0.42f * c.h, col(a.shirt), 40);
    c.dl.AddRectFilled(at(-0.06f, 0.62f), at(0.06f, 0.76f), col(a.skin));
    // Hair that falls behind the head must be drawn before the face, which then covers its middle.
    // Long hair reaches down to 0.72 and the ponytail style to 0.55.
    if (a.hairStyle == 1 || a.hairStyle == 7)
        c.dl.AddRectFilled(at(-0.24f, 0.32f), at(0.24f, a.hairStyle == 1 ? 0.72f : 0.55f),
                           col(a.hair), 0.08f * c.h);
    c.dl.AddCircleFilled(at(0, 0.42f), 0.22f * c.h, col(a.skin), 40);
    switch (a.hairStyle) {
        case 0:
        case 1:
        case 7:
            // With v growing downwards, the angles from pi to 2 pi trace the upper half of a
            // circle. Filling closes it with a straight edge at the centre's height, and a radius
            // 0.01 above the head's lets the hair stand out just beyond it.
            c.dl.PathArcTo(at(0, 0.42f), 0.23f * c.h, kPi, 2 * kPi, 24);
            c.dl.PathFillConvex(col(a.hair));
            c.dl.AddRectFilled(at(-0.23f, 0.36f), at(-0.16f, 0.46f), col(a.hair));
            if (a.hairStyle == 7)
                c.dl.AddCircleFilled(at(0.25f, 0.3f), 0.07f * c.h, col(a.hair), 16);
            break;
        case 2:
            c.dl.PathArcTo(at(0, 0.42f), 0.23f * c.h, kPi, 2 * kPi, 24);
            c.dl.PathFillConvex(col(a.hair));
            // The bun spans 0.06 to 0.24 down, and the hair's top is at 0.42 - 0.23 = 0.19, so the
            // two overlap and no gap shows.
            c.dl.AddCircleFilled(at(0, 0.15f), 0.09f * c.h, col(a.hair), 20);
            break;
        case 3:
            c.dl.PathArcTo(at(0, 0.4f), 0.235f * c.h, kPi, 2 * kPi, 24);
            // The cap has its own reds and ignores the look's hair colour. Its peak runs out to
            // 0.32, past the cap's radius of 0.235, so it sticks out on the right.
            c.dl.PathFillConvex(c.c(200, 50, 50));
            c.dl.AddRectFilled(at(-0.02f, 0.36f), at(0.32f, 0.41f), c.c(170, 40, 40), 0.02f * c.h);
            break;
        case 4:
            break;
        case 5:
            // Nine curls spaced pi / 8 apart run from ear to ear, both ends included. Neighbouring
            // centres are about 0.08 apart and each curl is 0.15 across, so they merge into one
            // mass.
            for (int i = 0; i < 9; ++i) {
                const float ang = kPi + i * kPi / 8;
                c.dl.AddCircleFilled(at(std::cos(ang) * 0.2f, 0.38f + std::sin(ang) * 0.2f),
                                     0.075f * c.h, col(a.hair), 14);
            }
            break;
        case 6:
            // Six spikes centred from -0.2 to 0.2. Each base is 0.1 wide at a spacing of 0.08, so
            // they overlap, and the half-disc drawn afterwards hides the bases.
            for (int i = 0; i < 6; ++i) {
                const float u = -0.2f + i * 0.08f;
                c.dl.AddTriangleFilled(at(u - 0.05f, 0.3f), at(u + 0.05f, 0.3f),
                                       at(u + 0.01f, 0.13f), col(a.hair));
            }
            c.dl.PathArcTo(at(0, 0.42f), 0.23f * c.h, kPi, 2 * kPi, 24);
            c.dl.PathFillConvex(col(a.hair));
            break;
        default:
            break;
    }
    if (a.beard) {
        // Angles between 0 and pi give the lower half of a circle. Starting 0.1 inside each end
        // puts the beard's flat top at 0.46 + 0.2 * sin(0.1) = 0.48, below the eyes.
        c.dl.PathArcTo(at(0, 0.46f), 0.2f * c.h, 0.1f, kPi - 0.1f, 20);
        c.dl.PathFillConvex(col(a.hair));
    }
    const ImU32 eye = c.c(40, 30, 30);
    for (float s : {-1.f, 1.f}) c.dl.AddCircleFilled(at(s * 0.08f, 0.42f), 0.025f * c.h, eye, 12);
    if (a.glasses)
        for (float s : {-1.f, 1.f})
            c.dl.AddCircle(at(s * 0.08f, 0.42f), 0.055f * c.h, c.c(30, 30, 40), 16, 0.015f * c.h);
    c.dl.PathArcTo(at(0, 0.47f), 0.08f * c.h, 0.35f, kPi - 0.35f, 12);
    // The mouth is stroked over the beard and switches to a pale colour there, since the beard may
    // be as dark as the usual red. Its arc is the lower part of a circle, which makes a smile.
    c.dl.PathStroke(a.beard ? c.c(250, 240, 235) : c.c(150, 60, 60), 0, 0.02f * c.h);
    // Cheeks are half transparent, so the skin tone, or a beard, shows through.
    c.dl.AddCircleFilled(at(-0.14f, 0.49f), 0.03f * c.h, c.c(240, 140, 140, 0.5f), 12);
    c.dl.AddCircleFilled(at(0.14f, 0.49f), 0.03f * c.h, c.c(240, 140, 140, 0.5f), 12);
    c.dl.PopClipRect();
}

// Icons on a unit square, white unless they need colour; the tint colours them.
using Icon = std::function<void(const Ctx&)>;
// Icon painters keyed by the whole sprite name. aspectOf() gives icons a square, so u and v have
// the same scale and no h / w correction is needed, unlike in the flags. White shapes take on the
// tint's colour exactly, while shapes with a colour of their own are darkened by it.
const std::map<std::string, Icon>& icons() {
    static const std::map<std::string, Icon> m = {
        {"circle", [](const Ctx& c) { c.circle(0.5f, 0.5f, 0.5f, c.c(255, 255, 255), 48); }},
        {"marker",
         [](const Ctx& c) {
             c.circle(0.5f, 0.35f, 0.3f, c.c(255, 255, 255));
             // The triangle's upper corners lie inside the disc: at 0.48 down the disc is 0.27
             // wide to each side and the triangle only 0.24, so the outline has no notches.
             c.dl.AddTriangleFilled(c.p(0.26f, 0.48f), c.p(0.74f, 0.48f), c.p(0.5f, 0.95f),
                                    c.c(255, 255, 255));
             // The hole is grey paint, not a gap: the background does not show through, and the
             // tint colours it too.
             c.circle(0.5f, 0.35f, 0.12f, c.c(60, 60, 60));
         }},
        {"coin",
         [](const Ctx& c) {
             c.circle(0.5f, 0.5f, 0.48f, c.c(230, 170, 30));
             c.circle(0.5f, 0.5f, 0.38f, c.c(255, 205, 60));
             // Set a little low on purpose of balance: a star's upper tip reaches a full radius up
             // but its lower tips only about 0.81 down. From 0.52 it spans 0.30 to 0.70, which is
             // centred on the coin.
             c.star(0.5f, 0.52f, 0.22f, c.c(230, 165, 25));
         }},
        {"cash",
         [](const Ctx& c) {
             c.rect(0.05f, 0.25f, 0.95f, 0.75f, c.c(70, 170, 90));
             c.circle(0.5f, 0.5f, 0.15f, c.c(200, 240, 200));
         }},
        {"fuel",
         [](const Ctx& c) {
             c.rect(0.2f, 0.15f, 0.65f, 0.9f, c.c(255, 255, 255));
             c.rect(0.28f, 0.25f, 0.57f, 0.45f, c.c(60, 60, 60));
             c.line(0.65f, 0.35f, 0.82f, 0.5f, c.c(255, 255, 255), 0.07f);
             c.line(0.82f, 0.5f, 0.82f, 0.8f, c.c(255, 255, 255), 0.07f);
         }},
        {"pause",
         [](const Ctx& c) {
             c.rect(0.25f, 0.2f, 0.42f, 0.8f, c.c(255, 255, 255));
             c.rect(0.58f, 0.2f, 0.75f, 0.8f, c.c(255, 255, 255));
         }},
        {"play",
         [](const Ctx& c) {
             c.dl.AddTriangleFilled(c.p(0.3f, 0.2f), c.p(0.8f, 0.5f), c.p(0.3f, 0.8f),
                                    c.c(255, 255, 255));
         }},
        {"close",
         [](const Ctx& c) {
             c.line(0.25f, 0.25f, 0.75f, 0.75f, c.c(255, 255, 255), 0.12f);
             c.line(0.75f, 0.25f, 0.25f, 0.75f, c.c(255, 255, 255), 0.12f);
         }},
        {"check",
         [](const Ctx& c) {
             c.line(0.2f, 0.55f, 0.42f, 0.75f, c.c(255, 255, 255), 0.12f);
             c.line(0.42f, 0.75f, 0.82f, 0.28f, c.c(255, 255, 255), 0.12f);
         }},
        {"arrow_left",
         [](const Ctx& c) {
             c.dl.AddTriangleFilled(c.p(0.7f, 0.15f), c.p(0.7f, 0.85f), c.p(0.2f, 0.5f),
                                    c.c(255, 255, 255));
         }},
        {"arrow_right",
         [](const Ctx& c) {
             c.dl.AddTriangleFilled(c.p(0.3f, 0.15f), c.p(0.8f, 0.5f), c.p(0.3f, 0.85f),
                                    c.c(255, 255, 255));
         }},
        {"arrow_up",
         [](const Ctx& c) {
             c.dl.AddTriangleFilled(c.p(0.15f, 0.7f), c.p(0.5f, 0.2f), c.p(0.85f, 0.7f),
                                    c.c(255, 255, 255));
         }},
        {"arrow_down",
         [](const Ctx& c) {
             c.dl.AddTriangleFilled(c.p(0.15f, 0.3f), c.p(0.85f, 0.3f), c.p(0.5f, 0.8f),
                                    c.c(255, 255, 255));
         }},
        {"back",
         [](const Ctx& c) {
             c.dl.AddTriangleFilled(c.p(0.45f, 0.2f), c.p(0.45f, 0.8f), c.p(0.12f, 0.5f),
                                    c.c(255, 255, 255));
             c.rect(0.4f, 0.42f, 0.88f, 0.58f, c.c(255, 255, 255));
         }},
        {"home",
         [](const Ctx& c) {
             c.dl.AddTriangleFilled(c.p(0.1f, 0.5f), c.p(0.5f, 0.12f), c.p(0.9f, 0.5f),
                                    c.c(255, 255, 255));
             c.rect(0.22f, 0.5f, 0.78f, 0.88f, c.c(255, 255, 255));
             c.rect(0.42f, 0.62f, 0.58f, 0.88f, c.c(80, 80, 80));
         }},
        {"restart",
         [](const Ctx& c) {
             // The arc sweeps 1.7 pi and leaves a gap at the top right. The arrowhead is placed
             // over the arc's starting end, beside that gap.
             c.dl.PathArcTo(c.p(0.5f, 0.5f), 0.3f * c.h, -kPi * 0.3f, kPi * 1.4f, 24);
             c.dl.PathStroke(c.c(255, 255, 255), 0, 0.1f * c.h);
             c.dl.AddTriangleFilled(c.p(0.62f, 0.1f), c.p(0.9f, 0.3f), c.p(0.6f, 0.42f),
                                    c.c(255, 255, 255));
         }},
        {"settings",
         [](const Ctx& c) {
             // Eight spokes run out from the centre to 0.42, and the disc of radius 0.3 drawn next
             // hides all but their outer ends, which become the gear's teeth.
             for (int i = 0; i < 8; ++i) {
                 const float a = i * kPi / 4;
                 c.line(0.5f, 0.5f, 0.5f + std::cos(a) * 0.42f, 0.5f + std::sin(a) * 0.42f,
                        c.c(255, 255, 255), 0.14f);
             }
             c.circle(0.5f, 0.5f, 0.3f, c.c(255, 255, 255));
             c.circle(0.5f, 0.5f, 0.12f, c.c(80, 80, 80));
         }},
        {"sound_on",
         [](const Ctx& c) {
             c.rect(0.12f, 0.38f, 0.3f, 0.62f, c.c(255, 255, 255));
             c.dl.AddTriangleFilled(c.p(0.12f, 0.5f), c.p(0.5f, 0.15f), c.p(0.5f, 0.85f),
                                    c.c(255, 255, 255));
             // Two sound waves, each an arc of 0.8 radians above and below the direction straight
             // right, so they open away from the speaker.
             for (float r : {0.18f, 0.32f}) {
                 c.dl.PathArcTo(c.p(0.5f, 0.5f), r * c.h, -0.8f, 0.8f, 12);
                 c.dl.PathStroke(c.c(255, 255, 255), 0, 0.06f * c.h);
             }
         }},
        {"sound_off",
         [](const Ctx& c) {
             c.rect(0.12f, 0.38f, 0.3f, 0.62f, c.c(255, 255, 255));
             c.dl.AddTriangleFilled(c.p(0.12f, 0.5f), c.p(0.5f, 0.15f), c.p(0.5f, 0.85f),
                                    c.c(255, 255, 255));
             c.line(0.6f, 0.35f, 0.88f, 0.65f, c.c(255, 255, 255), 0.07f);
             c.line(0.88f, 0.35f, 0.6f, 0.65f, c.c(255, 255, 255), 0.07f);
         }},
        {"music",
         [](const Ctx& c) {
             c.circle(0.32f, 0.75f, 0.12f, c.c(255, 255, 255));
             c.circle(0.72f, 0.68f, 0.12f, c.c(255, 255, 255));
             c.rect(0.4f, 0.2f, 0.45f, 0.75f, c.c(255, 255, 255));
             c.rect(0.8f, 0.15f, 0.85f, 0.68f, c.c(255, 255, 255));
             c.line(0.42f, 0.22f, 0.83f, 0.15f, c.c(255, 255, 255), 0.08f);
         }},
        {"star", [](const Ctx& c) { c.star(0.5f, 0.55f, 0.48f, c.c(255, 215, 40)); }},
        {"star_empty", [](const Ctx& c) { c.star(0.5f, 0.55f, 0.48f, c.c(120, 120, 120)); }},
        {"lock",
         [](const Ctx& c) {
             // The shackle is an upper half circle whose ends stop at 0.42, the top edge of the
             // body. Drawing the body second covers the ends of the stroke.
             c.dl.PathArcTo(c.p(0.5f, 0.42f), 0.2f * c.h, kPi, 2 * kPi, 16);
             c.dl.PathStroke(c.c(255, 255, 255), 0, 0.08f * c.h);
             c.rect(0.22f, 0.42f, 0.78f, 0.88f, c.c(255, 255, 255));
             c.circle(0.5f, 0.62f, 0.07f, c.c(80, 80, 80));
         }},
        {"steering_wheel",
         [](const Ctx& c) {
             // A ring's stroke is centred on its radius, so this one covers 0.38 to 0.48 and stays
             // inside the square; a larger radius or stroke would spill over the edge.
             c.dl.AddCircle(c.p(0.5f, 0.5f), 0.43f * c.h, c.c(40, 40, 45), 48, 0.1f * c.h);
             c.circle(0.5f, 0.5f, 0.12f, c.c(60, 60, 65));
             c.line(0.5f, 0.5f, 0.1f, 0.5f, c.c(50, 50, 55), 0.08f);
             c.line(0.5f, 0.5f, 0.9f, 0.5f, c.c(50, 50, 55), 0.08f);
             c.line(0.5f, 0.5f, 0.5f, 0.92f, c.c(50, 50, 55), 0.08f);
             c.rect(0.46f, 0.04f, 0.54f, 0.12f, c.c(220, 60, 50));
         }},
        {"pedal_gas",
         [](const Ctx& c) {
             c.dl.AddRectFilled(c.p(0.22f, 0.05f), c.p(0.78f, 0.95f), c.c(60, 62, 66), 0.08f * c.h);
             // Five ribs, each 0.05 high and 0.16 apart. The last covers 0.79 to 0.84, inside the
             // plate that ends at 0.95.
             for (int i = 0; i < 5; ++i)
                 c.rect(0.3f, 0.15f + i * 0.16f, 0.7f, 0.2f + i * 0.16f, c.c(120, 122, 128));
         }},
        {"pedal_brake",
         [](const Ctx& c) {
             c.dl.AddRectFilled(c.p(0.1f, 0.3f), c.p(0.9f, 0.9f), c.c(60, 62, 66), 0.08f * c.h);
             // Three ribs at the same spacing; the last ends at 0.77, inside the plate's 0.9.
             for (int i = 0; i < 3; ++i)
                 c.rect(0.2f, 0.4f + i * 0.16f, 0.8f, 0.45f + i * 0.16f, c.c(120, 122, 128));
         }},
        {"horn",
         [](const Ctx& c) {
             c.dl.AddTriangleFilled(c.p(0.15f, 0.5f), c.p(0.75f, 0.15f), c.p(0.75f, 0.85f),
                                    c.c(255, 255, 255));
             c.rect(0.08f, 0.4f, 0.25f, 0.6f, c.c(255, 255, 255));
         }},
        {"door",
         [](const Ctx& c) {
             c.dl.AddRect(c.p(0.25f, 0.1f), c.p(0.75f, 0.92f), c.c(255, 255, 255), 0, 0,
                          0.07f * c.h);
             c.line(0.5f, 0.1f, 0.5f, 0.92f, c.c(255, 255, 255), 0.05f);
         }},
        {"engine",
         [](const Ctx& c) {
             c.dl.AddCircle(c.p(0.5f, 0.55f), 0.33f * c.h, c.c(255, 255, 255), 32, 0.08f * c.h);
             c.rect(0.45f, 0.08f, 0.55f, 0.5f, c.c(255, 255, 255));
         }},
        {"camera",
         [](const Ctx& c) {
             c.dl.AddRectFilled(c.p(0.1f, 0.3f), c.p(0.9f, 0.8f), c.c(255, 255, 255), 0.06f * c.h);
             c.rect(0.35f, 0.2f, 0.6f, 0.3f, c.c(255, 255, 255));
             c.circle(0.5f, 0.55f, 0.16f, c.c(70, 70, 70));
         }},
        {"bus",
         [](const Ctx& c) {
             c.dl.AddRectFilled(c.p(0.05f, 0.2f), c.p(0.95f, 0.75f), c.c(250, 195, 30),
                                0.06f * c.h);
             // Four windows 0.15 wide with gaps of 0.05, from 0.1 to 0.85 across.
             for (int i = 0; i < 4; ++i)
                 c.rect(0.1f + i * 0.2f, 0.28f, 0.25f + i * 0.2f, 0.45f, c.c(60, 80, 100));
             c.circle(0.25f, 0.78f, 0.1f, c.c(30, 30, 30));
             c.circle(0.75f, 0.78f, 0.1f, c.c(30, 30, 30));
         }},
        {"person",
         [](const Ctx& c) {
             c.circle(0.5f, 0.28f, 0.18f, c.c(255, 255, 255));
             // The shoulders are an upper half disc whose top is at 0.95 - 0.38 = 0.57. The head
             // ends at 0.46, which leaves a clear gap for the neck.
             c.dl.PathArcTo(c.p(0.5f, 0.95f), 0.38f * c.h, kPi, 2 * kPi, 20);
             c.dl.PathFillConvex(c.c(255, 255, 255));
         }},
        {"male",
         [](const Ctx& c) {
             c.dl.AddCircle(c.p(0.42f, 0.58f), 0.25f * c.h, c.c(255, 255, 255), 24, 0.08f * c.h);
             c.line(0.6f, 0.4f, 0.85f, 0.15f, c.c(255, 255, 255), 0.08f);
             c.dl.AddTriangleFilled(c.p(0.62f, 0.1f), c.p(0.9f, 0.1f), c.p(0.9f, 0.38f),
                                    c.c(255, 255, 255));
         }},
        {"female",
         [](const Ctx& c) {
             c.dl.AddCircle(c.p(0.5f, 0.38f), 0.25f * c.h, c.c(255, 255, 255), 24, 0.08f * c.h);
             // The stem starts where the ring's centre line is lowest, 0.38 + 0.25 = 0.63, so the
             // strokes join.
             c.line(0.5f, 0.63f, 0.5f, 0.95f, c.c(255, 255, 255), 0.08f);
             c.line(0.36f, 0.8f, 0.64f, 0.8f, c.c(255, 255, 255), 0.08f);
         }},
        {"info",
         [](const Ctx& c) {
             c.circle(0.5f, 0.22f, 0.08f, c.c(255, 255, 255));
             c.rect(0.42f, 0.38f, 0.58f, 0.85f, c.c(255, 255, 255));
         }},
        {"trophy",
         [](const Ctx& c) {
             // The cup is a lower half disc, flat at 0.2 and reaching down to 0.5. The stem starts
             // at 0.45 so the two overlap.
             c.dl.PathArcTo(c.p(0.5f, 0.2f), 0.3f * c.h, 0, kPi, 20);
             c.dl.PathFillConvex(c.c(255, 205, 60));
             c.rect(0.44f, 0.45f, 0.56f, 0.75f, c.c(230, 170, 30));
             c.rect(0.3f, 0.75f, 0.7f, 0.88f, c.c(230, 170, 30));
         }},
        {"gift",
         [](const Ctx& c) {
             c.rect(0.15f, 0.4f, 0.85f, 0.9f, c.c(220, 70, 80));
             c.rect(0.1f, 0.3f, 0.9f, 0.42f, c.c(240, 90, 100));
             // The ribbon comes last so that it crosses both the lid and the box.
             c.rect(0.45f, 0.3f, 0.55f, 0.9f, c.c(255, 220, 80));
         }},
        {"video",
         [](const Ctx& c) {
             c.dl.AddRectFilled(c.p(0.08f, 0.25f), c.p(0.68f, 0.75f), c.c(255, 255, 255),
                                0.06f * c.h);
             c.dl.AddTriangleFilled(c.p(0.68f, 0.5f), c.p(0.92f, 0.28f), c.p(0.92f, 0.72f),
                                    c.c(255, 255, 255));
         }},
        {"map",
         [](const Ctx& c) {
             c.rect(0.1f, 0.15f, 0.9f, 0.85f, c.c(230, 225, 200));
             c.line(0.1f, 0.6f, 0.9f, 0.4f, c.c(120, 120, 130), 0.08f);
             c.line(0.45f, 0.15f, 0.55f, 0.85f, c.c(120, 120, 130), 0.06f);
         }},
        {"logo",
         [](const Ctx& c) {
             c.dl.AddRectFilled(c.p(0.05f, 0.05f), c.p(0.95f, 0.95f), c.c(250, 195, 30),
                                0.2f * c.h);
             c.rect(0.2f, 0.25f, 0.8f, 0.6f, c.c(40, 60, 90));
             c.circle(0.32f, 0.75f, 0.09f, c.c(40, 40, 40));
             c.circle(0.68f, 0.75f, 0.09f, c.c(40, 40, 40));
         }},
    };
    return m;
}

// Sprites that keep a fixed aspect ratio (width / height) inside their rectangle.
float aspectOf(const std::string& name) {
    // rfind() from position 0 can match only at the start of the name, so this is a prefix test.
    // Codes without a line of their own get 3:2. The ratios matter beyond the outer shape, because
    // painters that convert heights to widths take h / w from the rectangle fitted to them.
    if (name.rfind("flag_", 0) == 0) {
        const std::string code = name.substr(5);
        if (code == "ch") return 1.f;
        if (code == "us") return 1.9f;
        if (code == "gb" || code == "ng" || code == "ca" || code == "ru" || code == "ua" ||
            code == "pk" || code == "in")
            return 2.f;
        if (code == "be") return 15.f / 13.f;
        if (code == "dk") return 37.f / 28.f;
        if (code == "no") return 22.f / 16.f;
        if (code == "fi") return 18.f / 11.f;
        if (code == "se") return 1.6f;
        if (code == "ee") return 11.f / 7.f;
        if (code == "br") return 10.f / 7.f;
        return 1.5f;
    }
    // Avatars and icons are square.
    return 1.f;
}
}  // namespace

// The gate for draw(), which looks names up without checking again: a name let through here that
// has no painter or avatar entry would throw or read past the table.
bool SpriteArt::known(const std::string& name) {
    if (name.rfind("flag_", 0) == 0) return flags().count(name.substr(5)) != 0;
    // The prefix is seven characters long, so a valid name has exactly eight. "avatar_7" passes;
    // "avatar_8", "avatar_10" and "avatar_" do not.
    if (name.rfind("avatar_", 0) == 0) return name.size() == 8 && name[7] >= '0' && name[7] <= '7';
    return icons().count(name) != 0;
}

// False means only that the name is unknown. A known sprite with an empty rectangle returns true
// and draws nothing.
bool SpriteArt::draw(ImDrawList& dl, const std::string& name, float x0, float y0, float x1,
                     float y1, unsigned tint) {
    if (!known(name)) return false;
    // Fit the sprite's own proportions into the rectangle, centred.
    const float a = aspectOf(name);
    float w = x1 - x0, h = y1 - y0;
    // Must come before the ratio below, which would otherwise divide by a zero height. It also
    // rejects corners given in reverse order.
    if (w <= 0 || h <= 0) return true;
    // The rectangle is too wide for the sprite, so the height is kept. For a 3:2 flag in 200 by
    // 100, nw is 150 and x0 moves right by 25.
    if (w / h > a) {
        const float nw = h * a;
        x0 += (w - nw) / 2, w = nw;
    } else {
        // Here the width is kept instead. A 3:2 flag in 100 by 100 becomes 66.7 high and moves
        // down by 16.7.
        const float nh = w / a;
        y0 += (h - nh) / 2, h = nh;
    }
    // Gets the fitted rectangle, not the caller's, so painters can fill from 0 to 1 without
    // leaving the sprite's proportions. It refers to the draw list, so it is meant to live only
    // for this call.
    Ctx c{dl, x0, y0, w, h, ImGui::ColorConvertU32ToFloat4(tint)};
    if (name.rfind("flag_", 0) == 0) {
        flags().at(name.substr(5))(c);
        // A faint dark outline, added after the painter so it lies on top. Without it, a flag with
        // a white edge would run into a light background.
        dl.AddRect(ImVec2(x0, y0), ImVec2(x0 + w, y0 + h), c.c(0, 0, 0, 0.25f));
    } else if (name.rfind("avatar_", 0) == 0) {
        // Turns the digit into an index: '3' - '0' is 3. known() has already limited it to 0 to 7.
        drawAvatar(c, kAvatars[name[7] - '0']);
    } else {
        icons().at(name)(c);
    }
    return true;
}

}  // namespace busline
