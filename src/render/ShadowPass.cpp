/*
 * Fills the shadow depth maps with a single depth program. The street's cells go into the static
 * map only when the frame asks for a redraw, while moving groups and merged geometry go into the
 * moving map on each frame with shadows. When one map serves both, the street's depth is copied
 * across first and the moving casters are drawn over it uncleared, so the static redraw has to
 * come before the copy.
 */
#include <glm/gtc/type_ptr.hpp>

#include "render/FrameBuilder.h"
#include "render/GpuMesh.h"
#include "render/RenderPasses.h"
#include "render/RenderTargets.h"
#include "render/SceneRenderer.h"
#include "render/ShaderProgram.h"

namespace busline {

namespace {
// Leaves polygon offset switched on, so the caller turns it off after its draws. With `clear`
// false the depth already in the map stays and new casters merge into it through the depth test.
void beginShadowMap(PassContext& ctx, GLuint fbo, int size, const glm::mat4& lightViewProj,
                    bool clear = true) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, size, size);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // glClear obeys the depth mask, so writes must be on before the clear below.
    glDepthMask(GL_TRUE);
    if (clear) glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.f);
    const ShaderProgram& p = ctx.programs.shadow;
    p.use();
    glUniformMatrix4fv(p[Uniform::LightViewProj], 1, GL_FALSE, glm::value_ptr(lightViewProj));
}

// The street's map copied into the one the moving casters are drawn over,
// whole or where last frame's casters were.
void copyStreetShadows(const BuiltFrame& f, PassContext& ctx) {
    // A scissor left on by an earlier pass would clip the blits.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ctx.targets.staticShadowFramebuffer());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ctx.targets.movingShadowFramebuffer());
    auto copy = [](int x, int y, int w, int h) {
        glBlitFramebuffer(x, y, x + w, y + h, x, y, x + w, y + h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    };
    if (f.copyWholeShadowMap)
        copy(0, 0, f.staticShadowSize, f.staticShadowSize);
    else
        for (const glm::ivec4& r : f.shadowCopies) copy(r.x, r.y, r.z, r.w);
}

void counted(PassContext& ctx) {
    ++ctx.stats.shadowDrawCalls;
    ++ctx.stats.drawCalls;
}
}  // namespace

void drawShadowMaps(const BuiltFrame& f, PassContext& ctx) {
    if (!f.shadows) return;
    if (f.redrawStaticShadows) {
        beginShadowMap(ctx, ctx.targets.staticShadowFramebuffer(), f.staticShadowSize,
                       f.lightViewProj);
        for (BakedMesh* c : f.shadowCells) {
            const GpuMesh& mesh = gpuMeshOf(*c);
            mesh.bind();
            mesh.draw(0, c->opaque);
            counted(ctx);
            // The whole street within reach: in one batch, the binned
            // triangles of a map this size take many megabytes.
            queueTriangles(ctx, c->opaque / 3);
        }
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    if (f.oneShadowMap) {
        copyStreetShadows(f, ctx);
        beginShadowMap(ctx, ctx.targets.movingShadowFramebuffer(), f.staticShadowSize,
                       f.dynLightViewProj, false);
    } else {
        beginShadowMap(ctx, ctx.targets.movingShadowFramebuffer(), f.shadowSize,
                       f.dynLightViewProj);
    }
    for (const DrawGroup& g : f.groups) {
        // A group without shadow instances or opaque indices would cost a draw call for nothing.
        if (!g.shadowCount || !g.mesh->opaque) continue;
        const GpuMesh& mesh = gpuMeshOf(*g.mesh);
        mesh.bind();
        bindInstances(ctx.geometry.instances(), g.shadowFirst);
        mesh.draw(0, g.mesh->opaque, GLsizei(g.shadowCount));
        counted(ctx);
    }
    if (f.merged.shadowCount) {
        ctx.geometry.merged().bind();
        ctx.geometry.merged().draw(f.merged.shadowFirst, f.merged.shadowCount);
        counted(ctx);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

}  // namespace busline
