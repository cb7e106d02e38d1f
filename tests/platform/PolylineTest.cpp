// Polylines measured by distance: positions, projections with the side of the
// line, offset lines that keep their distance round corners, slices, curves.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "platform/Polyline.h"

namespace busline {

TEST(Polyline, PositionsAndProjectionsByDistance) {
    // An L: 10 m along +z, then 5 m along +x (a right turn in the engine's frame).
    const Polyline line({{0, 0, 0}, {0, 0, 10}, {0, 0, 10}, {5, 0, 10}});
    ASSERT_EQ(line.points().size(), 3u);  // the repeated point is dropped
    EXPECT_FLOAT_EQ(line.length(), 15.f);
    EXPECT_EQ(line.pointAt(4.f), glm::vec3(0, 0, 4));
    EXPECT_EQ(line.pointAt(12.f), glm::vec3(2, 0, 10));
    EXPECT_EQ(line.pointAt(-3.f), glm::vec3(0, 0, 0));  // clamped
    EXPECT_EQ(line.pointAt(99.f), glm::vec3(5, 0, 10));
    EXPECT_EQ(line.tangentAt(12.f), glm::vec3(1, 0, 0));
    EXPECT_EQ(line.segmentAt(10.f), 1u);

    const auto right = line.project({1.f, 0.f, 5.f});
    EXPECT_FLOAT_EQ(right.s, 5.f);
    EXPECT_FLOAT_EQ(right.distance, 1.f);
    EXPECT_FLOAT_EQ(right.lateral, 1.f);  // +x is right of +z
    const auto left = line.project({-2.f, 0.f, 5.f});
    EXPECT_FLOAT_EQ(left.lateral, -2.f);
    EXPECT_GT(turnAngle({0, 0, 1}, {1, 0, 0}), 0.f);
    EXPECT_LT(turnAngle({0, 0, 1}, {-1, 0, 0}), 0.f);
    EXPECT_EQ(rightOf({0, 0, 1}), glm::vec3(1, 0, 0));

    EXPECT_TRUE(Polyline({{1, 0, 1}}).empty());
    EXPECT_FLOAT_EQ(Polyline().length(), 0.f);
}

TEST(Polyline, OffsetsKeepTheirDistanceRoundCornersAndSlicesCut) {
    const std::vector<glm::vec3> l{{0, 0, 0}, {0, 0, 10}, {10, 0, 10}};
    const auto inner = offsetPoints(l, 2.f);  // to the right: inside the right turn
    const Polyline line(l);
    for (const glm::vec3& p : inner) EXPECT_NEAR(line.project(p).distance, 2.f, 1e-4f);
    EXPECT_NEAR(Polyline(inner).length(), 16.f, 1e-4f);
    EXPECT_NEAR(Polyline(offsetPoints(l, -2.f)).length(), 24.f, 1e-4f);

    const auto cut = slicePoints(l, 3.f, 14.f);
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut.front(), glm::vec3(0, 0, 3));
    EXPECT_EQ(cut.back(), glm::vec3(4, 0, 10));
    EXPECT_NEAR(Polyline(cut).length(), 11.f, 1e-4f);
}

TEST(Polyline, CurvesAndTheirRadius) {
    const auto curve = cubicBezierPoints({0, 0, 0}, {0, 0, 1}, {1, 0, 2}, {2, 0, 2}, 8);
    ASSERT_EQ(curve.size(), 9u);
    EXPECT_EQ(curve.front(), glm::vec3(0, 0, 0));
    EXPECT_EQ(curve.back(), glm::vec3(2, 0, 2));
    // Three points on a circle of radius 7 about (3, 0, -1).
    auto on = [](float deg) {
        const float r = glm::radians(deg);
        return glm::vec3(3.f + 7.f * std::cos(r), 0.f, -1.f + 7.f * std::sin(r));
    };
    EXPECT_NEAR(circleRadius(on(10.f), on(50.f), on(130.f)), 7.f, 1e-3f);
    EXPECT_TRUE(std::isinf(circleRadius({0, 0, 0}, {1, 0, 1}, {2, 0, 2})));
}

// A segment looked for from a hint is the one the search finds, whatever the
// hint, off both ends and on the points themselves.
TEST(Polyline, SegmentFromAHintIsTheSegmentSearchedFor) {
    const Polyline line({{0, 0, 0}, {0, 0, 3}, {0, 0, 3.5f}, {2, 0, 6}, {2, 0, 20}});
    for (float s : {-1.f, 0.f, 1.f, 3.f, 3.2f, 3.5f, 4.f, 6.7f, 19.f, line.length(), 40.f})
        for (size_t start = 0; start < 6; ++start) {
            size_t hint = start;
            EXPECT_EQ(line.segmentAt(s, hint), line.segmentAt(s)) << s << " from " << start;
            EXPECT_EQ(hint, line.segmentAt(s));
            EXPECT_EQ(line.pointAt(s, hint), line.pointAt(s)) << s;
        }
}

// The quick test of nearness answers as the projection does, including at the
// threshold itself, beside a segment's box and for points far out of town.
TEST(Polyline, PassesWithinAgreesWithTheProjection) {
    const Polyline turn(
        cubicBezierPoints({800, 0, 1200}, {800, 0, 1210}, {805, 0, 1215}, {815, 0, 1215}, 12));
    const Polyline degenerate({{1, 0, 1}});
    for (const Polyline* line : {&turn, &degenerate})
        for (float x = 790.f; x <= 825.f; x += 0.37f)
            for (float z = 1190.f; z <= 1225.f; z += 0.41f)
                for (float y : {0.f, 0.9f})
                    for (float d : {0.5f, 1.f, 2.5f}) {
                        const glm::vec3 p(x, y, z);
                        ASSERT_EQ(line->passesWithin(p, d), line->project(p).distance < d)
                            << x << ", " << y << ", " << z << " within " << d;
                    }
    // On the threshold exactly: not within.
    const Polyline straight({{0, 0, 0}, {0, 0, 10}});
    EXPECT_FALSE(straight.passesWithin({2, 0, 5}, 2.f));
    EXPECT_TRUE(straight.passesWithin({2, 0, 5}, 2.0001f));
}

}  // namespace busline
