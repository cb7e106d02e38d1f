/*
 * Turns the JSON text of a scene file into live objects and templates in a Scene, or into an error
 * message with the scene emptied again. The parser's events go to DocumentBuilder, which packs
 * them into a flat Document; Loader then walks that Document and calls the scene. Loader first
 * creates the objects with their bare components, then sets the component fields, then runs the
 * types' own checks, so a reference may point to an object that comes later in the file. The
 * Document must stay unchanged and alive while Loader runs, because ids, keys and component data
 * are views and pointers into it. Wrong content ends the load by an exception, which loadText
 * turns into its result.
 */
#include "platform/SceneLoader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/FileRead.h"
#include "platform/MathUtil.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace busline {

using nlohmann::json;

namespace {

// Its message already begins with the file name, which is why loadText catches it apart from other
// exceptions and adds no prefix.
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- The parsed file ---------------------------------------------------------
//
// A big scene file holds hundreds of thousands of values. A json tree allocates
// each of them (and a map node per member) and frees them all again, which cost
// more than the rest of the load together. Here the values sit in one array,
// each container's children side by side, and all strings in one buffer.
// Object members are kept sorted by key with the last of a repeated key
// winning, as a json object would hold them, so the walk below sees the file
// exactly as it would through a json tree.

struct Node {
    enum Type : uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
    Type type = Null;
    bool boolean = false;
    uint32_t key = 0, keyLength = 0;  // an object member's key, in Document::text
    uint32_t begin = 0, size = 0;     // children in Document::nodes, or a string in Document::text
    // Only the member that matches type may be read; as() makes that choice.
    union {
        int64_t integer = 0;
        uint64_t unsignedInteger;
        double number;
    };

    bool isNumber() const { return type == Integer || type == Unsigned || type == Float; }
    bool isInteger() const { return type == Integer || type == Unsigned; }
    // As a json value's get<T>() converts each kind of number.
    template <class T>
    T as() const {
        // Anything that is not an integer kind is read as number, so callers test isNumber() or
        // the type first. The parser reports 5 as Unsigned and -5 as Integer, so code that accepts
        // integers has to handle both.
        return type == Integer    ? static_cast<T>(integer)
               : type == Unsigned ? static_cast<T>(unsignedInteger)
                                  : static_cast<T>(number);
    }
    const char* typeName() const {
        switch (type) {
            case Null:
                return "null";
            case Boolean:
                return "boolean";
            case String:
                return "string";
            case Array:
                return "array";
            case Object:
                return "object";
            default:
                return "number";
        }
    }
};

struct Document {
    std::vector<Node> nodes;
    std::string text;
    Node root;
    // Counts the key wherever it appears, also inside component data, so it is an upper bound on
    // the ids the loader registers.
    size_t ids = 0;  // members named "id", to size the table of ids

    // The view points into text, which may move whenever a string is added, so views may be kept
    // only once parsing is over.
    std::string_view string(const Node& n) const { return {text.data() + n.begin, n.size}; }
    std::string_view key(const Node& n) const { return {text.data() + n.key, n.keyLength}; }
    // Valid for arrays and objects only: in a string node begin and size are offsets into text,
    // not into nodes. Callers check the type first.
    const Node* begin(const Node& n) const { return nodes.data() + n.begin; }
    const Node* end(const Node& n) const { return nodes.data() + n.begin + n.size; }
    // A linear search, which suits objects with few members. Repeated keys were dropped when the
    // object closed, so the first match is the only one; null means the member is absent.
    const Node* member(const Node& object, std::string_view name) const {
        for (const Node* m = begin(object); m != end(object); ++m)
            if (key(*m) == name) return m;
        return nullptr;
    }
    // Accepts null, so the result of member() can be passed in without a test of its own.
    bool isString(const Node* n) const { return n && n->type == Node::String; }
};

// Receives the parser's events and fills a Document. Finished values wait on a
// stack until their container closes; the container then moves them, side by
// side, into the document.
class DocumentBuilder {
public:
    explicit DocumentBuilder(Document& doc) : doc_(doc) {}

