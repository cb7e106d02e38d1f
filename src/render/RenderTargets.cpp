#include "render/RenderTargets.h"

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "render/FrameBuilder.h"
#include "render/Quality.h"
#include "render/ShaderProgram.h"

namespace busline {

namespace {
// An image read bilinearly and clamped at its edges, left bound.
GLuint makeClampedImage(GLint internalFormat, int width, int height, GLenum format, GLenum type) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return tex;
}

// A renderbuffer of `format`, multisampled when `samples` is above 0,
// attached to the bound framebuffer.
GLuint attachRenderbuffer(GLenum attachment, GLenum format, int samples, int width, int height) {
    GLuint buffer = 0;
    glGenRenderbuffers(1, &buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
    return buffer;
}

void makeShadowMap(int size, GLuint& tex, GLuint& fbo) {
    // GL ES (WebGL 2) takes a 24-bit depth image only as unsigned integers.
    // Sixteen bits hold depth over the sun's 700 m far finer than a shadow's
    // bias of a texel and more, in half the memory.
    tex = makeClampedImage(GL_DEPTH_COMPONENT16, size, size, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Whether the current context's own framebuffer can be drawn into as our
// output is: it needs a depth buffer.
bool windowHasDepth() {
    GLint bits = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                          GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
    while (glGetError() != GL_NO_ERROR) {
    }
    return bits >= 16;
}

void deleteShadowMap(GLuint& tex, GLuint& fbo) {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (tex) glDeleteTextures(1, &tex);
    fbo = tex = 0;
}
}  // namespace

RenderTargets::~RenderTargets() {
    destroyImages();
    deleteShadowMap(shadowTex_, shadowFbo_);
    deleteShadowMap(dynShadowTex_, dynShadowFbo_);
    if (lightGridTex_) glDeleteTextures(1, &lightGridTex_);
}

void RenderTargets::destroyImages() {
    if (outputFbo_) glDeleteFramebuffers(1, &outputFbo_);
    if (outputColor_) glDeleteTextures(1, &outputColor_);
    if (outputDepth_) glDeleteRenderbuffers(1, &outputDepth_);
    outputFbo_ = outputColor_ = outputDepth_ = 0;
    destroySceneImages();
}

void RenderTargets::destroySceneImages() {
    if (msaaFbo_) glDeleteFramebuffers(1, &msaaFbo_);
    if (msaaColor_) glDeleteRenderbuffers(1, &msaaColor_);
    if (smallColor_) glDeleteTextures(1, &smallColor_);
    if (msaaDepth_) glDeleteRenderbuffers(1, &msaaDepth_);
    msaaFbo_ = msaaColor_ = msaaDepth_ = smallColor_ = 0;
}

void RenderTargets::ensure(int width, int height, const QualityPreset& q, bool intoWindow) {
    if (maxSamples_ < 0) {
        GLint n = 1;
        glGetIntegerv(GL_MAX_SAMPLES, &n);
        maxSamples_ = n;
    }
    const int samples = std::min(q.samples, maxSamples_);
    // Multisampled images are resolved at full size; the others may be drawn
    // smaller and stretched, the cheapest way a software rasteriser keeps pace.
    const float scale = samples > 1 ? 1.f : std::clamp(q.renderScale, 0.25f, 1.f);
    const int sceneWidth = std::max(1, int(std::lround(float(width) * scale)));
    const int sceneHeight = std::max(1, int(std::lround(float(height) * scale)));
    if (width != width_ || height != height_ || samples != samples_ ||
        sceneWidth != plannedSceneWidth_ || sceneHeight != plannedSceneHeight_ ||
        intoWindow != intoWindow_) {
        destroyImages();
        width_ = width, height_ = height, samples_ = samples, intoWindow_ = intoWindow;
        plannedSceneWidth_ = sceneWidth, plannedSceneHeight_ = sceneHeight;
        // GL ES resolves multisamples only into an image of the very same format,
        // which a canvas's buffer need not be: there the picture is resolved into
        // an image of ours and copied.
        outputIsWindow_ = intoWindow && windowHasDepth() && !(gl::kEs && samples > 1);
        separateScene_ = samples > 1 || sceneWidth != width_ || sceneHeight != height_;
        if (separateScene_) {
            const int n = samples > 1 ? samples : 0;
            glGenFramebuffers(1, &msaaFbo_);
            glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
            if (n) {
                msaaColor_ =
                    attachRenderbuffer(GL_COLOR_ATTACHMENT0, GL_RGBA8, n, sceneWidth, sceneHeight);
            } else {
                // A smaller image is stretched by a draw that reads it, which a
                // software rasteriser spreads over its threads; it blits on one.
                smallColor_ =
                    makeClampedImage(GL_RGBA8, sceneWidth, sceneHeight, GL_RGBA, GL_UNSIGNED_BYTE);
                glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                       smallColor_, 0);
            }
            msaaDepth_ = attachRenderbuffer(GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8, n,
                                            sceneWidth, sceneHeight);
            // A driver that cannot draw into the smaller or multisampled target
            // still gets a picture: the scene is then drawn straight into the
            // output, at full size and without multisampling.
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                Log::warning("render: the scene target is incomplete, drawing at full size");
                destroySceneImages();
                separateScene_ = false;
            }
        }
        if (!outputIsWindow_) {
            glGenFramebuffers(1, &outputFbo_);
            glGenTextures(1, &outputColor_);
            glBindTexture(GL_TEXTURE_2D, outputColor_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glBindFramebuffer(GL_FRAMEBUFFER, outputFbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   outputColor_, 0);
            // The UI drawn over a resolved scene needs no depth.
            if (!separateScene_) {
                outputDepth_ = attachRenderbuffer(GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8,
                                                  0, width_, height_);
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    sceneWidth_ = separateScene_ ? sceneWidth : width_;
    sceneHeight_ = separateScene_ ? sceneHeight : height_;
    const int shadow = q.shadowResolution;
    if (shadow != shadowSize_ || wantOneShadowMap_ != oneShadowMap_) {
        deleteShadowMap(shadowTex_, shadowFbo_);
        deleteShadowMap(dynShadowTex_, dynShadowFbo_);
        shadowSize_ = shadow;
        oneShadowMap_ = wantOneShadowMap_;
        if (shadow > 0) {
            makeShadowMap(staticShadowMapSize(shadow), shadowTex_, shadowFbo_);
            makeShadowMap(oneShadowMap_ ? staticShadowMapSize(shadow) : shadow, dynShadowTex_,
                          dynShadowFbo_);
        }
    }
}

void RenderTargets::resolve(const ShaderProgram& stretch, GLuint emptyVertexArray) const {
    if (separateScene_ && smallColor_ && stretch.id()) {
        glBindFramebuffer(GL_FRAMEBUFFER, outputFbo_);
        glViewport(0, 0, width_, height_);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        stretch.use();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, smallColor_);
        glUniform1i(stretch[Uniform::Image], 0);
        glBindVertexArray(emptyVertexArray);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        return;
    }
    if (separateScene_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outputFbo_);
        const bool stretch = sceneWidth_ != width_ || sceneHeight_ != height_;
        glBlitFramebuffer(0, 0, sceneWidth_, sceneHeight_, 0, 0, width_, height_,
                          GL_COLOR_BUFFER_BIT, stretch ? GL_LINEAR : GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, outputFbo_);
}

GLuint RenderTargets::lightGrid() {
    if (!lightGridTex_) {
        glGenTextures(1, &lightGridTex_);
        glBindTexture(GL_TEXTURE_2D, lightGridTex_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kLightGridSize, kLightGridSize, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
    }
    return lightGridTex_;
}

}  // namespace busline
