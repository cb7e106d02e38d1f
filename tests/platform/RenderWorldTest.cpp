// The render world's bookkeeping, without a GPU: which handles run, in what
// order, and what the renderer is told changed about them.
#include <gtest/gtest.h>

#include <map>

#include "EngineFixture.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/ParticleEffect.h"
#include "platform/graphics/RenderWorld.h"

namespace busline {
namespace {

// Changes scene objects and then asks the render world two things: which handles run for a kind,
// through names(), and what changed since the last read, through take(). A read uses up the
// pending changes for the fixture's reader, so tests call take() once to clear what their setup
// caused and again after the step they check. The reader number and the Changes buffer are kept
// between calls, because what is reported depends on what that reader has already seen. Some tests
// also compare the world's copies of transforms with the objects they came from.
class RenderWorldTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        world = RenderWorld::get();
        // A fatal failure in SetUp keeps the test body from running, and it also returns before
        // take() would use a null world.
        ASSERT_NE(world, nullptr);
        take();  // whatever the empty scene left
    }
    // The changes since the last call, by component; removed handles under null.
    std::map<const Component*, uint8_t> take() {
        world->takeChanges(reader, changes);
        std::map<const Component*, uint8_t> out;
        // Marks for the same component are merged with |=, so the map can hold fewer entries than
        // the list. All removed handles share the null key: a size of 1 there means at least one
        // removal, not exactly one.
        for (const RenderWorld::Change& c : changes.list)
            out[world->item(c.handle).component] |= c.what;
        return out;
    }
    // The scene owns the object and its renderer, so the reference ends when either is destroyed.
    MeshRenderer& mesh(const std::string& name, SceneObject* parent = nullptr) {
        return *scene().createObject(name, parent).addComponent<MeshRenderer>();
    }
    // Keeps the order of handles(), which lets the tests check order and membership in one
    // comparison.
    std::vector<std::string> names(RenderKind kind) const {
        std::vector<std::string> out;
        for (RenderHandle h : world->handles(kind))
            out.push_back(world->item(h).component->gameObject().name());
        return out;
    }

    RenderWorld* world = nullptr;
    // A number of its own for each fixture, so that reads made by others are not taken for this
    // one's.
    const uint64_t reader = RenderWorld::newReader();
    RenderWorld::Changes changes;
};

using Names = std::vector<std::string>;

TEST_F(RenderWorldTest, RunningComponentsAreListedInCreationOrder) {
    MeshRenderer& a = mesh("A");
    MeshRenderer& b = mesh("B");
    mesh("C");
    scene().createObject("Sun").addComponent<Light>();
    scene().createObject("Cam").addComponent<Camera>();
    scene().createObject("Rain").addComponent<ParticleEffect>();
    EXPECT_EQ(names(RenderKind::Mesh), (Names{"A", "B", "C"}));
    EXPECT_EQ(names(RenderKind::Light), (Names{"Sun"}));
    EXPECT_EQ(names(RenderKind::Camera), (Names{"Cam"}));
    EXPECT_EQ(names(RenderKind::Particles), (Names{"Rain"}));

    // Hidden, disabled or destroyed: out of the list; shown again: back in its place.
    a.gameObject().setActive(false);
    // B comes back before A below, yet the list must read A, B, C: the place follows creation, not
    // the latest enabling.
    b.setEnabled(false);
    EXPECT_EQ(names(RenderKind::Mesh), (Names{"C"}));
    b.setEnabled(true);
    a.gameObject().setActive(true);
    EXPECT_EQ(names(RenderKind::Mesh), (Names{"A", "B", "C"}));
    scene().destroy(b.gameObject());
    EXPECT_EQ(names(RenderKind::Mesh), (Names{"A", "C"}));
    // Here just the component is destroyed, while for B it was the whole object. Both must leave
    // the list.
    scene().destroy(a);
    EXPECT_EQ(names(RenderKind::Mesh), (Names{"C"}));

    // A hidden parent hides its children's renderers; templates never run.
    SceneObject& parent = scene().createObject("Parent");
    mesh("Child", &parent);
    scene().createTemplate("Template").addComponent<MeshRenderer>();
    EXPECT_EQ(names(RenderKind::Mesh), (Names{"C", "Child"}));
    parent.setActive(false);
    EXPECT_EQ(names(RenderKind::Mesh), (Names{"C"}));
}

