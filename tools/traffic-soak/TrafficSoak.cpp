/*
 * Plays the gameplay scene headless with the autopilot, once per seed, and measures how the
 * traffic behaves. run gives each seed a folder of its own and calls runSeed, which has
 * writeScenes copy the scenes with the seed and car count written in, then steps the engine in
 * fixed frames. Every few frames Watch examines the traffic and adds to the seed's SeedReport,
 * which it holds by reference. At the end runSeed turns some of those counts into faults. A seed
 * with a fault fails, and one failed seed is enough for run to return 1.
 */
#include "TrafficSoak.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "gameplay/Autopilot.h"
#include "pedestrians/PersonAI.h"
#include "platform/DataFiles.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "traffic/GroundBox.h"
#include "traffic/TrafficSystem.h"

namespace busline::trafficsoak {

namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 1.0 / 60.0;
// Counts such as overlaps, offLane and walkerTouches grow per check, not per event. At 60 frames a
// second and a check every 3 frames, two cars that overlap for one second add about 20.
constexpr int kCheckEvery = 3;  // frames
// In seconds, and a car has to stand longer than this to count. The fault text in runSeed says
// "more than a minute" in words, so the two must change together.
constexpr float kLongestStand = 60.f;

GroundBox boxOf(const TrafficPose& p, float length, float width) {
    return groundBox(p.centre, p.forward, length, width);
}

// Reads in binary so that line endings reach the copy unchanged. A file that cannot be opened
// gives an empty string, which for the gameplay scene then fails the pattern check in writeScenes.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fines the scene's rule keeper counts, if the game keeps any.
int finesIn(Scene& scene) {
    // The component is found by its type name and the count read through its field table, so this
    // code needs no header for it. -1 means that no count could be read, while 0 is a real count;
    // callers test for >= 0 to tell them apart.
    for (Component* c : scene.components()) {
        if (!c || !c->alive() || c->type().name != "RuleBook") continue;
        const FieldInfo* f = c->type().field("fines");
        if (!f || !f->get) return -1;
        double n = 0;
        return f->get(*c).toDouble(n) ? int(n) : -1;
    }
    return -1;
}

// Watches one scene's traffic, frame after frame.
struct Watch {
    SeedReport& report;
    bool verbose = false;
    // Ids of cars already counted as standing too long. An id stays here after the car moves on,
    // so a car counts once per scene however often it stands; runSeed clears the set when the
    // scene changes.
    std::set<int> longStanders;
    // Ids of cars that were overtaking at the last check. An id leaves when the car is back to 0,
    // so a second overtaking by the same car counts again.
    std::set<int> overtaking;

