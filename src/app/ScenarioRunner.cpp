/*
 * Plays a parsed scenario against the engine, one line at a time, and reports what fails. run()
 * hands each line to runLine(), which carries out a built-in command, passes the line to a
 * registered handler through runHooked(), or sends an `expect` line to runExpect(). These return a
 * failure text, with "" for success. Paths and values go through the resolver, which shares
 * `variables_` with `let`, so later lines see what earlier ones stored. The log checks share a
 * cursor that moves forward with each of them, so their order matters.
 */
#include "app/ScenarioRunner.h"

#include <cmath>
#include <cstdlib>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Registry.h"
#include "platform/ScenarioHooks.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/SettingsStore.h"

namespace busline {

namespace {

// Text counts as a number only if strtod uses all of it: "12" gives 12, "12a" stops at the a and
// is refused. Empty text is refused beforehand, because strtod would stop at its end at once and
// look successful. Booleans are never numbers here.
bool numberOf(const Value& v, double& out) {
    if (v.kind() == ValueKind::Bool) return false;
    if (v.toDouble(out)) return true;
    if (const std::string* s = v.asString()) {
        if (s->empty()) return false;
        char* end = nullptr;
        out = std::strtod(s->c_str(), &end);
        return end && *end == 0;
    }
    return false;
}

// The shorter way round the circle: 350 and 10 differ by 340, which gives 20; 725 and 10 differ by
// 715, which is 355 modulo 360 and gives 5.
double angleDiff(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

std::string describe(const Value& v) {
    return v.toString();
}

// The value of a store key as it was written: a number or a text.
Value storeValue(const SettingsStore& store, const std::string& key) {
    // Getting this fallback back is taken to mean that the key holds no text, and it is then read
    // as an int. A key that is not there would look the same, so callers ask hasKey() first.
    static const std::string sentinel = "\x01 not a string \x01";
    std::string s = store.getString(key, sentinel);
    if (s != sentinel) return Value(s);
    return Value(int64_t(store.getInt(key)));
}

std::string keyOf(const ScenarioToken& t) {
    return t.text;
}

}  // namespace

// Has to run before a path uses these names. Each function asks for the current engine when
// called, not when registered. Those registered without a setter cannot be changed by `set`.
void registerScenarioGlobals() {
    ScenarioHooks::addGlobal(
        "time.scale", [] { return Value(Engine::current().timeScale()); },
        [](const Value& v) -> std::string {
            double d = 0;
            if (v.kind() == ValueKind::Bool || !v.toDouble(d))
                return "expected a number, got " + v.toString();
            // Zero is allowed; only values below it are refused.
            if (d < 0) return "the time scale cannot be negative";
            Engine::current().setTimeScale(d);
            return {};
        });
    ScenarioHooks::addGlobal("time.now", [] { return Value(Engine::current().time()); });
    ScenarioHooks::addGlobal("scene", [] { return Value(Engine::current().scene().name()); });
    ScenarioHooks::addGlobal("scene.index",
                             [] { return Value(int64_t(Engine::current().scene().buildIndex())); });
}

// The first word of a longer command is enough: with "ads deliver" registered, "ads" is known, but
// "ad" is not, because the space has to follow. The signature fits the `isExtension` argument of
// parseScenario().
bool isRegisteredScenarioCommand(const std::string& word) {
    for (const std::string& name : ScenarioHooks::commandNames())
        if (name == word || name.rfind(word + " ", 0) == 0) return true;
    return false;
}

// The resolver is given this runner's own variable map, not a copy, so a `let` takes effect on the
// following lines.
ScenarioRunner::ScenarioRunner(Engine& engine, std::string file, Report report)
    : engine_(engine),
      file_(std::move(file)),
      report_(std::move(report)),
      resolver_(engine, variables_) {}

// With a syntax error nothing is executed, but all such errors are reported. After that a failing
// line does not stop the script: the rest still runs, on whatever state the failure left behind,
// and the result is false.
bool ScenarioRunner::run(const ScenarioScript& script) {
    bool ok = script.errors.empty();
    for (const ScenarioSyntaxError& e : script.errors)
        report_(file_ + ":" + std::to_string(e.line) + ": malformed line: " + e.reason);
    if (!ok) return false;
    for (const ScenarioLine& line : script.lines) {
        std::string failure;
        // An exception from a command counts as that line's failure, so the following lines still
        // run.
        try {
            failure = runLine(line);
        } catch (const std::exception& e) {
            failure = line.source + ": " + e.what();
        }
        if (!failure.empty()) {
            ok = false;
            report_(file_ + ":" + std::to_string(line.number) + ": " + failure);
        }
    }
    return ok;
}

void ScenarioRunner::runFrames(int n) {
    for (int i = 0; i < n; ++i) engine_.frame();
}

// `firstArg` is the index of the first token after the command's words: 1 for a one-word command,
// 2 for a two-word one. A handler's message gets the source line and ": " put before it, and
// runExpect() cuts off exactly that much again.
std::string ScenarioRunner::runHooked(const ScenarioLine& line, size_t firstArg,
                                      const std::string& words) {
    const ScenarioCommandHandler* handler = ScenarioHooks::command(words);
    if (!handler) return words + ": not supported yet";
    ScenarioCall call;
    call.command = words;
    call.file = file_;
    call.line = line.number;
    call.runFrames = [this](int n) { runFrames(n); };
    for (size_t i = firstArg; i < line.tokens.size(); ++i) {
        const ScenarioToken& t = line.tokens[i];
        ScenarioArg a;
        a.text = t.text;
        a.quoted = t.kind == TokenKind::String;
        if (t.isLiteral()) {
            a.value = t.value;
        } else {
            PathExpr p;
            // The same choice as in the resolver's valueOf(), made here so that the handler can
            // also learn that the argument was a path.
            if (parsePath(t.text, p).empty() && resolver_.namesSomething(p)) {
                a.isPath = true;
                ResolvedPath r;
                // A path that cannot be resolved does not stop the call. The reason travels in the
                // argument, and the handler decides what it means.
                a.error = resolver_.resolve(p, r);
                if (a.error.empty()) a.value = r.asValue();
            } else {
                a.value = Value(t.text);
            }
        }
        call.args.push_back(std::move(a));
    }
    std::string err = (*handler)(call);
    return err.empty() ? err : line.source + ": " + err;
}

// A registered two-word command is tried first, then the built-in ones, then a handler for the
// first word. `expect` skips the first test because runExpect() rewords the handlers' answers.
// Tokens are indexed without checks, so a line has to arrive with the number and kinds of tokens
// its command needs.
std::string ScenarioRunner::runLine(const ScenarioLine& line) {
    const std::string& cmd = line.word(0);
    auto fail = [&](const std::string& why) { return line.source + ": " + why; };

    // A platform piece may offer two-word forms ("ads deliver") or take over a
    // whole command ("press").
    if (cmd != "expect" && line.tokens.size() > 1 &&
        ScenarioHooks::command(cmd + " " + line.word(1)))
        return runHooked(line, 2, cmd + " " + line.word(1));

    if (cmd == "store") {
        SettingsStore& store = SettingsStore::current();
        const std::string key = keyOf(line.tokens[2]);
        if (line.word(1) == "int") {
            int64_t n = 0;
            line.tokens[3].value.toInt(n);
            // Checked while the value is still 64 bits wide: 3000000000 is refused here instead of
            // being cut down by the cast.
            if (n < INT32_MIN || n > INT32_MAX) return fail("the value does not fit an int");
            store.setInt(key, int(n));
        } else {
            // Stores the token's text as written, not its parsed value.
            store.setString(key, line.tokens[3].text);
        }
        return {};
    }
    if (cmd == "seed") {
        int64_t n = 0;
        line.tokens[1].value.toInt(n);
        Random::seed(uint64_t(n));
        return {};
    }
    if (cmd == "dt") {
        double d = 0;
        line.tokens[1].value.toDouble(d);
        engine_.setFrameSeconds(d);
        return {};
    }
    if (cmd == "scene") {
        const ScenarioToken& t = line.tokens[1];
        // Only the bare word means the empty scene; a quoted "empty" is looked up as a scene name.
        if (t.kind == TokenKind::Word && t.text == "empty") {
            engine_.loadEmpty();
            return {};
        }
        bool ok = false;
        if (t.kind == TokenKind::Int) {
            int64_t i = 0;
            t.value.toInt(i);
            // The sign is tested before the cast. Checking the index up front also keeps "no such
            // scene" apart from a scene that exists but fails to load.
            if (i < 0 || size_t(i) >= engine_.buildList().size())
                return fail("no scene with build index " + std::to_string(i));
            ok = engine_.loadNow(int(i));
        } else {
            if (engine_.buildIndexOf(t.text) < 0)
                return fail("no scene named " + t.text + " in the build list");
            ok = engine_.loadNow(t.text);
        }
        return ok ? std::string() : fail("the scene did not load: " + engine_.sceneError());
    }
    if (cmd == "object") {
        SceneObject& o = engine_.scene().createObject(line.tokens[1].text);
        // The third token is the optional position, a vector of three numbers.
        if (line.tokens.size() == 3) {
            const auto& v = *line.tokens[2].value.asVector();
            o.setPosition(glm::vec3(float(v[0]), float(v[1]), float(v[2])));
        }
        return {};
    }
    if (cmd == "add") {
        ResolvedPath r;
        if (std::string err = resolver_.resolve(line.word(1), r); !err.empty()) return fail(err);
        // A component path is accepted too, since the resolver also fills in `object` for it; the
        // new component goes on the same object.
        if (r.kind == ResolvedPath::Plain) return fail(line.word(1) + " is not an object");
        const TypeInfo* type = Registry::instance().find(line.word(2));
        if (!type) return fail("unknown component type " + line.word(2));
        if (!type->create) return fail(line.word(2) + " cannot be added (it is abstract)");
        if (!r.object->addComponent(line.word(2))) return fail("could not add " + line.word(2));
        return {};
    }
    if (cmd == "set" || cmd == "append" || cmd == "clear") {
        ResolvedPath r;
        if (std::string err = resolver_.resolve(line.word(1), r); !err.empty()) return fail(err);
        // These commands need a field to write to. A field that holds a reference still passes,
        // because the resolver leaves the end of a path Plain.
        if (r.kind != ResolvedPath::Plain)
            return fail(line.word(1) + " is an object or component, not a field");
        if (!r.set) return fail("the field " + r.label + " is read-only");
        Value v;
        if (cmd != "clear")
            if (std::string err = resolver_.valueOf(line.tokens[2], v); !err.empty())
                return fail(err);
        if (cmd == "set") {
            if (std::string err = r.set(v); !err.empty()) return fail(r.label + ": " + err);
            return {};
        }
        const ValueList* list = r.value.asList();
        // Applies to `clear` as well, so it cannot empty a text or a number.
        if (!list) return fail(r.label + " is not a list");
        // Lists are replaced as a whole through the setter: appending c to [a, b] writes [a, b,
        // c], and `clear` writes an empty list.
        ValueList next = cmd == "clear" ? ValueList{} : *list;
        if (cmd == "append") next.push_back(v);
        if (std::string err = r.set(Value(std::move(next))); !err.empty())
            return fail(r.label + ": " + err);
        return {};
    }
    if (cmd == "let") {
        ResolvedPath r;
        if (std::string err = resolver_.resolve(line.word(2), r); !err.empty()) return fail(err);
        // The key drops the `$`, as the resolver looks it up without one. A plain value is kept as
        // it is now and does not follow later changes; an object is kept as a reference, so paths
        // through it read its current state.
        variables_[line.word(1).substr(1)] = r.asValue();
        return {};
    }
    if (cmd == "frames") {
        int64_t n = 0;
        line.tokens[1].value.toInt(n);
        runFrames(int(n));
        return {};
    }
    if (cmd == "wait") {
        double seconds = 0;
        line.tokens[1].value.toDouble(seconds);
        // Runs whole frames until enough time has passed, and none for a wait of 0. The small
        // slack absorbs rounding: ten steps of 0.1 add up to 0.9999999999999999, and without it a
        // wait of 1 would take an eleventh frame.
        const double start = engine_.unscaledTime();
        while (engine_.unscaledTime() - start + 1e-9 < seconds) engine_.frame();
        return {};
    }
    if (cmd == "call") {
        // The last step is the operation, the rest the path to its target: `@Door.Open` calls Open
        // on `@Door`. So the path needs at least one step. Its text is shortened too, as messages
        // quote it.
        PathExpr p;
        parsePath(line.word(1), p);
        const std::string opName = p.steps.back().name;
        p.steps.pop_back();
        const size_t cut = line.word(1).rfind('.');
        p.text = line.word(1).substr(0, cut);
        ResolvedPath r;
        if (std::string err = resolver_.resolve(p, r); !err.empty()) return fail(err);
        Component* target = nullptr;
        const OperationInfo* op = nullptr;
        if (r.kind == ResolvedPath::Component) {
            target = r.component;
            op = target->type().operation(opName);
            if (!op) return fail(target->typeName() + " has no operation " + opName);
        } else if (r.kind == ResolvedPath::Object) {
            // On an object, the first live component that has the operation takes the call; a path
            // that names the component avoids depending on their order.
            for (auto& c : r.object->components())
                if (c->alive() && (op = c->type().operation(opName))) {
                    target = c.get();
                    break;
                }
            if (!op)
                return fail("no component on @" + r.object->path() + " has an operation " + opName);
        } else {
            return fail(p.text + " is not a component");
        }
        // All arguments are worked out before the call, so a bad one means that the operation does
        // not run at all.
        ValueList args;
        for (size_t i = 2; i < line.tokens.size(); ++i) {
            Value v;
            if (std::string err = resolver_.valueOf(line.tokens[i], v); !err.empty())
                return fail(err);
            args.push_back(std::move(v));
        }
        // Caught here rather than in run(), so that the message can name the component type and
        // the operation.
        try {
            op->call(*target, args);
        } catch (const std::exception& e) {
            return fail(target->typeName() + "." + opName + ": " + e.what());
        }
        return {};
    }
    if (cmd == "expect") return runExpect(line);
    // Everything else belongs to a platform piece.
    return runHooked(line, 1, cmd);
}

// A check that was made and failed gives "no", and the caller words the message. Tolerance and
// rotation matter only to `~=`.
std::string ScenarioRunner::compare(const Value& actual, const std::string& op,
                                    const Value& expected, const Value* tolerance,
                                    bool rotation) const {
    // Returns "" when the check holds, "\x01reason" when it cannot be made.
    if (op == "==") return valuesEqual(actual, expected) ? "" : "no";
    if (op == "!=") return valuesEqual(actual, expected) ? "no" : "";
    if (op == "~=") {
        double tol = 0;
        tolerance->toDouble(tol);
        double a = 0, b = 0;
        // Numbers are tried before vectors, and numeric text counts: a stored "3" is within 0 of
        // 3. For rotations 359.9 and 0.1 are 0.2 apart.
        if (numberOf(actual, a) && numberOf(expected, b))
            return (rotation ? angleDiff(a, b) : std::fabs(a - b)) <= tol ? "" : "no";
        const auto* va = actual.asVector();
        const auto* vb = expected.asVector();
        if (va && vb) {
            // Vectors of different length are a failed check, not one that cannot be made.
            if (va->size() != vb->size()) return "no";
            for (size_t i = 0; i < va->size(); ++i) {
                const double d =
                    rotation ? angleDiff((*va)[i], (*vb)[i]) : std::fabs((*va)[i] - (*vb)[i]);
                // Written as a negation so that a NaN difference fails; `d > tol` would let it
                // through.
                if (!(d <= tol)) return "no";
            }
            return "";
        }
        return "\x01~= compares numbers or vectors";
    }
    double a = 0, b = 0;
    if (!numberOf(actual, a) || !numberOf(expected, b)) return "\x01" + op + " compares numbers";
    bool holds = false;
    if (op == "<")
        holds = a < b;
    else if (op == "<=")
        holds = a <= b;
    else if (op == ">")
        holds = a > b;
    else if (op == ">=")
        holds = a >= b;
    return holds ? "" : "no";
}

// Looks only at lines logged since the previous log check. The cursor counts lines from the start
// of the log, not within the kept ones: with `first` at 100 and the cursor at 103 the search
// begins at index 3. If the cursor is not past `first`, it begins at 0.
std::string ScenarioRunner::logCheck(const std::string& kind, const std::string& text) {
    const auto& lines = Log::lines();
    const uint64_t first = Log::firstLineNumber();
    const size_t from =
        logCursor_ > first ? size_t(std::min<uint64_t>(logCursor_ - first, lines.size())) : 0;
    // Moves past all lines whether or not the check holds. Of two log checks in a row with nothing
    // logged between them, the second finds no lines, so `log` fails there and `nolog` passes.
    logCursor_ = first + lines.size();
    bool found = false;
    for (size_t i = from; i < lines.size() && !found; ++i) {
        const std::string& l = lines[i].text;
        // `log` wants the whole line to be equal; `logstart` and `nolog` compare only its
        // beginning.
        found = kind == "log" ? l == text : l.rfind(text, 0) == 0;
    }
    const bool holds = kind == "nolog" ? !found : found;
    if (holds) return {};
    std::string got;
    if (kind == "nolog") {
        // Finds the offending line again, as the first search kept only whether there was one.
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].text.rfind(text, 0) == 0) {
                got = "\"" + lines[i].text + "\"";
                break;
            }
    } else if (from == lines.size()) {
        got = "no log lines since the previous log check";
    } else {
        const size_t n = lines.size() - from;
        got = std::to_string(n) + " other line(s), the last: ";
        // Quotes at most the last three of the new lines, while the count before them covers all.
        for (size_t i = lines.size() - std::min<size_t>(n, 3); i < lines.size(); ++i)
            got += "\"" + lines[i].text + "\"" + (i + 1 < lines.size() ? "; " : "");
    }
    return "expected " + kind + " \"" + text + "\", got " + got;
}

