/*
 * Builds the renderer's shader programs from named sources and looks up their uniforms. Start-up
 * compiles every fixed program and one full lit variant per shadow filter, so a broken source is
 * reported there. Programs needed in some scenes only are then released, and ready() builds them
 * again at first use. Lit variants are made on request from a bit-packed key, which get() turns
 * into preprocessor defines; both successes and failures are remembered.
 */
#include "render/ShaderProgram.h"

#include "platform/Log.h"
#include "render/GlUtil.h"
#include "render/ShaderSources.h"

namespace busline {

namespace {
// Indexed by Uniform, so the order must match that enum. The assertion below compares the counts
// alone: two swapped names would compile and set the wrong uniforms.
constexpr const char* kUniformNames[] = {
    "uViewProj",      "uLightViewProj", "uInvViewProj",
    "uCamPos",        "uSunDir",        "uSunColor",
    "uAmbientLow",    "uAmbientHigh",   "uHorizon",
    "uFar",           "uFogDensity",    "uFogColor",
    "uNight",         "uNightColor",    "uShadowMap",
    "uShadowTexel",   "uDynShadowMap",  "uDynShadowTexel",
    "uDynScale",      "uDynOffset",     "uPointPos",
    "uPointColor",    "uLightGrid",     "uGridOrigin",
    "uGridTaps",      "uTop",           "uGround",
    "uSun",           "uSunSize",       "uStars",
    "uPixelsPerUnit", "uArea",          "uTime",
    "uSpeed",         "uWind",          "uSnow",
    "uPointScale",    "uColor",         "uImage",
};
static_assert(std::size(kUniformNames) == size_t(Uniform::Count));

// The defines sit between the prelude and the file, so that they are in force for the file's own
// code.
std::string source(std::string_view file, const std::string& defines) {
    std::string s(shaderSource("prelude.glsl"));
    s += defines;
    s += shaderSource(file);
    return s;
}
}  // namespace

ShaderProgram::~ShaderProgram() {
    if (id_) glDeleteProgram(id_);
}

bool ShaderProgram::build(std::string_view vertex, std::string_view fragment,
                          const std::string& defines, std::string& error) {
    if (shaderSource(vertex).empty() || shaderSource(fragment).empty()) {
        error = "no shader source " + std::string(vertex) + " or " + std::string(fragment);
        return false;
    }
    const std::string vs = source(vertex, defines), fs = source(fragment, defines);
    const GLuint id = buildProgram(vs.c_str(), fs.c_str(), error);
    // The old program is replaced only once the new one has linked, so a failed rebuild leaves
    // this object as it was.
    if (!id) return false;
    if (id_) glDeleteProgram(id_);
    id_ = id;
    // A name the program does not use gets location -1, which GL ignores when it is set. Passes
    // can therefore set uniforms without asking which ones survived.
    for (size_t i = 0; i < locations_.size(); ++i)
        locations_[i] = glGetUniformLocation(id_, kUniformNames[i]);
    return true;
}

// Compiles once to prove the sources good, then frees the program and keeps the two names for
// ready().
bool ShaderProgram::buildOnDemand(std::string_view vertex, std::string_view fragment,
                                  std::string& error) {
    if (!build(vertex, fragment, "", error)) return false;
    glDeleteProgram(id_);
    id_ = 0;
    laterVertex_ = vertex, laterFragment_ = fragment;
    return true;
}

ShaderProgram& ShaderProgram::ready() {
    if (id_ || laterVertex_.empty()) return *this;
    std::string error;
    // Asked once: it built before, so a failure now is the driver's, and
    // the draws that need it are left out.
    if (!build(laterVertex_, laterFragment_, "", error))
        Log::error("render: " + std::string(laterVertex_) + ": " + error);
    // Cleared after success and failure alike, so a failed build is not retried every frame. The
    // id then stays 0, which callers such as drawParticles() test before drawing.
    laterVertex_ = laterFragment_ = {};
    return *this;
}

// Bits 0 and 1 hold the shadow filter, bits 2 to 4 the three switches, and the pattern mask starts
// at bit 5. Shadow 2 with lamps, fog, one map and patterns 3 gives 2 + 4 + 8 + 16 + 96 = 126.
// `shadow` must stay within 0 to 2, as get() indexes a table of three with it.
uint32_t LitPrograms::key(uint32_t shadow, unsigned patterns, bool lamps, bool fog, bool oneMap) {
    return shadow | (lamps ? 4u : 0u) | (fog ? 8u : 0u) | (oneMap ? 16u : 0u) | (patterns << 5);
}

LitPrograms::Variant* LitPrograms::get(uint32_t key, std::string* error) {
    if (auto it = variants_.find(key); it != variants_.end()) return &it->second;
    // A variant that failed is not compiled again: later calls return null at once and leave
    // `error` untouched.
    if (failed_.count(key)) return nullptr;
    static const int taps[3] = {0, 1, 4};
    // Unpacks the key in the layout key() packs: 126 gives 4 taps, lamps and fog on, 1 shadow map
    // and patterns 3.
    std::string defines = "#define SHADOW_TAPS " + std::to_string(taps[key & 3u]) + "\n";
    defines += "#define LAMPS " + std::to_string((key >> 2) & 1u) + "\n";
    defines += "#define FOG " + std::to_string((key >> 3) & 1u) + "\n";
    defines += "#define SHADOW_MAPS " + std::to_string((key >> 4) & 1u ? 1 : 2) + "\n";
    defines += "#define PATTERNS " + std::to_string(key >> 5) + "\n";
    std::string err;
    // The entry is made first and built in place, then erased on failure, so a lookup cannot find
    // a variant without a program.
    Variant& v = variants_[key];
    if (!v.program.build("lit.vert", "lit.frag", defines, err)) {
        variants_.erase(key);
        failed_[key] = true;
        Log::error("render: lit shader variant " + std::to_string(key) + ": " + err);
        if (error) *error = err;
        return nullptr;
    }
    return &v;
}

bool ShaderPrograms::build(std::string& error) {
    // Lamps' glows, weather, debug lines and the stretch of a smaller scene
    // are drawn in some scenes, hours and set-ups only: those programs are
    // built when first drawn with.
    struct P {
        ShaderProgram* out;
        const char *vs, *fs, *name;
        bool onDemand;
    } programs[] = {{&shadow, "shadow.vert", "shadow.frag", "shadow", false},
                    {&sky, "sky.vert", "sky.frag", "sky", false},
                    {&glow, "glow.vert", "glow.frag", "glow", true},
                    {&particles, "particles.vert", "particles.frag", "particles", true},
                    {&lines, "lines.vert", "lines.frag", "lines", true},
                    {&stretch, "stretch.vert", "stretch.frag", "stretch", true}};
    // Stops at the first failure and puts the program's name before the compiler's message.
    for (auto& p : programs) {
        std::string err;
        const bool built =
            p.onDemand ? p.out->buildOnDemand(p.vs, p.fs, err) : p.out->build(p.vs, p.fs, "", err);
        if (!built) {
            error = std::string(p.name) + " shader: " + err;
            return false;
        }
    }
    // Every lit variant is the same source; building the fullest one of each
    // shadow filter checks it once. They are the fall-backs, built again when
    // one is needed: a linked program holds its compiler's copy of itself.
    for (uint32_t shadow = 0; shadow < 3; ++shadow) {
        std::string err;
        const uint32_t key = LitPrograms::key(shadow, LitPrograms::kAllPatterns, true, true);
        if (!lit.get(key, &err)) {
            error = "lit shader: " + err;
            return false;
        }
        lit.drop(key);
    }
    return true;
}

}  // namespace busline
