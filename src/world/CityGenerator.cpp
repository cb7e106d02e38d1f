#include "world/CityGenerator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include "atmosphere/WeatherManager.h"
#include "atmosphere/WeatherMaterial.h"
#include "core/SettingsKeys.h"
#include "gameplay/DropPassengerData.h"
#include "gameplay/GameManager.h"
#include "gameplay/PassengersPath.h"
#include "gameplay/Player.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/graphics/Graphics.h"
#include "platform/nav/NavigationMarker.h"
#include "platform/nav/RouteGuide.h"
#include "platform/physics/Collider.h"

namespace busline {

namespace {

constexpr float kRoadHalf = CityPlan::kRoadWidth * 0.5f;
constexpr float kPavementOuter = kRoadHalf + CityPlan::kPavementWidth;  // 7.5
constexpr float kGround = 0.1f;  // top of pavements and blocks
constexpr float kKerb = 0.14f;   // top of the kerbs
constexpr float kSwing =
    14.f;  // pavement past a junction left level for the buses turning out of it
constexpr float kCornerClear = 11.f;  // from a junction's centre, along each street
constexpr float kDriveway = 30.f;     // from the fuel stop: kept clear for the bus

glm::quat yawRotation(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0));
}

float yawOf(const glm::vec3& d) {
    return glm::degrees(std::atan2(d.x, d.z));
}

// Everything the generator makes goes through here: one place that counts
// the objects and marks the scenery static for batching.
struct Maker {
    Scene& scene;
    int count = 0;

    SceneObject& empty(SceneObject* parent, std::string name, glm::vec3 pos = glm::vec3(0.f),
                       float yaw = 0.f) {
        SceneObject& o = scene.createObject(std::move(name), parent);
        o.setLocalPosition(pos);
        if (yaw != 0.f) o.setLocalRotation(yawRotation(yaw));
        ++count;
        return o;
    }
    SceneObject& mesh(SceneObject* parent, std::string name, const char* meshName, glm::vec3 pos,
                      float yaw, glm::vec3 size, std::vector<std::string> materials,
                      bool isStatic = true) {
        SceneObject& o = empty(parent, std::move(name), pos, yaw);
        auto* mr = o.addComponent<MeshRenderer>();
        mr->setMesh(meshName);
        mr->setMeshSize(size);
        mr->setMaterials(std::move(materials));
        mr->setStatic(isStatic);
        mr->setCastShadows(size.y > 0.3f);
        return o;
    }
    // A tree of the model library: a trunk that stops the bus and a crown
    // that keeps the camera out, both as large as the tree is drawn. A bus
    // swinging round a corner brushes through the crowns that overhang it.
    static SceneObject& solidTree(SceneObject& tree) {
        const float scale = tree.getComponent<MeshRenderer>()->meshSize().y;
        auto* trunk = tree.addComponent<CapsuleCollider>();
        trunk->setRadius(0.2f * scale);
        trunk->setHeight(2.6f * scale);
        trunk->setCenter({0.f, 1.3f * scale, 0.f});
        auto* crown = tree.addComponent<SphereCollider>();
        crown->setRadius(1.45f * scale);
        crown->setCenter({0.f, 3.7f * scale, 0.f});
        crown->setQueryOnly(true);
        return tree;
    }
    // A static box that also stops the bus.
    SceneObject& solid(SceneObject* parent, std::string name, glm::vec3 pos, float yaw,
                       glm::vec3 size, std::vector<std::string> materials) {
        SceneObject& o = mesh(parent, std::move(name), "box", pos, yaw, size, std::move(materials));
        o.addComponent<BoxCollider>()->setSize(size);
        return o;
    }
};

// The ground of a block as the bus meets it: a slab a kerb's height above the
// road, less the corners that reach under a bend of the ring road. A block's
// square corner lies across the inner lane of the bend's arc, and a back wheel
// cutting in there would meet the slab's edge as a kerb in the middle of the
// road. Each such corner leaves out the square whose edges run under the road.
void addGroundColliders(SceneObject& o, const CityPlan& plan, const CityBlock& block) {
    // Keep a metre off the road's inner edge: the back wheels cut in.
    const float clearFrom = plan.ringRadius - kRoadHalf - 1.f;
    const glm::vec2 lo = block.min, hi = block.max;
    // Square cut at each corner: [x side][z side], 0 at min, 1 at max.
    float cut[2][2] = {{0.f, 0.f}, {0.f, 0.f}};
    if (plan.ringRadius > 0.f && !plan.xs.empty() && !plan.zs.empty()) {
        const float R = plan.ringRadius;
        for (int ix = 0; ix < 2; ++ix)
            for (int iz = 0; iz < 2; ++iz) {
                const float line = ix ? plan.xs.back() : plan.xs.front();
                const float row = iz ? plan.zs.back() : plan.zs.front();
                const float sx = ix ? -1.f : 1.f, sz = iz ? -1.f : 1.f;
                const glm::vec2 centre(line + sx * R, row + sz * R);
                const glm::vec2 corner(ix ? hi.x : lo.x, iz ? hi.y : lo.y);
                // The block's corner out towards the bend, within the arc's square.
                const glm::vec2 d = corner - centre;
                if (d.x * sx > 0.f || d.y * sz > 0.f) continue;
                const float e = std::min(std::abs(d.x), std::abs(d.y));
                if (glm::length(d) <= clearFrom || std::abs(d.x) > R || std::abs(d.y) > R) continue;
                // Along each edge, the part beyond where it meets the circle.
                const float meet = e < clearFrom ? std::sqrt(clearFrom * clearFrom - e * e) : 0.f;
                cut[ix][iz] = std::max(0.f, std::max(std::abs(d.x), std::abs(d.y)) - meet);
            }
    }
    const glm::vec2 mid = (lo + hi) * 0.5f;
    auto box = [&](float x0, float x1, float z0, float z1) {
        if (x1 - x0 < 0.05f || z1 - z0 < 0.05f) return;
        auto* c = o.addComponent<BoxCollider>();
        c->setSize({x1 - x0, kGround, z1 - z0});
        c->setCenter({(x0 + x1) * 0.5f - mid.x, 0.f, (z0 + z1) * 0.5f - mid.y});
    };
    const float zLow = lo.y + std::max(cut[0][0], cut[1][0]);
    const float zHigh = hi.y - std::max(cut[0][1], cut[1][1]);
    if (zLow >= zHigh) {
        box(lo.x, hi.x, lo.y, hi.y);  // no room for cuts this deep: left whole
        return;
    }
    box(lo.x + cut[0][0], hi.x - cut[1][0], lo.y, zLow);
    box(lo.x, hi.x, zLow, zHigh);
    box(lo.x + cut[0][1], hi.x - cut[1][1], zHigh, hi.y);
}

