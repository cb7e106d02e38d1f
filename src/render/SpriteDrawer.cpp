/*
 * Turns a stored sprite into ImGui draw calls. The version taking a name looks the sprite up and
 * hands it to the other, which shrinks the rectangle to the sprite's proportions and walks its
 * shapes in order, later ones covering earlier ones. Radii and widths are fractions of the fitted
 * height, so they scale with the sprite.
 */
#include "render/SpriteDrawer.h"

#include <algorithm>
#include <vector>

#include <imgui.h>

#include "platform/graphics/SpriteLibrary.h"

namespace busline {

bool SpriteDrawer::draw(ImDrawList& dl, const std::string& name, float x0, float y0, float x1,
                        float y1, unsigned tint) {
    const Sprite* sprite = SpriteLibrary::instance().find(name);
    if (!sprite) return false;
    draw(dl, *sprite, x0, y0, x1, y1, tint);
    return true;
}

// An empty or inverted rectangle, or an aspect of zero or less, draws nothing, yet the version
// taking a name still returns true for it.
void SpriteDrawer::draw(ImDrawList& dl, const Sprite& sprite, float x0, float y0, float x1,
                        float y1, unsigned tint) {
    const float a = sprite.aspect;
    float w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0 || a <= 0) return;
    // Too wide: the height stays and the width shrinks. A sprite of aspect 1 in 100 by 40 becomes
    // 40 by 40, starting 30 to the right.
    if (w / h > a) {
        const float nw = h * a;
        x0 += (w - nw) / 2, w = nw;
    } else {
        const float nh = w / a;
        y0 += (h - nh) / 2, h = nh;
    }
    const ImVec4 t = ImGui::ColorConvertU32ToFloat4(tint);
    // A point is a fraction of the fitted box plus an offset in heights: in a box 80 by 40, box.x
    // 0.5 and heights.x 0.25 give x0 + 40 + 10.
    auto at = [&](const SpritePoint& p) {
        return ImVec2(x0 + p.box.x * w + p.heights.x * h, y0 + p.box.y * h + p.heights.y * h);
    };
    std::vector<ImVec2> points;
    int clips = 0;  // only the sprite's own clip rects are ever popped
    for (const SpriteShape& s : sprite.shapes) {
        const ImU32 col = ImGui::ColorConvertFloat4ToU32(
            ImVec4(s.color.r * t.x, s.color.g * t.y, s.color.b * t.z, s.color.a * t.w));
        points.clear();
        for (const SpritePoint& p : s.points) points.push_back(at(p));
        using Kind = SpriteShape::Kind;
        // The number of points each kind reads below; a shape with fewer is skipped before
        // anything indexes them.
        const size_t need = s.kind == Kind::EndClip ? 0
                            : s.kind == Kind::Rect || s.kind == Kind::Outline ||
                                    s.kind == Kind::Line || s.kind == Kind::Clip
                                ? 2
                            : s.kind == Kind::Polygon ? 3
                                                      : 1;
        if (points.size() < need) continue;
        // Fully transparent shapes are skipped, but clips run whatever their colour, since they
        // decide what later shapes show.
        if (s.kind != Kind::Clip && s.kind != Kind::EndClip && (col & IM_COL32_A_MASK) == 0)
            continue;
        switch (s.kind) {
            case Kind::Rect:
                dl.AddRectFilled(points[0], points[1], col, s.radius * h);
                break;
            case Kind::Outline:
                dl.AddRect(points[0], points[1], col, s.radius * h, 0,
                           s.width > 0 ? s.width * h : 1.f);
                break;
            case Kind::Circle:
                dl.AddCircleFilled(points[0], s.radius * h, col, s.segments);
                break;
            case Kind::Ring:
                dl.AddCircle(points[0], s.radius * h, col, s.segments, s.width * h);
                break;
            case Kind::Polygon:
                dl.AddConvexPolyFilled(points.data(), int(points.size()), col);
                break;
            case Kind::Line:
                dl.AddLine(points[0], points[1], col, std::max(s.minPixels, s.width * h));
                break;
            case Kind::Arc:
                dl.PathArcTo(points[0], s.radius * h, s.from, s.to, s.segments);
                dl.PathStroke(col, 0, s.width * h);
                break;
            case Kind::Segment:
                dl.PathArcTo(points[0], s.radius * h, s.from, s.to, s.segments);
                dl.PathFillConvex(col);
                break;
            case Kind::Clip:
                dl.PushClipRect(points[0], points[1], true);
                ++clips;
                break;
            case Kind::EndClip:
                if (clips > 0) dl.PopClipRect(), --clips;
                break;
        }
    }
    // A clip rect left open by the sprite would go on cutting whatever is drawn to the list next.
    for (; clips > 0; --clips) dl.PopClipRect();
}

}  // namespace busline