    // In each of these handlers true lets the parser go on and false stops it.
    bool null() { return add(Node{}); }
    bool boolean(bool b) {
        Node n;
        n.type = Node::Boolean;
        n.boolean = b;
        return add(n);
    }
    bool number_integer(json::number_integer_t i) {
        Node n;
        n.type = Node::Integer;
        n.integer = i;
        return add(n);
    }
    bool number_unsigned(json::number_unsigned_t u) {
        Node n;
        n.type = Node::Unsigned;
        n.unsignedInteger = u;
        return add(n);
    }
    bool number_float(json::number_float_t d, const json::string_t&) {
        Node n;
        n.type = Node::Float;
        n.number = d;
        return add(n);
    }
    bool string(json::string_t& s) {
        Node n;
        n.type = Node::String;
        n.begin = store(s);
        n.size = uint32_t(s.size());
        return add(n);
    }
    bool binary(json::binary_t&) { return add(Node{}); }  // not produced by JSON text
    bool key(json::string_t& k) {
        if (k == "id") ++doc_.ids;
        // Remembered until the value arrives, which is the parser's next event. A nested object
        // may then overwrite it, because open() has already copied it into the container's node.
        keyOffset_ = store(k);
        keyLength_ = uint32_t(k.size());
        return true;
    }
    // The size the parser passes is ignored; close() counts the children that really arrived.
    bool start_object(std::size_t) { return open(Node::Object); }
    bool start_array(std::size_t) { return open(Node::Array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        // The template parameter keeps the exception's concrete type. Since throw copies the
        // static type, taking a common base here would slice it, and loadText could no longer tell
        // a parse_error from the other kinds.
        throw e;
    }

    void finish() {
        // After a complete parse one node is left, the root, which has no parent to move it into
        // nodes. With nothing pending the root stays Null, and load() refuses it.
        if (!pending_.empty()) doc_.root = pending_.back();
    }

    // Tells loadText that the parse was stopped on purpose, since that stop throws nothing.
    bool tooManyValues = false;

private:
    struct Open {
        // An index rather than an iterator, because pending_ may reallocate while the container is
        // open.
        size_t first;  // its first child's place in pending_
        Node node;
    };

    uint32_t store(const std::string& s) {
        // The offset is taken before appending. It fits 32 bits because loadText limits the file
        // size and a decoded JSON string is no longer than its source text.
        const auto at = uint32_t(doc_.text.size());
        doc_.text += s;
        return at;
    }
    Node& keyed(Node& n) {
        // Looks at the innermost open container, so open() must call this before pushing the new
        // one: the key belongs to the parent. Array elements and the root keep an empty key.
        if (!open_.empty() && open_.back().node.type == Node::Object) {
            n.key = keyOffset_;
            n.keyLength = keyLength_;
        }
        return n;
    }
    bool add(Node n) {
        if (!count()) return false;
        pending_.push_back(keyed(n));
        return true;
    }
    bool open(Node::Type type) {
        if (!count()) return false;
        Node n;
        n.type = type;
        open_.push_back({pending_.size(), keyed(n)});
        return true;
    }
    // False stops the parse: the document would outgrow what a scene may hold.
    bool count() {
        // A container is counted when it opens and not again when it closes, so [1,2] counts as 3.
        // Exactly kMaxValues values still pass.
        if (++values_ <= SceneLoader::kMaxValues) return true;
        tooManyValues = true;
        return false;
    }
    // Children reach nodes before their container does. For {"a":1,"b":[2,3]} the array closes
    // first: nodes becomes 2, 3 and pending_ holds 1 and the array. Then the object closes: nodes
    // becomes 2, 3, 1, array, and the object gets begin 2 and size 2.
    bool close() {
        Open o = open_.back();
        open_.pop_back();
        auto first = pending_.begin() + long(o.first);
        auto last = pending_.end();
        // Arrays skip this step and keep the order of the file.
        if (o.node.type == Node::Object && last - first > 1) {
            auto less = [this](const Node& a, const Node& b) { return doc_.key(a) < doc_.key(b); };
            // Either sort must be stable: equal keys have to stay in file order for the last one
            // to win below.
            if (last - first > 16) {
                std::stable_sort(first, last, less);
            } else {
                // Most objects have a handful of members: an insertion sort, stable and without a
                // buffer.
                for (auto it = first + 1; it != last; ++it)
                    for (auto j = it; j != first && less(*j, *(j - 1)); --j)
                        std::swap(*j, *(j - 1));
            }
            // A repeated key keeps its last value.
            auto out = first;
            for (auto it = first; it != last; ++it) {
                // Equal keys are neighbours after the sort, so an entry is dropped when the next
                // one has its key. Members a=1, b=2, a=3 sort to a=1, a=3, b=2 and leave a=3, b=2.
                if (it + 1 != last && doc_.key(*it) == doc_.key(*(it + 1))) continue;
                *out++ = *it;
            }
            last = out;
        }
        // Taken before the insert, so it is the place where the first child will land.
        o.node.begin = uint32_t(doc_.nodes.size());
        o.node.size = uint32_t(last - first);
        doc_.nodes.insert(doc_.nodes.end(), first, last);
        // Removes the children, with any leftovers of dropped repeats, and puts the finished
        // container in their place as one child of whatever encloses it.
        pending_.resize(o.first);
        pending_.push_back(o.node);
        return true;
    }

    Document& doc_;
    std::vector<Node> pending_;
    std::vector<Open> open_;
    uint32_t keyOffset_ = 0, keyLength_ = 0;
    size_t values_ = 0;
};

// ---- From the document to the scene -----------------------------------------

struct PendingComponent {
    // None of these pointers owns anything: the scene holds the component and the object, and data
    // points into the Document's nodes.
    Component* component;
    const Node* data;
    SceneObject* object;
};

// Where a component field's value came from, to name it if it is refused.
struct FieldPlace {
    // The strings are borrowed, so a FieldPlace must not outlive the setFields pass that made it.
    const std::string& object;
    const std::string& type;
    std::string_view key;
    std::string name() const { return type + "." + std::string(key); }
};

// Serves a single load: the id table, the counts and the pending list are not reset between calls.
class Loader {
public:
    Loader(const std::string& file, const Document& doc, Scene& scene)
        : file_(file), doc_(doc), scene_(scene) {}

