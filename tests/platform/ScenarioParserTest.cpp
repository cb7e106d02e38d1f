// Scenario scripts: the parser, path resolution in-process, and the runner as
// the game binary runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ScenarioParser.h"
#include "app/ScenarioRunner.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/ScenarioHooks.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"

namespace busline {

namespace {

// The order matters: a script sets the light by the name Green and then compares it with 1, the
// value of the second enumerator.
enum class ScLight { Red, Green };

// A component that exists to be driven by scripts. It has a field of each kind the scripts set
// (number, enum, object reference, list), a counter they may read but not write, and operations
// they can call.
class ScBus : public Component {
public:
    static void reflect(TypeBuilder<ScBus>& type);

    int passengers = 0;
    float speed = 0;
    ScLight light = ScLight::Red;
    Ref<SceneObject> stop;
    std::vector<Ref<SceneObject>> stops;
    int ticks = 0;
    void Board(int n) { passengers += n; }
    // Writes its argument to the log, where a script can check with expect log that a quoted
    // string arrived whole.
    void Named(const std::string& s) { Log::info("named " + s); }

protected:
    // Counts updates, so a script can tell how many frames have really run.
    void update() override { ++ticks; }
};

}  // namespace
}  // namespace busline

// The names are listed in the order of the enumerators, which ties Red to 0 and Green to 1.
BUSLINE_ENUM_NAMES(busline::ScLight, "Red", "Green");

namespace busline {

// Scripts reach members by the names registered here. Leaving ticks read-only is what makes a set
// on it fail with a message of its own.
BUSLINE_REGISTER(ScBus) {
    type.field(BUSLINE_MEMBER(passengers))
        .field(BUSLINE_MEMBER(speed))
        .field(BUSLINE_MEMBER(light))
        .field(BUSLINE_MEMBER(stop))
        .field(BUSLINE_MEMBER(stops))
        .readOnly(BUSLINE_MEMBER(ticks))
        .op(BUSLINE_MEMBER(Board))
        .op(BUSLINE_MEMBER(Named));
}

namespace {

// ---- parser -------------------------------------------------------------------

TEST(ScenarioParser, TokenizesValuesStringsVectorsAndComments) {
    std::vector<ScenarioToken> t;
    // An empty return value means success; otherwise it is the reason. The trailing comment yields
    // no token, so three are left.
    ASSERT_EQ(tokenizeScenarioLine(R"(set @"Bus Stop".Text.text "say \"hi\" \\ ok" # trailing)", t),
              "");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1].kind, TokenKind::Word);
    // A word keeps its quotes, because the path parser needs them to tell a name with a space from
    // a separator. A string token has its quotes and escapes already undone.
    EXPECT_EQ(t[1].text, R"(@"Bus Stop".Text.text)");
    EXPECT_EQ(t[2].kind, TokenKind::String);
    EXPECT_EQ(t[2].text, R"(say "hi" \ ok)");

    ASSERT_EQ(tokenizeScenarioLine("x -3 2.5 .5 true none [1, -2.5, 3e2] ==", t), "");
    // The same vector is used again without clearing. Exactly eight tokens shows that the
    // tokenizer replaces old contents rather than adding to them.
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t[1].kind, TokenKind::Int);
    EXPECT_EQ(t[2].kind, TokenKind::Float);
    EXPECT_EQ(t[3].kind, TokenKind::Float);
    EXPECT_EQ(t[4].kind, TokenKind::Bool);
    EXPECT_EQ(t[5].kind, TokenKind::None);
    ASSERT_EQ(t[6].kind, TokenKind::Vector);
    // Numbers inside a vector take the same forms as outside, so 3e2 reads as 300.
    EXPECT_EQ(*t[6].value.asVector(), (std::vector<double>{1, -2.5, 300}));
    // An operator has no kind of its own and arrives as a plain word.
    EXPECT_EQ(t[7].kind, TokenKind::Word);
}

