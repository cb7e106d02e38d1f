/*
 * Holds the table of golden pictures, draws any one of them from load to pixel readback, and
 * measures how far two pictures lie apart. A table entry carries up to two hooks: one writes saved
 * settings ahead of the scene load, the other changes the loaded scene, partly through the helpers
 * that find components, operations and fields by registered name. Drawing goes through state
 * shared by the whole process (random seed, ad service, render output, quality level, settings),
 * so renderGolden puts its steps in a fixed order.
 */
#include "Goldens.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/ads/AdFacade.h"
#include "platform/ads/AdNetworkSdk.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ParticleEffect.h"
#include "render/GameView.h"
#include "render/RenderSystem.h"

namespace busline {

// The extern declaration in the header gives this const external linkage, which the render tests
// need: they also use it to check that a long name is cut, so it has to stay wider than the
// profile box.
const char* const kLongName =
    "Maximiliane-Alexandrina \"The Unstoppable\" von Hohenzollern-Sigmaringen der Dritte";

// Null entries are skipped, and isA also accepts types derived from the one asked for. The search
// stops at the first match, so a second component of that type is left alone.
void callOp(Scene& s, const char* type, const char* op, ValueList args) {
    for (Component* c : s.components())
        if (c && c->type().isA(type)) {
            c->type().operation(op)->call(*c, args);
            return;
        }
    throw std::runtime_error(std::string("no ") + type + " in the scene");
}

// The presets follow the table below: 0 sunny, 1 rainy, 2 snowy, 3 foggy.
void weather(Scene& s, int preset) {
    callOp(s, "WeatherManager", "ChangeWeather", {Value(preset)});
}

void setField(Scene& s, const char* type, const char* field, const Value& v) {
    for (Component* c : s.components())
        if (c && c->type().isA(type)) {
            // set returns an empty string on success and otherwise the reason, which is thrown
            // behind the field's full name, such as "DayClock.hour: " and then the reason.
            if (const std::string why = c->type().field(field)->set(*c, v); !why.empty())
                throw std::runtime_error(std::string(type) + "." + field + ": " + why);
            return;
        }
    throw std::runtime_error(std::string("no ") + type + " in the scene");
}

const std::vector<Golden>& goldens() {
    // Built on the first call, so it is ready whichever file asks first. Each name is also the
    // golden's PNG file name and part of a test name, so it must be unique and keep to letters,
    // digits and underscores; renaming an entry means renaming its picture.
    static const std::vector<Golden> all = {
        {"gameplay_sunny", "OpenWorldBus", [](Scene& s) { weather(s, 0); }},
        {"gameplay_rainy", "OpenWorldBus", [](Scene& s) { weather(s, 1); }},
        {"gameplay_snowy", "OpenWorldBus", [](Scene& s) { weather(s, 2); }},
        {"gameplay_foggy", "OpenWorldBus", [](Scene& s) { weather(s, 3); }},
        {"gameplay_pause", "OpenWorldBus", [](Scene& s) { callOp(s, "GameManager", "PauseBtn"); }},
        // Dusk: the sun low in the west, the lamps, shop windows and headlights lit.
        {"gameplay_dusk", "OpenWorldBus",
         [](Scene& s) { setField(s, "DayClock", "hour", Value(18.f)); }},
        {"main_menu", "MainMenu", nullptr,
         [] { SettingsStore::current().setInt("ProfilePanel", 1); }},
        {"wizard", "MainMenu", nullptr, [] { SettingsStore::current().setInt("ProfilePanel", 0); }},
        {"main_menu_long_name", "MainMenu", nullptr,
         [] {
             SettingsStore::current().setInt("ProfilePanel", 1);
             SettingsStore::current().setString("PlayerName", kLongName);
         }},
        // Names in scripts the UI font lacks are drawn from the fallback font;
        // Greek, Cyrillic and accents from the UI font itself.
        {"main_menu_cjk_name", "MainMenu", nullptr,
         [] {
             SettingsStore::current().setInt("ProfilePanel", 1);
             SettingsStore::current().setString("PlayerName", "王小明 さくら");
         }},
        {"main_menu_greek_cyrillic_name", "MainMenu", nullptr,
         [] {
             SettingsStore::current().setInt("ProfilePanel", 1);
             SettingsStore::current().setString("PlayerName", "Ζωή Жанна");
         }},
        // The HUD in the window shapes players use, with both banner slots shown.
        {"hud_1280x720", "OpenWorldBus", nullptr, nullptr, 1280, 720, true},
        {"hud_1024x768", "OpenWorldBus", nullptr, nullptr, 1024, 768, true},
        {"hud_2560x1080", "OpenWorldBus", nullptr, nullptr, 2560, 1080, true},
        {"main_menu_banners", "MainMenu", nullptr,
         [] {
             // The default size is spelled out after this hook because banners is the last member
             // of Golden and is set by position.
             SettingsStore::current().setInt("ProfilePanel", 1);
             SettingsStore::current().setString("PlayerName", "Marta");
         },
         kGoldenWidth, kGoldenHeight, true},
        {"street_day", "RenderTestScene.json", nullptr},
        {"street_night", "RenderTestScene.json",
         [](Scene& s) {
             RenderSettings::setSkybox("Sky_Night");
             RenderSettings::setAmbientLight({0.12f, 0.13f, 0.2f, 1});
             // The results of find and getComponent are used directly, so the test scene must keep
             // objects of these names with these components.
             s.find("Sun")->getComponent<Light>()->intensity = 0.08f;
             s.find("BuildingA")
                 ->getComponent<MeshRenderer>()
                 ->setMaterials({"BuildingNight", "Roof"});
         }},
        {"street_rain_fog", "RenderTestScene.json",
         [](Scene& s) {
             RenderSettings::setSkybox("Sky_Rain");
             RenderSettings::setFog(true);
             RenderSettings::setFogColor({0.55f, 0.58f, 0.62f, 1});
             RenderSettings::setFogDensity(0.012f);
             s.find("Sun")->getComponent<Light>()->intensity = 0.45f;
             auto& rain = s.createObject("Rain");
             rain.addComponent<ParticleEffect>()->kind = "rain";
         }},
        {"street_snow", "RenderTestScene.json",
         [](Scene& s) {
             RenderSettings::setSkybox("Sky_Snow");
             s.find("Ground")->getComponent<MeshRenderer>()->setMaterials({"Snow"});
             auto& snow = s.createObject("Snow");
             snow.addComponent<ParticleEffect>()->kind = "snow";
         }},
    };
    return all;
}

GoldenImage renderGolden(const Golden& g, const std::string& testScenes) {
    // Each image starts from a fresh install, whatever ran before it: the same
    // seed, and no banners left over from another scene's requests.
    Random::seed(1);
    AdFacade::resetService();
    AdNetworkSdk::reset();
    Engine engine;
    GameView view;
    if (!view.init(g.width, g.height)) throw std::runtime_error("view: " + view.error());
    // From here the render system points at a local view. The guard below is declared after the
    // view and so destroyed before it, which clears the pointer first, even when a later step
    // throws.
    RenderSystem::setOutput(&view);
    struct Unset {
        ~Unset() { RenderSystem::setOutput(nullptr); }
    } unset;
    // The level is global and other tests change it, so it is set for each picture.
    QualitySettings::setLevel(2);
    if (g.before) g.before();
    const std::string scene = g.scene;
    // RenderTestScene.json is looked up in the testScenes folder; a name without that ending, such
    // as MainMenu, goes to loadNow as it is.
    const bool loaded = scene.ends_with(".json")
                            ? engine.loadFile((std::filesystem::path(testScenes) / scene).string(),
                                              "RenderTest", -1)
                            : engine.loadNow(scene);
    if (!loaded) throw std::runtime_error("scene " + scene + ": " + engine.sceneError());
    if (g.setup) g.setup(engine.scene());
    GoldenImage img;
    // With banners, six frames move the ad network on by 1.8 seconds in all; otherwise three
    // frames run and its clock is not advanced here.
    for (int i = 0, n = g.banners ? 6 : 3; i < n; ++i) {
        // The test network answers after its delay of real time.
        if (g.banners) AdNetworkSdk::advance(0.3);
        engine.frame();
        // An empty report does not overwrite an earlier one, so an error in the first frame
        // survives later frames without errors.
        if (!view.glErrors().empty()) img.glErrors = view.glErrors();
    }
    img.w = view.renderer().width();
    img.h = view.renderer().height();
    img.px = view.renderer().readPixels();
    return img;
}

// Both buffers must hold w * h * 4 bytes; alpha is ignored. For a 2x1 picture at tolerance 24,
// with one pixel off by 30, 0 and 10 and the other equal, the result is 0.5 differing and a mean
// of 40 / 6, about 6.67.
ImageDifference compareImages(const uint8_t* a, const uint8_t* b, int w, int h, int tolerance) {
    size_t bad = 0;
    double sum = 0;
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) {
        bool differs = false;
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(int(a[i * 4 + c]) - int(b[i * 4 + c]));
            sum += d;
            // A difference equal to the tolerance still passes, and a pixel with several channels
            // off counts once.
            differs |= d > tolerance;
        }
        bad += differs;
    }
    const double pixels = double(w) * double(h);
    // With no pixels the result is the worst possible, so an empty picture cannot pass as a match.
    return {pixels > 0 ? double(bad) / pixels : 1, pixels > 0 ? sum / (pixels * 3) : 255};
}

}  // namespace busline
