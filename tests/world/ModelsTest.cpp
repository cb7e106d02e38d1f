// The game's models, as the renderer finds them in the model library.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace busline
