#include "platform/graphics/Graphics.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Registry.h"
#include "platform/ScenarioHooks.h"

namespace busline {

namespace {
struct RenderState {
    std::string skybox = "Sky_Day";
    glm::vec4 ambient{0.42f, 0.45f, 0.52f, 1.f};
    ReflectionSource reflection = ReflectionSource::Skybox;
    bool fog = false;
    glm::vec4 fogColor{0.62f, 0.70f, 0.80f, 1.f};
    float fogDensity = 0.01f;
    int envUpdates = 0;
};
RenderState& state() {
    static RenderState s;
    return s;
}
int gQuality = 2;
}  // namespace

Camera* Camera::main() {
    if (!Engine::exists()) return nullptr;
    // Billboards and the renderer ask many times a frame; the scan over every
    // component runs once a frame, or again when the camera found has gone.
    static Ref<Camera> cached;
    static uint64_t cachedFrame = ~uint64_t(0);
    static const Scene* cachedScene = nullptr;
    Engine& engine = Engine::current();
    Camera* c = cached.get();
    if (c && cachedFrame == engine.frameCount() && cachedScene == &engine.scene() && c->isMain &&
        c->isActiveAndEnabled())
        return c;
    cached = nullptr;
    for (Component* comp : engine.scene().components())
        if (auto* cam = dynamic_cast<Camera*>(comp);
            cam && cam->alive() && cam->isMain && cam->isActiveAndEnabled()) {
            cached = Ref<Camera>(cam);
            break;
        }
    cachedFrame = engine.frameCount();
    cachedScene = &engine.scene();
    return cached.get();
}

glm::vec2 MeshRenderer::textureOffset(const std::string& property) const {
    auto it = offsets_.find(property);
    return it == offsets_.end() ? glm::vec2(0.f) : it->second;
}

void MeshRenderer::setTextureOffset(const std::string& property, glm::vec2 offset) {
    offsets_[property] = offset;
    // The renderer reads offsets every frame; no geometry rebuild is needed.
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
void RenderSettings::setFogDensity(float d) {
    state().fogDensity = std::max(0.f, d);
}
void RenderSettings::updateEnvironment() {
    ++state().envUpdates;
}
int RenderSettings::environmentUpdates() {
    return state().envUpdates;
}
void RenderSettings::reset() {
    const int updates = state().envUpdates;
    state() = RenderState{};
    // The count is a process-wide tally that scripts compare across loads.
    state().envUpdates = updates;
}

int QualitySettings::level() {
    return gQuality;
}
void QualitySettings::setLevel(int level, bool /*applyExpensiveChanges*/) {
    // Shadow maps and multisample buffers are resized by the renderer on its
    // next frame either way; there is nothing cheaper to defer to.
    gQuality = std::clamp(level, 0, 5);
}

BUSLINE_REGISTER(Renderer) {}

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
        .field(BUSLINE_MEMBER(shadows));
}

BUSLINE_REGISTER(MeshRenderer) {
    type.base("Renderer")
        .field(BUSLINE_MEMBER(mesh))
        .field(BUSLINE_MEMBER(meshSize))
        .field(BUSLINE_MEMBER(materials))
        .field(BUSLINE_MEMBER(castShadows))
        .field(BUSLINE_MEMBER(isStatic))
        .property(
            "textureOffset", [](MeshRenderer& r) { return r.textureOffset(); },
            [](MeshRenderer& r, const glm::vec2& v) { r.setTextureOffset("_MainTex", v); });
}

}  // namespace busline
