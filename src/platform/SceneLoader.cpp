#include "platform/SceneLoader.h"

#include <fstream>
#include <map>
#include <unordered_map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/MathUtil.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace busline {

using nlohmann::json;

namespace {

struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PendingComponent {
    Component* component;
    const json* data;
    SceneObject* object;
};

class Loader {
public:
    Loader(const std::string& file, Scene& scene) : file_(file), scene_(scene) {}

    void load(const json& root) {
        if (!root.is_object()) fail("", "", "the file must hold one JSON object");
        for (auto& [key, _] : root.items())
            if (key != "objects" && key != "templates" && key != "name" && key != "comment")
                fail("", key, "unknown top-level field");
        if (root.contains("objects")) {
            if (!root["objects"].is_array()) fail("", "objects", "expected a list of objects");
            for (auto& o : root["objects"]) createObject(o, nullptr, false);
        }
        if (root.contains("templates")) {
            if (!root["templates"].is_array()) fail("", "templates", "expected a list of objects");
            for (auto& o : root["templates"]) createObject(o, nullptr, true);
        }
        for (auto& p : pending_) setFields(p);
    }

    [[noreturn]] void fail(const std::string& object, const std::string& field, const std::string& why) const {
        std::string msg = file_;
        if (!object.empty()) msg += ": object '" + object + "'";
        if (!field.empty()) msg += ": field '" + field + "'";
        msg += ": " + why;
        throw LoadError(msg);
    }

private:
    std::string label(const json& o) const {
        std::string name = o.is_object() && o.contains("name") && o["name"].is_string()
                               ? o["name"].get<std::string>()
                               : "?";
        if (o.is_object() && o.contains("id") && o["id"].is_string()) name += " (#" + o["id"].get<std::string>() + ")";
        return name;
    }

    static glm::vec3 vec3(const json& j, bool& ok) {
        ok = j.is_array() && j.size() == 3;
        if (!ok) return {};
        for (auto& x : j)
            if (!x.is_number()) return ok = false, glm::vec3();
        return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    }

    void createObject(const json& o, SceneObject* parent, bool isTemplate) {
        if (!o.is_object()) fail(parent ? parent->name() : "", "", "expected an object");
        const std::string who = label(o);
        std::string name = "GameObject";
        if (o.contains("name")) {
            if (!o["name"].is_string()) fail(who, "name", "expected a string");
            name = o["name"].get<std::string>();
        }
        SceneObject& obj = isTemplate ? scene_.createTemplate(name, parent) : scene_.createObject(name, parent);
        for (auto& [key, value] : o.items()) {
            if (key == "name" || key == "components" || key == "children" || key == "comment") continue;
            if (key == "id") {
                if (!value.is_string() || value.get<std::string>().empty()) fail(who, "id", "expected a non-empty string");
                const std::string id = value.get<std::string>();
                if (ids_.count(id)) fail(who, "id", "duplicate id #" + id);
                ids_[id] = &obj;
            } else if (key == "tag") {
                if (!value.is_string()) fail(who, key, "expected a string");
                obj.setTag(value.get<std::string>());
            } else if (key == "active") {
                if (!value.is_boolean()) fail(who, key, "expected true or false");
                obj.setActive(value.get<bool>());
            } else if (key == "position" || key == "rotation" || key == "scale") {
                bool ok;
                glm::vec3 v = vec3(value, ok);
                if (!ok) fail(who, key, "expected a vector of 3 numbers");
                if (key == "position") obj.setLocalPosition(v);
                else if (key == "rotation") obj.setLocalRotation(eulerDegreesToQuat(v));
                else obj.setLocalScale(v);
            } else {
                fail(who, key, "unknown field of a scene object");
            }
        }
        if (o.contains("components")) {
            const json& list = o["components"];
            if (!list.is_array()) fail(who, "components", "expected a list");
            for (auto& c : list) {
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                    fail(who, "components", "each component needs a \"type\"");
                const std::string type = c["type"].get<std::string>();
                const TypeInfo* info = Registry::instance().find(type);
                if (!info || !info->create) fail(who, "type", "unknown component type " + type);
                Component* comp = obj.addComponent(type);
                pending_.push_back({comp, &c, &obj});
            }
        }
        if (o.contains("children")) {
            if (!o["children"].is_array()) fail(who, "children", "expected a list");
            for (auto& ch : o["children"]) createObject(ch, &obj, isTemplate);
        }
    }

    Value reference(const std::string& text, const std::string& who, const std::string& field) {
        const std::string id = text.substr(1);
        auto it = ids_.find(id);
        if (it == ids_.end()) fail(who, field, "unknown reference #" + id);
        return Value(Ref<SceneObject>(it->second));
    }

