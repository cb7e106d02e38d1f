#include "render/SceneRenderer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <string_view>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/graphics/DebugDraw.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ModelLibrary.h"
#include "platform/graphics/ParticleEffect.h"
#include "platform/physics/Collider.h"
#include "render/GlUtil.h"
#include "render/ShaderSources.h"
#include "render/MaterialLibrary.h"

namespace busline {

namespace {

constexpr int kFloatsPerVertex = 17;
constexpr int kFloatsPerInstance = 20;
constexpr int kMaxPointLights = 64;  // in the shader, the first a blank one
constexpr int kLightGridSize = 128;  // tiles a side
constexpr int kLightGridTaps = 4;    // lamps a tile
constexpr int kMaxFrameLights = 256;
constexpr float kCellSize = 96.f;
// Moving meshes this small are merged into one batch rather than drawn each.
constexpr GLsizei kMergedMeshVertices = 600;

// A software rasteriser starts drawing a batch of work only once it is flushed,
// and it prepares the next batch (vertices, binning) on the caller's thread:
// handing the main pass over in parts lets both run at once. Each hand-over
// costs the rasteriser a reload of the framebuffer's tiles, so the parts are
// large. A GPU driver treats the flushes as hints.
constexpr int kHandOverTriangles = 8000;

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

// A program's source: the prelude, then `defines`, then the file's text.
std::string shaderText(const char* file, const std::string& defines = "") {
    return std::string(shaderSource("prelude.glsl")) + defines + std::string(shaderSource(file));
}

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

bool shown(const Component& c) {
    return c.isActiveAndEnabled();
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

// A pattern's bit in a draw's set of patterns; no pattern needs none.
unsigned patternBit(int pattern) {
    return pattern > 0 ? 1u << pattern : 0u;
}

// Static batches are split by how costly their patterns are to shade, so that
// each draw's shader holds only the patterns it needs.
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

// Writes a mesh's parts as vertices; `out(pattern, transparent)` names the
// list each part goes to.
template <class Out>
void bake(const MeshGeometry& g, const std::vector<std::string>& materials, const glm::mat4* world,
          const glm::vec3& scale, Out&& out) {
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
            mat = glm::vec4(float(int(m.pattern)), std::max(m.emissive, part.emissive),
                            m.patternScale, m.patternGlow);
            patColor = m.patternColor;
        }
        std::vector<float>& list = out(int(mat.x), color.a < 0.99f);
        for (const glm::vec3& p : part.positions) {
            const glm::vec3 w = world ? glm::vec3(*world * glm::vec4(p, 1.f)) : p;
            const glm::vec3 pp = p * scale;
            const float v[kFloatsPerVertex] = {
                w.x,   w.y,   w.z,        color.r,    color.g,    color.b, color.a, mat.x, mat.y,
                mat.z, mat.w, patColor.r, patColor.g, patColor.b, pp.x,    pp.y,    pp.z};
            list.insert(list.end(), v, v + kFloatsPerVertex);
        }
    }
}

void setVertexLayout() {
    const GLsizei stride = kFloatsPerVertex * sizeof(float);
    const int sizes[] = {3, 4, 4, 3, 3};
    size_t offset = 0;
    for (GLuint i = 0; i < 5; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offset * sizeof(float)));
        offset += size_t(sizes[i]);
    }
}

// What a draw without per-instance arrays reads as its instance: no move, no
// texture offset. These values are the context's, so they are set once a frame;
// setting them with each draw would make the driver check its vertex set-up again.
void setIdentityInstance() {
    glVertexAttrib4f(6, 1, 0, 0, 0);
    glVertexAttrib4f(7, 0, 1, 0, 0);
    glVertexAttrib4f(8, 0, 0, 1, 0);
    glVertexAttrib4f(9, 0, 0, 0, 1);
    glVertexAttrib4f(10, 0, 0, 0, 0);
}

void pointInstances(GLuint vbo, size_t firstInstance) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const GLsizei stride = kFloatsPerInstance * sizeof(float);
    for (GLuint i = 0; i < 5; ++i) {
        glEnableVertexAttribArray(6 + i);
        glVertexAttribPointer(
            6 + i, 4, GL_FLOAT, GL_FALSE, stride,
            reinterpret_cast<void*>((firstInstance * kFloatsPerInstance + i * 4) * sizeof(float)));
        glVertexAttribDivisor(6 + i, 1);
    }
}

glm::vec3 lightColor(const Light& l) {
    return glm::vec3(l.color) * l.intensity;
}

// Shares the corners triangles have in common (same place, same look): the
// vertex stage then runs once per corner, not three times per triangle.
void shareCorners(const std::vector<float>& soup, std::vector<float>& vertices,
                  std::vector<uint32_t>& indices,
                  std::unordered_map<std::string_view, uint32_t>& seen) {
    for (size_t v = 0; v + kFloatsPerVertex <= soup.size(); v += kFloatsPerVertex) {
        const std::string_view key(reinterpret_cast<const char*>(soup.data() + v),
                                   kFloatsPerVertex * sizeof(float));
        auto [it, added] = seen.emplace(key, uint32_t(vertices.size() / kFloatsPerVertex));
        if (added)
            vertices.insert(vertices.end(), soup.begin() + long(v),
                            soup.begin() + long(v + kFloatsPerVertex));
        indices.push_back(it->second);
    }
}

void drawIndexed(GLsizei first, GLsizei count, GLsizei instances = 0) {
    const void* offset = reinterpret_cast<const void*>(size_t(first) * sizeof(uint32_t));
    if (instances)
        glDrawElementsInstanced(GL_TRIANGLES, count, GL_UNSIGNED_INT, offset, instances);
    else
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, offset);
}

}  // namespace

const QualityPreset& qualityPreset(int level) {
    return kPresets[std::clamp(level, 0, 5)];
}

struct SceneRenderer::GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei opaque = 0, transparent = 0;  // indices, the opaque ones first
    glm::vec3 bmin{0.f}, bmax{0.f};
    unsigned patterns = 0;  // the patterns its parts use, one bit each
    // A small moving mesh's, kept for merging.
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    // From triangle lists, opaque and see-through.
    void upload(const std::vector<float>& o, const std::vector<float>& t, bool keep = false) {
        std::vector<float> v;
        std::vector<uint32_t> idx;
        std::unordered_map<std::string_view, uint32_t> seen;
        shareCorners(o, v, idx, seen);
        opaque = GLsizei(idx.size());
        shareCorners(t, v, idx, seen);
        transparent = GLsizei(idx.size()) - opaque;
        if (!vao) glGenVertexArrays(1, &vao), glGenBuffers(1, &vbo), glGenBuffers(1, &ebo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(),
                     GL_STATIC_DRAW);
        setVertexLayout();
        glBindVertexArray(0);
        if (keep) vertices = std::move(v), indices = std::move(idx);
    }
    ~GpuMesh() {
        if (ebo) glDeleteBuffers(1, &ebo);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
    }
};