TEST(ScenarioParser, MalformedLinesAreReportedWithTheirNumberAndReason) {
    struct Case {
        std::string line;
        const char* reason;  // part of the message
    };
    // Seven bytes, then two more per argument until the line is just over the limit. At the 4 KiB
    // named in the message, that is 7 + 2 * 2045 = 4097 bytes.
    std::string manyTokens = "set X.y";
    while (manyTokens.size() <= kMaxScenarioLineBytes) manyTokens += " 1";
    const std::vector<Case> cases = {
        {"set X.y \"open", "unterminated string"},
        {manyTokens,
         "bytes, more than the limit of 4 KiB"},  // not tokenized: once millions of tokens
        {"set X.y \"a\\n\"", "bad escape"},
        {"set X.y \"a\"b", "after a closing quote"},
        {"object A [1, x, 3]", "bad vector"},
        {"object A [1, 2", "missing ]"},
        {"object A [1, 2]", "position"},
        {"object A []", "bad vector"},
        {"frames 1.5", "whole number"},
        {"frames -1", "frame count"},
        {"wait soon", "number"},
        {"dt 0", "frame duration"},
        {"seed", "usage: seed"},
        {"store float k 1", "usage: store"},
        {"store int k x", "integer"},
        {"teleport @Bus", "unknown command teleport"},
        {"12 frames", "starts with a command"},
        {"expect Bus.speed", "comparison"},
        {"expect Bus.speed ~= 3", "TOLERANCE"},
        {"expect Bus.speed ~= 3 x", "tolerance"},
        {"expect Bus.speed == 3 4", "usage"},
        {"expect log missing-quotes", "usage: expect log"},
        {"expect store k", "usage: expect store"},
        {"set Bus..speed 1", "bad path"},
        {"set Bus[x] 1", "index"},
        {"set 3Bus 1", "bad number"},
        {"set -Bus 1", "bad path"},
        {"let name Bus", "variable"},
        {"call Bus[0]", "PATH.Operation"},
        {"add @Bus 3", "type name"},
        {"frames 99999999999999999999999", "bad number"},
    };
    // The bad line comes fourth, after a comment, a blank line and a valid command. The reported
    // number is right only if skipped lines are counted too.
    for (const Case& c : cases) {
        const std::string text = "# header\n\nframes 1\n" + c.line + "\n";
        ScenarioScript s = parseScenario(text);
        // Exactly one error: the valid command above adds none, and one bad line is not reported
        // twice.
        ASSERT_EQ(s.errors.size(), 1u) << c.line;
        EXPECT_EQ(s.errors[0].line, 4) << c.line;
        EXPECT_NE(s.errors[0].reason.find(c.reason), std::string::npos)
            << c.line << ": \"" << c.reason << "\" not in: " << s.errors[0].reason;
        if (s.errors.empty()) continue;
    }
}

TEST(ScenarioParser, AcceptsEveryFormOfTheContract) {
    const char* text = R"SC(
store int coins 5
store string "player name" "Ann"
device memory 2048
seed 3
dt 0.02
ads manual
ads deliver show-complete Rewarded completed
scene MainMenu
scene 2
scene empty
object Bus [0, 0, 1.5]
object "Bus Stop"
add @Bus Text
append GameManager.PickPooints @Stop
clear GameManager.PickPooints
let $bus GameManager.Bus
frames 10
wait 1.5
call MainMenu.Modeno 1
call GameManager.OpenDoor
set @Bus.position [1, 2, 3]
press ProfileSystem.nameNextButton
type @Name.InputField "Ann"
submit @Name
slide @Volume.Slider 0.5
enter @Bus @Zone
leave @Bus @Zone
drive throttle 1 steer -0.5 brake 0
expect GameManager.PickPooints[2].active == true
expect $bus.position ~= [1, 2, 3] 0.01
expect Coin_Counter.coinText.Text.text != "0"
expect ProfileSystem.genderOptions[1].children[0].active == false
expect @tag:Player.exists == true
expect @Canvas/Panel/Title.Text.text == "x"
expect time.scale >= 0
expect store coins == 5
expect store coins absent
expect log "Scene loaded: MainMenu"
expect logstart "Scene"
expect nolog "error"
expect adcalls "ShowBanner(0); HideBanner(0)"
expect sdkcalls ""
expect urls ""
expect quit
)SC";
    ScenarioScript s = parseScenario(text);
    // Each error becomes a failure of its own, so one run shows every form that was rejected.
    for (auto& e : s.errors) ADD_FAILURE() << "line " << e.line << ": " << e.reason;
    size_t commands = 0;
    // Counts the newlines that are followed by text. The one opening the raw string counts for the
    // first command, and the last is followed by the terminator and does not. A comment line added
    // to the script would be counted as a command and break the comparison.
    for (const char* p = text; *p; ++p) commands += *p == '\n' && p[1] && p[1] != '\n';
    EXPECT_EQ(s.lines.size(), commands);
}

