/*
 * Draws the frame's main view into the scene framebuffer with OpenGL, reading a prepared
 * BuiltFrame and keeping its counters in the PassContext. beginScene sets the target and the basic
 * state for the opaque draws and the sky. beginSeeThrough then switches to blending, which the
 * transparent draws and the glows rely on, and endScene turns depth writes back on and blending
 * off. Opaque and transparent geometry share drawLit, which picks a shader variant per draw. The
 * triangles of opaque draws are added up in queuedTriangles so that a long pass reaches the driver
 * in portions.
 */
#include <algorithm>

#include <glm/gtc/type_ptr.hpp>

#include "render/FrameBuilder.h"
#include "render/Gl.h"
#include "render/GpuMesh.h"
#include "render/RenderPasses.h"
#include "render/RenderTargets.h"
#include "render/SceneRenderer.h"
#include "render/ShaderProgram.h"

namespace busline {

// glFlush sends the queued commands on their way without waiting for them to finish, so a count of
// 0 means nothing is held back, not that drawing is done.
void handOver(PassContext& ctx) {
    glFlush();
    ctx.queuedTriangles = 0;
}

void queueTriangles(PassContext& ctx, int triangles) {
    ctx.queuedTriangles += triangles;
    // The test comes after the addition, so a draw is never split: one that passes the threshold
    // goes out whole with what was queued before it.
    if (ctx.queuedTriangles >= kHandOverTriangles) handOver(ctx);
}

namespace {

// glUniform calls write to the program in use, so p must be current here; drawLit calls use() on
// it first.
void setLitUniforms(const BuiltFrame& f, const ShaderProgram& p) {
    glUniformMatrix4fv(p[Uniform::ViewProj], 1, GL_FALSE, glm::value_ptr(f.viewProj));
    glUniformMatrix4fv(p[Uniform::LightViewProj], 1, GL_FALSE, glm::value_ptr(f.lightViewProj));
    glUniform3fv(p[Uniform::CamPos], 1, glm::value_ptr(f.camPos));
    glUniform3fv(p[Uniform::SunDir], 1, glm::value_ptr(f.sunDir));
    glUniform3fv(p[Uniform::SunColor], 1, glm::value_ptr(f.sunColor));
    // The ambient light of faces turned down and up: a surface takes their mix
    // by its slope, with the sky's colours mixed in where the sky lights it.
    glm::vec3 low = f.ambient * 0.75f, high = f.ambient * 1.15f;
    if (f.skyAmbient) {
        // The length of the ambient colour scales the sky's tint to the scene's brightness. For an
        // ambient of 0.5 in each channel the length is 0.866 and strength 0.606; a ground channel
        // of 0.6 then takes low from 0.375 to 0.65 * 0.375 + 0.35 * 0.364 = 0.371.
        const float strength = glm::length(f.ambient) * 0.7f;
        low = glm::mix(low, f.sky.ground * strength, 0.35f);
        high = glm::mix(high, f.sky.top * strength, 0.35f);
    }
    glUniform3fv(p[Uniform::AmbientLow], 1, glm::value_ptr(low));
    glUniform3fv(p[Uniform::AmbientHigh], 1, glm::value_ptr(high));
    // In fog the horizon colour given to lit surfaces is 60% fog colour; at density 0 fogColor has
    // no part in it.
    const glm::vec3 horizon =
        f.fogDensity > 0 ? glm::mix(f.sky.horizon, f.fogColor, 0.6f) : f.sky.horizon;
    glUniform3fv(p[Uniform::Horizon], 1, glm::value_ptr(horizon));
    glUniform1f(p[Uniform::Far], f.farClip);
    glUniform1f(p[Uniform::FogDensity], f.fogDensity);
    glUniform3fv(p[Uniform::FogColor], 1, glm::value_ptr(f.fogColor));
    glUniform1f(p[Uniform::Night], f.night);
    glUniform3fv(p[Uniform::NightColor], 1, glm::value_ptr(f.nightColor));
    glUniform1f(p[Uniform::ShadowTexel], f.shadowTexel);
    glUniform1f(p[Uniform::DynShadowTexel], f.dynShadowTexel);
    glUniform3fv(p[Uniform::DynScale], 1, glm::value_ptr(f.dynScale));
    glUniform3fv(p[Uniform::DynOffset], 1, glm::value_ptr(f.dynOffset));
    // These three unit numbers must match the glActiveTexture bindings in drawLit, or a sampler
    // reads the wrong texture.
    glUniform1i(p[Uniform::ShadowMap], 0);
    glUniform1i(p[Uniform::DynShadowMap], 1);
    glUniform1i(p[Uniform::LightGrid], 2);
    glUniform3fv(p[Uniform::GridOrigin], 1, glm::value_ptr(f.grid.origin));
    glUniform1i(p[Uniform::GridTaps], f.grid.taps);
    // Element 0 is read even when taps is 0, so pos and color must each hold at least one entry.
    glUniform4fv(p[Uniform::PointPos], GLsizei(f.grid.pos.size()), glm::value_ptr(f.grid.pos[0]));
    glUniform4fv(p[Uniform::PointColor], GLsizei(f.grid.color.size()),
                 glm::value_ptr(f.grid.color[0]));
}

// The lit draws: the static cells, the moving groups and the merged batch,
// their opaque or their see-through triangles.
void drawLit(const BuiltFrame& f, PassContext& ctx, bool transparent) {
    RenderTargets& t = ctx.targets;
    // With one shadow map the street's and the moving casters' shadows are
    // both in the moving casters' copy of it.
    const bool oneMap = f.shadows && f.oneShadowMap;
    glActiveTexture(GL_TEXTURE1);
    // Unit 1 is used only when the moving casters have a map of their own; otherwise it is unbound
    // and unit 0 carries the shadows, if there are any.
    glBindTexture(GL_TEXTURE_2D, f.shadows && !oneMap ? t.movingShadowTexture() : 0);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, t.lightGrid());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, !f.shadows ? 0
                                 : oneMap   ? t.movingShadowTexture()
                                            : t.staticShadowTexture());
    const bool lamps = f.grid.taps > 0, fog = f.fogDensity > 0.f;
    LitPrograms& lit = ctx.programs.lit;
    GLuint current = 0;
    // Each draw gets the variant holding its costly patterns and, if it has
    // any, the cheap ones (programPatterns).
    auto use = [&](unsigned patterns) {
        LitPrograms::Variant* v = lit.get(
            LitPrograms::key(f.shadowFilter, programPatterns(patterns), lamps, fog, oneMap));
        // A variant that can't be had is replaced by the general one with all patterns, lamps and
        // fog. The shadow filter and map layout stay as asked, since they must still fit the
        // textures bound above.
        if (!v)
            v = lit.get(
                LitPrograms::key(f.shadowFilter, LitPrograms::kAllPatterns, true, true, oneMap));
        // current starts at 0, which is never the name of a linked program, so the first draw
        // binds its variant and later draws skip needless switches.
        if (!v || v->program.id() == current) return;
        current = v->program.id();
        v->program.use();
        // Uniform values stay in the program object, so one upload per frame serves both the
        // opaque and the transparent pass. This needs ctx.frame to change from frame to frame.
        if (v->setUpFor != ctx.frame) {
            v->setUpFor = ctx.frame;
            setLitUniforms(f, v->program);
        }
    };
    auto drawn = [&](int triangles) {
        ++ctx.stats.drawCalls;
        ctx.stats.triangles += triangles;
        if (!transparent) queueTriangles(ctx, triangles);
    };
    auto drawCells = [&] {
        for (BakedMesh* c : f.cells) {
            // A mesh keeps its opaque range first and the see-through one right behind it. With
            // opaque 300 and transparent 60, the second pass draws 60 from offset 300, which is 20
            // triangles.
            const GLsizei first = transparent ? c->opaque : 0;
            const GLsizei count = transparent ? c->transparent : c->opaque;
            if (!count) continue;
            use(c->patterns);
            const GpuMesh& mesh = gpuMeshOf(*c);
            mesh.bind();
            mesh.draw(first, count);
            drawn(count / 3);
        }
    };
    auto drawMoving = [&] {
        for (const DrawGroup& g : f.groups) {
            const GLsizei first = transparent ? g.mesh->opaque : 0;
            const GLsizei count = transparent ? g.mesh->transparent : g.mesh->opaque;
            if (!count || !g.count) continue;
            use(g.mesh->patterns);
            const GpuMesh& mesh = gpuMeshOf(*g.mesh);
            mesh.bind();
            bindInstances(ctx.geometry.instances(), g.first);
            mesh.draw(first, count, GLsizei(g.count));
            // Instances multiply the work: a 12-triangle mesh drawn 5 times counts as 60.
            drawn(count / 3 * int(g.count));
        }
        const GLsizei first = transparent ? f.merged.transparentFirst : 0;
        const GLsizei count = transparent ? f.merged.transparent : f.merged.opaque;
        if (count) {
            use(f.merged.patterns);
            ctx.geometry.merged().bind();
            ctx.geometry.merged().draw(first, count);
            drawn(count / 3);
        }
    };
    // Opaque things nearest first: the bus in front of the camera and the
    // near streets hide most of what is behind them, and a hidden pixel is
    // never shaded.
    if (transparent) {
        // Blended draws land on top of earlier ones, so the moving things are laid over the
        // see-through parts of the static cells.
        drawCells();
        drawMoving();
    } else {
        drawMoving();
        drawCells();
    }
}

}  // namespace

