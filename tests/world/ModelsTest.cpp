// The game's models, as the renderer finds them in the model library.
#include <gtest/gtest.h>

#include <set>

#include "platform/graphics/ModelLibrary.h"

namespace busline {
namespace {

TEST(Models, EveryGameModelIsInTheLibraryAndScalesWithItsSize) {
    const ModelLibrary& library = ModelLibrary::instance();
    for (const char* model :
         {"bus", "person", "tree", "streetlight", "shelter", "building", "marker", "pump"}) {
        EXPECT_TRUE(library.known(model)) << model;
        const MeshGeometry one = library.build(model, {1, 1, 1});
        const MeshGeometry tall = library.build(model, {1, 2, 1});
        EXPECT_GT(one.triangleCount(), 10u) << model;
        EXPECT_EQ(tall.triangleCount(), one.triangleCount()) << model;
        EXPECT_NEAR(tall.boundsMax.y - tall.boundsMin.y, 2 * (one.boundsMax.y - one.boundsMin.y),
                    1e-3f)
            << model;
    }
}

// The bus drives along +z: its headlights must be at that end.
TEST(Models, TheBusFacesPlusZ) {
    const MeshGeometry bus = ModelLibrary::instance().build("bus", {1, 1, 1});
    int lights = 0;
    for (const MeshPart& p : bus.parts) {
        if (p.emissive < 1.f || p.color.g < 0.9f) continue;  // the white headlights
        ++lights;
        for (const glm::vec3& v : p.positions) EXPECT_GT(v.z, 5.f);
    }
    EXPECT_GT(lights, 0);
}

std::set<int> slots(const MeshGeometry& g) {
    std::set<int> out;
    for (const MeshPart& p : g.parts) out.insert(p.slot);
    return out;
}

// Drawn a few pixels long, a car keeps its size and every lamp slot (brakes
// and indicators must still show) with far fewer faces; farther still its
// flat outline spans the width it is stretched across, at the model's height.
TEST(Models, VehiclesHaveCoarseAndFlatVersionsOfTheirOwnSize) {
    const ModelLibrary& library = ModelLibrary::instance();
    for (const char* model : {"car_hatchback", "car_saloon", "car_estate", "van"}) {
        ASSERT_TRUE(library.hasCoarse(model) && library.hasFlat(model)) << model;
        const MeshGeometry full = library.build(model, {1, 1, 1});
        const MeshGeometry coarse = library.build(model, {1, 1, 1}, true);
        EXPECT_LT(coarse.triangleCount() * 2, full.triangleCount()) << model;
        EXPECT_EQ(slots(coarse), slots(full)) << model;
        for (int lamp = 1; lamp <= 4; ++lamp) EXPECT_EQ(slots(coarse).count(lamp), 1u) << model;
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(coarse.boundsMin[axis], full.boundsMin[axis], 0.06f) << model << axis;
            EXPECT_NEAR(coarse.boundsMax[axis], full.boundsMax[axis], 0.06f) << model << axis;
        }
        const MeshGeometry flat = library.buildFlat(model, {1, 2, 1});
        EXPECT_LE(flat.triangleCount(), 8u) << model;
        EXPECT_EQ(slots(flat).count(0), 1u) << model << ": the paint shows";
        EXPECT_FLOAT_EQ(flat.boundsMin.x, -0.5f) << model;
        EXPECT_FLOAT_EQ(flat.boundsMax.x, 0.5f) << model;
        EXPECT_NEAR(flat.boundsMin.z, 0.f, 1e-5f) << model;
        EXPECT_NEAR(flat.boundsMax.z, 0.f, 1e-5f) << model;
        EXPECT_NEAR(flat.boundsMax.y, 2.f * full.boundsMax.y, 0.05f) << model;
    }
    EXPECT_TRUE(library.hasFlat("person"));
    EXPECT_TRUE(library.buildFlat("bus", {1, 1, 1}).parts.empty()) << "a model without one";
}

}  // namespace
}  // namespace busline