    // Needs traffic that has a simulation; runSeed skips the frame when there is none. One pass
    // over the cars updates the counts for single cars and collects their boxes, and a second pass
    // compares the boxes with each other and with the walkers.
    void check(const TrafficSystem& traffic) {
        const TrafficSimulation& sim = *traffic.simulation();
        const TrafficNetwork& net = *traffic.network();
        report.mostCars = std::max(report.mostCars, sim.carCount());
        std::vector<std::pair<GroundBox, const TrafficCarState*>> boxes;
        for (const TrafficCarState& car : sim.slots()) {
            if (!car.live) continue;
            report.longestStand = std::max(report.longestStand, double(car.stoppedSeconds));
            // insert reports whether the id was new, so the count and the printout happen at the
            // first check past the limit and not at each later one.
            if (car.stoppedSeconds > kLongestStand && longStanders.insert(car.id).second) {
                ++report.standsOverAMinute;
                if (verbose)
                    std::fprintf(stderr,
                                 "long stand t=%.1f: car %d path %d (connector %d) s %.2f hold %d "
                                 "at %.0f, %.0f\n",
                                 sim.time(), car.id, car.path, int(net.path(car.path).connector),
                                 car.s, int(car.hold), sim.pose(car).centre.x,
                                 sim.pose(car).centre.z);
                if (verbose)
                    for (const PersonAI* w : PersonAI::running()) {
                        const glm::vec3 at = w->gameObject().position();
                        if (glm::distance(at, sim.pose(car).centre) > 30.f) continue;
                        std::fprintf(
                            stderr,
                            "    walker at %.1f, %.1f v %.2f waiting %d for bus %d, %.1f m off the "
                            "lane, %.1f m off its turn %d\n",
                            at.x, at.z, glm::length(w->velocity()), int(w->waitingToCross()),
                            int(w->standingForBus()), net.path(car.path).line.project(at).distance,
                            car.nextPath >= 0 ? net.path(car.nextPath).line.project(at).distance
                                              : -1.f,
                            car.nextPath);
                    }
            }
            if (car.overtaking != 0.f && overtaking.insert(car.id).second) ++report.overtakes;
            if (car.overtaking == 0.f) overtaking.erase(car.id);
            const TrafficPose pose = sim.pose(car);
            const TrafficPath& p = net.path(car.path);
            // Lane keeping is judged only where the car should lie wholly on one lane: not on a
            // connector, at least its own length along the path, and not overtaking. Otherwise its
            // rear could still be on the previous path, or it could be off the line on purpose.
            if (!p.connector && car.s >= car.length && car.overtaking == 0.f) {
                const Polyline& lane = p.line;
                // Front and rear are both measured, because a car standing askew can have one end
                // on the line and the other off it. The larger distance counts, with 5 cm allowed.
                const float worst =
                    std::max(lane.project(pose.front).distance, lane.project(pose.rear).distance);
                if (worst > 0.05f) ++report.offLane;
            }
            boxes.push_back({boxOf(pose, car.length, car.width), &car});
        }
        for (size_t a = 0; a < boxes.size(); ++a) {
            // Starting at a + 1 compares each pair once and no car with itself. The distance test
            // is a cheap filter before the box test: two boxes of 5 by 2 m reach about 2.7 m from
            // their centres, so they cannot touch beyond 5.4 m. Much longer vehicles would need a
            // limit above 8 m.
            for (size_t b = a + 1; b < boxes.size(); ++b)
                if (glm::distance(boxes[a].first.centre, boxes[b].first.centre) < 8.f &&
                    overlap(boxes[a].first, boxes[b].first)) {
                    // Prints the first 20 overlaps of the seed. The count is not reset when a
                    // level restarts, so the limit holds for the whole run.
                    if (verbose && report.overlaps < 20) {
                        const TrafficCarState& x = *boxes[a].second;
                        const TrafficCarState& y = *boxes[b].second;
                        std::fprintf(
                            stderr,
                            "overlap t=%.1f: car %d path %d (%.2f m) prev %d s %.2f v %.2f "
                            "hold %d | car %d path %d (%.2f m) prev %d s %.2f v %.2f hold "
                            "%d\n",
                            sim.time(), x.id, x.path, net.path(x.path).line.length(),
                            x.previousPath, x.s, x.speed, int(x.hold), y.id, y.path,
                            net.path(y.path).line.length(), y.previousPath, y.s, y.speed,
                            int(y.hold));
                    }
                    ++report.overlaps;
                }
            for (const PersonAI* walker : PersonAI::running()) {
                const glm::vec3 at = walker->gameObject().position();
                // A walker is taken as a square of half a metre, aligned with the world's axes
                // whatever way they face. Its corners reach about 0.35 m, so the 5 m filter below
                // suits cars reaching up to about 4.6 m from their centre.
                const GroundBox body{{at.x, at.z}, {1, 0}, {0, 1}, 0.25f, 0.25f};
                if (glm::distance(boxes[a].first.centre, body.centre) < 5.f &&
                    overlap(boxes[a].first, body)) {
                    ++report.walkerTouches;
                    // Standing, it was walked into; moving, it drove into them.
                    if (boxes[a].second->speed > 0.5f) {
                        ++report.walkersRunInto;
                        const TrafficCarState& c = *boxes[a].second;
                        if (verbose)
                            std::fprintf(stderr,
                                         "walker run into t=%.1f: car %d path %d (connector %d) s "
                                         "%.2f v %.2f hold %d; walker at %.1f, %.1f v %.2f, %.2f "
                                         "waiting %d for bus %d\n",
                                         sim.time(), c.id, c.path, int(net.path(c.path).connector),
                                         c.s, c.speed, int(c.hold), at.x, at.z,
                                         walker->velocity().x, walker->velocity().z,
                                         int(walker->waitingToCross()),
                                         int(walker->standingForBus()));
                    }
                }
            }
        }
    }
};

// The gameplay scene's traffic, with the scene's car models.
std::string trafficObject(int maxCars) {
    // The text ends in a comma and a line break, so it can be put directly before another object
    // in the scene's list.
    return "  {\n   \"name\": \"Traffic\",\n   \"id\": \"traffic\",\n"
           "   \"components\": [\n    {\n     \"type\": \"TrafficSystem\",\n"
           "     \"maxCars\": " +
           std::to_string(maxCars) +
           ",\n     \"bus\": \"#bus\",\n     \"city\": \"#city\",\n"
           "     \"carTemplates\": [\"#tplCarHatchback\", \"#tplCarSaloon\", "
           "\"#tplCarEstate\", \"#tplVan\"]\n    }\n   ]\n  },\n";
}

}  // namespace