void beginScene(const BuiltFrame& f, PassContext& ctx) {
    ctx.queuedTriangles = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, ctx.targets.sceneFramebuffer());
    glViewport(0, 0, ctx.targets.sceneWidth(), ctx.targets.sceneHeight());
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the scissor test and the write masks, so these are reset before it; with depth
    // writes off the depth buffer would keep the last frame's values.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(f.sky.horizon.r, f.sky.horizon.g, f.sky.horizon.b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // LEQUAL lets a fragment pass at exactly the cleared depth, where LESS would reject it.
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // the view mirrors x
}

void drawOpaque(const BuiltFrame& f, PassContext& ctx) {
    drawLit(f, ctx, false);
}

void drawSky(const BuiltFrame& f, PassContext& ctx) {
    const ShaderProgram& p = ctx.programs.sky;
    p.use();
    // The inverse takes clip-space positions back to the world, from which a view direction per
    // pixel can be had.
    const glm::mat4 inv = glm::inverse(f.viewProj);
    glUniformMatrix4fv(p[Uniform::InvViewProj], 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3fv(p[Uniform::CamPos], 1, glm::value_ptr(f.camPos));
    glUniform3fv(p[Uniform::Top], 1, glm::value_ptr(f.sky.top));
    glUniform3fv(p[Uniform::Horizon], 1, glm::value_ptr(f.sky.horizon));
    glUniform3fv(p[Uniform::Ground], 1, glm::value_ptr(f.sky.ground));
    glUniform3fv(p[Uniform::Sun], 1, glm::value_ptr(f.sky.sun));
    glUniform3fv(p[Uniform::SunDir], 1, glm::value_ptr(f.sunDir));
    glUniform1f(p[Uniform::SunSize], f.sky.sunSize);
    glUniform1i(p[Uniform::Stars], f.sky.stars ? 1 : 0);
    glUniform1f(p[Uniform::FogDensity], f.fogDensity);
    glUniform3fv(p[Uniform::FogColor], 1, glm::value_ptr(f.fogColor));
    // The sky is depth-tested but leaves no depth of its own, so later see-through draws are
    // tested against the opaque geometry alone.
    glDepthMask(GL_FALSE);
    ctx.geometry.bindEmpty();
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    ++ctx.stats.drawCalls;
}

void beginSeeThrough(PassContext& ctx) {
    // What is opaque goes to the rasteriser before the see-through work.
    handOver(ctx);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // See-through surfaces are still hidden by opaque ones but don't hide each other, and with
    // culling off their back faces show too.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
}

void drawTransparent(const BuiltFrame& f, PassContext& ctx) {
    drawLit(f, ctx, true);
}

void drawGlows(const BuiltFrame& f, PassContext& ctx) {
    if (f.glows.empty()) return;
    const ShaderProgram& p = ctx.programs.glow.ready();
    // Leaving before the blend function changes keeps the state right for whatever follows.
    if (!p.id()) return;
    glBlendFunc(GL_ONE, GL_ONE);
    gl::pointSizeFromShader();
    p.use();
    glUniformMatrix4fv(p[Uniform::ViewProj], 1, GL_FALSE, glm::value_ptr(f.viewProj));
    // For a perspective projection proj[1][1] is the cotangent of half the vertical field of view.
    // At 90 degrees and a height of 720 this gives 360 pixels per unit at distance 1, hence 36 at
    // distance 10.
    glUniform1f(p[Uniform::PixelsPerUnit], f.proj[1][1] * float(ctx.targets.sceneHeight()) * 0.5f);
    ctx.geometry.bindPoints(f.glows);
    // A glow takes 8 floats, so 24 floats make 3 points.
    glDrawArrays(GL_POINTS, 0, GLsizei(f.glows.size() / 8));
    ++ctx.stats.drawCalls;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void endScene(PassContext& ctx) {
    // Depth writes must be on again, or a later depth clear would do nothing.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    handOver(ctx);  // the UI goes on top in a batch of its own
}

}  // namespace busline
