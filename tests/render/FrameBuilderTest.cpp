// The frame builder without a GPU: what it culls, how it batches and in what
// order it draws, from a small scene built in code.
#include <gtest/gtest.h>

#include <algorithm>

#include "../platform/EngineFixture.h"
#include "platform/Scene.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ModelLibrary.h"
#include "platform/graphics/ParticleEffect.h"
#include "platform/graphics/RenderWorld.h"
#include "render/FrameBuilder.h"
#include "world/PersonFigure.h"

namespace busline {
namespace {

constexpr int kW = 640, kH = 360;

class FrameBuilderTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        world = RenderWorld::get();
        ASSERT_NE(world, nullptr);
        auto& cam = scene().createObject("Camera");
        cam.setPosition({0, 2, -10});
        camera = cam.addComponent<Camera>();
        camera->farClip = 200;
    }
    const BuiltFrame& build(int quality = 2) { return builder.build(*world, kW, kH, quality); }
    MeshRenderer& box(const char* name, glm::vec3 at, std::vector<std::string> materials = {},
                      bool isStatic = false) {
        auto& o = scene().createObject(name);
        o.setPosition(at);
        auto* r = o.addComponent<MeshRenderer>();
        if (!materials.empty()) r->setMaterials(std::move(materials));
        r->setStatic(isStatic);
        return *r;
    }
    Light& sun() {
        auto& o = scene().createObject("Sun");
        o.setEulerAngles({50, 30, 0});
        return *o.addComponent<Light>();
    }
    Light& lamp(glm::vec3 at, float range = 8.f) {
        auto& o = scene().createObject("Lamp");
        o.setPosition(at);
        auto* l = o.addComponent<Light>();
        l->type = LightType::Point;
        l->range = range;
        return *l;
    }
    static size_t instancesDrawn(const BuiltFrame& f) {
        size_t n = 0;
        for (const DrawGroup& g : f.groups) n += g.count;
        return n;
    }

    RenderWorld* world = nullptr;
    Camera* camera = nullptr;
    FrameBuilder builder;
};

TEST_F(FrameBuilderTest, MovingMeshesOutOfViewOrReachAreCulled) {
    box("Ahead", {0, 1, 10});
    box("Behind", {0, 1, -30});
    box("TooFar", {0, 1, 400});
    box("Aside", {80, 1, 0});
    const BuiltFrame& f = build(0);  // no shadows: a caster out of view would count
    EXPECT_EQ(f.dynamicObjects, 1);
    // A box is small: moved into place on the CPU and merged with the others.
    EXPECT_TRUE(f.groups.empty());
    EXPECT_EQ(f.merged.opaque, 36);
    EXPECT_EQ(f.merged.indices.size(), 36u);
    EXPECT_EQ(f.merged.vertices.size(), 8u) << "corners are shared";
    // Its vertices are placed in the world.
    float minZ = 1e9f;
    for (const Vertex& v : f.merged.vertices) minZ = std::min(minZ, v.pos.z);
    EXPECT_FLOAT_EQ(minZ, 9.5f);
}

TEST_F(FrameBuilderTest, MovingMeshesWhollyBehindAnOccluderAreNotDrawnButStillCast) {
    // A wall 6 m wide, 4 m tall, between the camera and the street beyond.
    MeshRenderer& wall = box("Wall", {0, 2, 0}, {}, true);
    wall.setMeshSize({6, 4, 1});
    wall.setOccluder(true);
    box("Hidden", {0, 1, 8});
    box("Straddling", {5.4f, 1, 8});  // partly beyond the edge of what the wall hides
    box("Beside", {8, 1, 8});
    box("Above", {0, 7, 8});
    box("InFront", {0, 1, -4});
    const std::vector<std::pair<bool, int>> cases = {{true, 4}, {false, 5}};
    for (auto [sparing, drawn] : cases) {
        builder.setSparing(sparing);
        EXPECT_EQ(build(0).dynamicObjects, drawn) << "sparing " << sparing;
        EXPECT_EQ(builder.hiddenLastFrame(), sparing ? 1 : 0);
    }
    builder.setSparing(true);
    // Its shadow may fall in view: hidden, it still casts.
    sun();
    EXPECT_EQ(build(2).dynamicObjects, 5);
    EXPECT_EQ(builder.hiddenLastFrame(), 1);
    // From inside the wall, or with the wall no longer solid, nothing is hidden.
    camera->gameObject().setPosition({0, 2, 0});
    build(0);
    EXPECT_EQ(builder.hiddenLastFrame(), 0);
    camera->gameObject().setPosition({0, 2, -10});
    build(0);
    EXPECT_EQ(builder.hiddenLastFrame(), 1);
    wall.setOccluder(false);
    build(0);
    EXPECT_EQ(builder.hiddenLastFrame(), 0);
}

