/*
 * Turns a parsed scenario path into something the runner can read or set. resolve() picks a
 * starting place from the path's root and moves a Cursor along the steps, over objects, components
 * and plain values, then copies the place it reached into a ResolvedPath. An absent object is
 * carried along as Missing, so that a closing `.exists` can still answer false, while ambiguous
 * names and unknown fields end the walk with a message. Setters are built during the walk and hold
 * raw scene pointers, so a result has to be used while its object still lives.
 */
#include "app/ScenarioPaths.h"

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/MathUtil.h"
#include "platform/Registry.h"
#include "platform/ScenarioHooks.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"

namespace busline {

namespace {

// Where a walk along a path stands.
struct Cursor {
    // Missing is not yet an error: it carries its reason until a later step needs the place or the
    // walk ends on it.
    enum Kind { Object, Component, Plain, Missing } kind = Plain;
    // Filled for Component as well, where it is the component's owner.
    SceneObject* object = nullptr;
    busline::Component* component = nullptr;
    Value value;
    // Empty when the place is read-only; otherwise returns "" on success or the reason for
    // refusing the value.
    std::function<std::string(const Value&)> set;
    std::string label;
    std::string missingReason;
    bool isRotation = false;
};

Cursor missing(std::string why) {
    Cursor c;
    c.kind = Cursor::Missing;
    c.missingReason = std::move(why);
    return c;
}

Cursor atObject(SceneObject* o) {
    Cursor c;
    c.kind = Cursor::Object;
    c.object = o;
    return c;
}

// The owner is kept beside the component, so that a pseudo-field such as `position` works straight
// from a component path.
Cursor atComponent(busline::Component* comp) {
    Cursor c;
    c.kind = Cursor::Component;
    c.component = comp;
    c.object = &comp->gameObject();
    return c;
}

// A value that designates an object or a component becomes a place to walk on.
Cursor fromValue(const Value& v, const std::string& where) {
    // A reference with no target is told apart in the message: destroyed since it was taken, or
    // none.
    if (auto* c = std::get_if<Ref<busline::Component>>(&v.v)) {
        if (busline::Component* comp = c->get()) return atComponent(comp);
        return missing(where + (c->dangling() ? " is missing (destroyed)" : " is none"));
    }
    if (auto* o = std::get_if<Ref<SceneObject>>(&v.v)) {
        if (SceneObject* obj = o->get()) return atObject(obj);
        return missing(where + (o->dangling() ? " is missing (destroyed)" : " is none"));
    }
    // None becomes Missing too, so a walk through an unset reference can say where it stopped.
    // Other values stay Plain and get no setter here.
    if (v.isNone()) return missing(where + " is none");
    Cursor c;
    c.value = v;
    return c;
}

// Writes `out` only when `v` is a vector of exactly `n` numbers. The callers pass 3, which the
// three reads below depend on.
std::string vecError(const Value& v, size_t n, glm::vec3& out) {
    const auto* vec = v.asVector();
    if (!vec || vec->size() != n)
        return "expected a vector of " + std::to_string(n) + " numbers, got " + v.toString();
    out = glm::vec3(float((*vec)[0]), float((*vec)[1]), float((*vec)[2]));
    return {};
}

Value vec3Value(const glm::vec3& v) {
    return Value(std::vector<double>{v.x, v.y, v.z});
}

// Has to name the same fields as pseudoField() handles: a name accepted here without a branch
// there would come out as an empty value instead of an error.
bool isPseudoField(const std::string& n) {
    return n == "name" || n == "tag" || n == "active" || n == "activeInHierarchy" ||
           n == "position" || n == "rotation" || n == "children" || n == "childCount" ||
           n == "parent" || n == "exists";
}

// The value is a snapshot taken now, while the setter acts on the object when it is called. A
// branch that leaves `set` empty makes its field read-only.
Cursor pseudoField(SceneObject* o, const std::string& n) {
    Cursor c;
    c.label = n;
    if (n == "name") {
        c.value = Value(o->name());
    } else if (n == "tag") {
        c.value = Value(o->tag());
        c.set = [o](const Value& v) -> std::string {
            const std::string* s = v.asString();
            if (!s) return "expected a text, got " + v.toString();
            o->setTag(*s);
            return {};
        };
    } else if (n == "active") {
        c.value = Value(o->activeSelf());
        c.set = [o](const Value& v) -> std::string {
            bool b = false;
            if (!v.toBool(b)) return "expected true or false, got " + v.toString();
            o->setActive(b);
            return {};
        };
    } else if (n == "activeInHierarchy") {
        c.value = Value(o->activeInHierarchy());
    } else if (n == "position") {
        c.value = vec3Value(o->position());
        c.set = [o](const Value& v) -> std::string {
            glm::vec3 p;
            if (std::string err = vecError(v, 3, p); !err.empty()) return err;
            o->setPosition(p);
            return {};
        };
    } else if (n == "rotation") {
        c.value = vec3Value(o->eulerAngles());
        // Lets `~=` take 359 and 1 degrees as 2 apart instead of 358.
        c.isRotation = true;
        c.set = [o](const Value& v) -> std::string {
            glm::vec3 e;
            if (std::string err = vecError(v, 3, e); !err.empty()) return err;
            o->setEulerAngles(e);
            return {};
        };
    } else if (n == "children") {
        // The entries are references, so `children[0].active` can walk on into the child. The list
        // has no setter, and so its entries cannot be replaced either.
        ValueList l;
        for (SceneObject* ch : o->children()) l.push_back(Value(Ref<SceneObject>(ch)));
        c.value = Value(std::move(l));
    } else if (n == "childCount") {
        c.value = Value(int64_t(o->childCount()));
    } else if (n == "parent") {
        // The parent of a root is none. A longer path turns that into Missing, which is how
        // `.parent.exists` gives false on a root.
        c.value = o->parent() ? Value(Ref<SceneObject>(o->parent())) : Value();
    } else if (n == "exists") {
        // This is reached from an object that is there, so the answer is true; false comes from
        // the Missing branch in resolve().
        c.value = Value(true);
    }
    return c;
}

// Objects named `name` among `list` (not below it).
std::vector<SceneObject*> named(const std::vector<SceneObject*>& list, const std::string& name) {
    std::vector<SceneObject*> out;
    for (SceneObject* o : list)
        if (o->name() == name) out.push_back(o);
    return out;
}

}  // namespace

// Objects and components are wrapped as references, so that a variable can hold them and a later
// path can walk on from them.
Value ResolvedPath::asValue() const {
    switch (kind) {
        case Object:
            return Value(Ref<SceneObject>(object));
        case Component:
            return Value(Ref<busline::Component>(component));
        case Plain:
            return value;
    }
    return value;
}

ResolvedPath plainValue(Value v) {
    ResolvedPath r;
    r.value = std::move(v);
    return r;
}

// Only a lone bare word is in doubt: it is a path if a component type or a global has that name.
// With a `$`, `@` or tag root, or with a step, it counts as a path even if nothing is found there
// later.
bool ScenarioResolver::namesSomething(const PathExpr& p) const {
    if (p.root != PathExpr::Type || !p.steps.empty()) return true;
    return Registry::instance().find(p.name) != nullptr || ScenarioHooks::global(p.name) != nullptr;
}

std::string ScenarioResolver::valueOf(const ScenarioToken& t, Value& out) const {
    if (t.isLiteral()) {
        out = t.value;
        return {};
    }
    PathExpr p;
    // Falling back to text is decided before resolving. Once a word counts as a path, a failure is
    // returned as an error, so a misspelt dotted path does not quietly turn into a string.
    if (!parsePath(t.text, p).empty() || !namesSomething(p)) {
        out = Value(t.text);
        return {};
    }
    ResolvedPath r;
    if (std::string err = resolve(p, r); !err.empty()) return err;
    out = r.asValue();
    return {};
}

std::string ScenarioResolver::resolve(const std::string& text, ResolvedPath& out) const {
    PathExpr p;
    if (std::string err = parsePath(text, p); !err.empty()) return "bad path " + text + ": " + err;
    return resolve(p, out);
}

std::string ScenarioResolver::resolve(const PathExpr& path, ResolvedPath& out) const {
    Scene& scene = engine_.scene();
    Cursor cur;
    size_t step = 0;
    std::string where;

    switch (path.root) {
        case PathExpr::Variable: {
            auto it = variables_.find(path.name);
            if (it == variables_.end()) return "unknown variable $" + path.name;
            where = "$" + path.name;
            cur = fromValue(it->second, where);
            // A variable holding none or a destroyed reference is still a value when it stands
            // alone, so it can be compared or passed on. With steps after it, the place stays
            // Missing.
            if (cur.kind == Cursor::Missing && path.steps.empty()) {
                cur = Cursor();
                cur.value = it->second;
            }
            break;
        }
        case PathExpr::Object: {
            const std::vector<SceneObject*>* level = &scene.roots();
            SceneObject* found = nullptr;
            std::string sofar;
            for (size_t i = 0; i < path.objectPath.size(); ++i) {
                const std::string& n = path.objectPath[i];
                sofar += (i ? "/" : "") + n;
                std::vector<SceneObject*> hits;
                // A single name is looked for in the whole scene, at any depth. With two or more
                // names the first has to be a root and each later one a direct child of the one
                // before, so `@A/B` does not find an A that sits below something else.
                if (i == 0 && path.objectPath.size() == 1) {
                    scene.forEachObject([&](SceneObject& o) {
                        if (o.name() == n) hits.push_back(&o);
                    });
                } else {
                    hits = named(*level, n);
                }
                // Duplicates are refused at every level rather than taking the first. This returns
                // at once, so even `.exists` gives the error.
                if (hits.size() > 1)
                    return "the name @" + sofar + " is ambiguous: " + std::to_string(hits.size()) +
                           " objects";
                // The search stops at the first absent name, and `sofar` ends with it: for
                // `@A/B/C` without a B the message names `@A/B`.
                if (hits.empty()) {
                    found = nullptr;
                    break;
                }
                found = hits[0];
                level = &found->children();
            }
            where = "@" + sofar;
            cur = found ? atObject(found) : missing("no object @" + sofar);
            break;
        }
        case PathExpr::Tag: {
            auto hits = scene.findAllWithTag(path.name);
            where = "@tag:" + path.name;
            // As with object names, a tag has to be unique; none at all is Missing, more than one
            // an error.
            if (hits.size() > 1)
                return "the tag " + path.name + " is on " + std::to_string(hits.size()) +
                       " objects";
            cur = hits.empty() ? missing("no object tagged " + path.name) : atObject(hits[0]);
            break;
        }
        case PathExpr::Type: {
            // A global, by the longest dotted prefix that names one.
            std::string name = path.name;
            // Counts the steps that belong to the global's name; npos means that no prefix names
            // one. The loop goes on after a hit, so for `scene.index` the 0 found for `scene` is
            // replaced by 1 for `scene.index`.
            size_t globalSteps = std::string::npos;
            if (ScenarioHooks::global(name)) globalSteps = 0;
            for (size_t i = 0; i < path.steps.size() && path.steps[i].kind == PathStep::Field;
                 ++i) {
                name += "." + path.steps[i].name;
                if (ScenarioHooks::global(name)) globalSteps = i + 1;
            }
            // Globals are tried before component types, so a global hides a type of the same name.
            if (globalSteps != std::string::npos) {
                std::string g = path.name;
                for (size_t i = 0; i < globalSteps; ++i) g += "." + path.steps[i].name;
                const ScenarioHooks::Global* global = ScenarioHooks::global(g);
                cur = Cursor();
                cur.value = global->get();
                cur.set = global->set;
                cur.label = g;
                // The steps that made up the name are used up; the walk goes on with the first one
                // after them.
                step = globalSteps;
                where = g;
                break;
            }
            const TypeInfo* type = Registry::instance().find(path.name);
            if (!type) return "no component type or global named " + path.name;
            std::vector<busline::Component*> live;
            // isA() lets derived types count, so a path by base type finds them too, and they
            // share its numbering in `Type[i]`.
            for (busline::Component* c : scene.components())
                if (c && c->alive() && c->type().isA(path.name)) live.push_back(c);
            if (!path.steps.empty() && path.steps[0].kind == PathStep::Index) {
                const int64_t i = path.steps[0].index;
                // The index has picked the component, so the loop below must not apply it again.
                step = 1;
                where = path.name + "[" + std::to_string(i) + "]";
                // The cast turns a negative index into a huge one, so this one test covers both
                // ends of the range.
                cur = size_t(i) < live.size()
                          ? atComponent(live[size_t(i)])
                          : missing("there is no " + where + ": " + std::to_string(live.size()) +
                                    " live " + path.name);
            } else {
                where = path.name;
                // Without an index the type has to have a single live component; picking one
                // silently would make the result hang on scene order.
                if (live.size() > 1)
                    return std::to_string(live.size()) + " live " + path.name +
                           " components; use " + path.name + "[i]";
                cur = live.empty() ? missing("no live " + path.name + " in the scene")
                                   : atComponent(live[0]);
            }
            break;
        }
    }

    for (; step < path.steps.size(); ++step) {
        const PathStep& s = path.steps[step];
        const bool last = step + 1 == path.steps.size();
        if (cur.kind == Cursor::Missing) {
            // Looks at the last step of the whole path, not the current one: in
            // `@Gone.parent.exists` the object is already missing at `parent`, and the answer is
            // false without looking at the steps between.
            if (path.steps.back().kind == PathStep::Field && path.steps.back().name == "exists") {
                cur = Cursor();
                cur.value = Value(false);
                cur.label = "exists";
                step = path.steps.size();
                break;
            }
            return cur.missingReason;
        }
        const std::string stepText =
            s.kind == PathStep::Field ? "." + s.name : "[" + std::to_string(s.index) + "]";
        if (cur.kind == Cursor::Plain) {
            Value& v = cur.value;
            if (s.kind == PathStep::Index) {
                const ValueList* l = v.asList();
                if (!l) return where + " is not a list (it is " + v.toString() + ")";
                // A negative index becomes huge in the cast and is refused here as well.
                if (size_t(s.index) >= l->size())
                    return where + stepText + " is out of range: the list has " +
                           std::to_string(l->size()) + " entries";
                Cursor next;
                next.value = (*l)[size_t(s.index)];
                // An entry is written by rebuilding the whole list: with [a, b, c], setting entry
                // 1 to n hands [a, n, c] to the list's own setter. The copy dates from resolving,
                // so list changes made between then and the call are overwritten. Nested lists
                // chain these setters outwards. If the list is read-only, its entries are too.
                if (cur.set) {
                    auto parentSet = cur.set;
                    ValueList copy = *l;
                    const size_t i = size_t(s.index);
                    next.set = [parentSet, copy, i](const Value& nv) mutable {
                        copy[i] = nv;
                        return parentSet(Value(copy));
                    };
                }
                next.label = cur.label + stepText;
                cur = std::move(next);
            } else if (s.name == "count" && v.asList()) {
                // The size is computed, so it gets no setter.
                Cursor next;
                next.value = Value(int64_t(v.asList()->size()));
                next.label = cur.label + ".count";
                cur = std::move(next);
            } else if (v.asVector() &&
                       (s.name == "x" || s.name == "y" || s.name == "z" || s.name == "w")) {
                // x, y and z give 0, 1 and 2 by their distance from 'x'; w comes before x in the
                // alphabet and needs its own case. A vector of three numbers has no `.w`.
                const size_t i = s.name == "w" ? 3 : size_t(s.name[0] - 'x');
                if (i >= v.asVector()->size()) return where + " has no ." + s.name;
                Cursor next;
                // The component is copied out without a setter: a vector is set as a whole.
                next.value = Value((*v.asVector())[i]);
                next.label = cur.label + stepText;
                cur = std::move(next);
            } else {
                return where + " (" + v.toString() + ") has no field " + s.name;
            }
        } else if (cur.kind == Cursor::Component) {
            busline::Component* c = cur.component;
            if (s.kind == PathStep::Index) return where + " is a component, not a list";
            const TypeInfo& type = c->type();
            // Field names may hold dots: the longest one that matches wins.
            const FieldInfo* field = nullptr;
            // How many steps the matched name covers. With a field called `a.b` and the steps a,
            // b, c, the join `a` finds nothing, `a.b` matches with 2, and `a.b.c` leaves that
            // standing.
            size_t used = 0;
            std::string joined;
            for (size_t k = step; k < path.steps.size() && path.steps[k].kind == PathStep::Field;
                 ++k) {
                joined += (k == step ? "" : ".") + path.steps[k].name;
                if (const FieldInfo* f = type.field(joined)) field = f, used = k - step + 1;
            }
            // The component's own fields come first, so one called `enabled` or `name` hides the
            // built-in meaning below.
            if (field && field->get) {
                Cursor next;
                next.value = field->get(*c);
                next.label = type.name + "." + field->name;
                next.isRotation = field->typeName == "rotation";
                // The setter keeps the component pointer, so it must not be called after the
                // component is gone.
                if (!field->readOnly && field->set) {
                    const FieldInfo* f = field;
                    next.set = [f, c](const Value& v) { return f->set(*c, v); };
                }
                // The loop adds one more, which makes `used` steps in all.
                step += used - 1;
                where += "." + field->name;
                cur = std::move(next);
                // A field holding an object or component is walked on.
                if (step + 1 < path.steps.size()) {
                    // Only done when steps remain. A reference at the end of a path stays Plain
                    // and keeps its setter, so the `set` command can assign it.
                    const ValueKind k = cur.value.kind();
                    if (k == ValueKind::Object || k == ValueKind::Component || k == ValueKind::None)
                        cur = fromValue(cur.value, where);
                }
                continue;
            }
            if (s.name == "enabled") {
                Cursor next;
                next.value = Value(c->enabled());
                next.label = type.name + ".enabled";
                next.set = [c](const Value& v) -> std::string {
                    bool b = false;
                    if (!v.toBool(b)) return "expected true or false, got " + v.toString();
                    c->setEnabled(b);
                    return {};
                };
                cur = std::move(next);
            } else if (Registry::instance().find(s.name)) {
                // Naming the component's own type or a base of it stays where it is, even if the
                // object has another component of that type.
                if (type.isA(s.name)) {
                    // itself
                } else if (busline::Component* other = c->gameObject().getComponent(s.name)) {
                    cur = atComponent(other);
                } else {
                    cur = missing("@" + c->gameObject().path() + " has no " + s.name);
                }
            } else if (isPseudoField(s.name)) {
                // Falls through to the owning object, so `active` or `tag` on a component means
                // that of its object.
                cur = pseudoField(cur.object, s.name);
            } else {
                return type.name + " has no field " + s.name;
            }
        } else {  // Object
            SceneObject* o = cur.object;
            if (s.kind == PathStep::Index)
                return where + " is an object; its entries are children[i]";
            // Pseudo-fields win over component types of the same name here, the reverse of the
            // order on a component.
            if (isPseudoField(s.name)) {
                cur = pseudoField(o, s.name);
            } else if (Registry::instance().find(s.name)) {
                busline::Component* c = o->getComponent(s.name);
                cur = c ? atComponent(c) : missing("@" + o->path() + " has no " + s.name);
            } else {
                return "@" + o->path() + " has no pseudo-field or component type " + s.name;
            }
        }
        where += stepText;
        // Makes list entries, parents and the like walkable. The last step is left alone so that
        // its value comes out unchanged, none included.
        if (!last && cur.kind == Cursor::Plain) {
            const ValueKind k = cur.value.kind();
            if (k == ValueKind::Object || k == ValueKind::Component || k == ValueKind::None)
                cur = fromValue(cur.value, where);
        }
    }

    // The last step itself led nowhere, and no `.exists` followed to ask about it.
    if (cur.kind == Cursor::Missing) return cur.missingReason;
    // Cleared only now: when resolving fails, the caller's `out` keeps what it held.
    out = ResolvedPath();
    // Objects, components and variables reach this point without a label; the path as written
    // stands in for it in messages.
    out.label = cur.label.empty() ? path.text : cur.label;
    out.set = cur.set;
    out.isRotation = cur.isRotation;
    switch (cur.kind) {
        case Cursor::Object:
            out.kind = ResolvedPath::Object;
            out.object = cur.object;
            break;
        case Cursor::Component:
            out.kind = ResolvedPath::Component;
            out.component = cur.component;
            out.object = cur.object;
            break;
        default:
            out.kind = ResolvedPath::Plain;
            out.value = cur.value;
            break;
    }
    return {};
}

}  // namespace busline
