// What scenario scripts can do with the widgets, as a player would:
//   press PATH            click the button (nothing when hidden or not interactable)
//   type PATH "TEXT"      replace an input field's text as typing would
//   submit PATH           end the input field's edit
//   slide PATH VALUE      move a slider
//   pointer down|move|up TARGET [OFFSET] [ID]
//                         a pointer (the mouse, a finger) goes down, moves or comes
//                         up at TARGET: a canvas point [x, y], or a widget's
//                         centre (PATH), moved by OFFSET [dx, dy]; ID tells
//                         several pointers apart (0, the mouse, when left out)
//   keydown NAME / keyup NAME
//                         a key by its name ("Return", "W", "Space") goes down,
//                         or up, as the window's keyboard does
//   paddown NAME / padup NAME
//                         a gamepad button ("a", "start", "dpleft") likewise
#include "platform/Log.h"
#include "platform/ScenarioHooks.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/input/KeyBindings.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiInput.h"
#include "platform/ui/Widgets.h"

namespace busline {

namespace {

template <class W>
W* widgetOf(const ScenarioArg& arg, std::string& err) {
    if (!arg.error.empty()) return err = arg.error, nullptr;
    if (auto* w = dynamic_cast<W*>(arg.component())) return w;
    SceneObject* o = arg.object();
    if (!o) return err = arg.text + " is not an object or component", nullptr;
    if (auto* w = o->getComponent<W>()) return w;
    err = "@" + o->path() + " has no " + registeredName(typeid(W));
    return nullptr;
}

void unreachable(const std::string& what, const Component& w) {
    Log::debug(what + ": " + w.gameObject().path() +
               " is hidden or not interactable; nothing happens");
}

[[maybe_unused]] const bool registered = [] {
    ScenarioHooks::addCommand("press", [](const ScenarioCall& call) -> std::string {
        if (call.args.size() != 1) return "usage: press PATH";
        std::string err;
        Button* b = widgetOf<Button>(call.args[0], err);
        if (!b) return err;
        if (!b->press()) unreachable("press", *b);
        return {};
    });
    ScenarioHooks::addCommand("type", [](const ScenarioCall& call) -> std::string {
        if (call.args.size() != 2) return "usage: type PATH \"TEXT\"";
        std::string err;
        InputField* f = widgetOf<InputField>(call.args[0], err);
        if (!f) return err;
        const std::string* text = call.args[1].value.asString();
        if (!text) return "usage: type PATH \"TEXT\"";
        if (!f->setTextAsTyped(*text)) unreachable("type", *f);
        return {};
    });
    ScenarioHooks::addCommand("submit", [](const ScenarioCall& call) -> std::string {
        if (call.args.size() != 1) return "usage: submit PATH";
        std::string err;
        InputField* f = widgetOf<InputField>(call.args[0], err);
        if (!f) return err;
        if (f->reachable())
            f->endEdit();
        else
            unreachable("submit", *f);
        return {};
    });
    ScenarioHooks::addCommand("slide", [](const ScenarioCall& call) -> std::string {
        if (call.args.size() != 2) return "usage: slide PATH VALUE";
        std::string err;
        Slider* s = widgetOf<Slider>(call.args[0], err);
        if (!s) return err;
        double v = 0;
        if (call.args[1].value.kind() == ValueKind::Bool || !call.args[1].value.toDouble(v))
            return "slide: expected a number, got " + call.args[1].text;
        if (!s->slide(float(v))) unreachable("slide", *s);
        return {};
    });
    for (const char* phase : {"down", "move", "up"}) {
        const std::string command = std::string("pointer ") + phase;
        ScenarioHooks::addCommand(command, [command](const ScenarioCall& call) -> std::string {
            const std::string usage = "usage: " + command + " [x, y]|PATH [[dx, dy]] [ID]";
            if (call.args.empty() || call.args.size() > 3) return usage;
            glm::vec2 at(0.f);
            const ScenarioArg& target = call.args[0];
            if (const auto* v = target.value.asVector(); v && !target.isPath) {
                if (v->size() != 2) return usage;
                at = {float((*v)[0]), float((*v)[1])};
            } else {
                if (!target.error.empty()) return target.error;
                SceneObject* o = target.object();
                RectTransform* rt = o ? o->getComponent<RectTransform>() : nullptr;
                if (!rt) return target.text + " is not a widget";
                const ScreenRect r = rt->canvasRect();
                at = (r.min + r.max) * 0.5f;
            }
            int id = 0;
            for (size_t i = 1; i < call.args.size(); ++i) {
                const ScenarioArg& a = call.args[i];
                if (const auto* v = a.value.asVector(); v && v->size() == 2) {
                    at += glm::vec2(float((*v)[0]), float((*v)[1]));
                } else if (a.value.kind() == ValueKind::Int) {
                    double d = 0;
                    a.value.toDouble(d);
                    id = int(d);
                } else {
                    return usage;
                }
            }
            Scene& scene = Engine::current().scene();
            if (command == "pointer down")
                UiInput::pointerDown(scene, at, id);
            else if (command == "pointer move")
                UiInput::pointerMove(scene, at, id);
            else
                UiInput::pointerUp(scene, at, id);
            return {};
        });
    }
    auto keyCommand = [](const char* word, void (*fn)(const std::string&)) {
        ScenarioHooks::addCommand(word, [word, fn](const ScenarioCall& call) -> std::string {
            if (call.args.size() != 1) return std::string("usage: ") + word + " NAME";
            fn(call.args[0].text);
            return {};
        });
    };
    keyCommand("keydown", [](const std::string& k) { UiInput::key(Engine::current().scene(), k); });
    keyCommand("keyup", &KeyBindings::keyUp);
    keyCommand("paddown", &KeyBindings::padDown);
    keyCommand("padup", &KeyBindings::padUp);
    return true;
}();

}  // namespace

}  // namespace busline