TEST_F(RenderWorldTest, ComingAndGoingIsReportedOncePerHandle) {
    MeshRenderer& a = mesh("A");
    MeshRenderer& b = mesh("B");
    auto seen = take();
    EXPECT_EQ(seen.size(), 2u);
    // Compared for equality, so Added must come without other bits. After hiding and showing,
    // below, other bits may stand beside it and just Added is tested.
    EXPECT_EQ(seen[&a], RenderChange::Added);
    EXPECT_EQ(seen[&b], RenderChange::Added);
    EXPECT_TRUE(take().empty()) << "nothing changed since";

    // Hidden and shown again within a frame: read afresh, not removed.
    a.gameObject().setActive(false);
    a.gameObject().setActive(true);
    seen = take();
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[&a] & RenderChange::Added);

    // A removed handle's slot may go to the next component; the reader is
    // told to read it afresh, which drops what it knew of the old one.
    const RenderHandle old = b.renderHandle();
    // No read happens between this removal and C taking the slot, so the reader gets one entry, C
    // as Added, and no separate Removed.
    scene().destroy(b);
    MeshRenderer& c = mesh("C");
    EXPECT_EQ(c.renderHandle(), old);
    seen = take();
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[&c], RenderChange::Added);
    scene().destroy(c.gameObject());
    seen = take();
    EXPECT_EQ(seen.size(), 1u);
    // The handle no longer has a component by the time of the read, so the removal turns up under
    // null.
    EXPECT_EQ(seen[nullptr], RenderChange::Removed);
}

TEST_F(RenderWorldTest, MovesReachTheHandlesBelowOnceAFrame) {
    SceneObject& bus = scene().createObject("Bus");
    SceneObject& body = scene().createObject("Body", &bus);
    MeshRenderer& wheel = mesh("Wheel", &body);
    Light& lamp = *scene().createObject("Lamp", &bus).addComponent<Light>();
    MeshRenderer& other = mesh("Other");
    // Clears the Added marks from the setup, which would otherwise be mixed with Moved in the
    // comparisons below.
    take();

    bus.setPosition({10, 0, 5});
    bus.setEulerAngles({0, 90, 0});
    bus.setPosition({12, 0, 5});  // told once: the marks stand until read
    auto seen = take();
    // Two entries for three changes to the bus: the wheel two levels down and the lamp one level
    // down. Bus and Body carry no renderer and so have no handle to report.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[&wheel], RenderChange::Moved);
    EXPECT_EQ(seen[&lamp], RenderChange::Moved);
    // count() looks without inserting, whereas operator[] would add an entry for a missing key.
    EXPECT_EQ(seen.count(&other), 0u);
    // The copies are the objects' transforms as they are at the read.
    const RenderWorld::Item& w = world->item(wheel.renderHandle());
    EXPECT_EQ(w.world, wheel.gameObject().localToWorld());
    EXPECT_EQ(world->item(lamp.renderHandle()).position, lamp.gameObject().position());
    EXPECT_EQ(world->item(lamp.renderHandle()).forward, lamp.gameObject().forward());

    // After a read the next move is told again, from any level.
    body.setLocalScale({2, 2, 2});
    seen = take();
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[&wheel], RenderChange::Moved);
    EXPECT_EQ(world->item(wheel.renderHandle()).scale, glm::vec3(2.f));
    bus.setPosition({0, 0, 0});
    // Wheel and lamp were both read before, so both must be marked again by the bus's move.
    EXPECT_EQ(take().size(), 2u);
}