    void load() {
        const Node& root = doc_.root;
        if (root.type != Node::Object) fail("", "", "the file must hold one JSON object");
        ids_.reserve(doc_.ids);
        // Unknown keys are refused so that a misspelt one is reported instead of silently ignored.
        // "name" and "comment" are accepted but not used.
        for (const Node* m = doc_.begin(root); m != doc_.end(root); ++m) {
            const std::string_view key = doc_.key(*m);
            if (key != "objects" && key != "templates" && key != "name" && key != "comment")
                fail("", std::string(key), "unknown top-level field");
        }
        // Either list may be missing; the scene then simply gets nothing from it.
        if (const Node* objects = doc_.member(root, "objects")) {
            if (objects->type != Node::Array) fail("", "objects", "expected a list of objects");
            for (const Node* o = doc_.begin(*objects); o != doc_.end(*objects); ++o)
                createObject(*o, nullptr, false, 1);
        }
        if (const Node* templates = doc_.member(root, "templates")) {
            if (templates->type != Node::Array) fail("", "templates", "expected a list of objects");
            for (const Node* o = doc_.begin(*templates); o != doc_.end(*templates); ++o)
                createObject(*o, nullptr, true, 1);
        }
        // Both loops must wait until objects and templates all exist. Setting fields during
        // creation would make a "#id" fail whenever its object stands later in the file, and a
        // check run between two setFields calls could see a component whose fields are not set
        // yet.
        for (auto& p : pending_) setFields(p);
        for (auto& p : pending_) check(p);
    }

