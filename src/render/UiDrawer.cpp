/*
 * Draws a scene's user interface each frame: navigation markers, the widget tree, a minimap, ads
 * and a short notice, all into one ImGui draw list of its own. The entry point takes the screen
 * size and scale, rebuilds the font atlas when the scale changes, fills the list and renders it to
 * the output framebuffer. Widgets are placed in canvas units with y up; s_ turns these into
 * pixels, whose y runs down. Texts report their characters while being drawn, and when some are
 * new the atlas is rebuilt and the list filled once more.
 */
#include "render/UiDrawer.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/ads/AdFacade.h"
#include "platform/anim/Animator.h"
#include "platform/graphics/Graphics.h"
#include "platform/nav/MinimapIcon.h"
#include "platform/nav/NavigationMarker.h"
#include "platform/nav/RouteGuide.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiInput.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/PedalButton.h"
#include "platform/vehicle/VehicleController.h"
#include "render/Gl.h"
#include "render/SceneRenderer.h"
#include "render/SpriteDrawer.h"

namespace busline {

namespace {
// The regular font is required, since init fails without it. The bold one is optional:
// rebuildFonts puts the regular font in its place when the file is missing.
const char* kRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Chinese, Japanese and Korean, and whatever else DejaVu lacks (its first face,
// the proportional one); regular weight only, drawn in bold texts too.
const char* kFallbackFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
// What the game's own texts use and most names in Western Europe: ASCII,
// Latin-1, dashes, quotes, the bullet, the ellipsis and the euro sign. Every
// other character joins the atlas when a text first shows it.
const ImWchar kFirstGlyphs[] = {0x0020, 0x007E, 0x00A0, 0x00FF, 0x2013, 0x2014, 0x2018,
                                0x201E, 0x2022, 0x2022, 0x2026, 0x2026, 0x20AC, 0x20AC};

// Walks the table as pairs of first and last character, both included: 0x2013 and 0x2014 are one
// pair, so both dashes match and 0x2015 does not.
bool inFirstSet(unsigned cp) {
    for (size_t i = 0; i < std::size(kFirstGlyphs); i += 2)
        if (cp >= kFirstGlyphs[i] && cp <= kFirstGlyphs[i + 1]) return true;
    return false;
}

// A file that is missing or cannot be opened gives an empty vector, not an error; looksLikeFont
// then turns it down by its size.
std::vector<char> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// ImGui's font reader trusts its input: a file that arrived cut short or as
// an error page must not reach it.
bool looksLikeFont(const std::vector<char>& data) {
    // Also keeps the four-byte tag below from reading past the end of a short or empty buffer.
    if (data.size() < 12) return false;
    const std::string tag(data.data(), 4);
    // The last tag holds zero bytes, so its length is given: built from the bare literal, the
    // string would end at the first zero and be empty.
    return tag == "ttcf" || tag == "OTTO" || tag == "true" || tag == std::string("\0\1\0\0", 4);
}

// One state for the whole program, shared by all drawers. Each drawer compares it with its own
// fallbackSeen_ in draw to notice a change.
UiDrawer::FallbackFont fallbackState = UiDrawer::FallbackFont::Here;

ImU32 toU32(const glm::vec4& c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a));
}

// Seconds since the first call, from a clock that never jumps back, so the caret's blinking and
// the notice's end do not depend on changes to the system time.
double seconds() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

// The longest start of `text`'s first line that fits `width` with "…" after it,
// with the "…"; the text itself when it fits whole.
std::string cutWithEllipsis(const std::string& text, ImFont* font, float size, float width) {
    // All the pointers below point into `text`, so it must not change before the result is built.
    const char* begin = text.c_str();
    const char* lineEnd = std::find(begin, begin + text.size(), '\n');
    const auto widthOf = [&](const char* end) {
        return font->CalcTextSizeA(size, FLT_MAX, 0.f, begin, end).x;
    };
    // Only a text without a line break can come back whole. "A\nB" always loses its second line
    // and becomes "A…", however wide the rectangle is.
    if (lineEnd == begin + text.size() && widthOf(lineEnd) <= width) return text;
    const char* kEllipsis = "\xE2\x80\xA6";
    // The room left for the text once the ellipsis has its share. It can be negative in a very
    // narrow rectangle; then no cut fits and the ellipsis stands alone.
    const float room = width - font->CalcTextSizeA(size, FLT_MAX, 0.f, kEllipsis).x;
    std::vector<const char*> cuts;  // character boundaries, never inside a sequence
    // In UTF-8 the bytes inside a sequence have the form 10xxxxxx; any other byte starts a
    // character, so a cut is allowed before it.
    for (const char* p = begin; p < lineEnd; ++p)
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) cuts.push_back(p);
    cuts.push_back(lineEnd);
    size_t lo = 0, hi = cuts.size() - 1;  // the widest cut that fits lies in [lo, hi]
    while (lo < hi) {
        // Rounded up so that the search ends: with lo 3 and hi 4 the middle is 4, and either
        // branch leaves one candidate. Rounded down it would be 3, and lo = mid would repeat for
        // ever.
        const size_t mid = (lo + hi + 1) / 2;
        if (widthOf(cuts[mid]) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    const char* cut = cuts[lo];
    while (cut > begin && cut[-1] == ' ') --cut;
    // Spaces before the cut are dropped first, so "New York" cut after the space gives "New…" and
    // not "New …".
    return std::string(begin, cut) + kEllipsis;
}

}  // namespace

// The characters beyond the first set: those the atlas holds, and those the
// texts of a frame asked for. The atlas's ranges only hold the characters of
// the Basic Multilingual Plane (ImGui's characters are 16 bits wide).
struct UiDrawer::Glyphs {
    // Sorted order matters to makeRanges, which joins neighbours by looking at the last range
    // only. Never longer than kMaxAddedGlyphs.
    std::vector<ImWchar> added;                // in the atlas, sorted
    // ImGui keeps pointers to these arrays rather than copies, so they are members and stay
    // unchanged from makeRanges until the atlas is built.
    std::vector<ImWchar> ranges, addedRanges;  // read by ImGui while it builds
    // `wanted` are characters shown this frame that the atlas lacks, `used` those shown that it
    // already holds; grow needs both when the set is full.
    std::vector<ImWchar> wanted, used;         // this frame's
    // Flags indexed by character: held by the atlas, noted this frame, had by no font, and turned
    // away for lack of room. Without the last two, a character that cannot be added would be
    // wanted again, and rebuild the atlas, on every frame.
    std::bitset<0x10000> inAtlas, usedNow, noFont, refused;
    // Characters no font had while the fallback font was still coming.
    std::vector<ImWchar> waiting;
    // Mirrors `waiting` for a quick test; the two are set together in rebuildFonts and cleared
    // together in fallbackSettled.
    std::bitset<0x10000> isWaiting;

