/*
 * Checks that the shared material library knows the materials and skies listed here, and that a
 * separate library reports unreadable text.
 */
#include <gtest/gtest.h>

#include "render/MaterialLibrary.h"

namespace busline {
namespace {

TEST(MaterialLibrary, ReadsTheGameLibraryAndFallsBack) {
    MaterialLibrary& lib = MaterialLibrary::instance();
    EXPECT_TRUE(lib.has("Water"));
    EXPECT_EQ(lib.get("Water").pattern, Pattern::Water);
    EXPECT_TRUE(lib.get("Sky_Night").isSky);
    EXPECT_TRUE(lib.get("Sky_Night").sky.stars);
    // An unknown name yields the material called Default instead of failing; has tells the two
    // apart.
    EXPECT_EQ(lib.get("NoSuchMaterial").name, "Default");
    for (const char* sky :
         {"Sky_Day", "Sky_Sunny", "Sky_Cloudy", "Sky_Rain", "Sky_Snow", "Sky_Fog", "Sky_Sunset"})
        EXPECT_TRUE(lib.get(sky).isSky) << sky;
}

TEST(MaterialLibrary, RejectsBrokenText) {
    // A library of its own keeps this text out of the shared instance.
    MaterialLibrary lib;
    EXPECT_NE(lib.loadText("{ \"A\": "), "");
    // Well-formed JSON is not enough: the top level must be an object of named materials.
    EXPECT_NE(lib.loadText("[1, 2]"), "");
    EXPECT_EQ(
        lib.loadText("// comment\n{ \"A\": { \"color\": [1, 0, 0], \"pattern\": \"stripes\" } }"),
        "");
    EXPECT_TRUE(lib.has("A"));
    EXPECT_EQ(lib.get("A").pattern, Pattern::Stripes);
}

}  // namespace
}  // namespace busline
