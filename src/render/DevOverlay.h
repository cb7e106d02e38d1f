#pragma once
// The developer overlay (F1): frame times, draw calls, the scene tree with each
// component's registered fields (editable), and physics, trigger and debug
// shapes drawn over the scene. Dear ImGui windows over the game image.
#include <array>

namespace busline {

class Scene;
class SceneObject;
class SceneRenderer;

// Where a frame's time went, in milliseconds: the game's own update, building
// the frame on the CPU, handing its passes (and the UI) to the GPU, resolving
// the scene into the output, copying the output to the window, presenting it
// (which waits for the GPU to finish).
struct FramePhases {
    double update = 0, build = 0, passes = 0, resolve = 0, copy = 0, present = 0;
    double total() const { return update + build + passes + resolve + copy + present; }
};

class DevOverlay {
public:
    bool visible = false;
    // Between ImGui::NewFrame and ImGui::Render.
    void build(Scene& scene, SceneRenderer& renderer, double frameMs, const FramePhases& phases);

private:
    void objectNode(SceneObject& o);
    std::array<float, 240> frameTimes_{};
    int next_ = 0;
    const SceneObject* selected_ = nullptr;
};

}  // namespace busline
