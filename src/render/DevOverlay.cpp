/*
 * Records each frame's time and, while visible, builds three ImGui windows: frame statistics, the
 * scene tree and an inspector. A click in the tree sets the selection that the inspector reads
 * later in the same build, after checking that the object is still in the scene. The inspector
 * passes each component's fields to an editor chosen by the field's kind, which writes a value
 * back only when the widget reports a change.
 */
#include "render/DevOverlay.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <imgui.h>

#include "platform/Component.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/graphics/Graphics.h"
#include "render/SceneRenderer.h"

namespace busline {

namespace {
// One field as an editor line. Kinds without an editor are shown as text.
void fieldEditor(Component& c, const FieldInfo& f) {
    Value v;
    // A getter that throws costs only its own line: the message is shown instead, and the return
    // comes before PushID, so ImGui's ID stack stays balanced.
    try {
        v = f.get(c);
    } catch (const std::exception& e) {
        ImGui::TextDisabled("%s: %s", f.name.c_str(), e.what());
        return;
    }
    ImGui::PushID(f.name.c_str());
    const bool editable = !f.readOnly && f.set;
    // Every write goes through here, so a read-only field, or one without a setter, is never set
    // whatever its widget returns.
    auto apply = [&](const Value& nv) {
        if (editable) f.set(c, nv);
    };
    if (!editable) ImGui::BeginDisabled();
    switch (f.kind) {
        case ValueKind::Bool: {
            bool b = false;
            v.toBool(b);
            if (ImGui::Checkbox(f.name.c_str(), &b)) apply(Value(b));
            break;
        }
        case ValueKind::Int: {
            int64_t i = 0;
            v.toInt(i);
            int n = int(i);
            if (ImGui::DragInt(f.name.c_str(), &n)) apply(Value(n));
            break;
        }
        case ValueKind::Float: {
            double d = 0;
            v.toDouble(d);
            float x = float(d);
            if (ImGui::DragFloat(f.name.c_str(), &x, 0.05f)) apply(Value(double(x)));
            break;
        }
        case ValueKind::String: {
            char buf[256];
            // Refilled from the field every frame; ImGui keeps the text being typed itself while
            // the box is active. With the Enter flag the field is set once on Enter, not at each
            // keystroke.
            std::snprintf(buf, sizeof buf, "%s", v.asString() ? v.asString()->c_str() : "");
            if (ImGui::InputText(f.name.c_str(), buf, sizeof buf,
                                 ImGuiInputTextFlags_EnterReturnsTrue))
                apply(Value(std::string(buf)));
            break;
        }
        case ValueKind::Vector: {
            const auto* vec = v.asVector();
            float x[4] = {0, 0, 0, 0};
            const int n = vec ? std::min<int>(4, int(vec->size())) : 0;
            for (int i = 0; i < n; ++i) x[i] = float((*vec)[size_t(i)]);
            bool changed = false;
            // The colour test must precede the plain four-number case, which would otherwise take
            // colours too. Empty and one-element vectors fall through to text.
            if (n == 4 && f.typeName == "colour")
                changed = ImGui::ColorEdit4(f.name.c_str(), x);
            else if (n == 2)
                changed = ImGui::DragFloat2(f.name.c_str(), x, 0.05f);
            else if (n == 3)
                changed = ImGui::DragFloat3(f.name.c_str(), x, 0.05f);
            else if (n == 4)
                changed = ImGui::DragFloat4(f.name.c_str(), x, 0.05f);
            else
                ImGui::Text("%s: %s", f.name.c_str(), v.toString().c_str());
            // Only the first n numbers go back: a two-element vector returns as two, without the
            // zeros that pad x.
            if (changed) apply(Value(std::vector<double>(x, x + n)));
            break;
        }
        case ValueKind::Enum: {
            int64_t cur = 0;
            v.toInt(cur);
            const std::string preview = v.toString();
            if (ImGui::BeginCombo(f.name.c_str(), preview.c_str())) {
                // The current entry is found by index, so enumNames must run in value order from
                // 0; the choice is written back as a name.
                for (size_t i = 0; i < f.enumNames.size(); ++i)
                    if (ImGui::Selectable(f.enumNames[i].c_str(), int64_t(i) == cur))
                        apply(Value(f.enumNames[i]));
                ImGui::EndCombo();
            }
            break;
        }
        default:
            ImGui::TextWrapped("%s: %s", f.name.c_str(), v.toString().c_str());
    }
    if (!editable) ImGui::EndDisabled();
    ImGui::PopID();
}
}  // namespace

void DevOverlay::objectNode(SceneObject& o) {
    // The address serves as the ID because siblings may share a name, and ImGui would then mix up
    // their open states.
    ImGui::PushID(&o);
    ImGuiTreeNodeFlags flags =
        ImGuiTreeNodeFlags_OpenOnArrow | (o.children().empty() ? ImGuiTreeNodeFlags_Leaf : 0);
    if (selected_ == &o) flags |= ImGuiTreeNodeFlags_Selected;
    if (!o.activeInHierarchy())
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.55f, 0.55f, 0.55f, 1));
    const bool open = ImGui::TreeNodeEx(o.name().c_str(), flags);
    // Popped before the children are drawn, so the grey stays on this row and each child decides
    // its own colour.
    if (!o.activeInHierarchy()) ImGui::PopStyleColor();
    // Refers to the last item submitted, so it has to come before the recursion, which submits the
    // children's rows.
    if (ImGui::IsItemClicked()) selected_ = &o;
    if (open) {
        for (SceneObject* c : o.children()) objectNode(*c);
        ImGui::TreePop();
    }
    ImGui::PopID();
}

