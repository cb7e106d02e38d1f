// The rules of the road as pure checks, and the watch that charges each
// offence once: red lines, speeding, collisions, driving with the door open,
// at each realism; fines never take the cash below nothing.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "traffic/TrafficRules.h"
#include "world/CityPlan.h"

namespace busline {

namespace {

// A stop line across a lane heading +z, at z = 10 (inner end on the centre
// line at x = 0, outer end at the kerb at x = 4.5).
const glm::vec3 kInner(0.f, 0.f, 10.f), kOuter(4.5f, 0.f, 10.f);

}  // namespace

TEST(TrafficRules, RedLineCrossedTowardsTheJunction) {
    struct Case {
        const char* name;
        glm::vec3 from, to;
        SignalState light;
        bool fined;
    };
    const Case cases[] = {
        {"over at red", {2.f, 0, 9.5f}, {2.f, 0, 10.2f}, SignalState::Red, true},
        {"onto the line at red", {2.f, 0, 9.5f}, {2.f, 0, 10.f}, SignalState::Red, true},
        {"over at yellow", {2.f, 0, 9.5f}, {2.f, 0, 10.2f}, SignalState::Yellow, false},
        {"over at green", {2.f, 0, 9.5f}, {2.f, 0, 10.2f}, SignalState::Green, false},
        {"short of it", {2.f, 0, 8.f}, {2.f, 0, 9.9f}, SignalState::Red, false},
        {"already past", {2.f, 0, 10.2f}, {2.f, 0, 11.f}, SignalState::Red, false},
        {"backing over it", {2.f, 0, 10.5f}, {2.f, 0, 9.5f}, SignalState::Red, false},
        {"in the other lane", {-2.f, 0, 9.5f}, {-2.f, 0, 10.2f}, SignalState::Red, false},
        {"a little off the kerb", {4.8f, 0, 9.5f}, {4.8f, 0, 10.2f}, SignalState::Red, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fine = redLightFine(Realism::Normal, c.from, c.to, kInner, kOuter, c.light);
        EXPECT_EQ(fine.has_value(), c.fined);
        if (fine) {
            EXPECT_EQ(fineLogLine(*fine), "Fine: red light -50");
        }
        EXPECT_FALSE(redLightFine(Realism::Relaxed, c.from, c.to, kInner, kOuter, c.light));
    }
    // On a real stop line of the city.
    const CityPlan plan = planCity(2);
    const CityApproach& a = plan.approaches.front();
    const glm::vec3 mid = (a.stopLineInner + a.stopLineOuter) * 0.5f;
    const glm::vec3 heading =
        glm::normalize(glm::cross(a.stopLineOuter - a.stopLineInner, glm::vec3(0, 1, 0)));
    EXPECT_TRUE(redLightFine(Realism::Strict, mid - heading * 0.3f, mid + heading * 0.3f,
                             a.stopLineInner, a.stopLineOuter, SignalState::Red));
    EXPECT_FALSE(redLightFine(Realism::Strict, mid + heading * 0.3f, mid - heading * 0.3f,
                              a.stopLineInner, a.stopLineOuter, SignalState::Red));
}

TEST(TrafficRules, TolerancesByRealism) {
    struct Case {
        Realism realism;
        float speed, limit;  // km/h
        bool speeding;
        float impact;
        bool collision;
        float doorSpeed;
        bool door;
    };
    const Case cases[] = {
        {Realism::Normal, 54.f, 50.f, false, 5.f, false, 2.f, false},
        {Realism::Normal, 56.f, 50.f, true, 7.f, true, 4.f, true},
        {Realism::Strict, 53.f, 50.f, true, 4.f, true, 2.f, true},
        {Realism::Strict, 52.f, 50.f, false, 2.f, false, 0.5f, false},
        {Realism::Relaxed, 120.f, 50.f, false, 60.f, false, 50.f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(realismName(c.realism)) + " " + std::to_string(c.speed));
        EXPECT_EQ(speedingFine(c.realism, c.speed, c.limit).has_value(), c.speeding);
        EXPECT_EQ(collisionFine(c.realism, CollisionKind::Car, c.impact).has_value(), c.collision);
        EXPECT_EQ(doorOpenFine(c.realism, true, c.doorSpeed).has_value(), c.door);
        EXPECT_FALSE(doorOpenFine(c.realism, false, 80.f));
    }
    EXPECT_FALSE(speedingFine(Realism::Strict, 90.f, 0.f));  // no limit known
    EXPECT_EQ(speedingFine(Realism::Normal, 56.f, 50.f)->amount, 20);
    EXPECT_EQ(speedingFine(Realism::Normal, 75.f, 50.f)->amount, 40);  // more the faster
    EXPECT_EQ(collisionFine(Realism::Normal, CollisionKind::Pedestrian, 20.f)->reason,
              "collision with a pedestrian");
    EXPECT_GT(collisionFine(Realism::Normal, CollisionKind::Pedestrian, 20.f)->amount,
              collisionFine(Realism::Normal, CollisionKind::Building, 20.f)->amount);

    Realism r = Realism::Normal;
    EXPECT_TRUE(parseRealism("Strict", r));
    EXPECT_EQ(r, Realism::Strict);
    EXPECT_FALSE(parseRealism("strict", r));
    EXPECT_FALSE(parseRealism("", r));
    EXPECT_EQ(r, Realism::Strict);
    EXPECT_STREQ(realismName(Realism::Relaxed), "Relaxed");
}

TEST(TrafficRules, FinesNeverTakeTheCashBelowNothing) {
    struct Case {
        int cash, amount, taken, after;
    };
    for (const Case c : {Case{100, 50, 50, 50}, Case{30, 50, 30, 0}, Case{0, 50, 0, 0},
                         Case{-10, 50, 0, -10}, Case{100, -5, 0, 100}}) {
        const Charge charge = chargeFine(c.cash, c.amount);
        EXPECT_EQ(charge.taken, c.taken) << c.cash << " " << c.amount;
        EXPECT_EQ(charge.cashAfter, c.after) << c.cash << " " << c.amount;
    }
}

TEST(TrafficRules, TheWatchChargesEachOffenceOnce) {
    RuleWatch watch;
    constexpr float dt = 1.f / 60.f;
    RuleObservation seen;
    seen.limitKmh = 50.f;
    int fines = 0;
    auto frames = [&](int n, Realism realism = Realism::Normal) {
        for (int i = 0; i < n; ++i) fines += int(watch.observe(realism, seen, dt).size());
    };
    // A long stretch of speeding is one fine; so is a second after slowing down.
    seen.speedKmh = 70.f;
    frames(600);
    EXPECT_EQ(fines, 1);
    seen.speedKmh = 48.f;
    frames(60);  // one second under: not yet a new stretch
    seen.speedKmh = 70.f;
    frames(60);
    EXPECT_EQ(fines, 1);
    seen.speedKmh = 48.f;
    frames(60 * 4);
    seen.speedKmh = 70.f;
    frames(60);
    EXPECT_EQ(fines, 2);

    // Driving with the door open: once, again after it stands or the door shuts.
    seen.speedKmh = 20.f;
    seen.doorOpen = true;
    frames(300);
    EXPECT_EQ(fines, 3);
    seen.speedKmh = 0.f;
    frames(1);
    seen.speedKmh = 20.f;
    frames(10);
    EXPECT_EQ(fines, 4);
    seen.doorOpen = false;

    // A red line and a collision are one fine each, in the frame they happen.
    seen.crossedRedLine = true;
    seen.collisions = {{CollisionKind::Building, 30.f}, {CollisionKind::Car, 2.f}};
    frames(1);
    EXPECT_EQ(fines, 6);
    seen.crossedRedLine = false;
    seen.collisions.clear();
    frames(10);
    EXPECT_EQ(fines, 6);

    // Relaxed fines nothing at all.
    RuleWatch relaxed;
    seen = {};
    seen.speedKmh = 120.f;
    seen.limitKmh = 30.f;
    seen.doorOpen = true;
    seen.crossedRedLine = true;
    seen.collisions = {{CollisionKind::Pedestrian, 40.f}};
    EXPECT_TRUE(relaxed.observe(Realism::Relaxed, seen, dt).empty());
}

}  // namespace busline