// Copies the .json files that lie directly in sourceScenes to folder and changes the gameplay
// scene on the way. On failure it returns false with the reason in error, and files already
// written stay.
bool writeScenes(const std::string& sourceScenes, const std::string& folder, int seed, int maxCars,
                 std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const auto& entry : fs::directory_iterator(sourceScenes, ec)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        std::string text = readFile(entry.path());
        if (entry.path().filename() == "OpenWorldBus.json") {
            // The city generator's seed, its walks over the crossings, and
            // the traffic with its car count (added before the population
            // when the scene has none).
            const std::regex seedField(R"(("type": "CityGenerator",\s*"seed": )\d+)");
            const std::regex carsField(R"(("maxCars": )\d+)");
            const std::string population = "  {\n   \"name\": \"Population\"";
            // Both edits are checked before either is made, since setFirst relies on its pattern
            // being there. The seed has to follow the type directly in the file, and the
            // population text has to match to the space.
            if (!std::regex_search(text, seedField) ||
                (!std::regex_search(text, carsField) &&
                 text.find(population) == std::string::npos)) {
                error = "the gameplay scene has no city seed or car count to set";
                return false;
            }
            // Replaces the digits after the first match and keeps the key, which is group 1: with
            // seed 7, "seed": 42 becomes "seed": 7. The match points into text, so the new string
            // must be complete before it is assigned.
            auto setFirst = [&](const std::regex& field, const std::string& value) {
                std::smatch m;
                std::regex_search(text, m, field);
                text = m.prefix().str() + m[1].str() + value + m.suffix().str();
            };
            const bool walks = text.find("\"crossingWalks\"") != std::string::npos;
            // When the scene lacks the crossingWalks key, it is added as a further field right
            // behind the seed number. When the key is there, its value is left alone.
            setFirst(seedField,
                     std::to_string(seed) + (walks ? "" : ",\n     \"crossingWalks\": true"));
            if (std::regex_search(text, carsField))
                setFirst(carsField, std::to_string(maxCars));
            else
                text.insert(text.find(population), trafficObject(maxCars));
        }
        std::ofstream out(fs::path(folder) / entry.path().filename(), std::ios::binary);
        out << text;
        // A stream that failed to open stays failed, so this catches that as well as a failed
        // write. It is also where a target folder that could not be made shows up.
        if (!out) {
            error = "cannot write " + (fs::path(folder) / entry.path().filename()).string();
            return false;
        }
    }
    // The directory iterator has overwritten the result of create_directories, so this is about
    // reading the source. When that fails the loop above runs zero times.
    if (ec) {
        error = "cannot read " + sourceScenes + ": " + ec.message();
        return false;
    }
    return true;
}

