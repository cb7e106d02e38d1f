// The scene loader: what a good file becomes, and how a bad one is refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Bindings.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SceneLoader.h"

namespace busline {

namespace {

// The names registered for these two further down are what scene text uses: "Busy" loads as
// SlMood::Busy, while an unlisted name such as "Angry" is refused.
enum class SlMood { Calm, Busy };

// The thing that references and bindings in the tests point at. Hit adds its argument instead of
// just counting calls, so a test can tell both that the call arrived and with what value: one
// Hit(2) leaves hits at 2.
class SlTarget : public Component {
public:
    static void reflect(TypeBuilder<SlTarget>& type);

    int hits = 0;
    void Hit(int n) { hits += n; }
};

// Carries one field for each kind of value the tests have the loader convert: whole number,
// fraction, text, enumeration, vector, references, a list and bindings. The defaults differ from
// the values in the test files, so a field that was skipped shows up as a failed comparison.
class SlFixture : public Component {
public:
    static void reflect(TypeBuilder<SlFixture>& type);

    int count = 0;
    float ratio = 0;
    std::string label;
    SlMood mood = SlMood::Calm;
    glm::vec3 offset{0.f};
    // The field's type decides what a "#id" turns into. Here it becomes the scene object itself;
    // in target below, the same kind of text becomes the SlTarget component on that object, and an
    // object without one is refused.
    Ref<SceneObject> other;
    Ref<SlTarget> target;
    std::vector<Ref<SceneObject>> stops;
    std::vector<Binding> onClick;
    int secret = 0;
};

// A range whose ends only make sense together, and a reference that must
// point at a target.
class SlRange : public Component {
public:
    static void reflect(TypeBuilder<SlRange>& type);

    // The defaults take part in the check when a file leaves an end out: "hi": -1 alone is
    // compared with lo at 0 and fails.
    float lo = 0.f, hi = 1.f;
    // Typed as a plain object on purpose of the test: any object converts, so a missing SlTarget
    // can be noticed by the type's check and not by the conversion.
    Ref<SceneObject> aim;
};

}  // namespace
}  // namespace busline

// Stands at global scope with the qualified name, between two openings of the namespace. The macro
// is given just the type and the strings, so their order has to follow the order of the
// enumerators.
BUSLINE_ENUM_NAMES(busline::SlMood, "Calm", "Busy");

