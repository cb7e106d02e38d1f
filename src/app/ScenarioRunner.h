#pragma once
// Runs one parsed scenario script against an engine, line by line, reporting
// each failed line as `FILE:LINE: ...`.
#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "app/ScenarioParser.h"
#include "app/ScenarioPaths.h"

namespace busline {

class Engine;

// Registers the globals the runner itself offers (time.scale, time.now, scene,
// scene.index).
void registerScenarioGlobals();

// Whether a first word is a command some platform piece registered.
bool isRegisteredScenarioCommand(const std::string& word);

class ScenarioRunner {
public:
    using Report = std::function<void(const std::string& failure)>;
    ScenarioRunner(Engine& engine, std::string file, Report report);

    // Returns true when every line passed.
    bool run(const ScenarioScript& script);
    // One line; returns the failure text, or empty.
    std::string runLine(const ScenarioLine& line);

private:
    std::string runExpect(const ScenarioLine& line);
    std::string runHooked(const ScenarioLine& line, size_t firstArg, const std::string& words);
    std::string compare(const Value& actual, const std::string& op, const Value& expected,
                        const Value* tolerance, bool rotation) const;
    std::string logCheck(const std::string& kind, const std::string& text);
    void runFrames(int n);

    Engine& engine_;
    std::string file_;
    Report report_;
    std::map<std::string, Value> variables_;
    ScenarioResolver resolver_;
    uint64_t logCursor_ = 0;  // counted from the first line ever written
};

}  // namespace busline
