/*
 * Keeps the one process-wide table of globals, commands and the screenshot handler that scenario
 * scripts can use. Registration moves the callables into a shared state object; lookups return
 * pointers into it, or null when nothing callable is there.
 */
#include "platform/ScenarioHooks.h"

#include <map>

namespace busline {

namespace {
struct HookState {
    std::map<std::string, ScenarioHooks::Global> globals;
    std::map<std::string, ScenarioCommandHandler> commands;
    ScenarioScreenshotHandler screenshot;
};
// Function-local, so registrations from other files' static initialisers
// always find it constructed.
HookState& state() {
    static HookState s;
    return s;
}
}  // namespace

void ScenarioHooks::addGlobal(const std::string& name, ScenarioGlobalGetter get,
                              ScenarioGlobalSetter set) {
    // Replaces getter and setter together, so registering a name again without a setter makes it
    // read-only. The map node stays, and a pointer returned earlier by global() then sees the new
    // pair.
    state().globals[name] = Global{std::move(get), std::move(set)};
}

void ScenarioHooks::addCommand(const std::string& words, ScenarioCommandHandler handler) {
    state().commands[words] = std::move(handler);
}

void ScenarioHooks::setScreenshotHandler(ScenarioScreenshotHandler handler) {
    state().screenshot = std::move(handler);
}

const ScenarioHooks::Global* ScenarioHooks::global(const std::string& name) {
    auto& g = state().globals;
    auto it = g.find(name);
    return it == g.end() || !it->second.get ? nullptr : &it->second;
}

const ScenarioCommandHandler* ScenarioHooks::command(const std::string& words) {
    auto& c = state().commands;
    auto it = c.find(words);
    // A command registered with an empty handler counts as absent, and commandNames() leaves it
    // out too.
    return it == c.end() || !it->second ? nullptr : &it->second;
}

const ScenarioScreenshotHandler* ScenarioHooks::screenshotHandler() {
    return state().screenshot ? &state().screenshot : nullptr;
}

std::vector<std::string> ScenarioHooks::globalNames() {
    std::vector<std::string> out;
    // The map is ordered by key, so the names come out sorted.
    for (auto& [name, _] : state().globals) out.push_back(name);
    return out;
}

std::vector<std::string> ScenarioHooks::commandNames() {
    std::vector<std::string> out;
    for (auto& [name, handler] : state().commands)
        if (handler) out.push_back(name);
    return out;
}

}  // namespace busline
