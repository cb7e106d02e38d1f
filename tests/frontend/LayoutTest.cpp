// Every screen of the game, laid out in every window shape from 4:3 to 21:9:
// no widget covers another, and none lies under a banner slot or off the
// screen. Widgets are compared within a layer: a backdrop (an image covering
// the whole safe area, such as a dimmed panel behind a dialog) hides what was
// drawn before it, so what lies above it forms a new layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/ads/AdFacade.h"
#include "platform/ads/AdNetworkSdk.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/Widgets.h"
#include "platform/vehicle/ControlMode.h"

namespace busline {
namespace {
namespace fs = std::filesystem;

struct Shape {
    const char* name;
    int width, height;
};
const Shape kShapes[] = {{"4x3", 1024, 768},      {"16x10", 1280, 800}, {"16x9", 1280, 720},
                         {"16x9_hd", 1920, 1080}, {"21x9", 2560, 1080}, {"21x9_wide", 3440, 1440}};

// A screen as the player meets it: a scene, the first-launch flag, and the
// objects shown on top of what the scene shows by itself.
struct Screen {
    const char* name;
    const char* scene;
    int profilePanel;
    std::vector<const char*> show;
    std::vector<const char*> hide = {};
};

// Everything the gameplay HUD can show at once: the door, engine and speed
// controls the missions switch on and off, the wheel, and the save notice.
const std::vector<const char*> kWholeHud = {
    "HUD/Speedbtn",       "HUD/SpeedContollerMeter", "HUD/DoorCloseBTn", "HUD/DoorOpenBTn",
    "HUD/StartEngineBtn", "HUD/SteeringWheel",       "SaveNotice/Panel", "HUD/FineNotice"};

const Screen kScreens[] = {
    {"menu", "MainMenu", 1, {"SaveNotice/Panel"}},
    {"mode_selection", "MainMenu", 1, {"ModeSelection"}, {"MainMenuScreen"}},
    {"career_levels", "MainMenu", 1, {"CareerLevelsPanel"}, {"MainMenuScreen"}},
    {"wizard_name", "MainMenu", 0, {"NamePanel"}},
    {"wizard_gender", "MainMenu", 0, {"GenderPanel"}, {"NamePanel"}},
    {"wizard_avatar", "MainMenu", 0, {"AvatarPanel"}, {"NamePanel"}},
    {"wizard_flag", "MainMenu", 0, {"FlagPanel"}, {"NamePanel"}},
    {"wizard_summary", "MainMenu", 0, {"SummaryPanel"}, {"NamePanel"}},
    // The same panels editing the saved profile, with their Cancel buttons.
    {"edit_name", "MainMenu", 1, {"NamePanel", "NamePanel/Card/CancelButton"}, {"MainMenuScreen"}},
    {"edit_gender", "MainMenu", 1, {"GenderPanel", "GenderPanel/Card/CancelButton"}},
    {"edit_avatar", "MainMenu", 1, {"AvatarPanel", "AvatarPanel/Card/CancelButton"}},
    {"edit_flag", "MainMenu", 1, {"FlagPanel", "FlagPanel/Card/CancelButton"}},
    {"edit_summary", "MainMenu", 1, {"SummaryPanel", "SummaryPanel/Card/CancelButton"}},
    {"menu_loading", "MainMenu", 1, {"Loading1"}},
    {"splash", "1", 0, {}},  // with the tip it picks
    {"hud", "OpenWorldBus", 1, kWholeHud},
    {"hud_settings", "OpenWorldBus", 1, {"HUD/SettingsPanel"}},
    {"hud_keys", "OpenWorldBus", 1, {"HUD/SettingsPanel", "HUD/SettingsPanel/KeyBindingsPanel"}},
    {"hud_pause", "OpenWorldBus", 1, {"PausePanel"}},
    {"hud_complete", "OpenWorldBus", 1, {"Completepanel"}},
    {"hud_fuel", "OpenWorldBus", 1, {"FuelPanel"}},
    {"hud_engine_off", "OpenWorldBus", 1, {"TurnEngineOffInstruction"}},
};

struct Case {
    Screen screen;
    Shape shape;
};
[[maybe_unused]] void PrintTo(const Case& c, std::ostream* os) {
    *os << c.screen.name << " at " << c.shape.width << "x" << c.shape.height;
}

std::string pathOf(const SceneObject& o) {
    return o.parent() ? pathOf(*o.parent()) + "/" + o.name() : o.name();
}

bool isAncestor(const SceneObject* a, const SceneObject* b) {
    for (const SceneObject* p = b->parent(); p; p = p->parent())
        if (p == a) return true;
    return false;
}

struct Widget {
    const SceneObject* object;
    ScreenRect rect;
    int layer;
};

// The shown widgets in draw order. Plain decoration (an image that lets the
// pointer through and carries nothing else) is left out.
void collect(const SceneObject& o, std::vector<Widget>& out, int& layer) {
    if (!o.activeInHierarchy()) return;
    const auto* rt = o.getComponent<RectTransform>();
    if (rt && rt->enabled()) {
        const auto* image = o.getComponent<Image>();
        const bool shown = [&] {
            for (const auto& c : o.components())
                if (c->enabled() &&
                    (dynamic_cast<Text*>(c.get()) || dynamic_cast<Button*>(c.get()) ||
                     dynamic_cast<InputField*>(c.get()) || dynamic_cast<Slider*>(c.get())))
                    return true;
            return image && image->enabled() && image->raycastTarget;
        }();
        const ScreenRect r = rt->canvasRect();
        const ScreenRect safe = UiCanvas::safeArea();
        const bool backdrop = image && image->enabled() && r.min.x <= safe.min.x &&
                              r.min.y <= safe.min.y && r.max.x >= safe.max.x &&
                              r.max.y >= safe.max.y;
        if (backdrop)
            ++layer;
        else if (shown)
            out.push_back({&o, r, layer});
    }
    for (const SceneObject* child : o.children()) collect(*child, out, layer);
}

class LayoutTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        Log::setEcho(false);
        std::string pattern = (fs::temp_directory_path() / "busline-layout-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        store_ = std::make_unique<SettingsStore>(dir_);
        SettingsStore::setCurrent(store_.get());
        AdFacade::resetService();
        AdNetworkSdk::reset();
        // The wheel scheme shows the most: the on-screen wheel besides the rest.
        VehicleSettings::setControlMode(ControlMode::SteeringWheel);
    }
    void TearDown() override {
        engine_.reset();
        SettingsStore::setCurrent(nullptr);
        store_.reset();
        UiCanvas::setScreen(1280, 720);
        VehicleSettings::setControlMode(ControlMode::Buttons);
        std::error_code ec;
        fs::remove_all(dir_, ec);
        Log::setEcho(true);
    }
    std::string dir_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<Engine> engine_;
};

TEST_P(LayoutTest, NothingOverlapsAndBannersStayClear) {
    const Case& c = GetParam();
    store_->setInt("ProfilePanel", c.screen.profilePanel);
    store_->setString("PlayerName", "Maximiliane-Alexandrina von Hohenzollern-Sigmaringen");
    engine_ = std::make_unique<Engine>();
    const std::string scene = c.screen.scene;
    const bool loaded = scene == "1" ? engine_->loadNow(1) : engine_->loadNow(scene);
    ASSERT_TRUE(loaded) << engine_->sceneError();
    engine_->frame();
    for (const char* path : c.screen.hide) {
        SceneObject* o = engine_->scene().findPath(path);
        ASSERT_NE(o, nullptr) << path;
        o->setActive(false);
    }
    for (const char* path : c.screen.show) {
        SceneObject* o = engine_->scene().findPath(path);
        ASSERT_NE(o, nullptr) << path;
        o->setActive(true);
    }
    UiCanvas::setScreen(c.shape.width, c.shape.height);
    const ScreenRect canvas = UiCanvas::bounds();
    const std::vector<ScreenRect> banners = UiCanvas::reserved();
    ASSERT_FALSE(banners.empty()) << "the scene reserves no banner slots";

    std::vector<Widget> widgets;
    int layer = 0;
    for (const SceneObject* root : engine_->scene().roots()) collect(*root, widgets, layer);
    ASSERT_FALSE(widgets.empty());

    std::ostringstream faults;
    for (const Widget& w : widgets) {
        const std::string name = pathOf(*w.object);
        if (w.rect.min.x < canvas.min.x - 0.5f || w.rect.min.y < canvas.min.y - 0.5f ||
            w.rect.max.x > canvas.max.x + 0.5f || w.rect.max.y > canvas.max.y + 0.5f)
            faults << name << " runs off the screen\n";
        for (const ScreenRect& b : banners)
            if (w.rect.overlaps(b)) faults << name << " lies under a banner slot\n";
    }
    for (size_t i = 0; i < widgets.size(); ++i)
        for (size_t j = i + 1; j < widgets.size(); ++j) {
            const Widget &a = widgets[i], &b = widgets[j];
            if (a.layer != b.layer || isAncestor(a.object, b.object) ||
                isAncestor(b.object, a.object))
                continue;
            if (a.rect.overlaps(b.rect))
                faults << pathOf(*a.object) << " overlaps " << pathOf(*b.object) << "\n";
        }
    EXPECT_EQ(faults.str(), "");
}

std::vector<Case> allCases() {
    std::vector<Case> out;
    for (const Screen& s : kScreens)
        for (const Shape& sh : kShapes) out.push_back({s, sh});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Screens, LayoutTest, ::testing::ValuesIn(allCases()),
                         [](const auto& info) {
                             return std::string(info.param.screen.name) + "_" +
                                    info.param.shape.name;
                         });

// The canvas keeps the reference proportions' units along the shorter side and
// grows along the longer one, so buttons keep their shape in any window.
TEST(UiCanvas, ScalesUniformlyAndGrowsAlongTheLongerSide) {
    struct Row {
        int w, h;
        glm::vec2 size;
        float scale;
    };
    const Row rows[] = {{1280, 720, {1280, 720}, 1.f},
                        {640, 360, {1280, 720}, 0.5f},
                        {1024, 768, {1280, 960}, 0.8f},
                        {2560, 1080, {2560.f / 1.5f, 720}, 1.5f},
                        {720, 1280, {1280, 1280.f * 1280.f / 720.f}, 720.f / 1280.f}};
    for (const Row& r : rows) {
        UiCanvas::setScreen(r.w, r.h);
        EXPECT_FLOAT_EQ(UiCanvas::scale(), r.scale) << r.w << "x" << r.h;
        EXPECT_NEAR(UiCanvas::size().x, r.size.x, 0.01f) << r.w << "x" << r.h;
        EXPECT_NEAR(UiCanvas::size().y, r.size.y, 0.01f) << r.w << "x" << r.h;
        // A pixel maps back onto the canvas the same way along both axes.
        const glm::vec2 p = UiCanvas::fromPixels({float(r.w), 0.f});
        EXPECT_NEAR(p.x, r.size.x, 0.01f);
        EXPECT_NEAR(p.y, r.size.y, 0.01f);
    }
    UiCanvas::setScreen(1280, 720);
}

}  // namespace
}  // namespace busline
