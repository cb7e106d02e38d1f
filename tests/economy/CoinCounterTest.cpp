#include "economy/Coin_Counter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SettingsStore.h"
#include "platform/ui/Widgets.h"

namespace busline {
namespace {

namespace fs = std::filesystem;

// An empty scene holding one counter with its cash text, on a store of its own.
class CoinCounterTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::setEcho(false);
        std::string pattern = (fs::temp_directory_path() / "busline-coins-XXXXXX").string();
        dir_ = mkdtemp(pattern.data()) ? pattern : "busline-coins";
        store_ = std::make_unique<SettingsStore>(dir_);
        SettingsStore::setCurrent(store_.get());
        engine_ = std::make_unique<Engine>();
        engine_->loadEmpty();
    }
    void TearDown() override {
        engine_.reset();
        SettingsStore::setCurrent(nullptr);
        store_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Coin_Counter& makeCounter(float duration) {
        SceneObject& o = engine_->scene().createObject("Cash");
        text_ = o.addComponent<Text>();
        Coin_Counter* c = o.addComponent<Coin_Counter>();
        c->coinText = Ref<Text>(text_);
        c->duration = duration;
        engine_->frame();  // start steps
        return *c;
    }
    int cash() const { return store_->getInt("TotalCash"); }

    std::string dir_;
    std::unique_ptr<SettingsStore> store_;
    std::unique_ptr<Engine> engine_;
    Text* text_ = nullptr;
};

TEST_F(CoinCounterTest, HalfwayValuesRoundToEven) {
    struct Case {
        int start, amount, shownAtHalf;
    };
    // With duration 2 and 1 s frames the first step is exactly halfway.
    const Case cases[] = {{0, 5, 2}, {0, 7, 4}, {1, 2, 2}, {10, -5, 8}, {-3, 0, -3}};
    for (const Case& c : cases) {
        store_->setInt("TotalCash", c.start);
        Coin_Counter& counter = makeCounter(2.f);
        counter.StartCoinAddition(c.amount);
        engine_->frame(1.0);
        EXPECT_EQ(cash(), c.shownAtHalf) << c.start << " + " << c.amount;
        EXPECT_EQ(text_->text, std::to_string(c.shownAtHalf));
        engine_->frame(1.0);
        engine_->frame(1.0);
        EXPECT_EQ(cash(), c.start + c.amount);
        EXPECT_FALSE(counter.counting());
    }
}

TEST_F(CoinCounterTest, TotalsSaturateAtTheIntegerLimitsInsteadOfWrapping) {
    constexpr int kMax = std::numeric_limits<int>::max();
    store_->setInt("TotalCash", kMax - 10);
    Coin_Counter& counter = makeCounter(0.5f);
    counter.StartCoinAddition(100);
    for (int i = 0; i < 60; ++i) {
        engine_->frame();
        ASSERT_GE(cash(), kMax - 10) << "frame " << i;
    }
    EXPECT_EQ(cash(), kMax);

    // A removal of the most negative amount would add past the limit.
    counter.StartCoinRemove(std::numeric_limits<int>::min());
    for (int i = 0; i < 60; ++i) engine_->frame();
    EXPECT_EQ(cash(), kMax);

    store_->setInt("TotalCash", 5);
    counter.StartCoinRemove(kMax);
    for (int i = 0; i < 60; ++i) engine_->frame();
    EXPECT_EQ(cash(), 0);
}

// A removal takes the total down to 0 at most, and never lifts a total the
// pump has taken below 0 back up to 0.
TEST_F(CoinCounterTest, RemovalsNeverRaiseTheTotal) {
    struct Case {
        int start, amount, end;
    };
    for (const Case c : {Case{300, 500, 0}, Case{800, 500, 300}, Case{-60, 50, -60},
                         Case{-60, 0, -60}, Case{0, 20, 0}}) {
        store_->setInt("TotalCash", c.start);
        Coin_Counter& counter = makeCounter(0.5f);
        counter.StartCoinRemove(c.amount);
        for (int i = 0; i < 60; ++i) {
            engine_->frame();
            ASSERT_LE(cash(), std::max(c.start, 0)) << c.start << " - " << c.amount;
        }
        EXPECT_EQ(cash(), c.end) << c.start << " - " << c.amount;
    }
}

// While a count runs, a change someone else makes to the total (the pump
// takes its price at once) is kept: the count goes on from it.
TEST_F(CoinCounterTest, ChangesMadeDuringACountAreKept) {
    store_->setInt("TotalCash", 120);
    Coin_Counter& counter = makeCounter(2.f);
    counter.StartCoinRemove(50);
    for (int i = 0; i < 30; ++i) engine_->frame();
    store_->setInt("TotalCash", cash() - 100);
    for (int i = 0; i < 150; ++i) engine_->frame();
    EXPECT_FALSE(counter.counting());
    EXPECT_EQ(cash(), 120 - 50 - 100);
    EXPECT_EQ(text_->text, "-30");

    store_->setInt("TotalCash", 200);
    counter.StartCoinAddition(100);
    for (int i = 0; i < 60; ++i) engine_->frame();
    store_->setInt("TotalCash", cash() - 100);
    for (int i = 0; i < 120; ++i) engine_->frame();
    EXPECT_EQ(cash(), 200 + 100 - 100);
}

}  // namespace
}  // namespace busline