namespace busline {

// The member names registered here are the ones scene text spells out, as in "SlTarget.Hit".
// Renaming the class or Hit means changing the JSON in the tests too.
BUSLINE_REGISTER(SlTarget) {
    type.field(BUSLINE_MEMBER(hits)).op(BUSLINE_MEMBER(Hit));
}
// These names are the keys a component may have in scene text; one that is not registered, such as
// "colour", is refused as an unknown field. Error messages join type and field, as in
// SlFixture.count.
BUSLINE_REGISTER(SlFixture) {
    type.field(BUSLINE_MEMBER(count))
        .field(BUSLINE_MEMBER(ratio))
        .field(BUSLINE_MEMBER(label))
        .field(BUSLINE_MEMBER(mood))
        .field(BUSLINE_MEMBER(offset))
        .field(BUSLINE_MEMBER(other))
        .field(BUSLINE_MEMBER(target))
        .field(BUSLINE_MEMBER(stops))
        .field(BUSLINE_MEMBER(onClick))
        .readOnly(BUSLINE_MEMBER(secret));
}

// The check runs once the fields are set and references resolved, so it can compare fields with
// each other and look at the object that aim names, even if that object stands later in the file.
BUSLINE_REGISTER(SlRange) {
    type.field(BUSLINE_MEMBER(lo))
        .field(BUSLINE_MEMBER(hi))
        .field(BUSLINE_MEMBER(aim))
        .check([](SlRange& r) -> FieldProblem {
            // Equal ends pass, since the comparison is strict. The first string names the field to
            // blame and ends up in the message as SlRange.hi.
            if (r.hi < r.lo) return {"hi", "hi is below lo"};
            // An unset aim is accepted; testing it first also keeps the call from going through an
            // empty reference.
            if (r.aim && !r.aim->getComponent<SlTarget>()) return {"aim", "aims at no target"};
            return {};
        });
}

namespace {

// Googletest builds a new fixture for each test, so every test gets its own Engine, including
// those that work on a local Scene and don't touch engine_.
class SceneLoaderTest : public ::testing::Test {
protected:
    // Lines are still kept with the echo off: the binding test below reads them back through
    // Log::lines().
    void SetUp() override { Log::setEcho(false); }
    Engine engine_;
};

// One file that exercises the accepted forms together. Bus refers to "#door", its own child, and
// to "#stop", a sibling, and it is inactive with a disabled component, so the test also shows that
// neither state hinders loading or lookup.
TEST_F(SceneLoaderTest, ReadsObjectsFieldsReferencesBindingsAndTemplates) {
    const std::string text = R"(// comments are allowed
    { "objects": [
        { "id": "stop", "name": "Stop", "tag": "Finish", "position": [1, 2, 3], "rotation": [0, 90, 0],
          "components": [ { "type": "SlTarget" } ] },
        { "name": "Bus", "active": false, "children": [ { "id": "door", "name": "Door" } ],
          "components": [ { "type": "SlFixture", "count": 3, "ratio": 0.5, "label": "##hash",
                            "mood": "Busy", "offset": [1, 0, 0], "other": "#door", "target": "#stop",
                            "stops": ["#stop", "#door"], "enabled": false,
                            "onClick": [ { "target": "#stop", "op": "SlTarget.Hit", "args": [2] } ] } ] } ],
      "templates": [ { "name": "Person", "components": [ { "type": "SlTarget" } ] } ] })";
    Scene scene("t", -1);
    SceneLoadResult r = SceneLoader::loadText(text, "t.json", scene);
    ASSERT_TRUE(r.ok) << r.error;
    SceneObject* stop = scene.find("Stop");
    SceneObject* bus = scene.find("Bus");
    ASSERT_TRUE(stop && bus);
    EXPECT_EQ(stop->tag(), "Finish");
    EXPECT_NEAR(stop->position().y, 2.f, 1e-6f);
    EXPECT_NEAR(stop->eulerAngles().y, 90.f, 1e-3f);
    EXPECT_FALSE(bus->activeSelf());
    auto* f = bus->getComponent<SlFixture>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->count, 3);
    EXPECT_FLOAT_EQ(f->ratio, 0.5f);
    // The file says "##hash". A doubled # at the start stands for a literal one, which keeps such
    // text apart from a reference like "#door".
    EXPECT_EQ(f->label, "#hash");
    EXPECT_EQ(f->mood, SlMood::Busy);
    EXPECT_EQ(f->offset, glm::vec3(1, 0, 0));
    EXPECT_EQ(f->other.get(), bus->findChild("Door"));
    EXPECT_EQ(f->target.get(), stop->getComponent<SlTarget>());
    ASSERT_EQ(f->stops.size(), 2u);
    EXPECT_EQ(f->stops[1].get(), bus->findChild("Door"));
    EXPECT_FALSE(f->enabled());
    ASSERT_EQ(f->onClick.size(), 1u);
    // Runs the loaded binding with its argument list [2], taking hits on Stop from 0 to 2. The
    // call goes through although the component holding the binding is disabled.
    invokeBindings(f->onClick);
    EXPECT_EQ(stop->getComponent<SlTarget>()->hits, 2);
    ASSERT_EQ(scene.templates().size(), 1u);
    EXPECT_EQ(scene.find("Person"), nullptr) << "templates are kept out of the scene";
    // The text has two SlTarget components, one on Stop and one in the Person template. A count of
    // 1 shows that the template's component stays out of the scene's list as well.
    EXPECT_EQ(scene.componentsOfType<SlTarget>().size(), 1u);
}

