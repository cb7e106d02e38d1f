#pragma once
// Resolving scenario paths against the running scene: `GameManager.Bus.Player`,
// `@Canvas/Panel.children[0].active`, `$saved.position`, `time.scale`.
#include <functional>
#include <map>
#include <string>

#include "app/ScenarioParser.h"
#include "platform/Value.h"

namespace busline {

class Engine;
class SceneObject;
class Component;

struct ResolvedPath {
    enum Kind { Object, Component, Plain } kind = Plain;
    SceneObject* object = nullptr;
    busline::Component* component = nullptr;
    Value value;  // Plain
    // Null when the value cannot be set; `label` then names the field.
    std::function<std::string(const Value&)> set;
    std::string label;
    bool isRotation = false;  // Euler angles: compared modulo 360

    Value asValue() const;
};

class ScenarioResolver {
public:
    ScenarioResolver(Engine& engine, std::map<std::string, Value>& variables)
        : engine_(engine), variables_(variables) {}

    // Returns the reason when the path cannot be resolved.
    std::string resolve(const PathExpr& path, ResolvedPath& out) const;
    std::string resolve(const std::string& text, ResolvedPath& out) const;

    // A token standing as a value: a literal, a path, or (a bare word that
    // names nothing) the text of the word.
    std::string valueOf(const ScenarioToken& token, Value& out) const;
    // Whether a bare word would be read as a path rather than as a word.
    bool namesSomething(const PathExpr& path) const;

private:
    Engine& engine_;
    std::map<std::string, Value>& variables_;
};

// Builds a setter-less description of a value (a list entry, a variable).
ResolvedPath plainValue(Value v);

}  // namespace busline
