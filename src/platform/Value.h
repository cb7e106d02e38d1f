#pragma once
// A dynamically typed value: what the registry reads from and writes to
// component fields, what scene files and scenario scripts are parsed into, and
// what bound operations take as arguments.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/Ref.h"

namespace busline {

class SceneObject;
class Component;

struct Value;
using ValueList = std::vector<Value>;

enum class ValueKind {
    None,
    Bool,
    Int,
    Float,
    String,
    Vector,
    Object,
    Component,
    List,
    Enum,
    Binding
};

const char* valueKindName(ValueKind kind);

// A call bound in scene data: a button's click, an input field's edit. `op` is
// "Type.Operation" for a component operation or "SetActive" for the object.
struct Binding {
    Ref<SceneObject> target;
    std::string op;
    std::vector<Value> args;
    // True when the event's own value (typed text, slider value) is passed
    // instead of fixed arguments.
    bool dynamic = false;
};

struct EnumValue {
    int number = 0;
    std::string name;
};

struct Value {
    using Storage =
        std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<double>,
                     Ref<SceneObject>, Ref<Component>, ValueList, EnumValue, Binding>;
    Storage v;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v(b) {}
    Value(int i) : v(int64_t(i)) {}
    Value(int64_t i) : v(i) {}
    Value(float f) : v(double(f)) {}
    Value(double d) : v(d) {}
    Value(const char* s) : v(std::string(s)) {}
    Value(std::string s) : v(std::move(s)) {}
    Value(std::vector<double> vec) : v(std::move(vec)) {}
    Value(Ref<SceneObject> o) : v(std::move(o)) {}
    Value(Ref<Component> c) : v(std::move(c)) {}
    Value(ValueList l) : v(std::move(l)) {}
    Value(EnumValue e) : v(std::move(e)) {}
    Value(Binding b) : v(std::move(b)) {}

    ValueKind kind() const;
    bool isNone() const { return std::holds_alternative<std::monostate>(v); }
    bool isNumber() const {
        return std::holds_alternative<int64_t>(v) || std::holds_alternative<double>(v) ||
               std::holds_alternative<bool>(v) || std::holds_alternative<EnumValue>(v);
    }
    // Conversions; each returns false when the value is of another kind.
    bool toBool(bool& out) const;
    bool toInt(int64_t& out) const;
    bool toDouble(double& out) const;
    const std::string* asString() const { return std::get_if<std::string>(&v); }
    const std::vector<double>* asVector() const { return std::get_if<std::vector<double>>(&v); }
    const ValueList* asList() const { return std::get_if<ValueList>(&v); }
    // The object a value designates: an object, or the object of a component.
    SceneObject* asObject() const;
    Component* asComponent() const;
    // A reference that pointed at something now destroyed (reads as absent).
    bool isDeadReference() const;

    // Human-readable form, as scenario failures print it.
    std::string toString() const;
};

// Equality as scenario checks see it: numbers by value, enumerations by name or
// number, objects and components by identity, names for named things.
bool valuesEqual(const Value& a, const Value& b);

}  // namespace busline
