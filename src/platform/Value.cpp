/*
 * Converts, prints and compares dynamically typed values. Everything starts from the alternative
 * held in the variant: kind() names it, the conversions and reference getters read it, and
 * toString and valuesEqual build on those. The conversions are strict and leave their output alone
 * when they refuse. valuesEqual is looser: it can match text with numbers, names with objects and
 * floats with decimals. Its tests run in a fixed order, and the early ones settle cases that later
 * ones would judge differently.
 */
#include "platform/Value.h"

#include <cmath>
#include <cstdio>

#include "platform/Component.h"
#include "platform/SceneObject.h"

namespace busline {

const char* valueKindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::None:
            return "none";
        case ValueKind::Bool:
            return "bool";
        case ValueKind::Int:
            return "int";
        case ValueKind::Float:
            return "float";
        case ValueKind::String:
            return "string";
        case ValueKind::Vector:
            return "vector";
        case ValueKind::Object:
            return "scene object";
        case ValueKind::Component:
            return "component";
        case ValueKind::List:
            return "list";
        case ValueKind::Enum:
            return "enumeration";
        case ValueKind::Binding:
            return "binding";
    }
    return "?";
}

// The index is the position of the type in Value::Storage, so this switch must change together
// with that list: a type inserted in the middle shifts the cases after it. toString relies on the
// match, since it calls std::get for the kind returned here, and a mismatch would throw.
ValueKind Value::kind() const {
    switch (v.index()) {
        case 0:
            return ValueKind::None;
        case 1:
            return ValueKind::Bool;
        case 2:
            return ValueKind::Int;
        case 3:
            return ValueKind::Float;
        case 4:
            return ValueKind::String;
        case 5:
            return ValueKind::Vector;
        case 6:
            return ValueKind::Object;
        case 7:
            return ValueKind::Component;
        case 8:
            return ValueKind::List;
        case 9:
            return ValueKind::Enum;
        case 10:
            return ValueKind::Binding;
    }
    return ValueKind::None;
}

bool Value::toBool(bool& out) const {
    if (auto* b = std::get_if<bool>(&v)) return out = *b, true;
    return false;
}

// Accepts an int, an enumeration's number, or a double with no fraction: 3.0 gives 3, while 3.5 is
// refused rather than truncated. A bool is refused as well.
bool Value::toInt(int64_t& out) const {
    if (auto* i = std::get_if<int64_t>(&v)) return out = *i, true;
    if (auto* d = std::get_if<double>(&v)) {
        // Range first: converting a double outside int64's range is undefined.
        // -2^63 is exact as a double; 2^63 is the first value above the range.
        constexpr double kLow = -9223372036854775808.0, kHigh = 9223372036854775808.0;
        // Written as a negated range test so that NaN, which fails both comparisons, is refused
        // before the cast.
        if (!(*d >= kLow && *d < kHigh) || std::floor(*d) != *d) return false;
        return out = int64_t(*d), true;
    }
    if (auto* e = std::get_if<EnumValue>(&v)) return out = e->number, true;
    return false;
}

bool Value::toDouble(double& out) const {
    if (auto* i = std::get_if<int64_t>(&v)) return out = double(*i), true;
    if (auto* d = std::get_if<double>(&v)) return out = *d, true;
    if (auto* e = std::get_if<EnumValue>(&v)) return out = e->number, true;
    return false;
}

SceneObject* Value::asObject() const {
    if (auto* o = std::get_if<Ref<SceneObject>>(&v)) return o->get();
    if (auto* c = std::get_if<Ref<Component>>(&v))
        if (Component* comp = c->get()) return &comp->gameObject();
    return nullptr;
}

Component* Value::asComponent() const {
    if (auto* c = std::get_if<Ref<Component>>(&v)) return c->get();
    return nullptr;
}

bool Value::isDeadReference() const {
    if (auto* o = std::get_if<Ref<SceneObject>>(&v)) return !o->get();
    if (auto* c = std::get_if<Ref<Component>>(&v)) return !c->get();
    return false;
}

static std::string formatNumber(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", d);
    return buf;
}

