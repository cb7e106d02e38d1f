/*
 * Moves meshes into GL buffers and describes to GL how the shaders read them. Attributes 0 to 4
 * come from the vertices and 6 to 10 from an instance, which is either an entry of the frame's
 * instance buffer or a fixed identity. A baked mesh goes up once, on first use, while
 * FrameGeometry refills its instance, merged and point buffers. Vertex arrays remember the buffers
 * and pointers set while they are bound, so the order of the bind calls matters throughout.
 */
#include "render/GpuMesh.h"

#include <cstddef>

#include "render/FrameBuilder.h"

namespace busline {

namespace {
// A row's place in the table is its attribute location, so rows can't be reordered without
// changing the shaders. The pointers are recorded in the bound vertex array and refer to the
// buffer bound to GL_ARRAY_BUFFER at that moment. Normalized bytes reach the shader as 0 to 1,
// with 255 read as 1.0.
void setVertexLayout() {
    struct Attribute {
        GLint size;
        GLenum type;
        GLboolean normalized;
        size_t offset;
    };
    const Attribute attributes[] = {
        {3, GL_FLOAT, GL_FALSE, offsetof(Vertex, pos)},
        {4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, color)},
        {4, GL_HALF_FLOAT, GL_FALSE, offsetof(Vertex, mat)},
        {3, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, patColor)},
        {3, GL_FLOAT, GL_FALSE, offsetof(Vertex, patPos)},
    };
    for (GLuint i = 0; i < 5; ++i) {
        const Attribute& a = attributes[i];
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, a.size, a.type, a.normalized, sizeof(Vertex),
                              reinterpret_cast<void*>(a.offset));
    }
}
}  // namespace

GpuMesh::~GpuMesh() {
    // A mesh that was never uploaded has only zero names and makes no GL call here.
    if (ebo_) glDeleteBuffers(1, &ebo_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

// Leaves the vertex array bound, which uploadIndices relies on. The layout is set only once
// because later uploads refill the same buffer name.
void GpuMesh::uploadVertices(const std::vector<Vertex>& vertices, GLenum usage) {
    if (!vao_) {
        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        glGenBuffers(1, &ebo_);
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        setVertexLayout();
    }
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(),
                 usage);
}

void GpuMesh::uploadIndices(const void* data, size_t count, bool shortIndices, GLenum usage) {
    shortIndices_ = shortIndices;
    const size_t size = shortIndices ? sizeof(uint16_t) : sizeof(uint32_t);
    // The index buffer's binding belongs to the bound vertex array, so this must follow
    // uploadVertices. The array is unbound at the end so that later index buffer bindings don't
    // alter it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count * size), data, usage);
    glBindVertexArray(0);
}

void GpuMesh::upload(const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                     GLenum usage) {
    uploadVertices(vertices, usage);
    if (MeshIndices::fitsShort(vertices.size())) {
        // Narrowing loses nothing as long as each index refers to one of `vertices`, whose count
        // has just been found to fit.
        const std::vector<uint16_t> shorter(indices.begin(), indices.end());
        uploadIndices(shorter.data(), shorter.size(), true, usage);
    } else {
        uploadIndices(indices.data(), indices.size(), false, usage);
    }
}

void GpuMesh::upload(const std::vector<Vertex>& vertices, const MeshIndices& indices,
                     GLenum usage) {
    uploadVertices(vertices, usage);
    if (indices.isShort())
        uploadIndices(indices.shortIndices().data(), indices.size(), true, usage);
    else
        uploadIndices(indices.wideIndices().data(), indices.size(), false, usage);
}

void GpuMesh::readInstanceFrom(GLuint vbo) const {
    glBindVertexArray(vao_);
    bindInstances(vbo, 0);
    glBindVertexArray(0);
}

void GpuMesh::draw(GLsizei first, GLsizei count, GLsizei instances) const {
    const size_t size = shortIndices_ ? sizeof(uint16_t) : sizeof(uint32_t);
    const GLenum type = shortIndices_ ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    // GL wants a byte offset into the index buffer: a `first` of 300 is byte 600 with short
    // indices and 1200 with wide ones.
    const void* offset = reinterpret_cast<const void*>(size_t(first) * size);
    // An `instances` of 0 means a plain draw, not that nothing is drawn.
    if (instances)
        glDrawElementsInstanced(GL_TRIANGLES, count, type, offset, instances);
    else
        glDrawElements(GL_TRIANGLES, count, type, offset);
}

const GpuMesh& gpuMeshOf(BakedMesh& mesh) {
    // Once `gpu` is set the vertices are not looked at again, so later changes to them don't reach
    // the GPU. Without keepOnCpu they are gone after the first call, and code that needs them has
    // to read them earlier.
    if (!mesh.gpu) {
        auto gpu = std::make_unique<GpuMesh>();
        gpu->upload(mesh.vertices, mesh.indices, GL_STATIC_DRAW);
        mesh.gpu = std::move(gpu);
        if (!mesh.keepOnCpu) {
            mesh.vertices = {};
            mesh.indices.release();
        }
    }
    return static_cast<const GpuMesh&>(*mesh.gpu);
}

void setIdentityInstance() {
    // GL reads these values only for attributes whose array is disabled in the bound vertex array.
    // Locations 6 to 9 hold the matrix and 10 the texture offset.
    glVertexAttrib4f(6, 1, 0, 0, 0);
    glVertexAttrib4f(7, 0, 1, 0, 0);
    glVertexAttrib4f(8, 0, 0, 1, 0);
    glVertexAttrib4f(9, 0, 0, 0, 1);
    glVertexAttrib4f(10, 0, 0, 0, 0);
}

void bindInstances(GLuint vbo, size_t firstInstance) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const GLsizei stride = kFloatsPerInstance * sizeof(float);
    // Each instance is read as five vec4s, the one at location 6 + i starting 16 * i bytes in, so
    // location 8 starts at byte 32. The first instance is put into the pointer because neither GL
    // 4.1 nor ES 3.0 has draws with a base instance.
    for (GLuint i = 0; i < 5; ++i) {
        glEnableVertexAttribArray(6 + i);
        glVertexAttribPointer(
            6 + i, 4, GL_FLOAT, GL_FALSE, stride,
            reinterpret_cast<void*>((firstInstance * kFloatsPerInstance + i * 4) * sizeof(float)));
        // A divisor of 1 moves on once per instance instead of once per vertex.
        glVertexAttribDivisor(6 + i, 1);
    }
}

