// The scene graph: lifecycle order, destruction inside a frame, copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SceneLoader.h"
#include "platform/graphics/Graphics.h"

namespace busline {

namespace {

// One list shared by all probes, so the order of steps across objects can be compared. It outlives
// each test and has to be cleared in SetUp.
std::vector<std::string>& events() {
    static std::vector<std::string> e;
    return e;
}

// Records its lifecycle as "Name.step".
class SgProbe : public Component {
public:
    static void reflect(TypeBuilder<SgProbe>& type);

    // Lets a test act from inside an update, where creating, hiding or destroying objects is most
    // delicate. It is not among the registered fields.
    std::function<void(SgProbe&)> onUpdate;
    Ref<SceneObject> link;
    // Holds value as it stood when awake ran; -1 means awake has not run. It tells whether a
    // copy's fields were filled in before that.
    int awakeSawValue = -1;
    int value = 0;

protected:
    // The name is read when the step happens, so a copy records under its own name, such as
    // "Original(Clone)".
    void record(const char* what) { events().push_back(gameObject().name() + "." + what); }
    void awake() override {
        awakeSawValue = value;
        record("awake");
    }
    void onEnable() override { record("enable"); }
    void start() override { record("start"); }
    void update() override {
        // Recorded before the callback, so an update shows up in the list ahead of whatever the
        // callback causes.
        record("update");
        if (onUpdate) onUpdate(*this);
    }
    void onDisable() override { record("disable"); }
    void onDestroy() override { record("destroy"); }
};

// Holds references of each kind that a copy has to redirect: to an object, to a component and
// inside a list.
class SgHolder : public Component {
public:
    static void reflect(TypeBuilder<SgHolder>& type);

    Ref<SceneObject> inner;
    Ref<SceneObject> outer;
    Ref<SgProbe> probe;
    std::vector<Ref<SceneObject>> list;
};

}  // namespace

BUSLINE_REGISTER(SgProbe) {
    type.field(BUSLINE_MEMBER(value)).field(BUSLINE_MEMBER(link));
}
// Registered so that instantiate can find the references and point them at the copies.
BUSLINE_REGISTER(SgHolder) {
    type.field(BUSLINE_MEMBER(inner))
        .field(BUSLINE_MEMBER(outer))
        .field(BUSLINE_MEMBER(probe))
        .field(BUSLINE_MEMBER(list));
}

namespace {

class SceneGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setEcho(false);
        events().clear();
        // Each test begins in an empty scene, after the list has been cleared.
        engine_.loadEmpty();
    }
    Scene& scene() { return engine_.scene(); }
    // Returns the size of the list for a step that never happened. Comparing with events().size()
    // therefore means "did not happen". In a less-than check, a missing left side fails but a
    // missing right side passes, so assert separately that the right one is there when it matters.
    size_t indexOf(const std::string& e) const {
        auto& ev = events();
        return size_t(std::find(ev.begin(), ev.end(), e) - ev.begin());
    }
    Engine engine_;
};

TEST_F(SceneGraphTest, LoadAwakensEverythingBeforeAnyStartAndStartsBeforeTheFirstUpdate) {
    const std::string text = R"({ "objects": [
        { "name": "A", "components": [ { "type": "SgProbe" } ] },
        { "name": "B", "components": [ { "type": "SgProbe" } ],
          "children": [ { "name": "C", "components": [ { "type": "SgProbe" } ] } ] },
        { "name": "Hidden", "active": false, "components": [ { "type": "SgProbe" } ] } ] })";
    // This scene is not handed to the engine, so the test itself calls the steps that loading and
    // a frame would run.
    auto next = std::make_unique<Scene>("t", -1);
    ASSERT_TRUE(SceneLoader::loadText(text, "t.json", *next).ok);
    Scene& s = *next;
    EXPECT_TRUE(events().empty()) << "nothing runs while the file is read";
    // Awakens and enables first, then starts, all within this one call: the start events are
    // looked up before any update.
    s.awakeAll();
    const size_t lastAwake = std::max({indexOf("A.awake"), indexOf("B.awake"), indexOf("C.awake")});
    const size_t firstStart =
        std::min({indexOf("A.start"), indexOf("B.start"), indexOf("C.start")});
    // A missing step has the index events().size(), so these two make sure that all the steps
    // compared below really took place.
    ASSERT_LT(lastAwake, events().size());
    ASSERT_LT(firstStart, events().size());
    EXPECT_LT(lastAwake, firstStart);
    EXPECT_LT(indexOf("A.enable"), indexOf("A.start"));
    EXPECT_EQ(indexOf("Hidden.awake"), events().size()) << "a hidden object is not awakened";
    s.update();
    EXPECT_LT(indexOf("A.start"), indexOf("A.update"));
    EXPECT_EQ(indexOf("Hidden.update"), events().size());
}

