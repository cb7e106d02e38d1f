/*
 * Runs a whole frame: it applies the caps to the quality preset, sizes the targets, builds the
 * frame on the CPU, uploads its geometry, draws the passes in a fixed order and resolves the scene
 * into the output. The passes share one context, whose references let them count straight into
 * this renderer's statistics. init() must succeed before render() draws, and readPixels() and
 * worldToScreen() answer for the last frame rendered.
 */
#include "render/SceneRenderer.h"

#include <algorithm>
#include <chrono>

#include "platform/Engine.h"
#include "platform/graphics/DebugDraw.h"
#include "platform/graphics/Graphics.h"
#include "render/FrameBuilder.h"
#include "render/GlUtil.h"
#include "render/GpuMesh.h"
#include "render/RenderPasses.h"
#include "render/RenderTargets.h"
#include "render/ShaderProgram.h"

namespace busline {

namespace {
// Without an engine there is nothing to draw but the sky.
RenderWorld& worldToDraw() {
    static RenderWorld none;
    RenderWorld* world = RenderWorld::get();
    return world ? *world : none;
}
}  // namespace

SceneRenderer::SceneRenderer()
    : builder_(std::make_unique<FrameBuilder>()),
      programs_(std::make_unique<ShaderPrograms>()),
      targets_(std::make_unique<RenderTargets>()) {}

// The frame builder's meshes hold GPU copies: they go while the context is current.
SceneRenderer::~SceneRenderer() = default;

// The geometry is created after the programs build, and render() takes its presence as the sign
// that it may draw. GL errors are gathered last, so they cover both steps.
bool SceneRenderer::init() {
    if (!programs_->build(error_)) return false;
    geometry_ = std::make_unique<FrameGeometry>();
    const std::string errs = takeGlErrors();
    if (!errs.empty()) {
        error_ = "renderer set-up: " + errs;
        return false;
    }
    return true;
}

void SceneRenderer::setSparing(bool on) {
    builder_->setSparing(on);
}

// These caps can lower a preset but not raise it, and they take effect at the next render().
void SceneRenderer::setSceneLimits(float maxScale, int maxSamples) {
    maxScale_ = std::clamp(maxScale, 0.25f, 1.f);
    maxSamples_ = std::max(1, maxSamples);
}

// Builder and targets must agree, since one decides what is drawn into the moving casters' map and
// the other how large that map is.
void SceneRenderer::setOneShadowMap(bool on) {
    builder_->setOneShadowMap(on);
    targets_->setOneShadowMap(on);
}

// At least one pixel a side, so a minimised window's zero size does not reach the image
// allocation.
void SceneRenderer::setSize(int w, int h) {
    width_ = std::max(1, w);
    height_ = std::max(1, h);
}

GLuint SceneRenderer::outputFramebuffer() const {
    return targets_->outputFramebuffer();
}

bool SceneRenderer::drawsIntoWindow() const {
    return targets_->outputIsWindow();
}

void SceneRenderer::render(Scene& scene, double time) {
    using clock = std::chrono::steady_clock;
    const auto ms = [](clock::time_point a, clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    const auto started = clock::now();
    // Counts start again here, so the UI's draws and time have to be added after render() returns.
    stats_ = {};
    if (!geometry_) return;  // init() failed or never ran
    const int quality = QualitySettings::level();
    PassContext ctx{*programs_, *targets_, *geometry_, stats_, ++frameNumber_};
    setIdentityInstance();
    QualityPreset preset = qualityPreset(quality);
    // Samples are capped before the targets see them because a reduced scale applies only without
    // multisampling: a preset of 4 samples at scale 0.5 is drawn at full size, but with a cap of 1
    // sample it is drawn at half.
    preset.samples = std::min(preset.samples, maxSamples_);
    preset.renderScale = std::min(preset.renderScale, maxScale_);
    targets_->ensure(width_, height_, preset, intoWindow_);
    const BuiltFrame& f = builder_->build(worldToDraw(), width_, height_, quality);
    const auto built = clock::now();
    stats_.buildMs = ms(started, built);
    viewProj_ = f.viewProj;
    stats_.staticCells = int(f.cells.size());
    stats_.dynamicObjects = f.dynamicObjects;
    stats_.hiddenObjects = builder_->hiddenLastFrame();
    stats_.coarseObjects = builder_->coarseLastFrame();
    stats_.flatObjects = builder_->flatLastFrame();
    geometry_->upload(f);

    // Shadow maps and light grid come first because the lit shader reads them. See-through things
    // follow the opaque scene and sky, which they blend over.
    drawShadowMaps(f, ctx);
    uploadLightGrid(f, ctx);
    beginScene(f, ctx);
    drawOpaque(f, ctx);
    drawSky(f, ctx);
    beginSeeThrough(ctx);
    drawTransparent(f, ctx);
    drawParticles(f, ctx, time);
    drawGlows(f, ctx);
    if (showDebug) drawDebug(f, scene, ctx);
    endScene(ctx);
    const auto drawn = clock::now();
    stats_.passesMs = ms(built, drawn);
    // The stretch's program is built only once a smaller scene needs it.
    const ShaderProgram& stretch =
        targets_->stretchesScene() ? programs_->stretch.ready() : programs_->stretch;
    // Resolving leaves the output framebuffer bound, whether or not the scene had a target of its
    // own.
    targets_->resolve(stretch, geometry_->emptyVertexArray());
    const auto resolved = clock::now();
    stats_.resolveMs = ms(drawn, resolved);

    if (Engine::exists()) DebugDraw::endFrame(Engine::current().unscaledTime());
    stats_.cpuMilliseconds = ms(started, clock::now());
}

std::vector<uint8_t> SceneRenderer::readPixels() const {
    std::vector<uint8_t> px(size_t(width_) * size_t(height_) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, targets_->outputFramebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL's rows run bottom to top.
    const size_t row = size_t(width_) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from both ends towards the middle. With a height of 5, rows 0 and 4 then 1 and 3
    // change places, and row 2 stays.
    for (int y = 0; y < height_ / 2; ++y) {
        uint8_t* a = px.data() + size_t(y) * row;
        uint8_t* b = px.data() + size_t(height_ - 1 - y) * row;
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
    return px;
}

bool SceneRenderer::worldToScreen(const glm::vec3& world, glm::vec2& pixel) const {
    const glm::vec4 c = viewProj_ * glm::vec4(world, 1.f);
    // A point at or behind the camera has no usable w: dividing by it would mirror the point or
    // blow it up.
    if (c.w <= 0.01f) return false;
    const glm::vec3 ndc = glm::vec3(c) / c.w;
    // Clip space runs from -1 to 1 with y up, pixels from 0 with y down. In a 640 by 360 image,
    // (0.5, 0.5) lands at pixel (480, 90).
    pixel = {(ndc.x * 0.5f + 0.5f) * float(width_), (1.f - (ndc.y * 0.5f + 0.5f)) * float(height_)};
    return true;
}

}  // namespace busline