    // Sorts one character of a text into `used` or `wanted`, once a frame. The range test comes
    // first because the bitsets hold 0x10000 entries and a larger index would throw or run outside
    // them; characters above that are not added.
    void note(unsigned cp) {
        if (cp < 0x80 || cp > 0xFFFF || inFirstSet(cp) || noFont[cp] || refused[cp] ||
            isWaiting[cp])
            return;
        if (inAtlas[cp]) {
            if (!usedNow[cp]) usedNow[cp] = true, used.push_back(ImWchar(cp));
            return;
        }
        if (!usedNow[cp]) usedNow[cp] = true, wanted.push_back(ImWchar(cp));
    }
    // Clears only the flags set since the last call, by going through the two lists, instead of
    // wiping all 65536 of them. So the flags must be cleared before the lists.
    void beginFrame() {
        for (ImWchar c : used) usedNow[c] = false;
        for (ImWchar c : wanted) usedNow[c] = false;
        used.clear();
        wanted.clear();
    }
    // Takes this frame's wanted characters into the atlas's set; false when
    // there are none. Past the limit the set starts again from what this
    // frame shows, and what still does not fit waits for the next change.
    bool grow() {
        if (wanted.empty()) return false;
        std::vector<ImWchar> next;
        // With a limit of 100, 90 added and 5 wanted make 95 and all are kept; 90 and 20 make 110,
        // and the set starts again from what is on screen.
        if (added.size() + wanted.size() <= kMaxAddedGlyphs) {
            next = added;
        } else {
            // Characters held but not shown this frame fall out here and are wanted again when a
            // text next shows them. The refusals are lifted too, as there may be room now; the
            // loop below marks afresh those that still do not fit.
            next = used;
            refused.reset();
        }
        for (ImWchar c : wanted) {
            if (next.size() < kMaxAddedGlyphs)
                next.push_back(c);
            else
                refused[c] = true;
        }
        std::sort(next.begin(), next.end());
        // The old flags go before the new ones are set, and before `added` is overwritten, so that
        // a dropped character does not keep a flag saying the atlas holds it.
        for (ImWchar c : added) inAtlas[c] = false;
        added = std::move(next);
        for (ImWchar c : added) inAtlas[c] = true;
        return true;
    }
    // The fallback font has come (the waiting characters are asked for
    // again) or will not (they have no font).
    void fallbackSettled(bool here) {
        // Clearing isWaiting is what lets note take the character again, so a text still showing
        // it makes it wanted in the next pass and grow brings it in.
        for (ImWchar c : waiting) {
            isWaiting[c] = false;
            if (!here) noFont[c] = true;
        }
        waiting.clear();
    }
    // The ranges ImGui reads: the first set and the added characters, runs of
    // neighbours joined.
    void makeRanges() {
        // Ranges are pairs of first and last. Added characters 0x0416, 0x0417 and 0x0419 give
        // 0x0416, 0x0417, 0x0419, 0x0419: the second stretches the first pair, the third begins
        // another.
        addedRanges.clear();
        for (ImWchar c : added)
            if (!addedRanges.empty() && addedRanges.back() + 1 == c)
                addedRanges.back() = c;
            else
                addedRanges.insert(addedRanges.end(), {c, c});
        ranges.assign(std::begin(kFirstGlyphs), std::end(kFirstGlyphs));
        ranges.insert(ranges.end(), addedRanges.begin(), addedRanges.end());
        // ImGui reads pairs until a zero. The zero of addedRanges is added only after its copy
        // into `ranges`, where it would otherwise be doubled.
        ranges.push_back(0);
        addedRanges.push_back(0);
    }
};

// Constructor and destructor are defined here because the unique_ptr can only create and destroy
// Glyphs where the struct is complete.
UiDrawer::UiDrawer() : glyphs_(std::make_unique<Glyphs>()) {}

// Only records the state. The next draw sees the difference and settles the waiting characters, so
// nothing is rebuilt inside this call.
void UiDrawer::setFallbackFont(FallbackFont state) {
    fallbackState = state;
}

UiDrawer::FallbackFont UiDrawer::fallbackFont() {
    return fallbackState;
}

const char* UiDrawer::fallbackFontPath() {
    return kFallbackFont;
}

// Needs the GL context to be current still if an atlas was ever built; without one the texture
// name is 0 and no GL call is made.
UiDrawer::~UiDrawer() {
    if (fontTexture_) glDeleteTextures(1, &fontTexture_);
}

// Must succeed before the first draw, which uses both objects made here. No GL call and no font
// loading happens yet: the first draw does that, once it knows the scale.
bool UiDrawer::init() {
    if (!std::filesystem::exists(kRegularFont)) {
        error_ = std::string("font not found: ") + kRegularFont;
        return false;
    }
    // The draw list keeps a pointer to the shared data, so that is made first.
    shared_ = std::make_unique<ImDrawListSharedData>();
    list_ = std::make_unique<ImDrawList>(shared_.get());
    return true;
}

// Builds the atlas afresh for `scale` from the first glyph set and the added characters, then
// uploads it to a texture of our own. Runs when the scale changes and when grow took in new
// characters. Text laid out before the call holds stale font pointers and texture coordinates and
// must be laid out again.
void UiDrawer::rebuildFonts(float scale) {
    const auto started = std::chrono::steady_clock::now();
    ImGuiIO& io = ImGui::GetIO();
    // Frees the old fonts, so regular_ and bold_ point at nothing valid until the loop below fills
    // them again; no text may be measured in between.
    io.Fonts->Clear();
    io.Fonts->AddFontDefault();  // the developer overlay's font
    // The ImGui renderer makes its GL objects on its first frame, the glyph
    // atlas as one of them, four bytes a texel: it does so now, while the
    // atlas holds only that small font, and the texture goes at once.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    const float base[3] = {18.f, 34.f, 64.f};
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    const bool haveBold = std::filesystem::exists(kBoldFont);
    Glyphs& g = *glyphs_;
    g.makeRanges();
    // Read once for all six fonts, and let go with the other font files below.
    std::vector<char> fallback;
    // Read once, so that loading the font here and judging the lacking characters further down go
    // by the same state.
    const FallbackFont fallbackNow = fallbackState;
    // The file is read only when there are added characters to look up in it, as the fallback is
    // asked for no others.
    if (!g.added.empty() && fallbackNow != FallbackFont::Coming) {
        if (fallbackNow == FallbackFont::Here) fallback = readFile(kFallbackFont);
        static bool told = false;
        if (!looksLikeFont(fallback)) {
            // (A font that could not come was reported by whoever fetched it.)
            if (!told && fallbackNow == FallbackFont::Here) {
                told = true;
                Log::warning(std::string("UI: no usable ") + kFallbackFont +
                             "; characters the UI font lacks are shown as \"?\"");
            }
            // An empty buffer is the sign for addFallback to merge nothing, so unusable bytes are
            // thrown away here.
            fallback.clear();
        }
    }
    ImFontConfig merge;
    merge.MergeMode = true;
    // The bytes belong to the local vector, shared by up to six merges: the atlas must not free
    // them, and the vector must stay alive until Build is done.
    merge.FontDataOwnedByAtlas = false;
    // Ideographs are wide and dense: sideways oversampling would double their
    // room in the atlas for no sharpness that shows.
    merge.OversampleH = 1;
    merge.OversampleV = 1;
    // Merging adds glyphs to the font added just before, so this has to follow directly after each
    // font it is meant for.
    const auto addFallback = [&](float pixels) {
        if (fallback.empty()) return;
        io.Fonts->AddFontFromMemoryTTF(fallback.data(), int(fallback.size()), pixels, &merge,
                                       g.addedRanges.data());
    };
    for (int i = 0; i < 3; ++i) {
        // At scale 1.25 the base sizes give 22.5, 42.5 and 80, rounded to 23, 43 and 80 pixels.
        // The lower limit keeps tiny windows legible; the upper one bounds the atlas on huge
        // screens.
        fontSizes_[i] = std::clamp(std::round(base[i] * scale), 8.f, 128.f);
        // Glyphs placed between pixels matter for small text only; the large
        // sizes are most of the atlas.
        cfg.OversampleH = fontSizes_[i] < 30.f ? 2 : 1;
        regular_[i] =
            io.Fonts->AddFontFromFileTTF(kRegularFont, fontSizes_[i], &cfg, g.ranges.data());
        addFallback(fontSizes_[i]);
        if (haveBold) {
            bold_[i] =
                io.Fonts->AddFontFromFileTTF(kBoldFont, fontSizes_[i], &cfg, g.ranges.data());
            addFallback(fontSizes_[i]);
        } else {
            bold_[i] = regular_[i];
        }
    }
    // As tall as its glyphs need, not the next power of two.
    io.Fonts->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    // Reads the font data and the range arrays given above, all of which must still be alive;
    // after it they can go.
    io.Fonts->Build();
    // Our glyph atlas is large (three sizes, bold and regular, several
    // scripts): it is kept as coverage alone, read as white of that alpha, and
    // the CPU's copies go once it is on the GPU.
    // The font files go first: a new scale builds the atlas afresh from them.
    io.Fonts->ClearInputData();
    fallback = {};
    // A character no font has is not asked for again, or not before the
    // fallback font has come.
    const auto lacking = [&](ImWchar c) { return !regular_[0]->FindGlyphNoFallback(c); };
    for (ImWchar c : g.added) {
        if (!lacking(c)) continue;
        // The flag is cleared here and the character taken out of `added` below, keeping the two
        // in step. The flag set next stops note from asking for it on every frame.
        g.inAtlas[c] = false;
        if (fallbackNow == FallbackFont::Coming)
            g.isWaiting[c] = true, g.waiting.push_back(c);
        else
            g.noFont[c] = true;
    }
    g.added.erase(std::remove_if(g.added.begin(), g.added.end(), lacking), g.added.end());
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    // The same texture name serves every rebuild; only its contents are replaced.
    if (!fontTexture_) glGenTextures(1, &fontTexture_);
    GLint last = 0;
    // The texture bound by whoever ran before is remembered and bound again below, so a rebuild in
    // mid-frame does not disturb other rendering.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The atlas rows are single bytes without padding, which GL's default alignment of 4 would
    // misread for widths not divisible by 4. The default is put back afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
#if defined(__EMSCRIPTEN__)
    // WebGL has no texture swizzle: white texels of the atlas's alpha.
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4, 255);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) rgba[i * 4 + 3] = pixels[i];
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
#else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    // Sampling gives red, green and blue as 1 and takes alpha from the red channel, so ImGui's
    // shader sees white glyphs and tints them with the vertex colour.
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
#endif
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, GLuint(last));
    // buildList pushes this id for all shapes and texts, so it has to be set before the list is
    // filled.
    io.Fonts->SetTexID(ImTextureID(intptr_t(fontTexture_)));
    io.Fonts->ClearTexData();
    // Remembered as built; draw compares against it and would otherwise rebuild every frame.
    fontScale_ = scale;
    ++atlasBuilds_;
    lastBuildMs_ =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
}