TEST_F(SceneGraphTest, HiddenObjectAwakensWhenShownAndTogglesEnableDisable) {
    SceneObject& o = scene().createObject("H");
    // Hidden before the component is added; otherwise adding it would awaken it at once.
    o.setActive(false);
    o.addComponent<SgProbe>();
    EXPECT_TRUE(events().empty());
    o.setActive(true);
    EXPECT_EQ(events(), (std::vector<std::string>{"H.awake", "H.enable"}));
    engine_.frame();
    // Hidden and shown again between two frames: both steps are recorded right away, and the next
    // frame goes straight to update without a second start.
    o.setActive(false);
    o.setActive(true);
    engine_.frame();
    EXPECT_EQ(events(), (std::vector<std::string>{"H.awake", "H.enable", "H.start", "H.update",
                                                  "H.disable", "H.enable", "H.update"}))
        << "creation and start run once; enable and disable at every show and hide";
}

TEST_F(SceneGraphTest, HidingAParentDisablesChildrenFirstAndShowingEnablesParentFirst) {
    SceneObject& p = scene().createObject("P");
    SceneObject& c = scene().createObject("C", &p);
    p.addComponent<SgProbe>();
    c.addComponent<SgProbe>();
    // Drops the awake and enable steps that adding the components recorded.
    events().clear();
    p.setActive(false);
    EXPECT_FALSE(c.activeInHierarchy());
    // Hiding the parent leaves the child's own flag alone, which is why showing the parent brings
    // the child back.
    EXPECT_TRUE(c.activeSelf());
    p.setActive(true);
    EXPECT_EQ(events(),
              (std::vector<std::string>{"C.disable", "P.disable", "P.enable", "C.enable"}));
}

TEST_F(SceneGraphTest, ComponentAddedAtRunTimeAwakensAtOnceAndStartsBeforeItsFirstUpdate) {
    SceneObject& a = scene().createObject("A");
    SceneObject& late = scene().createObject("Late");
    auto* p = a.addComponent<SgProbe>();
    bool added = false;
    p->onUpdate = [&](SgProbe&) {
        if (added) return;
        added = true;
        late.addComponent<SgProbe>();
        // The last event is already the new component's, so awake and enable ran inside
        // addComponent and did not wait for the frame to end.
        EXPECT_EQ(events().back(), "Late.enable");
    };
    engine_.frame();
    EXPECT_EQ(indexOf("Late.update"), events().size())
        << "not updated in the frame it was added in";
    engine_.frame();
    EXPECT_LT(indexOf("Late.awake"), indexOf("Late.start"));
    EXPECT_LT(indexOf("Late.start"), indexOf("Late.update"));
}

