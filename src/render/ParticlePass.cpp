/*
 * Draws falling rain and snow as particles that have no vertex data: each effect's values go to
 * the shader as uniforms and one draw call follows. Snow becomes points and rain becomes line
 * pairs. Nothing is drawn when the frame has no effects or the program could not be built.
 */
#include <cmath>

#include <glm/gtc/type_ptr.hpp>

#include "render/FrameBuilder.h"
#include "render/Gl.h"
#include "render/GpuMesh.h"
#include "render/RenderPasses.h"
#include "render/RenderTargets.h"
#include "render/SceneRenderer.h"
#include "render/ShaderProgram.h"

namespace busline {

void drawParticles(const BuiltFrame& f, PassContext& ctx, double time) {
    if (f.particles.empty()) return;
    const ShaderProgram& p = ctx.programs.particles.ready();
    if (!p.id()) return;
    for (const ParticleDraw& e : f.particles) {
        p.use();
        glUniformMatrix4fv(p[Uniform::ViewProj], 1, GL_FALSE, glm::value_ptr(f.viewProj));
        glUniform3fv(p[Uniform::CamPos], 1, glm::value_ptr(f.camPos));
        glUniform3fv(p[Uniform::Area], 1, glm::value_ptr(e.area));
        // Wrapped before narrowing: below 10000 a float still steps by about a millisecond, while
        // a long-running clock would make the motion jerk.
        glUniform1f(p[Uniform::Time], float(std::fmod(time, 10000.0)));
        glUniform1f(p[Uniform::Speed], e.speed);
        glUniform1f(p[Uniform::Wind], e.wind);
        glUniform1i(p[Uniform::Snow], e.snow ? 1 : 0);
        glUniform1f(p[Uniform::PointScale], float(ctx.targets.sceneHeight()) * 0.02f);
        const glm::vec4 color =
            e.snow ? glm::vec4(0.97f, 0.98f, 1.f, 0.9f) : glm::vec4(0.72f, 0.78f, 0.86f, 0.5f);
        glUniform4fv(p[Uniform::Color], 1, glm::value_ptr(color));
        gl::pointSizeFromShader();
        ctx.geometry.bindEmpty();
        // A flake takes one vertex and a streak two, so a count of 500 draws 500 or 1000 vertices.
        if (e.snow)
            glDrawArrays(GL_POINTS, 0, e.count);
        else
            glDrawArrays(GL_LINES, 0, e.count * 2);
        ++ctx.stats.drawCalls;
    }
}

}  // namespace busline
