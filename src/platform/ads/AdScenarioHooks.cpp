// What scenario scripts can do with the ad network and the facade:
//   ads auto | ads manual
//   ads deliver EVENT PLACEMENT [ARGS]
//   expect adcalls "A; B" | expect sdkcalls "A; B"
//   globals ads.fullScreen, ads.banner, ads.initialized
// and, for fixtures kept beside the scripts, `ads scene PATH` (also offered as
// `scene file PATH`): a scene file loaded as a scene of its own, outside the
// build list.
#include <filesystem>

#include "platform/Engine.h"
#include "platform/ScenarioHooks.h"
#include "platform/ads/AdFacade.h"
#include "platform/ads/AdNetworkSdk.h"

namespace busline {

namespace {

std::string joined(const std::vector<std::string>& calls) {
    std::string out;
    for (size_t i = 0; i < calls.size(); ++i) out += (i ? "; " : "") + calls[i];
    return out;
}

// "A;B" and "A; B" name the same calls.
std::string normalised(const std::string& text) {
    std::vector<std::string> parts;
    std::string cur;
    auto flush = [&] {
        const size_t b = cur.find_first_not_of(' ');
        const size_t e = cur.find_last_not_of(' ');
        parts.push_back(b == std::string::npos ? "" : cur.substr(b, e - b + 1));
        cur.clear();
    };
    for (char c : text) {
        if (c == ';')
            flush();
        else
            cur += c;
    }
    flush();
    if (parts.size() == 1 && parts[0].empty()) return {};
    return joined(parts);
}

bool isInitErrorName(const std::string& word) {
    for (int i = 0; i <= int(AdInitializationError::AdBlockerDetected); ++i)
        if (word == adErrorName(AdInitializationError(i))) return true;
    return false;
}

std::string expectCalls(const ScenarioCall& call, std::vector<std::string> actual) {
    if (call.args.size() != 1) return "usage: " + call.command + " \"A; B; ...\"";
    const std::string got = joined(actual);
    if (normalised(call.args[0].text) == got) return {};
    return "\"" + got + "\"";
}

[[maybe_unused]] const bool registered = [] {
    ScenarioHooks::addCommand("ads auto", [](const ScenarioCall& call) -> std::string {
        if (!call.args.empty()) return "usage: ads auto";
        AdNetworkSdk::setManualMode(false);
        return {};
    });
    ScenarioHooks::addCommand("ads manual", [](const ScenarioCall& call) -> std::string {
        if (!call.args.empty()) return "usage: ads manual";
        AdNetworkSdk::setManualMode(true);
        return {};
    });
    ScenarioHooks::addCommand("ads deliver", [](const ScenarioCall& call) -> std::string {
        if (call.args.empty()) return "usage: ads deliver EVENT PLACEMENT [ARGS]";
        const std::string& event = call.args[0].text;
        std::string placement;
        size_t next = 1;
        // The initialisation answers concern no placement; the game id may stand
        // in its place, before the error name and message of a failure.
        const bool isInit = event == "init-complete" || event == "init-failed";
        if (event == "init-complete") {
            if (call.args.size() > 2) return "usage: ads deliver init-complete [GAMEID]";
            next = call.args.size();
        } else if (isInit) {
            if (call.args.size() > 1 && !call.args[1].quoted && !isInitErrorName(call.args[1].text))
                placement = call.args[next++].text;
        } else {
            if (call.args.size() < 2) return "usage: ads deliver " + event + " PLACEMENT [ARGS]";
            placement = call.args[next++].text;
        }
        std::vector<std::string> rest;
        for (size_t i = next; i < call.args.size(); ++i) rest.push_back(call.args[i].text);
        return AdNetworkSdk::deliver(event, placement, rest);
    });
    ScenarioHooks::addCommand("expect adcalls", [](const ScenarioCall& call) {
        return expectCalls(call, AdFacade::takeCalls());
    });
    ScenarioHooks::addCommand("expect sdkcalls", [](const ScenarioCall& call) {
        return expectCalls(call, AdNetworkSdk::takeCalls());
    });
    // What is on screen, for checks: the full-screen creative's placement and
    // the network's own banner (none when nothing is up).
    ScenarioHooks::addGlobal("ads.fullScreen", [] {
        auto v = AdNetworkSdk::fullScreenOnScreen();
        return v ? Value(v->placementId) : Value();
    });
    ScenarioHooks::addGlobal("ads.banner", [] {
        auto b = AdNetworkSdk::bannerOnScreen();
        return b ? Value(*b) : Value();
    });
    ScenarioHooks::addGlobal("ads.initialized",
                             [] { return Value(AdNetworkSdk::IsInitialized()); });
    // A fixture scene kept beside the scripts, loaded as the game loads a scene.
    auto loadSceneFile = [](const ScenarioCall& call) -> std::string {
        if (call.args.size() != 1) return "usage: " + call.command + " PATH";
        const std::string path = call.args[0].text;
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return "no scene file " + path;
        const std::string name = std::filesystem::path(path).stem().string();
        if (!Engine::current().loadFile(path, name, -1))
            return "the scene did not load: " + Engine::current().sceneError();
        return {};
    };
    ScenarioHooks::addCommand("scene file", loadSceneFile);
    ScenarioHooks::addCommand("ads scene", loadSceneFile);
    return true;
}();

}  // namespace

}  // namespace busline