// What the atlas costs in memory at this moment. A 1024 by 512 atlas takes 524288 texture bytes as
// one channel and four times that as RGBA. Without an ImGui context the cost comes back untouched.
UiDrawer::AtlasCost UiDrawer::atlasCost() const {
    AtlasCost cost;
    if (!ImGui::GetCurrentContext()) return cost;
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    cost.width = atlas.TexWidth;
    cost.height = atlas.TexHeight;
    cost.lastBuildMs = lastBuildMs_;
    const size_t pixels = size_t(atlas.TexWidth) * size_t(atlas.TexHeight);
#if defined(__EMSCRIPTEN__)
    cost.textureBytes = atlas.TexID ? pixels * 4 : 0;  // RGBA
#else
    cost.textureBytes = atlas.TexID ? pixels : 0;  // one channel
#endif
    // Copies on the CPU's side. rebuildFonts frees them after the upload, so this is zero unless
    // something has asked the atlas for its pixels since.
    cost.pixelBytes = pixels * ((atlas.TexPixelsAlpha8 ? 1 : 0) + (atlas.TexPixelsRGBA32 ? 4 : 0));
    for (const ImFontConfig& cfg : atlas.ConfigData)
        if (cfg.FontDataOwnedByAtlas) cost.fontFileBytes += size_t(cfg.FontDataSize);
    return cost;
}

// True only if all three sizes of the weight have the character themselves, without the
// replacement glyph. False before the first build, when the fonts are null, and beyond 0xFFFF,
// where the cast to 16 bits would name another character.
bool UiDrawer::hasGlyph(char32_t codepoint, bool bold) const {
    if (codepoint > 0xFFFF) return false;
    for (ImFont* font : bold ? bold_ : regular_)
        if (!font || !font->FindGlyphNoFallback(ImWchar(codepoint))) return false;
    return true;
}

size_t UiDrawer::addedGlyphs() const {
    return glyphs_->added.size();
}

// Reports a text's characters to Glyphs. Text drawn straight with AddText must come through here
// first, as the input field does; drawText calls it itself.
void UiDrawer::need(const char* begin, const char* end) {
    for (const char* p = begin; p < end;) {
        // ASCII is always in the first set, so it is passed over without decoding.
        if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            continue;
        }
        unsigned cp = 0;
        const int n = ImTextCharFromUtf8(&cp, p, end);
        // Moves on by at least one byte even if nothing could be decoded, so broken text cannot
        // hold the loop.
        p += n > 0 ? n : 1;
        glyphs_->note(cp);
    }
}

// Picks the smallest font that covers the size, allowing 5 percent of enlargement. With sizes 18,
// 34 and 64, 18.5 pixels still uses 18, 20 uses 34, and 80 uses 64 enlarged. Shrinking a larger
// font looks better than stretching a small one.
ImFont* UiDrawer::fontFor(float pixels, bool bold) const {
    ImFont* const* set = bold ? bold_ : regular_;
    for (int i = 0; i < 3; ++i)
        if (pixels <= fontSizes_[i] * 1.05f) return set[i];
    return set[2];
}

// Draws text wrapped to the rectangle's width and centred on its height; `align` 0 is left, 2 is
// right and anything else centres. Text taller than the rectangle runs over at both ends alike
// unless clipToRect is set.
void UiDrawer::drawText(const std::string& text, float x0, float y0, float x1, float y1, float size,
                        unsigned color, int align, bool bold, bool clipToRect, bool outline) {
    if (text.empty() || size <= 0.5f) return;
    // Before anything is measured, and also for text that ends up clipped, so that the atlas
    // learns of every character.
    need(text.data(), text.data() + text.size());
    ImFont* font = fontFor(size, bold);
    const float width = std::max(1.f, x1 - x0);
    // Break into lines: explicit newlines, then word wrap to the rectangle.
    std::vector<std::pair<const char*, const char*>> lines;
    const char* s = text.c_str();
    const char* end = s + text.size();
    // Runs once more when s equals end, so a final newline still counts as an empty last line.
    while (s <= end) {
        const char* nl = std::find(s, end, '\n');
        const char* ls = s;
        while (ls < nl) {
            const char* wrap = font->CalcWordWrapPositionA(size / font->FontSize, ls, nl, width);
            // At least one byte is taken each time; a wrap position that does not move would loop
            // for ever in a very narrow rectangle.
            if (wrap == ls) wrap = ls + 1;
            lines.emplace_back(ls, wrap);
            ls = wrap;
            while (ls < nl && *ls == ' ') ++ls;
        }
        // Adds an empty line only where the newline follows no text. For "A\n\nB" the first
        // newline ends "A" and adds nothing, the second adds an empty line: three lines in all.
        if (ls == nl && (lines.empty() || lines.back().second != nl)) lines.emplace_back(nl, nl);
        s = nl + 1;
    }
    const float lineH = size * 1.15f;
    const float total = lineH * float(lines.size());
    // In a rectangle from 0 to 100, two lines of size 20 are 23 high each, 46 together, so the
    // first starts at 27.
    float y = (y0 + y1) / 2 - total / 2;
    if (clipToRect) list_->PushClipRect(ImVec2(x0, y0), ImVec2(x1, y1), true);
    for (auto& [a, b] : lines) {
        const float w = font->CalcTextSizeA(size, FLT_MAX, 0.f, a, b).x;
        const float x = align == 0 ? x0 : align == 2 ? x1 - w : (x0 + x1) / 2 - w / 2;
        // Whole pixels keep the glyphs crisp; centring alone often lands between two.
        const ImVec2 at(std::round(x), std::round(y + (lineH - size) / 2));
        if (outline) {
            // Eight dark copies around the text form the outline, 2 pixels away at size 20 and
            // never less than 1. They take the text's own alpha, so both fade together.
            const float o = std::max(1.f, std::round(size * 0.08f));
            const ImU32 dark = IM_COL32(10, 12, 18, (color >> IM_COL32_A_SHIFT) & 0xFF);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dx || dy)
                        list_->AddText(font, size, ImVec2(at.x + dx * o, at.y + dy * o), dark, a,
                                       b);
        }
        list_->AddText(font, size, at, color, a, b);
        y += lineH;
    }
    if (clipToRect) list_->PopClipRect();
}

