#include "render/BakedMesh.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <unordered_map>

#include <glm/gtc/packing.hpp>

#include "platform/graphics/MeshGeometry.h"
#include "render/MaterialLibrary.h"

namespace busline {

namespace {
// Shares the corners triangles have in common (same place, same look): the
// vertex stage then runs once per corner, not three times per triangle.
void shareCorners(const std::vector<Vertex>& soup, std::vector<Vertex>& vertices,
                  std::vector<uint32_t>& indices,
                  std::unordered_map<std::string_view, uint32_t>& seen) {
    for (const Vertex& v : soup) {
        const std::string_view key(reinterpret_cast<const char*>(&v), sizeof(Vertex));
        auto [it, added] = seen.emplace(key, uint32_t(vertices.size()));
        if (added) vertices.push_back(v);
        indices.push_back(it->second);
    }
}

uint8_t unorm8(float x) {
    return uint8_t(std::lround(std::clamp(x, 0.f, 1.f) * 255.f));
}

Vertex makeVertex(const glm::vec3& pos, const glm::vec4& color, const glm::vec4& mat,
                  const glm::vec3& patColor, const glm::vec3& patPos) {
    Vertex v;
    v.pos = pos;
    for (int i = 0; i < 4; ++i) {
        v.color[i] = unorm8(color[i]);
        v.mat[i] = glm::packHalf1x16(mat[i]);
    }
    for (int i = 0; i < 3; ++i) v.patColor[i] = unorm8(patColor[i]);
    v.patColor[3] = 0;
    v.patPos = patPos;
    return v;
}
}  // namespace

unsigned patternBit(int pattern) {
    return pattern > 0 ? 1u << pattern : 0u;
}

int patternFamily(int pattern) {
    switch (Pattern(pattern)) {
        case Pattern::None:
            return 0;
        case Pattern::Noise:
            return 1;
        case Pattern::Windows:
            return 2;
        case Pattern::Water:
            return 3;
        default:
            return 4;  // the cheap repeating ones: stripes, tiles, bricks...
    }
}

unsigned programPatterns(unsigned patterns) {
    static const unsigned cheap = [] {
        unsigned bits = 0;
        for (int p = 1; p <= int(Pattern::Planks); ++p)
            if (patternFamily(p) == patternFamily(int(Pattern::Stripes))) bits |= patternBit(p);
        return bits;
    }();
    // Noise goes with them: the cars and the looks drawn instanced hold noise
    // and cheap patterns both, and the street's cheap cells then share their
    // program. The roads and the grass, most of the picture, keep noise alone.
    const unsigned noise = patternBit(int(Pattern::Noise));
    return patterns & cheap ? patterns | cheap | noise : patterns;
}

void bakeParts(const MeshGeometry& g, const std::vector<std::string>& materials,
               const glm::mat4* world, const glm::vec3& scale,
               const std::function<std::vector<Vertex>&(int pattern, bool transparent)>& list) {
    MaterialLibrary& lib = MaterialLibrary::instance();
    for (const MeshPart& part : g.parts) {
        glm::vec4 color(part.color, 1.f);
        glm::vec4 mat(0.f, part.emissive, 1.f, 0.f);
        glm::vec3 patColor = part.color;
        const bool hasSlot = part.slot >= 0 && size_t(part.slot) < materials.size() &&
                             materials[size_t(part.slot)] != "Default" &&
                             !materials[size_t(part.slot)].empty();
        if (hasSlot) {
            const Material& m = lib.get(materials[size_t(part.slot)]);
            color = m.color;
            // A glow at night takes the pattern glow's place, as a negative
            // number: no material needs both.
            mat = glm::vec4(float(int(m.pattern)), std::max(m.emissive, part.emissive),
                            m.patternScale, m.nightGlow > 0.f ? -m.nightGlow : m.patternGlow);
            patColor = m.patternColor;
        }
        std::vector<Vertex>& out = list(int(mat.x), color.a < 0.99f);
        for (const glm::vec3& p : part.positions) {
            const glm::vec3 w = world ? glm::vec3(*world * glm::vec4(p, 1.f)) : p;
            out.push_back(makeVertex(w, color, mat, patColor, p * scale));
        }
    }
}

void MeshIndices::assign(std::vector<uint32_t>&& wide, size_t corners) {
    release();
    if (fitsShort(corners))
        short_.assign(wide.begin(), wide.end());
    else
        wide_ = std::move(wide);
    wide = {};
}

void MeshIndices::release() {
    short_ = {};
    wide_ = {};
}

void BakedMesh::fill(const std::vector<Vertex>& opaqueSoup,
                     const std::vector<Vertex>& transparentSoup) {
    vertices.clear();
    std::vector<uint32_t> wide;
    wide.reserve(opaqueSoup.size() + transparentSoup.size());
    std::unordered_map<std::string_view, uint32_t> seen;
    shareCorners(opaqueSoup, vertices, wide, seen);
    opaque = int(wide.size());
    shareCorners(transparentSoup, vertices, wide, seen);
    transparent = int(wide.size()) - opaque;
    // Grown as corners came, the array holds up to twice what it needs, and
    // a cell out of view keeps it until it is first drawn.
    vertices.shrink_to_fit();
    indices.assign(std::move(wide), vertices.size());
}

}  // namespace busline
