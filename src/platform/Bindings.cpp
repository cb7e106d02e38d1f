#include "platform/Bindings.h"

#include "platform/Component.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/SceneObject.h"

namespace busline {

void invokeBinding(const Binding& b, const Value* eventValue) {
    SceneObject* target = b.target.get();
    if (!target) {
        Log::error("binding " + b.op + ": its target is missing");
        return;
    }
    ValueList args = b.args;
    if (b.dynamic && eventValue) args = {*eventValue};
    try {
        if (b.op == "SetActive") {
            bool on = true;
            if (args.size() != 1 || !args[0].toBool(on))
                throw ValueError("SetActive takes true or false");
            target->setActive(on);
            return;
        }
        const auto dot = b.op.find('.');
        const std::string type = b.op.substr(0, dot);
        const std::string opName = dot == std::string::npos ? "" : b.op.substr(dot + 1);
        Component* c = target->getComponent(type);
        if (!c) throw ValueError(target->name() + " has no " + type);
        const OperationInfo* op = c->type().operation(opName);
        if (!op) throw ValueError(type + " has no operation " + opName);
        op->call(*c, args);
    } catch (const std::exception& e) {
        Log::error("binding " + b.op + " on " + target->path() + ": " + e.what());
    }
}

void invokeBindings(const std::vector<Binding>& bindings, const Value* eventValue) {
    // Copy: a handler may change the list (or destroy its owner).
    const std::vector<Binding> copy = bindings;
    for (auto& b : copy) invokeBinding(b, eventValue);
}

}  // namespace busline
