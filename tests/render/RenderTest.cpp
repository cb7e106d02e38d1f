// The renderer, headless on EGL: golden images of our own test scene, and the
// checks that catch a black frame, a missing UI, a GL error or a mirrored view.
//
// Regenerate the goldens with BUSLINE_UPDATE_GOLDEN=1 ./busline_tests
// --gtest_filter='RenderGolden*'
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include <stb_image.h>

#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/ads/AdFacade.h"
#include "platform/ads/AdNetworkSdk.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ParticleEffect.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"
#include "platform/graphics/MeshGeometry.h"
#include "render/BakedMesh.h"
#include "render/GameView.h"
#include "render/GpuMesh.h"
#include "render/GlUtil.h"
#include "render/HeadlessContext.h"
#include "render/RenderSystem.h"
#include "render/ShaderSources.h"
#include "render/UiDrawer.h"
#include "world/PersonFigure.h"

#include "Goldens.h"

namespace busline {

// Names a golden in test messages instead of its bytes (found beside Golden).
void PrintTo(const Golden& g, std::ostream* os) {
    *os << g.name;
}

namespace {

namespace fs = std::filesystem;

const fs::path kDir = fs::path(BUSLINE_SOURCE_DIR) / "tests/render";
constexpr int kW = kGoldenWidth, kH = kGoldenHeight;

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // RGBA
    const uint8_t* at(int x, int y) const {
        return px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
    }
};

class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = std::make_unique<HeadlessContext>();
        if (!context_->create()) GTEST_SKIP() << "no EGL device: " << context_->error();
        // Each image starts from a fresh install, whatever ran before it: the
        // same seed, and no banners left over from another scene's requests.
        Random::seed(1);
        AdFacade::resetService();
        AdNetworkSdk::reset();
        engine_ = std::make_unique<Engine>();
        view_ = std::make_unique<GameView>();
        ASSERT_TRUE(view_->init(kW, kH)) << view_->error();
        RenderSystem::setOutput(view_.get());
        QualitySettings::setLevel(2);
    }
    void TearDown() override {
        RenderSystem::setOutput(nullptr);
        view_.reset();
        engine_.reset();
        context_.reset();
    }
    void load(const std::string& file) {
        ASSERT_TRUE(engine_->loadFile((kDir / file).string(), "RenderTest", -1))
            << engine_->sceneError();
    }
    Image frames(int n, double adSeconds = 0) {
        for (int i = 0; i < n; ++i) {
            // The test network answers after its delay of real time.
            if (adSeconds > 0) AdNetworkSdk::advance(adSeconds);
            engine_->frame();
        }
        EXPECT_EQ(view_->glErrors(), "");
        return {view_->renderer().width(), view_->renderer().height(),
                view_->renderer().readPixels()};
    }
    // Renders at another size from now on.
    void resize(int w, int h) {
        RenderSystem::setOutput(nullptr);
        view_ = std::make_unique<GameView>();
        ASSERT_TRUE(view_->init(w, h)) << view_->error();
        RenderSystem::setOutput(view_.get());
    }
    Scene& scene() { return engine_->scene(); }

    std::unique_ptr<HeadlessContext> context_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<GameView> view_;
};

double meanLuma(const Image& img, int x0, int y0, int x1, int y1) {
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = img.at(x, y);
            sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        }
    return sum / double((x1 - x0) * (y1 - y0));
}

// Fraction of pixels whose channels differ by more than `tolerance`.
double differingFraction(const Image& a, const Image& b, int tolerance, int x0 = 0, int y0 = 0,
                         int x1 = -1, int y1 = -1) {
    if (x1 < 0) x1 = a.w;
    if (y1 < 0) y1 = a.h;
    size_t bad = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c])) > tolerance) {
                    ++bad;
                    break;
                }
    return double(bad) / double((x1 - x0) * (y1 - y0));
}