    [[noreturn]] void fail(const std::string& object, const std::string& field,
                           const std::string& why) const {
        // Empty parts are left out. A full message reads like: level.json: object 'Bus (#b1)':
        // field 'tag': expected a string.
        std::string msg = file_;
        if (!object.empty()) msg += ": object '" + object + "'";
        if (!field.empty()) msg += ": field '" + field + "'";
        msg += ": " + why;
        throw LoadError(msg);
    }
    [[noreturn]] void fail(const FieldPlace& at, const std::string& why) const {
        fail(at.object, at.name(), why);
    }

private:
    // How an object is named in a message: only built when one is needed.
    std::string label(const Node& o) const {
        // Read from the document, not from the scene, so it also works for an object refused
        // before it was created. A missing name shows as "?", and an id is added as in "Bus
        // (#b1)".
        const Node* name = doc_.member(o, "name");
        std::string out = doc_.isString(name) ? std::string(doc_.string(*name)) : "?";
        const Node* id = doc_.member(o, "id");
        if (doc_.isString(id)) out += " (#" + std::string(doc_.string(*id)) + ")";
        return out;
    }

    static bool vec3(const Document& doc, const Node& j, glm::vec3& out) {
        // On false, out is left as it was.
        if (j.type != Node::Array || j.size != 3) return false;
        const Node* x = doc.begin(j);
        for (int i = 0; i < 3; ++i)
            if (!x[i].isNumber()) return false;
        out = {x[0].as<float>(), x[1].as<float>(), x[2].as<float>()};
        return true;
    }

    // Recursive, so the depth is bounded: deeper files are refused.
    void createObject(const Node& o, SceneObject* parent, bool isTemplate, int depth) {
        if (o.type != Node::Object) fail(parent ? parent->name() : "", "", "expected an object");
        // This does not return, because fail throws, so the code after each use can rely on the
        // condition it tested.
        auto bad = [&](const std::string& field, const std::string& why) {
            fail(label(o), field, why);
        };
        std::string name = "GameObject";
        if (const Node* n = doc_.member(o, "name")) {
            if (n->type != Node::String) bad("name", "expected a string");
            name = doc_.string(*n);
        }
        // One count covers live objects, templates and their descendants, and is tested before the
        // object is created.
        if (++objects_ > SceneLoader::kMaxObjects)
            bad("", "the file holds more than the limit of " +
                        std::to_string(SceneLoader::kMaxObjects) + " objects");
        SceneObject& obj = isTemplate ? scene_.createTemplate(std::move(name), parent)
                                      : scene_.createObject(std::move(name), parent);
        // Components and children are only noted in the loop and handled after it. Members come
        // sorted by key, so "children" would otherwise be built before "components"; this way a
        // parent's components are created before those of its descendants.
        const Node* components = nullptr;
        const Node* children = nullptr;
        for (const Node* m = doc_.begin(o); m != doc_.end(o); ++m) {
            const std::string_view key = doc_.key(*m);
            const Node& value = *m;
            if (key == "components") {
                components = m;
            } else if (key == "children") {
                children = m;
            } else if (key == "name" || key == "comment") {
                continue;
            } else if (key == "id") {
                if (value.type != Node::String || value.size == 0)
                    bad("id", "expected a non-empty string");
                const std::string_view id = doc_.string(value);
                // Objects and templates share one table. The id is stored without the mark that
                // references carry: "id": "door" is referred to as "#door".
                if (!ids_.emplace(id, &obj).second) bad("id", "duplicate id #" + std::string(id));
            } else if (key == "tag") {
                if (value.type != Node::String) bad("tag", "expected a string");
                obj.setTag(std::string(doc_.string(value)));
            } else if (key == "active") {
                if (value.type != Node::Boolean) bad("active", "expected true or false");
                obj.setActive(value.boolean);
            } else if (key == "position" || key == "rotation" || key == "scale") {
                glm::vec3 v;
                if (!vec3(doc_, value, v)) bad(std::string(key), "expected a vector of 3 numbers");
                // Rotation is written as Euler angles in degrees and converted here.
                if (key == "position")
                    obj.setLocalPosition(v);
                else if (key == "rotation")
                    obj.setLocalRotation(eulerDegreesToQuat(v));
                else
                    obj.setLocalScale(v);
            } else {
                bad(std::string(key), "unknown field of a scene object");
            }
        }
        if (components) {
            if (components->type != Node::Array) bad("components", "expected a list");
            // The whole list is added to the running total at once, so an oversized one is refused
            // before any of its components is created.
            if ((components_ += components->size) > SceneLoader::kMaxComponents)
                bad("components", "the file holds more than the limit of " +
                                      std::to_string(SceneLoader::kMaxComponents) + " components");
            for (const Node* c = doc_.begin(*components); c != doc_.end(*components); ++c) {
                // An entry that is not an object gives null here and so gets the same message as
                // one without a "type".
                const Node* type = c->type == Node::Object ? doc_.member(*c, "type") : nullptr;
                if (!doc_.isString(type)) bad("components", "each component needs a \"type\"");
                const std::string typeName(doc_.string(*type));
                const TypeInfo* info = Registry::instance().find(typeName);
                // A registered type that has no create function is refused like an unknown one.
                if (!info || !info->create) bad("type", "unknown component type " + typeName);
                Component* comp = obj.addComponent(typeName);
                // Only recorded for now; load() sets its fields once every id is known.
                pending_.push_back({comp, c, &obj});
            }
        }
        if (children) {
            if (children->type != Node::Array) bad("children", "expected a list");
            // Top-level objects are at depth 1. With a limit of 3, an object at depth 3 may have
            // an empty children list but no child.
            if (children->size > 0 && depth >= SceneLoader::kMaxObjectDepth)
                bad("children", "objects nest deeper than the limit of " +
                                    std::to_string(SceneLoader::kMaxObjectDepth) + " levels");
            for (const Node* ch = doc_.begin(*children); ch != doc_.end(*children); ++ch)
                createObject(*ch, &obj, isTemplate, depth + 1);
        }
    }

