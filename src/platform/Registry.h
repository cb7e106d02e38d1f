#pragma once
// The component registry: each component type registers once, naming its fields
// and its public operations. The scene loader binds fields by name, button
// bindings call operations by name, the scenario runner reads and sets fields
// and calls operations, and the developer overlay shows them.
//
// A component declares its registration in its class,
//
//     static void reflect(TypeBuilder<GameManager>& type);
//
// and defines it in its source file. A member registered under its own name is
// written once, with BUSLINE_MEMBER; another name is written out beside it:
//
//     BUSLINE_REGISTER(GameManager) {
//         type.field(BUSLINE_MEMBER(Buses))
//             .readOnly(BUSLINE_MEMBER(clickcounter))
//             .field("speed", &GameManager::speedKmh)
//             .getter(BUSLINE_MEMBER(Instance))        // a static member
//             .getter(BUSLINE_MEMBER(missionRunning))  // a member function
//             .op(BUSLINE_MEMBER(OpenDoor));
//     }
//
// A type registered under a name other than its class's uses
// BUSLINE_REGISTER_AS(T, "Name"). An abstract base is registered the same way;
// it cannot be made on its own, but its fields and operations serve its
// derived types and scripts may name it.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/Value.h"

namespace busline {

class Component;
class SceneObject;

struct FieldInfo {
    std::string name;
    ValueKind kind = ValueKind::None;
    ValueKind elementKind = ValueKind::None;  // for lists
    std::string typeName;                     // e.g. "int", "Text", "list of scene objects"
    std::vector<std::string> enumNames;       // for enumerations
    bool readOnly = false;
    // Stored state, copied with the object; computed properties are not.
    bool serialized = true;
    std::function<Value(Component&)> get;
    // Returns an empty string on success, else why the value was refused.
    std::function<std::string(Component&, const Value&)> set;
};

struct OperationInfo {
    std::string name;
    size_t arity = 0;
    std::function<Value(Component&, const ValueList&)> call;  // throws ValueError on bad args
};

class ValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a component read from a scene file holds that no one field's value
// shows on its own (a rule between fields, or about what a reference points
// at): the field to name and why. An empty `why` is a sound component.
struct FieldProblem {
    std::string field;
    std::string why;
};

struct TypeInfo {
    std::string name;
    std::string baseName;  // registered base type, or empty
    std::type_index cppType = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    // Fields whose names are only known at run time, such as "params.Open" of an
    // Animator. Consulted by field() when no declared field matches; the answer
    // must stay valid for the life of the process.
    std::function<const FieldInfo*(const std::string& name)> dynamicField;
    // Run by the scene loader once every field of the file is set; a problem
    // refuses the file like a bad value does.
    std::function<FieldProblem(Component&)> check;

