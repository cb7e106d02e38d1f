#include "render/FrameBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/graphics/Graphics.h"
#include "platform/graphics/ModelLibrary.h"
#include "platform/graphics/ParticleEffect.h"

namespace busline {

struct Planes {
    std::array<glm::vec4, 6> p;
    explicit Planes(const glm::mat4& m) {
        const glm::mat4 t = glm::transpose(m);
        p = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    }
    bool visible(const glm::vec3& mn, const glm::vec3& mx) const {
        for (auto& pl : p) {
            const glm::vec3 v(pl.x > 0 ? mx.x : mn.x, pl.y > 0 ? mx.y : mn.y,
                              pl.z > 0 ? mx.z : mn.z);
            if (glm::dot(glm::vec3(pl), v) + pl.w < 0) return false;
        }
        return true;
    }
};

namespace {

// A moving mesh whose bounds' radius spans fewer pixels than this is drawn
// coarse, fewer than the next flat, and one under a pixel not at all. One
// drawn coarser goes back only once it is this much larger again, so that a
// mesh at the boundary does not flicker between looks.
constexpr float kCoarsePixels = 10.f;
constexpr float kFlatPixels = 6.f;
constexpr float kFinerAgain = 1.25f;
constexpr float kUnseenPixels = 0.6f;
// The occluders tried against each moving mesh in view.
constexpr size_t kScreens = 24;
// The one shadow map's tiles a side, by which the copy of the street's map is
// made again where moving casters were.
constexpr int kShadowTiles = 32;

// Whether the segment from `a` to `b` meets the box.
bool segmentMeetsBox(const glm::vec3& a, const glm::vec3& b, const glm::vec3& mn,
                     const glm::vec3& mx) {
    float t0 = 0.f, t1 = 1.f;
    const glm::vec3 d = b - a;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-7f) {
            if (a[i] < mn[i] || a[i] > mx[i]) return false;
            continue;
        }
        float n = (mn[i] - a[i]) / d[i], f = (mx[i] - a[i]) / d[i];
        if (n > f) std::swap(n, f);
        t0 = std::max(t0, n);
        t1 = std::min(t1, f);
        if (t0 > t1) return false;
    }
    return true;
}

// At level 0 the 3D image is drawn smaller and stretched: on a software
// rasteriser the pixels are most of a frame's cost.
const QualityPreset kPresets[6] = {
    {0, 0.f, 1, 150.f, 0.6f},    {1024, 45.f, 1, 220.f, 1.f},  {1536, 60.f, 1, 320.f, 1.f},
    {2048, 80.f, 4, 500.f, 1.f}, {2048, 110.f, 4, 800.f, 1.f}, {4096, 150.f, 8, 1500.f, 1.f},
};

// The world is seen with +x to the right when looking along +z; glm's lookAt
// is right-handed, so the view mirrors x.
glm::mat4 viewMatrix(const glm::vec3& eye, const glm::vec3& forward, const glm::vec3& up) {
    return glm::scale(glm::mat4(1.f), glm::vec3(-1.f, 1.f, 1.f)) *
           glm::lookAt(eye, eye + forward, up);
}

glm::vec3 lightColor(const Light& l) {
    return glm::vec3(l.color) * l.intensity;
}

glm::vec3 lightUp(const glm::vec3& sunDir) {
    return std::abs(sunDir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
}

// The sun's view of the square of half-size `half` around `at`, for a map of
// `size` texels a side.
glm::mat4 lightViewProj(const glm::vec3& sunDir, const glm::vec3& at, float half, int size) {
    glm::mat4 lview = glm::lookAt(at - sunDir * 300.f, at, lightUp(sunDir));
    // Snap to whole texels so the shadows do not crawl as the camera moves.
    const float texel = 2.f * half / float(size);
    const glm::vec4 origin = lview * glm::vec4(0, 0, 0, 1);
    lview[3].x -= std::fmod(origin.x, texel);
    lview[3].y -= std::fmod(origin.y, texel);
    return glm::ortho(-half, half, -half, half, 1.f, 700.f) * lview;
}

// Where the moving casters' map is centred: ahead of the camera.
glm::vec3 shadowCentre(const BuiltFrame& f, const QualityPreset& q) {
    return f.camPos + glm::normalize(glm::vec3(f.camForward.x, 0.f, f.camForward.z) + 1e-4f) *
                          q.shadowDistance * 0.5f;
}

// The detail a mesh `pixels` in radius on screen is drawn at, `was` last time.
int detailFor(float pixels, int was) {
    const int coarser = pixels < kFlatPixels ? 2 : pixels < kCoarsePixels ? 1 : 0;
    const int finer = pixels < kFlatPixels * kFinerAgain     ? 2
                      : pixels < kCoarsePixels * kFinerAgain ? 1
                                                             : 0;
    return std::clamp(was, coarser, finer);
}

// A flat stand-in's placing: upright on the mesh's foot, turned square to
// the line of sight, as wide as the mesh's outline seen from there.
glm::mat4 flatWorld(const glm::mat4& model, const BakedMesh& full, const glm::vec3& eye) {
    const glm::vec3 centre = (full.bmin + full.bmax) * 0.5f;
    const glm::vec3 foot(model * glm::vec4(centre.x, 0.f, centre.z, 1.f));
    glm::vec3 along(foot.x - eye.x, 0.f, foot.z - eye.z);
    along = glm::length(along) > 1e-4f ? glm::normalize(along) : glm::vec3(0, 0, 1);
    const glm::vec3 across = glm::cross(glm::vec3(0, 1, 0), along);
    const glm::vec3 extent = full.bmax - full.bmin;
    const float width = std::abs(glm::dot(across, glm::vec3(model[0]))) * extent.x +
                        std::abs(glm::dot(across, glm::vec3(model[2]))) * extent.z;
    glm::mat4 m(1.f);
    m[0] = glm::vec4(across * std::max(width, 1e-3f), 0.f);
    m[1] = glm::vec4(0.f, glm::length(glm::vec3(model[1])), 0.f, 0.f);
    m[2] = glm::vec4(along, 0.f);
    m[3] = glm::vec4(foot, 1.f);
    return m;
}

// The look a moving mesh is cached by: meshes that look alike share one.
std::string lookKey(const MeshRenderer& r, const glm::vec3& s) {
    std::string key = r.mesh();
    char buf[96];
    std::snprintf(buf, sizeof buf, "|%.3f,%.3f,%.3f|%.2f,%.2f,%.2f", r.meshSize().x, r.meshSize().y,
                  r.meshSize().z, s.x, s.y, s.z);
    key += buf;
    for (auto& m : r.materials()) key += "|" + m;
    return key;
}

// Empties the frame for the next, keeping its big arrays' memory.
void reset(BuiltFrame& f) {
    BuiltFrame next;
    auto keep = [](auto& from, auto& to) {
        from.clear();
        to.swap(from);
    };
    keep(f.instances, next.instances);
    keep(f.merged.vertices, next.merged.vertices);
    keep(f.merged.indices, next.merged.indices);
    keep(f.grid.texels, next.grid.texels);
    keep(f.groups, next.groups);
    keep(f.cells, next.cells);
    f = std::move(next);
}

}  // namespace

