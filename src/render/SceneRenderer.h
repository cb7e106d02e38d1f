#pragma once
// The OpenGL scene renderer: reads the cameras, lights, mesh renderers and
// weather effects the render world keeps, and what changed about them, and
// draws them into its own framebuffer, multisampled and resolved there, so a
// window, Xvfb and a headless context give the same pixels. The window copies
// the result to the screen; screenshots read it back.
//
// A frame is built on the CPU (FrameBuilder.h), then drawn pass by pass
// (RenderPasses.h) with the GPU resources kept here: shader programs, meshes
// and render targets.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "render/Gl.h"
#include "render/Quality.h"

namespace busline {

class FrameBuilder;
class FrameGeometry;
class RenderTargets;
class Scene;
struct ShaderPrograms;

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int staticCells = 0;
    int dynamicObjects = 0;
    // Moving meshes in view left out as hidden, drawn coarse, drawn flat.
    int hiddenObjects = 0, coarseObjects = 0, flatObjects = 0;
    int shadowDrawCalls = 0;
    int uiDrawCalls = 0;  // counted in drawCalls too
    double cpuMilliseconds = 0;
    // Where the CPU time went: building the frame, handing the passes to the
    // GPU (the UI's too), resolving the scene's own target into the output.
    double buildMs = 0, passesMs = 0, resolveMs = 0;
};

class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Needs a current OpenGL 4.1 core context. Returns false and sets error().
    bool init();
    const std::string& error() const { return error_; }

    // The size of the image drawn; the framebuffers follow it.
    void setSize(int width, int height);
    // Draws into the current context's own framebuffer (a window's back
    // buffer) instead of one of its own, when that framebuffer has a depth
    // buffer: a window then needs no copy of the picture.
    void setDrawIntoWindow(bool on) { intoWindow_ = on; }
    bool drawsIntoWindow() const;
    int width() const { return width_; }
    int height() const { return height_; }

    // Off, no moving mesh in view is left out as hidden or drawn coarser: for
    // comparing the two.
    void setSparing(bool on);

    // Caps on what the quality level asks of the 3D image: the share of the
    // output's width and height it is drawn at, and its multisamples. For a
    // renderer that draws on the processor, which pays for every pixel.
    void setSceneLimits(float maxScale, int maxSamples);
    // On, each pixel looks its sun shadow up in one map instead of two: the
    // moving casters are drawn every frame over a copy of the street's cached
    // map. For a renderer that draws on the processor, which pays for every
    // lookup in every pixel; the moving casters' shadows are then as fine as
    // the street's and reach as far.
    void setOneShadowMap(bool on);

    // Draws the scene as its main camera sees it. `time` animates weather.
    void render(Scene& scene, double time);
    // Debug lines (DebugDraw and collider shapes) over the scene.
    bool showDebug = false;

    // The resolved image: a single-sample framebuffer the UI is drawn onto
    // (0 when that is the window's).
    GLuint outputFramebuffer() const;
    // RGBA rows, top row first.
    std::vector<uint8_t> readPixels() const;

    // The last frame's view, for markers over objects. False when the point is
    // behind the camera. Pixels from the top-left.
    bool worldToScreen(const glm::vec3& world, glm::vec2& pixel) const;
    const glm::mat4& viewProjection() const { return viewProj_; }
    const RenderStats& stats() const { return stats_; }
    // The game UI drawn over this frame counts towards the frame's draw calls.
    void countUiDraws(int n) {
        stats_.uiDrawCalls += n;
        stats_.drawCalls += n;
    }
    void countUiTime(double ms) { stats_.passesMs += ms; }

private:
    std::string error_;
    int width_ = 640, height_ = 360;
    bool intoWindow_ = false;
    float maxScale_ = 1.f;
    int maxSamples_ = 64;
    std::unique_ptr<FrameBuilder> builder_;
    std::unique_ptr<ShaderPrograms> programs_;
    std::unique_ptr<RenderTargets> targets_;
    std::unique_ptr<FrameGeometry> geometry_;
    uint64_t frameNumber_ = 0;
    glm::mat4 viewProj_{1.f};
    RenderStats stats_;
};

}  // namespace busline