const char* pick(CityRandom& rng, std::initializer_list<const char*> options) {
    return options.begin()[rng.range(0, int(options.size()))];
}

// Sets a list field through the registry, for components this folder does
// not depend on (pedestrians may or may not be in the build).
bool appendToList(Component& c, const char* field, const Value& entry) {
    const FieldInfo* f = c.type().field(field);
    if (!f || !f->get || !f->set) return false;
    Value v = f->get(c);
    ValueList list = v.asList() ? *v.asList() : ValueList{};
    list.push_back(entry);
    return f->set(c, Value(std::move(list))).empty();
}

}  // namespace

void CityGenerator::awake() {
    generate();
}

const CityPlan& CityGenerator::plannedCity() {
    if (!planned_ || plannedFor_[0] != seed || plannedFor_[1] != pickPointCount ||
        plannedFor_[2] != dropPointCount) {
        plan_ = planCity(uint64_t(uint32_t(seed)), pickPointCount, dropPointCount);
        planned_ = true;
        plannedFor_[0] = seed;
        plannedFor_[1] = pickPointCount;
        plannedFor_[2] = dropPointCount;
    }
    return plan_;
}

void CityGenerator::generate() {
    const auto t0 = std::chrono::steady_clock::now();
    plannedCity();

    idleSpawnPoints.clear();
    int before = 0;
    scene().forEachObject([&](SceneObject&) { ++before; });
    SceneObject& city = scene().createObject("City");
    buildRoads(city);
    buildBlocks(city);
    buildLake(city);
    buildStreetFurniture(city);
    buildEdge(city);
    buildStops();
    buildFuelStation();
    buildWalkways();
    wireOthers();
    dressForWeather();

    int after = 0;
    scene().forEachObject([&](SceneObject&) { ++after; });
    objectCount = after - before;
    generationMilliseconds =
        std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - t0).count();
    Log::debug("City generated from seed " + std::to_string(seed) + ": " +
               std::to_string(objectCount) + " objects");
}

void CityGenerator::buildRoads(SceneObject& city) {
    Maker make{scene()};
    // A piece of pavement `length` long centred at `p` that reaches the
    // stretch in front of the fuel station.
    auto onDriveway = [&](const glm::vec3& p, float length) {
        const glm::vec2 a(p.x, p.z), b(plan_.fuelStop.position.x, plan_.fuelStop.position.z);
        return glm::distance(a, b) < kDriveway + length * 0.5f;
    };
    SceneObject& roads = make.empty(&city, "Streets");

    // The road graph the route guide plans on: one node per plan node.
    SceneObject& graph = scene().createObject("RoadGraph");
    roadNodes.clear();
    for (size_t i = 0; i < plan_.nodes.size(); ++i)
        roadNodes.push_back(Ref<SceneObject>(
            &make.empty(&graph, "RoadNode" + std::to_string(i), plan_.nodes[i].position)));
    for (size_t i = 0; i < plan_.nodes.size(); ++i) roadNodes[i]->addComponent<RoadNode>();
    for (const CityEdge& e : plan_.edges)
        roadNodes[size_t(e.a)]->getComponent<RoadNode>()->links.push_back(roadNodes[size_t(e.b)]);

    for (const CityEdge& e : plan_.edges) {
        const CityNode& na = plan_.nodes[size_t(e.a)];
        const CityNode& nb = plan_.nodes[size_t(e.b)];
        const glm::vec3 d = nb.position - na.position;
        const float length = glm::length(d);
        if (length < 0.01f) continue;
        const float yaw = yawOf(d);
        const glm::vec3 dir = d / length;
        const glm::vec3 right(dir.z, 0.f, -dir.x);
        const bool bend = e.ring && !na.junction && !nb.junction;
        // Bends are short straight pieces; overlapping them hides the seams.
        const float overlap = bend ? 1.6f : 0.f;
        const glm::vec3 mid = (na.position + nb.position) * 0.5f;
        make.mesh(&roads, "Road", "box", mid + glm::vec3(0, -0.01f, 0), yaw,
                  {CityPlan::kRoadWidth, 0.04f, length + overlap}, {"Road"});

        // What reaches into a junction stops at its edge.
        const float cutA = na.junction ? kPavementOuter : 0.f;
        const float cutB = nb.junction ? kPavementOuter : 0.f;
        const float span =
            length - cutA - cutB + (bend ? length * 6.f / plan_.ringRadius + 0.6f : 0.f);
        if (span <= 0.5f) continue;
        const glm::vec3 centre = na.position + dir * (cutA + (length - cutA - cutB) * 0.5f);
        if (!bend && span > 6.f)
            make.mesh(&roads, "CentreLine", "box", centre + glm::vec3(0, 0.015f, 0), yaw,
                      {0.16f, 0.01f, span - 4.f}, {"RoadLine"});
        for (float s : {-1.f, 1.f}) {
            const float lateral = kRoadHalf + CityPlan::kPavementWidth * 0.5f;
            SceneObject& pavement =
                make.mesh(&roads, "Pavement", "box",
                          centre + right * (s * lateral) + glm::vec3(0, kGround * 0.5f, 0), yaw,
                          {CityPlan::kPavementWidth, kGround, span}, {"Pavement"});
            make.mesh(&roads, "Kerb", "box",
                      centre + right * (s * (kRoadHalf + 0.1f)) + glm::vec3(0, 0.07f, 0), yaw,
                      {0.2f, 0.14f, span}, {"Kerb"});
            // The pavement and its kerb as the bus meets them, on one object;
            // none where buses cross to the fuel station's forecourt, nor
            // round the ring road's bends or just after a junction, where a
            // twelve-metre bus swings wide out of its turn.
            if (bend || onDriveway(centre + right * (s * lateral), span)) continue;
            const float fromA = na.junction ? kSwing : 0.f, fromB = nb.junction ? kSwing : 0.f;
            const float solid = span - fromA - fromB;
            if (solid < 1.f) continue;
            const float mid = (fromA - fromB) * 0.5f;
            auto* slab = pavement.addComponent<BoxCollider>();
            slab->setSize({CityPlan::kPavementWidth, kGround, solid});
            slab->setCenter({0.f, 0.f, mid});
            auto* kerb = pavement.addComponent<BoxCollider>();
            kerb->setSize({0.2f, kKerb, solid});
            kerb->setCenter({s * (kRoadHalf + 0.1f - lateral), (kKerb - kGround) * 0.5f, mid});
        }
    }
    for (const CityNode& n : plan_.nodes) {
        if (!n.junction) continue;
        make.mesh(&roads, "Junction", "box", n.position + glm::vec3(0, -0.008f, 0), 0.f,
                  {CityPlan::kRoadWidth + 0.2f, 0.04f, CityPlan::kRoadWidth + 0.2f}, {"Road"});
        for (float sx : {-1.f, 1.f})
            for (float sz : {-1.f, 1.f}) {
                const float c = kRoadHalf + CityPlan::kPavementWidth * 0.5f;
                // Level with the road for the buses: their back wheels cut
                // across the corners of junctions as they turn.
                make.mesh(&roads, "Corner", "box",
                          n.position + glm::vec3(sx * c, kGround * 0.5f, sz * c), 0.f,
                          {CityPlan::kPavementWidth, kGround, CityPlan::kPavementWidth},
                          {"Pavement"});
            }
    }
    // Zebra crossings where the plan has them: over the arms of junctions of
    // three or more roads, not over an arm no road comes in by.
    for (const CityCrossing& c : plan_.crossings)
        make.mesh(&roads, "Crossing", "box", c.centre + glm::vec3(0, 0.016f, 0), yawOf(c.across),
                  {c.width, 0.01f, c.length}, {"Crossing"});
}

