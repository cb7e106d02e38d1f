/*
 * Keeps the table of component types and turns loosely typed Values into C++ fields. Registrars
 * fill the table before main() runs, through instance() and add(); later lookups go by name or by
 * C++ type. A TypeInfo names its base as text and looks it up on each use, so types may register
 * in any order, and member searches walk from the derived type up. The FieldTraits conversions
 * return an empty string on success or the reason for refusal, which setters pass on and operation
 * calls turn into a ValueError.
 */
#include "platform/Registry.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>

#include "platform/Component.h"
#include "platform/MathUtil.h"
#include "platform/SceneObject.h"

namespace busline {

Registry& Registry::instance() {
    // A function-local static exists from its first use, so a registrar in any source file can
    // call this during start-up, whatever order the files are initialised in.
    static Registry r;
    return r;
}

TypeInfo& Registry::add(const std::string& name, std::type_index cppType,
                        std::function<std::unique_ptr<Component>()> create) {
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->cppType = cppType;
    info->create = std::move(create);
    // Taken before the pointer is moved into byName_, which owns the entry; byType_ only points at
    // it. The TypeInfo sits on the heap, so the reference stays good as the maps grow, and the
    // registrar fills in the fields through it afterwards.
    TypeInfo& ref = *info;
    byName_[name] = std::move(info);
    byType_[cppType] = &ref;
    return ref;
}

const TypeInfo* Registry::find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* Registry::find(std::type_index cppType) const {
    auto it = byType_.find(cppType);
    return it == byType_.end() ? nullptr : it->second;
}

// typeOf() calls this when its lookup fails. The entry is added to the table, so the next lookup
// of the type finds it; its empty `create` means it cannot be made by name.
const TypeInfo& Registry::unregistered(std::type_index cppType) {
    // Types without a registration still work as components; they just have no
    // fields or operations to offer.
    int status = 0;
    char* dem = abi::__cxa_demangle(cppType.name(), nullptr, nullptr, &status);
    std::string n = (status == 0 && dem) ? dem : cppType.name();
    // __cxa_demangle allocates its result with malloc, so it must be freed here; n already holds a
    // copy, and freeing null does nothing.
    std::free(dem);
    // Drops the namespaces: "busline::Door" becomes "Door".
    if (auto p = n.rfind("::"); p != std::string::npos) n = n.substr(p + 2);
    return add(n, cppType, nullptr);
}

// Gives the name a type has, or would get from unregistered(), but adds nothing to the table.
// Field descriptions ask for it while types are still registering, when the type a Ref points at
// may not be in the table yet.
std::string registeredName(const std::type_info& t) {
    if (auto* info = Registry::instance().find(std::type_index(t))) return info->name;
    int status = 0;
    char* dem = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string n = (status == 0 && dem) ? dem : t.name();
    std::free(dem);
    if (auto p = n.rfind("::"); p != std::string::npos) n = n.substr(p + 2);
    return n;
}

const TypeInfo* TypeInfo::base() const {
    // An unknown base name gives null as well, which ends the walks below just as having no base
    // does.
    return baseName.empty() ? nullptr : Registry::instance().find(baseName);
}

const FieldInfo* TypeInfo::field(const std::string& n) const {
    // The whole chain's declared fields are tried before any dynamic resolver, so a base's
    // declared field wins over a derived type's dynamic one. Among declared fields the most
    // derived wins.
    for (const TypeInfo* t = this; t; t = t->base())
        for (auto& f : t->fields)
            if (f.name == n) return &f;
    for (const TypeInfo* t = this; t; t = t->base())
        if (t->dynamicField)
            if (const FieldInfo* f = t->dynamicField(n)) return f;
    return nullptr;
}

const OperationInfo* TypeInfo::operation(const std::string& n) const {
    // Matches by name alone: a derived operation hides a base's one of the same name even if it
    // takes a different number of arguments.
    for (const TypeInfo* t = this; t; t = t->base())
        for (auto& o : t->operations)
            if (o.name == n) return &o;
    return nullptr;
}

bool TypeInfo::isA(const std::string& n) const {
    for (const TypeInfo* t = this; t; t = t->base())
        if (t->name == n) return true;
    return false;
}

std::vector<const FieldInfo*> TypeInfo::allFields() const {
    std::vector<const FieldInfo*> out;
    // Recursion puts the furthest base first. Dynamic fields are not listed, and a name declared
    // in both base and derived type appears twice.
    if (auto* b = base()) out = b->allFields();
    for (auto& f : fields) out.push_back(&f);
    return out;
}

// ---- conversions -----------------------------------------------------------

std::string FieldTraits<bool>::from(const Value& v, bool& out) {
    if (v.toBool(out)) return {};
    int64_t i;
    // Whole numbers 0 and 1 pass as false and true; 2 is refused rather than taken as true.
    if (v.kind() == ValueKind::Int && v.toInt(i) && (i == 0 || i == 1))
        return out = i == 1, std::string();
    return "expected a bool, got " + v.toString();
}

std::string FieldTraits<int>::from(const Value& v, int& out) {
    int64_t i;
    if (v.kind() != ValueKind::Bool && v.toInt(i)) {
        // Checked before narrowing: 3000000000 fits the 64-bit value but not an int, and is
        // refused instead of wrapping.
        if (i < INT32_MIN || i > INT32_MAX) return "integer out of range: " + v.toString();
        return out = int(i), std::string();
    }
    // A whole number too large even for 64 bits.
    if (auto* d = std::get_if<double>(&v.v); d && std::isfinite(*d) && std::floor(*d) == *d)
        return "integer out of range: " + v.toString();
    return "expected an int, got " + v.toString();
}

std::string FieldTraits<float>::from(const Value& v, float& out) {
    double d;
    if (v.kind() != ValueKind::Bool && v.toDouble(d)) return out = float(d), std::string();
    return "expected a number, got " + v.toString();
}

std::string FieldTraits<double>::from(const Value& v, double& out) {
    if (v.kind() != ValueKind::Bool && v.toDouble(out)) return {};
    return "expected a number, got " + v.toString();
}

std::string FieldTraits<std::string>::from(const Value& v, std::string& out) {
    if (auto* s = v.asString()) return out = *s, std::string();
    return "expected a string, got " + v.toString();
}

// Writes n floats in a row from `out`, so callers pass the address of a glm vector's first
// component. The size is checked before anything is written, so a refused value leaves the target
// as it was.
static std::string vectorFrom(const Value& v, float* out, size_t n) {
    auto* vec = v.asVector();
    if (vec && vec->size() == n) {
        for (size_t i = 0; i < n; ++i) out[i] = float((*vec)[i]);
        return {};
    }
    // Colours may leave out their alpha.
    if (vec && n == 4 && vec->size() == 3) {
        for (size_t i = 0; i < 3; ++i) out[i] = float((*vec)[i]);
        out[3] = 1.f;
        return {};
    }
    return "expected a vector of " + std::to_string(n) + " numbers, got " + v.toString();
}

std::string FieldTraits<glm::vec2>::from(const Value& v, glm::vec2& out) {
    return vectorFrom(v, &out.x, 2);
}
std::string FieldTraits<glm::vec3>::from(const Value& v, glm::vec3& out) {
    return vectorFrom(v, &out.x, 3);
}
std::string FieldTraits<glm::vec4>::from(const Value& v, glm::vec4& out) {
    return vectorFrom(v, &out.x, 4);
}

Value FieldTraits<glm::quat>::to(const glm::quat& q) {
    // Angles come back in the form quatToEulerDegrees picks, not as they were typed: x = -30 reads
    // as 330, and x = 120 alone reads as 60, 180, 180, the same rotation.
    return FieldTraits<glm::vec3>::to(quatToEulerDegrees(q));
}
std::string FieldTraits<glm::quat>::from(const Value& v, glm::quat& out) {
    glm::vec3 e;
    std::string err = vectorFrom(v, &e.x, 3);
    // Converted only when all three numbers were read; e holds nothing meaningful after an error.
    if (err.empty()) out = eulerDegreesToQuat(e);
    return err;
}

std::string FieldTraits<Ref<SceneObject>>::from(const Value& v, Ref<SceneObject>& out) {
    // A reference to a destroyed object is accepted and stored as null, the same as none, and is
    // not an error.
    if (v.isNone() || v.isDeadReference()) return out = nullptr, std::string();
    if (SceneObject* o = v.asObject()) return out = Ref<SceneObject>(o), std::string();
    return "expected a scene object, got " + v.toString();
}

std::string FieldTraits<Binding>::from(const Value& v, Binding& out) {
    if (auto* b = std::get_if<Binding>(&v.v)) return out = *b, std::string();
    return "expected a binding, got " + v.toString();
}

// Finds the component a value stands for, with `matches` testing for the wanted type. An empty
// result with `out` null means the value was none or a dead reference, so callers must allow for
// null on success.
std::string componentFromValue(const Value& v, bool (*matches)(Component*),
                               const std::string& wantedName, Component*& out) {
    out = nullptr;
    if (v.isNone() || v.isDeadReference()) return {};
    if (Component* c = v.asComponent()) {
        // The component itself is tried before its neighbours, so when an object carries several
        // of one type, a reference to the second stays with the second.
        if (matches(c)) return out = c, std::string();
        // A component of another type stands for its object.
        for (auto& other : c->gameObject().components())
            if (matches(other.get())) return out = other.get(), std::string();
        return "the object " + c->gameObject().name() + " has no " + wantedName;
    }
    if (v.kind() == ValueKind::Object) {
        SceneObject* o = v.asObject();
        // An object given directly yields its first matching component, in the order the object
        // holds them.
        for (auto& c : o->components())
            if (matches(c.get())) return out = c.get(), std::string();
        return "the object " + o->name() + " has no " + wantedName;
    }
    return "expected a " + wantedName + ", got " + v.toString();
}

}  // namespace busline
