#pragma once
// Shader programs built from the files under shaders/ behind the prelude, with
// every uniform's location looked up once, when the program is linked.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "render/Gl.h"

namespace busline {

// Every uniform any of the renderer's programs declares.
enum class Uniform : uint8_t {
    ViewProj,
    LightViewProj,
    InvViewProj,
    CamPos,
    SunDir,
    SunColor,
    AmbientLow,
    AmbientHigh,
    Horizon,
    Far,
    FogDensity,
    FogColor,
    Night,
    NightColor,
    ShadowMap,
    ShadowTexel,
    DynShadowMap,
    DynShadowTexel,
    DynScale,
    DynOffset,
    PointPos,
    PointColor,
    LightGrid,
    GridOrigin,
    GridTaps,
    Top,
    Ground,
    Sun,
    SunSize,
    Stars,
    PixelsPerUnit,
    Area,
    Time,
    Speed,
    Wind,
    Snow,
    PointScale,
    Color,
    Image,
    Count
};

class ShaderProgram {
public:
    ShaderProgram() = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
    ~ShaderProgram();

    // Compiles and links shaders/`vertex` and shaders/`fragment`, each behind
    // the prelude and `defines`. False, with `error` set, when that fails.
    bool build(std::string_view vertex, std::string_view fragment, const std::string& defines,
               std::string& error);
    // Checks that the program builds, then lets it go until ready() is first
    // called: a linked program holds the driver's compiled copies of itself,
    // which a program the game may never draw with need not keep.
    bool buildOnDemand(std::string_view vertex, std::string_view fragment, std::string& error);
    // Itself, built now if it was left for later.
    ShaderProgram& ready();
    GLuint id() const { return id_; }
    void use() const { glUseProgram(id_); }
    // -1 for a uniform the program does not use: setting it does nothing.
    GLint operator[](Uniform u) const { return locations_[size_t(u)]; }

private:
    GLuint id_ = 0;
    std::array<GLint, size_t(Uniform::Count)> locations_{};
    std::string_view laterVertex_, laterFragment_;
};

// The lit shader is compiled for each combination a draw needs, on first use:
// a software rasteriser runs both sides of every branch, so whatever holds for
// a whole draw is decided when compiling.
class LitPrograms {
public:
    static constexpr unsigned kAllPatterns = 0x3feu;
    // shadow: 0 none, 1 one tap, 2 four taps; oneMap: the shadows in one map, not two.
    static uint32_t key(uint32_t shadow, unsigned patterns, bool lamps, bool fog,
                        bool oneMap = false);

    struct Variant {
        ShaderProgram program;
        uint64_t setUpFor = 0;  // the frame whose uniforms it holds
    };
    // The variant for `key`, built now if it is new; null when it does not build.
    Variant* get(uint32_t key, std::string* error = nullptr);
    // Lets a variant go; it is built again if asked for.
    void drop(uint32_t key) { variants_.erase(key); }

private:
    std::unordered_map<uint32_t, Variant> variants_;
    std::unordered_map<uint32_t, bool> failed_;
};

// All of the renderer's programs.
struct ShaderPrograms {
    ShaderProgram shadow, sky, glow, particles, lines, stretch;
    LitPrograms lit;
    // Builds them all; false with `error` naming the one that failed.
    bool build(std::string& error);
};

}  // namespace busline