TEST(ScenarioParser, ExtensionCommandsAreKnownOnlyWhenRegistered) {
    EXPECT_EQ(parseScenario("autopilot on\n").errors.size(), 0u)
        << "a command of the contract's family";
    EXPECT_EQ(parseScenario("weather rain\n").errors.size(), 1u);
    // The predicate gets the command word alone. The parser asks it about words it does not know
    // itself, so the same line passes once the word is claimed.
    auto known = [](const std::string& w) { return w == "weather"; };
    EXPECT_EQ(parseScenario("weather rain\n", known).errors.size(), 0u);
}

TEST(ScenarioParser, PathsSplitIntoRootAndSteps) {
    PathExpr p;
    // The PathExpr is reused for each parse below, so every successful call has to overwrite what
    // the last one left.
    ASSERT_EQ(parsePath("GameManager.PickPooints[2].active", p), "");
    EXPECT_EQ(p.root, PathExpr::Type);
    EXPECT_EQ(p.name, "GameManager");
    // The index is a step of its own: PickPooints, then [2], then active.
    ASSERT_EQ(p.steps.size(), 3u);
    EXPECT_EQ(p.steps[1].kind, PathStep::Index);
    EXPECT_EQ(p.steps[1].index, 2);
    ASSERT_EQ(parsePath(R"P(@Canvas/"Panel (1)"/Title.Text)P", p), "");
    EXPECT_EQ(p.root, PathExpr::Object);
    // Slashes separate the objects and the first dot outside quotes ends the object path, so Text
    // becomes a step. The quotes around the middle name are removed.
    EXPECT_EQ(p.objectPath, (std::vector<std::string>{"Canvas", "Panel (1)", "Title"}));
    ASSERT_EQ(parsePath("@tag:Player.position", p), "");
    EXPECT_EQ(p.root, PathExpr::Tag);
    EXPECT_EQ(p.name, "Player");
    ASSERT_EQ(parsePath("$bus.children[0]", p), "");
    EXPECT_EQ(p.root, PathExpr::Variable);
    // Each of these stops short of a name or an index, or has a negative index, a stray blank or a
    // missing root.
    for (const char* bad :
         {"", "@", "@A/", "$", "A.", "A[", "A[1", "A[-1]", "A.b c", "@tag:", ".x"})
        EXPECT_NE(parsePath(bad, p), "") << bad;
}

// ---- the runner, in this process ----------------------------------------------

class ScenarioRun : public ::testing::Test {
protected:
    // Gives each test an engine and a settings store of its own. The store is made current before
    // the engine is built, so the engine never runs against the store of an earlier test.
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        // Process id and test name together keep test processes that run side by side out of each
        // other's folder.
        dir_ = std::filesystem::temp_directory_path() /
               ("busline-scenario-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so leftovers from an aborted run are removed first.
        std::filesystem::remove_all(dir_);
        store_ = std::make_unique<SettingsStore>(dir_.string());
        SettingsStore::setCurrent(store_.get());
        engine_ = std::make_unique<Engine>();
        registerScenarioGlobals();
    }
    // Takes things down in reverse: the engine goes while the store is still there, and the global
    // pointer is cleared before the store it points to is freed.
    void TearDown() override {
        engine_.reset();
        SettingsStore::setCurrent(nullptr);
        store_.reset();
        std::filesystem::remove_all(dir_);
    }
    // Runs the script; returns the failures.
    std::vector<std::string> run(const std::string& text) {
        // The callback holds this local by reference, which works because the runner is gone
        // before the function returns.
        std::vector<std::string> failures;
        ScenarioRunner runner(*engine_, "t.scenario",
                              [&](const std::string& f) { failures.push_back(f); });
        // Passing the predicate lets commands registered through ScenarioHooks get past the
        // parser. The engine lives as long as the test, not just for one call.
        runner.run(parseScenario(text, isRegisteredScenarioCommand));
        return failures;
    }
    std::filesystem::path dir_;
    // Declared before the engine, so that it is also destroyed after it.
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<Engine> engine_;
};

