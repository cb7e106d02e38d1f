#pragma once
// Low-poly geometry, no GPU: flat-shaded triangles grouped by material slot,
// and the primitive building blocks models are made of.
#include <deque>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace busline {

// One part of a mesh. Slot i takes the renderer's materials[i]; a part whose
// slot has no material (or "Default") keeps its own colour, so models look
// right without any material list.
struct MeshPart {
    // Past any material list a scene gives: the part keeps its fixed colour.
    static constexpr int kOwnColour = 99;

    int slot = 0;
    glm::vec3 color{0.72f, 0.72f, 0.7f};
    float emissive = 0.f;
    std::vector<glm::vec3> positions;  // triangles, three per face
};

struct MeshGeometry {
    std::vector<MeshPart> parts;
    glm::vec3 boundsMin{0.f}, boundsMax{0.f};
    size_t triangleCount() const;
};

// Building blocks on the unit cube centred at the origin, appended to `part`
// after `transform`.
namespace primitive {
void box(MeshPart& part, const glm::mat4& transform);
void cylinder(MeshPart& part, const glm::mat4& transform, int segments = 12);
void cone(MeshPart& part, const glm::mat4& transform, int segments = 12);
void sphere(MeshPart& part, const glm::mat4& transform, int subdivisions = 1);
void capsule(MeshPart& part, const glm::mat4& transform, float radius, float height,
             int segments = 12, int capSubdivisions = 1);
void plane(MeshPart& part, const glm::mat4& transform);
void wedge(MeshPart& part, const glm::mat4& transform);

// Translation, then rotation (degrees, y then x then z), then scale.
glm::mat4 place(glm::vec3 position, glm::vec3 size, glm::vec3 eulerDegrees = glm::vec3(0.f));
}  // namespace primitive

// The parts of a model as it is put together: one part per slot, colour and
// glow, in the order they are first asked for.
class ModelParts {
public:
    // Stays valid while more parts are added.
    MeshPart& part(int slot, glm::vec3 color, float emissive = 0.f);
    // The parts scaled by `size`, empty ones dropped, with their bounds.
    MeshGeometry geometry(const glm::vec3& size);

private:
    std::deque<MeshPart> parts_;
};

}  // namespace busline