void CityGenerator::buildBlocks(SceneObject& city) {
    Maker make{scene()};
    CityRandom rng(uint64_t(uint32_t(seed)) ^ 0xB10C5ull);
    SceneObject& blocks = make.empty(&city, "Blocks");
    const float half = -plan_.xs.front();
    for (size_t b = 0; b < plan_.blocks.size(); ++b) {
        const CityBlock& block = plan_.blocks[b];
        const glm::vec2 size = block.max - block.min;
        const glm::vec2 centre2 = (block.min + block.max) * 0.5f;
        const glm::vec3 centre(centre2.x, 0.f, centre2.y);
        SceneObject& root = make.empty(&blocks, "Block" + std::to_string(b));
        if (block.kind == BlockKind::Park) {
            addGroundColliders(
                make.mesh(&root, "Lawn", "box", centre + glm::vec3(0, kGround * 0.5f, 0), 0.f,
                          {size.x, kGround, size.y}, {"Park"}),
                plan_, block);
            buildPark(root, block);
            continue;
        }
        // The fuel station's yard lies level with the road, for the buses
        // that cross to its forecourt.
        if (block.kind == BlockKind::FuelStation)
            make.mesh(&root, "Yard", "box", centre + glm::vec3(0, kGround * 0.5f, 0), 0.f,
                      {size.x, kGround, size.y}, {"Concrete"});
        else
            addGroundColliders(
                make.mesh(&root, "Yard", "box", centre + glm::vec3(0, kGround * 0.5f, 0), 0.f,
                          {size.x, kGround, size.y}, {"Pavement"}),
                plan_, block);
        if (block.kind != BlockKind::Buildings) continue;

        // Lots round the edge of the block face the streets; the middle is a
        // courtyard with a tree or two.
        const int nx = std::max(2, int(std::lround(size.x / 22.f)));
        const int nz = std::max(2, int(std::lround(size.y / 22.f)));
        const float lx = size.x / float(nx), lz = size.y / float(nz);
        const float centrality = std::clamp(1.f - glm::length(centre2) / (half * 1.3f), 0.f, 1.f);
        for (int ix = 0; ix < nx; ++ix)
            for (int iz = 0; iz < nz; ++iz) {
                const glm::vec2 lmin = block.min + glm::vec2(float(ix) * lx, float(iz) * lz);
                const glm::vec3 lotCentre(lmin.x + lx * 0.5f, 0.f, lmin.y + lz * 0.5f);
                const bool perimeter = ix == 0 || iz == 0 || ix == nx - 1 || iz == nz - 1;
                // The ring road's bends cut across the outermost lot of a
                // corner block.
                const bool nearBend =
                    std::abs(lotCentre.x) > half - 40.f && std::abs(lotCentre.z) > half - 40.f;
                if (!perimeter || nearBend) {
                    if (rng.chance(0.7f))
                        Maker::solidTree(make.mesh(
                            &root, "Tree", "tree",
                            lotCentre + glm::vec3(rng.uniform(-4, 4), kGround, rng.uniform(-4, 4)),
                            rng.uniform(0, 360), glm::vec3(rng.uniform(0.9f, 1.4f)), {"Default"}));
                    continue;
                }
                // Corner lots stand back, leaving a 12 m bus room to turn.
                const bool cornerLot = (ix == 0 || ix == nx - 1) && (iz == 0 || iz == nz - 1);
                const float margin = cornerLot ? rng.uniform(3.5f, 4.5f) : rng.uniform(0.6f, 2.4f);
                const float w = lx - 2.f * margin, d = lz - 2.f * margin;
                const int floors = rng.range(2, 5) + int(centrality * rng.uniform(0.f, 9.f));
                const float h = float(floors) * 3.2f + 1.2f;
                const bool plain = rng.chance(0.3f);
                const char* facade =
                    plain ? pick(rng, {"Brick", "Plaster", "Concrete"})
                          : pick(rng, {"BuildingA", "BuildingB", "BuildingC", "BuildingD"});
                SceneObject& house =
                    make.solid(&root, "Building", lotCentre + glm::vec3(0, h * 0.5f + kGround, 0),
                               0.f, {w, h, d}, {facade});
                house.setTag("Building");  // what the rules fine the bus for hitting
                house.getComponent<MeshRenderer>()->setOccluder(true);
                if (plain) {
                    // Ribbon windows, one band a floor; the ground floor's
                    // are shop windows, lit brighter at night.
                    for (int f = 0; f < floors; ++f)
                        make.mesh(&house, "Windows", "box",
                                  {0.f, -h * 0.5f + 1.9f + float(f) * 3.2f, 0.f}, 0.f,
                                  {w + 0.08f, 1.1f, d + 0.08f},
                                  {rng.chance(0.15f) ? "WindowLit"
                                   : f == 0          ? "ShopWindow"
                                                     : "Window"});
                }
                make.mesh(&house, "Roof", "box", {0.f, h * 0.5f + 0.17f, 0.f}, 0.f,
                          {w + 0.5f, 0.34f, d + 0.5f},
                          {floors <= 3 && rng.chance(0.5f) ? "RoofTiles" : "Roof"});
                if (rng.chance(0.45f)) {
                    const glm::vec3 unit(rng.uniform(1.5f, 3.5f), rng.uniform(1.f, 2.2f),
                                         rng.uniform(1.5f, 3.5f));
                    make.mesh(&house, "RoofUnit", "box",
                              {rng.uniform(-w * 0.25f, w * 0.25f), h * 0.5f + 0.34f + unit.y * 0.5f,
                               rng.uniform(-d * 0.25f, d * 0.25f)},
                              0.f, unit, {pick(rng, {"Metal", "DarkMetal", "Concrete"})});
                }
            }
    }
}

