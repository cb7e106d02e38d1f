#pragma once
// What the renderer draws into: the output image (single-sample, the UI is
// drawn onto it and screenshots read it; a window's own back buffer when it
// can be), the scene's own target when it is multisampled or drawn smaller,
// the sun's two shadow maps and the light grid.
#include "render/Gl.h"

namespace busline {

class ShaderProgram;
struct QualityPreset;

class RenderTargets {
public:
    RenderTargets() = default;
    RenderTargets(const RenderTargets&) = delete;
    RenderTargets& operator=(const RenderTargets&) = delete;
    ~RenderTargets();

    // Makes or remakes whatever the output size or the quality level changed.
    // With `intoWindow` the output is the current context's own framebuffer
    // when it has a depth buffer to draw with.
    void ensure(int width, int height, const QualityPreset& quality, bool intoWindow = false);
    // With one shadow map the moving casters' map is a copy of the street's,
    // as large, that they are drawn over (FrameBuilder::setOneShadowMap).
    void setOneShadowMap(bool on) { wantOneShadowMap_ = on; }

    GLuint outputFramebuffer() const { return outputFbo_; }
    bool outputIsWindow() const { return outputIsWindow_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Where the scene is drawn, and at what size.
    GLuint sceneFramebuffer() const { return separateScene_ ? msaaFbo_ : outputFbo_; }
    int sceneWidth() const { return sceneWidth_; }
    int sceneHeight() const { return sceneHeight_; }
    // Copies the scene into the output when it was drawn apart: a smaller
    // image is stretched over it by a draw with `stretch` (from the empty
    // vertex array), a multisampled one resolved.
    void resolve(const ShaderProgram& stretch, GLuint emptyVertexArray) const;
    // Whether resolve() stretches a smaller image (and needs its program).
    bool stretchesScene() const { return separateScene_ && smallColor_; }

    // The street's cached map and the moving casters' map (or the copy of the
    // street's they are drawn over); 0 without shadows.
    GLuint staticShadowFramebuffer() const { return shadowFbo_; }
    GLuint staticShadowTexture() const { return shadowTex_; }
    GLuint movingShadowFramebuffer() const { return dynShadowFbo_; }
    GLuint movingShadowTexture() const { return dynShadowTex_; }

    // Which lamps reach each tile of the ground (kLightGridSize texels a side).
    GLuint lightGrid();

private:
    void destroyImages();
    // The scene's own images, when it is drawn apart from the output.
    void destroySceneImages();

    int width_ = 0, height_ = 0, samples_ = -1, maxSamples_ = -1;
    bool intoWindow_ = false;
    int plannedSceneWidth_ = 0, plannedSceneHeight_ = 0;  // before any fall-back
    int sceneWidth_ = 0, sceneHeight_ = 0;
    bool separateScene_ = false;
    bool outputIsWindow_ = false;
    GLuint outputFbo_ = 0, outputColor_ = 0, outputDepth_ = 0;
    GLuint msaaFbo_ = 0, msaaColor_ = 0, msaaDepth_ = 0;
    GLuint smallColor_ = 0;  // the scene's colour when drawn smaller, without multisampling
    int shadowSize_ = 0;
    bool oneShadowMap_ = false, wantOneShadowMap_ = false;
    GLuint shadowFbo_ = 0, shadowTex_ = 0;
    GLuint dynShadowFbo_ = 0, dynShadowTex_ = 0;
    GLuint lightGridTex_ = 0;
};

}  // namespace busline
