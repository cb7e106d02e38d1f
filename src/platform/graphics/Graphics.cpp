/*
 * Connects what game code sets about the look of a scene to what the renderer reads. A mesh
 * renderer's setters store a value and report the change to the render world, while scene-wide
 * lighting lives in one process-wide state behind RenderSettings, which returns to its defaults
 * when a scene loads. Lamp switches poll the daylight part of that state on update and show or
 * hide their objects when it flips. The rest registers fields, properties and read-only script
 * globals under names, at program start.
 */
#include "platform/graphics/Graphics.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Registry.h"
#include "platform/ScenarioHooks.h"
#include "platform/SceneObject.h"

namespace busline {

namespace {
// The initial values here are also the scene defaults: RenderSettings::reset() assigns a fresh
// RenderState, so a field added here is reset with the others unless reset() carries it over.
struct RenderState {
    std::string skybox = "Sky_Day";
    glm::vec4 ambient{0.42f, 0.45f, 0.52f, 1.f};
    ReflectionSource reflection = ReflectionSource::Skybox;
    bool fog = false;
    glm::vec4 fogColor{0.62f, 0.70f, 0.80f, 1.f};
    float fogDensity = 0.01f;
    Daylight daylight;
    int envUpdates = 0;
};
// Built on the first call, so code that runs during static initialisation already finds a complete
// state.
RenderState& state() {
    static RenderState s;
    return s;
}
// Kept outside RenderState so that loading a scene leaves the chosen quality alone.
int gQuality = 2;
}  // namespace

Camera* Camera::main() {
    RenderWorld* world = RenderWorld::get();
    if (!world) return nullptr;
    // Nothing is cached: each call walks the cameras in the render world's handle order, so when
    // several active ones are marked main, that order decides.
    for (RenderHandle h : world->handles(RenderKind::Camera)) {
        auto& cam = world->component<Camera>(h);
        if (cam.isMain && cam.isActiveAndEnabled()) return &cam;
    }
    return nullptr;
}

void MeshRenderer::setMesh(const std::string& mesh) {
    // Setting the same value again returns before the render world is told, so game code may call
    // this every frame at little cost. The other look setters below follow the same pattern.
    if (mesh == mesh_) return;
    mesh_ = mesh;
    markRenderChanged(RenderChange::Look);
}

void MeshRenderer::setMeshSize(const glm::vec3& size) {
    if (size == meshSize_) return;
    meshSize_ = size;
    markRenderChanged(RenderChange::Look);
}

void MeshRenderer::setMaterials(std::vector<std::string> materials) {
    if (materials == materials_) return;
    materials_ = std::move(materials);
    markRenderChanged(RenderChange::Look);
}

void MeshRenderer::setCastShadows(bool on) {
    if (on == castShadows_) return;
    castShadows_ = on;
    markRenderChanged(RenderChange::Look);
}

void MeshRenderer::setStatic(bool on) {
    if (on == isStatic_) return;
    isStatic_ = on;
    markRenderChanged(RenderChange::Look);
}

void MeshRenderer::setOccluder(bool on) {
    if (on == occluder_) return;
    occluder_ = on;
    markRenderChanged(RenderChange::Look);
}

void MeshRenderer::setIsStandIn(bool on) {
    if (on == isStandIn_) return;
    isStandIn_ = on;
    markRenderChanged(RenderChange::Look);
}

// A property that was never set reads as (0, 0), and looking it up adds no entry.
glm::vec2 MeshRenderer::textureOffset(const std::string& property) const {
    auto it = offsets_.find(property);
    return it == offsets_.end() ? glm::vec2(0.f) : it->second;
}

// Unlike the look setters, this one compares nothing: each call stores the offset and reports an
// Offset change, even when the value is the same.
void MeshRenderer::setTextureOffset(const std::string& property, glm::vec2 offset) {
    offsets_[property] = offset;
    // No geometry is rebuilt: the offset moves the pattern at draw time.
    markRenderChanged(RenderChange::Offset);
}

std::string RenderSettings::skybox() {
    return state().skybox;
}
void RenderSettings::setSkybox(const std::string& material) {
    state().skybox = material;
}
glm::vec4 RenderSettings::ambientLight() {
    return state().ambient;
}
void RenderSettings::setAmbientLight(const glm::vec4& c) {
    state().ambient = c;
}
ReflectionSource RenderSettings::defaultReflectionMode() {
    return state().reflection;
}
void RenderSettings::setDefaultReflectionMode(ReflectionSource s) {
    state().reflection = s;
}
bool RenderSettings::fog() {
    return state().fog;
}
void RenderSettings::setFog(bool on) {
    state().fog = on;
}
glm::vec4 RenderSettings::fogColor() {
    return state().fogColor;
}
void RenderSettings::setFogColor(const glm::vec4& c) {
    state().fogColor = c;
}
float RenderSettings::fogDensity() {
    return state().fogDensity;
}
// Negative densities are stored as 0, so -0.5 reads back as 0; there is no upper limit.
void RenderSettings::setFogDensity(float d) {
    state().fogDensity = std::max(0.f, d);
}
// The reference points into the shared state, so a later setDaylight() or reset() shows through
// it; copy the value to keep it.
const Daylight& RenderSettings::daylight() {
    return state().daylight;
}
void RenderSettings::setDaylight(const Daylight& d) {
    state().daylight = d;
}
void RenderSettings::updateEnvironment() {
    ++state().envUpdates;
}
int RenderSettings::environmentUpdates() {
    return state().envUpdates;
}
void RenderSettings::reset() {
    // Read before the assignment below, which would otherwise set the count to 0.
    const int updates = state().envUpdates;
    state() = RenderState{};
    // The count is a process-wide tally that scripts compare across loads.
    state().envUpdates = updates;
}

int QualitySettings::level() {
    return gQuality;
}
// Levels outside the range are pulled to its nearest end: 9 becomes 5 and -1 becomes 0.
void QualitySettings::setLevel(int level, bool /*applyExpensiveChanges*/) {
    // Shadow maps and multisample buffers are resized by the renderer on its
    // next frame either way; there is nothing cheaper to defer to.
    gQuality = std::clamp(level, 0, 5);
}

// Scene-wide lighting belongs to the scene: each one starts from the defaults,
// whether or not anything draws it.
class RenderSettingsSystem : public EngineSystem {
public:
    // The lighting state is shared by the whole process, so a reset made for a simulation-only
    // engine would also change what is on screen.
    void sceneLoaded(Scene&) override {
        // The look of the game's own scene stays as it is beside a trial run.
        if (!Engine::current().options().simulationOnly) RenderSettings::reset();
    }
};
BUSLINE_ENGINE_SYSTEM(RenderSettingsSystem);

// No fields of its own; the registration provides the "Renderer" name that MeshRenderer gives as
// its base.
BUSLINE_REGISTER(Renderer) {}

// The constant exists so that its initialiser runs at program start. Each global is a function
// that reads the setting when it is called, so scripts get the present value, not the one at
// registration.
[[maybe_unused]] static const bool kRenderGlobals = [] {
    ScenarioHooks::addGlobal("render.quality", [] { return Value(QualitySettings::level()); });
    ScenarioHooks::addGlobal("render.skybox", [] { return Value(RenderSettings::skybox()); });
    ScenarioHooks::addGlobal("render.ambient", [] {
        return FieldTraits<glm::vec4>::to(RenderSettings::ambientLight());
    });
    ScenarioHooks::addGlobal("render.reflection", [] {
        return FieldTraits<ReflectionSource>::to(RenderSettings::defaultReflectionMode());
    });
    ScenarioHooks::addGlobal("render.envUpdates",
                             [] { return Value(RenderSettings::environmentUpdates()); });
    ScenarioHooks::addGlobal("render.fog", [] { return Value(RenderSettings::fog()); });
    ScenarioHooks::addGlobal("render.lampsLit",
                             [] { return Value(RenderSettings::daylight().lampsLit); });
    ScenarioHooks::addGlobal("render.sunTint", [] {
        return FieldTraits<glm::vec3>::to(RenderSettings::daylight().sun);
    });
    ScenarioHooks::addGlobal("render.ambientTint", [] {
        return FieldTraits<glm::vec3>::to(RenderSettings::daylight().ambient);
    });
    return true;
}();

BUSLINE_REGISTER(Camera) {
    type.field(BUSLINE_MEMBER(fieldOfView))
        .field(BUSLINE_MEMBER(nearClip))
        .field(BUSLINE_MEMBER(farClip))
        .field(BUSLINE_MEMBER(isMain));
}

BUSLINE_REGISTER(Light) {
    // "type" names the component itself in scene files.
    type.field("lightType", &Light::type)
        .field(BUSLINE_MEMBER(color))
        .field(BUSLINE_MEMBER(intensity))
        .field(BUSLINE_MEMBER(range))
        .field(BUSLINE_MEMBER(shadows))
        .field(BUSLINE_MEMBER(glow));
}

// Shows the state without comparing, so the lamps agree with the daylight from the start, however
// the scene left them.
void LampSwitch::start() {
    show(RenderSettings::daylight().lampsLit);
}

void LampSwitch::update() {
    const bool lit = RenderSettings::daylight().lampsLit;
    // shown_ is -1 until the first show(), which equals neither 0 nor 1. After that the lamps are
    // touched only when the state flips, so a lamp that other code switches stays that way until
    // the next dusk or dawn.
    if (int(lit) != shown_) show(lit);
}

void LampSwitch::show(bool lit) {
    shown_ = int(lit);
    // References that yield no object are skipped, so one missing lamp does not stop the others.
    for (auto& lamp : lamps)
        if (SceneObject* o = lamp.get()) o->setActive(lit);
}

BUSLINE_REGISTER(LampSwitch) {
    // "lit" has no setter, as it follows from the daylight; before start() it reads false, since
    // shown_ is still -1.
    type.field(BUSLINE_MEMBER(lamps)).getter("lit", [](LampSwitch& s) { return s.shown_ == 1; });
}

// These go through the setters rather than the bare fields, so that a write by name also reports
// the change. "textureOffset" covers the main texture only: its setter names "_MainTex", which
// must match the default argument its getter relies on.
BUSLINE_REGISTER(MeshRenderer) {
    type.base("Renderer")
        .storedProperty("mesh", &MeshRenderer::mesh, &MeshRenderer::setMesh)
        .storedProperty("meshSize", &MeshRenderer::meshSize, &MeshRenderer::setMeshSize)
        .storedProperty("materials", &MeshRenderer::materials, &MeshRenderer::setMaterials)
        .storedProperty("castShadows", &MeshRenderer::castShadows, &MeshRenderer::setCastShadows)
        .storedProperty("isStatic", &MeshRenderer::isStatic, &MeshRenderer::setStatic)
        .storedProperty("occluder", &MeshRenderer::occluder, &MeshRenderer::setOccluder)
        .storedProperty("isStandIn", &MeshRenderer::isStandIn, &MeshRenderer::setIsStandIn)
        .property(
            "textureOffset", [](MeshRenderer& r) { return r.textureOffset(); },
            [](MeshRenderer& r, const glm::vec2& v) { r.setTextureOffset("_MainTex", v); });
}

}  // namespace busline
