#pragma once
// The gameplay scene's cash display: shows the saved total and counts it up or
// down over `duration`, storing every value it shows; also counts the two
// figures of the level-complete panel up from 0.
#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Sequence.h"

namespace busline {

class Text;
class Coin_Counter : public Component {
public:
    static Ref<Coin_Counter> Instance;

    Ref<Text> coinText;
    Ref<Text> MissionReward;
    Ref<Text> TotalReward;
    float duration = 2.f;

    void AssignCoins();
    void StartCoinAddition(int amount);
    void StartCoinAdditionTotalCoin(int amount);
    void StartCoinRemove(int amount);
    void StartCoinAdditionMissionReward(int amount);
    void ShowMissionReward(int reward);
    void ShowTotalReward(int total);

    bool counting() const { return isAdding; }

    static void reflect(TypeBuilder<Coin_Counter>& type);

protected:
    void awake() override;
    void start() override;
    void update() override;

private:
    // Returns false when a count is already running (the request is dropped).
    bool beginCount(int amount, bool removal);
    Sequence AnimateTextValue(Ref<Text> textElement, int startValue, int endValue,
                              float animDuration);

    int targetCash = 0;
    float elapsedTime = 0.f;
    int initialCash = 0;
    int coinsToAdd = 0;
    bool isAdding = false;
    int lastStored_ = 0;  // what the running count last stored
    SequenceHandle missionRewardRoutine;
    SequenceHandle totalRewardRoutine;
};

}  // namespace busline