// The component gives "count" before "type", so its fields can't be converted in reading order,
// and "#later" names an object that comes after it. Position and count are each given twice: (1,
// 2, 3) yields to (4, 5, 6), and 1 yields to 4.
TEST_F(SceneLoaderTest, MembersMayComeInAnyOrderAndARepeatedKeyKeepsItsLastValue) {
    const std::string text = R"({ "objects": [
        { "components": [ { "count": 1, "type": "SlFixture", "other": "#later", "count": 4 } ],
          "children": [ { "name": "Child" } ], "position": [1, 2, 3], "name": "First", "position": [4, 5, 6] },
        { "name": "Later", "id": "later" } ] })";
    Scene scene("t", -1);
    SceneLoadResult r = SceneLoader::loadText(text, "t.json", scene);
    ASSERT_TRUE(r.ok) << r.error;
    SceneObject* first = scene.find("First");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->localPosition(), glm::vec3(4, 5, 6));
    EXPECT_NE(first->findChild("Child"), nullptr);
    auto* f = first->getComponent<SlFixture>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->count, 4);
    EXPECT_EQ(f->other.get(), scene.find("Later"));
}

// Loading accepts the text "x" for Hit's int parameter; the mismatch comes to light when the
// binding is invoked, and is logged then.
TEST_F(SceneLoaderTest, ABindingArgumentOfTheWrongKindIsLoggedWhenCalled) {
    const std::string text = R"({ "objects": [ { "id": "t", "name": "T", "components": [
        { "type": "SlTarget" },
        { "type": "SlFixture", "onClick": [ { "target": "#t", "op": "SlTarget.Hit", "args": ["x"] } ] } ] } ] })";
    Scene scene("t", -1);
    ASSERT_TRUE(SceneLoader::loadText(text, "t.json", scene).ok);
    // Cleared after loading, so whatever the log holds below was written by the call.
    Log::clear();
    invokeBindings(scene.find("T")->getComponent<SlFixture>()->onClick);
    // Must stop the test when it fails, because back() on an empty list is undefined. Arguments
    // are numbered from 1 in the message, so "x" is argument 1.
    ASSERT_FALSE(Log::lines().empty());
    EXPECT_NE(Log::lines().back().text.find("argument 1"), std::string::npos)
        << Log::lines().back().text;
}

// One row of the table below. The what text labels a failure, since the rows share a single test
// body.
struct BadFile {
    const char* what;
    const char* json;
    std::vector<std::string> mentions;  // each must appear in the message
};

