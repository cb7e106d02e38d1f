/*
 * Draws the bindings that KeyBindings holds and passes the page's commands on to it. The page
 * keeps no copy of a binding or of the waiting state, only the revision it last drew. Each command
 * redraws at once, while update catches changes made elsewhere, such as a key arriving during a
 * wait, by comparing revisions.
 */
#include "gameplay/KeyBindingPage.h"

#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/input/KeyBindings.h"
#include "platform/ui/Widgets.h"

namespace busline {

void KeyBindingPage::onEnable() {
    refresh();
}

void KeyBindingPage::update() {
    if (shown_ != KeyBindings::revision()) refresh();
}

void KeyBindingPage::onDisable() {
    // Closing the page ends a wait, which would otherwise outlive it and could take a later key
    // press as a binding.
    if (KeyBindings::listening()) KeyBindings::stopListening();
}

void KeyBindingPage::Listen(int action, int slot) {
    // Both numbers are checked before they are cast to enums; a bad pair is logged and leaves a
    // wait already under way untouched.
    if (action < 0 || action >= KeyBindings::kActions || slot < 0 || slot >= int(BindSlot::Count)) {
        Log::warning("KeyBindingPage: no binding " + std::to_string(action) + "/" +
                     std::to_string(slot));
        return;
    }
    KeyBindings::listen(BindAction(action), BindSlot(slot));
    refresh();
}

void KeyBindingPage::ResetDefaults() {
    KeyBindings::resetToDefaults();
    refresh();
}

void KeyBindingPage::StopListening() {
    KeyBindings::stopListening();
    refresh();
}

void KeyBindingPage::refresh() {
    // Records the revision being drawn, so update stays idle until it changes again.
    shown_ = KeyBindings::revision();
    const bool waiting = KeyBindings::listening();
    for (int a = 0; a < KeyBindings::kActions; ++a)
        for (int s = 0; s < int(BindSlot::Count); ++s) {
            // Labels lie row by row, one row per action: with three slots, action 2 and slot 1 use
            // label 2 × 3 + 1 = 7. A list that is too short or has empty entries just leaves those
            // bindings undrawn.
            const size_t i = size_t(a * int(BindSlot::Count) + s);
            Text* t = i < bindingLabels.size() ? bindingLabels[i].get() : nullptr;
            if (!t) continue;
            // The listening action and slot count only during a wait, so at most one label shows
            // the dots.
            const bool thisOne = waiting && int(KeyBindings::listeningAction()) == a &&
                                 int(KeyBindings::listeningSlot()) == s;
            t->text = thisOne ? "..."
                              : KeyBindings::display(
                                    BindSlot(s), KeyBindings::bound(BindAction(a), BindSlot(s)));
        }
    if (Text* h = hint.get()) {
        if (!waiting)
            h->text = "Choose a key or a gamepad button to change it";
        else
            h->text = std::string(KeyBindings::listeningSlot() == BindSlot::Pad
                                      ? "Press a gamepad button for "
                                      : "Press a key for ") +
                      KeyBindings::label(KeyBindings::listeningAction()) + " (Esc gives up)";
    }
}

BUSLINE_REGISTER(KeyBindingPage) {
    type.field(BUSLINE_MEMBER(bindingLabels))
        .field(BUSLINE_MEMBER(hint))
        .op(BUSLINE_MEMBER(Listen))
        .op(BUSLINE_MEMBER(ResetDefaults))
        .op(BUSLINE_MEMBER(StopListening));
}

}  // namespace busline