std::string Value::toString() const {
    switch (kind()) {
        case ValueKind::None:
            return "none";
        case ValueKind::Bool:
            return std::get<bool>(v) ? "true" : "false";
        case ValueKind::Int:
            return std::to_string(std::get<int64_t>(v));
        case ValueKind::Float:
            return formatNumber(std::get<double>(v));
        case ValueKind::String:
            return "\"" + std::get<std::string>(v) + "\"";
        case ValueKind::Vector: {
            std::string s = "[";
            auto& vec = std::get<std::vector<double>>(v);
            for (size_t i = 0; i < vec.size(); ++i) s += (i ? ", " : "") + formatNumber(vec[i]);
            return s + "]";
        }
        // A dead reference prints as none, in line with valuesEqual, which treats it as equal to
        // none.
        case ValueKind::Object: {
            SceneObject* o = asObject();
            return o ? "@" + o->path() : "none";
        }
        case ValueKind::Component: {
            Component* c = asComponent();
            return c ? "@" + c->gameObject().path() + "." + c->typeName() : "none";
        }
        case ValueKind::List: {
            std::string s = "[";
            auto& l = std::get<ValueList>(v);
            for (size_t i = 0; i < l.size(); ++i) s += (i ? ", " : "") + l[i].toString();
            return s + "]";
        }
        case ValueKind::Enum:
            return std::get<EnumValue>(v).name;
        case ValueKind::Binding:
            return "binding " + std::get<Binding>(v).op;
    }
    return "?";
}

static bool parseNumber(const std::string& s, double& out) {
    // strtod would consume nothing of an empty text and stop at its terminator, which the test
    // below would take for a complete number, so empty text is refused first. "12px" fails because
    // the parse stops at the p.
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == 0;
}

// Fields hold floats, scripts write decimals: 0.1f is 0.1 as far as a check is
// concerned. Whole numbers still compare exactly.
static bool numbersEqual(double a, double b) {
    if (a == b) return true;
    // Two different whole numbers end here. Without this, 16777216 and 16777217 would round to the
    // same float below and count as equal.
    if (std::floor(a) == a && std::floor(b) == b) return false;
    return float(a) == float(b);
}

static bool vectorsEqual(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!numbersEqual(a[i], b[i])) return false;
    return true;
}

bool valuesEqual(const Value& a, const Value& b) {
    // Absent references equal none.
    if (a.isNone() || b.isNone()) {
        const Value& other = a.isNone() ? b : a;
        return other.isNone() || other.isDeadReference();
    }
    auto* ea = std::get_if<EnumValue>(&a.v);
    auto* eb = std::get_if<EnumValue>(&b.v);
    // Enumerations come before numbers and text so that a string is matched against the name and
    // not parsed as a number. Two enumerations compare by number alone; their names are not looked
    // at.
    if (ea || eb) {
        const EnumValue& e = ea ? *ea : *eb;
        const Value& other = ea ? b : a;
        if (auto* s = other.asString()) return *s == e.name;
        if (auto* oe = std::get_if<EnumValue>(&other.v)) return oe->number == e.number;
        double d;
        return other.toDouble(d) && d == e.number;
    }
    // A bool equals only another bool, so true differs from 1.
    if (auto* ba = std::get_if<bool>(&a.v)) {
        bool bb;
        return b.toBool(bb) && bb == *ba;
    }
    if (std::holds_alternative<bool>(b.v)) return valuesEqual(b, a);
    double da, db;
    bool na = a.toDouble(da), nb = b.toDouble(db);
    if (na && nb) return numbersEqual(da, db);
    // A text that reads as a number compares as that number.
    if (na && b.asString()) return parseNumber(*b.asString(), db) && numbersEqual(da, db);
    if (nb && a.asString()) return parseNumber(*a.asString(), da) && numbersEqual(da, db);
    // Two texts compare as text even if both read as numbers: "1" and "1.0" differ, though each
    // equals the number 1.
    if (a.asString() && b.asString()) return *a.asString() == *b.asString();
    if (a.asVector() && b.asVector()) return vectorsEqual(*a.asVector(), *b.asVector());
    SceneObject* oa = a.asObject();
    SceneObject* ob = b.asObject();
    // Two components must be the same one. The mixed cases below compare owning objects, so a
    // component equals the object it sits on, yet not a sibling component.
    if (a.kind() == ValueKind::Component && b.kind() == ValueKind::Component)
        return a.asComponent() == b.asComponent();
    if ((a.kind() == ValueKind::Object || a.kind() == ValueKind::Component) &&
        (b.kind() == ValueKind::Object || b.kind() == ValueKind::Component))
        return oa == ob;
    // Named things compare with their names.
    if (oa && b.asString()) return oa->name() == *b.asString();
    if (ob && a.asString()) return ob->name() == *a.asString();
    if (a.asList() && b.asList()) {
        auto& la = *a.asList();
        auto& lb = *b.asList();
        if (la.size() != lb.size()) return false;
        for (size_t i = 0; i < la.size(); ++i)
            if (!valuesEqual(la[i], lb[i])) return false;
        return true;
    }
    return false;
}

}  // namespace busline
