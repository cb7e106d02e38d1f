/*
 * Plans lines over the city's stops and holds the arithmetic around them: riders, dwell times,
 * timetables, scores, stars and the text forms of results and times. Stops are referred to by
 * their index in cityStops(), which stopNames and planLines share. Whatever is random comes from a
 * generator seeded by the city seed, so the same input gives the same names, lines and riders.
 * Adding, removing or reordering a draw changes the results after it.
 */
#include "line/LinePlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

namespace busline {

namespace {

// These names go unescaped into the rows LineNetwork stores, so an entry must not contain '|', ';'
// or a line break. Changing the list also changes which names a seed gives.
constexpr const char* kStopNames[] = {
    "Market Square",   "Elm Street",   "Harbour Road", "Library",       "Town Hall",
    "Station Road",    "Park Gate",    "Mill Lane",    "Church Street", "Oak Avenue",
    "Bridge Street",   "Museum",       "Hospital",     "School Lane",   "Victoria Road",
    "Hill Street",     "Lake View",    "Garden Row",   "Castle Street", "Riverside",
    "Old Post Office", "North Gate",   "Theatre",      "Chapel Row",    "Orchard Way",
    "Brewery Lane",    "Fire Station", "Clock Tower",  "Weavers Yard",  "Sports Ground",
    "University",      "Canal Street",
};
constexpr size_t kStopNameCount = sizeof(kStopNames) / sizeof(kStopNames[0]);

// Colours that read apart on the minimap and on a badge with white text.
constexpr glm::vec4 kLineColours[] = {
    {0.86f, 0.22f, 0.2f, 1.f}, {0.16f, 0.45f, 0.86f, 1.f}, {0.15f, 0.62f, 0.3f, 1.f},
    {0.93f, 0.55f, 0.1f, 1.f}, {0.56f, 0.3f, 0.78f, 1.f},  {0.1f, 0.62f, 0.66f, 1.f},
};

}  // namespace

// Pick stops first, then drop stops. This order defines the stop indices, so it must not change on
// one side only.
std::vector<CityStop> cityStops(const CityPlan& plan) {
    std::vector<CityStop> all = plan.pickStops;
    all.insert(all.end(), plan.dropStops.begin(), plan.dropStops.end());
    return all;
}

std::vector<std::string> stopNames(const CityPlan& plan, uint64_t seed) {
    const size_t count = plan.pickStops.size() + plan.dropStops.size();
    std::vector<size_t> order(kStopNameCount);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Shuffles the name indices from the back, swapping each place with one at or before it. Names
    // stay unique for the first 32 stops; stop 32 reuses the first shuffled name with " 2" added.
    CityRandom rng(seed ^ 0x5709ull);
    for (size_t k = order.size() - 1; k > 0; --k)
        std::swap(order[k], order[size_t(rng.range(0, int(k) + 1))]);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        std::string n = kStopNames[order[i % kStopNameCount]];
        // More stops than names: the later ones are told apart by a number.
        if (i >= kStopNameCount) n += " " + std::to_string(i / kStopNameCount + 1);
        names.push_back(std::move(n));
    }
    return names;
}