const QualityPreset& qualityPreset(int level) {
    return kPresets[std::clamp(level, 0, 5)];
}

int staticShadowMapSize(int shadowResolution) {
    return std::min(4096, (shadowResolution * 4 / 3 + 63) / 64 * 64);
}

struct FrameBuilder::MeshState {
    bool inStatics = false;     // merged into the static cells
    BakedMesh* mesh = nullptr;  // a moving one's look; null until looked up
    glm::vec3 meshScale{0.f};   // the scale its look was looked up for
    glm::vec2 offset{0.f};
    BakedMesh* coarse = nullptr;  // its coarse look, when it has one
    BakedMesh* flat = nullptr;    // its flat look, when it has one
    bool coarseLooked = false, flatLooked = false;
    uint8_t detail = 0;       // drawn at last: 0 in full, 1 coarse, 2 flat
    bool far = false;         // a stand-in: its figure drawn as it
    uint32_t farFrame = ~0u;  // the frame `far` was decided in
    uint32_t hider = ~0u;     // the screen that hid it last, tried first
};

FrameBuilder::FrameBuilder() = default;
FrameBuilder::~FrameBuilder() = default;

const BuiltFrame& FrameBuilder::build(RenderWorld& world, int width, int height, int quality) {
    sync(world);
    // A long run that keeps swapping materials must not grow the cache forever;
    // it is emptied only between frames, while no frame holds one of its meshes.
    if (meshes_.size() > 2048) {
        meshes_.clear();
        for (MeshState& s : states_)
            s.mesh = s.coarse = s.flat = nullptr, s.coarseLooked = s.flatLooked = false;
    }
    reset(frame_);
    const QualityPreset& q = qualityPreset(quality);
    if (q.shadowResolution != shadowSize_) {
        shadowSize_ = q.shadowResolution;
        staticShadowValid_ = false;
    }
    height_ = std::max(height, 1);
    buildView(world, float(width) / float(height), q);
    buildLights(world);
    BuiltFrame& f = frame_;
    // Shadows from the sun over the area in front of the camera: the moving
    // casters' map is placed first, so those that cannot reach it are skipped.
    f.shadows = shadowSize_ > 0 && glm::length(f.sunColor) > 0.05f && f.sunDir.y < -0.05f;
    f.shadowFilter = !f.shadows ? 0 : quality >= 4 ? 2 : 1;
    if (f.shadows)
        f.dynLightViewProj =
            lightViewProj(f.sunDir, shadowCentre(f, q), q.shadowDistance, shadowSize_);
    // The street first: its solid boxes hide moving meshes.
    if (staticsChanged_) {
        staticsChanged_ = false;
        rebuildStatics(world);
    }
    if (f.shadows) {
        placeStaticShadows(q);
        if (oneShadowMap_) {
            f.oneShadowMap = true;
            f.dynLightViewProj = staticLightViewProj_;
            castTiles_.assign(size_t(kShadowTiles) * kShadowTiles, 0);
        }
    }
    buildMeshes(world);
    // Static cells in view, nearest first: the near streets hide most of what
    // is behind them, and a hidden pixel is never shaded.
    const Planes frustum(f.viewProj);
    for (auto& c : cells_) {
        const glm::vec3 centre = (c->bmin + c->bmax) * 0.5f;
        const float radius = glm::length(c->bmax - c->bmin) * 0.5f;
        if (glm::length(centre - f.camPos) - radius > f.farClip) continue;
        if (frustum.visible(c->bmin, c->bmax)) f.cells.push_back(c.get());
    }
    auto cellDistance = [&](const BakedMesh* c) {
        const glm::vec3 d = f.camPos - glm::clamp(f.camPos, c->bmin, c->bmax);
        return glm::dot(d, d);
    };
    std::sort(f.cells.begin(), f.cells.end(), [&](const BakedMesh* a, const BakedMesh* b) {
        return cellDistance(a) < cellDistance(b);
    });
    if (f.shadows) buildShadows();
    buildLightGrid();
    buildGlows();
    buildParticles(world);
    return f;
}