struct SceneRenderer::Cell {
    GpuMesh mesh;
};

struct SceneRenderer::MeshState {
    bool inStatics = false;    // merged into the static cells
    GpuMesh* mesh = nullptr;   // a moving one's look; null until looked up
    glm::vec3 meshScale{0.f};  // the scale its look was looked up for
    glm::vec2 offset{0.f};
};

struct SceneRenderer::Frame {
    glm::mat4 view{1.f}, proj{1.f}, viewProj{1.f}, lightViewProj{1.f};
    glm::vec3 camPos{0.f}, camForward{0, 0, 1};
    float farClip = 300.f, fov = 60.f;
    glm::vec3 sunDir{0, -1, 0}, sunColor{1.f}, ambient{0.4f};
    bool shadows = false;
    float shadowTexel = 0.f, dynShadowTexel = 0.f;
    glm::mat4 dynLightViewProj{1.f};
    glm::vec3 dynScale{1.f}, dynOffset{0.f};
    SkyGradient sky;
    float fogDensity = 0.f;
    glm::vec3 fogColor{0.7f};
    bool skyAmbient = true;
    std::vector<glm::vec4> pointPos, pointColor;
    std::vector<glm::vec4> gridPos, gridColor;
    glm::vec3 gridOrigin{0.f, 0.f, 1.f};
    int gridTaps = 0;
    struct Group {
        GpuMesh* mesh;
        size_t first = 0, count = 0, shadowFirst = 0, shadowCount = 0;
    };
    std::vector<Group> groups;
    struct MergedBatch {
        GLsizei opaque = 0, shadowFirst = 0, shadowCount = 0, transparentFirst = 0, transparent = 0;
        unsigned patterns = 0;
    } merged;
    std::vector<Cell*> cells, shadowCells;
};

SceneRenderer::SceneRenderer() = default;

SceneRenderer::~SceneRenderer() {
    meshes_.clear();
    cells_.clear();
    destroyTargets();
    for (GLuint fbo : {shadowFbo_, dynShadowFbo_})
        if (fbo) glDeleteFramebuffers(1, &fbo);
    for (GLuint tex : {shadowTex_, dynShadowTex_})
        if (tex) glDeleteTextures(1, &tex);
    for (auto& [key, p] : litPrograms_)
        if (p.id) glDeleteProgram(p.id);
    for (GLuint p : {shadowProgram_, skyProgram_, pointProgram_, rainProgram_, lineProgram_})
        if (p) glDeleteProgram(p);
    if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
    if (pointVao_) glDeleteVertexArrays(1, &pointVao_);
    if (pointVbo_) glDeleteBuffers(1, &pointVbo_);
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
    if (mergedVao_) glDeleteVertexArrays(1, &mergedVao_);
    if (mergedVbo_) glDeleteBuffers(1, &mergedVbo_);
    if (mergedEbo_) glDeleteBuffers(1, &mergedEbo_);
    if (lightGridTex_) glDeleteTextures(1, &lightGridTex_);
}

bool SceneRenderer::init() {
    struct P {
        GLuint* out;
        const char *vs, *fs, *name;
    } programs[] = {{&shadowProgram_, "shadow.vert", "shadow.frag", "shadow"},
                    {&skyProgram_, "sky.vert", "sky.frag", "sky"},
                    {&pointProgram_, "glow.vert", "glow.frag", "glow"},
                    {&rainProgram_, "particles.vert", "particles.frag", "particles"},
                    {&lineProgram_, "lines.vert", "lines.frag", "lines"}};
    for (auto& p : programs) {
        std::string err;
        *p.out = buildProgram(shaderText(p.vs).c_str(), shaderText(p.fs).c_str(), err);
        if (!*p.out) {
            error_ = std::string(p.name) + " shader: " + err;
            return false;
        }
    }
    // Every lit variant is the same source; building the fullest one of each
    // shadow filter checks it once, and they are the fall-backs.
    for (uint32_t shadow = 0; shadow < 3; ++shadow) {
        std::string err;
        if (!litProgram(litKey(shadow, kAllPatterns, true, true), &err)) {
            error_ = "lit shader: " + err;
            return false;
        }
    }
    glGenVertexArrays(1, &emptyVao_);
    glGenVertexArrays(1, &pointVao_);
    glGenBuffers(1, &pointVbo_);
    glGenBuffers(1, &instanceVbo_);
    glBindVertexArray(pointVao_);
    glBindBuffer(GL_ARRAY_BUFFER, pointVbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                          reinterpret_cast<void*>(4 * sizeof(float)));
    glBindVertexArray(0);
    const std::string errs = takeGlErrors();
    if (!errs.empty()) {
        error_ = "renderer set-up: " + errs;
        return false;
    }
    return true;
}

uint32_t SceneRenderer::litKey(uint32_t shadow, unsigned patterns, bool lamps, bool fog) {
    return shadow | (lamps ? 4u : 0u) | (fog ? 8u : 0u) | (patterns << 4);
}

// The lit shader is compiled for each combination a draw needs, on first use:
// a software rasteriser runs both sides of every branch, so whatever holds for
// a whole draw is decided when compiling.
SceneRenderer::LitProgram* SceneRenderer::litProgram(uint32_t key, std::string* error) {
    auto it = litPrograms_.find(key);
    if (it != litPrograms_.end()) return it->second.id ? &it->second : nullptr;
    static const int taps[3] = {0, 1, 4};
    std::string defines = "#define SHADOW_TAPS " + std::to_string(taps[key & 3u]) + "\n";
    defines += "#define LAMPS " + std::to_string((key >> 2) & 1u) + "\n";
    defines += "#define FOG " + std::to_string((key >> 3) & 1u) + "\n";
    defines += "#define PATTERNS " + std::to_string(key >> 4) + "\n";
    std::string err;
    LitProgram& p = litPrograms_[key];
    p.id = buildProgram(shaderText("lit.vert", defines).c_str(),
                        shaderText("lit.frag", defines).c_str(), err);
    if (!p.id) {
        Log::error("render: lit shader variant " + std::to_string(key) + ": " + err);
        if (error) *error = err;
        return nullptr;
    }
    return &p;
}

void SceneRenderer::setSize(int w, int h) {
    width_ = std::max(1, w);
    height_ = std::max(1, h);
}

void SceneRenderer::destroyTargets() {
    if (outputFbo_) glDeleteFramebuffers(1, &outputFbo_);
    if (outputColor_) glDeleteTextures(1, &outputColor_);
    if (outputDepth_) glDeleteRenderbuffers(1, &outputDepth_);
    if (msaaFbo_) glDeleteFramebuffers(1, &msaaFbo_);
    if (msaaColor_) glDeleteRenderbuffers(1, &msaaColor_);
    if (msaaDepth_) glDeleteRenderbuffers(1, &msaaDepth_);
    outputFbo_ = outputColor_ = outputDepth_ = msaaFbo_ = msaaColor_ = msaaDepth_ = 0;
}

