#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "render/MaterialLibrary.h"
#include "render/MeshBuilder.h"
#include "render/SoundMixer.h"
#include "render/SpriteArt.h"

namespace busline {
namespace {

// Every triangle of a convex primitive faces away from its centre: back-face
// culling depends on it.
TEST(MeshBuilder, ConvexPrimitivesFaceOutwards) {
    for (const char* name : {"box", "cylinder", "sphere", "cone", "wedge"}) {
        const MeshGeometry g = MeshBuilder::build(name, {2, 3, 4});
        ASSERT_FALSE(g.parts.empty()) << name;
        const glm::vec3 centre = (g.boundsMin + g.boundsMax) * 0.5f;
        for (auto& part : g.parts)
            for (size_t i = 0; i < part.positions.size(); i += 3) {
                const glm::vec3 a = part.positions[i], b = part.positions[i + 1],
                                c = part.positions[i + 2];
                const glm::vec3 n = glm::cross(b - a, c - a);
                EXPECT_GT(glm::dot(n, (a + b + c) / 3.f - centre), -1e-4f)
                    << name << " triangle " << i / 3;
            }
    }
}

TEST(MeshBuilder, PrimitivesFitTheirSizeAndModelsScale) {
    const MeshGeometry box = MeshBuilder::build("box", {2, 3, 4});
    EXPECT_FLOAT_EQ(box.boundsMax.x - box.boundsMin.x, 2.f);
    EXPECT_FLOAT_EQ(box.boundsMax.z - box.boundsMin.z, 4.f);
    const MeshGeometry bus = MeshBuilder::build("bus", {1, 1, 1});
    const MeshGeometry longBus = MeshBuilder::build("bus", {1, 1, 2});
    EXPECT_NEAR((longBus.boundsMax.z - longBus.boundsMin.z) / (bus.boundsMax.z - bus.boundsMin.z),
                2.f, 1e-3f);
    // The bus faces +z: its windscreen (glass) is at the front.
    for (const char* model :
         {"bus", "person", "tree", "streetlight", "shelter", "building", "marker", "pump"}) {
        EXPECT_TRUE(MeshBuilder::isKnown(model)) << model;
        EXPECT_GT(MeshBuilder::build(model, {1, 1, 1}).triangleCount(), 10u) << model;
    }
    EXPECT_FALSE(MeshBuilder::isKnown("teapot"));
    EXPECT_EQ(MeshBuilder::build("teapot", {1, 1, 1}).triangleCount(), 12u);  // a box stands in
}

TEST(MaterialLibrary, ReadsTheGameLibraryAndFallsBack) {
    MaterialLibrary& lib = MaterialLibrary::instance();
    EXPECT_TRUE(lib.has("Water"));
    EXPECT_EQ(lib.get("Water").pattern, Pattern::Water);
    EXPECT_TRUE(lib.get("Sky_Night").isSky);
    EXPECT_TRUE(lib.get("Sky_Night").sky.stars);
    EXPECT_EQ(lib.get("NoSuchMaterial").name, "Default");
    for (const char* sky :
         {"Sky_Day", "Sky_Sunny", "Sky_Cloudy", "Sky_Rain", "Sky_Snow", "Sky_Fog", "Sky_Sunset"})
        EXPECT_TRUE(lib.get(sky).isSky) << sky;
}

TEST(MaterialLibrary, RejectsBrokenText) {
    MaterialLibrary lib;
    EXPECT_NE(lib.loadText("{ \"A\": "), "");
    EXPECT_NE(lib.loadText("[1, 2]"), "");
    EXPECT_EQ(
        lib.loadText("// comment\n{ \"A\": { \"color\": [1, 0, 0], \"pattern\": \"stripes\" } }"),
        "");
    EXPECT_TRUE(lib.has("A"));
    EXPECT_EQ(lib.get("A").pattern, Pattern::Stripes);
}

TEST(SpriteArt, KnowsTheFlagsAvatarsAndIcons) {
    for (const char* c : {"fr", "de", "it", "ie", "be", "nl", "at", "pl", "se", "jp", "ng",
                          "id", "ua", "ru", "co", "ee", "lt", "hu", "ro", "es", "us", "gb",
                          "in", "br", "cn", "ca", "ch", "dk", "no", "fi", "gr", "pk", "tr"})
        EXPECT_TRUE(SpriteArt::known(std::string("flag_") + c)) << c;
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(SpriteArt::known("avatar_" + std::to_string(i)));
    EXPECT_FALSE(SpriteArt::known("avatar_8"));
    EXPECT_FALSE(SpriteArt::known("flag_xx"));
    for (const char* icon :
         {"coin", "pause", "close", "settings", "steering_wheel", "pedal_gas", "marker"})
        EXPECT_TRUE(SpriteArt::known(icon)) << icon;
}

TEST(SoundMixer, EverySynthesisedClipIsAudibleAndBounded) {
    for (const char* clip : {"engine", "door", "horn", "rain", "music", "click", "other"}) {
        uint32_t noise = 1;
        float state[4] = {0, 0, 0, 0};
        double energy = 0, peak = 0;
        const int n = SoundMixer::kRate / 20;
        for (int i = 0; i < n; ++i) {
            const float s =
                SoundMixer::synth(clip, double(i) / SoundMixer::kRate, 30.f, noise, state);
            ASSERT_TRUE(std::isfinite(s)) << clip;
            energy += double(s) * s;
            peak = std::max(peak, double(std::abs(s)));
        }
        EXPECT_GT(energy / n, 1e-6) << clip << " is silent";
        EXPECT_LE(peak, 1.5) << clip;
    }
}

}  // namespace
}  // namespace busline