void FrameBuilder::sync(RenderWorld& world) {
    world.takeChanges(reader_, changes_);
    if (world.generation() != worldGeneration_) {
        // A new scene: its street is batched afresh and its shadows drawn anew.
        worldGeneration_ = world.generation();
        staticShadowValid_ = false;
        staticsChanged_ = true;
    }
    states_.resize(world.slotCount());
    auto read = [&](RenderHandle h, uint8_t what) {
        MeshState& s = states_[h];
        const RenderWorld::Item& item = world.item(h);
        if (what & (RenderChange::Added | RenderChange::Removed)) {
            if (s.inStatics) staticsChanged_ = true;
            s = {};
        }
        if (!item.component || item.kind != RenderKind::Mesh) return;
        const auto& r = world.component<MeshRenderer>(h);
        s.offset = r.textureOffset();
        // A renderer whose pattern moves cannot be merged into the street.
        const bool inStatics = r.isStatic() && s.offset == glm::vec2(0.f);
        if (inStatics != s.inStatics ||
            (inStatics && (what & (RenderChange::Look | RenderChange::Moved))))
            staticsChanged_ = true;
        s.inStatics = inStatics;
        if ((what & RenderChange::Look) || item.scale != s.meshScale)
            s.mesh = s.coarse = s.flat = nullptr, s.coarseLooked = s.flatLooked = false;
    };
    if (changes_.full) {
        // Another world, or one another reader has read: nothing known holds.
        staticsChanged_ = true;
        staticShadowValid_ = false;
        states_.assign(world.slotCount(), {});
        for (RenderHandle h : world.handles(RenderKind::Mesh)) read(h, RenderChange::Added);
    } else {
        for (const RenderWorld::Change& c : changes_.list) read(c.handle, c.what);
    }
}

BakedMesh* FrameBuilder::look(const MeshRenderer& r, const glm::vec3& scale, int detail) {
    const std::string key = lookKey(r, scale) + (detail == 1   ? "|coarse"
                                                 : detail == 2 ? "|flat"
                                                               : "");
    auto it = meshes_.find(key);
    if (it != meshes_.end()) return it->second.get();
    const ModelLibrary& library = ModelLibrary::instance();
    const MeshGeometry g = detail == 2 ? library.buildFlat(r.mesh(), r.meshSize())
                                       : library.build(r.mesh(), r.meshSize(), detail == 1);
    std::vector<Vertex> o, t;
    auto mesh = std::make_unique<BakedMesh>();
    bakeParts(g, r.materials(), nullptr, scale,
              [&](int pattern, bool transparent) -> std::vector<Vertex>& {
                  mesh->patterns |= patternBit(pattern);
                  return transparent ? t : o;
              });
    mesh->fill(o, t);
    mesh->keepOnCpu = mesh->opaque + mesh->transparent <= kMergedMeshVertices;
    mesh->bmin = g.boundsMin;
    mesh->bmax = g.boundsMax;
    BakedMesh* raw = mesh.get();
    meshes_[key] = std::move(mesh);
    return raw;
}

void FrameBuilder::rebuildStatics(const RenderWorld& world) {
    cells_.clear();
    occluders_.clear();
    ++staticGeneration_;
    struct Build {
        std::vector<Vertex> o, t;
        glm::vec3 bmin{1e30f}, bmax{-1e30f};
        unsigned patterns = 0;
    };
    std::map<std::pair<int64_t, int>, Build> builds;  // by cell, then pattern family
    std::vector<Build*> touched;
    for (RenderHandle h : world.handles(RenderKind::Mesh)) {
        if (!states_[h].inStatics) continue;
        const auto& r = world.component<MeshRenderer>(h);
        const RenderWorld::Item& item = world.item(h);
        const MeshGeometry g = ModelLibrary::instance().build(r.mesh(), r.meshSize());
        glm::vec3 mn(1e30f), mx(-1e30f);
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 c((i & 1) ? g.boundsMax.x : g.boundsMin.x,
                              (i & 2) ? g.boundsMax.y : g.boundsMin.y,
                              (i & 4) ? g.boundsMax.z : g.boundsMin.z);
            const glm::vec3 w(item.world * glm::vec4(c, 1.f));
            mn = glm::min(mn, w), mx = glm::max(mx, w);
        }
        const glm::vec3 centre = (mn + mx) * 0.5f;
        if (r.occluder() && g.boundsMin.x < g.boundsMax.x)
            occluders_.push_back({glm::inverse(item.world), g.boundsMin, g.boundsMax, centre,
                                  glm::length(mx - mn) * 0.5f});
        const int64_t key = (int64_t(std::floor(centre.x / kCellSize)) << 32) ^
                            (int64_t(std::floor(centre.z / kCellSize)) & 0xffffffff);
        touched.clear();
        bakeParts(g, r.materials(), &item.world, item.scale,
                  [&](int pattern, bool transparent) -> std::vector<Vertex>& {
                      Build& b = builds[{key, patternFamily(pattern)}];
                      b.patterns |= patternBit(pattern);
                      touched.push_back(&b);
                      return transparent ? b.t : b.o;
                  });
        for (Build* b : touched) b->bmin = glm::min(b->bmin, mn), b->bmax = glm::max(b->bmax, mx);
    }
    for (auto& [key, b] : builds) {
        auto cell = std::make_unique<BakedMesh>();
        cell->fill(b.o, b.t);
        cell->bmin = b.bmin;
        cell->bmax = b.bmax;
        cell->patterns = b.patterns;
        cells_.push_back(std::move(cell));
    }
}

