#include "render/RenderSystem.h"

#include "platform/graphics/Graphics.h"
#include "render/GameView.h"

namespace busline {

namespace {
GameView* gOutput = nullptr;
}

BUSLINE_ENGINE_SYSTEM(RenderSystem);

void RenderSystem::setOutput(GameView* view) {
    gOutput = view;
}
GameView* RenderSystem::output() {
    return gOutput;
}

void RenderSystem::render() {
    if (gOutput) gOutput->drawFrame(Engine::current().scene());
}

void RenderSystem::sceneLoaded(Scene&) {
    // Scene-wide lighting belongs to the scene: each one starts from the defaults.
    RenderSettings::reset();
}

}  // namespace busline