// Draws one object and then its children, which therefore lie on top of it. An inactive object
// hides its whole branch. One without an enabled RectTransform draws nothing itself, but its
// children are still visited.
void UiDrawer::drawObject(SceneObject& o, float parentAlpha) {
    if (!o.activeInHierarchy()) return;
    // Marks where this branch's vertices begin; the rotation at the end turns everything from here
    // on.
    const int vtxStart = list_->VtxBuffer.Size;
    RectTransform* rt = o.getComponent<RectTransform>();
    float pivotX = 0, pivotY = 0, rotation = 0;
    if (rt && rt->enabled()) {
        const ScreenRect r = rt->canvasRect();
        float x0 = r.min.x * s_, x1 = r.max.x * s_;
        // Turns canvas y, which runs up, into pixel y, which runs down, so the upper edge comes
        // from max. At scale 1 on a screen 1000 high, 100 to 300 becomes y0 700 and y1 900.
        float y0 = float(height_) - r.max.y * s_, y1 = float(height_) - r.min.y * s_;
        pivotX = x0 + (x1 - x0) * rt->pivot.x;
        // A pivot of 0 is the lower edge, which on screen is y1, hence the subtraction.
        pivotY = y1 - (y1 - y0) * rt->pivot.y;
        rotation = rt->uiRotation;
        float scale = rt->uiScale;

        Button* button = o.getComponent<Button>();
        Animator* anim = o.getComponent<Animator>();
        PedalButton* pedal = o.getComponent<PedalButton>();
        const bool pulsing = anim && anim->isActiveAndEnabled() && anim->clip == "pulse";
        // Scales multiply: a phase of 1 gives 1.08, and a pressed pedal takes 7 percent off
        // whatever the others made. They reach this widget's own drawing, not its children.
        if (pulsing) scale *= 1.f + 0.08f * anim->phase();
        if (pedal && pedal->pressed) scale *= 0.93f;
        if (scale != 1.f) {
            // Grows or shrinks about the pivot, which stays put: 100 to 200 with the pivot at 150
            // and a scale of 1.1 becomes 95 to 205.
            x0 = pivotX + (x0 - pivotX) * scale, x1 = pivotX + (x1 - pivotX) * scale;
            y0 = pivotY + (y0 - pivotY) * scale, y1 = pivotY + (y1 - pivotY) * scale;
        }
        const float alpha = parentAlpha;
        glm::vec4 tint(1.f);
        bool hovered = false;
        if (button && button->enabled()) {
            // The rectangle test comes first and spares most buttons the search through the scene.
            // hitTest then decides between overlapping buttons, so only the one it names is shown
            // as hovered.
            hovered = pointerPresent_ && scene_ && rt->canvasRect().contains(pointer_) &&
                      UiInput::hitTest(*scene_, pointer_) == button;
            if (!button->interactable)
                tint = {0.62f, 0.62f, 0.62f, 0.75f};
            else if (hovered && pointerDown_)
                tint = {0.78f, 0.78f, 0.78f, 1.f};
            else if (hovered)
                tint = {1.12f, 1.12f, 1.12f, 1.f};
        }
        if (pedal && pedal->pressed) tint *= glm::vec4(0.8f, 0.8f, 0.8f, 1.f);
        tint.a *= alpha;

        const float radiusScale = s_;
        Image* image = o.getComponent<Image>();
        if (image && image->enabled()) {
            // The hover tint is above 1 and would push bright colours out of range, so the product
            // is clamped.
            glm::vec4 c = glm::clamp(image->color * tint, glm::vec4(0.f), glm::vec4(1.f));
            // This sprite name is reserved: it stands for the live map, never for a library
            // sprite, and the image's colour has no effect on it.
            if (image->sprite == "minimap") {
                drawMinimap(*scene_, x0, y0, x1, y1);
            } else if (image->sprite.empty() ||
                       !SpriteDrawer::draw(*list_, image->sprite, x0, y0, x1, y1, toU32(c))) {
                // Reached for an image without a sprite and for a name the library does not know;
                // both show as a plain rounded box.
                list_->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), toU32(c),
                                     image->cornerRadius * radiusScale);
            }
            ++widgets_;
        } else if (button && button->enabled()) {
            // A button with no image of its own still reads as one.
            const glm::vec4 c = glm::clamp(glm::vec4(0.16f, 0.45f, 0.85f, 1.f) * tint,
                                           glm::vec4(0.f), glm::vec4(1.f));
            list_->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), toU32(c), 10.f * radiusScale);
            ++widgets_;
        }
        if (button && button->enabled() && button->selected) {
            const float r = (image ? image->cornerRadius : 10.f) * radiusScale;
            list_->AddRect(ImVec2(x0 - 2 * s_, y0 - 2 * s_), ImVec2(x1 + 2 * s_, y1 + 2 * s_),
                           toU32({1.f, 0.86f, 0.3f, alpha}), r + 2 * s_, 0, 3.f * s_);
            // The tick sits on the top right corner and hangs over it by 30 percent: 20 pixels
            // wide, it runs from 14 left of the edge to 6 right of it.
            const float t = std::min(22.f * s_, (y1 - y0) * 0.6f);
            SpriteDrawer::draw(*list_, "tick", x1 - t * 0.7f, y0 - t * 0.3f, x1 + t * 0.3f,
                               y0 + t * 0.7f, toU32({1, 1, 1, alpha}));
        }
        if (pulsing) {
            // The ring brightens with the same phase that drives the size, from 0.25 at phase 0 to
            // 0.8 at phase 1.
            const float a = 0.25f + 0.55f * anim->phase();
            list_->AddRect(ImVec2(x0 - 3, y0 - 3), ImVec2(x1 + 3, y1 + 3),
                           toU32({1.f, 0.95f, 0.5f, a * alpha}),
                           (image ? image->cornerRadius : 10.f) * radiusScale + 3, 0,
                           3.f * radiusScale);
        }

        if (InputField* field = o.getComponent<InputField>(); field && field->enabled()) {
            if (!image) {
                list_->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1),
                                     toU32({1, 1, 1, 0.95f * alpha}), 8 * radiusScale);
                list_->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), toU32({0.55f, 0.6f, 0.68f, alpha}),
                               8 * radiusScale, 0, 2 * radiusScale);
            }
            // Either source counts as focus, the input system's current field or the field's own
            // state.
            const bool focused = UiInput::focusedField() == field || field->focused();
            const float pad = 12.f * s_;
            const float size = std::min((y1 - y0) * 0.5f, 26.f * s_);
            ImFont* font = fontFor(size, false);
            // Both strings are drawn below without drawText, so their characters are reported
            // here. The placeholder is reported even while hidden, so it is ready when the field
            // is emptied.
            need(field->text.data(), field->text.data() + field->text.size());
            need(field->placeholder.data(), field->placeholder.data() + field->placeholder.size());
            const float textW = font->CalcTextSizeA(size, FLT_MAX, 0.f, field->text.c_str()).x;
            const float ty = (y0 + y1) / 2;
            list_->PushClipRect(ImVec2(x0 + 2, y0), ImVec2(x1 - 2, y1), true);
            // Long text scrolls so the caret stays in view.
            const float scroll = std::max(0.f, textW - (x1 - x0 - 2 * pad));
            const float tx = x0 + pad - scroll;
            if (focused && selectAll && !field->text.empty())
                list_->AddRectFilled(ImVec2(tx - 1, ty - size * 0.62f),
                                     ImVec2(tx + textW + 1, ty + size * 0.62f),
                                     toU32({0.55f, 0.72f, 1.f, 0.7f * alpha}));
            // The placeholder is placed without the scroll, which is zero anyway while the text is
            // empty.
            if (field->text.empty() && !field->placeholder.empty())
                list_->AddText(font, size, ImVec2(x0 + pad, ty - size / 2),
                               toU32({0.5f, 0.52f, 0.56f, alpha}), field->placeholder.c_str());
            else
                list_->AddText(font, size, ImVec2(tx, ty - size / 2),
                               toU32({0.1f, 0.11f, 0.13f, alpha}), field->text.c_str());
            // The caret shows for the first 0.55 of each second. It stands after the last
            // character: the field has no position in the middle of the text.
            if (focused && std::fmod(seconds(), 1.0) < 0.55) {
                const float cx = tx + textW + 1;
                list_->AddLine(ImVec2(cx, ty - size * 0.55f), ImVec2(cx, ty + size * 0.55f),
                               toU32({0.1f, 0.3f, 0.8f, alpha}), std::max(1.5f, 2.f * s_));
            }
            list_->PopClipRect();
            ++widgets_;
        }

        if (Slider* slider = o.getComponent<Slider>(); slider && slider->enabled()) {
            const float span = slider->maxValue - slider->minValue;
            // Where the knob stands, 0 to 1: a value of 20 between 0 and 50 gives 0.4. Reversed
            // limits work as well, since both differences change sign. Equal limits would divide
            // by zero, so the knob stays at the left.
            const float t =
                span != 0.f ? std::clamp((slider->value - slider->minValue) / span, 0.f, 1.f) : 0.f;
            const float cy = (y0 + y1) / 2, th = std::max(4.f, (y1 - y0) * 0.28f);
            const float dim = slider->interactable ? 1.f : 0.55f;
            list_->AddRectFilled(ImVec2(x0, cy - th / 2), ImVec2(x1, cy + th / 2),
                                 toU32({0.75f, 0.77f, 0.8f, alpha}), th / 2);
            const float hx = x0 + (x1 - x0) * t;
            list_->AddRectFilled(ImVec2(x0, cy - th / 2), ImVec2(hx, cy + th / 2),
                                 toU32({0.2f * dim, 0.6f * dim, 0.95f * dim, alpha}), th / 2);
            // The knob is at least as large in radius as the track is high, so it stays visible on
            // a flat slider.
            const float hr = std::max(th, (y1 - y0) * 0.45f);
            list_->AddCircleFilled(ImVec2(hx, cy), hr, toU32({1, 1, 1, alpha}), 24);
            list_->AddCircle(ImVec2(hx, cy), hr,
                             toU32({0.2f * dim, 0.5f * dim, 0.85f * dim, alpha}), 24, 2.f * s_);
            ++widgets_;
        }

        if (BarChart* chart = o.getComponent<BarChart>(); chart && chart->enabled()) {
            drawBarChart(*chart, x0, y0, x1, y1, alpha);
            ++widgets_;
        }

        // Comes after the image, field, slider and chart, so a caption on the same object lies
        // over them.
        if (Text* text = o.getComponent<Text>(); text && text->enabled() && !text->text.empty()) {
            glm::vec4 c = text->color;
            c.a *= alpha * (button && !button->interactable ? 0.7f : 1.f);
            // The font size follows the widget's scale, so a pulsing button's caption grows with
            // it. The cut below uses this same size and font, or the shortened text would not
            // match what is drawn.
            const float size = text->fontSize * s_ * scale;
            drawText(text->ellipsis ? cutWithEllipsis(text->text, fontFor(size, text->bold), size,
                                                      std::max(1.f, x1 - x0))
                                    : text->text,
                     x0, y0, x1, y1, size, toU32(c), int(text->align), text->bold, false,
                     text->outline);
            ++widgets_;
        }
    }
    for (SceneObject* child : o.children()) drawObject(*child, parentAlpha);
    // Done after the children, directly on the vertices in the list. Nested rotations add up: a
    // child has already been turned about its own pivot when its parent turns the whole branch.
    if (rotation != 0.f) {
        // Rotates this widget and its children about its pivot; canvas angles
        // are counter-clockwise with y up, so clockwise on screen is negative.
        const float a = -glm::radians(rotation);
        const float c = std::cos(a), sn = std::sin(a);
        for (int i = vtxStart; i < list_->VtxBuffer.Size; ++i) {
            ImVec2& p = list_->VtxBuffer[i].pos;
            const float dx = p.x - pivotX, dy = p.y - pivotY;
            // With a rotation of 90, c is 0 and sn is -1, so a point 10 to the right of the pivot
            // moves to 10 above it: a quarter turn counter-clockwise on screen.
            p = ImVec2(pivotX + dx * c - dy * sn, pivotY + dx * sn + dy * c);
        }
    }
}