void FrameBuilder::buildView(const RenderWorld& world, float aspect, const QualityPreset& q) {
    BuiltFrame& f = frame_;
    Camera* cam = Camera::main();
    glm::vec3 up(0, 1, 0);
    float nearClip = 0.3f;
    if (cam) {
        const RenderWorld::Item& o = world.item(cam->renderHandle());
        f.camPos = o.position;
        f.camForward = o.forward;
        up = o.up;
        f.farClip = std::max(1.f, std::min(cam->farClip, q.drawDistance));
        f.fov = cam->fieldOfView;
        nearClip = std::max(0.01f, cam->nearClip);
    } else {
        f.camPos = {0, 2, -10};
    }
    f.view = viewMatrix(f.camPos, f.camForward, up);
    f.proj = glm::perspective(glm::radians(f.fov), aspect, nearClip, f.farClip);
    f.viewProj = f.proj * f.view;

    const Material& skyMat = MaterialLibrary::instance().get(RenderSettings::skybox());
    if (skyMat.isSky) f.sky = skyMat.sky;
    // The time of day dims what the scene and the weather set.
    const Daylight& day = RenderSettings::daylight();
    f.ambient = glm::vec3(RenderSettings::ambientLight()) * day.ambient;
    f.sky.top *= day.sky;
    f.sky.horizon *= day.sky;
    f.sky.ground *= day.sky;
    // The sun's disc takes the light's hue and goes with the light.
    const float sunStrength = std::max({day.sun.r, day.sun.g, day.sun.b});
    if (sunStrength < 0.05f)
        f.sky.sunSize = 0.f;
    else
        f.sky.sun *= day.sun / sunStrength;
    f.night = day.lampsLit ? 1.f : 0.f;
    f.skyAmbient = RenderSettings::defaultReflectionMode() == ReflectionSource::Skybox;
    if (RenderSettings::fog()) {
        f.fogDensity = RenderSettings::fogDensity();
        f.fogColor = glm::vec3(RenderSettings::fogColor()) * day.sky;
    }
}

void FrameBuilder::buildLights(const RenderWorld& world) {
    BuiltFrame& f = frame_;
    bool haveSun = false;
    struct PointLight {
        glm::vec3 pos;
        float range;
        glm::vec3 color;
        float dist;
        bool glow;
    };
    std::vector<PointLight> points;
    for (RenderHandle h : world.handles(RenderKind::Light)) {
        const Light& l = world.component<Light>(h);
        const RenderWorld::Item& placed = world.item(h);
        if (l.type == LightType::Directional) {
            if (!haveSun) {
                haveSun = true;
                f.sunDir = glm::normalize(placed.forward);
                f.sunColor = lightColor(l) * RenderSettings::daylight().sun;
            }
        } else if (l.intensity > 0.f) {
            const float d = glm::length(placed.position - f.camPos);
            if (d - l.range < f.farClip)
                points.push_back(
                    {placed.position, std::max(0.1f, l.range), lightColor(l), d, l.glow});
        }
    }
    if (!haveSun) {
        f.sunDir = glm::normalize(glm::vec3(0.35f, -0.8f, 0.45f));
        f.sunColor = glm::vec3(0.9f);
    }
    std::sort(points.begin(), points.end(), [](auto& a, auto& b) { return a.dist < b.dist; });
    // Every lamp in reach is kept; each draw lights itself by the few near it.
    for (size_t i = 0; i < points.size() && i < size_t(kMaxFrameLights); ++i) {
        f.pointPos.emplace_back(points[i].pos, points[i].range);
        f.pointColor.emplace_back(points[i].color, points[i].glow ? 1.f : 0.f);
    }
}

