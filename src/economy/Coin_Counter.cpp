#include "economy/Coin_Counter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/SettingsKeys.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "platform/ui/Widgets.h"

namespace busline {

Ref<Coin_Counter> Coin_Counter::Instance;

namespace {

constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();

int clampToInt(int64_t v) {
    return int(std::clamp(v, kIntMin, kIntMax));
}

// Nearest whole number, halves to even; the float is limited to the int range
// first, since totals near the limit do not convert exactly.
int roundHalfEven(float value) {
    const double clamped = std::clamp(double(value), double(kIntMin), double(kIntMax));
    return clampToInt(int64_t(std::nearbyint(clamped)));
}

int lerpInt(int from, int to, float t) {
    const float value = float(from) + (float(to) - float(from)) * t;
    return roundHalfEven(value);
}

int savedCash() {
    return SettingsStore::current().getInt(SettingsKeys::TotalCash, 0);
}

}  // namespace

void Coin_Counter::awake() {
    Instance = Ref<Coin_Counter>(this);
}

void Coin_Counter::start() {
    initialCash = savedCash();
    coinText->text = std::to_string(initialCash);
}

void Coin_Counter::AssignCoins() {
    coinText->text = std::to_string(savedCash());
}

bool Coin_Counter::beginCount(int amount, bool removal) {
    if (isAdding) return false;
    coinsToAdd = amount;
    initialCash = savedCash();
    lastStored_ = initialCash;
    elapsedTime = 0.f;
    isAdding = true;
    // In 64 bits: a huge reward saturates at the largest total instead of
    // wrapping round to a negative one. A removal stops at 0, and from a
    // total already below 0 (the pump lets it go there) it takes nothing
    // rather than lifting the total to 0.
    if (removal && initialCash < 0)
        targetCash = initialCash;
    else if (removal)
        targetCash = clampToInt(std::max<int64_t>(int64_t(initialCash) - amount, 0));
    else
        targetCash = clampToInt(int64_t(initialCash) + amount);
    return true;
}

void Coin_Counter::StartCoinAddition(int amount) {
    beginCount(amount, false);
}
void Coin_Counter::StartCoinAdditionTotalCoin(int amount) {
    beginCount(amount, false);
}
void Coin_Counter::StartCoinRemove(int amount) {
    beginCount(amount, true);
}

// Counting the cash from 0 to the amount would store the reward as the player's
// whole total, so this entry point counts only the mission figure, after the same
// busy test as the other requests.
void Coin_Counter::StartCoinAdditionMissionReward(int amount) {
    if (isAdding) return;
    ShowMissionReward(amount);
}

void Coin_Counter::update() {
    if (!isAdding) return;
    SettingsStore& store = SettingsStore::current();
    // Someone else changed the total while it counts (the pump takes its
    // price at once): their change stands, and the count goes on from there.
    if (const int stored = savedCash(); stored != lastStored_) {
        const int64_t shift = int64_t(stored) - lastStored_;
        initialCash = clampToInt(initialCash + shift);
        targetCash = clampToInt(targetCash + shift);
    }
    if (elapsedTime >= duration) {
        store.setInt(SettingsKeys::TotalCash, targetCash);
        lastStored_ = targetCash;
        if (Text* text = coinText.get()) text->text = std::to_string(targetCash);
        isAdding = false;
        return;
    }
    elapsedTime += float(Time::deltaTime());
    const float t = std::clamp(elapsedTime / duration, 0.f, 1.f);
    const int value = lerpInt(initialCash, targetCash, t);
    store.setInt(SettingsKeys::TotalCash, value);
    lastStored_ = value;
    if (Text* text = coinText.get()) text->text = std::to_string(value);
}

void Coin_Counter::ShowMissionReward(int reward) {
    if (!MissionReward) return;
    missionRewardRoutine.stop();
    missionRewardRoutine = startSequence(AnimateTextValue(MissionReward, 0, reward, duration));
}

void Coin_Counter::ShowTotalReward(int total) {
    if (!TotalReward) return;
    totalRewardRoutine.stop();
    totalRewardRoutine = startSequence(AnimateTextValue(TotalReward, 0, total, duration));
}

Sequence Coin_Counter::AnimateTextValue(Ref<Text> textElement, int startValue, int endValue,
                                        float animDuration) {
    float timer = 0.f;
    while (timer < animDuration) {
        timer += float(Time::deltaTime());
        const float t = std::clamp(timer / animDuration, 0.f, 1.f);
        textElement->text = std::to_string(lerpInt(startValue, endValue, t));
        co_await nextFrame();
    }
    textElement->text = std::to_string(endValue);
}

BUSLINE_REGISTER(Coin_Counter) {
    type.getter(BUSLINE_MEMBER(Instance))
        .field(BUSLINE_MEMBER(coinText))
        .field(BUSLINE_MEMBER(MissionReward))
        .field(BUSLINE_MEMBER(TotalReward))
        .field(BUSLINE_MEMBER(duration))
        .readOnly(BUSLINE_MEMBER(targetCash))
        .readOnly(BUSLINE_MEMBER(elapsedTime))
        .readOnly(BUSLINE_MEMBER(initialCash))
        .readOnly(BUSLINE_MEMBER(coinsToAdd))
        .readOnly(BUSLINE_MEMBER(isAdding))
        // The figure sequences, as whether each is still counting.
        .getter("missionRewardRoutine",
                [](Coin_Counter& c) { return c.missionRewardRoutine.running(); })
        .getter("totalRewardRoutine",
                [](Coin_Counter& c) { return c.totalRewardRoutine.running(); })
        .op(BUSLINE_MEMBER(AssignCoins))
        .op(BUSLINE_MEMBER(StartCoinAddition))
        .op(BUSLINE_MEMBER(StartCoinAdditionTotalCoin))
        .op(BUSLINE_MEMBER(StartCoinRemove))
        .op(BUSLINE_MEMBER(StartCoinAdditionMissionReward))
        .op(BUSLINE_MEMBER(ShowMissionReward))
        .op(BUSLINE_MEMBER(ShowTotalReward));
}

}  // namespace busline
