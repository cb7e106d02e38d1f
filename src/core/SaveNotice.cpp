/*
 * Polls the settings store every frame and touches the widgets only when the notice or the panel's
 * state differs.
 */
#include "core/SaveNotice.h"

#include "platform/Registry.h"
#include "platform/SettingsStore.h"

namespace busline {

void SaveNotice::start() {
    refresh();
}

// A write can fail, or work again, at any frame.
void SaveNotice::update() {
    refresh();
}

void SaveNotice::refresh() {
    const SettingsStore* store = SettingsStore::active();
    std::string notice = store ? store->notice() : std::string();
    if (message && notice != shown_) message->text = notice;
    // The two sides are equal just when the panel is wrong: no notice but shown, or a notice but
    // hidden.
    if (panel && (notice.empty() == panel->activeSelf())) panel->setActive(!notice.empty());
    shown_ = std::move(notice);
}

BUSLINE_REGISTER(SaveNotice) {
    type.field(BUSLINE_MEMBER(panel)).field(BUSLINE_MEMBER(message));
}

}  // namespace busline