void SceneRenderer::ensureTargets() {
    const QualityPreset& q = qualityPreset(QualitySettings::level());
    GLint maxSamples = 1;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    const int samples = std::min(q.samples, int(maxSamples));
    // Multisampled images are resolved at full size; the others may be drawn
    // smaller and stretched, the cheapest way a software rasteriser keeps pace.
    const float scale = samples > 1 ? 1.f : std::clamp(q.renderScale, 0.25f, 1.f);
    sceneWidth_ = std::max(1, int(std::lround(float(width_) * scale)));
    sceneHeight_ = std::max(1, int(std::lround(float(height_) * scale)));
    bool separate = samples > 1 || sceneWidth_ != width_ || sceneHeight_ != height_;
    if (builtWidth_ != width_ || builtHeight_ != height_ || builtSamples_ != samples ||
        builtSceneWidth_ != sceneWidth_ || builtSceneHeight_ != sceneHeight_) {
        destroyTargets();
        glGenFramebuffers(1, &outputFbo_);
        glGenTextures(1, &outputColor_);
        glBindTexture(GL_TEXTURE_2D, outputColor_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glGenRenderbuffers(1, &outputDepth_);
        glBindRenderbuffer(GL_RENDERBUFFER, outputDepth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
        glBindFramebuffer(GL_FRAMEBUFFER, outputFbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, outputColor_,
                               0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  outputDepth_);
        if (separate) {
            const int n = samples > 1 ? samples : 0;
            glGenFramebuffers(1, &msaaFbo_);
            glGenRenderbuffers(1, &msaaColor_);
            glBindRenderbuffer(GL_RENDERBUFFER, msaaColor_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, GL_RGBA8, sceneWidth_,
                                             sceneHeight_);
            glGenRenderbuffers(1, &msaaDepth_);
            glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth_);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, GL_DEPTH24_STENCIL8, sceneWidth_,
                                             sceneHeight_);
            glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      msaaColor_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      msaaDepth_);
            // A driver that cannot draw into the smaller or multisampled target
            // still gets a picture: the scene is then drawn straight into the
            // output, at full size and without multisampling.
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
                Log::warning("render: the scene target is incomplete, drawing at full size");
                glDeleteFramebuffers(1, &msaaFbo_);
                glDeleteRenderbuffers(1, &msaaColor_);
                glDeleteRenderbuffers(1, &msaaDepth_);
                msaaFbo_ = msaaColor_ = msaaDepth_ = 0;
                separate = false;
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        builtWidth_ = width_, builtHeight_ = height_, builtSamples_ = samples;
        builtSceneWidth_ = sceneWidth_, builtSceneHeight_ = sceneHeight_;
        samples_ = samples;
        separateScene_ = separate;
    }
    if (!separateScene_) sceneWidth_ = width_, sceneHeight_ = height_;
    const int shadow = q.shadowResolution;
    if (shadow != shadowSize_) {
        for (GLuint* fbo : {&shadowFbo_, &dynShadowFbo_})
            if (*fbo) glDeleteFramebuffers(1, fbo), *fbo = 0;
        for (GLuint* tex : {&shadowTex_, &dynShadowTex_})
            if (*tex) glDeleteTextures(1, tex), *tex = 0;
        shadowSize_ = shadow;
        // The cached map covers half as far again, so it is drawn a third larger.
        staticShadowSize_ = std::min(4096, (shadow * 4 / 3 + 63) / 64 * 64);
        staticShadowValid_ = false;
        if (shadow > 0) {
            makeShadowTarget(staticShadowSize_, shadowTex_, shadowFbo_);
            makeShadowTarget(shadow, dynShadowTex_, dynShadowFbo_);
        }
    }
}