// Draws bars up and down from a baseline halfway up the plot, leaving a column on the left for the
// scale and a strip below for the labels. Too small a rectangle draws nothing.
void UiDrawer::drawBarChart(const BarChart& chart, float x0, float y0, float x1, float y1,
                            float alpha) {
    const float pad = 10.f * s_;
    const float labelH = 18.f * s_;
    const float scaleW = 56.f * s_;
    const float left = x0 + pad + scaleW, right = x1 - pad;
    const float top = y0 + pad, bottom = y1 - pad - labelH;
    if (right <= left || bottom <= top) return;
    const float mid = (top + bottom) * 0.5f, half = (bottom - top) * 0.5f;
    const float scale = chart.scale();
    auto colour = [&](glm::vec4 c) {
        c.a *= alpha;
        return toU32(glm::clamp(c, glm::vec4(0.f), glm::vec4(1.f)));
    };
    // The scale: the range at the top and the bottom, zero on the baseline.
    const std::string unit = chart.unit.empty() ? "" : " " + chart.unit;
    const float small = 14.f * s_;
    const ImU32 muted = colour({0.8f, 0.83f, 0.9f, 0.85f});
    // The scale's captions are whole numbers, while the bars use the exact scale.
    const long range = std::lround(scale);
    drawText("+" + std::to_string(range) + unit, x0 + pad, top - small * 0.5f, left - 6 * s_,
             top + small * 0.5f, small, muted, 2, false, false, false);
    drawText("0", x0 + pad, mid - small * 0.5f, left - 6 * s_, mid + small * 0.5f, small, muted, 2,
             false, false, false);
    drawText("-" + std::to_string(range) + unit, x0 + pad, bottom - small * 0.5f, left - 6 * s_,
             bottom + small * 0.5f, small, muted, 2, false, false, false);
    const ImU32 grid = colour(
        {chart.axisColor.r, chart.axisColor.g, chart.axisColor.b, chart.axisColor.a * 0.35f});
    list_->AddLine(ImVec2(left, top), ImVec2(right, top), grid, 1.f);
    list_->AddLine(ImVec2(left, bottom), ImVec2(right, bottom), grid, 1.f);
    const size_t n = chart.values.size();
    if (n > 0) {
        // Each value gets an equal slot and its bar the middle 62 percent: 8 values across 400
        // pixels have slots of 50 and bars 31 wide, the first centred 25 from the left.
        const float slot = (right - left) / float(n);
        const float barW = std::max(2.f, slot * 0.62f);
        for (size_t i = 0; i < n; ++i) {
            // Infinite and undefined values count as zero, so they show as the sliver instead of
            // spoiling the coordinates.
            const float v = std::isfinite(chart.values[i]) ? chart.values[i] : 0.f;
            // With a scale of 100 and a half height of 80, a value of 50 rises 40 above the
            // middle. Values beyond the scale stop at the plot's edge.
            const float h = std::clamp(v / scale, -1.f, 1.f) * half;
            const float cx = left + slot * (float(i) + 0.5f);
            const ImU32 fill = colour(v >= 0.f ? chart.positiveColor : chart.negativeColor);
            // A bar of no height still shows as a sliver on the baseline.
            const float y =
                std::abs(h) < 1.5f * s_ ? mid - (v >= 0.f ? 1.5f : -1.5f) * s_ : mid - h;
            list_->AddRectFilled(ImVec2(cx - barW * 0.5f, std::min(y, mid)),
                                 ImVec2(cx + barW * 0.5f, std::max(y, mid)), fill, 2.f * s_);
            // There may be fewer labels than values; the bars left over simply have none.
            if (i < chart.labels.size())
                drawText(chart.labels[i], cx - slot * 0.5f, bottom + 2 * s_, cx + slot * 0.5f,
                         bottom + labelH, small, muted, 1, false, false, false);
        }
    }
    // Last, so the baseline stays visible across the feet of the bars.
    list_->AddLine(ImVec2(left, mid), ImVec2(right, mid), colour(chart.axisColor), 1.5f * s_);
}