std::vector<PlannedLine> planLines(const CityPlan& plan, uint64_t seed,
                                   const LinePlanSettings& settings) {
    const std::vector<CityStop> stops = cityStops(plan);
    const int n = int(stops.size());
    std::vector<PlannedLine> lines;
    if (n < 2 || settings.lines <= 0) return lines;
    // dist[a][b] is the distance from stop a to stop b. A stop whose node is outside the result
    // keeps infinity, and the finite checks below then pass it over.
    std::vector<std::vector<float>> dist;
    dist.reserve(size_t(n));
    for (const CityStop& s : stops) {
        const std::vector<float> fromHere = plan.distancesFrom(s.node);
        std::vector<float> toStops(size_t(n), std::numeric_limits<float>::infinity());
        for (int j = 0; j < n; ++j)
            if (stops[size_t(j)].node >= 0 && size_t(stops[size_t(j)].node) < fromHere.size())
                toStops[size_t(j)] = fromHere[size_t(stops[size_t(j)].node)];
        dist.push_back(std::move(toStops));
    }

    CityRandom rng(seed ^ 0x11E5ull);
    // A few stops a line keeps the shifts short enough to play in a sitting.
    const int lo = std::clamp(settings.minStops, 2, n);
    // At most two stops above the lower bound: with 6 to 12 allowed and 20 stops in the city, a
    // line gets 6 to 8.
    const int hi = std::clamp(std::min(settings.maxStops, lo + 2), lo, n);
    std::vector<int> termini;
    for (int l = 0; l < settings.lines; ++l) {
        // Each terminus as far as can be from the others.
        int start = rng.range(0, n);
        if (!termini.empty()) {
            // For each stop the distance to its nearest terminus so far is taken, and the stop
            // where that is largest wins. With nearest distances of 300, 900 and 500 m, the second
            // is chosen. The random start remains when no stop qualifies.
            float best = -1.f;
            for (int s = 0; s < n; ++s) {
                float nearest = std::numeric_limits<float>::infinity();
                for (int t : termini) nearest = std::min(nearest, dist[size_t(t)][size_t(s)]);
                if (std::isfinite(nearest) && nearest > best) best = nearest, start = s;
            }
        }
        termini.push_back(start);

        PlannedLine line;
        line.number = l + 1;
        line.colour = kLineColours[size_t(l) % (sizeof(kLineColours) / sizeof(kLineColours[0]))];
        const int want = rng.range(lo, hi + 1);
        std::vector<bool> used(size_t(n), false);
        int at = start;
        used[size_t(at)] = true;
        line.stops.push_back(at);
        while (int(line.stops.size()) < want) {
            // One of the two nearest stops not served yet, so that lines from
            // neighbouring termini part ways.
            std::vector<std::pair<float, int>> near;
            for (int s = 0; s < n; ++s)
                if (!used[size_t(s)] && std::isfinite(dist[size_t(at)][size_t(s)]))
                    near.push_back({dist[size_t(at)][size_t(s)], s});
            if (near.empty()) break;
            // Sorted by distance and then by stop index, so equal distances keep a fixed order and
            // the draw below stays repeatable.
            std::sort(near.begin(), near.end());
            const auto pickAt = size_t(rng.range(0, std::min<int>(2, int(near.size()))));
            const auto [d, next] = near[pickAt];
            line.lengthMetres += d;
            used[size_t(next)] = true;
            line.stops.push_back(next);
            at = next;
        }
        // Compared with the requested minimum, not the clamped one: a city of 5 stops gives no
        // line when 6 are asked for. The number is already used up then, so numbers may have gaps.
        if (int(line.stops.size()) >= settings.minStops) lines.push_back(std::move(line));
    }
    return lines;
}

// Nobody waits at the last stop, and each rider's destination lies after the stop of boarding. The
// first stop has at least two riders unless maxWaiting is below 2. The stop count shapes the
// draws, so a caller must pass the line's full count to get the same riders again.
std::vector<Rider> lineRiders(uint64_t seed, int lineNumber, int stopCount, int maxWaiting) {
    std::vector<Rider> riders;
    CityRandom rng(seed * 1000003ull + uint64_t(uint32_t(lineNumber)) * 7919ull + 17ull);
    const int most = std::max(1, maxWaiting);
    for (int k = 0; k + 1 < stopCount; ++k) {
        const int waiting = rng.range(k == 0 ? std::min(2, most) : 1, most + 1);
        for (int r = 0; r < waiting; ++r) riders.push_back({k, rng.range(k + 1, stopCount)});
    }
    return riders;
}

// Alighting costs one fixed time however many get off, while boarding costs time per rider. With 3
// s, 4 s and 2.5 s, three off and two on take 3 + 4 + 5 = 12 s.
double dwellSeconds(int alighting, int boarding, const DwellSettings& s) {
    return s.doorSeconds + (alighting > 0 ? s.alightSeconds : 0.0) +
           s.boardSeconds * double(std::max(0, boarding));
}

int roundUpToTen(double seconds) {
    if (!(seconds > 0.0)) return 0;
    // The small subtraction keeps a rounding error from adding ten seconds: a value a hair above
    // 120 stays 120, while 121 becomes 130.
    return int(std::ceil(seconds / 10.0 - 1e-9)) * 10;
}

