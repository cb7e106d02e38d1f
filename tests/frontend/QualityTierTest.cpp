// The menu picks a rendering preset by the device's memory at scene start;
// some sizes fall between the tiers and must leave the preset alone.
#include <gtest/gtest.h>

#include "frontend/MainMenu.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/device/Device.h"
#include "platform/graphics/Graphics.h"

namespace busline {
namespace {

struct Tier {
    int memoryMB;
    int expectedLevel;  // kUntouched: the starting preset stays
};
constexpr int kStartingLevel = 3;
constexpr int kUntouched = kStartingLevel;

class QualityTierTest : public ::testing::TestWithParam<Tier> {
protected:
    void SetUp() override { Log::setEcho(false); }
    void TearDown() override {
        Device::overrideSystemMemoryMB(-1);
        Log::setEcho(true);
    }
};

TEST_P(QualityTierTest, MenuStartSelectsPresetByMemory) {
    const Tier tier = GetParam();
    Engine engine;
    engine.loadEmpty();
    QualitySettings::setLevel(kStartingLevel);
    Device::overrideSystemMemoryMB(tier.memoryMB);

    engine.scene().createObject("Menu").addComponent<MainMenu>();
    engine.frame();

    EXPECT_EQ(QualitySettings::level(), tier.expectedLevel) << tier.memoryMB << " MB";
}

INSTANTIATE_TEST_SUITE_P(MemoryTiers, QualityTierTest,
                         ::testing::Values(Tier{8192, 5}, Tier{6001, 5}, Tier{6000, kUntouched},
                                           Tier{5000, kUntouched}, Tier{4999, 2}, Tier{2051, 2},
                                           Tier{2050, kUntouched}, Tier{2049, 0}, Tier{512, 0}),
                         [](const auto& info) {
                             return std::to_string(info.param.memoryMB) + "MB";
                         });

}  // namespace
}  // namespace busline