void FrameBuilder::pickOccluders(const Planes& frustum) {
    BuiltFrame& f = frame_;
    screens_.clear();
    pixelsPerUnit_ = f.proj[1][1] * 0.5f * float(height_);
    if (!sparing_) return;
    for (const Occluder& o : occluders_) {
        const float distance = glm::length(o.centre - f.camPos);
        if (distance - o.radius > f.farClip) continue;
        if (!frustum.visible(o.centre - o.radius, o.centre + o.radius)) continue;
        // A box the camera is in, or touching, hides nothing it can tell.
        const glm::vec3 eye(o.toLocal * glm::vec4(f.camPos, 1.f));
        const glm::vec3 margin(0.05f);
        if (glm::all(glm::greaterThan(eye, o.bmin - margin)) &&
            glm::all(glm::lessThan(eye, o.bmax + margin)))
            continue;
        screens_.push_back({&o, eye, std::max(0.f, distance - o.radius)});
    }
    // The near and large hide the most.
    auto cover = [](const Screen& s) {
        return s.box->radius / std::max(s.nearest + s.box->radius, 1.f);
    };
    if (screens_.size() > kScreens) {
        std::nth_element(screens_.begin(), screens_.begin() + kScreens, screens_.end(),
                         [&](const Screen& a, const Screen& b) { return cover(a) > cover(b); });
        screens_.resize(kScreens);
    }
}

// Hidden when the box round its bounding sphere lies wholly behind one
// occluder: every corner's line of sight meets the same solid box, and what
// that box hides from a point is convex, so all between the corners is hidden too.
bool FrameBuilder::occluded(const glm::vec3& centre, float radius, MeshState& state) const {
    const glm::vec3& cam = frame_.camPos;
    const float distance = glm::length(centre - cam);
    if (distance <= radius) return false;
    auto hides = [&](const Screen& s) {
        if (s.nearest > distance + radius) return false;
        const Occluder& o = *s.box;
        if (!segmentMeetsBox(s.eye, glm::vec3(o.toLocal * glm::vec4(centre, 1.f)), o.bmin, o.bmax))
            return false;
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 corner =
                centre + glm::vec3((i & 1) ? radius : -radius, (i & 2) ? radius : -radius,
                                   (i & 4) ? radius : -radius);
            if (!segmentMeetsBox(s.eye, glm::vec3(o.toLocal * glm::vec4(corner, 1.f)), o.bmin,
                                 o.bmax))
                return false;
        }
        return true;
    };
    if (state.hider < screens_.size() && hides(screens_[state.hider])) return true;
    for (uint32_t i = 0; i < screens_.size(); ++i)
        if (i != state.hider && hides(screens_[i])) {
            state.hider = i;
            return true;
        }
    return false;
}

// Whether the stand-in's figure is far enough to be drawn as it, decided once
// a frame from the stand-in's own size on screen, the way a mesh turns flat.
bool FrameBuilder::standInFar(RenderHandle h, const RenderWorld& world) {
    if (h >= states_.size()) return false;
    MeshState& state = states_[h];
    if (state.farFrame == frameNumber_) return state.far;
    state.farFrame = frameNumber_;
    const RenderWorld::Item& placed = world.item(h);
    if (!placed.component || placed.kind != RenderKind::Mesh) return state.far = false;
    const auto& r = world.component<MeshRenderer>(h);
    if (!r.isStandIn()) return state.far = false;
    const glm::vec3 s = placed.scale;
    if (!state.mesh) {
        state.mesh = look(r, s);
        state.meshScale = s;
    }
    const BakedMesh& mesh = *state.mesh;
    const glm::vec3 c = glm::vec3(placed.world * glm::vec4((mesh.bmin + mesh.bmax) * 0.5f, 1.f));
    const float radius =
        glm::length(mesh.bmax - mesh.bmin) * 0.5f * std::max({s.x, s.y, s.z, 1e-3f});
    const float pixels = radius * pixelsPerUnit_ / std::max(glm::length(c - frame_.camPos), 1e-3f);
    state.far = pixels < (state.far ? kFlatPixels * kFinerAgain : kFlatPixels);
    return state.far;
}

