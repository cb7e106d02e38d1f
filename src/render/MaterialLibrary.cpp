/*
 * Turns the JSON text of the material file into Material records and hands them out by name. The
 * first call of instance() finds the file, reads it with a size limit and passes the text to
 * loadText, which fills the map and may replace the fallback. Failures are logged rather than
 * thrown, so get() has a material to return even when no file was read.
 */
#include "render/MaterialLibrary.h"

#include <algorithm>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/DataFiles.h"
#include "platform/FileRead.h"
#include "platform/Log.h"

namespace busline {

namespace fs = std::filesystem;

namespace {
// A missing or too short array gives the whole fallback, but three numbers give alpha 1 and not
// the fallback's alpha. An element that isn't a number throws, which loadText catches.
glm::vec4 colorOf(const nlohmann::json& j, glm::vec4 fallback) {
    if (!j.is_array() || j.size() < 3) return fallback;
    glm::vec4 c(j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), 1.f);
    if (j.size() > 3) c.a = j[3].get<float>();
    return c;
}

Pattern patternOf(const std::string& s) {
    static const std::pair<const char*, Pattern> names[] = {
        {"none", Pattern::None},     {"water", Pattern::Water},     {"stripes", Pattern::Stripes},
        {"dashes", Pattern::Dashes}, {"windows", Pattern::Windows}, {"bricks", Pattern::Bricks},
        {"noise", Pattern::Noise},   {"checker", Pattern::Checker}, {"tiles", Pattern::Tiles},
        {"planks", Pattern::Planks}};
    for (auto& [n, p] : names)
        if (s == n) return p;
    Log::warning("materials: unknown pattern \"" + s + "\"");
    return Pattern::None;
}
}  // namespace

std::string MaterialLibrary::findFile() {
    // With an error_code, exists() reports a failure as false instead of throwing, so an
    // unreadable root is passed over and the first root with the file wins.
    std::error_code ec;
    for (auto& r : dataRoots())
        if (fs::exists(r / "assets/materials.json", ec))
            return (r / "assets/materials.json").string();
    return {};
}

MaterialLibrary& MaterialLibrary::instance() {
    static MaterialLibrary lib = [] {
        MaterialLibrary l;
        l.fallback_.name = "Default";
        const std::string path = findFile();
        // The shipped library is a few KiB.
        constexpr size_t kMaxBytes = size_t(1) << 20;
        std::string text;
        const FileRead read = path.empty() ? FileRead{FileRead::Unreadable, {}}
                                           : readBoundedFile(path, kMaxBytes, text);
        if (!read) {
            Log::error(read.outcome == FileRead::Refused
                           ? "materials: " + path + " " + read.why
                           : "materials: assets/materials.json not found");
            return l;
        }
        const std::string err = l.loadText(text);
        if (!err.empty()) Log::error(path + ": " + err);
        return l;
    }();
    return lib;
}

std::string MaterialLibrary::loadText(const std::string& text) {
    try {
        // The last two arguments make bad JSON throw and let the file contain comments.
        const nlohmann::json root = nlohmann::json::parse(text, nullptr, true, true);
        if (!root.is_object()) return "the library must be one JSON object";
        for (auto& [name, j] : root.items()) {
            Material m;
            m.name = name;
            m.color = colorOf(j.value("color", nlohmann::json()), m.color);
            if (j.contains("pattern")) m.pattern = patternOf(j["pattern"].get<std::string>());
            // The default is 80% of the base colour, 0.5 becoming 0.4, so m.color has to be read
            // before this.
            m.patternColor =
                glm::vec3(colorOf(j.value("patternColor", nlohmann::json()), m.color * 0.8f));
            m.patternScale = j.value("patternScale", 1.f);
            m.emissive = j.value("emissive", 0.f);
            m.patternGlow = j.value("patternGlow", 0.f);
            m.nightGlow = std::max(0.f, j.value("nightGlow", 0.f));
            if (j.contains("sky")) {
                const auto& s = j["sky"];
                m.isSky = true;
                m.sky.top =
                    glm::vec3(colorOf(s.value("top", nlohmann::json()), glm::vec4(m.sky.top, 1)));
                m.sky.horizon = glm::vec3(
                    colorOf(s.value("horizon", nlohmann::json()), glm::vec4(m.sky.horizon, 1)));
                m.sky.ground = glm::vec3(
                    colorOf(s.value("ground", nlohmann::json()), glm::vec4(m.sky.ground, 1)));
                m.sky.sun = glm::vec3(colorOf(s.value("sun", nlohmann::json()), glm::vec4(0.f)));
                m.sky.sunSize = s.value("sunSize", 0.f);
                m.sky.stars = s.value("stars", false);
                // A sky's horizon replaces any "color" given for the same material.
                m.color = glm::vec4(m.sky.horizon, 1.f);
            }
            // Entries are stored one at a time, so those before a throwing one remain; a name
            // loaded again is overwritten.
            materials_[name] = m;
        }
        if (auto it = materials_.find("Default"); it != materials_.end()) fallback_ = it->second;
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The reference stays valid while materials are added, as an unordered_map doesn't move its
// elements on a rehash. A miss writes to warned_, so this is not a read-only call.
const Material& MaterialLibrary::get(const std::string& name) {
    auto it = materials_.find(name);
    if (it != materials_.end()) return it->second;
    if (!warned_[name]) {
        warned_[name] = true;
        Log::warning("materials: unknown material \"" + name + "\", drawn as Default");
    }
    return fallback_;
}

}  // namespace busline
