/*
 * Answers a text query about a live scene with one line of JSON, either for an object's place and
 * text or for a single component field. The form of the query picks the route: a leading @ looks
 * an object up by its path, while a bare Type.field searches the scene's components. The answer
 * carries the scene's name and a "found" flag, so a query that matches nothing still gets a valid
 * reply.
 */
#include "app/Inspect.h"

#include <nlohmann/json.hpp>

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/Widgets.h"

namespace busline {

namespace {
// Numbers, flags and words as JSON's own; anything else as scripts write it.
nlohmann::json toJson(const Value& v) {
    bool b = false;
    int64_t i = 0;
    double d = 0;
    switch (v.kind()) {
        case ValueKind::Bool:
            v.toBool(b);
            return b;
        case ValueKind::Int:
            v.toInt(i);
            return i;
        case ValueKind::Float:
            v.toDouble(d);
            return d;
        case ValueKind::String:
            return *v.asString();
        default:
            return v.toString();
    }
}

void describeObject(const SceneObject& o, nlohmann::json& out) {
    out["found"] = true;
    out["shown"] = o.activeInHierarchy();
    if (const RectTransform* rt = o.getComponent<RectTransform>()) {
        const ScreenRect r = rt->canvasRect();
        const glm::vec2 size = UiCanvas::size();
        out["x"] = r.min.x / size.x;
        // The answer measures y from the top while canvas y grows upwards, so the upper edge is
        // flipped: on a canvas 1000 high, a rect from 700 to 900 gives y 0.1 and h 0.2.
        out["y"] = 1.f - r.max.y / size.y;
        out["w"] = (r.max.x - r.min.x) / size.x;
        out["h"] = (r.max.y - r.min.y) / size.y;
    }
    if (const Text* t = o.getComponent<Text>()) out["text"] = t->text;
}

void describeField(Component* c, const std::string& field, nlohmann::json& out) {
    // A null component, an unknown field and a field without a getter all give the same answer:
    // found is false and no value is written.
    const FieldInfo* f = c ? c->type().field(field) : nullptr;
    out["found"] = f && f->get;
    if (f && f->get) out["value"] = toJson(f->get(*c));
}

// "Type.field": the first live component of the type.
Component* firstOfType(Scene& scene, const std::string& type) {
    for (Component* c : scene.components())
        if (c && c->type().isA(type)) return c;
    return nullptr;
}
}  // namespace

std::string inspect(Scene& scene, const std::string& query) {
    nlohmann::json out;
    out["scene"] = scene.name();
    const size_t dot = query.find('.');
    // Without a dot this is the whole query. The first dot ends the path, so an object whose path
    // contains a dot cannot be reached.
    const std::string head = query.substr(0, dot);
    if (head.starts_with("@")) {
        const SceneObject* o = scene.findPath(head.substr(1));
        if (!o) {
            out["found"] = false;
        } else if (dot == std::string::npos) {
            describeObject(*o, out);
        } else {
            // "@Path.Type.field": a field of one of the object's components.
            const std::string rest = query.substr(dot + 1);
            const size_t split = rest.find('.');
            // "@Shop.Text.text" leaves "Text.text" here, which names the component and its field.
            // "@Shop.Text" has no second dot, so the component stays null and the query is
            // answered as not found.
            Component* c =
                split == std::string::npos ? nullptr : o->getComponent(rest.substr(0, split));
            describeField(c, split == std::string::npos ? "" : rest.substr(split + 1), out);
        }
    } else if (dot != std::string::npos) {
        describeField(firstOfType(scene, head), query.substr(dot + 1), out);
    } else {
        out["found"] = false;
    }
    // Text a player typed may hold anything: invalid UTF-8 is replaced, never thrown.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace busline