// Runs one seed from scene files to verdict. Trouble with the scenes is returned as a fault in the
// report, so run prints it and goes on with the next seed.
SeedReport runSeed(const Options& options, int seed, const std::string& workFolder) {
    SeedReport report;
    report.seed = seed;
    std::string sourceScenes;
    // The first data root that has the gameplay scene wins; later ones are not looked at.
    for (const fs::path& root : dataRoots())
        if (fs::exists(root / "scenes/OpenWorldBus.json")) {
            sourceScenes = (root / "scenes").string();
            break;
        }
    const std::string scenes = (fs::path(workFolder) / "scenes").string();
    std::string error;
    if (sourceScenes.empty() || !writeScenes(sourceScenes, scenes, seed, options.maxCars, error)) {
        report.faults.push_back(sourceScenes.empty() ? "no scenes found" : error);
        return report;
    }
    // The store lives in the seed's own folder, so no seed starts from the progress of another. It
    // is declared outside the engine's block and so outlives the engine.
    SettingsStore store((fs::path(workFolder) / "store").string());
    SettingsStore::setCurrent(&store);
    // Seeded before the engine exists, so that loading the scene already draws from this seed's
    // sequence.
    Random::seed(uint64_t(seed));
    // A copy, because the totals run on from seed to seed; the seed's own share is the difference
    // taken at the end.
    const Autopilot::Totals before = Autopilot::totals();
    Autopilot::setRequested(true);
    {
        EngineOptions opt;
        opt.headless = true;
        opt.scenesDir = scenes;
        Engine engine(opt);
        if (!engine.loadNow("OpenWorldBus")) {
            report.faults.push_back("the gameplay scene did not load: " + engine.sceneError());
            return report;
        }
        Watch watch{report, options.verbose, {}, {}};
        Scene* watched = nullptr;
        int hitsBefore = 0, madeBefore = 0, lostBefore = 0, finesSoFar = -1, finesBefore = 0;
        // Counts frames of game time, not real time: 10 minutes come to 36000 frames, run as fast
        // as the machine can. Frames without traffic use up this budget too.
        const long frames = long(options.minutes * 60.0 / kFrame);
        for (long i = 0; i < frames; ++i) {
            engine.frame(kFrame);
            TrafficSystem* traffic = TrafficSystem::of(engine.scene());
            if (!traffic || !traffic->simulation()) continue;
            // The traffic's counters belong to the scene, so the last readings of the old one are
            // added to the report before the new scene's readings replace them. On the first scene
            // the readings are still 0 and this adds nothing.
            if (&engine.scene() != watched) {
                // A restarted level: its traffic starts afresh.
                watched = &engine.scene();
                watch.longStanders.clear();
                watch.overtaking.clear();
                report.busHits += hitsBefore;
                report.carsMade += madeBefore;
                report.carsLost += lostBefore;
                // A scene without a fines count reads -1, and adding that would lower the sum.
                if (finesSoFar >= 0) finesBefore += finesSoFar;
                hitsBefore = madeBefore = lostBefore = 0;
            }
            hitsBefore = traffic->busHits;
            madeBefore = traffic->carsMade;
            lostBefore = traffic->carsLost;
            if (i % 60 == 0) finesSoFar = finesIn(engine.scene());
            if (i % kCheckEvery == 0) watch.check(*traffic);
            if (options.verbose && i % 60 == 0) {
                std::fprintf(stderr, "t=%.0f %s\n", double(i) * kFrame,
                             Autopilot::status().c_str());
                if (SceneObject* bus = traffic->bus.get()) {
                    std::fprintf(stderr, "    bus heading %.2f, %.2f\n", bus->forward().x,
                                 bus->forward().z);
                    // boxOf uses only the centre and heading of a pose, so the other two members
                    // can stay empty. The bus is taken as 12 m by 2.5 m.
                    const GroundBox busBox =
                        boxOf({bus->position(), bus->forward(), {}, {}}, 12.f, 2.5f);
                    for (const PersonAI* w : PersonAI::running()) {
                        const glm::vec3 at = w->gameObject().position();
                        if (glm::distance(at, bus->position()) > 16.f) continue;
                        std::fprintf(stderr, "    walker at %.1f, %.1f v %.2f waiting %d\n", at.x,
                                     at.z, glm::length(w->velocity()), int(w->waitingToCross()));
                    }
                    for (const TrafficCarState& car : traffic->simulation()->slots()) {
                        if (!car.live) continue;
                        const TrafficPose pose = traffic->simulation()->pose(car);
                        if (glm::distance(pose.centre, bus->position()) > 25.f) continue;
                        const GroundBox b = boxOf(pose, car.length, car.width);
                        std::fprintf(
                            stderr,
                            "    car %d at %.1f, %.1f heading %.2f, %.2f, %.1f m/s, path %d, hold "
                            "%d, touching %d\n",
                            car.id, pose.centre.x, pose.centre.z, pose.forward.x, pose.forward.z,
                            car.speed, car.path, int(car.hold),
                            int(overlap(busBox, {b.centre, b.forward, b.right, b.halfLength + 0.1f,
                                                 b.halfWidth + 0.1f})));
                    }
                }
            }
            report.seconds = double(i + 1) * kFrame;
        }
        // No later scene follows to trigger the carry-over above, so the last readings are added
        // here. With 2 bus hits before a restart and 1 after it, the restart adds 2 and this adds
        // 1, giving 3.
        report.busHits += hitsBefore;
        report.carsMade += madeBefore;
        report.carsLost += lostBefore;
        finesSoFar = finesIn(engine.scene());
        report.fines = finesSoFar >= 0 ? finesBefore + finesSoFar : -1;
    }
    // The engine is gone by now, so nothing in it is still running when the store is detached.
    Autopilot::setRequested(false);
    SettingsStore::setCurrent(nullptr);
    const Autopilot::Totals& after = Autopilot::totals();
    report.missions = after.missions - before.missions;
    report.sceneLoads = after.sceneLoads - before.sceneLoads;
    // These four conditions decide whether the seed fails. Walker touches, bus hits, lost cars and
    // fines are printed but fail nothing. A run without a completed mission fails because its
    // clean counts would prove little.
    if (report.standsOverAMinute > 0)
        report.faults.push_back(std::to_string(report.standsOverAMinute) +
                                " car(s) stood for more than a minute");
    if (report.overlaps > 0) report.faults.push_back("cars' boxes overlapped");
    if (report.offLane > 0) report.faults.push_back("a car left its lane outside a junction");
    if (report.missions == 0) report.faults.push_back("no mission completed");
    return report;
}