// Draws a round map with the vehicle in the centre and its heading up, so the world turns around a
// fixed arrow. Without a vehicle only the empty disc appears.
void UiDrawer::drawMinimap(Scene& scene, float x0, float y0, float x1, float y1) {
    // Set before any early return, so buildList does not add a second map in the corner even when
    // this one has nothing to show.
    minimapDrawn_ = true;
    RouteGuide* guide = nullptr;
    // There is no break, so with several active guides the last one counts.
    for (RouteGuide* g : scene.componentsOfType<RouteGuide>())
        if (g->isActiveAndEnabled()) guide = g;
    // The guide's own vehicle comes first; otherwise the first vehicle controller found in the
    // scene is followed.
    SceneObject* vehicle = guide && guide->vehicle ? guide->vehicle.get() : nullptr;
    if (!vehicle)
        if (auto* v = scene.findComponent<VehicleController>()) vehicle = &v->gameObject();
    const ImVec2 a(x0, y0), b(x1, y1);
    const float radius = std::min(x1 - x0, y1 - y0) * 0.5f;
    const ImVec2 c((x0 + x1) / 2, (y0 + y1) / 2);
    list_->AddCircleFilled(c, radius, toU32({0.16f, 0.2f, 0.24f, 0.85f}), 48);
    if (!vehicle) return;
    const glm::vec3 origin = vehicle->position();
    glm::vec3 fwd = vehicle->forward();
    fwd.y = 0;
    // With the height taken out, a vehicle pointing straight up or down has almost no heading
    // left, and normalising that would give garbage; +z is used instead.
    fwd = glm::length(fwd) > 1e-4f ? glm::normalize(fwd) : glm::vec3(0, 0, 1);
    const glm::vec3 right(fwd.z, 0, -fwd.x);
    const float metres = 180.f;  // shown across the map
    // Pixels for each metre: a radius of 90 pixels shows 180 metres across, one pixel to the
    // metre.
    const float k = 2 * radius / metres;
    // Splits the distance from the vehicle into a part to its right and a part ahead. At one pixel
    // to the metre, a point 30 metres ahead lands 30 pixels above the centre.
    auto map = [&](const glm::vec3& p) {
        const glm::vec3 d = p - origin;
        return ImVec2(c.x + glm::dot(d, right) * k, c.y - glm::dot(d, fwd) * k);
    };
    list_->PushClipRect(a, b, true);
    for (RoadNode* n : scene.componentsOfType<RoadNode>()) {
        const glm::vec3 p = n->gameObject().position();
        // Nodes more than 270 metres away are skipped. That is well past the 90 metres shown, so
        // that a road whose end lies off the map is still drawn across its edge.
        if (glm::length(p - origin) > metres * 1.5f) continue;
        for (auto& l : n->links)
            if (l)
                list_->AddLine(map(p), map(l->position()), toU32({0.55f, 0.58f, 0.62f, 0.9f}),
                               6.f * s_);
    }
    // Places on the map: within its reach, or on its rim when pinned.
    for (MinimapIcon* icon : scene.componentsOfType<MinimapIcon>()) {
        if (!icon->isActiveAndEnabled()) continue;
        ImVec2 d = map(icon->gameObject().position());
        const float dx = d.x - c.x, dy = d.y - c.y, len = std::sqrt(dx * dx + dy * dy);
        // The rim is drawn in by 10 units, leaving room for the icon's own radius of 9 inside the
        // map's edge.
        const float rim = radius - 10 * s_;
        if (len > rim) {
            if (!icon->pinned) continue;
            // Keeps the direction and shortens the distance to the rim, so a pinned place still
            // shows which way it lies.
            d = ImVec2(c.x + dx / len * rim, c.y + dy / len * rim);
        }
        const float h = 9.f * s_;
        list_->AddCircleFilled(d, h, toU32(icon->background), 20);
        list_->AddCircle(d, h, toU32({1, 1, 1, 1}), 20, 1.5f * s_);
        SpriteDrawer::draw(*list_, icon->sprite, d.x - h * 0.7f, d.y - h * 0.7f, d.x + h * 0.7f,
                           d.y + h * 0.7f, toU32(icon->color));
    }
    if (guide) {
        const auto& route = guide->route();
        // Starts at 1 because each line joins a point to the one before; an empty route or a
        // single point draws nothing.
        for (size_t i = 1; i < route.size(); ++i)
            list_->AddLine(map(route[i - 1]), map(route[i]), toU32({0.2f, 0.65f, 1.f, 1.f}),
                           5.f * s_);
        if (guide->destination) {
            ImVec2 d = map(guide->destination->position());
            const float dx = d.x - c.x, dy = d.y - c.y, len = std::sqrt(dx * dx + dy * dy);
            // The destination is held at the rim like a pinned icon, so the player can always see
            // its direction.
            if (len > radius - 8 * s_)
                d = ImVec2(c.x + dx / len * (radius - 8 * s_), c.y + dy / len * (radius - 8 * s_));
            list_->AddCircleFilled(d, 7.f * s_, toU32({0.95f, 0.3f, 0.25f, 1.f}), 16);
            list_->AddCircle(d, 7.f * s_, toU32({1, 1, 1, 1}), 16, 2.f * s_);
        }
    }
    list_->PopClipRect();
    const float t = 9.f * s_;
    // The arrow never turns, as the map does. It and the ring come after the clip is closed, over
    // roads and icons.
    list_->AddTriangleFilled(ImVec2(c.x, c.y - t * 1.3f), ImVec2(c.x + t, c.y + t),
                             ImVec2(c.x - t, c.y + t), toU32({1.f, 0.8f, 0.15f, 1.f}));
    list_->AddCircle(c, radius, toU32({1, 1, 1, 0.8f}), 48, 3.f * s_);
}