std::vector<int> timetable(const std::vector<double>& driveArrivals,
                           const std::vector<double>& dwells, double slack, double layover,
                           const std::vector<double>& waits) {
    std::vector<int> due;
    // driveArrivals leave out the dwells, so the time stood at earlier stops is added up here. The
    // last stop gets its arrival, without its own dwell. Slack stretches driving and dwell, but
    // not the layover or the signal waits. With layover 40, slack 1.15, arrivals 0 and 60 and
    // dwells 8 and 7, a third stop still to come and no waits, the dues are 49.2 and 126.25,
    // rounded up to 50 and 130.
    double dwelt = 0.0;
    for (size_t k = 0; k < driveArrivals.size(); ++k) {
        const bool last = k + 1 == driveArrivals.size();
        const double here = k < dwells.size() ? dwells[k] : 0.0;
        const double departure = driveArrivals[k] + dwelt + (last ? 0.0 : here);
        const double waited = k < waits.size() ? waits[k] : 0.0;
        due.push_back(roundUpToTen(layover + departure * slack + waited));
        dwelt += here;
    }
    return due;
}

// Early seconds are weighted and get no grace; late ones count only beyond the grace. With a grace
// of 30 and zeroAfterSeconds of 120, leaving 60 s late costs 30 and scores 75.
double departureScore(double delay, const PunctualitySettings& s) {
    double cost = 0.0;
    if (delay < 0.0)
        cost = -delay * s.earlyWeight;
    else
        cost = std::max(0.0, delay - s.graceSeconds);
    return std::clamp(100.0 * (1.0 - cost / s.zeroAfterSeconds), 0.0, 100.0);
}

double punctualityScore(const std::vector<double>& delays, const PunctualitySettings& s) {
    if (delays.empty()) return 100.0;
    double sum = 0.0;
    for (double d : delays) sum += departureScore(d, s);
    return sum / double(delays.size());
}

double stopPositionScore(double d, const StopPositionSettings& s) {
    if (!(d > s.perfectMetres)) return 100.0;
    // The lower limit prevents a division by zero when both distances are equal. With 1 m perfect
    // and 5 m zero, stopping 2 m off scores 75.
    const double span = std::max(1e-6, s.zeroMetres - s.perfectMetres);
    return std::clamp(100.0 * (1.0 - (d - s.perfectMetres) / span), 0.0, 100.0);
}

double weightedTotal(double punctuality, double comfort, double stopPosition, double rules,
                     const StarWeights& w) {
    // Dividing by the sum means the weights need not add up to 1. Weights 4, 3, 2, 1 with scores
    // 100, 80, 50, 0 give 740 / 10 = 74.
    const double sum = w.punctuality + w.comfort + w.stopPosition + w.rules;
    if (!(sum > 0.0)) return 0.0;
    return (punctuality * w.punctuality + comfort * w.comfort + stopPosition * w.stopPosition +
            rules * w.rules) /
           sum;
}

// Each limit belongs to the higher grade, so 75 earns 4 stars and 74.9 earns 3. The lowest is 1,
// which leaves 0 free for a line not driven yet.
int starsFor(double total) {
    if (total >= 90.0) return 5;
    if (total >= 75.0) return 4;
    if (total >= 60.0) return 3;
    if (total >= 40.0) return 2;
    return 1;
}

std::string formatBest(const BestResult& b) {
    return std::to_string(b.stars) + " " + std::to_string(b.total);
}

// Reads what formatBest writes, such as "4 82". Trailing blanks are accepted, but further text or
// a value out of range gives no result.
std::optional<BestResult> parseBest(const std::string& text) {
    std::istringstream in(text);
    BestResult b;
    if (!(in >> b.stars >> b.total)) return std::nullopt;
    in >> std::ws;
    if (!in.eof()) return std::nullopt;
    if (b.stars < 1 || b.stars > 5 || b.total < 0 || b.total > 100) return std::nullopt;
    return b;
}

// Stars decide first and the total breaks a tie. Two equal results are not better than each other.
bool better(const BestResult& a, const BestResult& b) {
    return a.stars != b.stars ? a.stars > b.stars : a.total > b.total;
}

// Rounds to whole seconds and shows negative times as 00:00. Minutes run on past an hour: 3661 s
// is "61:01".
std::string formatClock(double seconds) {
    const long s = std::lround(std::max(0.0, seconds));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld", s / 60, s % 60);
    return buf;
}

std::string formatDelay(double seconds) {
    // Rounded before the sign is chosen, so -0.4 s shows as "+00:00" and -75 s as "-01:15".
    const long s = std::lround(seconds);
    return (s < 0 ? "-" : "+") + formatClock(double(std::labs(s)));
}

}  // namespace busline
