/*
 * Checks the material library's lookups and text parsing, then runs the sound synthesiser sample
 * by sample, without an audio device, to see that each listed clip gives finite, audible and
 * bounded output.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/MaterialLibrary.h"
#include "render/SoundMixer.h"

namespace busline {
namespace {

TEST(MaterialLibrary, ReadsTheGameLibraryAndFallsBack) {
    MaterialLibrary& lib = MaterialLibrary::instance();
    EXPECT_TRUE(lib.has("Water"));
    EXPECT_EQ(lib.get("Water").pattern, Pattern::Water);
    EXPECT_TRUE(lib.get("Sky_Night").isSky);
    EXPECT_TRUE(lib.get("Sky_Night").sky.stars);
    EXPECT_EQ(lib.get("NoSuchMaterial").name, "Default");
    for (const char* sky :
         {"Sky_Day", "Sky_Sunny", "Sky_Cloudy", "Sky_Rain", "Sky_Snow", "Sky_Fog", "Sky_Sunset"})
        EXPECT_TRUE(lib.get(sky).isSky) << sky;
}

TEST(MaterialLibrary, RejectsBrokenText) {
    MaterialLibrary lib;
    EXPECT_NE(lib.loadText("{ \"A\": "), "");
    EXPECT_NE(lib.loadText("[1, 2]"), "");
    // An empty string means success; the leading comment line is accepted although plain JSON has
    // none.
    EXPECT_EQ(
        lib.loadText("// comment\n{ \"A\": { \"color\": [1, 0, 0], \"pattern\": \"stripes\" } }"),
        "");
    EXPECT_TRUE(lib.has("A"));
    EXPECT_EQ(lib.get("A").pattern, Pattern::Stripes);
}

TEST(SoundMixer, EverySynthesisedClipIsAudibleAndBounded) {
    for (const char* clip : {"engine", "door", "horn", "rain", "music", "click", "other"}) {
        // synth gets the same noise and state on each call, so both start afresh for every clip
        // and carry over between its samples.
        uint32_t noise = 1;
        float state[4] = {0, 0, 0, 0};
        double energy = 0, peak = 0;
        const int n = SoundMixer::kRate / 20;
        for (int i = 0; i < n; ++i) {
            const float s =
                SoundMixer::synth(clip, double(i) / SoundMixer::kRate, 30.f, noise, state);
            // Tested before the sums: std::max would pass over a NaN, and the energy check would
            // then call the clip silent.
            ASSERT_TRUE(std::isfinite(s)) << clip;
            energy += double(s) * s;
            peak = std::max(peak, double(std::abs(s)));
        }
        // The mean square must exceed 1e-6, an RMS level of 0.001.
        EXPECT_GT(energy / n, 1e-6) << clip << " is silent";
        EXPECT_LE(peak, 1.5) << clip;
    }
}

}  // namespace
}  // namespace busline