TEST_F(ScenarioRun, ResolvesFieldsPseudoFieldsAndVariables) {
    // The variable $old holds the object found when let ran, not the path, so it still names Stop
    // after the field is pointed at Door. Through a component, active belongs to the object and
    // enabled to the component itself, which is why hiding the bus leaves ScBus.enabled true. The
    // comparison with 0.3 has to allow for speed being a float, and a stored 12 equals both the
    // number and the text "12".
    const auto failures = run(R"SC(scene empty
object Bus [1, 0, 0]
object Stop [0, 0, 5]
object Door
add @Bus ScBus
set ScBus.stop @Stop
set ScBus.light Green
expect ScBus.light == 1
expect ScBus.stop == @Stop
expect ScBus.stop.position == [0, 0, 5]
expect ScBus.stop.name == "Stop"
let $old ScBus.stop
set ScBus.stop @Door
expect $old.name == "Stop"
expect ScBus.ScBus.passengers == 0
expect @Bus.ScBus.enabled == true
expect ScBus.active == true
set ScBus.active false
expect @Bus.active == false
expect ScBus.enabled == true
set @Bus.active true
append ScBus.stops @Stop
append ScBus.stops $old
append ScBus.stops @Door
expect ScBus.stops.count == 3
expect ScBus.stops[2].name == "Door"
set ScBus.stops[2] @Bus
expect ScBus.stops[2] == @Bus
clear ScBus.stops
expect ScBus.stops.count == 0
call ScBus.Board 3
call @Bus.Board 2
expect ScBus.passengers == 5
call ScBus.Named "Ann Lee"
expect log "named Ann Lee"
frames 4
expect ScBus.ticks == 4
expect ScBus.speed == 0
set ScBus.speed 0.3
expect ScBus.speed == 0.3
expect ScBus.speed ~= 0.31 0.02
expect ScBus.speed < 1
store int cash 12
expect store cash >= 10
expect store cash == "12"
expect store nothing absent
)SC");
    for (auto& f : failures) ADD_FAILURE() << f;
}

TEST_F(ScenarioRun, ExistsIsFalseThroughMissingObjectsAndOtherFieldsAreErrors) {
    const auto failures = run(R"SC(scene empty
object Bus
object Stop
add @Bus ScBus
set ScBus.stop @Stop
let $stop @Stop
expect ScBus.stop.exists == true
set ScBus.stop none
expect ScBus.stop.exists == false
expect ScBus.stop == none
expect @Nobody.exists == false
expect @Nobody.Text.exists == false
expect $stop.exists == true
expect ScBus[1].exists == false
expect ScBus.stop.name == "Stop"
expect @Nobody.position == [0, 0, 0]
)SC");
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0],
              "t.scenario:15: expected ScBus.stop.name == \"Stop\", got error: ScBus.stop is none");
    EXPECT_EQ(
        failures[1],
        "t.scenario:16: expected @Nobody.position == [0, 0, 0], got error: no object @Nobody");
}

