// What scenario scripts can do with the widgets, as a player would:
//   press PATH            click the button (nothing when hidden or not interactable)
//   type PATH "TEXT"      replace an input field's text as typing would
//   submit PATH           end the input field's edit
//   slide PATH VALUE      move a slider
#include "platform/Log.h"
#include "platform/ScenarioHooks.h"
#include "platform/SceneObject.h"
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
    return true;
}();

}  // namespace

}  // namespace busline