void FrameBuilder::buildMeshes(const RenderWorld& world) {
    BuiltFrame& f = frame_;
    const Planes frustum(f.viewProj);
    const Planes shadowFrustum(f.dynLightViewProj);
    hidden_ = coarse_ = flat_ = 0;
    ++frameNumber_;
    pickOccluders(frustum);
    groupOf_.clear();
    for (auto& m : members_) m.clear();
    size_t groups = 0;
    for (auto* list : {&mergeNoCast_, &mergeCast_, &mergeShadowOnly_, &mergeTransparent_})
        list->clear();
    for (RenderHandle h : world.handles(RenderKind::Mesh)) {
        MeshState& state = states_[h];
        if (state.inStatics) continue;
        const RenderWorld::Item& placed = world.item(h);
        const auto& r = world.component<MeshRenderer>(h);
        const glm::vec3 s = placed.scale;
        if (!state.mesh) {
            state.mesh = look(r, s);
            state.meshScale = s;
        }
        BakedMesh* mesh = state.mesh;
        const glm::mat4& model = placed.world;
        // Cull by the transformed bounds' sphere.
        const glm::vec3 c = glm::vec3(model * glm::vec4((mesh->bmin + mesh->bmax) * 0.5f, 1.f));
        const float radius =
            glm::length(mesh->bmax - mesh->bmin) * 0.5f * std::max({s.x, s.y, s.z, 1e-3f});
        if (glm::length(c - f.camPos) - radius > f.farClip) continue;
        // Out of view it may still cast a shadow into view.
        bool inView = frustum.visible(c - radius, c + radius);
        bool casts = f.shadows && r.castShadows() && shadowFrustum.visible(c - radius, c + radius);
        if (casts && f.oneShadowMap) markCaster(c, radius);
        // A stand-in is drawn only while its figure is far, and casts nothing:
        // the figure's parts go on casting their shadows.
        glm::mat4 flatPlace;
        const glm::mat4* placeAt = &model;
        if (r.isStandIn()) {
            if (!inView || !sparing_ || !standInFar(h, world)) continue;
            if (occluded(c, radius, state)) {
                ++hidden_;
                continue;
            }
            if (!state.flatLooked) {
                state.flatLooked = true;
                if (ModelLibrary::instance().hasFlat(r.mesh())) state.flat = look(r, s, 2);
            }
            if (!state.flat) continue;
            flatPlace = flatWorld(model, *mesh, f.camPos);
            placeAt = &flatPlace;
            mesh = state.flat;
            casts = false;
            ++flat_;
        } else if (inView && sparing_) {
            // What is too small to see or hidden behind the street's solid
            // boxes is not drawn, though its shadow may be; what is small is
            // drawn coarse, and smaller still flat. A figure's part far away
            // is drawn as the figure's stand-in.
            const MeshRenderer* standIn = r.standIn();
            const RenderHandle group = standIn ? standIn->renderHandle() : kNoRenderHandle;
            const float pixels =
                radius * pixelsPerUnit_ / std::max(glm::length(c - f.camPos), 1e-3f);
            if (group != kNoRenderHandle && standInFar(group, world)) {
                inView = false;
            } else if (pixels < kUnseenPixels || occluded(c, radius, state)) {
                inView = false;
                ++hidden_;
            } else {
                state.detail = uint8_t(detailFor(pixels, state.detail));
                int detail = state.detail;
                if (detail == 2) {
                    if (!state.flatLooked) {
                        state.flatLooked = true;
                        if (ModelLibrary::instance().hasFlat(r.mesh())) state.flat = look(r, s, 2);
                    }
                    // Only small meshes have a flat look: the model's own
                    // shadow, where the map reaches so far, joins the merged batch.
                    const bool small = mesh->opaque + mesh->transparent <= kMergedMeshVertices &&
                                       state.offset == glm::vec2(0.f);
                    if (state.flat && small) {
                        flatPlace = flatWorld(model, *mesh, f.camPos);
                        placeAt = &flatPlace;
                        if (casts && mesh->opaque) mergeShadowOnly_.push_back({mesh, model});
                        mesh = state.flat;
                        casts = false;
                        ++flat_;
                    } else {
                        detail = 1;
                    }
                }
                if (detail == 1) {
                    if (!state.coarseLooked) {
                        state.coarseLooked = true;
                        if (ModelLibrary::instance().hasCoarse(r.mesh()))
                            state.coarse = look(r, s, 1);
                    }
                    if (state.coarse) {
                        mesh = state.coarse;
                        ++coarse_;
                    }
                }
            }
        }
        if (!inView && !casts) continue;
        ++f.dynamicObjects;
        // Small meshes are not worth a draw each (twice, with the shadow): they
        // are moved into place on the CPU and drawn together.
        if (mesh->opaque + mesh->transparent <= kMergedMeshVertices &&
            state.offset == glm::vec2(0.f)) {
            if (inView && mesh->transparent) mergeTransparent_.push_back({mesh, *placeAt});
            if (mesh->opaque)
                (inView ? (casts ? mergeCast_ : mergeNoCast_) : mergeShadowOnly_)
                    .push_back({mesh, *placeAt});
            continue;
        }
        auto [it, added] = groupOf_.emplace(mesh, groups);
        if (added) {
            if (members_.size() <= groups) members_.emplace_back();
            f.groups.push_back({mesh});
            ++groups;
        }
        members_[it->second].push_back({state.offset, *placeAt, inView, casts});
    }

    // Instance data for every group in one buffer, the groups in the order
    // their looks first appear.
    for (size_t index = 0; index < groups; ++index) {
        DrawGroup& g = f.groups[index];
        std::vector<Member>& members = members_[index];
        // In view and casting no shadow, in view and casting, casting only: the
        // main pass draws the front of the range, the shadow pass the back.
        auto rank = [](const Member& m) { return m.inView ? (m.casts ? 1 : 0) : 2; };
        std::stable_sort(members.begin(), members.end(),
                         [&](const Member& a, const Member& b) { return rank(a) < rank(b); });
        g.first = f.instances.size() / kFloatsPerInstance;
        size_t noCast = 0;
        for (const Member& m : members) {
            f.instances.insert(f.instances.end(), glm::value_ptr(m.world),
                               glm::value_ptr(m.world) + 16);
            f.instances.insert(f.instances.end(), {m.offset.x, m.offset.y, 0.f, 0.f});
            if (m.inView) ++g.count;
            if (!m.casts) ++noCast;
        }
        g.shadowFirst = g.first + noCast;
        g.shadowCount = members.size() - noCast;
    }

    MergedBatch& batch = f.merged;
    auto place = [&](const std::vector<Merged>& list, bool transparent) {
        for (const Merged& m : list) {
            const BakedMesh& g = *m.mesh;
            batch.patterns |= g.patterns;
            const uint32_t base = uint32_t(batch.vertices.size());
            batch.vertices.insert(batch.vertices.end(), g.vertices.begin(), g.vertices.end());
            for (size_t v = base; v < batch.vertices.size(); ++v) {
                glm::vec3& p = batch.vertices[v].pos;
                p = glm::vec3(m.world * glm::vec4(p, 1.f));
            }
            const size_t from = transparent ? size_t(g.opaque) : 0;
            const size_t count = size_t(transparent ? g.transparent : g.opaque);
            for (size_t i = from; i < from + count; ++i)
                batch.indices.push_back(base + g.indices[i]);
        }
        return int(batch.indices.size());
    };
    const int endNoCast = place(mergeNoCast_, false);
    const int endCast = place(mergeCast_, false);
    const int endShadow = place(mergeShadowOnly_, false);
    const int endTransparent = place(mergeTransparent_, true);
    batch.opaque = endCast;
    batch.shadowFirst = endNoCast;
    batch.shadowCount = endShadow - endNoCast;
    batch.transparentFirst = endShadow;
    batch.transparent = endTransparent - endShadow;
}

