// The game's clips and the mixer that plays them, without an audio device.
#include "sound/SoundMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/audio/Audio.h"
#include "platform/vehicle/VehicleController.h"

namespace busline {
namespace {

// Checks sound at three levels: the synth functions called directly, the library that files them
// by name, and the mixer that turns playing sources into samples. The first two need no engine,
// while the mixer tests build a small scene and a library of constant-level clips, so that
// expected samples can be computed exactly. There, a test changes sources or a vehicle, then mixes
// a block, which refreshes the voices before rendering, and finally looks at the samples or the
// voice count.
TEST(SoundMixer, EveryGameClipIsAudibleAndBounded) {
    const ClipLibrary& clips = ClipLibrary::instance();
    std::vector<std::string> names = clips.names();
    for (const char* heard : {"engine", "door", "horn", "rain", "music", "click"})
        EXPECT_TRUE(clips.known(heard)) << heard;
    names.push_back("no such clip");  // the beep an unknown name plays
    for (const std::string& name : names) {
        const SoundClip& clip = clips.clip(name);
        uint32_t noise = 1;
        float state[SoundClip::kStateFloats] = {};
        double energy = 0, peak = 0;
        const int n = SoundMixer::kRate / 20;
        for (int i = 0; i < n; ++i) {
            const float s = clip.synth(double(i) / SoundMixer::kRate, 30.f, noise, state);
            ASSERT_TRUE(std::isfinite(s)) << name;
            energy += double(s) * s;
            peak = std::max(peak, double(std::abs(s)));
        }
        EXPECT_GT(energy / n, 1e-6) << name << " is silent";
        EXPECT_LE(peak, 1.5) << name;
    }
    EXPECT_EQ(clips.engineClip(), "engine");
}

// A refused clip must change neither the sound nor the length filed under the name, so both are
// read back: still 1 and 0.5 s. A clip without a function is refused too and leaves no entry, so
// looking it up falls back like any unknown name.
TEST(ClipLibrary, ANameTakenKeepsItsFirstClip) {
    Log::setEcho(false);
    auto one = [](double, float, uint32_t&, float*) { return 1.f; };
    auto two = [](double, float, uint32_t&, float*) { return 2.f; };
    ClipLibrary clips;
    EXPECT_TRUE(clips.add("tone", {one, 0.5}));
    EXPECT_FALSE(clips.add("tone", {two, 0.1}));
    EXPECT_FALSE(clips.add("empty", {nullptr, 1.0}));
    EXPECT_EQ(clips.names(), std::vector<std::string>{"tone"});
    uint32_t noise = 1;
    float state[SoundClip::kStateFloats] = {};
    EXPECT_EQ(clips.clip("tone").synth(0, 0, noise, state), 1.f);
    EXPECT_EQ(clips.clip("tone").seconds, 0.5);
    EXPECT_FALSE(clips.known("empty"));
    EXPECT_EQ(clips.clip("empty").seconds, 0.25) << "an unknown name plays the beep";
}

// A mixer over a library of two plain clips: a level of 0.5 for 10 ms, and a
// hum that loops.
class MixerTest : public ::testing::Test {
protected:
    MixerTest() {
        Log::setEcho(false);
        // The volume is static and outlives a test; at 1 the 0.5 level reaches the output stage
        // unscaled.
        AudioListener::setVolume(1.f);
        clips.add("step", {[](double, float, uint32_t&, float*) { return 0.5f; }, 0.01});
        clips.add("hum", {[](double, float, uint32_t&, float*) { return 0.25f; }, 0});
        engine.loadEmpty();
    }
    AudioSource& source(const std::string& clip) {
        auto* s = engine.scene().createObject(clip).addComponent<AudioSource>();
        s->clip = clip;
        return *s;
    }
    std::vector<float> mix(int frames) {
        // Filled with -1, which no expected output contains, so a sample the mixer failed to write
        // is not mistaken for silence.
        std::vector<float> out(size_t(frames), -1.f);
        // Must come before mixing, so that a Play(), Stop() or engine change made since the last
        // block is taken into account.
        mixer.refreshVoices();
        mixer.mix(out.data(), frames);
        return out;
    }
    Engine engine;
    ClipLibrary clips;
    // Built from the library, so it is declared after it. Clips are added, and the engine clip
    // named, only later, and the mixer has to see those changes.
    SoundMixer mixer{clips};
};

TEST_F(MixerTest, AClipPlaysForItsLengthAtItsPitchOrLoops) {
    struct Case {
        float pitch;
        bool loop;
        int heard;  // samples, of 1000
    };
    // The clip lasts 0.01 s, which is 480 samples at normal pitch; double pitch runs through it in
    // half the time, 240, and looping fills the block.
    for (const Case c : {Case{1.f, false, 480}, Case{2.f, false, 240}, Case{1.f, true, 1000}}) {
        AudioSource& s = source("step");
        s.pitch = c.pitch;
        s.loop = c.loop;
        s.Play();
        const std::vector<float> out = mix(1000);
        // The mix passes through tanh, so a lone voice at 0.5 comes out as exactly this value.
        const int heard = int(std::count(out.begin(), out.end(), std::tanh(0.5f)));
        EXPECT_NEAR(heard, c.heard, 1) << "pitch " << c.pitch << " loop " << c.loop;
        EXPECT_EQ(std::count(out.begin(), out.end(), 0.f), 1000 - heard);
        // The source stays in the scene, so left playing, the looping one would add to later
        // mixes.
        s.Stop();
    }
}

TEST_F(MixerTest, ARunningEngineIsHeardOnceWithOrWithoutASource) {
    SceneObject& bus = engine.scene().createObject("Bus");
    auto* car = bus.addComponent<VehicleController>();
    car->StartEngine();
    ASSERT_TRUE(car->engineRunning());
    EXPECT_EQ(mix(10), std::vector<float>(10, 0.f)) << "no engine clip, no engine sound";

    clips.setEngineClip("hum");
    // No source exists yet: the running vehicle alone accounts for the one voice.
    mix(10);
    EXPECT_EQ(mixer.voiceCount(), 1u);
    AudioSource& own = source("hum");
    own.loop = true;
    own.Play();
    mix(10);
    EXPECT_EQ(mixer.voiceCount(), 1u) << "the engine's own source replaces the implied one";
    // Both are stopped, since either the running engine or the playing source could keep a voice
    // alive.
    car->StopEngine();
    own.Stop();
    mix(10);
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

}  // namespace
}  // namespace busline