TEST_F(FrameBuilderTest, SmallRoundMeshesFarAwayAreDrawnCoarseAndSpecksNotAtAll) {
    auto ball = [&](const char* name, float z, float size) {
        MeshRenderer& r = box(name, {0, 1, z});
        r.setMesh("sphere");
        r.setMeshSize(glm::vec3(size));
    };
    ball("Near", -7, 0.3f);
    ball("Far", 60, 0.3f);
    ball("Speck", 100, 0.02f);
    const int spared = build(0).merged.opaque;
    EXPECT_EQ(build(0).dynamicObjects, 2);
    EXPECT_EQ(builder.coarseLastFrame(), 1);
    EXPECT_EQ(builder.hiddenLastFrame(), 1);
    builder.setSparing(false);
    const int full = build(0).merged.opaque;
    EXPECT_EQ(build(0).dynamicObjects, 3);
    // The far one has a quarter of the faces.
    EXPECT_LT(spared, full * 2 / 3);
}

// The x extent of the merged batch's vertices.
float mergedWidth(const BuiltFrame& f) {
    float lo = 1e9f, hi = -1e9f;
    for (const Vertex& v : f.merged.vertices) {
        lo = std::min(lo, v.pos.x);
        hi = std::max(hi, v.pos.x);
    }
    return hi - lo;
}

// At quality 0 the view reaches 150 m. A car goes coarse, then flat, as it drives away, and comes
// back only once it is clearly larger again: at one distance it keeps the look it came with.
TEST_F(FrameBuilderTest, CarsFarAwayAreDrawnCoarseThenFlatWithoutFlickeringBetween) {
    MeshRenderer& car = box("Car", {0, 0, 30});
    car.setMesh("car_saloon");
    // Distance from the camera, and the look expected driving away, then back.
    struct Step {
        float distance;
        int coarse, flat;
    };
    const Step away[] = {{40, 0, 0}, {100, 1, 0}, {135, 0, 1}, {145, 0, 1}};
    const Step back[] = {{120, 0, 1}, {100, 1, 0}, {70, 1, 0}, {40, 0, 0}};
    for (const auto* steps : {away, back})
        for (int i = 0; i < 4; ++i) {
            car.gameObject().setPosition({0, 0, steps[i].distance - 10.f});
            build(0);
            EXPECT_EQ(builder.coarseLastFrame(), steps[i].coarse) << steps[i].distance;
            EXPECT_EQ(builder.flatLastFrame(), steps[i].flat) << steps[i].distance;
        }
    // A car first seen at 120 m, inside the band, is drawn coarse.
    car.gameObject().setActive(false);
    MeshRenderer& other = box("Other", {0, 0, 110});
    other.setMesh("car_saloon");
    build(0);
    EXPECT_EQ(builder.coarseLastFrame(), 1);
    EXPECT_EQ(builder.flatLastFrame(), 0);
    // Not sparing, it is drawn in full wherever it is.
    builder.setSparing(false);
    other.gameObject().setPosition({0, 0, 135});
    build(0);
    EXPECT_EQ(builder.coarseLastFrame() + builder.flatLastFrame(), 0);
}

// The flat outline faces the camera and is as wide as the car seen from
// there: its width from behind, its length from the side.
TEST_F(FrameBuilderTest, AFlatCarIsAsWideAsItsOutlineSeenFromTheCamera) {
    MeshRenderer& car = box("Car", {0, 0, 130});
    car.setMesh("car_saloon");
    car.setCastShadows(false);
    const MeshGeometry full = ModelLibrary::instance().build("car_saloon", {1, 1, 1});
    const glm::vec3 size = full.boundsMax - full.boundsMin;
    const std::pair<float, float> cases[] = {{0.f, size.x}, {90.f, size.z}, {180.f, size.x}};
    for (auto [yaw, width] : cases) {
        car.gameObject().setEulerAngles({0, yaw, 0});
        const BuiltFrame& f = build(0);
        ASSERT_EQ(builder.flatLastFrame(), 1) << yaw;
        EXPECT_NEAR(mergedWidth(f), width, 0.02f) << yaw;
        EXPECT_LE(f.merged.opaque, 8 * 3) << "a few flat faces, not the model";
    }
}

