/*
 * Builds the city's bus lines, either from rows kept in the settings store or by planning them and
 * timing an autopilot run of each. Build() tries the store first and Rebuild() skips it; both go
 * through build(), which clears the old lines, fills `lines` through addLine and writes fresh
 * measurements back. The stored rows are only accepted when their first row equals signature(), so
 * a changed setting listed there leads to a new measurement. readCache and writeCache must agree
 * on the row format, field by field.
 */
#include "line/LineNetwork.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "line/BusLine.h"
#include "line/TimetableTrial.h"
#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "world/CityGenerator.h"

namespace busline {

namespace {

// The stored network: a version line, then one line per bus line,
//   number|colour r,g,b|stop,stop,...|due,due,...|length|name;name;...
// Names are the game's own and hold none of the separators.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, sep)) out.push_back(part);
    // getline reports no empty part after a final separator: "1,2," would give two parts. Adding
    // it here gives three, so a trailing separator is seen by the callers' count and number
    // checks. An empty string still gives no parts at all.
    if (!s.empty() && s.back() == sep) out.emplace_back();
    return out;
}

// An empty string is a valid empty list. Otherwise each part must be a number to its last
// character: "12x" parses as 12 with two characters used, and is refused. On failure `out` may
// hold the parts read so far.
bool parseInts(const std::string& s, std::vector<int>& out) {
    out.clear();
    if (s.empty()) return true;
    for (const std::string& part : split(s, ',')) {
        size_t used = 0;
        try {
            out.push_back(std::stoi(part, &used));
        } catch (const std::exception&) {
            return false;
        }
        if (used != part.size()) return false;
    }
    return true;
}

// Follows parseInts in refusing trailing characters, but an empty string fails here, because stof
// throws on it.
bool parseFloat(const std::string& s, float& out) {
    size_t used = 0;
    try {
        out = std::stof(s, &used);
    } catch (const std::exception&) {
        return false;
    }
    return used == s.size();
}

// The inverse of parseInts: {3, 7, 1} becomes "3,7,1", and an empty list an empty string.
std::string joinInts(const std::vector<int>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
    return s;
}

}  // namespace

std::string LineNetwork::cacheKey(int seed) {
    return "LineTimetable_" + std::to_string(seed);
}

// A seed of 0 or more set on this component wins over the generator's. Without either, the city is
// seed 1.
int LineNetwork::resolvedSeed() const {
    if (seed >= 0) return seed;
    if (CityGenerator* g = scene().findComponent<CityGenerator>()) return g->seed;
    return 1;
}

DwellSettings LineNetwork::dwell() const {
    return {doorSeconds, alightSeconds, boardSeconds};
}

std::string LineNetwork::signature() const {
    // Whatever the timetables depend on besides the city: the game itself and
    // the network's own settings.
    char buf[160];
    // readCache compares this text as a whole, so changing a value in it, or its wording, makes
    // each stored network measure again. Differences smaller than the printed decimals go
    // unnoticed: a slack of 1.1501 reads the same as 1.15. The text must stay on one row, since
    // the rows are split at line breaks.
    std::snprintf(buf, sizeof buf,
                  "slack %.3f layover %.1f lines %d stops %d-%d waiting %d dwell %.2f/%.2f/%.2f",
                  double(slack), double(layoverSeconds), lineCount, minStops, maxStops, maxWaiting,
                  double(doorSeconds), double(alightSeconds), double(boardSeconds));
    // The lights of a city with traffic add to the timetables.
    return std::string("version ") + build::version + " " + buf +
           (TimetableTrial::trafficRuns() ? "" : " no traffic");
}

// Null for an index outside the list. The pointer belongs to a scene object that the next build
// destroys, so it must not be kept across Build() or Rebuild().
BusLine* LineNetwork::line(int index) const {
    if (index < 0 || size_t(index) >= lines.size()) return nullptr;
    return lines[size_t(index)].get();
}

bool LineNetwork::Build() {
    return build(true);
}

// The old entry is not erased beforehand; writeCache replaces it once the measurement is done.
bool LineNetwork::Rebuild() {
    return build(false);
}

// The objects created by addLine go with their lines, so a repeated build does not pile up
// children under this object.
void LineNetwork::clearLines() {
    for (auto& l : lines)
        if (l) scene().destroy(l->gameObject());
    lines.clear();
}