// Draws an icon, a label and the distance for each navigation marker shown, moved to the nearest
// place inside the safe area when its target is off screen.
void UiDrawer::drawMarkers(Scene& scene, SceneRenderer& r) {
    Camera* cam = Camera::main();
    for (NavigationMarker* m : scene.componentsOfType<NavigationMarker>()) {
        if (!m->shown()) continue;
        // The marker floats 4 units above the object's position, while the distance further down
        // is measured to the object itself.
        const glm::vec3 p = m->gameObject().position() + glm::vec3(0, 4.f, 0);
        glm::vec2 px;
        const bool front = r.worldToScreen(p, px);
        const float size = 38.f * s_, labelH = 24.f * s_, margin = 12.f * s_;
        // The marker (icon above the point, label below) stays whole inside the
        // safe area, clear of the banner strips.
        const ScreenRect safe = UiCanvas::safeArea();
        // Limits for the marker's point, which has the icon above and the label below. At scale 1
        // with a safe area of 1600 by 1000 filling the screen, x runs from 60 to 1540 and y from
        // 50 to 964.
        const glm::vec2 lo(safe.min.x * s_ + 120.f * s_ * 0.5f,
                           float(height_) - safe.max.y * s_ + size + margin);
        const glm::vec2 hi(safe.max.x * s_ - 120.f * s_ * 0.5f,
                           float(height_) - safe.min.y * s_ - labelH - margin);
        if (!front) {
            // Behind the camera: pin it to the bottom edge on the side it lies.
            r.worldToScreen(2.f * (cam ? cam->gameObject().position() : glm::vec3(0)) - p, px);
            px.x = float(width_) - px.x;
            px.y = hi.y;
        }
        // On a very small screen hi can fall below lo, and a clamp with crossed limits is
        // undefined; taking the larger of the two pins the marker to lo.
        px = glm::clamp(px, lo, glm::max(lo, hi));
        const ImU32 col = toU32(m->color);
        if (!SpriteDrawer::draw(*list_, m->icon, px.x - size / 2, px.y - size, px.x + size / 2,
                                px.y, col))
            list_->AddCircleFilled(ImVec2(px.x, px.y - size / 2), size / 2, col, 24);
        std::string label = m->label;
        if (cam) {
            // The fraction is dropped, so 12.9 shows as 12. Without a camera no distance is added
            // to the label.
            const int d =
                int(glm::length(m->gameObject().position() - cam->gameObject().position()));
            label += (label.empty() ? "" : "  ") + std::to_string(d) + " m";
        }
        // A backing behind the label, so it reads on snow, sky and road markings.
        const float textSize = 17.f * s_;
        const float w =
            fontFor(textSize, true)->CalcTextSizeA(textSize, FLT_MAX, 0.f, label.c_str()).x;
        const float pad = 8.f * s_;
        list_->AddRectFilled(ImVec2(px.x - w / 2 - pad, px.y + 2),
                             ImVec2(px.x + w / 2 + pad, px.y + 2 + labelH),
                             toU32({0.05f, 0.06f, 0.09f, 0.68f}), labelH / 2);
        drawText(label, px.x - w / 2 - pad, px.y + 2, px.x + w / 2 + pad, px.y + 2 + labelH,
                 textSize, toU32({1, 1, 1, 1}), 1, true, false);
        ++widgets_;
    }
}

// Draws the banners and, over them, the full-screen ad if there is one, and records where its
// closing button is for adButtonAt.
void UiDrawer::drawAds() {
    const AdDisplayState ads = AdDisplay::state();
    for (const AdBannerView& b : ads.banners) {
        const ScreenRect r = AdDisplay::bannerRect(b.position, UiCanvas::size());
        const float w = r.size().x * s_, h = r.size().y * s_;
        // The banner's rectangle is in canvas units, where max.y is the upper edge, so that edge
        // gives the pixel row to start from.
        const float x = r.min.x * s_, y = float(height_) - r.max.y * s_;
        list_->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + h), toU32({0.97f, 0.97f, 0.95f, 1.f}));
        list_->AddRectFilled(ImVec2(x, y), ImVec2(x + 44 * s_, y + h),
                             toU32({0.98f, 0.72f, 0.1f, 1.f}));
        list_->AddRect(ImVec2(x, y), ImVec2(x + w, y + h), toU32({0.3f, 0.3f, 0.3f, 1.f}));
        drawText("Test Ad", x + 44 * s_, y, x + w, y + h * 0.6f, 18.f * s_,
                 toU32({0.1f, 0.1f, 0.1f, 1}), 1, true, true);
        drawText(b.placementId, x + 44 * s_, y + h * 0.5f, x + w, y + h, 12.f * s_,
                 toU32({0.35f, 0.35f, 0.35f, 1}), 1, false, true);
    }
    // Cleared on every pass before the early return, so a button of an ad that has gone no longer
    // takes presses.
    adButton_[0] = adButton_[1] = adButton_[2] = adButton_[3] = 0;
    if (!ads.fullScreen) return;
    const AdFullScreenView& v = *ads.fullScreen;
    const float W = float(width_), H = float(height_);
    list_->AddRectFilled(ImVec2(0, 0), ImVec2(W, H), toU32({0.05f, 0.06f, 0.1f, 0.96f}));
    const ImVec2 a(W * 0.2f, H * 0.18f), b(W * 0.8f, H * 0.82f);
    list_->AddRectFilledMultiColor(a, b, toU32({0.2f, 0.5f, 0.95f, 1}),
                                   toU32({0.5f, 0.3f, 0.9f, 1}), toU32({0.95f, 0.45f, 0.3f, 1}),
                                   toU32({0.98f, 0.75f, 0.2f, 1}));
    SpriteDrawer::draw(*list_, v.picture, W * 0.4f, H * 0.25f, W * 0.6f, H * 0.48f,
                       toU32({1, 1, 1, 1}));
    drawText(v.rewarded ? "Rewarded video (test)" : "Interstitial (test)", a.x, H * 0.5f, b.x,
             H * 0.62f, 40.f * s_, toU32({1, 1, 1, 1}), 1, true, false);
    drawText(v.placementId, a.x, H * 0.62f, b.x, H * 0.7f, 20.f * s_, toU32({1, 1, 1, 0.85f}), 1,
             false, false);
    // Rounded up, so the countdown shows 1 until the time has run out and never 0.
    if (v.rewarded && v.secondsLeft > 0)
        drawText("Reward in " + std::to_string(int(std::ceil(v.secondsLeft))) + " s", a.x, H * 0.7f,
                 b.x, H * 0.78f, 24.f * s_, toU32({1, 1, 1, 1}), 1, true, false);
    // A rewarded ad can be left once its time is over, or earlier if skipping is allowed; any
    // other kind decides by its own flag.
    const bool closable = v.rewarded ? (v.canSkip || v.secondsLeft <= 0) : v.canClose;
    if (closable) {
        const float sz = 44.f * s_;
        const float x = b.x - sz - 10 * s_, y = a.y + 10 * s_;
        list_->AddCircleFilled(ImVec2(x + sz / 2, y + sz / 2), sz / 2, toU32({0, 0, 0, 0.6f}), 24);
        if (v.rewarded && v.secondsLeft > 0)
            drawText("Skip", x - sz, y, x + sz * 2, y + sz, 16.f * s_, toU32({1, 1, 1, 1}), 1, true,
                     false);
        else
            SpriteDrawer::draw(*list_, "close", x, y, x + sz, y + sz, toU32({1, 1, 1, 1}));
        // Stored as left, bottom, right and top in canvas units with y up, the reverse of the
        // drawing's conversion. With s_ 2, H 1000, y 100 and sz 88, the button spans 406 to 450 in
        // height.
        adButton_[0] = x / s_, adButton_[1] = (H - y - sz) / s_, adButton_[2] = (x + sz) / s_,
        adButton_[3] = (H - y) / s_;
    }
}