    Value reference(std::string_view text, const FieldPlace& at) {
        // The text must not be empty; both callers test for the leading '#' first. A lone "#"
        // gives an empty id, which is not found because createObject refuses empty ids.
        const std::string_view id = text.substr(1);
        auto it = ids_.find(id);
        if (it == ids_.end()) fail(at, "unknown reference #" + std::string(id));
        return Value(Ref<SceneObject>(it->second));
    }

    static bool startsWith(std::string_view s, std::string_view prefix) {
        return s.substr(0, prefix.size()) == prefix;
    }

    // Recursive, so the depth is bounded: deeper values are refused.
    Value toValue(const Node& j, ValueKind kind, ValueKind element, const FieldPlace& at,
                  int depth = 1) {
        // Tested before the field's kind, so null gives an empty Value for bindings as well.
        if (j.type == Node::Null) return Value();
        if (kind == ValueKind::Binding) return binding(j, at, depth);
        switch (j.type) {
            case Node::Boolean:
                return Value(j.boolean);
            case Node::Integer:
            case Node::Unsigned:
                return Value(j.as<int64_t>());
            case Node::Float:
                return Value(j.number);
            case Node::String: {
                const std::string_view s = doc_.string(j);
                // A doubled mark is the escape for text that starts with '#': "##5" becomes the
                // string "#5", whatever the field's kind.
                if (startsWith(s, "##")) return Value(std::string(s.substr(1)));
                // The field's kind decides: "#door" becomes a reference in an Object or Component
                // field and stays plain text elsewhere. A Component field is handed the object
                // too, not one of its components.
                if (!s.empty() && s[0] == '#' &&
                    (kind == ValueKind::Object || kind == ValueKind::Component))
                    return reference(s, at);
                return Value(std::string(s));
            }
            case Node::Array: {
                // A field's own value is at depth 1, so with a limit of 2 [[1]] passes and [[[1]]]
                // is refused.
                if (depth > SceneLoader::kMaxListDepth)
                    fail(at, "lists nest deeper than the limit of " +
                                 std::to_string(SceneLoader::kMaxListDepth) + " levels");
                // Takes any number of elements; only their being numbers is checked here.
                if (kind == ValueKind::Vector) {
                    std::vector<double> v;
                    v.reserve(j.size);
                    for (const Node* x = doc_.begin(j); x != doc_.end(j); ++x) {
                        if (!x->isNumber()) fail(at, "expected a vector of numbers");
                        v.push_back(x->as<double>());
                    }
                    return Value(std::move(v));
                }
                ValueList l;
                l.reserve(j.size);
                // The element kind reaches one level down. In a list of objects ["#a"] gives a
                // reference, but in [["#a"]] the inner text is converted with kind None and stays
                // "#a".
                for (const Node* x = doc_.begin(j); x != doc_.end(j); ++x)
                    l.push_back(toValue(*x, element, ValueKind::None, at, depth + 1));
                return Value(std::move(l));
            }
            // Only an object arrives here, since null returned at the top; a JSON object is
            // accepted for bindings alone.
            default:
                break;
        }
        fail(at, std::string("unexpected ") + j.typeName());
    }