TEST_F(RenderWorldTest, ReparentedObjectsFollowTheirNewParent) {
    SceneObject& first = scene().createObject("First");
    SceneObject& second = scene().createObject("Second");
    // The scale of 3 is set before the first read, so it can reach R's copy only through the
    // change of parent.
    second.setLocalScale({3, 3, 3});
    MeshRenderer& r = mesh("R", &first);
    take();

    // Told by the move to the other parent, whose scale it now carries...
    r.gameObject().setParent(&second);
    auto seen = take();
    EXPECT_EQ(seen[&r], RenderChange::Moved);
    EXPECT_EQ(world->item(r.renderHandle()).scale, glm::vec3(3.f));
    // ...and by that parent's moves, not the old one's.
    first.setPosition({1, 2, 3});
    EXPECT_TRUE(take().empty());
    second.setPosition({4, 5, 6});
    EXPECT_EQ(take()[&r], RenderChange::Moved);

    // A parent moved already this frame gains a child, then moves again.
    SceneObject& third = scene().createObject("Third");
    MeshRenderer& late = mesh("Late");
    take();
    // This move may leave the parent already marked when the child joins. If the second move then
    // stopped at that mark, the child's copy would keep the place for x = 1 instead of x = 9.
    third.setPosition({1, 0, 0});
    late.gameObject().setParent(&third, false);
    third.setPosition({9, 0, 0});
    seen = take();
    EXPECT_EQ(seen[&late], RenderChange::Moved);
    EXPECT_EQ(world->item(late.renderHandle()).world, late.gameObject().localToWorld());
}

TEST_F(RenderWorldTest, LookChangesAreReportedWhateverSetsThem) {
    MeshRenderer& r = mesh("R");
    take();
    struct Case {
        const char* what;
        std::function<void()> change;
        uint8_t expected;
    };
    // The type's fields are used by the last two cases, which write by name and must be noticed
    // just like the direct setters.
    const TypeInfo& type = r.type();
    // The cases run in this order on one renderer and build on each other: the second sets the
    // mesh the first one left, and so expects no change.
    const Case cases[] = {
        {"mesh", [&] { r.setMesh("sphere"); }, RenderChange::Look},
        {"same mesh again", [&] { r.setMesh("sphere"); }, 0},
        {"size",
         [&] {
             r.setMeshSize({2, 1, 1});
         },
         RenderChange::Look},
        {"materials", [&] { r.setMaterials({"Road"}); }, RenderChange::Look},
        {"shadows", [&] { r.setCastShadows(false); }, RenderChange::Look},
        {"static", [&] { r.setStatic(true); }, RenderChange::Look},
        {"offset",
         [&] {
             r.setTextureOffset("_MainTex", {0.5f, 0});
         },
         RenderChange::Offset},
        // Scripts and the scene loader go through the registry.
        {"materials by name",
         [&] { type.field("materials")->set(r, Value(ValueList{Value("Grass")})); },
         RenderChange::Look},
        {"mesh by name", [&] { type.field("mesh")->set(r, Value("cone")); }, RenderChange::Look},
    };
    for (const Case& c : cases) {
        c.change();
        auto seen = take();
        // When nothing was reported, operator[] adds the key with 0, which is the value expected
        // for the unchanged mesh.
        EXPECT_EQ(seen[&r], c.expected) << c.what;
    }
    // The values written last, through the registry, are the ones the renderer must hold, so those
    // writes did more than raise a mark.
    EXPECT_EQ(r.mesh(), "cone");
    EXPECT_EQ(r.materials(), std::vector<std::string>{"Grass"});
}

