// The UI drawer's glyph atlas on the menu scene, headless on EGL, with the
// player's name in Latin; in Greek, Cyrillic and accented Latin; in Chinese
// and Japanese; and with as many characters beyond the first set as the atlas
// takes in shown at once (ideographs in the subtitle). Reports the atlas
// texture's size, what it holds in graphics memory and in main memory (pixels
// kept beside the texture, copies of font files), the time of the latest atlas
// build (for the name's characters, or for the window's scale when the name
// needs none) and of a menu frame once the atlas holds what the name needs.
#include <benchmark/benchmark.h>

#include <chrono>

#include "BenchGame.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SettingsStore.h"
#include "platform/device/Device.h"
#include "platform/Scene.h"
#include "platform/ui/Widgets.h"
#include "render/GameView.h"
#include "render/HeadlessContext.h"
#include "render/RenderSystem.h"
#include "render/UiDrawer.h"

using namespace busline;

namespace {

const char* const kNames[] = {"Marta", "Zoë Ελένη Жанна Łucja", "王小明 さくら", "王小明 さくら"};

// As many distinct ideographs as the atlas takes in.
std::string manyIdeographs() {
    std::string out;
    for (unsigned c = 0x4E00; c < 0x4E00 + UiDrawer::kMaxAddedGlyphs - 8; ++c) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

void BM_MenuGlyphAtlas(benchmark::State& state) {
    Log::setEcho(false);
    {
        BenchGame game("ui");
        if (!game.error().empty()) return state.SkipWithError(game.error().c_str());
        SettingsStore& store = game.store();
        store.setInt("ProfilePanel", 1);
        store.setString("PlayerName", kNames[state.range(0)]);
        const int width = int(state.range(1)), height = int(state.range(2));
        if (!game.start(width, height) || !game.engine().loadNow("MainMenu"))
            return state.SkipWithError("the menu does not render");
        Engine& engine = game.engine();
        GameView& view = game.view();
        if (state.range(0) == 3)
            if (SceneObject* o = engine.scene().findPath("MainMenuScreen/Subtitle"))
                o->getComponent<Text>()->text = manyIdeographs();
        RenderSystem::setOutput(&view);
        auto wait = [&] { game.finishFrame(); };
        const auto t0 = std::chrono::steady_clock::now();
        engine.frame();
        wait();
        const double firstMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        for (int i = 0; i < 3; ++i) engine.frame();
        RenderSystem::setOutput(nullptr);
        for (auto _ : state) {
            view.drawFrame(engine.scene());
            wait();
        }
        const UiDrawer::AtlasCost cost = view.ui().atlasCost();
        state.counters["atlasWidth"] = cost.width;
        state.counters["atlasHeight"] = cost.height;
        state.counters["textureBytes"] = double(cost.textureBytes);
        state.counters["pixelBytes"] = double(cost.pixelBytes);
        state.counters["fontFileBytes"] = double(cost.fontFileBytes);
        state.counters["lastAtlasBuildMs"] = cost.lastBuildMs;
        state.counters["firstFrameMs"] = firstMs;
    }
}
BENCHMARK(BM_MenuGlyphAtlas)
    ->ArgsProduct({{0, 1, 2, 3}, {1280}, {720}})
    ->Args({2, 2560, 1080})
    ->Args({3, 2560, 1080})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