void FrameBuilder::setOneShadowMap(bool on) {
    if (on == oneShadowMap_) return;
    oneShadowMap_ = on;
    // The maps are made anew, so the street's is drawn again and copied whole.
    staticShadowValid_ = false;
    castTilesBefore_.clear();
}

void FrameBuilder::placeStaticShadows(const QualityPreset& q) {
    BuiltFrame& f = frame_;
    const float d = q.shadowDistance;
    const int staticSize = staticShadowMapSize(shadowSize_);
    // The static casters' map is drawn again only when the area the moving
    // map covers has left it, the sun has turned or the street has changed.
    const float staticHalf = d * 1.5f;
    const glm::mat3 rot(glm::lookAt(glm::vec3(0.f), f.sunDir, lightUp(f.sunDir)));
    const glm::vec3 centre = shadowCentre(f, q);
    const glm::vec3 offset = rot * (centre - staticShadowCentre_);
    const bool stale = !staticShadowValid_ || staticShadowBuiltFor_ != staticGeneration_ ||
                       glm::dot(staticShadowSun_, f.sunDir) < 0.99999f ||
                       std::max(std::abs(offset.x), std::abs(offset.y)) > staticHalf - d;
    if (stale) {
        staticShadowCentre_ = centre;
        staticShadowSun_ = f.sunDir;
        staticShadowBuiltFor_ = staticGeneration_;
        staticShadowValid_ = true;
        staticShadowHalf_ = staticHalf;
        staticLightViewProj_ = lightViewProj(f.sunDir, centre, staticHalf, staticSize);
    }
    f.redrawStaticShadows = stale;
}

// The tiles of the one shadow map a moving caster's bounding sphere covers,
// seen from the sun, with a texel to spare for the rasteriser's rounding.
void FrameBuilder::markCaster(const glm::vec3& centre, float radius) {
    const glm::vec4 p = staticLightViewProj_ * glm::vec4(centre, 1.f);
    const float reach =
        radius / staticShadowHalf_ * 0.5f + 1.f / float(staticShadowMapSize(shadowSize_));
    auto tile = [](float t) { return int(std::floor(t * float(kShadowTiles))); };
    const float x = p.x * 0.5f + 0.5f, y = p.y * 0.5f + 0.5f;
    const int x0 = std::max(tile(x - reach), 0), x1 = std::min(tile(x + reach), kShadowTiles - 1);
    const int y0 = std::max(tile(y - reach), 0), y1 = std::min(tile(y + reach), kShadowTiles - 1);
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) castTiles_[size_t(ty) * kShadowTiles + size_t(tx)] = 1;
}

// Where the copy of the street's map must be made again before this frame's
// casters go over it: wherever last frame's went, in as few rectangles as
// runs of tiles along the rows, and rows of the same run, make; all of it when
// the street's map was drawn again or nothing is known of last frame.
void FrameBuilder::planShadowCopies() {
    BuiltFrame& f = frame_;
    f.copyWholeShadowMap = f.redrawStaticShadows || castTilesBefore_.size() != castTiles_.size();
    if (!f.copyWholeShadowMap) {
        const int texels = f.staticShadowSize / kShadowTiles;
        for (int ty = 0; ty < kShadowTiles; ++ty) {
            const uint8_t* row = castTilesBefore_.data() + size_t(ty) * kShadowTiles;
            for (int tx = 0; tx < kShadowTiles;) {
                if (!row[tx]) {
                    ++tx;
                    continue;
                }
                int end = tx;
                while (end < kShadowTiles && row[end]) ++end;
                const glm::ivec4 run(tx * texels, ty * texels, (end - tx) * texels, texels);
                auto above = std::find_if(
                    f.shadowCopies.begin(), f.shadowCopies.end(), [&](const glm::ivec4& r) {
                        return r.x == run.x && r.z == run.z && r.y + r.w == run.y;
                    });
                if (above != f.shadowCopies.end())
                    above->w += texels;
                else
                    f.shadowCopies.push_back(run);
                tx = end;
            }
        }
    }
    castTilesBefore_.swap(castTiles_);
}