    // Looked up through the base types too.
    const FieldInfo* field(const std::string& name) const;
    const OperationInfo* operation(const std::string& name) const;
    const TypeInfo* base() const;
    bool isA(const std::string& typeName) const;
    // Every field, base types' first.
    std::vector<const FieldInfo*> allFields() const;
};

class Registry {
public:
    static Registry& instance();
    TypeInfo& add(const std::string& name, std::type_index cppType,
                  std::function<std::unique_ptr<Component>()> create);
    const TypeInfo* find(const std::string& name) const;
    const TypeInfo* find(std::type_index cppType) const;
    template <class T>
    static const TypeInfo& typeOf() {
        if (auto* t = instance().find(std::type_index(typeid(T)))) return *t;
        return instance().unregistered(typeid(T));
    }
    const std::map<std::string, std::unique_ptr<TypeInfo>>& types() const { return byName_; }

private:
    const TypeInfo& unregistered(std::type_index cppType);
    std::map<std::string, std::unique_ptr<TypeInfo>> byName_;
    std::map<std::type_index, TypeInfo*> byType_;
};

// ---- Conversions between C++ field types and Values -------------------------

template <class E>
struct EnumNames;  // specialise with `static constexpr std::array names`

#define BUSLINE_ENUM_NAMES(E, ...)                      \
    template <>                                         \
    struct busline::EnumNames<E> {                      \
        static constexpr std::array names{__VA_ARGS__}; \
    }

template <class T, class = void>
struct FieldTraits;

template <>
struct FieldTraits<bool> {
    static constexpr ValueKind kind = ValueKind::Bool;
    static std::string name() { return "bool"; }
    static Value to(const bool& v) { return Value(v); }
    static std::string from(const Value& v, bool& out);
};
template <>
struct FieldTraits<int> {
    static constexpr ValueKind kind = ValueKind::Int;
    static std::string name() { return "int"; }
    static Value to(const int& v) { return Value(v); }
    static std::string from(const Value& v, int& out);
};
template <>
struct FieldTraits<float> {
    static constexpr ValueKind kind = ValueKind::Float;
    static std::string name() { return "float"; }
    static Value to(const float& v) { return Value(v); }
    static std::string from(const Value& v, float& out);
};
template <>
struct FieldTraits<double> {
    static constexpr ValueKind kind = ValueKind::Float;
    static std::string name() { return "float"; }
    static Value to(const double& v) { return Value(v); }
    static std::string from(const Value& v, double& out);
};
template <>
struct FieldTraits<std::string> {
    static constexpr ValueKind kind = ValueKind::String;
    static std::string name() { return "string"; }
    static Value to(const std::string& v) { return Value(v); }
    static std::string from(const Value& v, std::string& out);
};
template <>
struct FieldTraits<glm::vec2> {
    static constexpr ValueKind kind = ValueKind::Vector;
    static std::string name() { return "vector2"; }
    static Value to(const glm::vec2& v) { return Value(std::vector<double>{v.x, v.y}); }
    static std::string from(const Value& v, glm::vec2& out);
};
template <>
struct FieldTraits<glm::vec3> {
    static constexpr ValueKind kind = ValueKind::Vector;
    static std::string name() { return "vector3"; }
    static Value to(const glm::vec3& v) { return Value(std::vector<double>{v.x, v.y, v.z}); }
    static std::string from(const Value& v, glm::vec3& out);
};
template <>
struct FieldTraits<glm::vec4> {
    static constexpr ValueKind kind = ValueKind::Vector;
    static std::string name() { return "colour"; }
    static Value to(const glm::vec4& v) { return Value(std::vector<double>{v.x, v.y, v.z, v.w}); }
    static std::string from(const Value& v, glm::vec4& out);
};
// Rotations are written as Euler angles in degrees.
template <>
struct FieldTraits<glm::quat> {
    static constexpr ValueKind kind = ValueKind::Vector;
    static std::string name() { return "rotation"; }
    static Value to(const glm::quat& v);
    static std::string from(const Value& v, glm::quat& out);
};
template <>
struct FieldTraits<Ref<SceneObject>> {
    static constexpr ValueKind kind = ValueKind::Object;
    static std::string name() { return "scene object"; }
    static Value to(const Ref<SceneObject>& v) { return Value(v); }
    static std::string from(const Value& v, Ref<SceneObject>& out);
};
template <>
struct FieldTraits<Binding> {
    static constexpr ValueKind kind = ValueKind::Binding;
    static std::string name() { return "binding"; }
    static Value to(const Binding& v) { return Value(v); }
    static std::string from(const Value& v, Binding& out);
};

std::string componentFromValue(const Value& v, bool (*matches)(Component*),
                               const std::string& wantedName, Component*& out);
std::string registeredName(const std::type_info& t);

template <class T>
struct FieldTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static constexpr ValueKind kind = ValueKind::Component;
    static std::string name() { return registeredName(typeid(T)); }
    static Value to(const Ref<T>& v) { return Value(Ref<Component>(v.get())); }
    static std::string from(const Value& v, Ref<T>& out) {
        Component* c = nullptr;
        std::string err = componentFromValue(
            v, [](Component* x) { return x && dynamic_cast<T*>(x) != nullptr; }, name(), c);
        if (err.empty()) out = Ref<T>(c ? dynamic_cast<T*>(c) : nullptr);
        return err;
    }
};