void DevOverlay::build(Scene& scene, SceneRenderer& renderer, double frameMs,
                       const FramePhases& phases) {
    // A ring of the last 240 frames, filled even while the overlay is hidden so that the graph has
    // history when opened. After the step, next_ is the oldest entry: from 239 it wraps to 0.
    frameTimes_[size_t(next_)] = float(frameMs);
    next_ = (next_ + 1) % int(frameTimes_.size());
    // Set before the early return, so hiding the overlay also switches the renderer's debug view
    // off.
    renderer.showDebug = visible;
    if (!visible) return;

    const RenderStats& st = renderer.stats();
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(340, 224), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Frame")) {
        float worst = 0, sum = 0;
        for (float t : frameTimes_) worst = std::max(worst, t), sum += t;
        ImGui::Text("%.2f ms  (%.0f fps)   worst %.1f ms", frameMs,
                    frameMs > 0 ? 1000.0 / frameMs : 0.0, worst);
        // Starting at next_ plots oldest to newest. The top of the scale is at least 33 ms: a
        // worst frame of 16 still gives 33, one of 50 gives 50.
        ImGui::PlotLines("##ft", frameTimes_.data(), int(frameTimes_.size()), next_, nullptr, 0.f,
                         std::max(33.f, worst), ImVec2(-1, 60));
        ImGui::Text("draw calls %d (shadow %d, UI %d)  triangles %d", st.drawCalls,
                    st.shadowDrawCalls, st.uiDrawCalls, st.triangles);
        ImGui::Text("update %.2f  build %.2f  passes %.2f ms", phases.update, phases.build,
                    phases.passes);
        ImGui::Text("resolve %.2f  copy %.2f  present %.2f ms", phases.resolve, phases.copy,
                    phases.present);
        ImGui::Text("static cells %d  dynamic objects %d  cpu %.2f ms", st.staticCells,
                    st.dynamicObjects, st.cpuMilliseconds);
        ImGui::Text("moving in view: hidden %d  coarse %d  flat %d", st.hiddenObjects,
                    st.coarseObjects, st.flatObjects);
        int q = QualitySettings::level();
        // The range matches the six quality presets, 0 to 5.
        if (ImGui::SliderInt("quality", &q, 0, 5)) QualitySettings::setLevel(q);
        ImGui::Text("scene %s  sky %s", scene.name().c_str(), RenderSettings::skybox().c_str());
    }
    // End is called even when Begin returns false for a collapsed window, as ImGui requires.
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(10, 244), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(340, 420), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Scene")) {
        for (SceneObject* r : scene.roots()) objectNode(*r);
    }
    ImGui::End();

    // The selected object may have been destroyed since it was clicked.
    bool stillThere = false;
    // Compares addresses only, without following selected_, which may dangle. This must stay ahead
    // of the inspector, the first code here to dereference it.
    scene.forEachObject([&](SceneObject& o) { stillThere = stillThere || &o == selected_; });
    if (!stillThere) selected_ = nullptr;
    if (selected_) {
        SceneObject& o = const_cast<SceneObject&>(*selected_);
        ImGui::SetNextWindowPos(ImVec2(360, 10), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(380, 500), ImGuiCond_FirstUseEver);
        if (ImGui::Begin("Inspector")) {
            bool active = o.activeSelf();
            if (ImGui::Checkbox(o.name().c_str(), &active)) o.setActive(active);
            glm::vec3 p = o.localPosition();
            // The position is read afresh each frame and set only on a drag, so an open inspector
            // does not hold a moving object in place.
            if (ImGui::DragFloat3("position", &p.x, 0.1f)) o.setLocalPosition(p);
            glm::vec3 e = o.localEulerAngles();
            if (ImGui::DragFloat3("rotation", &e.x, 0.5f)) o.setLocalEulerAngles(e);
            for (auto& c : o.components()) {
                if (!c->alive()) continue;
                // Keeps two components of the same type apart, since their headers and field
                // labels are identical.
                ImGui::PushID(c.get());
                if (ImGui::CollapsingHeader(c->typeName().c_str(), ImGuiTreeNodeFlags_DefaultOpen))
                    for (const FieldInfo* f : c->type().allFields()) fieldEditor(*c, *f);
                ImGui::PopID();
            }
        }
        ImGui::End();
    }
}

}  // namespace busline