void SceneRenderer::makeShadowTarget(int size, GLuint& tex, GLuint& fbo) {
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

SceneRenderer::GpuMesh* SceneRenderer::dynamicMesh(const MeshRenderer& r, const glm::vec3& scale,
                                                   const std::string& key) {
    auto it = meshes_.find(key);
    if (it != meshes_.end()) return it->second.get();
    const MeshGeometry g = ModelLibrary::instance().build(r.mesh(), r.meshSize());
    std::vector<float> o, t;
    unsigned patterns = 0;
    bake(g, r.materials(), nullptr, scale,
         [&](int pattern, bool transparent) -> std::vector<float>& {
             patterns |= patternBit(pattern);
             return transparent ? t : o;
         });
    auto mesh = std::make_unique<GpuMesh>();
    mesh->upload(o, t, (o.size() + t.size()) / kFloatsPerVertex <= size_t(kMergedMeshVertices));
    mesh->patterns = patterns;
    mesh->bmin = g.boundsMin;
    mesh->bmax = g.boundsMax;
    GpuMesh* raw = mesh.get();
    meshes_[key] = std::move(mesh);
    return raw;
}

void SceneRenderer::syncWorld(RenderWorld& world) {
    world.takeChanges(reader_, changes_);
    if (world.generation() != worldGeneration_) {
        // A new scene: its street is batched afresh and its shadows drawn anew.
        worldGeneration_ = world.generation();
        staticShadowValid_ = false;
        staticsChanged_ = true;
    }
    meshStates_.resize(world.slotCount());
    auto read = [&](RenderHandle h, uint8_t what) {
        MeshState& s = meshStates_[h];
        const RenderWorld::Item& item = world.item(h);
        if (what & (RenderChange::Added | RenderChange::Removed)) {
            if (s.inStatics) staticsChanged_ = true;
            s = {};
        }
        if (!item.component || item.kind != RenderKind::Mesh) return;
        const auto& r = world.component<MeshRenderer>(h);
        s.offset = r.textureOffset();
        const bool inStatics = r.isStatic() && s.offset == glm::vec2(0.f);
        if (inStatics != s.inStatics ||
            (inStatics && (what & (RenderChange::Look | RenderChange::Moved))))
            staticsChanged_ = true;
        s.inStatics = inStatics;
        if ((what & RenderChange::Look) || item.scale != s.meshScale) s.mesh = nullptr;
    };
    if (changes_.full) {
        for (const MeshState& s : meshStates_) staticsChanged_ |= s.inStatics;
        meshStates_.assign(world.slotCount(), {});
        for (RenderHandle h : world.handles(RenderKind::Mesh)) read(h, RenderChange::Added);
    } else {
        for (const RenderWorld::Change& c : changes_.list) read(c.handle, c.what);
    }
}

void SceneRenderer::rebuildStatic(const RenderWorld& world) {
    cells_.clear();
    ++staticGeneration_;
    struct Build {
        std::vector<float> o, t;
        glm::vec3 bmin{1e30f}, bmax{-1e30f};
        unsigned patterns = 0;
    };
    std::map<std::pair<int64_t, int>, Build> builds;  // by cell, then pattern family
    std::vector<Build*> touched;
    for (RenderHandle h : world.handles(RenderKind::Mesh)) {
        if (!meshStates_[h].inStatics) continue;
        const auto* r = &world.component<MeshRenderer>(h);
        const RenderWorld::Item& item = world.item(h);
        const MeshGeometry g = ModelLibrary::instance().build(r->mesh(), r->meshSize());
        const glm::mat4& placed = item.world;
        glm::vec3 mn(1e30f), mx(-1e30f);
        for (int i = 0; i < 8; ++i) {
            const glm::vec3 c((i & 1) ? g.boundsMax.x : g.boundsMin.x,
                              (i & 2) ? g.boundsMax.y : g.boundsMin.y,
                              (i & 4) ? g.boundsMax.z : g.boundsMin.z);
            const glm::vec3 w(placed * glm::vec4(c, 1.f));
            mn = glm::min(mn, w), mx = glm::max(mx, w);
        }
        const glm::vec3 centre = (mn + mx) * 0.5f;
        const int64_t key = (int64_t(std::floor(centre.x / kCellSize)) << 32) ^
                            (int64_t(std::floor(centre.z / kCellSize)) & 0xffffffff);
        touched.clear();
        bake(g, r->materials(), &placed, item.scale,
             [&](int pattern, bool transparent) -> std::vector<float>& {
                 Build& b = builds[{key, patternFamily(pattern)}];
                 b.patterns |= patternBit(pattern);
                 touched.push_back(&b);
                 return transparent ? b.t : b.o;
             });
        for (Build* b : touched) b->bmin = glm::min(b->bmin, mn), b->bmax = glm::max(b->bmax, mx);
    }
    for (auto& [key, b] : builds) {
        auto cell = std::make_unique<Cell>();
        cell->mesh.upload(b.o, b.t);
        cell->mesh.bmin = b.bmin;
        cell->mesh.bmax = b.bmax;
        cell->mesh.patterns = b.patterns;
        cells_.push_back(std::move(cell));
    }
}

void SceneRenderer::render(Scene& scene, double time) {
    const auto started = std::chrono::steady_clock::now();
    stats_ = {};
    ++frameNumber_;
    setIdentityInstance();
    ensureTargets();
    // Without an engine there is nothing to draw but the sky.
    static RenderWorld noWorld;
    RenderWorld& world = RenderWorld::get() ? *RenderWorld::get() : noWorld;
    syncWorld(world);
    // A long run that keeps swapping materials must not grow the cache forever;
    // it is emptied only between frames, while no draw holds one of its meshes.
    // Cached dynamic meshes outlive scenes: they are keyed by what they look
    // like, not by object.
    if (meshes_.size() > 2048) {
        meshes_.clear();
        for (MeshState& s : meshStates_) s.mesh = nullptr;
    }
    Frame f;
    const QualityPreset& q = qualityPreset(QualitySettings::level());
    MaterialLibrary& lib = MaterialLibrary::instance();

    // Camera.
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
    const float aspect = float(width_) / float(height_);
    f.view = viewMatrix(f.camPos, f.camForward, up);
    f.proj = glm::perspective(glm::radians(f.fov), aspect, nearClip, f.farClip);
    f.viewProj = f.proj * f.view;
    viewProj_ = f.viewProj;
    const Planes frustum(f.viewProj);

    // Sky and environment.
    const Material& skyMat = lib.get(RenderSettings::skybox());
    if (skyMat.isSky) f.sky = skyMat.sky;
    f.ambient = glm::vec3(RenderSettings::ambientLight());
    f.skyAmbient = RenderSettings::defaultReflectionMode() == ReflectionSource::Skybox;
    if (RenderSettings::fog()) {
        f.fogDensity = RenderSettings::fogDensity();
        f.fogColor = glm::vec3(RenderSettings::fogColor());
    }

    // Lights.
    bool haveSun = false;
    struct PointLight {
        glm::vec3 pos;
        float range;
        glm::vec3 color;
        float dist;
    };
    std::vector<PointLight> points;
    for (RenderHandle h : world.handles(RenderKind::Light)) {
        const Light* l = &world.component<Light>(h);
        const RenderWorld::Item& placed = world.item(h);
        if (l->type == LightType::Directional) {
            if (!haveSun) {
                haveSun = true;
                f.sunDir = glm::normalize(placed.forward);
                f.sunColor = lightColor(*l);
            }
        } else if (l->intensity > 0.f) {
            const glm::vec3 p = placed.position;
            const float d = glm::length(p - f.camPos);
            if (d - l->range < f.farClip)
                points.push_back({p, std::max(0.1f, l->range), lightColor(*l), d});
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
        f.pointColor.emplace_back(points[i].color, 1.f);
    }

    // Shadows from the sun over the area in front of the camera: the moving
    // casters' map is placed first, so those that cannot reach it are skipped.
    f.shadows = shadowSize_ > 0 && glm::length(f.sunColor) > 0.05f && f.sunDir.y < -0.05f;
    const glm::vec3 shadowCentre =
        f.camPos + glm::normalize(glm::vec3(f.camForward.x, 0.f, f.camForward.z) + 1e-4f) *
                       q.shadowDistance * 0.5f;
    const glm::vec3 lightUp =
        std::abs(f.sunDir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    auto lightViewProj = [&](const glm::vec3& at, float half, int size) {
        glm::mat4 lview = glm::lookAt(at - f.sunDir * 300.f, at, lightUp);
        // Snap to whole texels so the shadows do not crawl as the camera moves.
        const float texel = 2.f * half / float(size);
        const glm::vec4 origin = lview * glm::vec4(0, 0, 0, 1);
        lview[3].x -= std::fmod(origin.x, texel);
        lview[3].y -= std::fmod(origin.y, texel);
        return glm::ortho(-half, half, -half, half, 1.f, 700.f) * lview;
    };
    if (f.shadows) f.dynLightViewProj = lightViewProj(shadowCentre, q.shadowDistance, shadowSize_);
    const Planes shadowFrustum(f.dynLightViewProj);

    // Renderers: static ones into cells, dynamic ones grouped by look.
    std::unordered_map<GpuMesh*, size_t> groupOf;
    struct Member {
        glm::vec2 offset;
        glm::mat4 world;
        bool inView, casts;
    };
    // Small meshes are not worth a draw each (twice, with the shadow): they are
    // moved into place on the CPU and drawn together.
    struct Merged {
        const GpuMesh* mesh;
        glm::mat4 world;
    };
    std::vector<Merged> mergeNoCast, mergeCast, mergeShadowOnly, mergeTransparent;
    std::vector<std::vector<Member>> members;
    for (RenderHandle h : world.handles(RenderKind::Mesh)) {
        MeshState& state = meshStates_[h];
        if (state.inStatics) continue;
        const RenderWorld::Item& placed = world.item(h);
        const MeshRenderer* r = &world.component<MeshRenderer>(h);
        const glm::vec3 s = placed.scale;
        if (!state.mesh) {
            state.mesh = dynamicMesh(*r, s, lookKey(*r, s));
            state.meshScale = s;
        }
        GpuMesh* mesh = state.mesh;
        const glm::mat4& model = placed.world;
        // Cull by the transformed bounds' sphere.
        const glm::vec3 c = glm::vec3(model * glm::vec4((mesh->bmin + mesh->bmax) * 0.5f, 1.f));
        const float radius =
            glm::length(mesh->bmax - mesh->bmin) * 0.5f * std::max({s.x, s.y, s.z, 1e-3f});
        if (glm::length(c - f.camPos) - radius > f.farClip) continue;
        // Out of view it may still cast a shadow into view.
        const bool inView = frustum.visible(c - radius, c + radius);
        const bool casts =
            f.shadows && r->castShadows() && shadowFrustum.visible(c - radius, c + radius);
        if (!inView && !casts) continue;
        ++stats_.dynamicObjects;
        if (mesh->opaque + mesh->transparent <= kMergedMeshVertices &&
            state.offset == glm::vec2(0.f)) {
            if (inView && mesh->transparent) mergeTransparent.push_back({mesh, model});
            if (mesh->opaque)
                (inView ? (casts ? mergeCast : mergeNoCast) : mergeShadowOnly)
                    .push_back({mesh, model});
            continue;
        }
        auto [it, added] = groupOf.emplace(mesh, members.size());
        if (added) members.emplace_back();
        members[it->second].push_back({state.offset, model, inView, casts});
    }
    if (staticsChanged_) {
        staticsChanged_ = false;
        rebuildStatic(world);
    }

    // Instance data for every group in one buffer.
    std::vector<float> instances;
    for (auto& [mesh, index] : groupOf) {
        Frame::Group g;
        g.mesh = mesh;
        // In view and casting no shadow, in view and casting, casting only: the
        // main pass draws the front of the range, the shadow pass the back.
        auto rank = [](const Member& m) { return m.inView ? (m.casts ? 1 : 0) : 2; };
        std::stable_sort(members[index].begin(), members[index].end(),
                         [&](const Member& a, const Member& b) { return rank(a) < rank(b); });
        g.first = instances.size() / kFloatsPerInstance;
        size_t noCast = 0;
        for (const Member& m : members[index]) {
            instances.insert(instances.end(), glm::value_ptr(m.world),
                             glm::value_ptr(m.world) + 16);
            instances.insert(instances.end(), {m.offset.x, m.offset.y, 0.f, 0.f});
            if (m.inView) ++g.count;
            if (!m.casts) ++noCast;
        }
        g.shadowFirst = g.first + noCast;
        g.shadowCount = members[index].size() - noCast;
        f.groups.push_back(g);
    }
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instances.size() * sizeof(float)), instances.data(),
                 GL_STREAM_DRAW);

    // The merged batch: [in view, no shadow][in view, shadow][shadow only][see-through].
    std::vector<float>& merged = mergedScratch_;
    std::vector<uint32_t>& mergedIndices = mergedIndexScratch_;
    merged.clear();
    mergedIndices.clear();
    auto place = [&](const std::vector<Merged>& list, bool transparent) {
        for (const Merged& m : list) {
            const GpuMesh& g = *m.mesh;
            f.merged.patterns |= g.patterns;
            const uint32_t base = uint32_t(merged.size() / kFloatsPerVertex);
            const size_t at = merged.size();
            merged.insert(merged.end(), g.vertices.begin(), g.vertices.end());
            for (size_t v = at; v < merged.size(); v += kFloatsPerVertex) {
                float* d = merged.data() + v;
                const glm::vec4 w = m.world * glm::vec4(d[0], d[1], d[2], 1.f);
                d[0] = w.x, d[1] = w.y, d[2] = w.z;
            }
            const size_t from = transparent ? size_t(g.opaque) : 0;
            const size_t count = size_t(transparent ? g.transparent : g.opaque);
            for (size_t i = from; i < from + count; ++i)
                mergedIndices.push_back(base + g.indices[i]);
        }
        return GLsizei(mergedIndices.size());
    };
    const GLsizei endNoCast = place(mergeNoCast, false);
    const GLsizei endCast = place(mergeCast, false);
    const GLsizei endShadow = place(mergeShadowOnly, false);
    const GLsizei endTransparent = place(mergeTransparent, true);
    f.merged.opaque = endCast;
    f.merged.shadowFirst = endNoCast;
    f.merged.shadowCount = endShadow - endNoCast;
    f.merged.transparentFirst = endShadow;
    f.merged.transparent = endTransparent - endShadow;
    if (!mergedIndices.empty()) {
        if (!mergedVao_) {
            glGenVertexArrays(1, &mergedVao_);
            glGenBuffers(1, &mergedVbo_);
            glGenBuffers(1, &mergedEbo_);
            glBindVertexArray(mergedVao_);
            glBindBuffer(GL_ARRAY_BUFFER, mergedVbo_);
            setVertexLayout();
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mergedEbo_);
            glBindVertexArray(0);
        }
        glBindBuffer(GL_ARRAY_BUFFER, mergedVbo_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(merged.size() * sizeof(float)), merged.data(),
                     GL_STREAM_DRAW);
        glBindVertexArray(mergedVao_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mergedIndices.size() * sizeof(uint32_t)),
                     mergedIndices.data(), GL_STREAM_DRAW);
        glBindVertexArray(0);
    }

    for (auto& c : cells_) {
        const glm::vec3 centre = (c->mesh.bmin + c->mesh.bmax) * 0.5f;
        const float radius = glm::length(c->mesh.bmax - c->mesh.bmin) * 0.5f;
        if (glm::length(centre - f.camPos) - radius > f.farClip) continue;
        if (frustum.visible(c->mesh.bmin, c->mesh.bmax)) f.cells.push_back(c.get());
    }
    auto cellDistance = [&](const Cell* c) {
        const glm::vec3 d = f.camPos - glm::clamp(f.camPos, c->mesh.bmin, c->mesh.bmax);
        return glm::dot(d, d);
    };
    std::sort(f.cells.begin(), f.cells.end(),
              [&](const Cell* a, const Cell* b) { return cellDistance(a) < cellDistance(b); });
    stats_.staticCells = int(f.cells.size());

    // Shadows from the sun over the area in front of the camera.
    if (f.shadows) {
        const float d = q.shadowDistance;
        // The static casters' map is drawn again only when the area the moving
        // map covers has left it, the sun has turned or the street has changed.
        const float staticHalf = d * 1.5f;
        const glm::mat3 rot(glm::lookAt(glm::vec3(0.f), f.sunDir, lightUp));
        const glm::vec3 centre = shadowCentre;
        const glm::vec3 offset = rot * (centre - staticShadowCentre_);
        const bool stale = !staticShadowValid_ || staticShadowBuiltFor_ != staticGeneration_ ||
                           glm::dot(staticShadowSun_, f.sunDir) < 0.99999f ||
                           std::max(std::abs(offset.x), std::abs(offset.y)) > staticHalf - d;
        if (stale) {
            staticShadowCentre_ = centre;
            staticShadowSun_ = f.sunDir;
            staticShadowBuiltFor_ = staticGeneration_;
            staticShadowValid_ = true;
            staticLightViewProj_ = lightViewProj(centre, staticHalf, staticShadowSize_);
        }
        f.lightViewProj = staticLightViewProj_;
        f.shadowTexel = 1.f / float(staticShadowSize_);
        f.dynShadowTexel = 1.f / float(shadowSize_);
        // Both maps look along the same light, so one is the other scaled and
        // moved; in texture space: q = p * scale + offset.
        const glm::mat4 toDyn = f.dynLightViewProj * glm::inverse(f.lightViewProj);
        f.dynScale = glm::vec3(toDyn[0][0], toDyn[1][1], toDyn[2][2]);
        f.dynOffset = 0.5f * (glm::vec3(toDyn[3]) - f.dynScale + 1.f);
        if (stale) {
            const Planes lightFrustum(f.lightViewProj);
            for (auto& c : cells_)
                if (lightFrustum.visible(c->mesh.bmin, c->mesh.bmax))
                    f.shadowCells.push_back(c.get());
            drawStaticShadows(f);
        }
        drawShadows(f);
    }

    buildLightGrid(f);

    // Main pass.
    queuedTriangles_ = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, separateScene_ ? msaaFbo_ : outputFbo_);
    glViewport(0, 0, sceneWidth_, sceneHeight_);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(f.sky.horizon.r, f.sky.horizon.g, f.sky.horizon.b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // the view mirrors x
    drawOpaque(f, false);
    drawSky(f);
    handOver();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    drawOpaque(f, true);
    drawParticles(f, world, time);
    drawGlows(f);
    if (showDebug) drawDebug(f, scene);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    handOver();  // the UI goes on top in a batch of its own

    if (separateScene_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msaaFbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outputFbo_);
        const bool stretch = sceneWidth_ != width_ || sceneHeight_ != height_;
        glBlitFramebuffer(0, 0, sceneWidth_, sceneHeight_, 0, 0, width_, height_,
                          GL_COLOR_BUFFER_BIT, stretch ? GL_LINEAR : GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, outputFbo_);
    if (Engine::exists()) DebugDraw::endFrame(Engine::current().unscaledTime());
    stats_.cpuMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
}

