/*
 * Checks the rules a bus line is planned and scored by: due times, punctuality, stopping position,
 * stars, the saved best result, clock texts, and the lines and riders drawn from a seed. The
 * scoring tests call plain functions with fixed numbers and take tolerances from default-built
 * settings where they can, so tuning a grace period need not break them. The planning tests build
 * a city from a seed, derive stops, names and lines from it, and check ranges and uniqueness
 * rather than exact routes. Planning twice with equal arguments must give equal results. No state
 * is shared between tests.
 */
#include <gtest/gtest.h>

#include <set>

#include "line/LinePlan.h"
#include "world/CityPlan.h"

namespace busline {
namespace {

TEST(LineTimetable, RoundsUpToTheNextTenSeconds) {
    // A whole ten stays as it is while 10.01 already moves on to 20, and negative times clamp to
    // 0.
    const struct {
        double seconds;
        int due;
    } cases[] = {{0.0, 0}, {-3.0, 0}, {0.1, 10}, {10.0, 10}, {10.01, 20}, {99.9, 100}};
    for (const auto& c : cases) EXPECT_EQ(roundUpToTen(c.seconds), c.due) << c.seconds;
}

TEST(LineTimetable, DueTimesAreDeparturesTimesTheSlackAfterTheLayover) {
    // Driven straight through: at the stops at 0, 100 and 250 s; dwells of
    // 10, 20 and 30 s. Departures then at 10, 130 (100 + 10 + 20), and the
    // last stop reached at 280 (250 + 10 + 20).
    const std::vector<int> due = timetable({0.0, 100.0, 250.0}, {10.0, 20.0, 30.0}, 1.15, 40.0);
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(due[0], roundUpToTen(40.0 + 10.0 * 1.15));   // 60
    EXPECT_EQ(due[1], roundUpToTen(40.0 + 130.0 * 1.15));  // 190
    EXPECT_EQ(due[2], roundUpToTen(40.0 + 280.0 * 1.15));  // 370
    EXPECT_EQ(due, (std::vector<int>{60, 190, 370}));
    // Time expected at red lights on the way is added as it is, not
    // stretched by the slack; a list too short counts nothing for the rest.
    EXPECT_EQ(timetable({0.0, 100.0, 250.0}, {10.0, 20.0, 30.0}, 1.15, 40.0, {0.0, 30.0}),
              (std::vector<int>{60, 220, 370}));
}

// The grace covers lateness only: 20 s early scores the same as 40 s past the end of the grace.
TEST(LinePunctuality, EarlyCostsTwiceAsMuchAsLate) {
    const PunctualitySettings s;
    EXPECT_EQ(departureScore(0.0, s), 100.0);
    EXPECT_EQ(departureScore(s.graceSeconds, s), 100.0);  // a little late is on time
    EXPECT_LT(departureScore(-30.0, s), departureScore(30.0, s));
    // Beyond the grace, a second early weighs two late ones.
    EXPECT_DOUBLE_EQ(departureScore(-20.0, s), departureScore(40.0 + s.graceSeconds, s));
    EXPECT_EQ(departureScore(-1000.0, s), 0.0);
    EXPECT_EQ(departureScore(1000.0, s), 0.0);
    // With no departures there is nothing to hold against the driver, so the score is full;
    // otherwise it is the mean, here of 100 and 0.
    EXPECT_EQ(punctualityScore({}, s), 100.0);
    EXPECT_DOUBLE_EQ(punctualityScore({0.0, -1000.0}, s), 50.0);
}

TEST(LineScores, StopPositionAndStars) {
    const StopPositionSettings p;
    EXPECT_EQ(stopPositionScore(0.0, p), 100.0);
    EXPECT_EQ(stopPositionScore(p.perfectMetres, p), 100.0);
    EXPECT_EQ(stopPositionScore(p.zeroMetres, p), 0.0);
    EXPECT_GT(stopPositionScore(3.0, p), stopPositionScore(5.0, p));
    // Each threshold belongs to the higher rating, so 90 earns five stars and 89.9 four. Even a
    // total of 0 keeps one star.
    const struct {
        double total;
        int stars;
    } cases[] = {{100, 5}, {90, 5}, {89.9, 4}, {75, 4}, {60, 3}, {40, 2}, {39.9, 1}, {0, 1}};
    for (const auto& c : cases) EXPECT_EQ(starsFor(c.total), c.stars) << c.total;
    // Equal parts must come back unchanged, which holds only if the default weights act as shares
    // of one whole.
    EXPECT_DOUBLE_EQ(weightedTotal(100, 100, 100, 100, {}), 100.0);
    EXPECT_DOUBLE_EQ(weightedTotal(80, 80, 80, 80, {}), 80.0);
}

TEST(LineBestResult, OnlyWhatTheGameWritesIsRead) {
    const BestResult b{4, 87};
    const std::optional<BestResult> back = parseBest(formatBest(b));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->stars, 4);
    EXPECT_EQ(back->total, 87);
    EXPECT_TRUE(parseBest(" 5 100 "));
    // Stars must be 1 to 5 and the total 0 to 100, both whole numbers with nothing after them but
    // blanks.
    for (const char* bad :
         {"", "five stars", "4", "4 87 x", "4.5 87", "0 50", "6 50", "3 101", "3 -1", "4,87"})
        EXPECT_FALSE(parseBest(bad)) << '"' << bad << '"';
    EXPECT_TRUE(better({5, 60}, {4, 99}));  // stars first
    EXPECT_TRUE(better({4, 90}, {4, 89}));  // then the total
    // An equal result is not better, so the comparison is strict.
    EXPECT_FALSE(better({4, 89}, {4, 89}));
}

TEST(LineClock, DelaysAreSignedMinutesAndSeconds) {
    EXPECT_EQ(formatDelay(0.0), "+00:00");
    EXPECT_EQ(formatDelay(65.4), "+01:05");
    EXPECT_EQ(formatDelay(-30.0), "-00:30");
    // The sign follows the rounded value, so a delay that rounds to zero never shows a minus.
    EXPECT_EQ(formatDelay(-0.4), "+00:00");
    // Minutes run on past 59 instead of turning into hours.
    EXPECT_EQ(formatClock(3600.0), "60:00");
    EXPECT_EQ(formatClock(-5.0), "00:00");
}

TEST(LinePlan, LinesServeDistinctStopsOfTheCityInOrder) {
    for (uint64_t seed : {1ull, 2ull, 7ull, 1234ull}) {
        const CityPlan city = planCity(seed);
        const std::vector<CityStop> stops = cityStops(city);
        const std::vector<std::string> names = stopNames(city, seed);
        ASSERT_EQ(names.size(), stops.size());
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
        const std::vector<PlannedLine> lines = planLines(city, seed);
        ASSERT_GE(lines.size(), 3u) << seed;
        std::set<int> termini;
        for (const PlannedLine& l : lines) {
            EXPECT_GE(l.stops.size(), 6u);
            EXPECT_LE(l.stops.size(), 12u);
            EXPECT_EQ(std::set<int>(l.stops.begin(), l.stops.end()).size(), l.stops.size());
            for (int s : l.stops) {
                // Stops are indices into the list from cityStops, so each must lie within it.
                EXPECT_GE(s, 0);
                EXPECT_LT(size_t(s), stops.size());
            }
            EXPECT_GT(l.lengthMetres, 0.f);
            termini.insert(l.stops.front());
        }
        EXPECT_EQ(termini.size(), lines.size()) << "each line has its own terminus";
        // The same seed, the same lines.
        const std::vector<PlannedLine> again = planLines(city, seed);
        // Stops the test on a mismatch, because the loop below indexes both lists together.
        ASSERT_EQ(again.size(), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(again[i].stops, lines[i].stops);
    }
}

TEST(LinePlan, RidersGetOffLaterOnTheLine) {
    // Two stops is the smallest case: all riders must go from stop 0 to stop 1.
    for (int stops : {2, 6, 12}) {
        const std::vector<Rider> riders = lineRiders(1, 1, stops, 4);
        std::vector<int> waiting(size_t(stops), 0);
        for (const Rider& r : riders) {
            EXPECT_LT(r.from, r.to);
            EXPECT_LT(r.to, stops);
            ++waiting[size_t(r.from)];
        }
        // The last stop is left out: each rider's destination lies after the boarding stop, so
        // nobody can board there.
        for (int k = 0; k + 1 < stops; ++k) {
            EXPECT_GE(waiting[size_t(k)], 1);
            EXPECT_LE(waiting[size_t(k)], 4);
        }
        EXPECT_EQ(waiting.back(), 0);
        const std::vector<Rider> again = lineRiders(1, 1, stops, 4);
        ASSERT_EQ(again.size(), riders.size());
        for (size_t i = 0; i < riders.size(); ++i) {
            EXPECT_EQ(again[i].from, riders[i].from);
            EXPECT_EQ(again[i].to, riders[i].to);
        }
    }
}

}  // namespace
}  // namespace busline