void CityGenerator::buildPark(SceneObject& root, const CityBlock& block) {
    Maker make{scene()};
    // Blocks west of the origin give a negative sum: through int64_t, since a
    // negative float has no uint64_t value, and this keeps every city as it was.
    const auto place = int64_t(block.min.x * 7.f + block.min.y);
    CityRandom rng(uint64_t(uint32_t(seed)) * 31u + uint64_t(place));
    const glm::vec2 size = block.max - block.min;
    for (int k = 0; k < 26; ++k) {
        const glm::vec2 p =
            block.min + glm::vec2(rng.uniform(3.f, size.x - 3.f), rng.uniform(3.f, size.y - 3.f));
        if (block.lake && p.x > plan_.lakeMin.x - 3.f && p.x < plan_.lakeMax.x + 3.f &&
            p.y > plan_.lakeMin.y - 3.f && p.y < plan_.lakeMax.y + 3.f)
            continue;
        const bool autumn = rng.chance(0.25f);
        SceneObject& tree = Maker::solidTree(
            make.mesh(&root, "Tree", "tree", {p.x, kGround, p.y}, rng.uniform(0, 360),
                      glm::vec3(rng.uniform(0.8f, 1.5f)), {autumn ? "LeavesAutumn" : "Default"}));
        (void)tree;
    }
    // Benches along the paths, each a place where people like to stand.
    for (int k = 0; k < 4; ++k) {
        const glm::vec2 p =
            glm::mix(block.min, block.max, glm::vec2(k % 2 ? 0.2f : 0.8f, k < 2 ? 0.2f : 0.8f));
        SceneObject& bench = make.mesh(&root, "Bench", "box", {p.x, kGround + 0.45f, p.y},
                                       90.f * float(k), {1.8f, 0.12f, 0.5f}, {"Wood"});
        make.mesh(&bench, "Legs", "box", {0, -0.22f, 0}, 0.f, {1.6f, 0.34f, 0.4f}, {"DarkMetal"});
        idleSpawnPoints.push_back(
            Ref<SceneObject>(&make.empty(&root, "IdleSpot", {p.x + 1.2f, kGround, p.y})));
    }
}

void CityGenerator::buildLake(SceneObject& city) {
    Maker make{scene()};
    const glm::vec2 size = plan_.lakeMax - plan_.lakeMin;
    const glm::vec2 c2 = (plan_.lakeMin + plan_.lakeMax) * 0.5f;
    const glm::vec3 centre(c2.x, 0.f, c2.y);
    SceneObject& lake = make.empty(&city, "LakeShore");
    make.mesh(&lake, "Beach", "box", centre + glm::vec3(0, kGround + 0.01f, 0), 0.f,
              {size.x + 4.f, 0.02f, size.y + 4.f}, {"Sand"});
    if (water) {
        water->setPosition(centre + glm::vec3(0, kGround + 0.03f, 0));
        water->setRotation(glm::quat(1, 0, 0, 0));
        if (auto* mr = water->getComponent<MeshRenderer>())
            mr->setMeshSize({size.x, 0.02f, size.y});
        if (auto* zone = water->getComponent<BoxCollider>()) {
            zone->setSize({size.x, 3.f, size.y});
            zone->setCenter({0.f, 1.4f, 0.f});
        }
    }
    // Railings where the streets pass the park, so no one drives into the
    // water. The corners are cut off, leaving a bus room to turn round them.
    constexpr float kCut = 6.f;
    for (const CityBlock& b : plan_.blocks) {
        if (!b.lake) continue;
        const glm::vec2 lo = b.min + glm::vec2(0.3f), hi = b.max - glm::vec2(0.3f);
        const glm::vec2 m = (lo + hi) * 0.5f, s = hi - lo;
        const float y = kGround + 0.5f;
        make.solid(&lake, "Railing", {m.x, y, lo.y}, 0.f, {s.x - 2.f * kCut, 1.f, 0.25f},
                   {"Metal"});
        make.solid(&lake, "Railing", {m.x, y, hi.y}, 0.f, {s.x - 2.f * kCut, 1.f, 0.25f},
                   {"Metal"});
        make.solid(&lake, "Railing", {lo.x, y, m.y}, 0.f, {0.25f, 1.f, s.y - 2.f * kCut},
                   {"Metal"});
        make.solid(&lake, "Railing", {hi.x, y, m.y}, 0.f, {0.25f, 1.f, s.y - 2.f * kCut},
                   {"Metal"});
        const float diagonal = kCut * 1.41421356f;
        for (float sx : {-1.f, 1.f})
            for (float sz : {-1.f, 1.f}) {
                const glm::vec2 corner(sx < 0 ? lo.x : hi.x, sz < 0 ? lo.y : hi.y);
                const glm::vec2 c = corner - glm::vec2(sx, sz) * (kCut * 0.5f);
                make.solid(&lake, "Railing", {c.x, y, c.y}, sx * sz > 0 ? -45.f : 45.f,
                           {0.25f, 1.f, diagonal}, {"Metal"});
            }
    }
}