TEST_F(RenderWorldTest, CopiesKeepTheLook) {
    SceneObject& original = scene().createObject("Original");
    MeshRenderer& r = *original.addComponent<MeshRenderer>();
    // Each setting is given a value of the test's own, so that a copy that lost one has a chance
    // to show it.
    r.setMesh("person");
    r.setMeshSize({1, 2, 1});
    r.setMaterials({"ShirtRed", "Skin2"});
    r.setStatic(true);
    r.setCastShadows(false);
    const SceneObject& copy = scene().instantiate(original);
    const auto* c = copy.getComponent<MeshRenderer>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mesh(), "person");
    EXPECT_EQ(c->meshSize(), glm::vec3(1, 2, 1));
    EXPECT_EQ(c->materials(), r.materials());
    EXPECT_TRUE(c->isStatic());
    EXPECT_FALSE(c->castShadows());
    // The copy is a running renderer in its own right, listed after its original because it was
    // created later.
    EXPECT_EQ(names(RenderKind::Mesh), (Names{"Original", "Original(Clone)"}));
}

TEST_F(RenderWorldTest, ANewSceneReplacesEveryHandle) {
    mesh("Old");
    scene().createObject("OldCam").addComponent<Camera>();
    take();
    // The generation is read before the load, as the test needs it to have grown afterwards.
    const uint64_t generation = world->generation();
    engine->loadEmpty("Next");
    EXPECT_GT(world->generation(), generation);
    for (RenderKind k : {RenderKind::Mesh, RenderKind::Light, RenderKind::Camera})
        EXPECT_TRUE(world->handles(k).empty());
    MeshRenderer& r = mesh("New");
    auto seen = take();
    // Two handles went and one came. Whether or not the new mesh takes over an old slot, at least
    // one removal remains, and removals share the null key, so the map has two entries.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[&r], RenderChange::Added);
    EXPECT_EQ(seen[nullptr], RenderChange::Removed);
    EXPECT_EQ(names(RenderKind::Mesh), (Names{"New"}));
    // The old scene's camera must not linger as the main one.
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(RenderWorldTest, ASceneReadOnTheSideStaysOut) {
    // A scene built directly rather than loaded by the engine. Waking it and adding a renderer
    // must still put nothing in the engine's render world.
    Scene side("side", -1);
    side.awakeAll();
    side.createObject("Elsewhere").addComponent<MeshRenderer>();
    EXPECT_TRUE(world->handles(RenderKind::Mesh).empty());
}

TEST_F(RenderWorldTest, ASecondReaderReadsEverythingAfresh) {
    MeshRenderer& r = mesh("R");
    r.gameObject().setPosition({1, 2, 3});
    take();
    const uint64_t other = RenderWorld::newReader();
    RenderWorld::Changes theirs;
    // A reader's first read is full, as it has no earlier state to build on. The second, with
    // nobody reading in between, is not.
    world->takeChanges(other, theirs);
    EXPECT_TRUE(theirs.full);
    world->takeChanges(other, theirs);
    EXPECT_FALSE(theirs.full);
    // Back to the first reader: it missed what the other read.
    world->takeChanges(reader, changes);
    // The other reader used up changes this one was not told about, so a partial list could leave
    // gaps and everything has to be read again.
    EXPECT_TRUE(changes.full);
    EXPECT_EQ(world->item(r.renderHandle()).world, r.gameObject().localToWorld());
}

TEST_F(RenderWorldTest, TheMainCameraIsTheFirstRunningOneMarkedMain) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera& side = *scene().createObject("Side").addComponent<Camera>();
    // Side was created first, so without this it would be the main camera. The other two rely on
    // being marked main from the start.
    side.isMain = false;
    Camera& first = *scene().createObject("First").addComponent<Camera>();
    Camera& second = *scene().createObject("Second").addComponent<Camera>();
    EXPECT_EQ(Camera::main(), &first);
    // Hiding the first camera passes the role to the next marked one, and showing it again gives
    // the role back, since creation order decides.
    first.gameObject().setActive(false);
    EXPECT_EQ(Camera::main(), &second);
    first.gameObject().setActive(true);
    EXPECT_EQ(Camera::main(), &first);
    // Now no camera qualifies: Side and Second are not marked and First is disabled, so the answer
    // is null rather than some running camera.
    second.isMain = false;
    first.setEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

}  // namespace
}  // namespace busline