// Updates run in creation order however late each component started, and a
// component's update sees what the ones before it did in the same step: one
// hidden there is passed over, one shown again there runs.
TEST_F(SceneGraphTest, UpdatesRunInCreationOrderAndSeeShowsAndHidesEarlierInTheStep) {
    SceneObject& first = scene().createObject("First");
    SceneObject& driver = scene().createObject("Driver");
    SceneObject& hidden = scene().createObject("Hidden");
    SceneObject& shown = scene().createObject("Shown");
    // Keeps First from starting in the first frame, so that it starts after the others although it
    // was created before them.
    first.setActive(false);
    for (SceneObject* o : {&first, &driver, &hidden, &shown}) o->addComponent<SgProbe>();
    engine_.frame();
    shown.setActive(false);
    first.setActive(true);
    int frame = 0;
    // Set after the first frame, so the counter starts with the next one. In its second call it
    // hides one object and shows another, both of which come later in the same step.
    driver.getComponent<SgProbe>()->onUpdate = [&](SgProbe&) {
        if (++frame != 2) return;
        hidden.setActive(false);
        shown.setActive(true);
    };
    events().clear();
    engine_.frame();
    auto updates = [] {
        std::vector<std::string> out;
        for (const std::string& e : events())
            if (e.ends_with(".update")) out.push_back(e);
        return out;
    };
    EXPECT_EQ(updates(),
              (std::vector<std::string>{"First.update", "Driver.update", "Hidden.update"}))
        << "started last, created first";
    events().clear();
    engine_.frame();
    // Hidden has lost its turn and Shown has gained one, within the very step in which Driver
    // changed them.
    EXPECT_EQ(updates(),
              (std::vector<std::string>{"First.update", "Driver.update", "Shown.update"}));
    events().clear();
    // Removing the first entry must neither disturb the order of the rest nor make one of them
    // miss a turn, hence two frames.
    scene().destroy(first);
    engine_.frame();
    engine_.frame();
    EXPECT_EQ(updates(), (std::vector<std::string>{"Driver.update", "Shown.update", "Driver.update",
                                                   "Shown.update"}));
}

TEST_F(SceneGraphTest, DestroyedObjectIsAbsentAtOnceEverywhere) {
    SceneObject& parent = scene().createObject("Parent");
    SceneObject& victim = scene().createObject("Victim", &parent);
    victim.setTag("Target");
    // Sits below the victim, so destroying the victim has to take a whole subtree with it.
    scene().createObject("Grandchild", &victim).addComponent<SgProbe>();
    auto* killer = scene().createObject("Killer").addComponent<SgProbe>();
    // Added after the killer's component, so its update is still to come when the killer strikes.
    // The frame has to pass over it.
    auto* victimProbe = victim.addComponent<SgProbe>();
    killer->link = Ref<SceneObject>(&victim);
    Ref<SgProbe> probeRef(victimProbe);
    // Lets everything start, so that the next frame holds nothing but the destruction and its
    // effects.
    engine_.frame();
    events().clear();

    bool checked = false;
    killer->onUpdate = [&](SgProbe& self) {
        if (checked) return;
        checked = true;
        scene().destroy(*self.link.get());
        EXPECT_FALSE(self.link) << "Refs read null at once";
        // A dangling reference once had a target. That sets it apart from one that was never
        // filled, though both read as null.
        EXPECT_TRUE(self.link.dangling());
        EXPECT_FALSE(probeRef);
        EXPECT_EQ(parent.childCount(), 0u);
        EXPECT_EQ(scene().find("Victim"), nullptr);
        EXPECT_EQ(scene().find("Grandchild"), nullptr);
        EXPECT_EQ(scene().findPath("Parent/Victim"), nullptr);
        EXPECT_TRUE(scene().findAllWithTag("Target").empty());
        EXPECT_EQ(scene().componentsOfType<SgProbe>().size(), 1u) << "only the killer is left";
        // While a frame runs, the raw list may still hold null or dead entries, so whoever walks
        // it has to check both.
        for (Component* c : scene().components()) {
            if (c && c->alive()) {
                EXPECT_NE(c, static_cast<Component*>(victimProbe));
            }
        }
    };
    engine_.frame();
    EXPECT_TRUE(checked);
    EXPECT_EQ(indexOf("Victim.update"), events().size()) << "a destroyed component is not updated";
    // A destroyed object is disabled first and then destroyed, as with any other way of switching
    // it off.
    EXPECT_LT(indexOf("Victim.disable"), indexOf("Victim.destroy"));
    EXPECT_LT(indexOf("Grandchild.destroy"), events().size());
    engine_.frame();  // the memory has been released: nothing may touch it
    // Once the frame is over the dead entries are gone from the list as well, and only the
    // killer's component is left.
    EXPECT_EQ(scene().components().size(), 1u);
}

