/*
 * Spawns and removes people around the player's vehicle, with the four steps of update() sharing
 * the lists, the cool-down timers and one random stream. For walkers, PopulateNearPlayer() renews
 * the waypoint index when it is outdated, gatherCandidates() picks the waypoints in range, and
 * trySpawnAt() tests each and makes the copy. start() must have run first, because it clears the
 * lists, numbers the timers and seeds the stream. The order of candidates and of random draws is
 * part of the result: changing either changes which people appear for a given city.
 */
#include "pedestrians/PopulationManager.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "pedestrians/Gizmos.h"
#include "pedestrians/PathPeople.h"
#include "pedestrians/PersonAI.h"
#include "platform/Random.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/graphics/DebugDraw.h"
#include "world/CityGenerator.h"

namespace busline {

Ref<PopulationManager> PopulationManager::instance;

namespace {
// The walkers' stream of a city, apart from the traffic's of the same seed.
uint64_t streamSeed(int citySeed) {
    // The cast to 32 bits first makes a negative seed well defined: -1 becomes 4294967295 instead
    // of being sign-extended. The product may wrap, and the added constant keeps city seed 0 from
    // giving stream seed 0.
    return uint64_t(uint32_t(citySeed)) * 0x9E3779B97F4A7C15ull + 0x9ED5ull;
}

// Below this many walkers a plain scan beats sorting them into buckets.
constexpr size_t kBucketWalkersFrom = 24;

// Guards the casts from float to integer cell numbers, which are undefined for NaN and infinity.
bool finite(const glm::vec3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The angle in degrees between two directions, 0 when either is zero.
float angleBetween(const glm::vec3& from, const glm::vec3& to) {
    const float denominator = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
    if (denominator < 1e-15f) return 0.f;
    // Rounding can push the quotient for parallel vectors just past 1, where acos would return NaN
    // and the front test in trySpawnAt() would reject a waypoint straight ahead.
    const float cosine = std::clamp(glm::dot(from, to) / denominator, -1.f, 1.f);
    return std::acos(cosine) * 57.29578f;
}
}  // namespace

void PopulationManager::start() {
    instance = Ref<PopulationManager>(this);
    idlePeople.clear();
    people.clear();
    // The two timer containers must be cleared together, since the values in timerOf_ are
    // positions in timers_.
    timers_.clear();
    timerOf_.clear();
    indexedRevision_ = ~uint64_t(0);
    rebuildIndex(Time::time());
    // Seeded from the city, so that the same city at the same moment has the same
    // walkers however much else the game drew meanwhile (its traffic, its missions).
    const CityGenerator* city = scene().findComponent<CityGenerator>();
    random_.seed(streamSeed(city ? city->seed : 1));
}

void PopulationManager::onDestroy() {
    // Cleared only while it still points here, so that another manager which has started since
    // stays registered.
    if (instance.get() == this) instance = nullptr;
}

void PopulationManager::update() {
    if (!player) return;  // every step measures from the vehicle
    // Spawning comes before cleanup, so a place freed by a walker removed in this frame can be
    // taken in the next one at the earliest. The walkers also draw from the random stream before
    // the standing persons do.
    PopulateNearPlayer();
    CleanupFarPeople();
    PopulateIdlePeople();
    CleanupIdlePeople();
}

void PopulationManager::lateUpdate() {
    if (Gizmos::enabled()) drawGizmos();
}

// ---- Walkers -----------------------------------------------------------------

void PopulationManager::PopulateNearPlayer() {
    const double now = Time::time();
    const glm::vec3 playerPos = player->position();
    const glm::vec3 heading = player->forward();
    // The buckets hold last frame's positions. Dropping them here lets the first proximity test of
    // this frame build them anew, and frames that test nothing pay nothing.
    walkersBucketed_ = false;
    spawnedThisFrame_.clear();

    if (useReferenceSearch) {
        for (auto& p : paths) {
            PathPeople* path = p.get();
            if (!path) continue;
            for (auto& w : path->waypoints) {
                SceneObject* waypoint = w.get();
                if (!waypoint) continue;
                trySpawnAt({path, waypoint, waypoint->position(), timerFor(*waypoint, now)},
                           playerPos, heading, now);
            }
        }
        return;
    }

    // Done before the cap is checked, so that new waypoints get their timers even while the
    // streets are full.
    if (indexOutdated()) rebuildIndex(now);
    if (int(people.size()) >= maxPeople) return;  // no waypoint can pass
    gatherCandidates(playerPos);
    for (const Candidate& c : candidates_) {
        // Checked again because each spawn fills a place: with 9 walkers and a cap of 10, the loop
        // ends after one success.
        if (int(people.size()) >= maxPeople) break;
        trySpawnAt(c, playerPos, heading, now);
    }
}

void PopulationManager::trySpawnAt(const Candidate& c, const glm::vec3& playerPos,
                                   const glm::vec3& heading, double now) {
    const float distance = glm::distance(playerPos, c.position);
    const glm::vec3 offset = c.position - playerPos;
    const float length = glm::length(offset);
    const glm::vec3 direction = length > 0.00001f ? offset / length : glm::vec3(0.f);
    // Both limits are inclusive: with the defaults, waypoints from 2 to 10 units away pass. The
    // tests are written as negated conditions so that a NaN on either side rejects the waypoint.
    if (!(distance <= spawnRadius && distance >= minSpawnDistance &&
          int(people.size()) < maxPeople))
        return;
    if (!(now >= timers_[size_t(c.timer)])) return;
    if (walkerNear(c.position)) return;
    // frontAngle is the full opening, so 45 admits 22.5 degrees to either side. The angle is
    // measured in three dimensions, which means a difference in height counts towards it too.
    if (!(angleBetween(heading, direction) <= frontAngle * 0.5f)) return;
    if (personPrefabs.empty()) return;  // nothing to copy

    // Nothing is drawn until every test above has passed, so rejected waypoints leave the stream
    // untouched. The offset is drawn before the pick, and swapping them would change the walkers
    // of every city.
    const glm::vec3 u = random_.insideUnitSphere();
    const int pick = random_.range(0, int(personPrefabs.size()));
    SceneObject* original = personPrefabs[size_t(pick)].get();
    // An empty prefab entry has used up its draws but starts no cool-down, so the waypoint may be
    // tried again in the next frame.
    if (!original) return;
    // The shift applies to x and z only; the walker keeps the height of the waypoint.
    const glm::vec3 at(c.position.x + 2.f * u.x, c.position.y, c.position.z + 2.f * u.z);
    SceneObject& copy = scene().instantiate(*original, at, glm::quat(1.f, 0.f, 0.f, 0.f));
    if (PersonAI* walker = copy.getComponent<PersonAI>()) walker->SetPath(Ref<PathPeople>(c.path));
    people.push_back(Ref<SceneObject>(&copy));
    // The sorted buckets are not rebuilt during the loop, so new walkers go to a side list that
    // walkerNear() also scans. Before bucketing this is not needed, as the walker is found through
    // people.
    if (walkersBucketed_) spawnedThisFrame_.push_back(copy.position());
    // A walker made at time 12 with an interval of 5 blocks this waypoint until 17.
    timers_[size_t(c.timer)] = now + double(spawnInterval);
}

void PopulationManager::CleanupFarPeople() {
    const glm::vec3 playerPos = player->position();
    // Running backwards means an erase shifts only entries that were already visited.
    for (size_t i = people.size(); i-- > 0;) {
        SceneObject* person = people[i].get();
        if (!person) {
            // Destroyed by something else: forget it.
            people.erase(people.begin() + std::ptrdiff_t(i));
            continue;
        }
        // spawnRadiusToRemove should exceed spawnRadius by more than the random shift, or new
        // walkers could vanish in the frame they appear. The defaults of 15 and 10 leave 5 units.
        if (glm::distance(playerPos, person->position()) > spawnRadiusToRemove) {
            RemovePerson(Ref<SceneObject>(person));
            scene().destroy(*person);
        }
    }
}

// Only takes the person off the list; destroying the object is left to the caller. A null or
// unlisted person changes nothing.
void PopulationManager::RemovePerson(Ref<SceneObject> person) {
    SceneObject* p = person.get();
    if (!p) return;
    auto it = std::find_if(people.begin(), people.end(),
                           [p](const Ref<SceneObject>& r) { return r.get() == p; });
    if (it != people.end()) people.erase(it);
}

bool PopulationManager::IsPersonNearWaypoint(Ref<SceneObject> waypoint) {
    SceneObject* w = waypoint.get();
    if (!w) return false;
    const glm::vec3 at = w->position();
    // Scans live positions instead of the buckets, so it can be called at any time of the frame.
    // The comparison is strict, hence a radius of 0 finds nobody.
    for (auto& r : people)
        if (SceneObject* person = r.get())
            if (glm::distance(person->position(), at) < proximityRadius) return true;
    return false;
}

bool PopulationManager::walkerNear(const glm::vec3& at) {
    // Both ways give the same answer. The buckets need a positive, finite radius to derive a cell
    // size, so other values fall back to the scan.
    if (useReferenceSearch || people.size() < kBucketWalkersFrom || !(proximityRadius > 0.f) ||
        !std::isfinite(proximityRadius)) {
        for (auto& r : people)
            if (SceneObject* person = r.get())
                if (glm::distance(person->position(), at) < proximityRadius) return true;
        return false;
    }
    if (!walkersBucketed_) bucketWalkers();
    for (const glm::vec3& p : spawnedThisFrame_)
        if (glm::distance(p, at) < proximityRadius) return true;
    if (!finite(at)) return false;
    const float cs = walkerCellSize_;
    // With a radius of 3 and at.x = 7.5, cx is 2 and cells 1 to 3 cover x from 3 to 12, which
    // contains the whole reach of 4.5 to 10.5.
    const int64_t cx = int64_t(std::floor(at.x / cs)), cz = int64_t(std::floor(at.z / cs));
    for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dz = -1; dz <= 1; ++dz) {
            // Must pack the cell as walkerCell() does. The mask matters for negative cz, whose
            // sign bits would otherwise flip the half that holds cx. Should two cells share a key,
            // the distance test below still decides.
            const int64_t key = ((cx + dx) << 32) ^ ((cz + dz) & 0xffffffff);
            auto lo = std::lower_bound(walkerBuckets_.begin(), walkerBuckets_.end(), key,
                                       [](const auto& e, int64_t k) { return e.first < k; });
            for (auto it = lo; it != walkerBuckets_.end() && it->first == key; ++it)
                if (glm::distance(it->second, at) < proximityRadius) return true;
        }
    return false;
}

int64_t PopulationManager::walkerCell(const glm::vec3& p) const {
    const int64_t cx = int64_t(std::floor(p.x / walkerCellSize_)),
                  cz = int64_t(std::floor(p.z / walkerCellSize_));
    return (cx << 32) ^ (cz & 0xffffffff);
}

void PopulationManager::bucketWalkers() {
    // A cell at least as wide as the proximity radius: the 3 x 3 cells around a
    // waypoint hold every walker that can be near it.
    walkerCellSize_ = std::max(proximityRadius, 0.25f);
    walkerBuckets_.clear();
    // Walkers spawned earlier in this frame are already in people and so enter the buckets below.
    spawnedThisFrame_.clear();
    for (auto& r : people)
        if (SceneObject* person = r.get()) {
            const glm::vec3 p = person->position();
            // A walker at a non-finite position is never near anything.
            if (finite(p)) walkerBuckets_.emplace_back(walkerCell(p), p);
        }
    // walkerNear() searches by binary search, which needs the keys in order. The order within a
    // cell does not matter, as one hit is enough.
    std::sort(walkerBuckets_.begin(), walkerBuckets_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    walkersBucketed_ = true;
}

// ---- Waypoint index ----------------------------------------------------------

int PopulationManager::timerFor(const SceneObject& waypoint, double now) {
    // The size before the insertion is the slot that push_back fills next. Numbers are kept when
    // the index is rebuilt, so running cool-downs survive, and a waypoint shared by several paths
    // has a single timer.
    auto [it, added] = timerOf_.try_emplace(waypoint.id(), int(timers_.size()));
    // A waypoint first seen after scene start is ready at once, as the ones
    // present at scene start are.
    if (added) timers_.push_back(now);
    return it->second;
}

bool PopulationManager::indexOutdated() const {
    if (indexedRevision_ != PathPeople::layoutRevision() || indexedPaths_.size() != paths.size())
        return true;
    for (size_t i = 0; i < paths.size(); ++i) {
        PathPeople* path = paths[i].get();
        // A path destroyed since indexing reads as null and differs from the stored address, so
        // the raw path pointers in indexed_ are renewed before they are used.
        if (path != indexedPaths_[i]) return true;
        if (path && path->gameObject().transformVersion() != indexedPathVersions_[i]) return true;
    }
    return false;
}

void PopulationManager::rebuildIndex(double now) {
    indexedRevision_ = PathPeople::layoutRevision();
    indexedPaths_.clear();
    indexedPathVersions_.clear();
    indexed_.clear();
    for (auto& p : paths) {
        PathPeople* path = p.get();
        indexedPaths_.push_back(path);
        indexedPathVersions_.push_back(path ? path->gameObject().transformVersion() : 0);
        if (!path) continue;
        for (auto& w : path->waypoints)
            if (SceneObject* waypoint = w.get())
                indexed_.push_back({w, path, waypoint->position(), timerFor(*waypoint, now)});
    }

    // A uniform grid over the x-z extent, cells about spawnRadius wide, capped
    // at a few cells per waypoint.
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    bool any = false;
    for (auto& e : indexed_) {
        if (!finite(e.position)) continue;
        // The first finite position sets all four bounds. Starting from the zeros instead would
        // stretch the grid to the world origin for a city that lies far from it.
        if (!any) minX = maxX = e.position.x, minZ = maxZ = e.position.z, any = true;
        minX = std::min(minX, e.position.x), maxX = std::max(maxX, e.position.x);
        minZ = std::min(minZ, e.position.z), maxZ = std::max(maxZ, e.position.z);
    }
    originX_ = minX, originZ_ = minZ;
    // A later change of spawnRadius needs no rebuild: gatherCandidates() computes its cell range
    // from the current radius, and only the number of cells visited differs.
    cellSize_ = std::isfinite(spawnRadius) ? std::max(spawnRadius, 1.f) : 1.f;
    const double maxCells = std::max<double>(64.0, 4.0 * double(indexed_.size()));
    auto fits = [&](float cs) {
        return (std::floor((maxX - minX) / cs) + 1.0) * (std::floor((maxZ - minZ) / cs) + 1.0) <=
               maxCells;
    };
    while (!fits(cellSize_)) cellSize_ *= 2.f;
    // Without a finite waypoint the grid has no cells, and gatherCandidates() returns at once.
    cellsX_ = any ? int(std::floor((maxX - minX) / cellSize_)) + 1 : 0;
    cellsZ_ = any ? int(std::floor((maxZ - minZ) / cellSize_)) + 1 : 0;

    // Counting sort by cell keeps each cell's entries in path order.
    const size_t cells = size_t(cellsX_) * size_t(cellsZ_);
    cellStart_.assign(cells + 1, 0);
    auto cellOf = [&](const glm::vec3& p) {
        const int cx = std::clamp(int(std::floor((p.x - originX_) / cellSize_)), 0, cellsX_ - 1);
        const int cz = std::clamp(int(std::floor((p.z - originZ_) / cellSize_)), 0, cellsZ_ - 1);
        return size_t(cz) * size_t(cellsX_) + size_t(cx);
    };
    // Counts are stored one slot to the right so that the running sum turns them into start
    // positions: cells holding 2, 0 and 3 entries give 0, 2, 0, 3 and then 0, 2, 2, 5. Cell c
    // spans cellStart_[c] up to cellStart_[c + 1].
    for (auto& e : indexed_)
        if (finite(e.position)) ++cellStart_[cellOf(e.position) + 1];
    for (size_t i = 0; i < cells; ++i) cellStart_[i + 1] += cellStart_[i];
    cellEntries_.assign(cells ? size_t(cellStart_[cells]) : 0, 0);
    // A separate copy of the starts serves as write positions, because cellStart_ itself must stay
    // intact for lookups.
    std::vector<int> fill(cellStart_.begin(), cellStart_.end() - (cells ? 1 : 0));
    for (size_t i = 0; i < indexed_.size(); ++i)
        if (finite(indexed_[i].position))
            cellEntries_[size_t(fill[cellOf(indexed_[i].position)]++)] = int(i);
}

void PopulationManager::gatherCandidates(const glm::vec3& playerPos) {
    candidates_.clear();
    gathered_.clear();
    if (cellsX_ == 0 || !finite(playerPos) || !(spawnRadius >= 0.f)) return;
    // A little slack: the exact distance test follows, and a waypoint right on
    // the radius must not be lost to rounding in the cell arithmetic.
    const float reach = spawnRadius + 1e-3f * std::max(1.f, spawnRadius);
    auto cellRange = [&](float centre, float origin, int count, int& lo, int& hi) {
        // With origin 0, cell size 10, centre 25 and radius 10, reach is 10.01 and the range is
        // cells 1 to 3. Clamping happens in double, before the cast, since a huge radius would not
        // fit an int.
        const double a = std::floor((double(centre) - reach - origin) / cellSize_);
        const double b = std::floor((double(centre) + reach - origin) / cellSize_);
        lo = int(std::clamp(a, 0.0, double(count - 1)));
        hi = int(std::clamp(b, 0.0, double(count - 1)));
        // False when the range misses the grid entirely; the clamped values would otherwise name a
        // border cell.
        return b >= 0 && a <= count - 1;
    };
    int x0, x1, z0, z1;
    if (!cellRange(playerPos.x, originX_, cellsX_, x0, x1) ||
        !cellRange(playerPos.z, originZ_, cellsZ_, z0, z1))
        return;
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            const size_t cell = size_t(z) * size_t(cellsX_) + size_t(x);
            for (int k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
                const int i = cellEntries_[size_t(k)];
                if (glm::distance(playerPos, indexed_[size_t(i)].position) <= spawnRadius)
                    gathered_.push_back(i);
            }
        }
    // Path order, then waypoint order, as a walk over every path would meet them.
    std::sort(gathered_.begin(), gathered_.end());
    for (int i : gathered_) {
        const IndexedWaypoint& e = indexed_[size_t(i)];
        SceneObject* waypoint = e.node.get();
        if (!waypoint) continue;  // destroyed since it was indexed
        candidates_.push_back({e.path, waypoint, e.position, e.timer});
    }
}

double PopulationManager::waypointTimer(const SceneObject& waypoint) const {
    auto it = timerOf_.find(waypoint.id());
    return it == timerOf_.end() ? -1.0 : timers_[size_t(it->second)];
}

// ---- Standing persons --------------------------------------------------------

void PopulationManager::PopulateIdlePeople() {
    const glm::vec3 playerPos = player->position();
    // A person created beyond the removal distance would be removed again before
    // the frame ends; such copies are only counted, never made. The random pick
    // is still drawn, so the walkers that follow come out the same.
    int sameFrameRemovals = 0;
    for (auto& spot : idleSpawnPoints) {
        // Skipped copies count like real ones so that the loop ends at the same spot as the
        // reference search: with 3 persons standing, a cap of 5 and two distant spots, it stops at
        // the third spot.
        if (int(idlePeople.size()) + sameFrameRemovals >= maxIdlePeople) break;
        if (idlePersonPrefabs.empty()) break;  // nothing to copy
        SceneObject* point = spot.get();
        if (!point) continue;
        const int pick = random_.range(0, int(idlePersonPrefabs.size()));
        SceneObject* original = idlePersonPrefabs[size_t(pick)].get();
        if (!original) continue;
        const glm::vec3 at = point->position();
        // Must remain the same test as in CleanupIdlePeople(), or spots near the limit would be
        // treated differently in the two modes.
        if (!useReferenceSearch && glm::distance(playerPos, at) > spawnRadiusToRemove) {
            ++sameFrameRemovals;
            continue;
        }
        SceneObject& copy = scene().instantiate(*original, at, glm::quat(1.f, 0.f, 0.f, 0.f));
        idlePeople.push_back(Ref<SceneObject>(&copy));
    }
}

void PopulationManager::CleanupIdlePeople() {
    const glm::vec3 playerPos = player->position();
    for (size_t i = idlePeople.size(); i-- > 0;) {
        SceneObject* person = idlePeople[i].get();
        if (!person) {
            idlePeople.erase(idlePeople.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (glm::distance(playerPos, person->position()) > spawnRadiusToRemove) {
            auto first =
                std::find_if(idlePeople.begin(), idlePeople.end(),
                             [person](const Ref<SceneObject>& r) { return r.get() == person; });
            // The entry goes before the object is destroyed, so the list does not keep a reference
            // to a dead person.
            idlePeople.erase(first);
            scene().destroy(*person);
        }
    }
}

// ---- Debug shapes ------------------------------------------------------------

void PopulationManager::drawGizmos() const {
    SceneObject* p = player.get();
    if (!p) return;
    const glm::vec3 at = p->position();
    const glm::vec3 heading = p->forward();
    // Green marks the spawn radius, red the removal radius and yellow the inner distance within
    // which nobody is spawned.
    DebugDraw::sphere(at, spawnRadius, {0, 1, 0, 1});
    DebugDraw::sphere(at, spawnRadiusToRemove, {1, 0, 0, 1});
    DebugDraw::sphere(at, minSpawnDistance, {1, 235.f / 255.f, 4.f / 255.f, 1});
    auto turned = [&](float degrees) {
        return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)) * heading;
    };
    // Each pass draws one edge of both wedges, using half the opening as trySpawnAt() does.
    // removeAngle shapes only these lines; walkers are removed by distance alone.
    for (float sign : {-1.f, 1.f}) {
        DebugDraw::line(at, at + turned(sign * frontAngle * 0.5f) * spawnRadius, {0, 0, 1, 1});
        DebugDraw::line(at, at + turned(sign * removeAngle * 0.5f) * spawnRadiusToRemove,
                        {0, 1, 1, 1});
    }
}

// The people lists are registered read-only, unlike the tuning fields. invokeBinding() looks
// operations up by name in the component's type, so renaming one of the two registered here
// affects scene data that binds to it.
BUSLINE_REGISTER(PopulationManager) {
    type.getter(BUSLINE_MEMBER(instance))
        .field(BUSLINE_MEMBER(personPrefabs))
        .field(BUSLINE_MEMBER(idlePersonPrefabs))
        .field(BUSLINE_MEMBER(player))
        .field(BUSLINE_MEMBER(paths))
        .field(BUSLINE_MEMBER(idleSpawnPoints))
        .field(BUSLINE_MEMBER(spawnRadius))
        .field(BUSLINE_MEMBER(spawnRadiusToRemove))
        .field(BUSLINE_MEMBER(minSpawnDistance))
        .field(BUSLINE_MEMBER(maxPeople))
        .field(BUSLINE_MEMBER(maxIdlePeople))
        .field(BUSLINE_MEMBER(spawnInterval))
        .field(BUSLINE_MEMBER(proximityRadius))
        .field(BUSLINE_MEMBER(frontAngle))
        .field(BUSLINE_MEMBER(removeAngle))
        .readOnly(BUSLINE_MEMBER(people))
        .readOnly(BUSLINE_MEMBER(idlePeople))
        .getter(BUSLINE_MEMBER(waypointTimers))
        .op(BUSLINE_MEMBER(RemovePerson))
        .op(BUSLINE_MEMBER(IsPersonNearWaypoint));
}

}  // namespace busline
