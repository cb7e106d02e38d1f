#pragma once
// The frame's passes, each a function over a built frame (FrameBuilder.h):
// the sun's shadow maps, the light grid, the main pass (opaque, sky,
// see-through, glows), falling rain and snow, and debug lines. They draw with
// the renderer's GPU resources and count what they draw.
#include <cstdint>

namespace busline {

class FrameGeometry;
class RenderTargets;
class Scene;
struct BuiltFrame;
struct RenderStats;
struct ShaderPrograms;

struct PassContext {
    ShaderPrograms& programs;
    RenderTargets& targets;
    FrameGeometry& geometry;
    RenderStats& stats;
    uint64_t frame;           // the frame's number: uniforms are set once a frame
    int queuedTriangles = 0;  // work not yet handed to the rasteriser
};

// A software rasteriser starts drawing a batch of work only once it is flushed,
// and it prepares the next batch (vertices, binning) on the caller's thread:
// handing a pass over in parts lets both run at once. It also bounds the
// memory a batch's binned triangles take, which the heap keeps once it has
// grown for them. Each hand-over costs the rasteriser a reload of the target's
// tiles, so the parts are large. A GPU driver treats the flushes as hints.
constexpr int kHandOverTriangles = 8000;
void handOver(PassContext& ctx);
// Counts `triangles` drawn, handing the work over once a part's worth is queued.
void queueTriangles(PassContext& ctx, int triangles);

// Shadow pass: the street's cached map when it is stale, the moving casters' map.
void drawShadowMaps(const BuiltFrame& f, PassContext& ctx);

// Light-grid pass: which lamps reach each tile of the ground, for the lit shader.
void uploadLightGrid(const BuiltFrame& f, PassContext& ctx);

// Main pass, in this order.
void beginScene(const BuiltFrame& f, PassContext& ctx);  // clears to the horizon colour
void drawOpaque(const BuiltFrame& f, PassContext& ctx);
void drawSky(const BuiltFrame& f, PassContext& ctx);
void beginSeeThrough(PassContext& ctx);
void drawTransparent(const BuiltFrame& f, PassContext& ctx);
void drawGlows(const BuiltFrame& f, PassContext& ctx);
void endScene(PassContext& ctx);

// Particle pass: rain streaks and snow flakes, see-through, inside the main pass.
void drawParticles(const BuiltFrame& f, PassContext& ctx, double time);

// Debug pass: collider shapes as the physics sees them and the game's debug lines.
void drawDebug(const BuiltFrame& f, const Scene& scene, PassContext& ctx);

}  // namespace busline