void SceneRenderer::handOver() {
    glFlush();
    queuedTriangles_ = 0;
}

void SceneRenderer::buildLightGrid(Frame& f) {
    // The grid spans the view's reach around the camera; lamps past it light
    // only what is past it too.
    const float tile = std::max(2.f, 2.f * f.farClip / float(kLightGridSize));
    f.gridOrigin = glm::vec3(f.camPos.x - tile * kLightGridSize * 0.5f,
                             f.camPos.z - tile * kLightGridSize * 0.5f, 1.f / tile);
    f.gridPos.assign(1, glm::vec4(1e9f, 1e9f, 1e9f, 1.f));
    f.gridColor.assign(1, glm::vec4(0.f));
    std::vector<uint8_t>& grid = lightGridScratch_;
    grid.assign(size_t(kLightGridSize) * kLightGridSize * 4, 0);
    std::vector<uint8_t> used(size_t(kLightGridSize) * kLightGridSize, 0);
    int taps = 0;
    // Nearest the camera first: where a tile is full, the far lamps give way.
    for (size_t i = 0; i < f.pointPos.size() && f.gridPos.size() < size_t(kMaxPointLights); ++i) {
        const glm::vec4 lamp = f.pointPos[i];
        const float r = lamp.w;
        const int x0 = int(std::floor((lamp.x - r - f.gridOrigin.x) / tile));
        const int x1 = int(std::floor((lamp.x + r - f.gridOrigin.x) / tile));
        const int z0 = int(std::floor((lamp.z - r - f.gridOrigin.y) / tile));
        const int z1 = int(std::floor((lamp.z + r - f.gridOrigin.y) / tile));
        if (x1 < 0 || z1 < 0 || x0 >= kLightGridSize || z0 >= kLightGridSize) continue;
        const uint8_t index = uint8_t(f.gridPos.size());
        bool placed = false;
        for (int z = std::max(z0, 0); z <= std::min(z1, kLightGridSize - 1); ++z)
            for (int x = std::max(x0, 0); x <= std::min(x1, kLightGridSize - 1); ++x) {
                // Only the tiles the lamp's sphere reaches at some height.
                const float cx = std::clamp(lamp.x, f.gridOrigin.x + float(x) * tile,
                                            f.gridOrigin.x + float(x + 1) * tile);
                const float cz = std::clamp(lamp.z, f.gridOrigin.y + float(z) * tile,
                                            f.gridOrigin.y + float(z + 1) * tile);
                if ((cx - lamp.x) * (cx - lamp.x) + (cz - lamp.z) * (cz - lamp.z) >= r * r)
                    continue;
                const size_t t = size_t(z) * kLightGridSize + size_t(x);
                if (used[t] >= kLightGridTaps) continue;
                grid[t * 4 + used[t]] = index;
                taps = std::max(taps, int(++used[t]));
                placed = true;
            }
        if (!placed) continue;
        f.gridPos.emplace_back(glm::vec3(lamp), 1.f / r);
        f.gridColor.push_back(f.pointColor[i]);
    }
    f.gridTaps = taps;
    if (!lightGridTex_) {
        glGenTextures(1, &lightGridTex_);
        glBindTexture(GL_TEXTURE_2D, lightGridTex_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kLightGridSize, kLightGridSize, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, lightGridTex_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kLightGridSize, kLightGridSize, GL_RGBA,
                    GL_UNSIGNED_BYTE, grid.data());
}

void SceneRenderer::beginShadowPass(GLuint fbo, int size, const glm::mat4& lightViewProj) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, size, size);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.f);
    glUseProgram(shadowProgram_);
    glUniformMatrix4fv(glGetUniformLocation(shadowProgram_, "uLightViewProj"), 1, GL_FALSE,
                       glm::value_ptr(lightViewProj));
}