TEST_F(SceneGraphTest, DestroyingAComponentLeavesTheObject) {
    SceneObject& o = scene().createObject("O");
    auto* p = o.addComponent<SgProbe>();
    engine_.frame();
    scene().destroy(*p);
    // By type, by name and across the scene: each way of looking it up misses at once, before a
    // frame has run.
    EXPECT_EQ(o.getComponent<SgProbe>(), nullptr);
    EXPECT_EQ(o.getComponent("SgProbe"), nullptr);
    EXPECT_EQ(scene().findComponent<SgProbe>(), nullptr);
    engine_.frame();
    // Looked at after a frame, when the component has also left the object's own list.
    EXPECT_EQ(o.components().size(), 0u);
}

TEST_F(SceneGraphTest, InstantiateRemapsReferencesInsideTheCopyOnly) {
    SceneObject& outside = scene().createObject("Outside");
    SceneObject& tmpl = scene().createTemplate("Bus");
    // A child of a template is part of the template, so the component added to it stays asleep
    // too.
    SceneObject& door = scene().createObject("Door", &tmpl);
    auto* doorProbe = door.addComponent<SgProbe>();
    doorProbe->value = 7;
    auto* holder = tmpl.addComponent<SgHolder>();
    holder->inner = Ref<SceneObject>(&door);
    holder->outer = Ref<SceneObject>(&outside);
    holder->probe = Ref<SgProbe>(doorProbe);
    // One reference into the template and one out of it, so the list shows both outcomes: the
    // first is redirected and the second kept.
    holder->list = {Ref<SceneObject>(&door), Ref<SceneObject>(&outside)};
    EXPECT_TRUE(events().empty()) << "templates never awaken";
    EXPECT_EQ(scene().findComponent<SgHolder>(), nullptr) << "templates are not in queries";

    // glm takes w first, so this quaternion is no rotation.
    SceneObject& copy = scene().instantiate(tmpl, glm::vec3(5, 0, 0), glm::quat(1, 0, 0, 0));
    auto* h = copy.getComponent<SgHolder>();
    ASSERT_NE(h, nullptr);
    SceneObject* copiedDoor = copy.findChild("Door");
    ASSERT_NE(copiedDoor, nullptr);
    EXPECT_EQ(h->inner.get(), copiedDoor);
    EXPECT_EQ(h->outer.get(), &outside);
    EXPECT_EQ(h->probe.get(), copiedDoor->getComponent<SgProbe>());
    ASSERT_EQ(h->list.size(), 2u);
    EXPECT_EQ(h->list[0].get(), copiedDoor);
    EXPECT_EQ(h->list[1].get(), &outside);
    EXPECT_EQ(copiedDoor->getComponent<SgProbe>()->awakeSawValue, 7)
        << "fields are set before creation runs";
    EXPECT_EQ(copy.position(), glm::vec3(5, 0, 0));
    EXPECT_TRUE(copy.activeInHierarchy());
    EXPECT_EQ(holder->inner.get(), &door) << "the template is untouched";

    // A live object copies the same way.
    SceneObject& second = scene().instantiate(copy);
    // The copy of a copy points at its own door, not at the door of the object it was made from.
    EXPECT_EQ(second.getComponent<SgHolder>()->inner.get(), second.findChild("Door"));
}

TEST_F(SceneGraphTest, SetParentRejectsCyclesAndKeepsTheWorldPosition) {
    SceneObject& a = scene().createObject("A");
    SceneObject& b = scene().createObject("B", &a);
    a.setLocalPosition({1, 0, 0});
    b.setLocalPosition({0, 0, 2});
    // b is already below a, so this would close a loop. The call is ignored and a stays a root.
    a.setParent(&b);
    EXPECT_EQ(a.parent(), nullptr);
    // b stood at (1, 0, 0) + (0, 0, 2) in the world. Detaching it must rewrite its local position
    // to (1, 0, 2) for it to stay there.
    b.setParent(nullptr);
    EXPECT_EQ(scene().roots().size(), 2u);
    EXPECT_NEAR(b.position().x, 1.f, 1e-5f);
    EXPECT_NEAR(b.position().z, 2.f, 1e-5f);
}

