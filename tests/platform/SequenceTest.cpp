// Sequences: waits under the time scale, stopping, ending with their owner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace busline {

namespace {

// One log for the whole process: the coroutines append to it and the tests compare it, so SetUp
// has to empty it before each test.
std::vector<std::string>& steps() {
    static std::vector<std::string> s;
    return s;
}

// Counts frames of sequences torn down, to see that nothing leaks or runs on.
struct FrameGuard {
    static int& alive() {
        static int n = 0;
        return n;
    }
    // A guard is a local of a coroutine body, so its destructor runs both when the body ends and
    // when a suspended body is torn down. Copying is deleted because a copy would count down
    // without having counted up.
    FrameGuard() { ++alive(); }
    ~FrameGuard() { --alive(); }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;
};

class SqRunner : public Component {
public:
    static void reflect(TypeBuilder<SqRunner>& type);

    // Set by the test after startSequence has returned; stopsItself reads it one frame later.
    SequenceHandle handle;

    Sequence scaled(double s) {
        FrameGuard g;
        steps().push_back("scaled:begin");
        co_await wait(s);
        steps().push_back("scaled:end");
    }
    Sequence realtime(double s) {
        steps().push_back("real:begin");
        co_await waitRealtime(s);
        steps().push_back("real:end");
    }
    Sequence stopsItself() {
        FrameGuard g;
        steps().push_back("self:begin");
        co_await nextFrame();  // the handle is known once start has returned
        // Stopping from inside the running step does not cut that step short: the next push still
        // happens, and the sequence ends at the co_await after it.
        handle.stop();
        steps().push_back("self:after-stop");
        co_await nextFrame();
        steps().push_back("self:resumed");
    }
    Sequence destroysOwner() {
        FrameGuard g;
        steps().push_back("owner:begin");
        co_await nextFrame();
        // The step goes on after its own object was destroyed, so the line below uses the static
        // log and no member of the component.
        scene().destroy(gameObject());
        steps().push_back("owner:destroyed");
        co_await nextFrame();
        steps().push_back("owner:resumed");
    }
    Sequence inner() {
        FrameGuard g;
        steps().push_back("inner:begin");
        co_await wait(0.5);
        steps().push_back("inner:end");
    }
    Sequence outer() {
        FrameGuard g;
        steps().push_back("outer:begin");
        // Awaiting a Sequence starts it within the same step, and the parent goes on in the frame
        // in which the child ends.
        co_await inner();
        steps().push_back("outer:after-inner");
        co_await nextFrame();
        steps().push_back("outer:end");
    }
    Sequence immediate() {
        steps().push_back("immediate");
        // Makes this function a coroutine although it has no wait in it.
        co_return;
    }
    Sequence throws() {
        steps().push_back("throws:begin");
        co_await nextFrame();
        // Thrown after a wait, so the exception arises inside engine_.frame() and not inside
        // startSequence.
        throw std::runtime_error("boom");
    }
};

}  // namespace

BUSLINE_REGISTER(SqRunner) {}

namespace {

// Gives each test its own engine with one object and one runner. Both pointers refer to things in
// the engine's scene, so a test must not use them after it has destroyed them or loaded another
// scene.
class SequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        steps().clear();
        engine_.loadEmpty();
        object_ = &engine_.scene().createObject("Runner");
        runner_ = object_->addComponent<SqRunner>();
    }
    void TearDown() override {
        // engine_ is still alive here, so a count of zero means the sequences were torn down by
        // what the test did, not by the engine's destructor. Bodies without a FrameGuard are not
        // counted.
        EXPECT_EQ(FrameGuard::alive(), 0) << "a sequence frame was left behind";
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_.frame();
    }
    bool has(const std::string& s) const {
        return std::find(steps().begin(), steps().end(), s) != steps().end();
    }

    Engine engine_;
    SceneObject* object_ = nullptr;
    SqRunner* runner_ = nullptr;
};

TEST_F(SequenceTest, StartRunsUpToTheFirstWaitAndAWaitEndsOnTheFrameItsTimeHasPassed) {
    runner_->startSequence(runner_->scaled(0.5));
    EXPECT_EQ(steps(), (std::vector<std::string>{"scaled:begin"}));
    // 29 frames are 29/60 = 0.483 s, just short of the wait; the 30th reaches 0.5 s.
    frames(29);
    EXPECT_FALSE(has("scaled:end"));
    frames(1);
    EXPECT_TRUE(has("scaled:end")) << "30 frames of 1/60 s end a 0.5 s wait";
}

TEST_F(SequenceTest, ZeroTimeScaleHoldsScaledWaitsButNotRealtimeOnes) {
    engine_.setTimeScale(0);
    runner_->startSequence(runner_->scaled(0.1));
    runner_->startSequence(runner_->realtime(0.1));
    // 120 frames would be 2 s at normal scale, far beyond both waits.
    frames(120);
    EXPECT_FALSE(has("scaled:end"));
    EXPECT_TRUE(has("real:end"));
    engine_.setTimeScale(1);
    // 6/60 = 0.1 s covers the whole scaled wait, even though none of it passed while the scale was
    // zero.
    frames(6);
    EXPECT_TRUE(has("scaled:end"));
}

TEST_F(SequenceTest, AZeroWaitStillEndsOnALaterFrame) {
    runner_->startSequence(runner_->scaled(0));
    EXPECT_FALSE(has("scaled:end"));
    frames(1);
    EXPECT_TRUE(has("scaled:end"));
}

