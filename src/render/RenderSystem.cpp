/*
 * Hands the engine's current scene to the attached view at each render step; with no view, or in a
 * simulation-only run, it draws nothing.
 */
#include "render/RenderSystem.h"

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
    Engine& engine = Engine::current();
    if (gOutput && !engine.options().simulationOnly) gOutput->drawFrame(engine.scene());
}

}  // namespace busline
