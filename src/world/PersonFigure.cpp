/*
 * Builds a person out of separately coloured limbs and swings them as the object travels. Waking
 * settles the look first, then builds or adopts the limbs and paints them, since painting needs
 * both the look and the limb references. After that each update compares the position with the
 * last one, turns the distance into a swing strength and a cycle phase, and rotates the four
 * joints. Seated figures keep the pose they were built in.
 */
#include "world/PersonFigure.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/Time.h"
#include "platform/graphics/Graphics.h"

namespace busline {

namespace {
constexpr const char* kSkins[] = {"Skin1", "Skin2", "Skin3", "Skin4"};
constexpr const char* kShirts[] = {"ShirtRed",    "ShirtBlue",   "ShirtGreen",
                                   "ShirtYellow", "ShirtPurple", "ShirtWhite"};
constexpr const char* kTrousers[] = {"Trousers", "DarkMetal", "Glass", "Wood"};
constexpr const char* kHair[] = {"Bark", "DarkMetal", "Wood", "Sand", "Roof"};

SceneObject& part(SceneObject& parent, const char* name, const char* mesh, glm::vec3 pos,
                  glm::vec3 size) {
    SceneObject& o = parent.scene().createObject(name, &parent);
    o.setLocalPosition(pos);
    auto* mr = o.addComponent<MeshRenderer>();
    mr->setMesh(mesh);
    mr->setMeshSize(size);
    mr->setCastShadows(true);
    return o;
}

// An empty object whose origin is the joint: rotating it swings the limb hung below it about that
// point rather than about the limb's own middle.
SceneObject& pivot(SceneObject& parent, const char* name, glm::vec3 pos) {
    SceneObject& o = parent.scene().createObject(name, &parent);
    o.setLocalPosition(pos);
    return o;
}

void setMaterial(const Ref<SceneObject>& o, const char* material) {
    if (!o) return;
    if (auto* mr = o->getComponent<MeshRenderer>()) mr->setMaterials({material});
}

uint32_t hashPosition(const glm::vec3& p) {
    uint32_t h = 2166136261u;
    for (float f : {p.x, p.y, p.z}) {
        const auto v = uint32_t(int32_t(std::lround(f * 16.f)));
        h = (h ^ v) * 16777619u;
        // Multiplying only carries bits upwards; folding the high ones back down lets them reach
        // the low bits, which choose the skin in paint().
        h ^= h >> 13;
    }
    return h;
}
}  // namespace

void PersonFigure::awake() {
    // The mask clears the top bit, so the drawn look is not negative and is not taken for an unset
    // one.
    if (look < 0) look = int(hashPosition(gameObject().position()) & 0x7fffffff);
    build();
    lastPosition_ = gameObject().position();
}

void PersonFigure::setLook(int value) {
    look = value;
    paint();
}

void PersonFigure::build() {
    // A copy of a built figure brings its limbs along; use them.
    if (SceneObject* existing = gameObject().findChild("Figure")) {
        figure_ = Ref<SceneObject>(existing);
        legL_ = Ref<SceneObject>(existing->findChild("LegL"));
        legR_ = Ref<SceneObject>(existing->findChild("LegR"));
        armL_ = Ref<SceneObject>(existing->findChild("ArmL"));
        armR_ = Ref<SceneObject>(existing->findChild("ArmR"));
        skin_[0] = Ref<SceneObject>(existing->findChild("Head"));
        hair_[0] = Ref<SceneObject>(existing->findChild("Hair"));
        shirt_[0] = Ref<SceneObject>(existing->findChild("Body"));
        shirt_[1] = Ref<SceneObject>(armL_ ? armL_->findChild("Sleeve") : nullptr);
        shirt_[2] = Ref<SceneObject>(armR_ ? armR_->findChild("Sleeve") : nullptr);
        trousers_[0] = Ref<SceneObject>(legL_ ? legL_->findChild("Leg") : nullptr);
        trousers_[1] = Ref<SceneObject>(legR_ ? legR_->findChild("Leg") : nullptr);
        standIn_ = Ref<SceneObject>(gameObject().findChild("FarFigure"));
        linkStandIn();
        paint();
        return;
    }
    SceneObject& fig = gameObject().scene().createObject("Figure", &gameObject());
    figure_ = Ref<SceneObject>(&fig);
    // Proportions a little chunky on purpose: they read better at a distance.
    SceneObject& legL = pivot(fig, "LegL", {-0.11f, 0.88f, 0.f});
    SceneObject& legR = pivot(fig, "LegR", {0.11f, 0.88f, 0.f});
    // The box is centred half its length below the joint: 0.88 - 0.44 - 0.44 puts the sole at
    // height 0, and the top of the leg meets the hip.
    trousers_[0] =
        Ref<SceneObject>(&part(legL, "Leg", "box", {0.f, -0.44f, 0.f}, {0.18f, 0.88f, 0.22f}));
    trousers_[1] =
        Ref<SceneObject>(&part(legR, "Leg", "box", {0.f, -0.44f, 0.f}, {0.18f, 0.88f, 0.22f}));
    shirt_[0] =
        Ref<SceneObject>(&part(fig, "Body", "capsule", {0.f, 1.2f, 0.f}, {0.5f, 0.72f, 0.3f}));
    SceneObject& armL = pivot(fig, "ArmL", {-0.31f, 1.47f, 0.f});
    SceneObject& armR = pivot(fig, "ArmR", {0.31f, 1.47f, 0.f});
    shirt_[1] = Ref<SceneObject>(
        &part(armL, "Sleeve", "capsule", {0.f, -0.28f, 0.f}, {0.13f, 0.6f, 0.13f}));
    shirt_[2] = Ref<SceneObject>(
        &part(armR, "Sleeve", "capsule", {0.f, -0.28f, 0.f}, {0.13f, 0.6f, 0.13f}));
    skin_[0] =
        Ref<SceneObject>(&part(fig, "Head", "sphere", {0.f, 1.7f, 0.f}, {0.3f, 0.32f, 0.3f}));
    hair_[0] =
        Ref<SceneObject>(&part(fig, "Hair", "sphere", {0.f, 1.79f, -0.03f}, {0.31f, 0.17f, 0.31f}));
    legL_ = Ref<SceneObject>(&legL);
    legR_ = Ref<SceneObject>(&legR);
    armL_ = Ref<SceneObject>(&armL);
    armR_ = Ref<SceneObject>(&armR);
    // Far away the figure is drawn as one flat outline; seated ones are
    // inside the bus, which hides them long before.
    if (!seated) {
        SceneObject& far = gameObject().scene().createObject("FarFigure", &gameObject());
        auto* mr = far.addComponent<MeshRenderer>();
        mr->setMesh("person");
        mr->setIsStandIn(true);
        mr->setCastShadows(false);
        standIn_ = Ref<SceneObject>(&far);
        linkStandIn();
    }
    if (seated) {
        // Thighs forward, the figure lowered onto the seat.
        fig.setLocalPosition({0.f, -0.45f, 0.f});
        // A negative turn about x carries a hanging limb towards +z; at 85 degrees the thighs are
        // nearly level, with the hips at 0.88 - 0.45 = 0.43.
        const glm::quat sit = glm::angleAxis(glm::radians(-85.f), glm::vec3(1, 0, 0));
        legL.setLocalRotation(sit);
        legR.setLocalRotation(sit);
        const glm::quat rest = glm::angleAxis(glm::radians(-30.f), glm::vec3(1, 0, 0));
        armL.setLocalRotation(rest);
        armR.setLocalRotation(rest);
    }
    paint();
}

void PersonFigure::linkStandIn() {
    SceneObject* far = standIn_.get();
    MeshRenderer* standIn = far ? far->getComponent<MeshRenderer>() : nullptr;
    auto link = [&](const Ref<SceneObject>& o) {
        if (auto* mr = o ? o->getComponent<MeshRenderer>() : nullptr) mr->setStandIn(standIn);
    };
    for (const auto& o : skin_) link(o);
    for (const auto& o : hair_) link(o);
    for (const auto& o : shirt_) link(o);
    for (const auto& o : trousers_) link(o);
}

void PersonFigure::paint() {
    // The look is read as digits of base 4, 6, 4 and 5, giving 480 outfits before they repeat. For
    // 100: skin 0, shirt 25 % 6 = 1, trousers 4 % 4 = 0, hair 1. A negative look paints as 0.
    const auto l = uint32_t(std::max(look, 0));
    const char* skin = kSkins[l % 4];
    const char* shirt = kShirts[(l / 4) % 6];
    const char* trousers = kTrousers[(l / 24) % 4];
    const char* hair = kHair[(l / 96) % 5];
    setMaterial(skin_[0], skin);
    setMaterial(hair_[0], hair);
    for (auto& s : shirt_) setMaterial(s, shirt);
    for (auto& t : trousers_) setMaterial(t, trousers);
    // The materials below must follow the slot order of the "person" mesh: shirt, trousers, skin,
    // hair.
    if (SceneObject* far = standIn_.get())
        if (auto* mr = far->getComponent<MeshRenderer>())
            mr->setMaterials({shirt, trousers, skin, hair});
}

void PersonFigure::update() {
    const glm::vec3 p = gameObject().position();
    const float dt = float(Time::deltaTime());
    // With no time passed there is nothing to divide by; the position is still recorded, so that a
    // move made meanwhile isn't counted as a stride later.
    if (seated || dt <= 0.f) {
        lastPosition_ = p;
        return;
    }
    const glm::vec3 step = p - lastPosition_;
    lastPosition_ = p;
    const float moved = glm::length(glm::vec2(step.x, step.z));
    // Teleports (a walker put back on its first waypoint) are not strides.
    const float speed = moved > 2.f ? 0.f : moved / dt;
    // Full swing comes at 1.4 units a second; 0.7 gives half.
    const float target = std::clamp(speed / 1.4f, 0.f, 1.f);
    // Closes a share of the gap to the target, 40% in a 0.05 s frame; the cap at 1 keeps a long
    // frame from overshooting.
    swing_ += (target - swing_) * std::min(1.f, dt * 8.f);
    // Easing alone only creeps towards zero, so the last hundredth is cut off. The limbs are
    // straightened once; later idle frames find swing_ at exactly 0 and leave them alone.
    if (swing_ < 0.01f && target == 0.f) {
        if (swing_ != 0.f) {
            swing_ = 0.f;
            for (auto* limb : {legL_.get(), legR_.get(), armL_.get(), armR_.get()})
                if (limb) limb->setLocalRotation(glm::quat(1, 0, 0, 0));
        }
        return;
    }
    // Phase follows distance rather than time, so the stride keeps its length at any walking
    // speed: at 3.2 radians a metre, a cycle takes about 1.96 m.
    phase_ = std::fmod(phase_ + moved * strideRate, 6.2831853f);
    const float a = glm::radians(swingDegrees) * swing_ * std::sin(phase_);
    const glm::vec3 x(1, 0, 0);
    // The legs move in opposition, and each arm goes against the leg on its own side at four
    // fifths of the angle.
    if (legL_) legL_->setLocalRotation(glm::angleAxis(a, x));
    if (legR_) legR_->setLocalRotation(glm::angleAxis(-a, x));
    if (armL_) armL_->setLocalRotation(glm::angleAxis(-a * 0.8f, x));
    if (armR_) armR_->setLocalRotation(glm::angleAxis(a * 0.8f, x));
}

BUSLINE_REGISTER(PersonFigure) {
    type.field(BUSLINE_MEMBER(look))
        .field(BUSLINE_MEMBER(seated))
        .field(BUSLINE_MEMBER(swingDegrees))
        .field(BUSLINE_MEMBER(strideRate));
}

}  // namespace busline
