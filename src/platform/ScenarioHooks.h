#pragma once
// Where platform pieces plug into the scenario runner (`busline scenario`).
//
// The runner knows the scene graph, the registry, the clocks and the settings
// store. Everything else a script can touch (widgets, triggers, the ad network,
// the device, the audio listener...) is offered by the code that owns it,
// through three small registries. Register from a static initialiser or from
// an EngineSystem's constructor; registering a name again replaces it.
//
//     // a global that scripts read as `audio.volume` and set with `set audio.volume 0.5`
//     ScenarioHooks::addGlobal("audio.volume",
//         [] { return Value(listenerVolume()); },
//         [](const Value& v) -> std::string {
//             double d;
//             if (!v.toDouble(d)) return "expected a number, got " + v.toString();
//             setListenerVolume(d);
//             return {};
//         });
//
//     // `press PATH`: the one argument is the resolved path
//     ScenarioHooks::addCommand("press", [](const ScenarioCall& call) -> std::string {
//         if (call.args.size() != 1) return "usage: press PATH";
//         if (!call.args[0].error.empty()) return call.args[0].error;
//         SceneObject* o = call.args[0].object();
//         ...
//         return {};  // empty: the line passed
//     });
//
//     // `expect adcalls "A; B"`: a check; the returned text is what was found instead
//     ScenarioHooks::addCommand("expect adcalls", ...);
//
// A handler returns an empty string when the line succeeded, otherwise the
// reason, which the runner prints as the line's failure. Handlers may throw;
// the runner reports what they throw as the line's failure.
#include <functional>
#include <string>
#include <vector>

#include "platform/Value.h"

namespace busline {

class SceneObject;
class Component;

// One argument of a script line, after the command word(s).
struct ScenarioArg {
    std::string text;  // as written; a quoted string without its quotes
    bool quoted = false;
    // Literals as their value (numbers, true/false, none, vectors, strings).
    // A path (`@Bus`, `GameManager.Bus`, `$saved`, a registered type name) is
    // resolved when the command runs: the object, component or field value it
    // names. A bare word that is no path (`throttle`, `auto`, `init-complete`)
    // is the string of that word.
    Value value;
    bool isPath = false;
    std::string error;  // why a path could not be resolved (value is then none)

    // The object the value designates (an object, or a component's object).
    SceneObject* object() const { return value.asObject(); }
    Component* component() const { return value.asComponent(); }
};

struct ScenarioCall {
    std::string command;  // the registered words that matched, e.g. "expect adcalls"
    std::vector<ScenarioArg> args;
    std::string file;  // the script, for messages
    int line = 0;
    // Advances the game by whole frames, as `frames N` does.
    std::function<void(int frames)> runFrames;
};

using ScenarioCommandHandler = std::function<std::string(const ScenarioCall&)>;
using ScenarioGlobalGetter = std::function<Value()>;
// Returns an empty string when the value was taken, otherwise why not.
using ScenarioGlobalSetter = std::function<std::string(const Value&)>;
// Writes the current frame to a PNG file; returns an empty string or the error.
using ScenarioScreenshotHandler = std::function<std::string(const std::string& pngPath)>;

class ScenarioHooks {
public:
    // A named global field. Without a setter the field is read-only.
    static void addGlobal(const std::string& name, ScenarioGlobalGetter get,
                          ScenarioGlobalSetter set = nullptr);
    // A command by its first word or words ("ads", "expect adcalls"). The
    // longest registered match wins.
    static void addCommand(const std::string& words, ScenarioCommandHandler handler);
    static void setScreenshotHandler(ScenarioScreenshotHandler handler);

    struct Global {
        ScenarioGlobalGetter get;
        ScenarioGlobalSetter set;
    };
    // Lookups for the runner; null when nothing is registered under the name.
    static const Global* global(const std::string& name);
    static const ScenarioCommandHandler* command(const std::string& words);
    static const ScenarioScreenshotHandler* screenshotHandler();
    static std::vector<std::string> globalNames();
    static std::vector<std::string> commandNames();
};

}  // namespace busline
