// Random points are drawn in one order under every compiler, so that a city's
// walkers stand where they stand in the native game, the sanitized build and
// the browser alike.
#include "platform/Random.h"

#include <gtest/gtest.h>

namespace busline {
namespace {

TEST(RandomTest, PointsInTheUnitSphereTakeTheirDrawsInOrder) {
    for (uint64_t seed : {1u, 2u, 77u}) {
        RandomStream stream(seed);
        std::mt19937_64 byHand(seed);
        std::uniform_real_distribution<float> d(-1.f, 1.f);
        for (int i = 0; i < 50; ++i) {
            glm::vec3 expected;
            do {
                expected.x = d(byHand);
                expected.y = d(byHand);
                expected.z = d(byHand);
            } while (expected.x * expected.x + expected.y * expected.y + expected.z * expected.z >
                     1.f);
            EXPECT_EQ(stream.insideUnitSphere(), expected) << "seed " << seed << ", draw " << i;
        }
    }
}

}  // namespace
}  // namespace busline