void SceneRenderer::drawStaticShadows(const Frame& f) {
    beginShadowPass(shadowFbo_, staticShadowSize_, f.lightViewProj);
    for (Cell* c : f.shadowCells) {
        glBindVertexArray(c->mesh.vao);
        drawIndexed(0, c->mesh.opaque);
        ++stats_.shadowDrawCalls;
        ++stats_.drawCalls;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void SceneRenderer::drawShadows(const Frame& f) {
    beginShadowPass(dynShadowFbo_, shadowSize_, f.dynLightViewProj);
    for (auto& g : f.groups) {
        if (!g.shadowCount || !g.mesh->opaque) continue;
        glBindVertexArray(g.mesh->vao);
        pointInstances(instanceVbo_, g.shadowFirst);
        drawIndexed(0, g.mesh->opaque, GLsizei(g.shadowCount));
        ++stats_.shadowDrawCalls;
        ++stats_.drawCalls;
    }
    if (f.merged.shadowCount) {
        glBindVertexArray(mergedVao_);
        drawIndexed(f.merged.shadowFirst, f.merged.shadowCount);
        ++stats_.shadowDrawCalls;
        ++stats_.drawCalls;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void SceneRenderer::setLitUniforms(const Frame& f, GLuint p) {
    auto u = [&](const char* n) { return glGetUniformLocation(p, n); };
    glUniformMatrix4fv(u("uViewProj"), 1, GL_FALSE, glm::value_ptr(f.viewProj));
    glUniformMatrix4fv(u("uLightViewProj"), 1, GL_FALSE, glm::value_ptr(f.lightViewProj));
    glUniform3fv(u("uCamPos"), 1, glm::value_ptr(f.camPos));
    glUniform3fv(u("uSunDir"), 1, glm::value_ptr(f.sunDir));
    glUniform3fv(u("uSunColor"), 1, glm::value_ptr(f.sunColor));
    glUniform3fv(u("uAmbient"), 1, glm::value_ptr(f.ambient));
    glUniform3fv(u("uSkyTop"), 1, glm::value_ptr(f.sky.top));
    glUniform3fv(u("uSkyGround"), 1, glm::value_ptr(f.sky.ground));
    const glm::vec3 horizon =
        f.fogDensity > 0 ? glm::mix(f.sky.horizon, f.fogColor, 0.6f) : f.sky.horizon;
    glUniform3fv(u("uHorizon"), 1, glm::value_ptr(horizon));
    glUniform1i(u("uSkyAmbient"), f.skyAmbient ? 1 : 0);
    glUniform1f(u("uFar"), f.farClip);
    glUniform1f(u("uFogDensity"), f.fogDensity);
    glUniform3fv(u("uFogColor"), 1, glm::value_ptr(f.fogColor));
    glUniform1f(u("uShadowTexel"), f.shadowTexel);
    glUniform1f(u("uDynShadowTexel"), f.dynShadowTexel);
    glUniform3fv(u("uDynScale"), 1, glm::value_ptr(f.dynScale));
    glUniform3fv(u("uDynOffset"), 1, glm::value_ptr(f.dynOffset));
    glUniform1i(u("uShadowMap"), 0);
    glUniform1i(u("uDynShadowMap"), 1);
    glUniform1i(u("uLightGrid"), 2);
    glUniform3fv(u("uGridOrigin"), 1, glm::value_ptr(f.gridOrigin));
    glUniform1i(u("uGridTaps"), f.gridTaps);
    glUniform4fv(u("uPointPos"), GLsizei(f.gridPos.size()), glm::value_ptr(f.gridPos[0]));
    glUniform4fv(u("uPointColor"), GLsizei(f.gridColor.size()), glm::value_ptr(f.gridColor[0]));
}

void SceneRenderer::drawOpaque(const Frame& f, bool transparent) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, f.shadows ? dynShadowTex_ : 0);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, lightGridTex_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, f.shadows ? shadowTex_ : 0);
    const uint32_t shadow = !f.shadows ? 0 : QualitySettings::level() >= 4 ? 2 : 1;
    const bool lamps = f.gridTaps > 0, fog = f.fogDensity > 0.f;
    GLuint current = 0;
    // Each draw gets the variant holding just its patterns.
    auto use = [&](unsigned patterns) {
        LitProgram* p = litProgram(litKey(shadow, patterns, lamps, fog));
        if (!p) p = litProgram(litKey(shadow, kAllPatterns, true, true));
        if (!p || p->id == current) return;
        current = p->id;
        glUseProgram(p->id);
        if (p->setUpFor != frameNumber_) {
            p->setUpFor = frameNumber_;
            setLitUniforms(f, p->id);
        }
    };
    auto queued = [&](int triangles) {
        if (transparent) return;
        queuedTriangles_ += triangles;
        if (queuedTriangles_ >= kHandOverTriangles) handOver();
    };
    auto drawCells = [&] {
        for (Cell* c : f.cells) {
            const GLsizei first = transparent ? c->mesh.opaque : 0;
            const GLsizei count = transparent ? c->mesh.transparent : c->mesh.opaque;
            if (!count) continue;
            use(c->mesh.patterns);
            glBindVertexArray(c->mesh.vao);
            drawIndexed(first, count);
            ++stats_.drawCalls;
            stats_.triangles += count / 3;
            queued(count / 3);
        }
    };
    auto drawMoving = [&] {
        for (auto& g : f.groups) {
            const GLsizei first = transparent ? g.mesh->opaque : 0;
            const GLsizei count = transparent ? g.mesh->transparent : g.mesh->opaque;
            if (!count || !g.count) continue;
            use(g.mesh->patterns);
            glBindVertexArray(g.mesh->vao);
            pointInstances(instanceVbo_, g.first);
            drawIndexed(first, count, GLsizei(g.count));
            ++stats_.drawCalls;
            stats_.triangles += count / 3 * int(g.count);
            queued(count / 3 * int(g.count));
        }
        const GLsizei first = transparent ? f.merged.transparentFirst : 0;
        const GLsizei count = transparent ? f.merged.transparent : f.merged.opaque;
        if (count) {
            use(f.merged.patterns);
            glBindVertexArray(mergedVao_);
            drawIndexed(first, count);
            ++stats_.drawCalls;
            stats_.triangles += count / 3;
            queued(count / 3);
        }
    };
    // Opaque things nearest first: the bus in front of the camera and the
    // near streets hide most of what is behind them, and a hidden pixel is
    // never shaded.
    if (transparent) {
        drawCells();
        drawMoving();
    } else {
        drawMoving();
        drawCells();
    }
}

void SceneRenderer::drawSky(const Frame& f) {
    glUseProgram(skyProgram_);
    auto u = [&](const char* n) { return glGetUniformLocation(skyProgram_, n); };
    const glm::mat4 inv = glm::inverse(f.viewProj);
    glUniformMatrix4fv(u("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(inv));
    glUniform3fv(u("uCamPos"), 1, glm::value_ptr(f.camPos));
    glUniform3fv(u("uTop"), 1, glm::value_ptr(f.sky.top));
    glUniform3fv(u("uHorizon"), 1, glm::value_ptr(f.sky.horizon));
    glUniform3fv(u("uGround"), 1, glm::value_ptr(f.sky.ground));
    glUniform3fv(u("uSun"), 1, glm::value_ptr(f.sky.sun));
    glUniform3fv(u("uSunDir"), 1, glm::value_ptr(f.sunDir));
    glUniform1f(u("uSunSize"), f.sky.sunSize);
    glUniform1i(u("uStars"), f.sky.stars ? 1 : 0);
    glUniform1f(u("uFogDensity"), f.fogDensity);
    glUniform3fv(u("uFogColor"), 1, glm::value_ptr(f.fogColor));
    glDepthMask(GL_FALSE);
    glBindVertexArray(emptyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    ++stats_.drawCalls;
}

void SceneRenderer::drawGlows(const Frame& f) {
    if (f.pointPos.empty()) return;
    std::vector<float> data;
    for (size_t i = 0; i < f.pointPos.size(); ++i) {
        const glm::vec3 c = f.pointColor[i];
        const float strength = std::min(1.f, glm::length(c) * 0.6f);
        data.insert(data.end(),
                    {f.pointPos[i].x, f.pointPos[i].y, f.pointPos[i].z, 1.6f, std::min(1.f, c.r),
                     std::min(1.f, c.g), std::min(1.f, c.b), strength});
    }
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_PROGRAM_POINT_SIZE);
    glUseProgram(pointProgram_);
    glUniformMatrix4fv(glGetUniformLocation(pointProgram_, "uViewProj"), 1, GL_FALSE,
                       glm::value_ptr(f.viewProj));
    glUniform1f(glGetUniformLocation(pointProgram_, "uPixelsPerUnit"),
                f.proj[1][1] * float(sceneHeight_) * 0.5f);
    glBindVertexArray(pointVao_);
    glBindBuffer(GL_ARRAY_BUFFER, pointVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_POINTS, 0, GLsizei(data.size() / 8));
    ++stats_.drawCalls;
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void SceneRenderer::drawParticles(const Frame& f, const RenderWorld& world, double time) {
    for (RenderHandle h : world.handles(RenderKind::Particles)) {
        const ParticleEffect* e = &world.component<ParticleEffect>(h);
        if (e->count <= 0) continue;
        const bool snow = e->kind == "snow";
        const float speed = e->fallSpeed > 0 ? e->fallSpeed : (snow ? 1.2f : 14.f);
        const int count = std::min(e->count, 50000);
        glUseProgram(rainProgram_);
        auto u = [&](const char* n) { return glGetUniformLocation(rainProgram_, n); };
        glUniformMatrix4fv(u("uViewProj"), 1, GL_FALSE, glm::value_ptr(f.viewProj));
        glUniform3fv(u("uCamPos"), 1, glm::value_ptr(f.camPos));
        const glm::vec3 area = glm::max(e->area, glm::vec3(1.f));
        glUniform3fv(u("uArea"), 1, glm::value_ptr(area));
        glUniform1f(u("uTime"), float(std::fmod(time, 10000.0)));
        glUniform1f(u("uSpeed"), speed);
        glUniform1f(u("uWind"), e->wind);
        glUniform1i(u("uSnow"), snow ? 1 : 0);
        glUniform1f(u("uPointScale"), float(sceneHeight_) * 0.02f);
        const glm::vec4 color =
            snow ? glm::vec4(0.97f, 0.98f, 1.f, 0.9f) : glm::vec4(0.72f, 0.78f, 0.86f, 0.5f);
        glUniform4fv(u("uColor"), 1, glm::value_ptr(color));
        glEnable(GL_PROGRAM_POINT_SIZE);
        glBindVertexArray(emptyVao_);
        if (snow)
            glDrawArrays(GL_POINTS, 0, count);
        else
            glDrawArrays(GL_LINES, 0, count * 2);
        ++stats_.drawCalls;
    }
}

void SceneRenderer::drawDebug(const Frame& f, Scene& scene) {
    // Collider shapes, as the physics sees them: triggers orange, solids green.
    for (Collider* c : scene.componentsOfType<Collider>()) {
        if (!shown(*c)) continue;
        SceneObject& o = c->gameObject();
        const glm::vec4 col =
            c->isTrigger ? glm::vec4(1, 0.55f, 0.1f, 1) : glm::vec4(0.2f, 1, 0.4f, 1);
        const glm::mat4 m = o.localToWorld();
        auto w = [&](glm::vec3 p) { return glm::vec3(m * glm::vec4(p, 1.f)); };
        if (auto* b = dynamic_cast<BoxCollider*>(c)) {
            const glm::vec3 h = b->size * 0.5f;
            for (int i = 0; i < 8; ++i)
                for (int bit : {1, 2, 4})
                    if (!(i & bit)) {
                        auto corner = [&](int k) {
                            return c->center + glm::vec3((k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y,
                                                         (k & 4) ? h.z : -h.z);
                        };
                        DebugDraw::line(w(corner(i)), w(corner(i | bit)), col);
                    }
        } else if (auto* s = dynamic_cast<SphereCollider*>(c)) {
            const glm::vec3 sc = o.lossyScale();
            DebugDraw::sphere(w(c->center), s->radius * std::max({sc.x, sc.y, sc.z}), col);
        } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
            const float half = std::max(0.f, cap->height * 0.5f - cap->radius);
            DebugDraw::sphere(w(c->center + glm::vec3(0, half, 0)), cap->radius, col);
            DebugDraw::sphere(w(c->center - glm::vec3(0, half, 0)), cap->radius, col);
        }
    }
    const auto& lines = DebugDraw::lines();
    if (lines.empty()) return;
    std::vector<float> data;
    data.reserve(lines.size() * 16);
    for (auto& l : lines) {
        data.insert(data.end(),
                    {l.a.x, l.a.y, l.a.z, 1.f, l.color.r, l.color.g, l.color.b, l.color.a});
        data.insert(data.end(),
                    {l.b.x, l.b.y, l.b.z, 1.f, l.color.r, l.color.g, l.color.b, l.color.a});
    }
    glUseProgram(lineProgram_);
    glUniformMatrix4fv(glGetUniformLocation(lineProgram_, "uViewProj"), 1, GL_FALSE,
                       glm::value_ptr(f.viewProj));
    glBindVertexArray(pointVao_);
    glBindBuffer(GL_ARRAY_BUFFER, pointVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)), data.data(),
                 GL_STREAM_DRAW);
    glDisable(GL_DEPTH_TEST);
    glDrawArrays(GL_LINES, 0, GLsizei(data.size() / 8));
    glEnable(GL_DEPTH_TEST);
    ++stats_.drawCalls;
}

std::vector<uint8_t> SceneRenderer::readPixels() const {
    std::vector<uint8_t> px(size_t(width_) * size_t(height_) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, outputFbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL's rows run bottom to top.
    const size_t row = size_t(width_) * 4;
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < height_ / 2; ++y) {
        uint8_t* a = px.data() + size_t(y) * row;
        uint8_t* b = px.data() + size_t(height_ - 1 - y) * row;
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
    return px;
}

bool SceneRenderer::worldToScreen(const glm::vec3& world, glm::vec2& pixel) const {
    const glm::vec4 c = viewProj_ * glm::vec4(world, 1.f);
    if (c.w <= 0.01f) return false;
    const glm::vec3 ndc = glm::vec3(c) / c.w;
    pixel = {(ndc.x * 0.5f + 0.5f) * float(width_), (1.f - (ndc.y * 0.5f + 0.5f)) * float(height_)};
    return true;
}

}  // namespace busline
