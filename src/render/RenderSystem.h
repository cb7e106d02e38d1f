#pragma once
// The frame's render step. Headless runs (tests, scenarios) have no output and
// draw nothing; the window and the screenshot command attach a GameView.
#include "platform/Engine.h"

namespace busline {

class GameView;

class RenderSystem : public EngineSystem {
public:
    void render() override;
    int order() const override { return 1000; }  // after every other system's render step

    static void setOutput(GameView* view);
    static GameView* output();
};

}  // namespace busline