TEST_F(SequenceTest, StoppingEndsWithoutResumingAndStoppingTwiceIsHarmless) {
    SequenceHandle h = runner_->startSequence(runner_->scaled(0.1));
    EXPECT_TRUE(h.running());
    h.stop();
    EXPECT_FALSE(h.running());
    h.stop();
    // A copied handle refers to the same ended sequence, and a default-made one to none; stop must
    // accept both.
    SequenceHandle copy = h;
    copy.stop();
    frames(20);
    EXPECT_FALSE(has("scaled:end"));
    EXPECT_EQ(engine_.scene().sequences().count(), 0u);
    SequenceHandle none;
    none.stop();
    EXPECT_FALSE(none.running());
}

TEST_F(SequenceTest, ASequenceWithoutWaitsEndsAtOnce) {
    SequenceHandle h = runner_->startSequence(runner_->immediate());
    EXPECT_TRUE(has("immediate"));
    EXPECT_FALSE(h.running());
    h.stop();
}

TEST_F(SequenceTest, ASequenceThatStopsItselfRunsOnToItsNextWaitOnly) {
    runner_->handle = runner_->startSequence(runner_->stopsItself());
    // The first frame runs the step that stops itself; the other two would show a wrong resume.
    frames(3);
    EXPECT_EQ(steps(), (std::vector<std::string>{"self:begin", "self:after-stop"}));
    EXPECT_FALSE(runner_->handle.running());
}

TEST_F(SequenceTest, DestroyingTheOwnerDuringItsOwnStepEndsItAtTheNextWait) {
    runner_->startSequence(runner_->destroysOwner());
    frames(4);
    EXPECT_EQ(steps(), (std::vector<std::string>{"owner:begin", "owner:destroyed"}));
    EXPECT_EQ(engine_.scene().sequences().count(), 0u);
}

TEST_F(SequenceTest, SubSequenceRunsToItsEndBeforeTheParentGoesOn) {
    runner_->startSequence(runner_->outer());
    EXPECT_EQ(steps(), (std::vector<std::string>{"outer:begin", "inner:begin"}));
    // The inner wait needs 30 frames. The 30th logs two steps, as the parent resumes at once, and
    // its own nextFrame then takes a 31st.
    frames(29);
    EXPECT_FALSE(has("inner:end"));
    frames(1);
    EXPECT_EQ(steps(), (std::vector<std::string>{"outer:begin", "inner:begin", "inner:end",
                                                 "outer:after-inner"}));
    frames(1);
    EXPECT_TRUE(has("outer:end"));
}

TEST_F(SequenceTest, StoppingAParentInsideItsSubSequenceEndsBoth) {
    SequenceHandle h = runner_->startSequence(runner_->outer());
    // After 5/60 = 0.083 s the inner wait is still open, so the parent's handle has to tear down
    // two frames.
    frames(5);
    h.stop();
    frames(60);
    EXPECT_FALSE(has("inner:end"));
    EXPECT_FALSE(has("outer:after-inner"));
}

TEST_F(SequenceTest, HidingOrDestroyingTheOwnerEndsItsSequences) {
    runner_->startSequence(runner_->scaled(0.1));
    object_->setActive(false);
    // Showing the object again must not bring back a sequence that hiding it has ended.
    object_->setActive(true);
    frames(20);
    EXPECT_FALSE(has("scaled:end"));
    SequenceHandle h = runner_->startSequence(runner_->scaled(0.1));
    engine_.scene().destroy(*runner_);
    EXPECT_FALSE(h.running());
    frames(20);
    EXPECT_FALSE(has("scaled:end"));
}

TEST_F(SequenceTest, AHiddenObjectCannotStartASequence) {
    object_->setActive(false);
    // The call to scaled builds the coroutine without running its body, which is why the log stays
    // empty when the start is refused.
    SequenceHandle h = runner_->startSequence(runner_->scaled(0.1));
    EXPECT_FALSE(h.running());
    EXPECT_TRUE(steps().empty());
}

TEST_F(SequenceTest, UnloadingTheSceneEndsSequencesWithoutResumingThem) {
    runner_->startSequence(runner_->scaled(0.1));
    runner_->startSequence(runner_->outer());
    engine_.loadEmpty();
    frames(60);
    EXPECT_FALSE(has("scaled:end"));
    EXPECT_FALSE(has("inner:end"));
    // This counts the new scene's sequences; that the old scene's frames are gone is checked by
    // TearDown.
    EXPECT_EQ(engine_.scene().sequences().count(), 0u);
}

TEST_F(SequenceTest, AFailingStepIsLoggedAndEndsTheSequence) {
    SequenceHandle h = runner_->startSequence(runner_->throws());
    frames(2);
    EXPECT_FALSE(h.running());
    bool logged = false;
    for (auto& l : Log::lines()) logged = logged || l.text.find("boom") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(SequenceTest, ManySequencesStartedAndStoppedInOneFrameAllEnd) {
    std::vector<SequenceHandle> hs;
    // The waits cycle through 0, 0.05 and 0.1 s, so the longest takes 6 of the 10 frames. Stopping
    // the even entries leaves 100 odd ones, which still include every length.
    for (int i = 0; i < 200; ++i)
        hs.push_back(runner_->startSequence(runner_->scaled(0.05 * (i % 3))));
    for (int i = 0; i < 200; i += 2) hs[size_t(i)].stop();
    frames(10);
    size_t ended = 0;
    for (auto& s : steps()) ended += s == "scaled:end";
    EXPECT_EQ(ended, 100u);
    EXPECT_EQ(engine_.scene().sequences().count(), 0u);
}

}  // namespace
}  // namespace busline