    Value binding(const Node& j, const FieldPlace& at, int depth) {
        const Node* target = j.type == Node::Object ? doc_.member(j, "target") : nullptr;
        const Node* opNode = j.type == Node::Object ? doc_.member(j, "op") : nullptr;
        if (!doc_.isString(target) || !doc_.isString(opNode))
            fail(at, "a binding needs \"target\" and \"op\"");
        Binding b;
        const std::string_view targetText = doc_.string(*target);
        if (targetText.empty() || targetText[0] != '#')
            fail(at, "a binding's target is a reference \"#id\"");
        b.target = Ref<SceneObject>(reference(targetText, at).asObject());
        b.op = doc_.string(*opNode);
        // The operation must exist; arguments are checked when it is called.
        if (b.op != "SetActive") {
            // The text is split at the first dot: "Door.Open" gives type "Door" and operation
            // "Open". "SetActive" skips this because it names no component type.
            const auto dot = b.op.find('.');
            if (dot == std::string::npos)
                fail(at, "operation \"" + b.op + "\" must be Type.Operation");
            const std::string type = b.op.substr(0, dot), op = b.op.substr(dot + 1);
            const TypeInfo* t = Registry::instance().find(type);
            if (!t) fail(at, "unknown component type " + type);
            if (!t->operation(op)) fail(at, type + " has no operation " + op);
            // Can be tested now only because every component was attached before the first field
            // was set.
            if (!b.target->getComponent(type)) fail(at, "the target has no " + type);
        }
        // Without "args" the list stays empty and dynamic is not set here. The text "$value" sets
        // dynamic and adds no fixed arguments.
        if (const Node* a = doc_.member(j, "args")) {
            if (a->type == Node::String && doc_.string(*a) == "$value") {
                b.dynamic = true;
            } else if (a->type == Node::Array) {
                for (const Node* x = doc_.begin(*a); x != doc_.end(*a); ++x) {
                    // No field kind is declared for an argument, so its spelling decides: "#door"
                    // is looked up as a reference, while "##door" goes to toValue as text and
                    // comes out as "#door".
                    const bool isReference = x->type == Node::String &&
                                             startsWith(doc_.string(*x), "#") &&
                                             !startsWith(doc_.string(*x), "##");
                    b.args.push_back(toValue(*x, isReference ? ValueKind::Object : ValueKind::None,
                                             ValueKind::None, at, depth + 1));
                }
            } else {
                fail(at, "\"args\" is a list or \"$value\"");
            }
        }
        return Value(std::move(b));
    }

    void setFields(const PendingComponent& p) {
        // Kept in a local because each FieldPlace below refers to it.
        const std::string who = p.object->name();
        const TypeInfo& type = p.component->type();
        std::string key;
        // Members come sorted by key, so setters run in that order and not in the order of the
        // file.
        for (const Node* m = doc_.begin(*p.data); m != doc_.end(*p.data); ++m) {
            const FieldPlace at{who, type.name, doc_.key(*m)};
            if (at.key == "type" || at.key == "comment") continue;
            // Handled for every component before its type's fields are looked up, so a field
            // registered under this name would not be reached from a file.
            if (at.key == "enabled") {
                if (m->type != Node::Boolean) fail(at, "expected true or false");
                p.component->setEnabled(m->boolean);
                continue;
            }
            key.assign(at.key);
            const FieldInfo* f = type.field(key);
            if (!f) fail(at, "unknown field of " + type.name);
            if (!f->set) fail(at, "the field cannot be set");
            Value v = toValue(*m, f->kind, f->elementKind, at);
            // The setter reports a refusal as text; an empty string means it took the value.
            std::string err = f->set(*p.component, v);
            if (!err.empty()) fail(at, err);
        }
    }

