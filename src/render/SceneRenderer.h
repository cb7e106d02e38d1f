#pragma once
// The OpenGL scene renderer: reads the cameras, lights, mesh renderers and
// weather effects the render world keeps, and what changed about them, and
// draws them into its own framebuffer, multisampled
// and resolved there, so a window, Xvfb and a headless context give the same
// pixels. The window copies the result to the screen; screenshots read it back.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/graphics/RenderWorld.h"
#include "render/Gl.h"

namespace busline {

class Scene;
class MeshRenderer;

struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int staticCells = 0;
    int dynamicObjects = 0;
    int shadowDrawCalls = 0;
    int uiDrawCalls = 0;  // counted in drawCalls too
    double cpuMilliseconds = 0;
};

// What each quality level (0..5) trades.
struct QualityPreset {
    int shadowResolution;  // 0: no shadows
    float shadowDistance;  // metres from the camera
    int samples;           // multisampling
    float drawDistance;    // cap on the camera's far clip
    float renderScale;     // the 3D image's size against the output (without multisampling)
};
const QualityPreset& qualityPreset(int level);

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
    int width() const { return width_; }
    int height() const { return height_; }

    // Draws the scene as its main camera sees it. `time` animates weather.
    void render(Scene& scene, double time);
    // Debug lines (DebugDraw and collider shapes) over the scene.
    bool showDebug = false;

    // The resolved image: a single-sample framebuffer the UI is drawn onto.
    GLuint outputFramebuffer() const { return outputFbo_; }
    GLuint outputTexture() const { return outputColor_; }
    // RGBA rows, top row first.
    std::vector<uint8_t> readPixels() const;

    // The last frame's view, for markers over objects. False when the point is
    // behind the camera. Pixels from the top-left.
    bool worldToScreen(const glm::vec3& world, glm::vec2& pixel) const;
    const RenderStats& stats() const { return stats_; }
    // The game UI drawn over this frame counts towards the frame's draw calls.
    void countUiDraws(int n) {
        stats_.uiDrawCalls += n;
        stats_.drawCalls += n;
    }

private:
    struct GpuMesh;
    struct Cell;
    struct Frame;
    struct MeshState;
    void syncWorld(RenderWorld& world);
    void ensureTargets();
    void destroyTargets();
    GpuMesh* dynamicMesh(const MeshRenderer& r, const glm::vec3& scale, const std::string& key);
    void rebuildStatic(const RenderWorld& world);
    void makeShadowTarget(int size, GLuint& tex, GLuint& fbo);
    void beginShadowPass(GLuint fbo, int size, const glm::mat4& lightViewProj);
    void drawStaticShadows(const Frame& f);
    void drawShadows(const Frame& f);
    void buildLightGrid(Frame& f);
    void drawOpaque(const Frame& f, bool transparent);
    void setLitUniforms(const Frame& f, GLuint program);
    void handOver();
    void drawSky(const Frame& f);
    void drawGlows(const Frame& f);
    void drawParticles(const Frame& f, const RenderWorld& world, double time);
    void drawDebug(const Frame& f, Scene& scene);

    std::string error_;
    int width_ = 640, height_ = 360;
    int samples_ = 0, shadowSize_ = 0;
    int builtWidth_ = 0, builtHeight_ = 0, builtSamples_ = -1;
    int sceneWidth_ = 640, sceneHeight_ = 360, builtSceneWidth_ = 0, builtSceneHeight_ = 0;
    bool separateScene_ = false;
    GLuint outputFbo_ = 0, outputColor_ = 0, outputDepth_ = 0;
    GLuint msaaFbo_ = 0, msaaColor_ = 0, msaaDepth_ = 0;
    GLuint shadowFbo_ = 0, shadowTex_ = 0;        // static casters, drawn when stale
    GLuint dynShadowFbo_ = 0, dynShadowTex_ = 0;  // moving casters, every frame
    int staticShadowSize_ = 0;
    bool staticShadowValid_ = false;
    uint64_t staticShadowBuiltFor_ = ~uint64_t(0);
    glm::vec3 staticShadowCentre_{0.f}, staticShadowSun_{0.f};
    glm::mat4 staticLightViewProj_{1.f};
    struct LitProgram {
        GLuint id = 0;
        uint64_t setUpFor = 0;  // the frame whose uniforms it holds
    };
    static constexpr unsigned kAllPatterns = 0x3feu;
    // shadow: 0 none, 1 one tap, 2 four taps.
    static uint32_t litKey(uint32_t shadow, unsigned patterns, bool lamps, bool fog);
    LitProgram* litProgram(uint32_t key, std::string* error = nullptr);
    std::unordered_map<uint32_t, LitProgram> litPrograms_;
    uint64_t frameNumber_ = 0;
    GLuint shadowProgram_ = 0, skyProgram_ = 0, pointProgram_ = 0, rainProgram_ = 0,
           lineProgram_ = 0;
    GLuint emptyVao_ = 0, pointVao_ = 0, pointVbo_ = 0, instanceVbo_ = 0;
    GLuint mergedVao_ = 0, mergedVbo_ = 0,
           mergedEbo_ = 0;  // small moving meshes, placed each frame
    std::vector<float> mergedScratch_;
    std::vector<uint32_t> mergedIndexScratch_;
    GLuint lightGridTex_ = 0;  // which lamps reach each tile of the ground
    std::vector<uint8_t> lightGridScratch_;
    std::unordered_map<std::string, std::unique_ptr<GpuMesh>> meshes_;
    std::vector<std::unique_ptr<Cell>> cells_;
    // What the renderer knows of each render-world handle, by handle.
    std::vector<MeshState> meshStates_;
    const uint64_t reader_ = RenderWorld::newReader();
    RenderWorld::Changes changes_;
    uint64_t worldGeneration_ = ~uint64_t(0);
    bool staticsChanged_ = true;
    uint64_t staticGeneration_ = 0;  // bumped by each rebuild of the static cells
    glm::mat4 viewProj_{1.f};
    RenderStats stats_;
    int queuedTriangles_ = 0;  // main-pass work not yet handed to the rasteriser
    std::unordered_map<std::string, std::vector<float>> instanceScratch_;
};

}  // namespace busline
