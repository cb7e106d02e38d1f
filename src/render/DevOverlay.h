#pragma once
// The developer overlay (F1): frame times, draw calls, the scene tree with each
// component's registered fields (editable), and physics, trigger and debug
// shapes drawn over the scene. Dear ImGui windows over the game image.
#include <array>

namespace busline {

class Scene;
class SceneObject;
class SceneRenderer;

class DevOverlay {
public:
    bool visible = false;
    // Between ImGui::NewFrame and ImGui::Render.
    void build(Scene& scene, SceneRenderer& renderer, double frameMs);

private:
    void objectNode(SceneObject& o);
    std::array<float, 240> frameTimes_{};
    int next_ = 0;
    const SceneObject* selected_ = nullptr;
};

}  // namespace busline