// World transforms are kept between reads: each move of an object, of a
// parent or of the hierarchy itself must show in every object below it,
// whichever part was read before the move (a rotation is kept apart from the
// matrix, and the matrix's inverse apart again, for placing children).
TEST_F(SceneGraphTest, WorldTransformsFollowEveryMoveAboveThem) {
    // Works the world matrix out afresh from local values alone, from the object up to its root,
    // so it cannot share a stale result with the code under test.
    auto expected = [](const SceneObject& o) {
        glm::mat4 m(1.f);
        for (const SceneObject* p = &o; p; p = p->parent())
            m = glm::translate(glm::mat4(1.f), p->localPosition()) *
                glm::mat4_cast(p->localRotation()) * glm::scale(glm::mat4(1.f), p->localScale()) *
                m;
        return m;
    };
    // Each way of reading fills a different set of kept values: matrix and rotation, rotation
    // alone, or the inverse used to place a child by world position.
    const std::vector<std::function<void(SceneObject&)>> reads = {
        [](SceneObject& c) {
            (void)c.localToWorld();
            (void)c.rotation();
        },
        [](SceneObject& c) { (void)c.rotation(); },
        [](SceneObject& c) { c.setPosition(c.position()); },
    };
    for (size_t r = 0; r < reads.size(); ++r) {
        SceneObject& a = scene().createObject("A");
        SceneObject& b = scene().createObject("B", &a);
        SceneObject& c = scene().createObject("C", &b);
        SceneObject& other = scene().createObject("Other");
        b.setLocalPosition({0, 1, 2});
        c.setLocalPosition({3, 0, 0});
        other.setLocalPosition({-5, 0, 0});
        // The moves build on each other and are not undone, so their order matters. c goes under
        // other with its local values unchanged, and later back under b with its world position
        // kept.
        const std::vector<std::function<void()>> moves = {
            [&] {
                a.setLocalPosition({10, 0, 0});
            },
            [&] {
                a.setLocalEulerAngles({0, 90, 0});
            },
            [&] {
                b.setLocalScale({2, 2, 2});
            },
            [&] { c.setParent(&other, false); },
            [&] {
                other.setPosition({1, 2, 3});
            },
            [&] { c.setParent(&b); },
            [&] { b.setRotation(glm::angleAxis(0.5f, glm::vec3(1, 0, 0))); },
        };
        for (size_t i = 0; i < moves.size(); ++i) {
            // Read before the move, so that a kept transform is there to go stale.
            reads[r](c);
            moves[i]();
            for (const SceneObject* o : {&a, &b, &c, &other}) {
                const glm::mat4 want = expected(*o);
                // The rotation first: reading the matrix would renew it too.
                const glm::vec3 fwd = o->forward();
                // The third column is the object's z axis. It is normalised because the scale of 2
                // set on b makes it longer than 1.
                const glm::vec3 wantFwd = glm::normalize(glm::vec3(want[2]));
                ASSERT_NEAR(glm::distance(fwd, wantFwd), 0.f, 1e-4f)
                    << o->name() << " after move " << i << ", read " << r;
                const glm::vec3 p = o->position();
                ASSERT_NEAR(glm::distance(p, glm::vec3(want[3])), 0.f, 1e-4f) << o->name();
                const glm::mat4 got = o->localToWorld();
                // glm matrices are indexed by column first, then row.
                for (int col = 0; col < 4; ++col)
                    for (int row = 0; row < 4; ++row)
                        ASSERT_NEAR(got[col][row], want[col][row], 1e-4f)
                            << o->name() << " after move " << i << ", read " << r;
            }
            // Placed by world position under the parent as it now stands.
            c.setPosition({4, 5, 6});
            ASSERT_NEAR(glm::distance(c.position(), glm::vec3(4, 5, 6)), 0.f, 1e-4f)
                << "after move " << i << ", read " << r;
        }
        // Returning to b kept the position but not the size: c's own scale is still 1, so b's 2
        // shows through.
        EXPECT_NEAR(c.lossyScale().x, 2.f, 1e-5f);
        // c is below a again by now and goes with it, so the next way of reading starts without
        // leftovers.
        scene().destroy(a);
        scene().destroy(other);
    }
}

