#pragma once
// Whether the editor's debug shapes are drawn. The developer overlay switches it
// on; while it is off the paths and the population manager add nothing to the
// DebugDraw list (headless runs never clear that list).
namespace busline {

struct Gizmos {
    static bool enabled();
    static void setEnabled(bool on);
};

}  // namespace busline