// Used for both measured and stored lines. `names` is indexed by city stop, not by place on the
// line, and a stop outside it is called "Stop". The last due time is the arrival at the terminus,
// so it also serves as the line's duration.
void LineNetwork::addLine(const PlannedLine& planned, const std::vector<std::string>& names,
                          const std::vector<int>& due) {
    SceneObject& o = scene().createObject("Line" + std::to_string(planned.number), &gameObject());
    auto* l = o.addComponent<BusLine>();
    l->number = planned.number;
    l->colour = planned.colour;
    l->stops = planned.stops;
    l->dueSeconds = due;
    l->lengthMetres = planned.lengthMetres;
    l->durationSeconds = due.empty() ? 0 : due.back();
    for (int s : planned.stops)
        l->stopNames.push_back(s >= 0 && size_t(s) < names.size() ? names[size_t(s)] : "Stop");
    l->terminus = l->stopNames.empty() ? "" : l->stopNames.back();
    // Must come after the number is set, because the key of the best result is made from it.
    l->readBest();
    lines.push_back(Ref<BusLine>(l));
}

bool LineNetwork::build(bool useCache) {
    const int s = resolvedSeed();
    // Cleared before the store is read, since both readCache and the measuring below only append.
    clearLines();
    message.clear();
    measured = false;
    if (!useCache || !readCache(s)) {
        // Measure: plan the lines on the city, and let the autopilot drive each.
        const auto t0 = std::chrono::steady_clock::now();
        TrialSettings settings;
        settings.seed = s;
        settings.limitSeconds = trialSeconds;
        settings.legSeconds = legSeconds;
        const TimetableTrial trial(settings);
        CityPlan plan;
        std::string why;
        if (!trial.plan(plan, why)) {
            Log::error("Line network: " + why);
        } else {
            LinePlanSettings ls;
            ls.lines = lineCount;
            ls.minStops = minStops;
            ls.maxStops = maxStops;
            // Going through uint32_t keeps a negative seed to 32 bits: -1 becomes 4294967295
            // instead of a 64-bit value of all ones. Names, lines and riders have to use the same
            // conversion to describe one city.
            const std::vector<std::string> names = stopNames(plan, uint64_t(uint32_t(s)));
            for (const PlannedLine& planned : planLines(plan, uint64_t(uint32_t(s)), ls)) {
                const TrialRun run = trial.drive(planned.stops);
                if (!run.completed) {
                    Log::warning("Line " + std::to_string(planned.number) +
                                 " left out: the autopilot could not drive it (" + run.why + ")");
                    continue;
                }
                // Dwell at each stop as the shift will have it.
                const int n = int(planned.stops.size());
                // `from` and `to` count stops along the line, from 0 to n - 1, so they index these
                // lists directly. They are not city stop indices.
                std::vector<int> off(size_t(n), 0), on(size_t(n), 0);
                for (const Rider& r :
                     lineRiders(uint64_t(uint32_t(s)), planned.number, n, maxWaiting)) {
                    ++on[size_t(r.from)];
                    ++off[size_t(r.to)];
                }
                std::vector<double> dwells;
                for (int k = 0; k < n; ++k)
                    dwells.push_back(dwellSeconds(off[size_t(k)], on[size_t(k)], dwell()));
                // Its length as driven, round the blocks it takes to face each stop.
                PlannedLine driven = planned;
                driven.lengthMetres = float(run.metres);
                addLine(driven, names,
                        timetable(run.arrivals, dwells, slack, layoverSeconds, run.signalWaits));
            }
        }
        measureMilliseconds =
            std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - t0).count();
        measured = true;
        Log::info("Timetables measured for city " + std::to_string(s) + ": " +
                  std::to_string(lines.size()) + " lines in " +
                  std::to_string(int(measureMilliseconds)) + " ms");
        // Written even when no line came through. The next Build() then accepts the stored
        // signature with no rows after it and reports no line without driving again; Rebuild()
        // still measures.
        writeCache(s);
    }
    // Means that a build has run, not that it found a line; the return value tells that.
    built = true;
    if (lines.empty()) {
        message = kNoLine;
        Log::warning(std::string("Line network: ") + kNoLine);
    }
    return !lines.empty();
}