template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr ValueKind kind = ValueKind::Enum;
    static std::string name() { return "enumeration"; }
    static std::vector<std::string> names() {
        std::vector<std::string> out;
        for (auto* n : EnumNames<E>::names) out.emplace_back(n);
        return out;
    }
    static Value to(const E& v) {
        int n = int(v);
        auto& ns = EnumNames<E>::names;
        return Value(EnumValue{n, (n >= 0 && size_t(n) < ns.size()) ? ns[size_t(n)] : ""});
    }
    static std::string from(const Value& v, E& out) {
        auto& ns = EnumNames<E>::names;
        if (auto* s = v.asString()) {
            for (size_t i = 0; i < ns.size(); ++i)
                if (*s == ns[i]) return out = E(int(i)), std::string();
            return "unknown value \"" + *s + "\"";
        }
        if (auto* e = std::get_if<EnumValue>(&v.v)) return out = E(e->number), std::string();
        int64_t n = 0;
        if (v.toInt(n) && n >= 0 && size_t(n) < ns.size()) return out = E(int(n)), std::string();
        return "expected one of the enumeration's names, got " + v.toString();
    }
};

template <class X>
struct FieldTraits<std::vector<X>> {
    static constexpr ValueKind kind = ValueKind::List;
    static std::string name() { return "list of " + FieldTraits<X>::name(); }
    static Value to(const std::vector<X>& v) {
        ValueList l;
        l.reserve(v.size());
        for (auto& x : v) l.push_back(FieldTraits<X>::to(x));
        return Value(std::move(l));
    }
    static std::string from(const Value& v, std::vector<X>& out) {
        const ValueList* l = v.asList();
        if (!l) return "expected a list, got " + v.toString();
        std::vector<X> tmp(l->size());
        for (size_t i = 0; i < l->size(); ++i) {
            std::string err = FieldTraits<X>::from((*l)[i], tmp[i]);
            if (!err.empty()) return "entry " + std::to_string(i) + ": " + err;
        }
        out = std::move(tmp);
        return {};
    }
};

// Convert an argument for an operation call. Returns by value: the operation
// may take `const std::string&`, which then binds to this temporary.
template <class A>
std::decay_t<A> argumentFrom(const Value& v, size_t index) {
    using D = std::decay_t<A>;
    D out{};
    std::string err = FieldTraits<D>::from(v, out);
    if (!err.empty()) throw ValueError("argument " + std::to_string(index + 1) + ": " + err);
    return out;
}

template <class T>
class TypeBuilder {
public:
    using Type = T;
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    // The registered base type whose fields and operations this type inherits.
    // By name, since the base may be registered in a file initialised later.
    TypeBuilder& base(const std::string& name) {
        info_.baseName = name;
        return *this;
    }

    template <class F>
    TypeBuilder& field(const std::string& name, F T::*member) {
        add(name, member, false);
        return *this;
    }
    template <class F>
    TypeBuilder& readOnly(const std::string& name, F T::*member) {
        add(name, member, true);
        return *this;
    }
    // A computed field: getter (T&) -> F, setter (T&, const F&); either may be
    // a member function.
    template <class G, class S>
    TypeBuilder& property(const std::string& name, G getter, S setter) {
        addProperty(name, getter, setter, false);
        return *this;
    }
    // A computed field that stands for stored state: copied with the object
    // like a field.
    template <class G, class S>
    TypeBuilder& storedProperty(const std::string& name, G getter, S setter) {
        addProperty(name, getter, setter, true);
        return *this;
    }
    // A read-only computed field: getter (T&) -> F, or a member function.
    template <class G>
    TypeBuilder& getter(const std::string& name, G getter) {
        using F = std::decay_t<std::invoke_result_t<G, T&>>;
        FieldInfo f;
        if constexpr (std::is_same_v<F, Value>) {
            f.name = name;
            f.typeName = "value";
            f.get = [getter](Component& c) { return std::invoke(getter, static_cast<T&>(c)); };
        } else {
            f = describe<F>(name);
            f.get = [getter](Component& c) {
                return FieldTraits<F>::to(std::invoke(getter, static_cast<T&>(c)));
            };
        }
        f.readOnly = true;
        f.serialized = false;
        info_.fields.push_back(std::move(f));
        return *this;
    }

    // A read-only view of a static member, such as a type's `Instance`.
    template <class F>
    requires(!std::is_function_v<F>) TypeBuilder& getter(const std::string& name, F* staticMember) {
        return getter(name, [staticMember](T&) { return *staticMember; });
    }

