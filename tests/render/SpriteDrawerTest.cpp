// The sprite drawer on a bare ImGui draw list (no GL): sprites fit the
// rectangle they are given keeping their proportions, take the tint, and
// leave the caller's clipping as they found it.
#include <gtest/gtest.h>

#include <memory>

#include <imgui.h>
#include <imgui_internal.h>

#include "platform/graphics/SpriteLibrary.h"
#include "render/SpriteDrawer.h"

namespace busline {
namespace {

// Draws sprites into a hand-built draw list and judges them by what lands in its buffers. Each
// test starts with a fresh list that has one full-screen clip rectangle on its stack. The shape
// tests measure the box around the vertices; the others read vertex colours, the clip stack's
// depth or the vertex count. Measuring a second drawing on its own needs a reset first, because
// vertices otherwise pile up, and the reset also drops the clip rectangle, which must be pushed
// again.
class SpriteDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        shared_.SetCircleTessellationMaxError(0.3f);
        // PushClipRectFullScreen() takes its rectangle from here, so this has to be set before the
        // push below.
        shared_.ClipRectFullscreen = ImVec4(0, 0, 1000, 1000);
        list_ = std::make_unique<ImDrawList>(&shared_);
        list_->_ResetForNewFrame();
        list_->PushClipRectFullScreen();
    }
    // The box the drawn vertices span.
    ImVec4 span() const {
        // Starts inside out so that the first vertex sets all four sides; with nothing drawn it
        // stays inverted and the shape checks fail.
        ImVec4 r(1e9f, 1e9f, -1e9f, -1e9f);
        for (const ImDrawVert& v : list_->VtxBuffer) {
            r.x = std::min(r.x, v.pos.x), r.y = std::min(r.y, v.pos.y);
            r.z = std::max(r.z, v.pos.x), r.w = std::max(r.w, v.pos.y);
        }
        return r;
    }
    // Declared before the list, which keeps a pointer to it, so it is destroyed after the list.
    ImDrawListSharedData shared_;
    std::unique_ptr<ImDrawList> list_;
};

TEST_F(SpriteDrawerTest, FitsTheRectangleCentredKeepingItsProportions) {
    // Twice as wide as high, and filled edge to edge, so the vertices show where the whole sprite
    // was placed. In the 20 by 100 case the width limits it to 20 by 10, centred on y = 100, hence
    // 95 to 105.
    const Sprite wide = Sprite(2.f).rect({0, 0}, {1, 1}, rgb(255, 255, 255));
    struct Case {
        float x0, y0, x1, y1;
        ImVec4 expected;
    } cases[] = {
        {0, 0, 100, 100, {0, 25, 100, 75}},     // letterboxed in a square
        {10, 0, 410, 100, {110, 0, 310, 100}},  // pillarboxed in a wider one
        {0, 0, 200, 100, {0, 0, 200, 100}},     // its own shape: filled
        {50, 50, 70, 150, {50, 95, 70, 105}},   // a tall one
    };
    for (const Case& c : cases) {
        list_->_ResetForNewFrame();
        list_->PushClipRectFullScreen();
        SpriteDrawer::draw(*list_, wide, c.x0, c.y0, c.x1, c.y1, 0xffffffffu);
        const ImVec4 got = span();
        // Anti-aliased fills reach half a pixel further.
        EXPECT_NEAR(got.x, c.expected.x, 0.6f) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        EXPECT_NEAR(got.y, c.expected.y, 0.6f) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        EXPECT_NEAR(got.z, c.expected.z, 0.6f) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        EXPECT_NEAR(got.w, c.expected.w, 0.6f) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
    }
}

TEST_F(SpriteDrawerTest, CirclesStayRoundOnAWideSprite) {
    // The radius scales with the height: 0.25 * 200 = 50, a diameter of 100. Scaled by the width
    // it would span 200 across.
    const Sprite flag = Sprite(2.f).circle({0.5f, 0.5f}, 0.25f, rgb(255, 0, 0));
    SpriteDrawer::draw(*list_, flag, 0, 0, 400, 200, 0xffffffffu);
    const ImVec4 r = span();
    EXPECT_NEAR(r.z - r.x, r.w - r.y, 1.f);
    EXPECT_NEAR(r.w - r.y, 100.f, 2.f);  // a quarter of the height each way
}

TEST_F(SpriteDrawerTest, TheTintMultipliesTheSpritesColours) {
    const Sprite s = Sprite().rect({0, 0}, {1, 1}, rgb(255, 128, 0));
    SpriteDrawer::draw(*list_, s, 0, 0, 10, 10, IM_COL32(255, 255, 255, 255));
    // Copied out, because the reset below empties the buffer.
    const ImU32 plain = list_->VtxBuffer[0].col;
    list_->_ResetForNewFrame();
    list_->PushClipRectFullScreen();
    // Halves red and alpha only: red goes from 255 to 128, about 0.5, while green stays at 128 in
    // both drawings.
    SpriteDrawer::draw(*list_, s, 0, 0, 10, 10, IM_COL32(128, 255, 255, 128));
    const ImVec4 a = ImGui::ColorConvertU32ToFloat4(plain);
    const ImVec4 b = ImGui::ColorConvertU32ToFloat4(list_->VtxBuffer[0].col);
    EXPECT_NEAR(a.x, 1.f, 0.01f);
    EXPECT_NEAR(b.x, 0.5f, 0.01f);
    EXPECT_NEAR(b.y, a.y, 0.01f);
    EXPECT_NEAR(b.w, 0.5f, 0.01f);
}

TEST_F(SpriteDrawerTest, LeavesTheCallersClippingAsItFoundIt) {
    Sprite unbalanced;
    // Unbalanced both ways: the first call ends a clip that was never begun, which must not pop
    // the caller's, and the second begins one that is never ended.
    unbalanced.endClip().clip({0, 0}, {0.5f, 0.5f}).rect({0, 0}, {1, 1}, rgb(255, 255, 255));
    const int depth = list_->_ClipRectStack.Size;
    SpriteDrawer::draw(*list_, unbalanced, 0, 0, 100, 100, 0xffffffffu);
    EXPECT_EQ(list_->_ClipRectStack.Size, depth);
}

TEST_F(SpriteDrawerTest, UnknownNamesAndEmptyRectanglesDrawNothing) {
    EXPECT_FALSE(SpriteDrawer::draw(*list_, "no_such_sprite", 0, 0, 50, 50, 0xffffffffu));
    // Zero width, as both x are 10. The result tells whether the name is known, not whether
    // anything was drawn.
    EXPECT_TRUE(SpriteDrawer::draw(*list_, "coin", 10, 10, 10, 40, 0xffffffffu));
    EXPECT_EQ(list_->VtxBuffer.Size, 0);
    // The same sprite with room to draw, which shows that the empty buffer above came from the
    // rectangle.
    EXPECT_TRUE(SpriteDrawer::draw(*list_, "coin", 0, 0, 50, 50, 0xffffffffu));
    EXPECT_GT(list_->VtxBuffer.Size, 0);
}

}  // namespace
}  // namespace busline