FrameGeometry::FrameGeometry() {
    glGenVertexArrays(1, &emptyVao_);
    glGenVertexArrays(1, &pointVao_);
    glGenBuffers(1, &pointVbo_);
    glGenBuffers(1, &instanceVbo_);
    glGenBuffers(1, &identityVbo_);
    // The sixteen values are the identity matrix; floats of the array beyond them are zero, which
    // gives no texture offset.
    const float identity[kFloatsPerInstance] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glBindBuffer(GL_ARRAY_BUFFER, identityVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof identity, identity, GL_STATIC_DRAW);
    glBindVertexArray(pointVao_);
    glBindBuffer(GL_ARRAY_BUFFER, pointVbo_);
    glEnableVertexAttribArray(0);
    // A point vertex is 8 floats, or 32 bytes: position at byte 0 and colour at byte 16.
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                          reinterpret_cast<void*>(4 * sizeof(float)));
    glBindVertexArray(0);
}

FrameGeometry::~FrameGeometry() {
    if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
    if (pointVao_) glDeleteVertexArrays(1, &pointVao_);
    if (pointVbo_) glDeleteBuffers(1, &pointVbo_);
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
    if (identityVbo_) glDeleteBuffers(1, &identityVbo_);
}

void FrameGeometry::upload(const BuiltFrame& f) {
    for (const DrawGroup& g : f.groups) gpuMeshOf(*g.mesh);
    // The meshes drawn in place read their instance from an array as the
    // moving ones do, not from the context's values: llvmpipe compiles the
    // vertex stage of a program again for each way its attributes are fed,
    // and the shadow pass draws both kinds with one program.
    auto inPlace = [&](BakedMesh& mesh) {
        // The vertex array keeps its instance pointers, so a cell listed for both the view and the
        // shadows is set up only the first time.
        if (mesh.gpu) return;
        gpuMeshOf(mesh).readInstanceFrom(identityVbo_);
    };
    for (BakedMesh* c : f.cells) inPlace(*c);
    for (BakedMesh* c : f.shadowCells) inPlace(*c);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(f.instances.size() * sizeof(float)),
                 f.instances.data(), GL_STREAM_DRAW);
    // An empty batch leaves the previous geometry in merged_, so whether to draw it has to be
    // decided from the frame's own indices.
    if (!f.merged.indices.empty()) {
        // This has to be asked before the upload, which creates the vertex array. Later uploads
        // keep the array and with it the identity instance.
        const bool made = merged_.made();
        merged_.upload(f.merged.vertices, f.merged.indices, GL_STREAM_DRAW);
        if (!made) merged_.readInstanceFrom(identityVbo_);
    }
}

void FrameGeometry::bindPoints(const std::vector<float>& data) {
    glBindVertexArray(pointVao_);
    glBindBuffer(GL_ARRAY_BUFFER, pointVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(),
                 GL_STREAM_DRAW);
}

}  // namespace busline