TEST_F(SceneLoaderTest, RefusesABadFileWithOneMessageNamingFileObjectAndField) {
    const std::vector<BadFile> cases = {
        {"unknown type",
         R"({ "objects": [ { "name": "Bus", "components": [ { "type": "Nope" } ] } ] })",
         {"bad.json", "'Bus'", "type", "unknown component type Nope"}},
        {"unknown field",
         R"({ "objects": [ { "name": "Bus", "components": [ { "type": "SlFixture", "colour": 1 } ] } ] })",
         {"bad.json", "'Bus'", "SlFixture.colour", "unknown field"}},
        {"unknown reference",
         R"({ "objects": [ { "name": "Bus", "components": [ { "type": "SlFixture", "other": "#ghost" } ] } ] })",
         {"bad.json", "'Bus'", "SlFixture.other", "#ghost"}},
        {"wrong kind: text for a number",
         R"({ "objects": [ { "name": "Bus", "components": [ { "type": "SlFixture", "count": "three" } ] } ] })",
         {"bad.json", "'Bus'", "SlFixture.count", "expected an int"}},
        {"wrong kind: object for a component",
         R"({ "objects": [ { "id": "d", "name": "Door" },
                           { "name": "Bus", "components": [ { "type": "SlFixture", "target": "#d" } ] } ] })",
         {"bad.json", "'Bus'", "SlFixture.target", "SlTarget"}},
        {"wrong kind: bad vector",
         R"({ "objects": [ { "name": "Bus", "components": [ { "type": "SlFixture", "offset": [1, 2] } ] } ] })",
         {"bad.json", "'Bus'", "SlFixture.offset", "vector of 3"}},
        {"wrong kind: unknown enumeration name",
         R"({ "objects": [ { "name": "Bus", "components": [ { "type": "SlFixture", "mood": "Angry" } ] } ] })",
         {"bad.json", "'Bus'", "SlFixture.mood", "Angry"}},
        {"duplicate id",
         R"({ "objects": [ { "id": "a", "name": "One" }, { "id": "a", "name": "Two" } ] })",
         {"bad.json", "Two", "id", "duplicate id #a"}},
        {"object field of the wrong kind",
         R"({ "objects": [ { "name": "Bus", "position": "here" } ] })",
         {"bad.json", "'Bus'", "position", "vector of 3"}},
        {"unknown object field",
         R"({ "objects": [ { "name": "Bus", "colour": 1 } ] })",
         {"bad.json", "'Bus'", "colour"}},
        {"binding to a missing operation",
         R"({ "objects": [ { "id": "t", "name": "T", "components": [ { "type": "SlTarget" },
              { "type": "SlFixture", "onClick": [ { "target": "#t", "op": "SlTarget.Miss" } ] } ] } ] })",
         {"bad.json", "'T'", "SlFixture.onClick", "Miss"}},
        {"binding to an object without the type",
         R"({ "objects": [ { "id": "t", "name": "T" }, { "name": "B", "components": [
              { "type": "SlFixture", "onClick": [ { "target": "#t", "op": "SlTarget.Hit" } ] } ] } ] })",
         {"bad.json", "'B'", "SlFixture.onClick", "no SlTarget"}},
        {"broken JSON",
         "{ \"objects\": [\n  { \"name\": \"Bus\" },\n  { \"name\": \n] }",
         {"bad.json:4:", "broken JSON"}},
        {"number too large for a double",
         R"({ "objects": [ { "name": "Bus", "position": [1e999, 0, 0] } ] })",
         {"bad.json", "broken JSON"}},
        {"not an object at the top", "[1, 2]", {"bad.json", "one JSON object"}},
        {"broken JSON after a fault in the scene",
         "{ \"objects\": [ { \"name\": \"Bus\", \"components\": [ { \"type\": \"Nope\" } ] } ],\n  "
         "oops }",
         {"bad.json:2:", "broken JSON"}},
        {"a whole number too large for 64 bits in an int field",
         R"({ "objects": [ { "name": "Bus", "components": [ { "type": "SlFixture", "count": 1e300 } ] } ] })",
         {"bad.json", "'Bus'", "SlFixture.count", "integer out of range"}},
        {"a whole number too large for 64 bits in an enumeration field",
         R"({ "objects": [ { "name": "Bus", "components": [ { "type": "SlFixture", "mood": -1e300 } ] } ] })",
         {"bad.json", "'Bus'", "SlFixture.mood", "enumeration"}},
        {"what the type's own check refuses once every field is set",
         R"({ "objects": [ { "name": "Bus", "components": [ { "type": "SlRange", "hi": -1 } ] } ] })",
         {"bad.json", "'Bus'", "SlRange.hi", "hi is below lo"}},
        {"a reference checked after the object it names is read",
         R"({ "objects": [ { "name": "Bus", "components": [ { "type": "SlRange", "aim": "#later" } ] },
                           { "id": "later", "name": "Later" } ] })",
         {"bad.json", "'Bus'", "SlRange.aim", "aims at no target"}},
        {"a repeated key judged by its last value",
         R"({ "objects": [ { "name": "Bus", "position": [1, 2, 3], "position": "here" } ] })",
         {"bad.json", "'Bus'", "position", "vector of 3"}},
    };
    for (const BadFile& c : cases) {
        // A new scene per row, so the emptiness checks below speak for that row alone. Several
        // rows put a valid object before or around the fault, which would show up here if it were
        // left behind.
        Scene scene("t", -1);
        SceneLoadResult r = SceneLoader::loadText(c.json, "bad.json", scene);
        EXPECT_FALSE(r.ok) << c.what;
        // Looks for fragments instead of comparing the whole message, so wording around them may
        // change without breaking the row.
        for (const std::string& m : c.mentions)
            EXPECT_NE(r.error.find(m), std::string::npos)
                << c.what << ": \"" << m << "\" missing in: " << r.error;
        EXPECT_TRUE(scene.roots().empty()) << c.what << ": a refused file leaves the scene empty";
        EXPECT_TRUE(scene.components().empty()) << c.what;
    }
}

// Joins n copies with commas and none in front of the first: "0" three times gives "0,0,0".
// Reserving item plus one comma per copy avoids regrowing the string for the very large counts
// used below.
std::string repeated(const std::string& item, size_t n) {
    std::string s;
    s.reserve((item.size() + 1) * n);
    for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + item;
    return s;
}

