// The model library: primitives that fit their size and face outwards, and
// the registry the game's models go into.
#include <gtest/gtest.h>

#include <algorithm>

#include <glm/geometric.hpp>

#include "platform/Log.h"
#include "platform/graphics/ModelLibrary.h"

namespace busline {
namespace {

// Every triangle of a convex primitive faces away from its centre: back-face
// culling depends on it.
TEST(ModelLibrary, ConvexPrimitivesFaceOutwards) {
    const ModelLibrary library;
    for (const char* name : {"box", "cylinder", "sphere", "cone", "wedge"}) {
        // Three different sides, so that uneven scaling is tested along with the winding.
        const MeshGeometry g = library.build(name, {2, 3, 4});
        ASSERT_FALSE(g.parts.empty()) << name;
        // The middle of the bounds lies inside a convex shape, which makes it a valid point to
        // measure outwards from.
        const glm::vec3 centre = (g.boundsMin + g.boundsMax) * 0.5f;
        for (auto& part : g.parts)
            for (size_t i = 0; i < part.positions.size(); i += 3) {
                const glm::vec3 a = part.positions[i], b = part.positions[i + 1],
                                c = part.positions[i + 2];
                // Three consecutive positions make a triangle. Listed counter-clockwise as seen
                // from outside, their cross product points outwards.
                const glm::vec3 n = glm::cross(b - a, c - a);
                // Compares the normal with the direction from the centre to the triangle's middle.
                // The slightly negative limit lets through triangles without area, whose normal is
                // zero, and rounding.
                EXPECT_GT(glm::dot(n, (a + b + c) / 3.f - centre), -1e-4f)
                    << name << " triangle " << i / 3;
            }
    }
}

// Width and height must match the size asked for, a capsule's round ends included. A plane is
// flat: its y size of 1 adds no thickness, while its z size still counts.
TEST(ModelLibrary, PrimitivesFitTheirSize) {
    const ModelLibrary library;
    for (const char* name : {"box", "cube", "cylinder", "cone", "wedge", "capsule"}) {
        const MeshGeometry g = library.build(name, {2, 3, 2});
        EXPECT_NEAR(g.boundsMax.x - g.boundsMin.x, 2.f, 1e-4f) << name;
        EXPECT_NEAR(g.boundsMax.y - g.boundsMin.y, 3.f, 1e-4f) << name;
    }
    const MeshGeometry plane = library.build("plane", {8, 1, 20});
    EXPECT_FLOAT_EQ(plane.boundsMax.z - plane.boundsMin.z, 20.f);
    EXPECT_FLOAT_EQ(plane.boundsMax.y, plane.boundsMin.y);
}

// A model one wide and two high, standing on y = 0, that leaves the scaling to geometry(): a size
// of 2 brings its top to 4 and its right side to 1.
MeshGeometry twoBoxes(const glm::vec3& size) {
    ModelParts m;
    primitive::box(m.part(0, {1, 0, 0}), primitive::place({0, 0.5f, 0}, {1, 1, 1}));
    primitive::box(m.part(1, {0, 0, 1}), primitive::place({0, 1.5f, 0}, {1, 1, 1}));
    m.part(2, {0, 1, 0});  // asked for, never built on: dropped
    return m.geometry(size);
}

// Applies the size while placing the box, so geometry() gets a scale of 1. Its single part tells
// it apart from the two-part model above.
MeshGeometry oneBox(const glm::vec3& size) {
    ModelParts m;
    primitive::box(m.part(0, {1, 1, 1}), primitive::place({0, 0, 0}, size));
    return m.geometry(glm::vec3(1.f));
}

// An unknown name still gives something to draw: a box of the size asked for, 12 triangles. Adding
// the name replaces that with the builder's result.
TEST(ModelLibrary, BuildsAddedModelsByNameAndABoxForUnknownOnes) {
    ModelLibrary library;
    EXPECT_FALSE(library.known("tower"));
    const MeshGeometry unknown = library.build("tower", {1, 2, 3});
    EXPECT_EQ(unknown.triangleCount(), 12u);
    EXPECT_FLOAT_EQ(unknown.boundsMax.z - unknown.boundsMin.z, 3.f);

    ASSERT_TRUE(library.add("tower", twoBoxes));
    EXPECT_TRUE(library.known("tower"));
    const MeshGeometry tower = library.build("tower", {2, 2, 2});
    ASSERT_EQ(tower.parts.size(), 2u);
    EXPECT_EQ(tower.triangleCount(), 24u);
    EXPECT_FLOAT_EQ(tower.boundsMax.y, 4.f);  // scaled by the size
    EXPECT_FLOAT_EQ(tower.boundsMax.x, 1.f);
    EXPECT_FALSE(ModelLibrary::instance().known("tower")) << "a local library stays local";
}

// A refused add returns false and leaves the first builder in force, which the part count of 2
// shows. A null builder is refused as well, and its name stays unknown.
TEST(ModelLibrary, ANameTakenKeepsItsFirstModel) {
    ModelLibrary library;
    Log::clear();
    ASSERT_TRUE(library.add("tower", twoBoxes));
    EXPECT_FALSE(library.add("tower", oneBox));
    EXPECT_EQ(library.build("tower", {1, 1, 1}).parts.size(), 2u);
    EXPECT_FALSE(library.add("box", twoBoxes)) << "primitives are taken too";
    EXPECT_EQ(library.build("box", {1, 1, 1}).triangleCount(), 12u);
    EXPECT_FALSE(library.add("tree", nullptr));
    EXPECT_FALSE(library.known("tree"));
    // Looks for the quoted name, so the refusals of other names do not count. The log is shared by
    // all tests, which is why it was cleared first.
    EXPECT_EQ(std::count_if(Log::lines().begin(), Log::lines().end(),
                            [](const LogLine& l) {
                                return l.level == LogLevel::Error &&
                                       l.text.find("\"tower\"") != std::string::npos;
                            }),
              1);
}

}  // namespace
}  // namespace busline