void CityGenerator::buildStreetFurniture(SceneObject& city) {
    Maker make{scene()};
    CityRandom rng(uint64_t(uint32_t(seed)) ^ 0x57EE7ull);
    SceneObject& lamps = make.empty(&city, "StreetLights");
    SceneObject& trees = make.empty(&city, "StreetTrees");
    std::vector<glm::vec3> keepClear;
    for (auto& s : plan_.pickStops) keepClear.push_back(s.pose.position);
    for (auto& s : plan_.dropStops) keepClear.push_back(s.pose.position);
    keepClear.push_back(plan_.fuelStop.position);
    auto clear = [&](const glm::vec3& p) {
        for (const glm::vec3& k : keepClear)
            if (glm::distance(glm::vec2(p.x, p.z), glm::vec2(k.x, k.z)) < 13.f) return false;
        return true;
    };
    // Buses leave the street for the forecourt across the pavement, from
    // well before it: nothing stands in their way.
    auto onDriveway = [&](const glm::vec3& p) {
        return glm::distance(glm::vec2(p.x, p.z), glm::vec2(plan_.fuelStop.position.x,
                                                            plan_.fuelStop.position.z)) < kDriveway;
    };
    nightLights.clear();
    int side = 0;
    for (const CityEdge& e : plan_.edges) {
        const CityNode& na = plan_.nodes[size_t(e.a)];
        const CityNode& nb = plan_.nodes[size_t(e.b)];
        const glm::vec3 d = nb.position - na.position;
        const float length = glm::length(d);
        if (length < 4.f) continue;
        const glm::vec3 dir = d / length;
        const glm::vec3 right(dir.z, 0.f, -dir.x);
        const float yaw = yawOf(d);
        const float start = na.junction ? 11.f : 4.f, end = length - (nb.junction ? 11.f : 4.f);
        for (float t = start; t <= end; t += 16.f) {
            const glm::vec3 along = na.position + dir * t;
            ++side;
            if (side % 2 == 0) {
                const float s = (side / 2) % 2 ? 1.f : -1.f;
                const glm::vec3 p = along + right * (s * (kRoadHalf + 0.5f));
                if (!clear(p)) continue;
                if (!onDriveway(p)) {
                    SceneObject& lamp = make.mesh(
                        &lamps, "StreetLight", "streetlight", p + glm::vec3(0, kGround, 0),
                        yaw + (s > 0 ? -90.f : 90.f), glm::vec3(1.f), {"Default"});
                    auto* pole = lamp.addComponent<CapsuleCollider>();
                    pole->setRadius(0.16f);
                    pole->setHeight(6.f);
                    pole->setCenter({0.f, 3.f, 0.f});
                    SceneObject& glow = make.empty(&lamp, "Light", {0.f, 5.6f, 1.25f});
                    auto* light = glow.addComponent<Light>();
                    light->type = LightType::Point;
                    light->color = {1.f, 0.84f, 0.6f, 1.f};
                    light->intensity = 1.6f;
                    light->range = 16.f;
                    glow.setActive(false);
                    nightLights.push_back(Ref<SceneObject>(&glow));
                }
            }
            for (float s : {-1.f, 1.f}) {
                if (!rng.chance(0.45f)) continue;
                const glm::vec3 p = along + right * (s * (kPavementOuter - 0.7f)) + dir * 8.f;
                if (!clear(p)) continue;
                SceneObject& tree = Maker::solidTree(
                    make.mesh(&trees, "Tree", "tree", p + glm::vec3(0, kGround, 0),
                              rng.uniform(0, 360), glm::vec3(rng.uniform(0.7f, 1.05f)),
                              {rng.chance(0.2f) ? "LeavesAutumn" : "Default"}));
                // The corner of a junction is where a turning bus swings its
                // nose over the pavement: no tree there. (Made and removed, so
                // that every other tree of the city stays where it was.)
                if ((nb.junction && length - t - 8.f < kCornerClear) || onDriveway(p)) {
                    scene().destroy(tree);
                    --make.count;
                }
            }
        }
    }
}

void CityGenerator::buildEdge(SceneObject& city) {
    Maker make{scene()};
    CityRandom rng(uint64_t(uint32_t(seed)) ^ 0xED6Eull);
    SceneObject& edge = make.empty(&city, "CityEdge");
    // A crash barrier with a rail on top beyond the ring road's outer
    // pavement: the bus cannot leave the city.
    constexpr float kRail = kPavementOuter + 0.9f;
    for (const CityEdge& e : plan_.edges) {
        if (!e.ring) continue;
        const glm::vec3 a = plan_.nodes[size_t(e.a)].position,
                        b = plan_.nodes[size_t(e.b)].position;
        const glm::vec3 d = b - a;
        const float length = glm::length(d);
        if (length < 0.01f) continue;
        const glm::vec3 dir = d / length;
        glm::vec3 out(dir.z, 0.f, -dir.x);
        if (glm::dot(out, (a + b) * 0.5f) < 0.f) out = -out;
        // Pieces round a bend overlap so that their outer corners meet.
        const bool bend = std::fabs(dir.x) > 0.01f && std::fabs(dir.z) > 0.01f;
        const float span = length + (bend ? length * kRail / plan_.ringRadius + 0.4f : 0.4f);
        const glm::vec3 mid = (a + b) * 0.5f + out * kRail;
        SceneObject& wall = make.mesh(&edge, "Barrier", "box", mid + glm::vec3(0, 0.45f, 0),
                                      yawOf(d), {0.5f, 0.9f, span}, {"Concrete"});
        wall.addComponent<BoxCollider>()->setSize({0.5f, 1.6f, span});
        make.mesh(&wall, "Rail", "box", {0.f, 0.55f, 0.f}, 0.f, {0.16f, 0.2f, span}, {"Metal"});
    }

    // Beyond the barrier a belt of woods, then low hills round the horizon, so
    // the city ends at something and not on an endless lawn. Distances are
    // from the ring road's centre line (a square with rounded corners).
    const float half = plan_.xs.back();
    const float r = plan_.ringRadius;
    auto outside = [&](glm::vec2 p) {
        const glm::vec2 q = glm::abs(p) - glm::vec2(half - r);
        return glm::length(glm::max(q, glm::vec2(0.f))) + std::min(std::max(q.x, q.y), 0.f) - r;
    };
    SceneObject& woods = make.empty(&edge, "Woods");
    constexpr float kStep = 9.f, kWoodsFrom = kRail + 2.5f, kWoodsTo = kRail + 36.f;
    const float reach = half + kWoodsTo;
    for (float x = -reach; x <= reach; x += kStep)
        for (float z = -reach; z <= reach; z += kStep) {
            const glm::vec2 p(x + rng.uniform(-3.f, 3.f), z + rng.uniform(-3.f, 3.f));
            const float scale = rng.uniform(0.9f, 1.7f);
            const float yaw = rng.uniform(0.f, 360.f);
            const bool autumn = rng.chance(0.15f);
            const float d = outside(p);
            if (d < kWoodsFrom || d > kWoodsTo) continue;
            SceneObject& tree = make.mesh(&woods, "Tree", "tree", {p.x, 0.f, p.y}, yaw,
                                          glm::vec3(scale), {autumn ? "LeavesAutumn" : "Default"});
            // Only the first rows are within the camera's reach.
            if (d < kWoodsFrom + 12.f) Maker::solidTree(tree);
        }
    SceneObject& hills = make.empty(&edge, "Hills");
    constexpr int kHills = 18;
    for (int k = 0; k < kHills; ++k) {
        const float a = glm::radians(360.f * float(k) / float(kHills) + rng.uniform(-6.f, 6.f));
        const float distance = half + kWoodsTo + rng.uniform(60.f, 110.f);
        const glm::vec3 size(rng.uniform(110.f, 170.f), rng.uniform(22.f, 40.f),
                             rng.uniform(60.f, 90.f));
        const glm::vec3 at(std::sin(a) * distance, 0.f, std::cos(a) * distance);
        make.mesh(&hills, "Hill", "sphere", at, glm::degrees(a) + 90.f, size, {"Park"});
    }
}