// Typed queries are kept between calls: a component added or destroyed since
// must show in the next answer.
TEST_F(SceneGraphTest, TypedQueriesSeeComponentsAddedAndDestroyedSince) {
    SceneObject& a = scene().createObject("A");
    SgProbe* first = a.addComponent<SgProbe>();
    // The first call fills the kept answer, so the ones below would show it if it were not
    // renewed.
    EXPECT_EQ(scene().componentsOfType<SgProbe>(), std::vector<SgProbe*>{first});
    SceneObject& b = scene().createObject("B");
    SgProbe* second = b.addComponent<SgProbe>();
    EXPECT_EQ(scene().componentsOfType<SgProbe>(), (std::vector<SgProbe*>{first, second}));
    scene().destroy(*first);
    EXPECT_EQ(scene().componentsOfType<SgProbe>(), std::vector<SgProbe*>{second});
    SceneObject& copy = scene().instantiate(b);
    ASSERT_EQ(scene().componentsOfType<SgProbe>().size(), 2u);
    scene().destroy(copy);
    // The frame releases the copy's memory; the query after it must not return the old pointer.
    engine_.frame();
    EXPECT_EQ(scene().componentsOfType<SgProbe>(), std::vector<SgProbe*>{second});
    EXPECT_TRUE(scene().componentsOfType<SgHolder>().empty());
}

TEST_F(SceneGraphTest, UnloadDestroysEverythingThatWasAwakened) {
    SceneObject& a = scene().createObject("A");
    a.addComponent<SgProbe>();
    SceneObject& h = scene().createObject("H");
    // Hidden before its component is added, so that component never awakens and must get neither
    // disable nor destroy on unload.
    h.setActive(false);
    h.addComponent<SgProbe>();
    events().clear();
    engine_.loadEmpty();
    EXPECT_EQ(events(), (std::vector<std::string>{"A.disable", "A.destroy"}));
}

TEST_F(SceneGraphTest, EachSceneStartsWithTheDefaultLighting) {
    // These settings are global rather than part of a scene, so without a reset on loading they
    // would carry over into the next one.
    RenderSettings::setFog(true);
    RenderSettings::setSkybox("Sky_Night");
    engine_.loadEmpty();
    EXPECT_FALSE(RenderSettings::fog());
    EXPECT_EQ(RenderSettings::skybox(), "Sky_Day");
}

}  // namespace
}  // namespace busline

namespace busline {
namespace {

// An object copied and destroyed in the same frame never starts, and the next
// frame must not touch its freed components.
TEST_F(SceneGraphTest, ObjectCreatedAndDestroyedInOneFrameNeverStarts) {
    SceneObject& spawner = scene().createObject("Spawner");
    SceneObject& original = scene().createObject("Original");
    original.addComponent<SgProbe>();
    // Copies of a hidden object start out hidden, so they awaken only when the callback shows
    // them. Original itself is hidden before the first frame and never starts either.
    original.setActive(false);
    auto* probe = spawner.addComponent<SgProbe>();
    probe->onUpdate = [&](SgProbe& self) {
        SceneObject& copy = self.scene().instantiate(original);
        // Awakens the copy, which is why its destruction is recorded afterwards.
        copy.setActive(true);
        self.scene().destroy(copy);
    };
    engine_.frame();
    engine_.frame();
    engine_.frame();
    EXPECT_EQ(std::count(events().begin(), events().end(), "Original(Clone).start"), 0);
    // One copy per frame over three frames: each was awakened and destroyed, and none lived to see
    // its start.
    EXPECT_EQ(std::count(events().begin(), events().end(), "Original(Clone).destroy"), 3);
}

}  // namespace
}  // namespace busline