TEST_F(ScenarioRun, LinesFailWithTheirReason) {
    const auto failures = run(R"SC(scene empty
object Bus
object Bus
add @Bus ScBus
object Solo
add @Solo ScBus
add @Solo ScBus
expect ScBus.passengers == 0
set ScBus[0].ticks 3
set ScBus[0].nonsense 3
set ScBus[0].passengers "many"
call ScBus[0].Board
call ScBus[0].Fly
add @Solo NoSuchType
expect ScBus[0].passengers == 1
scene NoSuchScene
press @Solo
expect log "never written"
expect time.scale == 1
set time.scale 0.5
expect time.now < 0
)SC");
    // The first ten failures in script order, compared word for word.
    const std::vector<std::string> expected = {
        "t.scenario:4: add @Bus ScBus: the name @Bus is ambiguous: 2 objects",
        "t.scenario:8: expected ScBus.passengers == 0, got error: 2 live ScBus components; use "
        "ScBus[i]",
        "t.scenario:9: set ScBus[0].ticks 3: the field ScBus.ticks is read-only",
        "t.scenario:10: set ScBus[0].nonsense 3: ScBus has no field nonsense",
        "t.scenario:11: set ScBus[0].passengers \"many\": ScBus.passengers: expected an int, got "
        "\"many\"",
        "t.scenario:12: call ScBus[0].Board: ScBus.Board: takes 1 argument(s), got 0",
        "t.scenario:13: call ScBus[0].Fly: ScBus has no operation Fly",
        "t.scenario:14: add @Solo NoSuchType: unknown component type NoSuchType",
        "t.scenario:15: expected ScBus[0].passengers == 1, got 0",
        "t.scenario:16: scene NoSuchScene: no scene named NoSuchScene in the build list",
    };
    // Beyond these ten come press, the log check and the time check, which makes at least 13.
    ASSERT_GE(failures.size(), expected.size() + 3);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(failures[i], expected[i]);
    // `press` belongs to the widgets; with them linked in it fails for want of a Button.
    bool logChecked = false;
    // Found by its beginning rather than by position or full text, since what follows "got" is not
    // fixed here.
    for (const std::string& f : failures)
        logChecked =
            logChecked || f.rfind("t.scenario:18: expected log \"never written\", got", 0) == 0;
    EXPECT_TRUE(logChecked);
    // The script runs no frames, so the clock still reads 0.
    EXPECT_EQ(failures.back(), "t.scenario:21: expected time.now < 0, got 0");
}

TEST_F(ScenarioRun, HookedCommandsAndGlobalsGetResolvedArguments) {
    std::vector<std::string> seen;
    double volume = 1;
    // A global is a getter and a setter. The setter returns the reason for a failure, or an empty
    // string when the value was taken.
    ScenarioHooks::addGlobal(
        "test.volume", [&] { return Value(volume); },
        [&](const Value& v) -> std::string {
            if (!v.toDouble(volume)) return "expected a number";
            return {};
        });
    // Arguments arrive resolved. One that cannot be resolved does not fail the line by itself; it
    // comes with its error filled in, and the handler decides.
    ScenarioHooks::addCommand("testcmd", [&](const ScenarioCall& call) -> std::string {
        for (const ScenarioArg& a : call.args)
            seen.push_back(a.text + "=" +
                           (a.error.empty() ? a.value.toString() : "error:" + a.error));
        // Each call runs two frames, and the script makes three calls, hence the 6 ticks it
        // expects. The call that fails has run its frames by then.
        call.runFrames(2);
        return call.args.size() > 4 ? "too many" : "";
    });
    // A name beginning with expect registers a new kind of check. An empty result passes; other
    // text is what the failure prints after "got".
    ScenarioHooks::addCommand("expect testcalls", [&](const ScenarioCall& call) -> std::string {
        return call.args[0].text == "A()" ? "" : "\"A()\"";
    });
    const auto failures = run(R"SC(scene empty
object Bus
add @Bus ScBus
testcmd @Bus throttle 0.5 "text"
testcmd @Ghost
testcmd 1 2 3 4 5
set test.volume 0.25
expect test.volume == 0.25
expect testcalls "A()"
expect testcalls "B()"
expect ScBus.ticks == 6
)SC");
    // The handlers hold this test's locals.
    ScenarioHooks::addGlobal("test.volume", nullptr);
    // Registering a null handler removes the command.
    ScenarioHooks::addCommand("testcmd", nullptr);
    ScenarioHooks::addCommand("expect testcalls", nullptr);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0], "t.scenario:6: testcmd 1 2 3 4 5: too many");
    EXPECT_EQ(failures[1], "t.scenario:10: expected testcalls \"B()\", got \"A()\"");
    // Four arguments from the first call and one from the second; the third call adds more that
    // are not checked.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen[0], "@Bus=@Bus");
    // A bare word that names nothing special reaches the handler as a string, printed with quotes.
    EXPECT_EQ(seen[1], "throttle=\"throttle\"");
    EXPECT_EQ(seen[2], "0.5=0.5");
    EXPECT_EQ(seen[3], "text=\"text\"");
    EXPECT_EQ(seen[4], "@Ghost=error:no object @Ghost");
    EXPECT_DOUBLE_EQ(volume, 0.25);
}

