#pragma once
// The CPU half of a frame, without GL: what the main camera sees, which lamps
// light it, where the sun's shadow maps lie, and every draw, culled, batched
// and sorted. It keeps what it learnt from the render world between frames:
// the street merged into static cells, the moving meshes' looks, the place of
// the cached shadow map. The passes (RenderPasses.h) turn a built frame into
// draws.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/graphics/RenderWorld.h"
#include "render/BakedMesh.h"
#include "render/MaterialLibrary.h"
#include "render/Quality.h"

namespace busline {

class MeshRenderer;
struct Planes;

constexpr int kMaxPointLights = 64;  // in the shader, the first a blank one
constexpr int kLightGridSize = 128;  // tiles a side
constexpr int kLightGridTaps = 4;    // lamps a tile
constexpr int kMaxFrameLights = 256;
constexpr float kCellSize = 96.f;
// Moving meshes this small are merged into one batch rather than drawn each.
constexpr int kMergedMeshVertices = 600;

// A grid over the ground around the camera naming the few lamps that reach
// each tile: a pixel pays for those few, not for every lamp in its draw.
struct LightGrid {
    glm::vec3 origin{0.f, 0.f, 1.f};  // x, z of the grid's corner, tiles per metre
    int taps = 0;                     // the most lamps any tile names
    std::vector<uint8_t> texels;      // four lamp numbers a tile, 0 for none
    std::vector<glm::vec4> pos;       // xyz, 1 / range; the first lights nothing
    std::vector<glm::vec4> color;
};

// Moving meshes of one look, drawn instanced: instances [first, first+count)
// are in view, [shadowFirst, shadowFirst+shadowCount) cast a shadow into it.
struct DrawGroup {
    BakedMesh* mesh = nullptr;
    size_t first = 0, count = 0, shadowFirst = 0, shadowCount = 0;
};

// Small moving meshes moved into place on the CPU and drawn together. Its
// indices run [in view, no shadow][in view, shadow][shadow only][see-through].
struct MergedBatch {
    int opaque = 0, shadowFirst = 0, shadowCount = 0, transparentFirst = 0, transparent = 0;
    unsigned patterns = 0;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
};

struct ParticleDraw {
    bool snow = false;
    int count = 0;
    glm::vec3 area{1.f};
    float speed = 0.f, wind = 0.f;
};

struct BuiltFrame {
    // The view.
    glm::mat4 view{1.f}, proj{1.f}, viewProj{1.f};
    glm::vec3 camPos{0.f}, camForward{0, 0, 1};
    float farClip = 300.f, fov = 60.f;

    // Light and sky.
    glm::vec3 sunDir{0, -1, 0}, sunColor{1.f}, ambient{0.4f};
    SkyGradient sky;
    float fogDensity = 0.f;
    glm::vec3 fogColor{0.7f};
    bool skyAmbient = true;
    float night = 0.f;  // 1 while the lamps are lit: windows glow
    glm::vec3 nightColor{1.f, 0.84f, 0.52f};
    // The lamps in reach, nearest first; a colour's w is 1 for a lamp seen
    // as a glow, 0 for one that only lights.
    std::vector<glm::vec4> pointPos, pointColor;
    LightGrid grid;
    std::vector<float> glows;  // a point sprite a lamp: xyz, size, rgb, strength

    // The sun's shadows: a cached map of the street, drawn again only when
    // stale, and a map of the moving casters drawn every frame.
    bool shadows = false;
    uint32_t shadowFilter = 0;                 // 0 none, 1 one tap, 2 four taps
    int shadowSize = 0, staticShadowSize = 0;  // the maps' texels a side
    glm::mat4 lightViewProj{1.f}, dynLightViewProj{1.f};
    float shadowTexel = 0.f, dynShadowTexel = 0.f;
    // The static map's texture space to the moving map's: q = p * scale + offset.
    glm::vec3 dynScale{1.f}, dynOffset{0.f};
    bool redrawStaticShadows = false;
    std::vector<BakedMesh*> shadowCells;  // the static cells in the cached map, when redrawn
    // With one shadow map (FrameBuilder::setOneShadowMap) the moving casters
    // are drawn over a copy of the street's map, placed as it is
    // (dynLightViewProj is lightViewProj): the copy is made whole, or only
    // where last frame's casters were, texel rectangles (x, y, width, height).
    bool oneShadowMap = false;
    bool copyWholeShadowMap = false;
    std::vector<glm::ivec4> shadowCopies;

    // The draws.
    std::vector<BakedMesh*> cells;  // static cells in view, nearest first
    std::vector<DrawGroup> groups;
    std::vector<float> instances;  // kFloatsPerInstance a moving mesh
    MergedBatch merged;
    std::vector<ParticleDraw> particles;

    int dynamicObjects = 0;  // moving meshes drawn or casting
};

class FrameBuilder {
public:
    FrameBuilder();
    ~FrameBuilder();
    FrameBuilder(const FrameBuilder&) = delete;
    FrameBuilder& operator=(const FrameBuilder&) = delete;