    Value toValue(const json& j, ValueKind kind, ValueKind element, const std::string& who,
                  const std::string& field) {
        if (j.is_null()) return Value();
        if (kind == ValueKind::Binding) return binding(j, who, field);
        if (j.is_boolean()) return Value(j.get<bool>());
        if (j.is_number_integer()) return Value(j.get<int64_t>());
        if (j.is_number()) return Value(j.get<double>());
        if (j.is_string()) {
            std::string s = j.get<std::string>();
            if (s.rfind("##", 0) == 0) return Value(s.substr(1));
            if (!s.empty() && s[0] == '#' &&
                (kind == ValueKind::Object || kind == ValueKind::Component))
                return reference(s, who, field);
            return Value(s);
        }
        if (j.is_array()) {
            if (kind == ValueKind::Vector) {
                std::vector<double> v;
                for (auto& x : j) {
                    if (!x.is_number()) fail(who, field, "expected a vector of numbers");
                    v.push_back(x.get<double>());
                }
                return Value(v);
            }
            ValueList l;
            for (auto& x : j) l.push_back(toValue(x, element, ValueKind::None, who, field));
            return Value(l);
        }
        fail(who, field, std::string("unexpected ") + j.type_name());
    }

    Value binding(const json& j, const std::string& who, const std::string& field) {
        if (!j.is_object() || !j.contains("target") || !j.contains("op") || !j["target"].is_string() ||
            !j["op"].is_string())
            fail(who, field, "a binding needs \"target\" and \"op\"");
        Binding b;
        const std::string target = j["target"].get<std::string>();
        if (target.empty() || target[0] != '#') fail(who, field, "a binding's target is a reference \"#id\"");
        b.target = Ref<SceneObject>(reference(target, who, field).asObject());
        b.op = j["op"].get<std::string>();
        // The operation must exist; arguments are checked when it is called.
        if (b.op != "SetActive") {
            const auto dot = b.op.find('.');
            if (dot == std::string::npos) fail(who, field, "operation \"" + b.op + "\" must be Type.Operation");
            const std::string type = b.op.substr(0, dot), op = b.op.substr(dot + 1);
            const TypeInfo* t = Registry::instance().find(type);
            if (!t) fail(who, field, "unknown component type " + type);
            if (!t->operation(op)) fail(who, field, type + " has no operation " + op);
            if (!b.target->getComponent(type)) fail(who, field, "the target has no " + type);
        }
        if (j.contains("args")) {
            const json& a = j["args"];
            if (a.is_string() && a.get<std::string>() == "$value") {
                b.dynamic = true;
            } else if (a.is_array()) {
                for (auto& x : a) {
                    ValueKind k = x.is_string() && x.get<std::string>().rfind('#', 0) == 0 &&
                                          x.get<std::string>().rfind("##", 0) != 0
                                      ? ValueKind::Object
                                      : ValueKind::None;
                    b.args.push_back(toValue(x, k, ValueKind::None, who, field));
                }
            } else {
                fail(who, field, "\"args\" is a list or \"$value\"");
            }
        }
        return Value(b);
    }

    void setFields(const PendingComponent& p) {
        const std::string who = p.object->name();
        const TypeInfo& type = p.component->type();
        for (auto& [key, value] : p.data->items()) {
            if (key == "type" || key == "comment") continue;
            if (key == "enabled") {
                if (!value.is_boolean()) fail(who, type.name + ".enabled", "expected true or false");
                p.component->setEnabled(value.get<bool>());
                continue;
            }
            const FieldInfo* f = type.field(key);
            if (!f) fail(who, type.name + "." + key, "unknown field of " + type.name);
            if (!f->set) fail(who, type.name + "." + key, "the field cannot be set");
            Value v = toValue(value, f->kind, f->elementKind, who, type.name + "." + key);
            std::string err = f->set(*p.component, v);
            if (!err.empty()) fail(who, type.name + "." + key, err);
        }
    }

    std::string file_;
    Scene& scene_;
    std::unordered_map<std::string, SceneObject*> ids_;
    std::vector<PendingComponent> pending_;
};

}  // namespace

SceneLoadResult SceneLoader::loadText(const std::string& text, const std::string& fileName, Scene& scene) {
    SceneLoadResult r;
    json root;
    try {
        root = json::parse(text.data(), text.data() + text.size(), nullptr, true, true);
    } catch (const json::parse_error& e) {
        size_t line = 1;
        for (size_t i = 0; i < e.byte && i < text.size(); ++i)
            if (text[i] == '\n') ++line;
        r.ok = false;
        std::string what = e.what();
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
        Loader(fileName, scene).load(root);
    } catch (const LoadError& e) {
        r.ok = false;
        r.error = e.what();
    } catch (const std::exception& e) {
        r.ok = false;
        r.error = fileName + ": " + e.what();
    }
    if (!r.ok) scene.unload();
    return r;
}

SceneLoadResult SceneLoader::loadFile(const std::string& path, Scene& scene) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {false, path + ": cannot read the scene file"};
    std::stringstream ss;
    ss << in.rdbuf();
    return loadText(ss.str(), path, scene);
}

}  // namespace busline