bool LineNetwork::readCache(int s) {
    SettingsStore& store = SettingsStore::current();
    const std::string key = cacheKey(s);
    if (!store.hasKey(key)) return false;
    const std::vector<std::string> rows = split(store.getString(key), '\n');
    if (rows.empty() || rows[0] != signature()) {
        Log::info("Timetables for city " + std::to_string(s) +
                  " were measured for another version (" +
                  (rows.empty() ? std::string("none") : rows[0]) + "); measuring again");
        return false;
    }
    // All rows are parsed into this list before a line is created. One bad row therefore rejects
    // the whole network with `lines` still empty, ready for measuring.
    std::vector<std::pair<PlannedLine, std::pair<std::vector<std::string>, std::vector<int>>>> read;
    for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].empty()) continue;
        const std::vector<std::string> f = split(rows[i], '|');
        PlannedLine p;
        std::vector<int> colour, due;
        // The order of the tests matters: the field count guards f[1] to f[4], and each list is
        // parsed before its size is checked. There must be one due time per stop and at least two
        // stops.
        bool ok = f.size() == 6 && parseInts(f[1], colour) && colour.size() == 3 &&
                  parseInts(f[2], p.stops) && parseInts(f[3], due) &&
                  parseFloat(f[4], p.lengthMetres) && due.size() == p.stops.size() &&
                  p.stops.size() >= 2;
        std::vector<int> number;
        ok = ok && parseInts(f[0], number) && number.size() == 1;
        const std::vector<std::string> names = ok ? split(f[5], ';') : std::vector<std::string>{};
        if (!ok || names.size() != p.stops.size()) {
            Log::warning("Timetables for city " + std::to_string(s) +
                         " are not readable; measuring again");
            return false;
        }
        p.number = number[0];
        // Colours are stored as whole numbers from 0 to 255, so a component may come back slightly
        // changed: 0.86 is written as 219 and read as about 0.859.
        p.colour = {float(colour[0]) / 255.f, float(colour[1]) / 255.f, float(colour[2]) / 255.f,
                    1.f};
        read.push_back({p, {names, due}});
    }
    for (auto& [p, rest] : read) {
        // Names are by stop on the line here; addLine wants them by city stop.
        std::vector<std::string> byCity;
        // For stops {4, 1} the list grows to five entries and only 4 and 1 are filled; addLine
        // looks up no others. A negative stop is skipped here and gets the name "Stop" there.
        for (size_t k = 0; k < p.stops.size(); ++k) {
            const int c = p.stops[k];
            if (c < 0) continue;
            if (byCity.size() <= size_t(c)) byCity.resize(size_t(c) + 1);
            byCity[size_t(c)] = rest.first[k];
        }
        addLine(p, byCity, rest.second);
    }
    return true;
}

void LineNetwork::writeCache(int s) const {
    std::string text = signature();
    for (const Ref<BusLine>& l : lines) {
        if (!l) continue;
        char length[32];
        // One decimal is kept, so a line read back has its length rounded to a tenth of a metre.
        std::snprintf(length, sizeof length, "%.1f", double(l->lengthMetres));
        std::string names;
        for (size_t k = 0; k < l->stopNames.size(); ++k) names += (k ? ";" : "") + l->stopNames[k];
        // Six fields in the order readCache expects. A change here needs the same change there,
        // and a new signature so that old rows are not read in the new format.
        text +=
            "\n" + std::to_string(l->number) + "|" +
            joinInts({int(std::lround(l->colour.r * 255.f)), int(std::lround(l->colour.g * 255.f)),
                      int(std::lround(l->colour.b * 255.f))}) +
            "|" + joinInts(l->stops) + "|" + joinInts(l->dueSeconds) + "|" + length + "|" + names;
    }
    SettingsStore& store = SettingsStore::current();
    store.setString(cacheKey(s), text);
    store.save();
}

BUSLINE_REGISTER(LineNetwork) {
    type.field(BUSLINE_MEMBER(seed))
        .field(BUSLINE_MEMBER(slack))
        .field(BUSLINE_MEMBER(layoverSeconds))
        .field(BUSLINE_MEMBER(lineCount))
        .field(BUSLINE_MEMBER(minStops))
        .field(BUSLINE_MEMBER(maxStops))
        .field(BUSLINE_MEMBER(maxWaiting))
        .field(BUSLINE_MEMBER(trialSeconds))
        .field(BUSLINE_MEMBER(legSeconds))
        .field(BUSLINE_MEMBER(doorSeconds))
        .field(BUSLINE_MEMBER(alightSeconds))
        .field(BUSLINE_MEMBER(boardSeconds))
        .readOnly(BUSLINE_MEMBER(lines))
        .readOnly(BUSLINE_MEMBER(built))
        .readOnly(BUSLINE_MEMBER(measured))
        .readOnly(BUSLINE_MEMBER(measureMilliseconds))
        .readOnly(BUSLINE_MEMBER(message))
        .op(BUSLINE_MEMBER(Build))
        .op(BUSLINE_MEMBER(Rebuild));
}

}  // namespace busline
