/*
 * Exercises tweens and the Animator's clips against a running engine that the tests step by hand.
 * A test creates an object, starts a motion on it, advances time with frames(n) and then compares
 * the object's state, where 60 frames amount to one second. Tweens are started through static
 * calls and tracked in one place, so the tests also check Tween::count() and the log for what is
 * left behind. The last tests cover the Animator's phase and the way its parameters appear as
 * registry fields.
 */
#include "platform/anim/Tween.h"

#include <gtest/gtest.h>

#include "EngineFixture.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/MathUtil.h"
#include "platform/Registry.h"
#include "platform/anim/Animator.h"

namespace busline {
namespace {

class TweenTest : public EngineFixture {
protected:
    // rfind with position 0 can only match at the very start, so this counts true prefixes. The
    // text after the prefix is free to change.
    int linesStartingWith(const std::string& prefix) const {
        int n = 0;
        for (auto& l : Log::lines()) n += l.text.rfind(prefix, 0) == 0;
        return n;
    }
};

TEST(EaseTest, EndsAreExactAndDefaultIsEaseOutQuad) {
    for (Ease e : {Ease::Default, Ease::Linear, Ease::InOutQuad, Ease::OutQuad, Ease::OutCubic}) {
        EXPECT_EQ(easeProgress(e, 0.f), 0.f);
        EXPECT_EQ(easeProgress(e, 1.f), 1.f);
        // Progress outside 0 to 1 is clamped, so a frame that oversteps the end cannot carry a
        // value past its target.
        EXPECT_EQ(easeProgress(e, 2.f), 1.f);
        EXPECT_EQ(easeProgress(e, -1.f), 0.f);
    }
    // Half way tells the curves apart: 1 - 0.5 * 0.5 = 0.75, while Linear and InOutQuad would give
    // 0.5 there.
    EXPECT_FLOAT_EQ(easeProgress(Ease::Default, 0.5f), 0.75f);
    EXPECT_FLOAT_EQ(easeProgress(Ease::Linear, 0.25f), 0.25f);
}

TEST_F(TweenTest, MoveAndRotateLandExactlyOnTheirTargets) {
    SceneObject& bus = engine->scene().createObject("Bus");
    bus.setPosition({1, 2, 3});
    // These fractions have no exact float form, so interpolating to the end could miss by a
    // rounding step. The exact comparisons below need the target itself to be written on the last
    // frame.
    const glm::vec3 to{10.123f, 0.5f, -7.77f};
    const glm::quat turn = eulerDegreesToQuat({0, 137, 0});
    Tween::move(bus, to, 1.0);
    Tween::rotate(bus, turn, 1.0);
    frames(30);
    // Half way in time is three quarters of the way with the default easing.
    EXPECT_NEAR(bus.position().x, 1 + (to.x - 1) * 0.75f, 1e-3f);
    EXPECT_TRUE(Tween::running(bus));
    frames(30);
    EXPECT_EQ(bus.position(), to);
    EXPECT_EQ(bus.localRotation(), turn);
    EXPECT_FALSE(Tween::running(bus));
    EXPECT_EQ(Tween::count(), 0u);
}

TEST_F(TweenTest, MoveIsInWorldSpaceUnderAParent) {
    SceneObject& parent = engine->scene().createObject("Parent");
    parent.setPosition({100, 0, 0});
    SceneObject& child = engine->scene().createObject("Child", &parent);
    Tween::scale(child, {2, 2, 2}, 0.5);
    // With the parent at x = 100, world x = 5 means a local x of -95. A tween that wrote its
    // target as a local position would end at world x = 105.
    Tween::move(child, {5, 0, 5}, 0.5);
    frames(40);
    EXPECT_NEAR(glm::distance(child.position(), glm::vec3(5, 0, 5)), 0.f, 1e-4f);
    EXPECT_EQ(child.localScale(), glm::vec3(2, 2, 2));
}

TEST_F(TweenTest, ZeroDurationLandsAtOnceAndStopsARunningTween) {
    SceneObject& o = engine->scene().createObject("O");
    Tween::move(o, {50, 0, 0}, 2.0);
    frames(10);
    // The zero-duration move lands inside the call, before any frame runs. The ten frames that
    // follow would show the old two-second tween pulling towards x = 50 if it were still alive.
    Tween::move(o, {-1, -1, -1}, 0.0);
    EXPECT_EQ(o.position(), glm::vec3(-1, -1, -1));
    frames(10);
    EXPECT_EQ(o.position(), glm::vec3(-1, -1, -1));
    EXPECT_FALSE(Tween::running(o));
}

TEST_F(TweenTest, TimeScaleZeroHoldsTheTween) {
    SceneObject& o = engine->scene().createObject("O");
    Tween::move(o, {10, 0, 0}, 1.0);
    frames(15);
    const glm::vec3 held = o.position();
    engine->setTimeScale(0);
    // Twice the tween's length passes here. Afterwards 15 + 45 = 60 frames must complete it, so
    // held time neither counts nor costs progress.
    frames(120);
    EXPECT_EQ(o.position(), held);
    engine->setTimeScale(1);
    frames(45);
    EXPECT_EQ(o.position(), glm::vec3(10, 0, 0));
}

TEST_F(TweenTest, ANewTweenOfTheSamePropertyReplacesTheOld) {
    SceneObject& o = engine->scene().createObject("O");
    Tween::move(o, {10, 0, 0}, 1.0);
    Tween::rotate(o, eulerDegreesToQuat({0, 90, 0}), 1.0);
    frames(30);
    const float x = o.position().x;
    Tween::move(o, {0, 0, 10}, 0.5);  // from where it stands now
    // Two are left, the new move and the rotation. A third would mean the old move still fights
    // over the position.
    EXPECT_EQ(Tween::count(), 2u);
    frames(30);
    EXPECT_EQ(o.position(), glm::vec3(0, 0, 10));
    EXPECT_GT(x, 0.f);
    // The rotation ran on untouched.
    EXPECT_EQ(o.localRotation(), eulerDegreesToQuat({0, 90, 0}));
    Tween::move(o, {5, 5, 5}, 1.0);
    frames(5);
    // Killing leaves the object where it stands, neither at the target nor back at the start.
    Tween::kill(o);
    const glm::vec3 stopped = o.position();
    frames(60);
    EXPECT_EQ(o.position(), stopped);
}

TEST_F(TweenTest, ATweenOfADestroyedObjectEndsWithOneLogLine) {
    SceneObject& o = engine->scene().createObject("Doomed");
    Tween::move(o, {10, 0, 0}, 1.0);
    Tween::rotate(o, eulerDegreesToQuat({0, 90, 0}), 1.0);
    frames(5);
    engine->scene().destroy(o);
    // Many frames pass so that a message repeated every frame would push the counts above one.
    frames(60);
    EXPECT_EQ(linesStartingWith("Tween: Doomed was destroyed during its move tween"), 1);
    EXPECT_EQ(linesStartingWith("Tween: Doomed was destroyed during its rotate tween"), 1);
    EXPECT_EQ(Tween::count(), 0u);
}

TEST_F(TweenTest, ASceneChangeDropsItsTweensQuietly) {
    SceneObject& o = engine->scene().createObject("O");
    Tween::move(o, {10, 0, 0}, 1.0);
    // Unlike destroying a single object, replacing the whole scene is no surprise to a tween, so
    // nothing may be logged.
    engine->loadEmpty("next");
    frames(5);
    EXPECT_EQ(Tween::count(), 0u);
    EXPECT_EQ(linesStartingWith("Tween:"), 0);
}

// ---- Animator ---------------------------------------------------------------

TEST_F(TweenTest, DoorOpensOverItsTimeAndClosesWhenTheParamGoesOff) {
    SceneObject& bus = engine->scene().createObject("Door");
    auto* anim = bus.addComponent<Animator>();
    anim->clip = "door";
    frames(10);
    EXPECT_EQ(anim->phase(), 0.f);
    anim->SetBool("Open", true);
    frames(18);  // 0.3 s: half the swing
    EXPECT_NEAR(anim->phase(), 0.5f, 0.02f);
    // The full swing takes 0.6 s, so these 0.5 s overrun the remaining half and the phase has to
    // stop at exactly 1.
    frames(30);
    EXPECT_EQ(anim->phase(), 1.f);
    anim->SetBool("Open", false);
    engine->setTimeScale(0);
    frames(30);
    EXPECT_EQ(anim->phase(), 1.f);  // paused
    engine->setTimeScale(1);
    frames(40);
    EXPECT_EQ(anim->phase(), 0.f);
}

TEST_F(TweenTest, WipersSweepWhileOnAndParkWhenOff) {
    auto* anim = engine->scene().createObject("Wipers").addComponent<Animator>();
    anim->clip = "wipers";
    anim->SetBool("Whiper", true);
    // Both start at the opposite extreme, so the first sample replaces them and only phases really
    // seen can pass the checks.
    float lo = 1.f, hi = 0.f;
    for (int i = 0; i < 240; ++i) {
        frames(1);
        lo = std::min(lo, anim->phase());
        hi = std::max(hi, anim->phase());
    }
    EXPECT_LT(lo, 0.05f);
    EXPECT_GT(hi, 0.95f);
    anim->SetBool("Whiper", false);
    frames(120);
    EXPECT_EQ(anim->phase(), 0.f);
}

TEST_F(TweenTest, PulseRunsOnlyWhileEnabled) {
    auto* anim = engine->scene().createObject("Btn").addComponent<Animator>();
    anim->clip = "pulse";
    frames(30);
    EXPECT_GT(anim->phase(), 0.5f);
    // Disabling returns the phase to 0 instead of freezing it in mid-pulse.
    anim->setEnabled(false);
    frames(10);
    EXPECT_EQ(anim->phase(), 0.f);
}

TEST_F(TweenTest, ParamsAreFieldsOfTheirOwnInTheRegistry) {
    auto* anim = engine->scene().createObject("Door").addComponent<Animator>();
    const TypeInfo& type = Registry::typeOf<Animator>();
    const FieldInfo* open = type.field("params.Open");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open, type.field("params.Open"));  // stable answers
    Value v = open->get(*anim);
    // Starts as true so that the false below must have been written by toBool.
    bool b = true;
    ASSERT_TRUE(v.toBool(b));
    EXPECT_FALSE(b);
    // set answers with an error text, and an empty one means success. A string is refused for a
    // boolean parameter.
    EXPECT_EQ(open->set(*anim, Value(true)), "");
    EXPECT_TRUE(anim->GetBool("Open"));
    EXPECT_NE(open->set(*anim, Value("yes")), "");
    // A parameter needs both the dot and a name after it, otherwise the lookup gives null.
    EXPECT_EQ(type.field("params."), nullptr);
    EXPECT_EQ(type.field("paramsOpen"), nullptr);
    ASSERT_NE(type.operation("SetBool"), nullptr);
    type.operation("SetBool")->call(*anim, {Value("Whiper"), Value(true)});
    EXPECT_TRUE(anim->GetBool("Whiper"));
}

}  // namespace
}  // namespace busline
