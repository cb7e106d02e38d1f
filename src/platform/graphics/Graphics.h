#pragma once
// The render model the game writes and the renderer reads. Materials are named
// entries of the material library (assets/materials.json): a colour, a surface
// pattern and optional glow, or a sky gradient for sky materials. The game only
// ever handles their names.
//
// Cameras, lights and mesh renderers are kept by the render world while they
// run (RenderWorld.h). Their other fields are read every frame; a mesh
// renderer's look is set through its setters, which tell the render world.
#include <map>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/Ref.h"
#include "platform/graphics/RenderWorld.h"

namespace busline {

class Camera : public RenderComponent {
public:
    static void reflect(TypeBuilder<Camera>& type);
    Camera() : RenderComponent(RenderKind::Camera) {}

    float fieldOfView = 60.f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.f;
    bool isMain = true;
    // The main camera: the first enabled Camera marked main, or null.
    static Camera* main();
};

enum class LightType { Directional = 0, Point = 1, Spot = 2 };

class Light : public RenderComponent {
public:
    static void reflect(TypeBuilder<Light>& type);
    Light() : RenderComponent(RenderKind::Light) {}

    LightType type = LightType::Directional;
    glm::vec4 color{1.f};
    float intensity = 1.f;
    float range = 10.f;  // point and spot lights
    bool shadows = false;
    // Point and spot lights: seen as a glow where they are. A light that only
    // lights the road (a headlight's beam ahead of a car) has none.
    bool glow = true;
};

// Whatever draws an object; scripts address any mesh renderer as `Renderer`.
class Renderer : public RenderComponent {
public:
    static void reflect(TypeBuilder<Renderer>& type);

protected:
    Renderer() : RenderComponent(RenderKind::Mesh) {}
};

// What a mesh is made of: a name in the ModelLibrary, a primitive ("box",
// "cylinder", "sphere", "capsule", "plane", "cone", "wedge") fitting meshSize
// or a model the game adds, scaled by it.
class MeshRenderer : public Renderer {
public:
    static void reflect(TypeBuilder<MeshRenderer>& type);

    const std::string& mesh() const { return mesh_; }
    void setMesh(const std::string& mesh);
    const glm::vec3& meshSize() const { return meshSize_; }
    void setMeshSize(const glm::vec3& size);
    const std::vector<std::string>& materials() const { return materials_; }
    void setMaterials(std::vector<std::string> materials);
    bool castShadows() const { return castShadows_; }
    void setCastShadows(bool on);
    // Static renderers are merged into the street's batches.
    bool isStatic() const { return isStatic_; }
    void setStatic(bool on);
    // A static renderer whose mesh fills its bounds (a building's box): what
    // lies wholly behind those bounds is not drawn. Never set on a mesh with
    // gaps, or seen through.
    bool occluder() const { return occluder_; }
    void setOccluder(bool on);
    // A figure of many parts is drawn far away as one flat stand-in: each
    // part names the stand-in, which is drawn only while the parts are not.
    const MeshRenderer* standIn() const { return standIn_.get(); }
    void setStandIn(MeshRenderer* standIn) { standIn_ = Ref<MeshRenderer>(standIn); }
    bool isStandIn() const { return isStandIn_; }
    void setIsStandIn(bool on);

    // The renderer's own material instance's texture offset per property
    // ("_MainTex" is the main texture).
    glm::vec2 textureOffset(const std::string& property = "_MainTex") const;
    void setTextureOffset(const std::string& property, glm::vec2 offset);

private:
    std::string mesh_ = "box";
    glm::vec3 meshSize_{1.f};
    std::vector<std::string> materials_{"Default"};
    bool castShadows_ = true;
    bool isStatic_ = false;
    bool occluder_ = false;
    bool isStandIn_ = false;
    Ref<MeshRenderer> standIn_;
    std::map<std::string, glm::vec2> offsets_;
};

enum class ReflectionSource { Skybox = 0, Custom = 1 };

// The time of day's share in the scene's light: factors on what the scene and
// the weather set (all 1 by day), so that neither overrides the other, and
// whether the lamps are lit, dusk to dawn: materials that glow at night do,
// and LampSwitch components show their lamps.
struct Daylight {
    glm::vec3 sun{1.f};      // times the first directional light's colour and intensity
    glm::vec3 ambient{1.f};  // times the ambient light
    glm::vec3 sky{1.f};      // times the sky's colours and the fog's
    bool lampsLit = false;
};

// Scene-wide lighting: sky material, ambient colour, reflection source, fog,
// and a count of environment-lighting refreshes.
struct RenderSettings {
    static std::string skybox();
    static void setSkybox(const std::string& material);
    static glm::vec4 ambientLight();
    static void setAmbientLight(const glm::vec4& c);
    static ReflectionSource defaultReflectionMode();
    static void setDefaultReflectionMode(ReflectionSource s);
    static bool fog();
    static void setFog(bool on);
    static glm::vec4 fogColor();
    static void setFogColor(const glm::vec4& c);
    static float fogDensity();
    static void setFogDensity(float d);
    static const Daylight& daylight();
    static void setDaylight(const Daylight& d);
    // Recomputes environment lighting from the present sky.
    static void updateEnvironment();
    static int environmentUpdates();
    static void reset();  // to the defaults, when a scene loads
};

// Shows its lamps while the scene's lamps are lit and hides them otherwise:
// a vehicle's headlights, a shop's sign.
class LampSwitch : public Component {
public:
    static void reflect(TypeBuilder<LampSwitch>& type);

    std::vector<Ref<SceneObject>> lamps;

protected:
    void start() override;
    void update() override;

private:
    void show(bool lit);
    int shown_ = -1;
};

struct QualitySettings {
    static int level();  // 0 (fastest) .. 5
    static void setLevel(int level, bool applyExpensiveChanges = true);
};

}  // namespace busline

BUSLINE_ENUM_NAMES(busline::LightType, "Directional", "Point", "Spot");
BUSLINE_ENUM_NAMES(busline::ReflectionSource, "Skybox", "Custom");