// Takes a point in canvas units. While no button is shown all four edges are zero, and the first
// comparison turns every point away.
bool UiDrawer::adButtonAt(glm::vec2 p) const {
    return adButton_[2] > adButton_[0] && p.x >= adButton_[0] && p.x <= adButton_[2] &&
           p.y >= adButton_[1] && p.y <= adButton_[3];
}

// Draws one frame of the interface; init must have succeeded. The order matters: screen size,
// scale, fonts, then the list, each step using what the one before has set.
void UiDrawer::draw(Scene& scene, SceneRenderer& renderer) {
    scene_ = &scene;
    width_ = renderer.width();
    height_ = renderer.height();
    // Before scale() is read, so that the scale belongs to this frame's window and not the last
    // one's.
    UiCanvas::setScreen(width_, height_);
    s_ = UiCanvas::scale();
    // Fonts are rasterised for the size they are shown at, in steps so that a
    // window being dragged does not rebuild the atlas every frame.
    const float fontScale = std::max(0.25f, std::round(s_ * 8.f) / 8.f);
    if (fontScale != fontScale_) rebuildFonts(fontScale);
    // Before the texts are laid out, so that characters waiting for the fallback font are asked
    // for again in this same frame.
    if (fallbackState != fallbackSeen_) {
        fallbackSeen_ = fallbackState;
        if (fallbackSeen_ != FallbackFont::Coming)
            glyphs_->fallbackSettled(fallbackSeen_ == FallbackFont::Here);
    }
    ImGui_ImplOpenGL3_NewFrame();
    // A text showing a character the atlas lacks has it added, and the frame
    // is laid out again with it, so no frame shows a stand-in.
    glyphs_->beginFrame();
    buildList(scene, renderer);
    // At most one growth a frame: the second pass is not followed by another. The first list has
    // to be thrown away, since its texture coordinates belong to the old atlas.
    if (glyphs_->grow()) {
        rebuildFonts(fontScale_);
        glyphs_->beginFrame();
        buildList(scene, renderer);
    }

    // The list can end with a command that draws nothing; removing it keeps it out of the draw
    // count below.
    if (list_->CmdBuffer.Size > 0 && list_->CmdBuffer.back().ElemCount == 0)
        list_->CmdBuffer.pop_back();
    // With nothing to show, neither the framebuffer nor the viewport is touched.
    if (list_->VtxBuffer.Size == 0) return;
    ImDrawList* lists[] = {list_.get()};
    // The list belongs to no ImGui window, so the draw data is put together by hand. Its
    // coordinates are framebuffer pixels already, hence the scale of 1.
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.TotalVtxCount = list_->VtxBuffer.Size;
    data.TotalIdxCount = list_->IdxBuffer.Size;
    data.DisplayPos = ImVec2(0, 0);
    data.DisplaySize = ImVec2(float(width_), float(height_));
    data.FramebufferScale = ImVec2(1, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, renderer.outputFramebuffer());
    glViewport(0, 0, width_, height_);
    ImGui_ImplOpenGL3_RenderDrawData(&data);
    renderer.countUiDraws(list_->CmdBuffer.Size);
}

// Fills the list from scratch; draw may call it twice in a frame, so whatever it counts or records
// starts anew here. What is added later covers what came before: markers, widgets, corner map,
// ads, notice.
void UiDrawer::buildList(Scene& scene, SceneRenderer& renderer) {
    ImGuiIO& io = ImGui::GetIO();
    // Taken from the atlas on every pass, as a rebuild moves the white texel, the line textures
    // and the font.
    shared_->TexUvWhitePixel = io.Fonts->TexUvWhitePixel;
    shared_->TexUvLines = io.Fonts->TexUvLines;
    shared_->Font = regular_[1];
    shared_->FontSize = fontSizes_[1];
    shared_->CurveTessellationTol = 1.25f;
    shared_->SetCircleTessellationMaxError(0.3f);
    shared_->InitialFlags = ImDrawListFlags_AntiAliasedLines |
                            ImDrawListFlags_AntiAliasedLinesUseTex |
                            ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
    shared_->ClipRectFullscreen = ImVec4(0, 0, float(width_), float(height_));
    // Empties the texture and clip stacks as well, so both need a first entry before anything is
    // drawn; the two pops at the end match these pushes.
    list_->_ResetForNewFrame();
    list_->PushTextureID(io.Fonts->TexID);
    list_->PushClipRectFullScreen();

    // Reset on each pass, or a frame laid out twice would count its widgets double.
    widgets_ = 0;
    minimapDrawn_ = false;
    drawMarkers(scene, renderer);
    for (SceneObject* root : scene.roots()) drawObject(*root, 1.f);
    if (!minimapDrawn_) {
        // The HUD shows the route even when the scene has no minimap image.
        for (RouteGuide* g : scene.componentsOfType<RouteGuide>())
            if (g->isActiveAndEnabled() && g->destination && !g->route().empty()) {
                // The upper edge of the safe area as a pixel row, so the map stays below whatever
                // is kept free at the top. The map is a square of 210 units, 20 in from the right.
                const float top = float(height_) - UiCanvas::safeArea().max.y * s_;
                drawMinimap(scene, float(width_) - 230 * s_, top + 20 * s_, float(width_) - 20 * s_,
                            top + 230 * s_);
                break;
            }
    }
    drawAds();
    if (!notice_.empty()) {
        // A negative time means the notice has not been shown yet. Its 4 seconds start with the
        // first frame that draws it, not when it was set, so a slow start does not swallow it.
        if (noticeUntil_ < 0) noticeUntil_ = seconds() + 4.0;
        if (seconds() > noticeUntil_) {
            notice_.clear();
        } else {
            const ScreenRect safe = UiCanvas::safeArea();
            const float y = float(height_) - safe.max.y * s_ + 70 * s_;
            const float size = 18.f * s_;
            // As wide as the text plus 32 units, but never wider than the screen less 20; a longer
            // notice is cut with an ellipsis to fit inside.
            const float w = std::min(
                float(width_) - 20 * s_,
                fontFor(size, false)->CalcTextSizeA(size, FLT_MAX, 0.f, notice_.c_str()).x +
                    32 * s_);
            const float x = (float(width_) - w) / 2;
            list_->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + 40 * s_),
                                 toU32({0.05f, 0.06f, 0.09f, 0.85f}), 10 * s_);
            drawText(cutWithEllipsis(notice_, fontFor(size, false), size, w - 24 * s_), x, y, x + w,
                     y + 40 * s_, size, toU32({1, 1, 1, 1}), 1, false, true);
        }
    }

    list_->PopClipRect();
    list_->PopTextureID();
}

}  // namespace busline