// ---- Golden images ---------------------------------------------------------
// The scenes and their set-up are in Goldens.cpp, shared with the browser's
// golden page.

class RenderGolden : public ::testing::TestWithParam<Golden> {
protected:
    void SetUp() override {
        if (!context_.create()) GTEST_SKIP() << "no EGL device: " << context_.error();
    }
    HeadlessContext context_;
};

TEST_P(RenderGolden, MatchesGoldenImage) {
    const Golden& g = GetParam();
    const GoldenImage shot = renderGolden(g, kDir.string());
    EXPECT_EQ(shot.glErrors, "");
    const Image img{shot.w, shot.h, shot.px};
    ASSERT_GT(meanLuma(img, 0, 0, img.w, img.h), 20.0) << "the frame is black";

    const fs::path golden = kDir / "golden" / (std::string(g.name) + ".png");
    const std::string actualPath =
        (fs::temp_directory_path() / (std::string("busline-") + g.name + ".png")).string();
    ASSERT_EQ(writePngFile(actualPath, img.w, img.h, img.px.data()), "");
    if (const char* u = std::getenv("BUSLINE_UPDATE_GOLDEN"); u && std::string(u) == "1") {
        fs::create_directories(golden.parent_path());
        ASSERT_EQ(writePngFile(golden.string(), img.w, img.h, img.px.data()), "");
        GTEST_SKIP() << "golden written: " << golden;
    }
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(golden.string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr) << "no golden " << golden << " (BUSLINE_UPDATE_GOLDEN=1 writes it)";
    Image expected{w, h, std::vector<uint8_t>(data, data + size_t(w) * size_t(h) * 4)};
    stbi_image_free(data);
    ASSERT_EQ(w, img.w);
    ASSERT_EQ(h, img.h);
    // Rasterisers differ a little at edges; a changed scene differs a lot.
    EXPECT_LT(differingFraction(img, expected, 24), 0.01)
        << "see " << actualPath << " against " << golden;
}