int run(const Options& options) {
    std::error_code ec;
    // The process id keeps two soaks running at once out of each other's folders.
    const fs::path base =
        fs::temp_directory_path(ec) / ("busline-traffic-soak-" + std::to_string(::getpid()));
    int failed = 0;
    SeedReport total;
    std::printf("traffic soak: %d seeds from %d, %.0f min of game time each, up to %d cars\n",
                options.seeds, options.firstSeed, options.minutes, options.maxCars);
    for (int k = 0; k < options.seeds; ++k) {
        const int seed = options.firstSeed + k;
        const SeedReport r = runSeed(options, seed, (base / std::to_string(seed)).string());
        std::printf(
            "seed %3d: %5.0f s, %2d missions, %4d cars made (%2d at most), longest stand %4.1f s, "
            "overlaps %ld, off lane %ld, walker touches %ld (%ld moving), bus hits %d, lost %d, "
            "overtakes %d",
            r.seed, r.seconds, r.missions, r.carsMade, r.mostCars, r.longestStand, r.overlaps,
            r.offLane, r.walkerTouches, r.walkersRunInto, r.busHits, r.carsLost, r.overtakes);
        if (r.fines >= 0) std::printf(", fines %d", r.fines);
        std::printf("%s\n", r.faults.empty() ? "" : "  FAILED");
        for (const std::string& f : r.faults) std::printf("    %s\n", f.c_str());
        std::fflush(stdout);
        failed += r.faults.empty() ? 0 : 1;
        total.seconds += r.seconds;
        total.missions += r.missions;
        total.carsMade += r.carsMade;
        // The longest stand is a maximum over the seeds, while the counts around it are sums.
        total.longestStand = std::max(total.longestStand, r.longestStand);
        total.overlaps += r.overlaps;
        total.offLane += r.offLane;
        total.walkerTouches += r.walkerTouches;
        total.walkersRunInto += r.walkersRunInto;
        total.busHits += r.busHits;
        total.carsLost += r.carsLost;
        total.overtakes += r.overtakes;
        // A total still below zero means that no seed has had a fines count yet, and it is taken
        // as 0. A first count of 3 then gives 3 and not 2.
        if (r.fines >= 0) total.fines = std::max(total.fines, 0) + r.fines;
    }
    // Removes the scenes and stores of all seeds, failed ones too. The error code keeps a failed
    // removal from throwing, so the result is still printed.
    fs::remove_all(base, ec);
    std::printf(
        "traffic soak: %.0f s of game time, %d missions, %d cars made, longest stand %.1f s, "
        "overlaps %ld, off lane %ld, walker touches %ld (%ld moving), bus hits %d, lost %d, "
        "overtakes %d",
        total.seconds, total.missions, total.carsMade, total.longestStand, total.overlaps,
        total.offLane, total.walkerTouches, total.walkersRunInto, total.busHits, total.carsLost,
        total.overtakes);
    if (total.fines >= 0) std::printf(", fines %d", total.fines);
    std::printf("\ntraffic soak %s (%d of %d seeds failed)\n", failed ? "FAILED" : "passed", failed,
                options.seeds);
    return failed ? 1 : 0;
}

}  // namespace busline::trafficsoak
