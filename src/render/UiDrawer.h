#pragma once
// The game UI drawer: the widget tree of the scene (RectTransform, Image, Text,
// Button, InputField, Slider), the minimap, navigation markers and the test ad
// creatives, drawn with Dear ImGui's draw lists and a DejaVu Sans atlas that is
// rebuilt for the window's size, so text stays crisp. The atlas holds Latin-1
// from the start and every other character once a text shows it, from DejaVu
// or else from WenQuanYi Micro Hei (Chinese, Japanese, Korean).
// Layout is the canvas of UiCanvas, scaled uniformly to the image.
#include <cstddef>
#include <memory>
#include <string>

#include <glm/vec2.hpp>

struct ImDrawList;
struct ImFont;
struct ImDrawListSharedData;

namespace busline {

class BarChart;

class Scene;
class SceneObject;
class SceneRenderer;

class UiDrawer {
public:
    UiDrawer();
    ~UiDrawer();
    bool init();
    const std::string& error() const { return error_; }

    // Draws onto the renderer's output framebuffer.
    void draw(Scene& scene, SceneRenderer& renderer);

    // The pointer as the window sees it, in canvas units (y up), for hover and
    // pressed looks.
    void setPointer(glm::vec2 canvas, bool down, bool present) {
        pointer_ = canvas, pointerDown_ = down, pointerPresent_ = present;
    }
    // The input field's text is selected whole (after focusing it).
    bool selectAll = false;

    // Where the full-screen ad's close or skip button is, in canvas units.
    bool adButtonAt(glm::vec2 canvas) const;
    // A line shown over everything for a few seconds (where a screenshot went).
    void notify(const std::string& text) { notice_ = text, noticeUntil_ = -1; }
    int widgetsDrawn() const { return widgets_; }

    // What the glyph atlas costs now: its texture's size, the bytes of the
    // texture, of the pixels kept beside it in main memory and of the font
    // files copied into it.
    struct AtlasCost {
        int width = 0, height = 0;
        size_t textureBytes = 0, pixelBytes = 0, fontFileBytes = 0;
        double lastBuildMs = 0;  // the latest build, rasterising and upload
    };
    AtlasCost atlasCost() const;
    // Whether every size of the regular (or bold) font holds a glyph for the
    // character, not the stand-in for a missing one.
    bool hasGlyph(char32_t codepoint, bool bold = false) const;
    // The characters beyond the first set that the atlas holds now; at most
    // kMaxAddedGlyphs.
    size_t addedGlyphs() const;
    static constexpr size_t kMaxAddedGlyphs = 256;

    // The font for what the UI font lacks (Chinese, Japanese, Korean, ...) may
    // come after the game has started, as a browser fetches it. While it is
    // on its way, its characters are drawn as stand-ins and are not given up
    // for: the atlas takes them once it has come. When it cannot come they
    // stay stand-ins.
    enum class FallbackFont { Here, Coming, Missing };
    static void setFallbackFont(FallbackFont state);
    static FallbackFont fallbackFont();
    static const char* fallbackFontPath();
    // Times the atlas was built: at the first frame, for a new window scale
    // and for characters a text added.
    int atlasBuilds() const { return atlasBuilds_; }

private:
    struct Glyphs;
    void rebuildFonts(float scale);
    // The frame's draw list; the characters its texts need are noted.
    void buildList(Scene& scene, SceneRenderer& renderer);
    void need(const char* begin, const char* end);
    void drawObject(SceneObject& o, float parentAlpha);
    void drawText(const std::string& text, float x0, float y0, float x1, float y1, float size,
                  unsigned color, int align, bool bold, bool clipToRect, bool outline = false);
    void drawMinimap(Scene& scene, float x0, float y0, float x1, float y1);
    void drawBarChart(const BarChart& chart, float x0, float y0, float x1, float y1, float alpha);
    void drawMarkers(Scene& scene, SceneRenderer& r);
    void drawAds();
    ImFont* fontFor(float pixels, bool bold) const;

    std::string error_;
    std::unique_ptr<ImDrawListSharedData> shared_;
    std::unique_ptr<ImDrawList> list_;
    float fontScale_ = 0.f;
    unsigned fontTexture_ = 0;  // the glyph atlas, one channel
    std::unique_ptr<Glyphs> glyphs_;
    int atlasBuilds_ = 0;
    FallbackFont fallbackSeen_ = FallbackFont::Here;
    double lastBuildMs_ = 0;
    ImFont* regular_[3] = {};
    ImFont* bold_[3] = {};
    float fontSizes_[3] = {};
    float s_ = 1;  // pixels per canvas unit
    int width_ = 0, height_ = 0;
    glm::vec2 pointer_{-1.f};
    bool pointerDown_ = false, pointerPresent_ = false;
    bool minimapDrawn_ = false;
    int widgets_ = 0;
    float adButton_[4] = {0, 0, 0, 0};
    Scene* scene_ = nullptr;
    std::string notice_;
    double noticeUntil_ = 0;  // < 0: from the next frame drawn
};

}  // namespace busline