void CityGenerator::buildStops() {
    GameManager* gm = gameManager.get();
    SceneObject* parent = stops.get();
    if (!parent) parent = &scene().createObject("Stops");
    SceneObject* bus = gm && !gm->Buses.empty() ? gm->Buses[0].get() : nullptr;
    Player* player = bus ? bus->getComponent<Player>() : nullptr;
    SceneObject* seats = player ? player->SitPassenger.get() : nullptr;
    Maker make{scene()};

    auto place = [&](const Ref<SceneObject>& tmpl, const CityPose& pose, glm::vec3 offset,
                     float yaw, const std::string& name) -> SceneObject* {
        if (!tmpl) return nullptr;
        const glm::vec3 p = pose.position + pose.right() * offset.x + glm::vec3(0, offset.y, 0) +
                            pose.forward() * offset.z;
        SceneObject& o = scene().instantiate(*tmpl, p, yawRotation(pose.yaw + yaw), parent);
        o.setName(name);
        return &o;
    };

    // A stop's marker zone leads to that stop.
    auto markFor = [](SceneObject* hud, SceneObject* point) {
        if (!hud || !point) return;
        for (NavigationMarker* m : hud->getComponentsInChildren<NavigationMarker>(true))
            m->target = Ref<SceneObject>(point);
    };

    if (gm) gm->PickPooints.clear();
    for (size_t k = 0; k < plan_.pickStops.size(); ++k) {
        const CityStop& stop = plan_.pickStops[k];
        const std::string n = std::to_string(k + 1);
        SceneObject* point = place(pickPointTemplate, stop.pose, {0, 0, 0}, 0.f, "PickPoint" + n);
        place(shelterTemplate, stop.pose, {4.9f, kGround - CityPlan::kPointHeight, -1.f}, -90.f,
              "Shelter" + n);
        SceneObject* hud =
            place(pickHudTemplate, stop.pose, {-CityPlan::kLaneOffset, 1.f, 0}, 0.f, "PickHud" + n);
        markFor(hud, point);
        idleSpawnPoints.push_back(Ref<SceneObject>(
            &make.empty(parent, "IdleSpot",
                        stop.pose.position + stop.pose.right() * 5.8f + stop.pose.forward() * 4.f +
                            glm::vec3(0, kGround - CityPlan::kPointHeight, 0))));
        if (!point) continue;
        if (gm) gm->PickPooints.push_back(Ref<SceneObject>(point));
        // Each stop's riders take their own seats; the last one shows the
        // whole seated group again after an earlier drop-off hid it.
        if (seats && seats->childCount() > 0) {
            auto riders = point->getComponentsInChildren<PassengersPath>(true);
            for (size_t r = 0; r + 1 < riders.size(); ++r)
                riders[r]->passengerSit =
                    Ref<SceneObject>(seats->child((2 * k + r) % seats->childCount()));
        }
    }
    if (gm) gm->DropPoints.clear();
    for (size_t k = 0; k < plan_.dropStops.size(); ++k) {
        const CityStop& stop = plan_.dropStops[k];
        const std::string n = std::to_string(k + 1);
        SceneObject* point = place(dropPointTemplate, stop.pose, {0, 0, 0}, 0.f, "DropPoint" + n);
        place(shelterTemplate, stop.pose, {4.9f, kGround - CityPlan::kPointHeight, -1.f}, -90.f,
              "DropShelter" + n);
        SceneObject* hud =
            place(dropHudTemplate, stop.pose, {-CityPlan::kLaneOffset, 1.f, 0}, 0.f, "DropHud" + n);
        markFor(hud, point);
        if (!point) continue;
        if (auto* data = point->getComponent<DropPassengerData>()) data->LeveReward = stop.reward;
        if (gm) gm->DropPoints.push_back(Ref<SceneObject>(point));
    }

    if (gm && player && !gm->DropPoints.empty()) player->dropOffPoint = gm->DropPoints.front();
    if (bus) {
        bus->setPosition(plan_.busStart.position);
        bus->setRotation(yawRotation(plan_.busStart.yaw));
    }
    // The first route leads to the nearest stop; later ones are the missions'.
    if (gm && gm->routeGuide && !gm->PickPooints.empty()) {
        gm->routeGuide->destination = gm->PickPooints.front();
        gm->routeGuide->StartRoute();
    }
}

