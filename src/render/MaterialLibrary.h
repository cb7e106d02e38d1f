#pragma once
// The named materials of assets/materials.json, as the renderer uses them.
#include <string>
#include <unordered_map>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace busline {

enum class Pattern {
    None = 0,
    Water,
    Stripes,
    Dashes,
    Windows,
    Bricks,
    Noise,
    Checker,
    Tiles,
    Planks
};

struct SkyGradient {
    glm::vec3 top{0.3f, 0.5f, 0.85f};
    glm::vec3 horizon{0.75f, 0.85f, 0.95f};
    glm::vec3 ground{0.55f, 0.58f, 0.6f};
    glm::vec3 sun{0.f};
    float sunSize = 0.f;  // angular radius, radians; 0: no disc
    bool stars = false;
};

struct Material {
    std::string name;
    glm::vec4 color{0.72f, 0.72f, 0.7f, 1.f};
    Pattern pattern = Pattern::None;
    glm::vec3 patternColor{0.f};
    float patternScale = 1.f;
    float emissive = 0.f;
    float patternGlow = 0.f;  // the pattern's light parts glow (lit windows)
    // Glows with the night's warm window light while the scene's lamps are
    // lit: a windows pattern's lit panes, or the whole surface without one.
    float nightGlow = 0.f;
    bool isSky = false;
    SkyGradient sky;
};

class MaterialLibrary {
public:
    // The library of assets/materials.json, read once.
    static MaterialLibrary& instance();
    // Unknown names give the "Default" material (with one warning per name).
    const Material& get(const std::string& name);
    bool has(const std::string& name) const { return materials_.count(name) != 0; }
    // Reads a library from JSON text; returns an error message or "".
    std::string loadText(const std::string& text);
    static std::string findFile();

private:
    std::unordered_map<std::string, Material> materials_;
    std::unordered_map<std::string, bool> warned_;
    Material fallback_;
};

}  // namespace busline
