/*
 * Turns every active collider in the scene into wireframe lines and draws them with whatever else
 * DebugDraw already holds. The shapes join DebugDraw's shared list first, then the whole list is
 * flattened into one vertex array and sent in a single draw call. Depth testing is off for that
 * call, so shapes behind walls still show.
 */
#include <algorithm>

#include <glm/gtc/type_ptr.hpp>

#include "platform/Scene.h"
#include "platform/graphics/DebugDraw.h"
#include "platform/physics/Collider.h"
#include "render/FrameBuilder.h"
#include "render/GpuMesh.h"
#include "render/RenderPasses.h"
#include "render/SceneRenderer.h"
#include "render/ShaderProgram.h"

namespace busline {

namespace {
// Collider shapes, as the physics sees them: triggers orange, solids green. The
// overlay is a developer's view, so it asks the scene for them.
void addColliderShapes(const Scene& scene) {
    for (Collider* c : scene.componentsOfType<Collider>()) {
        if (!c->isActiveAndEnabled()) continue;
        SceneObject& o = c->gameObject();
        const glm::vec4 col =
            c->isTrigger() ? glm::vec4(1, 0.55f, 0.1f, 1) : glm::vec4(0.2f, 1, 0.4f, 1);
        const glm::mat4 m = o.localToWorld();
        auto w = [&](glm::vec3 p) { return glm::vec3(m * glm::vec4(p, 1.f)); };
        if (auto* b = dynamic_cast<BoxCollider*>(c)) {
            const glm::vec3 h = b->size() * 0.5f;
            // Corner numbers are three bits, one per axis. Joining a corner only to those with one
            // clear bit set draws each of the 12 edges once: corner 5 (binary 101) gives just the
            // line to 7.
            for (int i = 0; i < 8; ++i)
                for (int bit : {1, 2, 4})
                    if (!(i & bit)) {
                        auto corner = [&](int k) {
                            return c->center() + glm::vec3((k & 1) ? h.x : -h.x,
                                                           (k & 2) ? h.y : -h.y,
                                                           (k & 4) ? h.z : -h.z);
                        };
                        DebugDraw::line(w(corner(i)), w(corner(i | bit)), col);
                    }
        } else if (auto* s = dynamic_cast<SphereCollider*>(c)) {
            const glm::vec3 sc = o.lossyScale();
            DebugDraw::sphere(w(c->center()), s->radius() * std::max({sc.x, sc.y, sc.z}), col);
        } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
            // Distance from the centre to each end sphere: height 2 and radius 0.5 give 0.5. A
            // capsule no taller than its diameter gives 0, and both spheres coincide.
            const float half = std::max(0.f, cap->height() * 0.5f - cap->radius());
            DebugDraw::sphere(w(c->center() + glm::vec3(0, half, 0)), cap->radius(), col);
            DebugDraw::sphere(w(c->center() - glm::vec3(0, half, 0)), cap->radius(), col);
        }
    }
}
}  // namespace

void drawDebug(const BuiltFrame& f, const Scene& scene, PassContext& ctx) {
    addColliderShapes(scene);
    const auto& lines = DebugDraw::lines();
    if (lines.empty()) return;
    std::vector<float> data;
    // Two ends a line, eight floats an end; the vertex count below divides by the same eight.
    data.reserve(lines.size() * 16);
    for (auto& l : lines) {
        data.insert(data.end(),
                    {l.a.x, l.a.y, l.a.z, 1.f, l.color.r, l.color.g, l.color.b, l.color.a});
        data.insert(data.end(),
                    {l.b.x, l.b.y, l.b.z, 1.f, l.color.r, l.color.g, l.color.b, l.color.a});
    }
    const ShaderProgram& p = ctx.programs.lines.ready();
    // Leaves before any GL state is touched when there is no program to draw with.
    if (!p.id()) return;
    p.use();
    glUniformMatrix4fv(p[Uniform::ViewProj], 1, GL_FALSE, glm::value_ptr(f.viewProj));
    ctx.geometry.bindPoints(data);
    glDisable(GL_DEPTH_TEST);
    glDrawArrays(GL_LINES, 0, GLsizei(data.size() / 8));
    glEnable(GL_DEPTH_TEST);
    ++ctx.stats.drawCalls;
}

}  // namespace busline