    // Answers field names that are only known at run time (see TypeInfo).
    // The type's own judgement of a component as a scene file leaves it:
    // check(T&) -> FieldProblem (see TypeInfo::check).
    template <class F>
    TypeBuilder& check(F judge) {
        info_.check = [judge](Component& c) { return judge(static_cast<T&>(c)); };
        return *this;
    }

    TypeBuilder& dynamicField(std::function<const FieldInfo*(const std::string& name)> resolve) {
        info_.dynamicField = std::move(resolve);
        return *this;
    }

    template <class R, class... A>
    TypeBuilder& op(const std::string& name, R (T::*fn)(A...)) {
        OperationInfo o;
        o.name = name;
        o.arity = sizeof...(A);
        o.call = [fn](Component& c, const ValueList& args) -> Value {
            if (args.size() != sizeof...(A))
                throw ValueError("takes " + std::to_string(sizeof...(A)) + " argument(s), got " +
                                 std::to_string(args.size()));
            return invoke(static_cast<T&>(c), fn, args, std::index_sequence_for<A...>{});
        };
        info_.operations.push_back(std::move(o));
        return *this;
    }

private:
    template <class R, class... A, size_t... I>
    static Value invoke(T& self, R (T::*fn)(A...), const ValueList& args,
                        std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            (self.*fn)(argumentFrom<A>(args[I], I)...);
            return Value();
        } else {
            return FieldTraits<std::decay_t<R>>::to((self.*fn)(argumentFrom<A>(args[I], I)...));
        }
    }
    template <class F>
    static FieldInfo describe(const std::string& name) {
        FieldInfo f;
        f.name = name;
        f.kind = FieldTraits<F>::kind;
        f.typeName = FieldTraits<F>::name();
        if constexpr (std::is_enum_v<F>) f.enumNames = FieldTraits<F>::names();
        if constexpr (requires { typename F::value_type; } && !std::is_same_v<F, std::string>)
            f.elementKind = FieldTraits<typename F::value_type>::kind;
        return f;
    }
    template <class G, class S>
    void addProperty(const std::string& name, G getter, S setter, bool stored) {
        using F = std::decay_t<std::invoke_result_t<G, T&>>;
        FieldInfo f = describe<F>(name);
        f.serialized = stored;
        f.get = [getter](Component& c) {
            return FieldTraits<F>::to(std::invoke(getter, static_cast<T&>(c)));
        };
        f.set = [setter](Component& c, const Value& v) {
            F tmp{};
            std::string err = FieldTraits<F>::from(v, tmp);
            if (err.empty()) std::invoke(setter, static_cast<T&>(c), tmp);
            return err;
        };
        info_.fields.push_back(std::move(f));
    }
    template <class F>
    void add(const std::string& name, F T::*member, bool readOnly) {
        FieldInfo f = describe<F>(name);
        f.readOnly = readOnly;
        f.get = [member](Component& c) { return FieldTraits<F>::to(static_cast<T&>(c).*member); };
        f.set = [member](Component& c, const Value& v) {
            F tmp{};
            std::string err = FieldTraits<F>::from(v, tmp);
            if (err.empty()) static_cast<T&>(c).*member = std::move(tmp);
            return err;
        };
        info_.fields.push_back(std::move(f));
    }
    TypeInfo& info_;
};

template <class T>
struct Registrar {
    explicit Registrar(const char* name) {
        std::function<std::unique_ptr<Component>()> create;
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
            create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
        TypeBuilder<T> type(Registry::instance().add(name, typeid(T), std::move(create)));
        T::reflect(type);
    }
};

// Defines T::reflect and registers T under NAME before main() runs.
#define BUSLINE_REGISTER_AS(T, NAME)                                                   \
    [[maybe_unused]] static const ::busline::Registrar<T> busline_registrar_##T(NAME); \
    void T::reflect([[maybe_unused]] ::busline::TypeBuilder<T>& type)
#define BUSLINE_REGISTER(T) BUSLINE_REGISTER_AS(T, #T)

// Inside a registration: the member's own name, then the member.
#define BUSLINE_MEMBER(m) #m, &std::remove_reference_t < decltype(type)> ::Type::m

}  // namespace busline
