// A short run of the traffic soak: the autopilot plays the gameplay scene of a
// few city seeds for a few minutes of game time with 80 cars, and the traffic
// never locks up, overlaps, leaves its lanes or drives into a walker.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TrafficSoak.h"

namespace busline {

TEST(TrafficSoak, AFewCitiesForAFewMinutesWithEightyCars) {
    trafficsoak::Options options;
    options.minutes = 4;
    options.maxCars = 80;
    const std::filesystem::path work = std::filesystem::temp_directory_path() /
                                       ("busline-soak-test-" + std::to_string(::getpid()));
    for (int seed : {4, 5, 6}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const trafficsoak::SeedReport r =
            trafficsoak::runSeed(options, seed, (work / std::to_string(seed)).string());
        EXPECT_NEAR(r.seconds, options.minutes * 60.0, 0.1);
        EXPECT_GT(r.carsMade, 80);  // the ring around the bus was filled, and refilled
        EXPECT_EQ(r.standsOverAMinute, 0) << "longest stand " << r.longestStand << " s";
        EXPECT_EQ(r.overlaps, 0);
        EXPECT_EQ(r.offLane, 0);
        EXPECT_EQ(r.walkersRunInto, 0);
        EXPECT_EQ(r.carsLost, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
}

}  // namespace busline