// ---- the runner as the game binary runs it --------------------------------------

struct RunResult {
    // Stays -1 when the process could not be started or did not exit normally, so it cannot be
    // mistaken for the exit codes 0, 1 and 2 tested below.
    int exitCode = -1;
    std::string output;
};

RunResult runBinary(const std::string& args) {
    RunResult r;
    // The arguments go through a shell as they are, so a path with a space would need quoting by
    // the caller. Standard error joins standard output because the tests search both as one text.
    const std::string cmd = std::string(BUSLINE_BINARY) + " scenario " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    // pclose waits for the process and returns a wait status, not the exit code. A process ended
    // by a signal has no exit code and is reported as -1.
    const int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class ScenarioBinary : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("busline-scenario-bin-" + std::to_string(getpid()) + "-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Creates a script in the test's folder and returns its path, ready for the command line. The
    // stream is a temporary, closed at the end of its statement, so the file is complete before
    // the binary opens it.
    std::string write(const std::string& name, const std::string& text) {
        const auto path = dir_ / name;
        std::ofstream(path) << text;
        return path.string();
    }
    std::filesystem::path dir_;
};

TEST_F(ScenarioBinary, CountsFilesPrintsFailuresAndExitsNonZeroOnlyOnFailure) {
    const std::string good = write(
        "good.scenario", "scene empty\nobject A [1, 2, 3]\nexpect @A.position == [1, 2, 3]\n");
    const std::string bad =
        write("bad.scenario",
              "scene empty\nobject A\nexpect @A.name == \"B\"\nexpect @A.childCount == 0\n"
              "frames nope\n");
    RunResult ok = runBinary(good);
    EXPECT_EQ(ok.exitCode, 0) << ok.output;
    EXPECT_NE(ok.output.find("1 passed, 0 failed"), std::string::npos) << ok.output;

    // Three files in one run: the good one passes, the malformed one fails at its fifth line and
    // the missing one cannot be read. That gives 1 passed and 2 failed, and a single failure is
    // enough for exit code 1.
    RunResult both = runBinary(good + " " + bad + " " + (dir_ / "missing.scenario").string());
    EXPECT_EQ(both.exitCode, 1);
    EXPECT_NE(both.output.find(bad + ":5: malformed line: expected a frame count"),
              std::string::npos)
        << both.output;
    EXPECT_NE(both.output.find("missing.scenario:0: cannot read"), std::string::npos)
        << both.output;
    EXPECT_NE(both.output.find("1 passed, 2 failed"), std::string::npos) << both.output;

    const std::string failing =
        write("failing.scenario", "scene 0\nscene empty\nobject A\nexpect @A.name == \"B\"\n");
    RunResult f = runBinary(failing);
    EXPECT_EQ(f.exitCode, 1);
    EXPECT_NE(f.output.find(failing + ":4: expected @A.name == \"B\", got \"A\""),
              std::string::npos)
        << f.output;
    EXPECT_NE(f.output.find("last"), std::string::npos)
        << "the log's tail follows a failed file: " << f.output;
}

// A folder or /dev/null used to report "1 passed", a pipe blocked the runner for
// ever and /dev/zero was read until memory ran out: only a regular file within
// the limit that holds a check can pass.
TEST_F(ScenarioBinary, OnlyARegularFileWithChecksCanPass) {
    // Nothing ever writes to this pipe, so a plain open for reading would wait without end. The
    // runner has to look at the kind of file before opening it.
    const std::string fifo = (dir_ / "fifo.scenario").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = write("huge.scenario", "");
    // Growing the empty file avoids writing a megabyte of text. One byte over the limit gives the
    // 1048577 in the expected message.
    std::filesystem::resize_file(huge, kMaxScenarioBytes + 1);
    struct Case {
        std::string file;
        std::string message;
    };
    // The small files are written while this list is built, so they exist before the binary
    // starts.
    const std::vector<Case> cases = {
        {dir_.string(), ":0: the scenario file is a folder, not a regular file"},
        {"/dev/null", "/dev/null:0: the scenario file is a device, not a regular file"},
        {"/dev/zero", "/dev/zero:0: the scenario file is a device, not a regular file"},
        {fifo, "fifo.scenario:0: the scenario file is a pipe, not a regular file"},
        {huge, "huge.scenario:0: the scenario file is 1048577 bytes, more than the limit of 1 MiB"},
        {write("empty.scenario", ""), "empty.scenario:0: the file holds no checks"},
        {write("comments.scenario", "# nothing but words\n\n"),
         "comments.scenario:0: the file holds no checks"},
        {write("unchecked.scenario", "scene empty\nframes 3\n"),
         "unchecked.scenario:0: the file holds no checks"},
    };
    // All eight go to one process, which shows that a rejected file does not keep the following
    // ones from being looked at.
    std::string files;
    for (const Case& c : cases) files += " " + c.file;
    const RunResult r = runBinary(files);
    EXPECT_EQ(r.exitCode, 1);
    for (const Case& c : cases)
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.message << "\n" << r.output;
    EXPECT_NE(r.output.find("0 passed, 8 failed"), std::string::npos) << r.output;
}

TEST_F(ScenarioBinary, EachFileStartsFreshUnlessADataDirIsGiven) {
    const std::string writeStore =
        write("w.scenario", "expect store coins absent\nstore int coins 7\n");
    const std::string readStore = write("r.scenario", "expect store coins == 7\n");
    // The same file twice: it expects no coins and then stores 7. The second round passes only if
    // it does not see what the first one stored.
    RunResult fresh = runBinary(writeStore + " " + writeStore);
    EXPECT_EQ(fresh.exitCode, 0) << fresh.output;
    const std::string data = (dir_ / "data").string();
    // With a data folder the value outlives the process, and the next run reads the 7 back.
    // Without the folder the same check fails at the end.
    EXPECT_EQ(runBinary("--data-dir " + data + " " + writeStore).exitCode, 0);
    RunResult later = runBinary("--data-dir " + data + " " + readStore);
    EXPECT_EQ(later.exitCode, 0) << later.output;
    EXPECT_EQ(runBinary(readStore).exitCode, 1);
}

TEST_F(ScenarioBinary, UsageErrorsAndScreenshotsWithoutARenderer) {
    // Exit code 2 marks a wrong command line, as distinct from 1 for a scenario that failed.
    EXPECT_EQ(runBinary("").exitCode, 2);
    EXPECT_EQ(runBinary("--bogus x.scenario").exitCode, 2);
    const std::string s = write("s.scenario", "scene empty\n");
    RunResult shot = runBinary("--screenshot " + (dir_ / "out.png").string() + " " + s);
    // Whether the picture was written tells the two kinds of build apart. Only where it is absent
    // must the run fail and say why.
    if (!std::filesystem::exists(dir_ / "out.png")) {
        EXPECT_EQ(shot.exitCode, 1);
        EXPECT_NE(shot.output.find("screenshots are not available in this build"),
                  std::string::npos)
            << shot.output;
    }
}

}  // namespace
}  // namespace busline