// `depth` objects, each the only child of the one before.
std::string nestedObjects(int depth) {
    std::string s = R"({ "objects": [ )";
    // Opens an object and its children list at each step, and the loop after it closes them in the
    // same number. Names count from 0, so 64 levels run from N0 to N63, and the innermost object
    // has an empty children list.
    for (int i = 0; i < depth; ++i)
        s += R"({ "name": "N)" + std::to_string(i) + R"(", "children": [ )";
    for (int i = 0; i < depth; ++i) s += "] }";
    return s + " ] }";
}

// A component field whose value is `depth` lists, each inside the one before.
std::string nestedLists(const std::string& field, int depth, const std::string& inner = "") {
    // With field "stops" and depth 2 the value is [[]]; inner, if given, goes inside the innermost
    // list.
    return R"({ "objects": [ { "name": "Bus", "components": [ { "type": "SlFixture", ")" + field +
           R"(": )" + std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']') +
           " } ] } ] }";
}

// Object creation and value conversion recurse; a file nested deeper than the
// stated limits is refused with the usual message instead of running out of
// stack, and one with more objects or components than allowed instead of
// taking gigabytes.
TEST_F(SceneLoaderTest, NestingAndCountsBeyondTheLimitsAreRefusedNamingTheLimit) {
    // The inputs are sized from the loader's constants, but the expected messages spell out
    // numbers such as 64 and 16. Changing a limit means changing those strings too.
    const int objects = SceneLoader::kMaxObjectDepth, lists = SceneLoader::kMaxListDepth;
    struct Case {
        const char* what;
        std::string json;
        std::vector<std::string> mentions;  // empty: the file loads
    };
    // Left open after "args": so the row that uses it can append its own nested lists and then
    // close the binding.
    const std::string binding = R"({ "target": "#t", "op": "SlTarget.Hit", "args": )";
    // N63 is the 64th object, so its children are the first to be refused however deep the rest
    // goes. The row for values has exactly kMaxValues zeros and relies on the list and object
    // around them counting too. The component row makes about 400,000 values, an object and a
    // string for each of 200,001 components, which stays below the limit of 1,000,000 and lets the
    // component limit answer first.
    const std::vector<Case> cases = {
        {"objects 30,000 deep",
         nestedObjects(30000),
         {"bad.json", "object 'N63'", "field 'children'", "limit of 64 levels"}},
        {"objects one level past the limit",
         nestedObjects(objects + 1),
         {"object 'N63'", "children", "64"}},
        {"objects at the limit", nestedObjects(objects), {}},
        {"lists 20,000 deep in a list field",
         nestedLists("stops", 20000),
         {"bad.json", "'Bus'", "SlFixture.stops", "limit of 16 levels"}},
        {"lists one level past the limit",
         nestedLists("stops", lists + 1),
         {"SlFixture.stops", "16"}},
        {"lists 20,000 deep in a binding's arguments",
         R"({ "objects": [ { "id": "t", "name": "T", "components": [ { "type": "SlTarget" } ] },
            { "name": "Bus", "components": [ { "type": "SlFixture", "onClick": [ )" +
             binding + std::string(20000, '[') + std::string(20000, ']') + " } ] } ] } ] }",
         {"'Bus'", "SlFixture.onClick", "16"}},
        {"one object more than the limit",
         R"({ "objects": [ )" + repeated("{}", SceneLoader::kMaxObjects + 1) + " ] }",
         {"bad.json", "more than the limit of 100000 objects"}},
        {"more values than the limit, even in a comment",
         R"({ "comment": [ )" + repeated("0", SceneLoader::kMaxValues) + " ] }",
         {"bad.json", "more than the limit of 1000000 values"}},
        {"one component more than the limit",
         R"({ "objects": [ { "name": "Fence", "components": [ )" +
             repeated(R"({ "type": "SlTarget" })", SceneLoader::kMaxComponents + 1) + " ] } ] }",
         {"bad.json", "'Fence'", "components", "more than the limit of 200000 components"}},
        {"a comment nested 100,000 deep is never converted",
         R"({ "comment": )" + std::string(100000, '[') + std::string(100000, ']') +
             R"(, "objects": [] })",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene("t", -1);
        const SceneLoadResult r = SceneLoader::loadText(c.json, "bad.json", scene);
        // A row without mentions must load and one with mentions must be refused, so this one
        // comparison covers both kinds.
        EXPECT_EQ(r.ok, c.mentions.empty()) << r.error;
        for (const std::string& m : c.mentions)
            EXPECT_NE(r.error.find(m), std::string::npos)
                << "\"" << m << "\" missing in " << r.error;
        if (!r.ok) {
            EXPECT_TRUE(scene.roots().empty());
        }
    }
    // Loading without an error doesn't show that the levels were built, so the deepest permitted
    // file is loaded again and its objects are counted.
    Scene deepest("t", -1);
    ASSERT_TRUE(SceneLoader::loadText(nestedObjects(objects), "deep.json", deepest).ok);
    const SceneObject* o = deepest.roots().front();
    // Starts at 1 for the root, and each step down to a child adds one: 64 nested objects take 63
    // steps and give 64.
    int depth = 1;
    for (; o->childCount() > 0; ++depth) o = o->children().front();
    EXPECT_EQ(depth, objects);
}

// Adds a directory of its own to each test, for cases that need real files and pipes on disk.
class SceneFileTest : public SceneLoaderTest {
protected:
    void SetUp() override {
        // The override replaces the base version, so without this call the log echo would not be
        // switched off here.
        SceneLoaderTest::SetUp();
        // Has to be a writable array: mkdtemp replaces the trailing X characters in place, and the
        // result is the path kept in dir_.
        char tmpl[] = "/tmp/busline-scene-file-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

// The size and the kind of file are judged on the open file, before anything is
// read: /dev/zero used to be read until the kernel killed the game.
TEST_F(SceneFileTest, OnlyARegularFileWithinTheLimitIsRead) {
    const auto fifo = dir_ / "fifo.json";
    // Nothing ever writes to this pipe. A plain blocking open for reading would wait for a writer,
    // so a loader that did that would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto huge = dir_ / "huge.json";
    const auto atLimit = dir_ / "at-limit.json";
    for (auto [path, size] : {std::pair{huge, SceneLoader::kMaxFileBytes + 1},
                              std::pair{atLimit, SceneLoader::kMaxFileBytes}}) {
        // Creates the file first, since resize_file works on an existing one.
        std::ofstream(path).close();
        std::filesystem::resize_file(path, size);  // sparse: no disk is used
    }
    struct Case {
        std::string path;
        std::vector<std::string> mentions;
    };
    const std::vector<Case> cases = {
        {"/dev/zero", {"/dev/zero: the scene file is a device, not a regular file"}},
        {dir_.string(), {": the scene file is a folder, not a regular file"}},
        {fifo.string(), {"fifo.json: the scene file is a pipe, not a regular file"}},
        {huge.string(),
         {"huge.json: the scene file is " + std::to_string(SceneLoader::kMaxFileBytes + 1) +
          " bytes, more than the limit of 8 MiB"}},
        {(dir_ / "missing.json").string(), {"missing.json: cannot read the scene file"}},
        {atLimit.string(), {"at-limit.json:1: broken JSON"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Scene scene("t", -1);
        const SceneLoadResult r = SceneLoader::loadFile(c.path, scene);
        EXPECT_FALSE(r.ok);
        for (const std::string& m : c.mentions)
            EXPECT_NE(r.error.find(m), std::string::npos)
                << "\"" << m << "\" missing in " << r.error;
    }
}

// A refused file still replaces the scene: the new one takes the requested name and has no
// objects, while the reason stays available from sceneError().
TEST_F(SceneLoaderTest, TheEngineKeepsRunningOnAnEmptySceneWhenAFileIsRefused) {
    Log::clear();
    EXPECT_FALSE(engine_.loadFile("/nonexistent/scene.json", "Broken", 7));
    EXPECT_NE(engine_.sceneError().find("/nonexistent/scene.json"), std::string::npos);
    EXPECT_EQ(engine_.scene().name(), "Broken");
    EXPECT_TRUE(engine_.scene().roots().empty());
    // No expectation follows; the test passes if a frame on the empty scene runs to its end.
    engine_.frame();
}

}  // namespace
}  // namespace busline
