#pragma once
// Meshes on the GPU: a vertex array with its vertex and index buffers in the
// layout the lit and shadow shaders read, the per-instance attributes of
// moving meshes, and the buffers made afresh each frame.
#include <cstddef>
#include <vector>

#include "render/BakedMesh.h"
#include "render/Gl.h"

namespace busline {

struct BuiltFrame;

class GpuMesh : public GpuCopy {
public:
    GpuMesh() = default;
    GpuMesh(const GpuMesh&) = delete;
    GpuMesh& operator=(const GpuMesh&) = delete;
    ~GpuMesh() override;

    // Replaces the mesh's vertices and indices; the arrays are made on the first call.
    // A mesh of fewer than 65536 corners keeps its indices in sixteen bits.
    void upload(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                GLenum usage);
    // The same for a baked mesh's indices, already as wide as the GPU's copy.
    void upload(const std::vector<Vertex>& vertices, const MeshIndices& indices, GLenum usage);
    void bind() const { glBindVertexArray(vao_); }
    // Points the mesh's instance attributes at the one instance in `vbo` for
    // good, for a mesh drawn in place.
    void readInstanceFrom(GLuint vbo) const;
    bool made() const { return vao_ != 0; }
    // Triangles from the bound mesh's indices [first, first+count), `instances`
    // times when instanced.
    void draw(GLsizei first, GLsizei count, GLsizei instances = 0) const;

private:
    void uploadVertices(const std::vector<Vertex>& vertices, GLenum usage);
    void uploadIndices(const void* data, size_t count, bool shortIndices, GLenum usage);

    GLuint vao_ = 0, vbo_ = 0, ebo_ = 0;
    bool shortIndices_ = false;
};

// The GPU's copy of `mesh`, uploaded on first use. The CPU's copy then goes
// unless the mesh is to be kept.
const GpuMesh& gpuMeshOf(BakedMesh& mesh);

// What a draw without per-instance arrays reads as its instance: no move, no
// texture offset. These values are the context's, so they are set once a frame;
// setting them with each draw would make the driver check its vertex set-up again.
void setIdentityInstance();
// Points the bound vertex array's instance attributes at `vbo`, from `firstInstance`.
void bindInstances(GLuint vbo, size_t firstInstance);

// The geometry made afresh each frame: the moving meshes' instances, the
// merged batch of small moving meshes, and the points and lines of glows and
// debug shapes (xyzw and rgba a vertex).
class FrameGeometry {
public:
    FrameGeometry();
    FrameGeometry(const FrameGeometry&) = delete;
    FrameGeometry& operator=(const FrameGeometry&) = delete;
    ~FrameGeometry();

    // The frame's instances and merged batch, and the meshes it draws that
    // are not on the GPU yet.
    void upload(const BuiltFrame& frame);
    // Binds the point array with `data` in it.
    void bindPoints(const std::vector<float>& data);

    GLuint instances() const { return instanceVbo_; }
    const GpuMesh& merged() const { return merged_; }
    // For draws made from the vertex index alone.
    void bindEmpty() const { glBindVertexArray(emptyVao_); }
    GLuint emptyVertexArray() const { return emptyVao_; }

private:
    GLuint instanceVbo_ = 0, identityVbo_ = 0, emptyVao_ = 0, pointVao_ = 0, pointVbo_ = 0;
    GpuMesh merged_;
};

}  // namespace busline