    // What the component's types say of it now that the whole file is read.
    void check(const PendingComponent& p) const {
        const TypeInfo& type = p.component->type();
        // Goes from the component's own type up through its bases, and the first problem found
        // ends the load. The message names the component's own type even when a base's check found
        // the problem.
        for (const TypeInfo* t = &type; t; t = t->base()) {
            if (!t->check) continue;
            const FieldProblem problem = t->check(*p.component);
            if (problem.why.empty()) continue;
            fail(p.object->name(), problem.field.empty() ? "" : type.name + "." + problem.field,
                 problem.why);
        }
    }

    std::string file_;
    const Document& doc_;
    Scene& scene_;
    std::unordered_map<std::string_view, SceneObject*> ids_;  // views into doc_.text
    std::vector<PendingComponent> pending_;
    // Running totals over objects and templates together, compared with the loader's limits.
    size_t objects_ = 0, components_ = 0;
};

}  // namespace

SceneLoadResult SceneLoader::loadText(const std::string& text, const std::string& fileName,
                                      Scene& scene) {
    SceneLoadResult r;
    // Also keeps the document's 32-bit offsets in range: no value takes less
    // than a byte of text.
    static_assert(kMaxFileBytes < std::numeric_limits<uint32_t>::max());
    // Must come before parsing, as the offsets stored by the builder rely on it. This and the
    // other early returns leave the scene untouched, since Loader has not run yet.
    if (text.size() > kMaxFileBytes)
        return {false, fileName + ": the scene file is " + std::to_string(text.size()) +
                           " bytes, more than the limit of " + describeBytes(kMaxFileBytes)};
    Document doc;
    try {
        DocumentBuilder builder(doc);
        // The last two arguments demand that nothing follows the root value and let the parser
        // skip comments. The returned bool is not needed: syntax errors throw, and a stop by the
        // builder shows in tooManyValues.
        json::sax_parse(text.data(), text.data() + text.size(), &builder,
                        json::input_format_t::json, true, true);
        if (builder.tooManyValues)
            return {false, fileName + ": the file holds more than the limit of " +
                               std::to_string(kMaxValues) + " values"};
        builder.finish();
    } catch (const json::parse_error& e) {
        size_t line = 1;
        for (size_t i = 0; i < e.byte && i < text.size(); ++i)
            if (text[i] == '\n') ++line;
        r.ok = false;
        std::string what = e.what();
        // Cuts off the library's bracketed prefix. That prefix spells parse_error with an
        // underscore, so the search finds the readable part after it.
        if (auto p = what.find("parse error"); p != std::string::npos) what = what.substr(p);
        r.error = fileName + ":" + std::to_string(line) + ": broken JSON: " + what;
        return r;
    } catch (const json::exception& e) {
        // A number too large for a double arrives here, not as a parse error.
        r.ok = false;
        r.error = fileName + ": broken JSON: " + e.what();
        return r;
    }
    try {
        // LoadError must be caught first, because it is a std::exception too and would otherwise
        // get the file name twice.
        Loader(fileName, doc, scene).load();
    } catch (const LoadError& e) {
        r.ok = false;
        r.error = e.what();
    } catch (const std::exception& e) {
        r.ok = false;
        r.error = fileName + ": " + e.what();
    }
    // Loader may have failed halfway, so the objects it had already created are destroyed; a
    // refused file leaves no partial scene behind.
    if (!r.ok) scene.unload();
    return r;
}

SceneLoadResult SceneLoader::loadFile(const std::string& path, Scene& scene) {
    std::string text;
    // The size limit is passed to the read as well, and a refusal is worded differently from a
    // failure to read. In both cases the scene has not been touched.
    if (const FileRead read = readBoundedFile(path, kMaxFileBytes, text); !read) {
        if (read.outcome == FileRead::Refused)
            return {false, path + ": the scene file " + read.why};
        return {false, path + ": cannot read the scene file: " + read.why};
    }
    return loadText(text, path, scene);
}

}  // namespace busline