INSTANTIATE_TEST_SUITE_P(Scenes, RenderGolden, ::testing::ValuesIn(goldens()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Checks that hold for any scene ---------------------------------------

// A name too long for the menu's profile box is cut with an ellipsis on one
// line: nothing of it is drawn outside the name's own rectangle.
TEST_F(RenderFixture, LongNameStaysInsideTheProfileBox) {
    SettingsStore& store = SettingsStore::current();
    store.setInt("ProfilePanel", 1);
    store.setString("PlayerName", "");
    ASSERT_TRUE(engine_->loadNow("MainMenu")) << engine_->sceneError();
    const Image without = frames(3);
    store.setString("PlayerName", kLongName);
    ASSERT_TRUE(engine_->loadNow("MainMenu")) << engine_->sceneError();
    const Image with = frames(3);
    store.setString("PlayerName", "");

    // The name's rectangle in pixels, wherever the layout puts it.
    SceneObject* nameObject = scene().findPath("ProfileBox/Name");
    ASSERT_NE(nameObject, nullptr);
    auto* name = nameObject->getComponent<RectTransform>();
    ASSERT_NE(name, nullptr);
    const ScreenRect r = name->canvasRect();
    const float s = UiCanvas::scale();
    const int x0 = int(r.min.x * s), x1 = int(r.max.x * s);
    const int y0 = int(float(kH) - r.max.y * s), y1 = int(float(kH) - r.min.y * s);
    EXPECT_GT(differingFraction(with, without, 30, x0, y0, x1, y1), 0.05) << "no name drawn";
    Image outside = with;
    for (int y = y0 - 1; y <= y1 + 1; ++y)
        for (int x = x0 - 1; x <= x1 + 1; ++x)
            std::copy_n(without.at(x, y), 4, outside.px.data() + (size_t(y) * kW + size_t(x)) * 4);
    EXPECT_EQ(differingFraction(outside, without, 30), 0.0) << "the name runs out of its box";
}

std::string utf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A name in a script the atlas does not start with gets its own glyphs once
// it is shown, in the bold weight the profile box uses: from the UI font
// (Greek, Cyrillic, Vietnamese) or the fallback font (Chinese, Japanese,
// Korean), never the stand-in for a missing glyph.
TEST_F(RenderFixture, NamesInAnyScriptGetTheirGlyphs) {
    // Short enough for the box to show them whole.
    const std::u32string names[] = {U"王小明 さくら", U"Ζωή Жанна", U"김민준 カナ", U"Łucja Đặng"};
    SettingsStore& store = SettingsStore::current();
    store.setInt("ProfilePanel", 1);
    for (const std::u32string& name : names) {
        store.setString("PlayerName", utf8(name));
        ASSERT_TRUE(engine_->loadNow("MainMenu")) << engine_->sceneError();
        frames(1);
        for (char32_t c : name)
            EXPECT_TRUE(view_->ui().hasGlyph(c, true))
                << utf8(name) << ": U+" << std::hex << unsigned(c) << " missing";
    }
    store.setString("PlayerName", "");
}

// A fallback font still on its way (a browser fetches it after the start)
// leaves its characters as stand-ins without giving up on them or building the
// atlas again each frame; once it is there they get their glyphs, and if it
// never comes they stay stand-ins.
TEST_F(RenderFixture, CharactersWaitForAFallbackFontStillComing) {
    struct Case {
        const char* what;
        UiDrawer::FallbackFont then;
        bool drawn;
    } cases[] = {{"the font arrives", UiDrawer::FallbackFont::Here, true},
                 {"the font fails", UiDrawer::FallbackFont::Missing, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsStore& store = SettingsStore::current();
        store.setInt("ProfilePanel", 1);
        store.setString("PlayerName", utf8(U"王小明"));
        resize(kW, kH);  // a fresh atlas for each case
        UiDrawer::setFallbackFont(UiDrawer::FallbackFont::Coming);
        struct Restore {
            ~Restore() { UiDrawer::setFallbackFont(UiDrawer::FallbackFont::Here); }
        } restore;
        ASSERT_TRUE(engine_->loadNow("MainMenu")) << engine_->sceneError();
        frames(1);
        const UiDrawer& ui = view_->ui();
        EXPECT_FALSE(ui.hasGlyph(U'王', true));
        EXPECT_TRUE(ui.hasGlyph(U'M', true));
        const int builds = ui.atlasBuilds();
        frames(3);
        EXPECT_EQ(ui.atlasBuilds(), builds) << "the atlas is built again while the font comes";
        UiDrawer::setFallbackFont(c.then);
        frames(1);
        EXPECT_EQ(ui.hasGlyph(U'王', true), c.drawn);
        EXPECT_EQ(ui.hasGlyph(U'明', true), c.drawn);
        const int settled = ui.atlasBuilds();
        frames(3);
        EXPECT_EQ(ui.atlasBuilds(), settled);
        store.setString("PlayerName", "");
    }
}

// Texts showing ever new characters keep the atlas to its bound, with the
// characters of the text on screen in it; a character no font has is asked
// for once, not on every frame.
TEST_F(RenderFixture, TheGlyphAtlasStaysBounded) {
    SettingsStore::current().setInt("ProfilePanel", 1);
    ASSERT_TRUE(engine_->loadNow("MainMenu")) << engine_->sceneError();
    auto* subtitle = scene().findPath("MainMenuScreen/Subtitle")->getComponent<Text>();
    ASSERT_NE(subtitle, nullptr);
    const UiDrawer& ui = view_->ui();
    for (char32_t first = 0x4E00; first < 0x4E00 + 600; first += 24) {
        std::u32string chunk;
        for (char32_t c = first; c < first + 24; ++c) chunk += c;
        subtitle->text = utf8(chunk);
        frames(1);
        EXPECT_LE(ui.addedGlyphs(), UiDrawer::kMaxAddedGlyphs);
        for (char32_t c : chunk) EXPECT_TRUE(ui.hasGlyph(c)) << "U+" << std::hex << unsigned(c);
    }
    subtitle->text = utf8(U"\uE000 \u0378");  // private use; unassigned
    frames(1);
    const int builds = ui.atlasBuilds();
    frames(3);
    EXPECT_EQ(ui.atlasBuilds(), builds);
    EXPECT_FALSE(ui.hasGlyph(0xE000));
}

TEST_F(RenderFixture, UiPanelIsDrawnOverTheScene) {
    load("RenderTestScene.json");
    const Image withUi = frames(2);
    scene().find("Canvas")->setActive(false);
    const Image without = frames(1);
    // The panel sits in the top-left corner, the pause button top-right.
    EXPECT_GT(differingFraction(withUi, without, 30, 10, 10, 220, 90), 0.3)
        << "the UI panel is missing";
    EXPECT_GT(differingFraction(withUi, without, 30, kW - 50, 10, kW - 10, 50), 0.5)
        << "the pause button is missing";
    EXPECT_LT(differingFraction(withUi, without, 30, 200, 200, 440, 340), 0.02)
        << "the UI spills over the scene";
}

TEST_F(RenderFixture, PlusXIsOnTheRightLookingAlongPlusZ) {
    engine_->loadEmpty();
    auto& cam = scene().createObject("Camera");
    cam.setPosition({0, 1, -10});
    cam.addComponent<Camera>();
    auto& box = scene().createObject("Box");
    box.setPosition({3, 1, 0});
    auto* r = box.addComponent<MeshRenderer>();
    r->setMaterials({"Error"});  // magenta
    const Image img = frames(1);
    int left = 0, right = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = img.at(x, y);
            if (p[0] > 180 && p[1] < 80 && p[2] > 180) (x < kW / 2 ? left : right)++;
        }
    EXPECT_GT(right, 100);
    EXPECT_EQ(left, 0);
}

// Far away a car and a walker are drawn as flat outlines: those must face the
// camera and cover about what the models would, against the bare sky.
TEST_F(RenderFixture, FarCarsAndWalkersCoverWhatTheirModelsWould) {
    engine_->loadEmpty();
    auto& cam = scene().createObject("Camera");
    cam.setPosition({0, 1.5f, -10});
    cam.addComponent<Camera>();
    SceneObject& car = scene().createObject("Car");
    car.setPosition({-3, 0, 135});
    car.setEulerAngles({0, 90, 0});
    car.addComponent<MeshRenderer>()->setMesh("car_saloon");
    SceneObject& walker = scene().createObject("Walker");
    walker.setPosition({4, 0, 125});
    walker.addComponent<PersonFigure>();
    auto covered = [&](bool sparing, SceneObject& shown, SceneObject& hidden) {
        view_->renderer().setSparing(sparing);
        shown.setActive(false);
        hidden.setActive(false);
        const Image sky = frames(1);
        shown.setActive(true);
        const Image seen = frames(2);
        hidden.setActive(true);
        return int(std::lround(differingFraction(sky, seen, 24) * kW * kH));
    };
    for (SceneObject* o : {&car, &walker}) {
        SceneObject& other = o == &car ? walker : car;
        const int full = covered(false, *o, other);
        const int flat = covered(true, *o, other);
        EXPECT_EQ(view_->renderer().stats().flatObjects, 1) << o->name();
        EXPECT_GE(full, 4) << o->name();
        EXPECT_GE(flat, full * 2 / 3) << o->name();
        EXPECT_LE(flat, full * 3 / 2 + 2) << o->name();
    }
}

TEST_F(RenderFixture, EmptySceneShowsTheSkyNotBlack) {
    engine_->loadEmpty();
    const Image img = frames(1);
    EXPECT_GT(meanLuma(img, 0, 0, kW, kH), 60.0);
}

TEST_F(RenderFixture, QualityLevelsAllRenderWithoutErrors) {
    load("RenderTestScene.json");
    for (int q = 0; q <= 5; ++q) {
        QualitySettings::setLevel(q);
        const Image img = frames(1);
        EXPECT_GT(meanLuma(img, 0, 0, kW, kH), 20.0) << "quality " << q;
    }
}

TEST_F(RenderFixture, StaticObjectsAreBatchedAndHiddenOnesSkipped) {
    load("RenderTestScene.json");
    frames(1);
    const RenderStats before = view_->renderer().stats();
    EXPECT_LE(before.drawCalls, 40);
    // Hiding a static object rebuilds the batch without it.
    scene().find("BuildingA")->setActive(false);
    frames(1);
    EXPECT_LT(view_->renderer().stats().triangles, before.triangles);
}

// The game's own scene keeps within a hundred draw calls a frame, UI included,
// in every weather and at the richest quality level (the shader variants split
// the street into more draws than there are cells).
TEST_F(RenderFixture, GameplayFrameKeepsItsDrawCallBudget) {
    ASSERT_TRUE(engine_->loadNow("OpenWorldBus")) << engine_->sceneError();
    for (int q : {2, 5}) {
        QualitySettings::setLevel(q);
        for (int w = 0; w < 4; ++w) {
            weather(scene(), w);
            frames(2);
            const RenderStats& st = view_->renderer().stats();
            EXPECT_LE(st.drawCalls, 100) << "quality " << q << ", weather " << w;
            EXPECT_GT(st.uiDrawCalls, 0) << "the HUD's draws are counted";
        }
    }
}

// The renderer is told of changes rather than looking for them: each change
// made after the first frame shows in the next one, and undoing it brings the
// first image back exactly.
TEST_F(RenderFixture, ChangesAfterTheFirstFrameShowInTheNext) {
    load("RenderTestScene.json");
    struct Case {
        const char* what;
        std::function<void(Scene&)> change, undo;
    };
    auto setField = [](Scene& s, const char* object, const char* field, Value v) {
        Component* r = s.find(object)->getComponent("MeshRenderer");
        ASSERT_EQ(r->type().field(field)->set(*r, v), "");
    };
    const Case cases[] = {
        {"a static renderer's materials, as a script sets them",
         [&](Scene& s) { setField(s, "Ground", "materials", Value(ValueList{Value("Snow")})); },
         [&](Scene& s) { setField(s, "Ground", "materials", Value(ValueList{Value("Grass")})); }},
        {"a static object hidden", [](Scene& s) { s.find("BuildingA")->setActive(false); },
         [](Scene& s) { s.find("BuildingA")->setActive(true); }},
        {"a static object moved",
         [](Scene& s) {
             s.find("BuildingB")->setPosition({10, 0, 30});
         },
         [](Scene& s) {
             s.find("BuildingB")->setPosition({16, 0, 34});
         }},
        {"a moving mesh's parent moved",
         [](Scene& s) {
             s.find("Shapes")->setPosition({-8, 3, -2});
         },
         [](Scene& s) {
             s.find("Shapes")->setPosition({-8, 0, -2});
         }},
        {"a moving mesh reparented",
         [](Scene& s) { s.find("Bus")->setParent(s.find("Shapes"), false); },
         [](Scene& s) { s.find("Bus")->setParent(nullptr, false); }},
        {"a renderer disabled",
         [](Scene& s) { s.find("Bus")->getComponent<MeshRenderer>()->setEnabled(false); },
         [](Scene& s) { s.find("Bus")->getComponent<MeshRenderer>()->setEnabled(true); }},
        {"a lamp switched off",
         [](Scene& s) { s.find("Bulb")->getComponent<Light>()->setEnabled(false); },
         [](Scene& s) { s.find("Bulb")->getComponent<Light>()->setEnabled(true); }},
    };
    const Image before = frames(2);
    for (const Case& c : cases) {
        c.change(scene());
        const Image changed = frames(1);
        EXPECT_GT(differingFraction(before, changed, 10), 0.0005) << c.what;
        c.undo(scene());
        const Image undone = frames(1);
        EXPECT_EQ(differingFraction(before, undone, 0), 0.0) << c.what << ", undone";
    }
}

// With one shadow map the moving casters are drawn over a copy of the
// street's: the frame looks as with two maps, and where a caster was, the copy
// holds the street's shadows again once it has gone.
TEST_F(RenderFixture, OneShadowMapLooksLikeTwoAndKeepsNoShadowOfWhatLeft) {
    load("RenderTestScene.json");
    SceneRenderer& renderer = view_->renderer();
    const Image two = frames(2);
    renderer.setOneShadowMap(true);
    const Image one = frames(2);
    EXPECT_LT(differingFraction(two, one, 24), 0.01);
    SceneObject& bus = *scene().find("Bus");
    bus.setPosition({-2, 0, 70});
    const Image moved = frames(1);
    EXPECT_GT(differingFraction(one, moved, 10), 0.005) << "the bus and its shadow moved";
    // The same frame with the copy made whole: nothing of the bus's shadow
    // may stay where it stood.
    renderer.setOneShadowMap(false);
    frames(1);
    renderer.setOneShadowMap(true);
    const Image fresh = frames(1);
    EXPECT_EQ(differingFraction(moved, fresh, 0), 0.0);
}

// A scene drawn smaller is stretched over the whole output, the right way up:
// apart from the edges it blurs, it is the picture drawn at full size.
TEST_F(RenderFixture, ASmallerSceneIsStretchedOverTheWholeOutput) {
    load("RenderTestScene.json");
    const Image full = frames(2);
    view_->renderer().setSceneLimits(0.6f, 1);
    const Image small = frames(2);
    EXPECT_LT(differingFraction(full, small, 32), 0.08);
}

TEST_F(RenderFixture, TextureOffsetMovesTheWaterPattern) {
    load("RenderTestScene.json");
    auto& cam = *scene().find("Camera");
    cam.setPosition({-40, 12, -8});
    cam.setEulerAngles({60, 0, 0});
    const Image a = frames(1);
    scene().find("Water")->getComponent<MeshRenderer>()->setTextureOffset("_MainTex", {0.3f, 0.1f});
    const Image b = frames(1);
    EXPECT_GT(differingFraction(a, b, 10, 0, kH / 2, kW, kH), 0.05);
}

TEST_F(RenderFixture, AShaderThatFailsSaysWhichStageAndWhy) {
    const std::string v = shaderVersionLine() + "\n";
    const std::string vert = v +
                             "in vec3 aPos; out vec3 vColor;\n"
                             "void main() { vColor = aPos; gl_Position = vec4(aPos, 1.0); }\n";
    const std::string frag = v +
                             "in vec3 vColor; out vec4 oColor;\n"
                             "void main() { oColor = vec4(vColor, 1.0); }\n";
    const std::string broken = v + "void main() { this is not glsl; }\n";
    // Compiles alone, but its input has the wrong type for the vertex output.
    const std::string mismatched = v +
                                   "in vec2 vColor; out vec4 oColor;\n"
                                   "void main() { oColor = vec4(vColor, 0.0, 1.0); }\n";
    struct Case {
        const std::string& vertex;
        const std::string& fragment;
        const char* says;  // "" when it builds
    } cases[] = {
        {vert, frag, ""},
        {broken, frag, "vertex shader: "},
        {vert, broken, "fragment shader: "},
        {vert, mismatched, "link: "},
    };
    for (const Case& c : cases) {
        std::string error;
        const GLuint p = buildProgram(c.vertex.c_str(), c.fragment.c_str(), error);
        if (!*c.says) {
            EXPECT_NE(p, 0u) << error;
            glDeleteProgram(p);
            continue;
        }
        EXPECT_EQ(p, 0u) << c.says;
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
        EXPECT_GT(error.size(), std::string(c.says).size()) << "the compiler's own words follow";
    }
    EXPECT_EQ(takeGlErrors(), "");
}

// A mesh's vertices reach the shader as they were baked (colours as bytes, the
// material as half floats) and its indices pick the corners they name, in a
// mesh of a few corners (sixteen-bit indices) and in one of more corners than
// sixteen bits can number, whose last triangle is the one drawn.
TEST_F(RenderFixture, MeshCornersReachTheShaderAsBakedWhateverTheirNumber) {
    const std::string v = shaderVersionLine() + "\n";
    const std::string vert = v +
                             "layout(location=0) in vec3 aPos;\n"
                             "layout(location=1) in vec4 aColor;\n"
                             "layout(location=2) in vec4 aMat;\n"
                             "flat out vec4 vSeen;\n"
                             "void main() { vSeen = vec4(aColor.rgb, aMat.y);\n"
                             "              gl_Position = vec4(aPos, 1.0); }\n";
    const std::string frag = v +
                             "flat in vec4 vSeen; out vec4 oColor;\n"
                             "void main() { oColor = vSeen; }\n";
    std::string error;
    const GLuint program = buildProgram(vert.c_str(), frag.c_str(), error);
    ASSERT_NE(program, 0u) << error;
    GLuint tex = 0, fbo = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);

    // WebGL 2 always takes the largest index as a restart of the strip: a mesh
    // whose last corner has that number must not be numbered in sixteen bits.
    glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    for (const size_t corners : {size_t(3), size_t(65'536), size_t(70'002)}) {
        // Small triangles out of view, each of its own corners (one of them
        // sharing two, to make up the number), then one over the whole view
        // in another colour, glowing by half.
        MeshPart hidden, shown;
        hidden.color = {1.f, 0.f, 0.f};
        auto corner = [](size_t i) { return glm::vec3(3.f + float(i % 3), float(i) * 1e-3f, 0.f); };
        const size_t own = (corners - 3) / 3 * 3, more = (corners - 3) % 3;
        for (size_t i = 0; i < own; ++i) hidden.positions.push_back(corner(i));
        if (more) {
            for (size_t i = 0; i < 3 - more; ++i) hidden.positions.push_back(corner(i));
            for (size_t i = own; i < own + more; ++i) hidden.positions.push_back(corner(i));
        }
        shown.color = {0.2f, 0.6f, 1.f};
        shown.emissive = 0.5f;
        shown.positions = {{-3.f, -1.f, 0.f}, {3.f, -1.f, 0.f}, {0.f, 3.f, 0.f}};
        MeshGeometry g;
        g.parts = {hidden, shown};
        std::vector<Vertex> soup;
        bakeParts(g, {}, nullptr, glm::vec3(1.f),
                  [&](int, bool) -> std::vector<Vertex>& { return soup; });
        BakedMesh mesh;
        mesh.fill(soup, {});
        ASSERT_EQ(mesh.vertices.size(), corners);
        // The CPU's copy is as narrow as the GPU's.
        EXPECT_EQ(mesh.indices.isShort(), corners < 65'536) << corners << " corners";
        GpuMesh gpu;
        gpu.upload(mesh.vertices, mesh.indices, GL_STATIC_DRAW);

        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, 4, 4);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        gpu.bind();
        gpu.draw(mesh.opaque - 3, 3);
        uint8_t px[4] = {};
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        const int expected[4] = {51, 153, 255, 128};
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(int(px[c]), expected[c], 1) << corners << " corners, channel " << c;
    }
    glDisable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    glDeleteProgram(program);
    EXPECT_EQ(takeGlErrors(), "");
}

}  // namespace
}  // namespace busline
