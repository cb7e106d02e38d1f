/*
 * Turns key and button names into actions through a table of defaults that the settings store can
 * override. A name going down is first offered to capture(), in case the binding page waits for
 * one; otherwise it is remembered as held, and an engine, door, horn or pause binding sets its
 * flag in Input. The driving actions set no flag: held() works them out from the names that are
 * down. Bindings are looked up through bound() each time, so a change applies at once, even to a
 * key already held.
 */
#include "platform/input/KeyBindings.h"

#include <array>
#include <cctype>
#include <set>

#include "platform/SettingsStore.h"

namespace busline {

namespace {

struct Row {
    const char* store;
    const char* label;
    const char* key1;
    const char* key2;
    const char* pad;
};
// Indexed by BindAction, so the rows must stay in the enum's order. The first column is part of
// the settings key: renaming an entry would orphan the bindings players have saved under it.
constexpr std::array<Row, KeyBindings::kActions> kRows{{
    {"Throttle", "Accelerate", "W", "Up", ""},
    {"Reverse", "Brake, then reverse", "S", "Down", ""},
    {"SteerLeft", "Steer left", "A", "Left", "dpleft"},
    {"SteerRight", "Steer right", "D", "Right", "dpright"},
    {"Brake", "Brake", "Space", "", "a"},
    {"Engine", "Engine on / off", "E", "", "y"},
    {"Door", "Door open / close", "F", "", "x"},
    {"Horn", "Horn", "H", "", "b"},
    {"Pause", "Pause", "Escape", "P", "start"},
}};

// Indexed by BindSlot and part of the settings key too, as in "Bind.Horn.Key1".
const char* kSlotNames[] = {"Key1", "Key2", "Pad"};

struct State {
    std::set<std::string> keysDown, padDown;
    bool listening = false;
    BindAction listenAction = BindAction::Throttle;
    BindSlot listenSlot = BindSlot::Key1;
    int revision = 0;
};
State& state() {
    static State s;
    return s;
}

std::string storeKey(BindAction a, BindSlot s) {
    return std::string("Bind.") + kRows[size_t(a)].store + "." + kSlotNames[int(s)];
}

// The action a key or button does, if any.
bool actionOf(BindSlot kind, const std::string& name, BindAction& out) {
    // An unbound slot reads as an empty string, so an empty name would match the first one found.
    if (name.empty()) return false;
    for (int i = 0; i < KeyBindings::kActions; ++i) {
        const auto a = BindAction(i);
        if (kind == BindSlot::Pad) {
            if (KeyBindings::bound(a, BindSlot::Pad) == name) return out = a, true;
        } else if (KeyBindings::bound(a, BindSlot::Key1) == name ||
                   KeyBindings::bound(a, BindSlot::Key2) == name) {
            return out = a, true;
        }
    }
    return false;
}

void pressAction(BindAction a) {
    switch (a) {
        case BindAction::Engine:
            Input::setPressed(Input::Engine, true);
            break;
        case BindAction::Door:
            Input::setPressed(Input::Door, true);
            break;
        case BindAction::Horn:
            Input::setPressed(Input::Horn, true);
            break;
        case BindAction::Pause:
            Input::setPressed(Input::Pause, true);
            break;
        // Throttle, reverse, steering and brake act for as long as they are held, which held()
        // reads, not at the moment of the press.
        default:
            break;
    }
}

// Takes a key or button for the slot that waits for one. Returns whether it did.
bool capture(BindSlot kind, const std::string& name) {
    State& st = state();
    if (!st.listening) return false;
    const bool isKey = kind != BindSlot::Pad;
    // Tested before the device check, so Escape also ends a wait for a gamepad button. It follows
    // that Escape can't be captured for a slot.
    if (isKey && name == "Escape") {
        st.listening = false;
        ++st.revision;
        return true;
    }
    // With a Pad slot waiting, a key gives true != false and is refused: the wait goes on and the
    // key does its usual job.
    if (isKey != (st.listenSlot != BindSlot::Pad)) return false;  // the other device's
    // There is no revision bump on this path because bind() does its own.
    st.listening = false;
    KeyBindings::bind(st.listenAction, st.listenSlot, name);
    return true;
}

}  // namespace

const char* KeyBindings::label(BindAction a) {
    return kRows[size_t(a)].label;
}
const char* KeyBindings::storeName(BindAction a) {
    return kRows[size_t(a)].store;
}

std::string KeyBindings::defaultBinding(BindAction a, BindSlot s) {
    const Row& r = kRows[size_t(a)];
    return s == BindSlot::Key1 ? r.key1 : s == BindSlot::Key2 ? r.key2 : r.pad;
}

std::string KeyBindings::bound(BindAction a, BindSlot s) {
    SettingsStore* store = SettingsStore::active();
    const std::string key = storeKey(a, s);
    // hasKey tells an absent value, which falls through to the default, from a stored empty one,
    // which is returned as it is and means unbound.
    if (store && store->hasKey(key)) return store->getString(key);
    return defaultBinding(a, s);
}

void KeyBindings::bind(BindAction a, BindSlot s, const std::string& name) {
    SettingsStore* store = SettingsStore::active();
    if (!store) return;
    // An empty name only clears the slot. Without this test it would match the slots that are
    // already unbound.
    if (!name.empty())
        for (int i = 0; i < kActions; ++i)
            for (int j = 0; j < int(BindSlot::Count); ++j) {
                const auto other = BindAction(i);
                const auto slot = BindSlot(j);
                // Key and button names are separate sets, so only slots of the same kind are
                // compared. The action's own other key is included: giving Pause's Key2 "Escape"
                // empties its Key1.
                if ((other == a && slot == s) || (slot == BindSlot::Pad) != (s == BindSlot::Pad))
                    continue;
                // Written as empty, not removed, because an absent value would bring the default
                // back. Binding Horn to "E" stores "" for Engine's Key1, which had "E" by default.
                if (bound(other, slot) == name) store->setString(storeKey(other, slot), "");
            }
    store->setString(storeKey(a, s), name);
    store->save();
    ++state().revision;
}

// Stores the defaults as ordinary values, which bound() then reads in place of the table. A wait
// in progress is dropped too.
void KeyBindings::resetToDefaults() {
    SettingsStore* store = SettingsStore::active();
    if (!store) return;
    for (int i = 0; i < kActions; ++i)
        for (int j = 0; j < int(BindSlot::Count); ++j)
            store->setString(storeKey(BindAction(i), BindSlot(j)),
                             defaultBinding(BindAction(i), BindSlot(j)));
    store->save();
    state().listening = false;
    ++state().revision;
}

std::string KeyBindings::display(BindSlot s, const std::string& name) {
    if (name.empty()) return "-";
    if (s != BindSlot::Pad) return name;
    static const std::pair<const char*, const char*> pads[] = {{"a", "A"},
                                                               {"b", "B"},
                                                               {"x", "X"},
                                                               {"y", "Y"},
                                                               {"back", "Back"},
                                                               {"guide", "Guide"},
                                                               {"start", "Start"},
                                                               {"leftstick", "Left stick"},
                                                               {"rightstick", "Right stick"},
                                                               {"leftshoulder", "LB"},
                                                               {"rightshoulder", "RB"},
                                                               {"dpup", "D-pad up"},
                                                               {"dpdown", "D-pad down"},
                                                               {"dpleft", "D-pad left"},
                                                               {"dpright", "D-pad right"}};
    for (auto& [n, shown] : pads)
        if (name == n) return std::string("Pad ") + shown;
    // A button that isn't in the table is still shown, under its raw name.
    return "Pad " + name;
}

void KeyBindings::keyDown(const std::string& key) {
    // A captured key returns before it is recorded, so it neither acts nor counts as held.
    if (capture(BindSlot::Key1, key)) return;
    // Recorded whether or not it is bound now, so a binding made while it is down finds it in
    // held().
    state().keysDown.insert(key);
    if (BindAction a; actionOf(BindSlot::Key1, key, a)) pressAction(a);
}

void KeyBindings::keyUp(const std::string& key) {
    state().keysDown.erase(key);
}

void KeyBindings::padDown(const std::string& button) {
    if (capture(BindSlot::Pad, button)) return;
    state().padDown.insert(button);
    if (BindAction a; actionOf(BindSlot::Pad, button, a)) pressAction(a);
}

void KeyBindings::padUp(const std::string& button) {
    state().padDown.erase(button);
}

// A key up that arrives afterwards is harmless, as erasing a missing name does nothing. A binding
// that waits for a key goes on waiting.
void KeyBindings::releaseAll() {
    state().keysDown.clear();
    state().padDown.clear();
}

DriveInput KeyBindings::held() {
    const State& st = state();
    // Gives 1 or 0 however many of the action's inputs are down, so W and Up together are still
    // full throttle, not double.
    auto down = [&](BindAction a) {
        for (BindSlot s : {BindSlot::Key1, BindSlot::Key2}) {
            const std::string k = bound(a, s);
            if (!k.empty() && st.keysDown.count(k)) return 1.f;
        }
        const std::string p = bound(a, BindSlot::Pad);
        return !p.empty() && st.padDown.count(p) ? 1.f : 0.f;
    };
    DriveInput d;
    // With nothing down, this skips the settings lookups for all five driving actions.
    if (st.keysDown.empty() && st.padDown.empty()) return d;
    // Opposite actions cancel: W with S held gives 1 - 1 = 0.
    d.throttle = down(BindAction::Throttle) - down(BindAction::Reverse);
    d.steer = down(BindAction::SteerRight) - down(BindAction::SteerLeft);
    d.brake = down(BindAction::Brake);
    return d;
}

// Replaces any wait already running. The revision goes up although no binding changed, so that a
// page watching it can show the waiting slot.
void KeyBindings::listen(BindAction a, BindSlot s) {
    State& st = state();
    st.listening = true;
    st.listenAction = a;
    st.listenSlot = s;
    ++st.revision;
}

bool KeyBindings::listening() {
    return state().listening;
}
// Means something only while listening() is true; afterwards it keeps the last action asked for,
// or Throttle at the start.
BindAction KeyBindings::listeningAction() {
    return state().listenAction;
}
BindSlot KeyBindings::listeningSlot() {
    return state().listenSlot;
}
void KeyBindings::stopListening() {
    state().listening = false;
    ++state().revision;
}

int KeyBindings::revision() {
    return state().revision;
}

void KeyBindings::reset() {
    State& st = state();
    // Carried over and raised, because a fresh State starts at 0, which a page might take for the
    // revision it has already shown. Stored bindings are left alone.
    const int revision = st.revision + 1;
    st = State{};
    st.revision = revision;
}

}  // namespace busline