void FrameBuilder::buildShadows() {
    BuiltFrame& f = frame_;
    const int staticSize = staticShadowMapSize(shadowSize_);
    const bool stale = f.redrawStaticShadows;
    f.lightViewProj = staticLightViewProj_;
    f.shadowSize = shadowSize_;
    f.staticShadowSize = staticSize;
    f.shadowTexel = 1.f / float(staticSize);
    f.dynShadowTexel = 1.f / float(shadowSize_);
    // Both maps look along the same light, so one is the other scaled and
    // moved; in texture space: q = p * scale + offset.
    const glm::mat4 toDyn = f.dynLightViewProj * glm::inverse(f.lightViewProj);
    f.dynScale = glm::vec3(toDyn[0][0], toDyn[1][1], toDyn[2][2]);
    f.dynOffset = 0.5f * (glm::vec3(toDyn[3]) - f.dynScale + 1.f);
    if (stale) {
        const Planes lightFrustum(f.lightViewProj);
        for (auto& c : cells_)
            if (lightFrustum.visible(c->bmin, c->bmax)) f.shadowCells.push_back(c.get());
    }
    if (f.oneShadowMap) planShadowCopies();
}

void FrameBuilder::buildLightGrid() {
    BuiltFrame& f = frame_;
    LightGrid& lg = f.grid;
    // The grid spans the view's reach around the camera; lamps past it light
    // only what is past it too.
    const float tile = std::max(2.f, 2.f * f.farClip / float(kLightGridSize));
    lg.origin = glm::vec3(f.camPos.x - tile * kLightGridSize * 0.5f,
                          f.camPos.z - tile * kLightGridSize * 0.5f, 1.f / tile);
    lg.pos.assign(1, glm::vec4(1e9f, 1e9f, 1e9f, 1.f));
    lg.color.assign(1, glm::vec4(0.f));
    lg.texels.assign(size_t(kLightGridSize) * kLightGridSize * 4, 0);
    std::vector<uint8_t>& used = gridUse_;
    used.assign(size_t(kLightGridSize) * kLightGridSize, 0);
    int taps = 0;
    // Nearest the camera first: where a tile is full, the far lamps give way.
    for (size_t i = 0; i < f.pointPos.size() && lg.pos.size() < size_t(kMaxPointLights); ++i) {
        const glm::vec4 lamp = f.pointPos[i];
        const float r = lamp.w;
        const int x0 = int(std::floor((lamp.x - r - lg.origin.x) / tile));
        const int x1 = int(std::floor((lamp.x + r - lg.origin.x) / tile));
        const int z0 = int(std::floor((lamp.z - r - lg.origin.y) / tile));
        const int z1 = int(std::floor((lamp.z + r - lg.origin.y) / tile));
        if (x1 < 0 || z1 < 0 || x0 >= kLightGridSize || z0 >= kLightGridSize) continue;
        const uint8_t index = uint8_t(lg.pos.size());
        bool placed = false;
        for (int z = std::max(z0, 0); z <= std::min(z1, kLightGridSize - 1); ++z)
            for (int x = std::max(x0, 0); x <= std::min(x1, kLightGridSize - 1); ++x) {
                // Only the tiles the lamp's sphere reaches at some height.
                const float cx = std::clamp(lamp.x, lg.origin.x + float(x) * tile,
                                            lg.origin.x + float(x + 1) * tile);
                const float cz = std::clamp(lamp.z, lg.origin.y + float(z) * tile,
                                            lg.origin.y + float(z + 1) * tile);
                if ((cx - lamp.x) * (cx - lamp.x) + (cz - lamp.z) * (cz - lamp.z) >= r * r)
                    continue;
                const size_t t = size_t(z) * kLightGridSize + size_t(x);
                if (used[t] >= kLightGridTaps) continue;
                lg.texels[t * 4 + used[t]] = index;
                taps = std::max(taps, int(++used[t]));
                placed = true;
            }
        if (!placed) continue;
        lg.pos.emplace_back(glm::vec3(lamp), 1.f / r);
        lg.color.push_back(f.pointColor[i]);
    }
    lg.taps = taps;
}

void FrameBuilder::buildGlows() {
    BuiltFrame& f = frame_;
    for (size_t i = 0; i < f.pointPos.size(); ++i) {
        if (f.pointColor[i].w <= 0.f) continue;
        const glm::vec3 c = f.pointColor[i];
        const float strength = std::min(1.f, glm::length(c) * 0.6f);
        f.glows.insert(f.glows.end(),
                       {f.pointPos[i].x, f.pointPos[i].y, f.pointPos[i].z, 1.6f, std::min(1.f, c.r),
                        std::min(1.f, c.g), std::min(1.f, c.b), strength});
    }
}

void FrameBuilder::buildParticles(const RenderWorld& world) {
    for (RenderHandle h : world.handles(RenderKind::Particles)) {
        const auto& e = world.component<ParticleEffect>(h);
        if (e.count <= 0) continue;
        ParticleDraw p;
        p.snow = e.kind == "snow";
        p.speed = e.fallSpeed > 0 ? e.fallSpeed : (p.snow ? 1.2f : 14.f);
        p.count = std::min(e.count, 50000);
        p.area = glm::max(e.area, glm::vec3(1.f));
        p.wind = e.wind;
        frame_.particles.push_back(p);
    }
}

}  // namespace busline