    // Takes the render world's changes and builds the frame for an output of
    // this size at this quality level. The frame stays valid until the next call.
    const BuiltFrame& build(RenderWorld& world, int width, int height, int quality);
    const BuiltFrame& frame() const { return frame_; }

    // Off, every moving mesh in view is drawn in full: none is left out as
    // hidden behind an occluder or too small to see, none is drawn coarser.
    void setSparing(bool on) { sparing_ = on; }
    // On, a pixel looks its shadow up in one map, not two: the moving
    // casters are drawn each frame into a copy of the street's cached map
    // rather than into a map of their own. A renderer that draws on the
    // processor pays for each lookup in every pixel.
    void setOneShadowMap(bool on);

    // Facts for tests.
    const std::vector<std::unique_ptr<BakedMesh>>& staticCells() const { return cells_; }
    size_t occluderCount() const { return occluders_.size(); }
    // Moving meshes in view left out as hidden, drawn coarse or drawn flat
    // (a figure's parts drawn as their stand-in count once), last frame.
    int hiddenLastFrame() const { return hidden_; }
    int coarseLastFrame() const { return coarse_; }
    int flatLastFrame() const { return flat_; }
    uint64_t staticGeneration() const { return staticGeneration_; }
    size_t cachedLooks() const { return meshes_.size(); }

private:
    struct MeshState;
    void sync(RenderWorld& world);
    // Detail: 0 in full, 1 coarse, 2 flat.
    BakedMesh* look(const MeshRenderer& r, const glm::vec3& scale, int detail = 0);
    bool standInFar(RenderHandle h, const RenderWorld& world);
    void pickOccluders(const Planes& frustum);
    bool occluded(const glm::vec3& centre, float radius, MeshState& state) const;
    void rebuildStatics(const RenderWorld& world);
    void buildView(const RenderWorld& world, float aspect, const QualityPreset& q);
    void buildLights(const RenderWorld& world);
    void buildMeshes(const RenderWorld& world);
    void placeStaticShadows(const QualityPreset& q);
    void markCaster(const glm::vec3& centre, float radius);
    void planShadowCopies();
    void buildShadows();
    void buildLightGrid();
    void buildGlows();
    void buildParticles(const RenderWorld& world);

    BuiltFrame frame_;
    const uint64_t reader_ = RenderWorld::newReader();
    RenderWorld::Changes changes_;
    std::vector<MeshState> states_;  // by render-world handle
    uint64_t worldGeneration_ = ~uint64_t(0);
    bool staticsChanged_ = true;
    uint64_t staticGeneration_ = 0;  // bumped by each rebuild of the static cells
    std::vector<std::unique_ptr<BakedMesh>> cells_;
    // Solid boxes of the street, in their own space, and the few that may
    // hide something this frame, nearest and largest first.
    struct Occluder {
        glm::mat4 toLocal;
        glm::vec3 bmin, bmax, centre;
        float radius;
    };
    struct Screen {
        const Occluder* box;
        glm::vec3 eye;  // the camera in the box's space
        float nearest;  // how near the camera the box comes
    };
    std::vector<Occluder> occluders_;
    std::vector<Screen> screens_;
    bool sparing_ = true;
    int height_ = 1;
    float pixelsPerUnit_ = 0.f;  // a unit's size on screen at unit distance
    int hidden_ = 0, coarse_ = 0, flat_ = 0;
    uint32_t frameNumber_ = 0;

    // Moving meshes' looks, keyed by what they look like, not by object: they
    // outlive scenes.
    std::unordered_map<std::string, std::unique_ptr<BakedMesh>> meshes_;

    // The cached shadow map's place.
    int shadowSize_ = 0;
    bool staticShadowValid_ = false;
    uint64_t staticShadowBuiltFor_ = ~uint64_t(0);
    glm::vec3 staticShadowCentre_{0.f}, staticShadowSun_{0.f};
    glm::mat4 staticLightViewProj_{1.f};
    float staticShadowHalf_ = 1.f;  // half the side of the ground it covers
    // With one shadow map: which tiles of it this frame's moving casters
    // cover, and last frame's, which the copy of the street's map restores.
    bool oneShadowMap_ = false;
    std::vector<uint8_t> castTiles_, castTilesBefore_;

    // Scratch kept between frames.
    struct Member {
        glm::vec2 offset;
        glm::mat4 world;
        bool inView, casts;
    };
    struct Merged {
        const BakedMesh* mesh;
        glm::mat4 world;
    };
    std::unordered_map<const BakedMesh*, size_t> groupOf_;
    std::vector<std::vector<Member>> members_;
    std::vector<Merged> mergeNoCast_, mergeCast_, mergeShadowOnly_, mergeTransparent_;
    std::vector<uint8_t> gridUse_;
};

}  // namespace busline
