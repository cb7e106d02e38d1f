#pragma once
// Calling what scene data binds to widgets' events.
#include <vector>

#include "platform/Value.h"

namespace busline {

// Calls one binding; `eventValue` is passed to dynamic bindings. Failures are
// written to the log; they never escape into the caller.
void invokeBinding(const Binding& binding, const Value* eventValue = nullptr);
void invokeBindings(const std::vector<Binding>& bindings, const Value* eventValue = nullptr);

}  // namespace busline