// A walker's parts are drawn near; far away its one flat stand-in is drawn
// instead of them, and never while they are.
TEST_F(FrameBuilderTest, AFigureFarAwayIsDrawnAsItsStandInAlone) {
    SceneObject& walker = scene().createObject("Walker");
    walker.setPosition({0, 0, 10});
    walker.addComponent<PersonFigure>();
    ASSERT_NE(walker.findChild("FarFigure"), nullptr);
    build(0);
    const int parts = build(0).dynamicObjects;
    EXPECT_GE(parts, 5);
    EXPECT_EQ(builder.flatLastFrame(), 0);
    walker.setPosition({0, 0, 130});
    EXPECT_EQ(build(0).dynamicObjects, 1);
    EXPECT_EQ(builder.flatLastFrame(), 1);
    builder.setSparing(false);
    EXPECT_EQ(build(0).dynamicObjects, parts);
    EXPECT_EQ(builder.flatLastFrame(), 0);
    // A copy of a built figure has its own stand-in, linked to its own parts.
    builder.setSparing(true);
    SceneObject& copy = scene().instantiate(walker, {4, 0, 120}, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(build(0).dynamicObjects, 2);
    copy.setPosition({4, 0, 10});
    EXPECT_EQ(build(0).dynamicObjects, 1 + parts);
}

TEST_F(FrameBuilderTest, MeshesAlikeAreDrawnAsOneInstancedGroupInOrderOfAppearance) {
    // A moving texture offset keeps a mesh out of the merged batch.
    for (float x : {-2.f, 0.f, 2.f})
        box("Red", {x, 1, 10}, {"BusRed"}).setTextureOffset("_MainTex", {0.5f, 0});
    box("Blue", {0, 3, 10}, {"BusBlue"}).setTextureOffset("_MainTex", {0.5f, 0});
    box("Red", {4, 1, 10}, {"BusRed"}).setTextureOffset("_MainTex", {0.25f, 0});
    const BuiltFrame& f = build(0);
    ASSERT_EQ(f.groups.size(), 2u);
    EXPECT_EQ(f.groups[0].count, 4u);  // the red ones, first seen first
    EXPECT_EQ(f.groups[1].count, 1u);
    EXPECT_EQ(f.groups[1].first, 4u);
    EXPECT_EQ(builder.cachedLooks(), 2u);
    // Each instance carries its matrix and its texture offset.
    ASSERT_EQ(f.instances.size(), 5u * kFloatsPerInstance);
    EXPECT_FLOAT_EQ(f.instances[12], -2.f);  // the first red one's x
    EXPECT_FLOAT_EQ(f.instances[16], 0.5f);
    EXPECT_FLOAT_EQ(f.instances[3 * kFloatsPerInstance + 16], 0.25f);
    EXPECT_TRUE(f.merged.indices.empty());
}

TEST_F(FrameBuilderTest, TheStreetIsBatchedIntoCellsRebuiltOnlyWhenItChanges) {
    MeshRenderer& near = box("Near", {0, 0, 10}, {"Concrete"}, true);
    box("NearToo", {3, 0, 10}, {"Concrete"}, true);
    box("Windows", {-3, 0, 10}, {"BuildingA"}, true);  // a costlier pattern: a cell of its own
    box("Far", {0, 0, 150}, {"Concrete"}, true);
    const BuiltFrame* f = &build();
    EXPECT_EQ(builder.staticCells().size(), 3u);
    ASSERT_EQ(f->cells.size(), 3u);
    EXPECT_EQ(f->cells[0]->opaque, 72);  // the two near plain boxes together
    EXPECT_GT(f->cells.back()->bmin.z, 100.f) << "nearest first";
    EXPECT_EQ(f->dynamicObjects, 0);
    const uint64_t built = builder.staticGeneration();

    // Nothing changed, nothing is rebuilt; moving the camera only re-culls.
    camera->gameObject().setPosition({0, 2, 200});
    camera->gameObject().setEulerAngles({0, 180, 0});
    f = &build();
    EXPECT_EQ(builder.staticGeneration(), built);
    EXPECT_GT(f->cells.front()->bmin.z, 100.f);
    camera->gameObject().setPosition({0, 2, -10});
    camera->gameObject().setEulerAngles({0, 0, 0});

    struct Case {
        const char* what;
        std::function<void()> change;
        int nearCellIndices;
    };
    const Case cases[] = {
        {"hidden", [&] { near.gameObject().setActive(false); }, 36},
        {"shown", [&] { near.gameObject().setActive(true); }, 72},
        {"moved",
         [&] {
             near.gameObject().setPosition({1, 0, 12});
         },
         72},
        {"new look", [&] { near.setMesh("sphere"); }, -1},
        {"pattern moving",
         [&] {
             near.setTextureOffset("_MainTex", {0.1f, 0});
         },
         36},
        {"pattern still",
         [&] {
             near.setTextureOffset("_MainTex", {0, 0});
         },
         -1},
        {"no longer static", [&] { near.setStatic(false); }, 36},
    };
    for (const Case& c : cases) {
        const uint64_t before = builder.staticGeneration();
        c.change();
        f = &build();
        EXPECT_GT(builder.staticGeneration(), before) << c.what;
        if (c.nearCellIndices >= 0) {
            EXPECT_EQ(f->cells[0]->opaque, c.nearCellIndices) << c.what;
        }
    }
    EXPECT_EQ(f->dynamicObjects, 1) << "the one no longer static is drawn as moving";
}

TEST_F(FrameBuilderTest, ShadowCastersOutOfViewStillCast) {
    sun();
    box("InView", {0, 1, 20});
    MeshRenderer& noCast = box("NoCast", {2, 1, 20});
    noCast.setCastShadows(false);
    // Behind the camera, but between the sun and the ground ahead.
    box("ShadowOnly", {0, 1, -12});
    box("SeeThrough", {-2, 1, 20}, {"ShelterGlass"});
    const BuiltFrame& f = build(2);
    ASSERT_TRUE(f.shadows);
    EXPECT_EQ(f.shadowFilter, 1u);
    EXPECT_EQ(f.dynamicObjects, 4);
    const MergedBatch& m = f.merged;
    // [in view, no shadow][in view, shadow][shadow only][see-through]
    EXPECT_EQ(m.shadowFirst, 36);  // after NoCast
    EXPECT_EQ(m.opaque, 72);       // NoCast and InView are drawn
    EXPECT_EQ(m.shadowCount, 72);  // InView and ShadowOnly cast
    EXPECT_EQ(m.transparentFirst, 108);
    EXPECT_EQ(m.transparent, 36);
    // Fewer triangles to shade a draw at the richest levels' four-tap filter.
    EXPECT_EQ(build(4).shadowFilter, 2u);
    EXPECT_EQ(build(0).shadowFilter, 0u);
    EXPECT_FALSE(builder.frame().shadows) << "level 0 has no shadow maps";
}

TEST_F(FrameBuilderTest, TheStreetsShadowMapIsRedrawnOnlyWhenStale) {
    sun();
    MeshRenderer& wall = box("Wall", {0, 0, 15}, {"Concrete"}, true);
    const BuiltFrame& f = build();
    EXPECT_TRUE(f.redrawStaticShadows);
    EXPECT_EQ(f.shadowCells.size(), 1u);
    EXPECT_FALSE(build().redrawStaticShadows) << "nothing changed";
    camera->gameObject().setPosition({0, 2, -8});
    EXPECT_FALSE(build().redrawStaticShadows) << "a small move stays inside the cached map";
    wall.gameObject().setPosition({1, 0, 15});
    EXPECT_TRUE(build().redrawStaticShadows) << "the street changed";
    camera->gameObject().setPosition({0, 2, 300});
    EXPECT_TRUE(build().redrawStaticShadows) << "the view left the cached map";
    EXPECT_TRUE(build(3).redrawStaticShadows) << "another map size";
}

TEST_F(FrameBuilderTest, LampsNearestFirstAndTheGridNamesThoseThatReachEachTile) {
    lamp({0, 3, 60});
    lamp({0, 3, 5});
    lamp({0, 3, 500});  // out of reach
    Light& off = lamp({0, 3, 20});
    off.intensity = 0;
    const BuiltFrame& f = build();
    ASSERT_EQ(f.pointPos.size(), 2u);
    EXPECT_FLOAT_EQ(f.pointPos[0].z, 5.f);
    EXPECT_FLOAT_EQ(f.pointPos[1].z, 60.f);
    EXPECT_FLOAT_EQ(f.pointPos[0].w, 8.f);
    EXPECT_EQ(f.glows.size(), 2u * 8u);
    // No sun in the scene: the default one, from above.
    EXPECT_LT(f.sunDir.y, 0.f);

    const LightGrid& g = f.grid;
    ASSERT_EQ(g.pos.size(), 3u);  // the dark one, then the lamps
    EXPECT_EQ(g.taps, 1);
    auto tileAt = [&](float x, float z) {
        const int tx = int(std::floor((x - g.origin.x) * g.origin.z));
        const int tz = int(std::floor((z - g.origin.y) * g.origin.z));
        return &g.texels[(size_t(tz) * kLightGridSize + size_t(tx)) * 4];
    };
    EXPECT_EQ(tileAt(0, 5)[0], 1);
    EXPECT_EQ(tileAt(0, 60)[0], 2);
    EXPECT_EQ(tileAt(0, 30)[0], 0) << "between the lamps no lamp is named";
}

TEST_F(FrameBuilderTest, RunningParticleEffectsAreDrawnWithTheirOwnSettings) {
    auto& rain = *scene().createObject("Rain").addComponent<ParticleEffect>();
    auto& snow = *scene().createObject("Snow").addComponent<ParticleEffect>();
    snow.kind = "snow";
    snow.count = 1000000;
    scene().createObject("Empty").addComponent<ParticleEffect>()->count = 0;
    const BuiltFrame* f = &build();
    ASSERT_EQ(f->particles.size(), 2u);
    EXPECT_FALSE(f->particles[0].snow);
    EXPECT_FLOAT_EQ(f->particles[0].speed, 14.f);
    EXPECT_TRUE(f->particles[1].snow);
    EXPECT_EQ(f->particles[1].count, 50000);
    rain.gameObject().setActive(false);
    f = &build();
    ASSERT_EQ(f->particles.size(), 1u);
    EXPECT_TRUE(f->particles[0].snow);
}

TEST_F(FrameBuilderTest, ANewSceneIsBuiltAfresh) {
    box("Old", {0, 0, 10}, {"Concrete"}, true);
    camera->gameObject().setPosition({7, 7, 7});
    build();
    ASSERT_EQ(builder.staticCells().size(), 1u);
    engine->loadEmpty("Next");
    const BuiltFrame& f = build();
    EXPECT_TRUE(builder.staticCells().empty());
    EXPECT_TRUE(f.cells.empty());
    EXPECT_EQ(f.camPos, glm::vec3(0, 2, -10)) << "no camera: the default view";
}

// A draw's shader holds the cheap repeating patterns all together, with noise,
// whichever of them it has, but never a costly pattern it does not have, nor
// the cheap ones where it has noise alone.
TEST(LitProgramPatterns, CheapPatternsGoTogetherCostlyOnesOnlyWhereUsed) {
    auto bit = [](Pattern p) { return patternBit(int(p)); };
    const unsigned noise = bit(Pattern::Noise);
    const unsigned cheapAndNoise = noise | bit(Pattern::Stripes) | bit(Pattern::Dashes) |
                                   bit(Pattern::Bricks) | bit(Pattern::Checker) |
                                   bit(Pattern::Tiles) | bit(Pattern::Planks);
    const unsigned windows = bit(Pattern::Windows), water = bit(Pattern::Water);
    struct Case {
        unsigned in, out;
    };
    const Case cases[] = {
        {0, 0},
        {windows, windows},
        {noise, noise},
        {water | noise, water | noise},
        {bit(Pattern::Planks), cheapAndNoise},
        {bit(Pattern::Stripes) | bit(Pattern::Tiles), cheapAndNoise},
        {noise | bit(Pattern::Bricks), cheapAndNoise},
        {cheapAndNoise | windows, cheapAndNoise | windows},
    };
    for (const Case& c : cases) EXPECT_EQ(programPatterns(c.in), c.out) << std::hex << c.in;
}

}  // namespace
}  // namespace busline