std::string ScenarioRunner::runExpect(const ScenarioLine& line) {
    const std::string& what = line.word(1);
    // Skips the six letters of "expect" and the one blank after it, wherever the word starts, so
    // indentation does not end up in messages.
    const std::string expectation = line.source.substr(line.source.find("expect") + 7);
    auto expectedGot = [&](const std::string& got) {
        return "expected " + expectation + ", got " + got;
    };

    // The words tested here take precedence over a path of the same name; other words go on to the
    // path check below.
    if (line.tokens[1].kind == TokenKind::Word) {
        if (what == "log" || what == "logstart" || what == "nolog")
            return logCheck(what, line.tokens[2].text);
        if (what == "store") {
            SettingsStore& store = SettingsStore::current();
            const std::string key = keyOf(line.tokens[2]);
            if (line.word(3) == "absent")
                return store.hasKey(key) ? expectedGot(describe(storeValue(store, key))) : "";
            // A missing key fails under any operator, `!=` included, instead of being compared as
            // 0.
            if (!store.hasKey(key)) return expectedGot("absent");
            const Value actual = storeValue(store, key);
            Value expected;
            if (std::string err = resolver_.valueOf(line.tokens[4], expected); !err.empty())
                return expectedGot("error: " + err);
            std::string r = compare(actual, line.word(3), expected, nullptr, false);
            if (r.empty()) return {};
            // The marker byte says that the comparison could not be made; it is dropped and the
            // reason is put after the value.
            if (r[0] == '\x01') return expectedGot(describe(actual) + " (" + r.substr(1) + ")");
            return expectedGot(describe(actual));
        }
        if (what == "adcalls" || what == "sdkcalls" || what == "urls" || what == "quit" ||
            ScenarioHooks::command("expect " + what)) {
            // The engine's own answer is used for `quit` unless a handler is registered for it.
            // The other words always go to runHooked(), which reports those without a handler.
            if (what == "quit" && !ScenarioHooks::command("expect quit"))
                return engine_.quitRequested() ? "" : expectedGot("no quit request");
            const std::string failure = runHooked(line, 2, "expect " + what);
            // "Not supported yet" comes without the source line in front, so it must leave before
            // the prefix is cut off.
            if (failure.empty() || failure.find(": not supported yet") != std::string::npos)
                return failure;
            // The handler tells what it found instead.
            const std::string got = failure.substr(line.source.size() + 2);
            // A handler may word the whole message itself by beginning with "expected "; otherwise
            // its text becomes the "got" part.
            return got.rfind("expected ", 0) == 0 ? got : expectedGot(got);
        }
    }

    ResolvedPath r;
    // A path that leads nowhere fails the check with its reason as the result, even under `!=`. To
    // check for absence, a path has to end in `.exists`.
    if (std::string err = resolver_.resolve(line.word(1), r); !err.empty())
        return expectedGot("error: " + err);
    const Value actual = r.asValue();
    Value expected;
    if (std::string err = resolver_.valueOf(line.tokens[3], expected); !err.empty())
        return expectedGot("error: " + err);
    // The fifth token, when there is one, is the tolerance.
    const Value* tolerance = line.tokens.size() > 4 ? &line.tokens[4].value : nullptr;
    std::string res = compare(actual, line.word(2), expected, tolerance, r.isRotation);
    if (res.empty()) return {};
    if (res[0] == '\x01') return expectedGot(describe(actual) + " (" + res.substr(1) + ")");
    return expectedGot(describe(actual));
}

}  // namespace busline
