#include "platform/Bindings.h"

#include <algorithm>

#include "platform/Component.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/SceneObject.h"

namespace busline {

namespace {

// The handler lists whose event is being handled right now, outermost first.
// A handler that fires its own event again (a button that presses itself, two
// that press each other, a slider whose change handler slides it) would
// otherwise recurse until the stack runs out on the first click.
struct Running {
    const std::vector<Binding>* list;
    bool reported;
};
std::vector<Running> gRunning;
// The binding being called, to name it when it re-enters.
const Binding* gCalling = nullptr;

class CallingScope {
public:
    explicit CallingScope(const Binding* b) : outer_(gCalling) { gCalling = b; }
    ~CallingScope() { gCalling = outer_; }
    CallingScope(const CallingScope&) = delete;
    CallingScope& operator=(const CallingScope&) = delete;

private:
    const Binding* outer_;
};

class RunningScope {
public:
    explicit RunningScope(const std::vector<Binding>* list) { gRunning.push_back({list, false}); }
    ~RunningScope() { gRunning.pop_back(); }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;
};

}  // namespace

void invokeBinding(const Binding& b, const Value* eventValue) {
    SceneObject* target = b.target.get();
    if (!target) {
        Log::error("binding " + b.op + ": its target is missing");
        return;
    }
    ValueList args = b.args;
    if (b.dynamic && eventValue) args = {*eventValue};
    CallingScope calling(&b);
    try {
        if (b.op == "SetActive") {
            bool on = true;
            if (args.size() != 1 || !args[0].toBool(on))
                throw ValueError("SetActive takes true or false");
            target->setActive(on);
        } else {
            const auto dot = b.op.find('.');
            const std::string type = b.op.substr(0, dot);
            const std::string opName = dot == std::string::npos ? "" : b.op.substr(dot + 1);
            Component* c = target->getComponent(type);
            if (!c) throw ValueError(target->name() + " has no " + type);
            const OperationInfo* op = c->type().operation(opName);
            if (!op) throw ValueError(type + " has no operation " + opName);
            op->call(*c, args);
        }
    } catch (const std::exception& e) {
        Log::error("binding " + b.op + " on " + target->path() + ": " + e.what());
    }
}

void invokeBindings(const std::vector<Binding>& bindings, const Value* eventValue) {
    // Only the address is compared: the list's owner may be gone by the time
    // an inner handler returns.
    const auto running = std::find_if(gRunning.begin(), gRunning.end(),
                                      [&](const Running& r) { return r.list == &bindings; });
    if (running != gRunning.end()) {
        if (!running->reported) {
            running->reported = true;
            const Binding* by = gCalling;
            const SceneObject* on = by ? by->target.get() : nullptr;
            Log::error("binding " + (by ? by->op : std::string("?")) +
                       (on ? " on " + on->path() : std::string()) +
                       ": fires the event it was called from again; ignored");
        }
        return;
    }
    RunningScope scope(&bindings);
    // Copy: a handler may change the list (or destroy its owner).
    const std::vector<Binding> copy = bindings;
    for (auto& b : copy) invokeBinding(b, eventValue);
}

}  // namespace busline
