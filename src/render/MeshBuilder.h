#pragma once
// Low-poly geometry: the primitive generators and the named procedural models,
// as flat-shaded triangles grouped by material slot.
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace busline {

// One part of a mesh. Slot i takes the renderer's materials[i]; a part whose
// slot has no material (or "Default") keeps its own colour, so models look
// right without any material list.
struct MeshPart {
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

class MeshBuilder {
public:
    // A primitive ("box", "cylinder", "sphere", "capsule", "plane", "cone",
    // "wedge") fitting `size`, or a named model ("bus", "person", "tree",
    // "streetlight", "shelter", "building", "marker", "pump") scaled by it.
    // Unknown names give a box.
    static MeshGeometry build(const std::string& name, const glm::vec3& size);
    static bool isKnown(const std::string& name);

    // Building blocks, appended to `part` in local space after `transform`.
    static void box(MeshPart& part, const glm::mat4& transform);
    static void cylinder(MeshPart& part, const glm::mat4& transform, int segments = 12);
    static void cone(MeshPart& part, const glm::mat4& transform, int segments = 12);
    static void sphere(MeshPart& part, const glm::mat4& transform, int subdivisions = 1);
    static void capsule(MeshPart& part, const glm::mat4& transform, float radius, float height,
                        int segments = 12, int capSubdivisions = 1);
    static void plane(MeshPart& part, const glm::mat4& transform);
    static void wedge(MeshPart& part, const glm::mat4& transform);
};

}  // namespace busline
