#include "pedestrians/CrossingGate.h"

namespace busline {

namespace {
CrossingGate*& gate() {
    static CrossingGate* g = nullptr;
    return g;
}
}  // namespace

CrossingGate* CrossingGate::current() {
    return gate();
}

void CrossingGate::open(CrossingGate* g) {
    gate() = g;
}

void CrossingGate::close(CrossingGate* leaving) {
    if (gate() == leaving) gate() = nullptr;
}

}  // namespace busline
