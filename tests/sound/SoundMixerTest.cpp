// The synthesised clips, without an audio device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sound/SoundMixer.h"

namespace busline {
namespace {

TEST(SoundMixer, EverySynthesisedClipIsAudibleAndBounded) {
    for (const char* clip : {"engine", "door", "horn", "rain", "music", "click", "other"}) {
        uint32_t noise = 1;
        float state[4] = {0, 0, 0, 0};
        double energy = 0, peak = 0;
        const int n = SoundMixer::kRate / 20;
        for (int i = 0; i < n; ++i) {
            const float s =
                SoundMixer::synth(clip, double(i) / SoundMixer::kRate, 30.f, noise, state);
            ASSERT_TRUE(std::isfinite(s)) << clip;
            energy += double(s) * s;
            peak = std::max(peak, double(std::abs(s)));
        }
        EXPECT_GT(energy / n, 1e-6) << clip << " is silent";
        EXPECT_LE(peak, 1.5) << clip;
    }
}

}  // namespace
}  // namespace busline
