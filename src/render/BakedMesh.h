#pragma once
// Meshes as the renderer draws them, made on the CPU: the model's triangles
// coloured by their materials, corners shared, opaque triangles before the
// see-through ones. The GPU's copy is made by the GL side (GpuMesh.h) and
// owned here, so it goes with the mesh.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace busline {

struct MeshGeometry;

// A vertex: position, colour and alpha, material (pattern, emissive, pattern
// scale, pattern glow or, negative, the glow at night), pattern colour, and
// the pattern's position (the object's own, scaled as the object is). The
// colours are bytes and the material half floats, as the lit shader reads
// them: 40 bytes where floats took 68, the CPU's copy until the upload and the
// GPU's after it. Positions stay floats: the street's are hundreds of metres
// out, and patterns repeat many times over an object.
struct Vertex {
    glm::vec3 pos;
    uint8_t color[4];
    uint16_t mat[4];      // half floats
    uint8_t patColor[4];  // the fourth byte unused
    glm::vec3 patPos;
};
static_assert(sizeof(Vertex) == 40, "corners are told apart by their bytes: no padding");
// An instance of a moving mesh: its model matrix (four columns) and its
// texture offset (xy).
constexpr int kFloatsPerInstance = 20;

// A pattern's bit in a draw's set of patterns; no pattern needs none.
unsigned patternBit(int pattern);
// Static batches are split by how costly their patterns are to shade, so that
// each draw's shader holds only the patterns it needs.
int patternFamily(int pattern);
// The patterns a draw's shader is compiled with for a draw of `patterns`:
// the cheap repeating ones always go together, with noise. Each is a few
// operations a pixel, while each program the driver compiles holds a megabyte
// and more, so the mixes of them the street's cells and the cars happen to
// hold share one.
unsigned programPatterns(unsigned patterns);

// Writes a model's parts as vertices with `materials` in its slots, placed by
// `world` (or left in place) with patterns scaled by `scale`; `list(pattern,
// transparent)` names the vertex list each part goes to.
void bakeParts(const MeshGeometry& g, const std::vector<std::string>& materials,
               const glm::mat4* world, const glm::vec3& scale,
               const std::function<std::vector<Vertex>&(int pattern, bool transparent)>& list);

// A mesh's triangles as corner numbers: sixteen bits each while the mesh has
// fewer than 65536 corners, as most have, else thirty-two. A cell's copy stays
// on the CPU until the cell is first drawn, and the small moving meshes' for
// good, so half the bytes is memory the game holds the whole drive.
class MeshIndices {
public:
    // Takes `wide`, the triangles of a mesh of `corners` corners.
    void assign(std::vector<uint32_t>&& wide, size_t corners);
    // Lets go of the memory.
    void release();
    size_t size() const { return isShort() ? short_.size() : wide_.size(); }
    bool empty() const { return size() == 0; }
    uint32_t operator[](size_t i) const { return isShort() ? short_[i] : wide_[i]; }
    // The largest sixteen-bit index restarts the strip in WebGL 2, always:
    // a mesh that may name it keeps thirty-two bits.
    static bool fitsShort(size_t corners) { return corners < 65536; }
    bool isShort() const { return short_.size() || wide_.empty(); }
    const std::vector<uint16_t>& shortIndices() const { return short_; }
    const std::vector<uint32_t>& wideIndices() const { return wide_; }

private:
    std::vector<uint16_t> short_;
    std::vector<uint32_t> wide_;
};

struct GpuCopy {
    virtual ~GpuCopy() = default;
};

struct BakedMesh {
    std::vector<Vertex> vertices;
    MeshIndices indices;              // triangles, the opaque ones first
    int opaque = 0, transparent = 0;  // indices of each
    glm::vec3 bmin{0.f}, bmax{0.f};
    unsigned patterns = 0;  // the patterns its parts use, one bit each
    // Kept on the CPU after the upload: small moving meshes are copied into
    // the frame's merged batch.
    bool keepOnCpu = false;
    std::unique_ptr<GpuCopy> gpu;

    // From triangle lists, opaque and see-through.
    void fill(const std::vector<Vertex>& opaqueSoup, const std::vector<Vertex>& transparentSoup);
};

}  // namespace busline