void CityGenerator::buildFuelStation() {
    if (!fuelStation) return;
    glm::vec3 p = plan_.fuelStop.position;
    p.y = 0.f;
    fuelStation->setPosition(p);
    fuelStation->setRotation(yawRotation(plan_.fuelStop.yaw));
}

void CityGenerator::buildWalkways() {
    // Over the crossings only where traffic keeps them.
    const bool walksOverCrossings =
        crossingWalks && SettingsStore::current().getInt(SettingsKeys::Traffic, 1) != 0;
    Maker make{scene()};
    const TypeInfo* pathType = Registry::instance().find("PathPeople");
    walkways_.clear();
    if (!pathType) return;
    SceneObject& root = scene().createObject("Walkways");
    const float walk =
        kRoadHalf + CityPlan::kPavementWidth * 0.55f;  // along the middle of the pavement
    // A block's square corner under a bend of the ring road lies on the bend's
    // outer lane, where nobody gives way to a walker: the walk rounds it along
    // the bend's inner pavement, on the arc that meets both of its edges.
    auto roundRingBends = [&](const std::vector<glm::vec3>& points, bool looped) {
        const float R = plan_.ringRadius, r = R - walk;
        if (R <= 0.f || r <= 0.f || plan_.xs.empty() || plan_.zs.empty()) return points;
        std::vector<glm::vec3> out;
        const size_t n = points.size();
        for (size_t i = 0; i < n; ++i) {
            const glm::vec3 p = points[i];
            bool rounded = false;
            for (int ix = 0; ix < 2 && !rounded; ++ix)
                for (int iz = 0; iz < 2 && !rounded; ++iz) {
                    const float sx = ix ? -1.f : 1.f, sz = iz ? -1.f : 1.f;
                    const glm::vec3 c((ix ? plan_.xs.back() : plan_.xs.front()) + sx * R, p.y,
                                      (iz ? plan_.zs.back() : plan_.zs.front()) + sz * R);
                    const glm::vec3 d = p - c;
                    if (d.x * sx >= 0.f || d.z * sz >= 0.f || std::abs(std::abs(d.x) - r) > 0.5f ||
                        std::abs(std::abs(d.z) - r) > 0.5f)
                        continue;
                    if (!looped && (i == 0 || i + 1 == n)) continue;
                    const glm::vec3 prev = points[(i + n - 1) % n], next = points[(i + 1) % n];
                    // Where the arc meets the edge from (or to) a neighbour.
                    auto touch = [&](const glm::vec3& q) {
                        return std::abs(q.x - p.x) < std::abs(q.z - p.z) ? glm::vec3(p.x, p.y, c.z)
                                                                         : glm::vec3(c.x, p.y, p.z);
                    };
                    const glm::vec3 a = touch(prev) - c, b = touch(next) - c;
                    const float a0 = std::atan2(a.z, a.x);
                    float turn = std::atan2(b.z, b.x) - a0;
                    if (turn > glm::pi<float>()) turn -= 2.f * glm::pi<float>();
                    if (turn < -glm::pi<float>()) turn += 2.f * glm::pi<float>();
                    constexpr int kSteps = 6;
                    for (int k = 0; k <= kSteps; ++k) {
                        const float t = a0 + turn * float(k) / kSteps;
                        out.push_back(c + glm::vec3(std::cos(t), 0.f, std::sin(t)) * r);
                    }
                    rounded = true;
                }
            if (!rounded) out.push_back(p);
        }
        return out;
    };
    auto addPath = [&](const std::string& name, const std::vector<glm::vec3>& given, bool looped) {
        const std::vector<glm::vec3> points = roundRingBends(given, looped);
        SceneObject& o = make.empty(&root, name);
        Component* path = o.addComponent("PathPeople");
        if (!path) return;
        ValueList list;
        for (size_t i = 0; i < points.size(); ++i)
            list.push_back(Value(
                Ref<SceneObject>(&make.empty(&o, "Waypoint" + std::to_string(i), points[i]))));
        if (const FieldInfo* f = path->type().field("waypoints"); f && f->set)
            f->set(*path, Value(list));
        if (const FieldInfo* f = path->type().field("looped"); f && f->set)
            f->set(*path, Value(looped));
        walkways_.push_back(Ref<SceneObject>(&o));
    };
    const float o = walk - kPavementOuter;  // negative: out from the block onto the pavement
    auto ground = [](glm::vec2 p) { return glm::vec3(p.x, kGround, p.y); };

    // Some walks go round two neighbouring blocks and so over the street
    // between them twice, by the crossings at its two ends; the rest go round
    // one block. A row pairs its blocks from its first or its second, by turns.
    auto crossingAt = [&](glm::vec2 centre) -> const CityCrossing* {
        for (const CityCrossing& c : plan_.crossings)
            if (glm::distance(glm::vec2(c.centre.x, c.centre.z), centre) < 0.6f) return &c;
        return nullptr;
    };
    auto column = [&](const CityBlock& b) {
        for (size_t i = 0; i < plan_.xs.size(); ++i)
            if (std::abs(b.min.x - plan_.xs[i] - kPavementOuter) < 0.6f) return int(i);
        return -1;
    };
    auto row = [&](const CityBlock& b) {
        for (size_t i = 0; i < plan_.zs.size(); ++i)
            if (std::abs(b.min.y - plan_.zs[i] - kPavementOuter) < 0.6f) return int(i);
        return -1;
    };
    std::vector<int> partner(plan_.blocks.size(), -1);
    for (size_t a = 0; a < plan_.blocks.size(); ++a) {
        const CityBlock& A = plan_.blocks[a];
        const int c = column(A), r = row(A);
        if (!walksOverCrossings || c < 0 || r < 0 || (c + r) % 2 != 0 || partner[a] >= 0 || A.lake)
            continue;
        for (size_t b = 0; b < plan_.blocks.size(); ++b) {
            const CityBlock& B = plan_.blocks[b];
            if (b == a || partner[b] >= 0 || B.lake || column(B) != c + 1 || row(B) != r ||
                std::abs(B.max.y - A.max.y) > 0.6f)
                continue;
            const float x = (A.max.x + B.min.x) * 0.5f;
            if (!crossingAt({x, A.min.y - kPavementOuter + CityPlan::kCrossingOffset}) ||
                !crossingAt({x, A.max.y + kPavementOuter - CityPlan::kCrossingOffset}))
                continue;
            partner[a] = int(b);
            partner[b] = int(a);
        }
    }

    for (size_t b = 0; b < plan_.blocks.size(); ++b) {
        const CityBlock& block = plan_.blocks[b];
        const glm::vec2 lo = block.min + glm::vec2(o), hi = block.max - glm::vec2(o);
        if (partner[b] >= 0) {
            if (partner[b] < int(b)) continue;
            const CityBlock& east = plan_.blocks[size_t(partner[b])];
            const glm::vec2 elo = east.min + glm::vec2(o), ehi = east.max - glm::vec2(o);
            const float x = (block.max.x + east.min.x) * 0.5f;
            const float south = block.min.y - kPavementOuter + CityPlan::kCrossingOffset;
            const float north = block.max.y + kPavementOuter - CityPlan::kCrossingOffset;
            // Waiting at the kerb, half a metre back from the road.
            const float kerb = crossingAt({x, south})->length * 0.5f + 0.7f;
            addPath("PairWalk" + std::to_string(b),
                    {ground({lo.x, lo.y}), ground({hi.x, lo.y}), ground({x - kerb, south}),
                     ground({x + kerb, south}), ground({elo.x, elo.y}), ground({ehi.x, elo.y}),
                     ground({ehi.x, ehi.y}), ground({elo.x, ehi.y}), ground({x + kerb, north}),
                     ground({x - kerb, north}), ground({hi.x, hi.y}), ground({lo.x, hi.y})},
                    true);
            continue;
        }
        if (block.kind == BlockKind::Park && block.lake) {
            const glm::vec2 l = plan_.lakeMin - glm::vec2(4.f), h = plan_.lakeMax + glm::vec2(4.f);
            addPath("LakePath",
                    {{l.x, kGround, l.y},
                     {h.x, kGround, l.y},
                     {h.x, kGround, h.y},
                     {l.x, kGround, h.y}},
                    true);
            continue;
        }
        addPath("BlockWalk" + std::to_string(b),
                {{lo.x, kGround, lo.y},
                 {hi.x, kGround, lo.y},
                 {hi.x, kGround, hi.y},
                 {lo.x, kGround, hi.y}},
                true);
    }
    // Open paths along some of the ring road's outer pavement.
    for (size_t k = 0; k + 1 < plan_.xs.size(); k += 2) {
        const float z = plan_.zs.front() - walk;
        const float x0 = plan_.xs[k] + 10.f, x1 = plan_.xs[k + 1] - 10.f;
        addPath("RingWalk" + std::to_string(k),
                {{x0, kGround, z}, {(x0 + x1) * 0.5f, kGround, z}, {x1, kGround, z}}, false);
    }
}

