/*
 * Loads a line's saved best result from the settings store and registers the line's fields, with
 * the best result read-only.
 */
#include "line/BusLine.h"

#include "line/LinePlan.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"

namespace busline {

void BusLine::readBest() {
    // Cleared first, so a missing or unreadable entry leaves 0 stars, which stands for not driven
    // yet, and a repeated call cannot keep an old result.
    bestStars = bestTotal = 0;
    const SettingsStore& store = SettingsStore::current();
    if (!store.hasKey(bestKey())) return;
    const std::string text = store.getString(bestKey());
    if (const std::optional<BestResult> best = parseBest(text)) {
        bestStars = best->stars;
        bestTotal = best->total;
    } else {
        Log::warning("Best result of line " + std::to_string(number) + " is not readable (\"" +
                     text + "\"); ignored");
    }
}

// The best result is read-only here because readBest fills it from the store.
BUSLINE_REGISTER(BusLine) {
    type.field(BUSLINE_MEMBER(number))
        .field(BUSLINE_MEMBER(colour))
        .field(BUSLINE_MEMBER(terminus))
        .field(BUSLINE_MEMBER(stops))
        .field(BUSLINE_MEMBER(stopNames))
        .field(BUSLINE_MEMBER(dueSeconds))
        .field(BUSLINE_MEMBER(lengthMetres))
        .field(BUSLINE_MEMBER(durationSeconds))
        .readOnly(BUSLINE_MEMBER(bestStars))
        .readOnly(BUSLINE_MEMBER(bestTotal));
}

}  // namespace busline