void CityGenerator::wireOthers() {
    for (WeatherManager* w : scene().componentsOfType<WeatherManager>())
        for (auto& l : nightLights) w->NightLights.push_back(l);

    SceneObject* bus =
        gameManager && !gameManager->Buses.empty() ? gameManager->Buses[0].get() : nullptr;
    for (Component* c : scene().componentsOfType<Component>()) {
        if (!c->type().isA("PopulationManager")) continue;
        for (auto& w : walkways_)
            if (Component* path = w ? w->getComponent("PathPeople") : nullptr)
                appendToList(*c, "paths", Value(Ref<Component>(path)));
        for (auto& spot : idleSpawnPoints) appendToList(*c, "idleSpawnPoints", Value(spot));
        if (const FieldInfo* f = c->type().field("player"); f && f->get && f->set && bus)
            if (f->get(*c).asObject() == nullptr) f->set(*c, Value(Ref<SceneObject>(bus)));
    }
}

void CityGenerator::dressForWeather() {
    std::vector<const WeatherMaterial*> slots;
    for (auto& o : weatherSlots)
        if (o)
            if (auto* w = o->getComponent<WeatherMaterial>()) slots.push_back(w);
    if (slots.empty()) return;
    std::function<void(SceneObject&)> visit = [&](SceneObject& o) {
        if (auto* mr = o.getComponent<MeshRenderer>())
            for (const WeatherMaterial* slot : slots)
                for (size_t i = 0; i < mr->materials().size(); ++i)
                    if (mr->materials()[i] == slot->sunnyMaterial) {
                        auto* w = o.addComponent<WeatherMaterial>();
                        w->targetRenderer = Ref<MeshRenderer>(mr);
                        w->materialIndex = int(i);
                        w->sunnyMaterial = slot->sunnyMaterial;
                        w->rainyMaterial = slot->rainyMaterial;
                        w->snowyMaterial = slot->snowyMaterial;
                        w->foggyMaterial = slot->foggyMaterial;
                    }
        for (SceneObject* c : o.children()) visit(*c);
    };
    // The city and the scene's own ground and buildings alike.
    const std::vector<SceneObject*> roots = scene().roots();
    for (SceneObject* root : roots) visit(*root);
}

BUSLINE_REGISTER(CityGenerator) {
    type.field(BUSLINE_MEMBER(seed))
        .field(BUSLINE_MEMBER(pickPointCount))
        .field(BUSLINE_MEMBER(dropPointCount))
        .field(BUSLINE_MEMBER(gameManager))
        .field(BUSLINE_MEMBER(stops))
        .field(BUSLINE_MEMBER(pickPointTemplate))
        .field(BUSLINE_MEMBER(dropPointTemplate))
        .field(BUSLINE_MEMBER(shelterTemplate))
        .field(BUSLINE_MEMBER(pickHudTemplate))
        .field(BUSLINE_MEMBER(dropHudTemplate))
        .field(BUSLINE_MEMBER(fuelStation))
        .field(BUSLINE_MEMBER(water))
        .field(BUSLINE_MEMBER(weatherSlots))
        .field(BUSLINE_MEMBER(crossingWalks))
        .readOnly(BUSLINE_MEMBER(nightLights))
        .readOnly(BUSLINE_MEMBER(roadNodes))
        .readOnly(BUSLINE_MEMBER(idleSpawnPoints))
        .readOnly(BUSLINE_MEMBER(objectCount))
        .readOnly(BUSLINE_MEMBER(generationMilliseconds));
}

}  // namespace busline
