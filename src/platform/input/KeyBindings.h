#pragma once
// Which keys and gamepad buttons do what. Each action has two keyboard keys and
// one gamepad button, kept in the settings store ("Bind.ACTION.Key1", ".Key2",
// ".Pad"; an absent value is the default, an empty one is unbound). The window
// feeds every key and button it sees here by name (SDL's key names, "W", "Up",
// "Space"; the game-controller button names, "a", "start", "dpleft"), so the
// binding page, the window and scripts all go through the same table. The
// gamepad's sticks and triggers steer and drive whatever the buttons do.
#include <string>

#include "platform/input/Input.h"

namespace busline {

enum class BindAction {
    Throttle = 0,
    Reverse,
    SteerLeft,
    SteerRight,
    Brake,
    Engine,
    Door,
    Horn,
    Pause,
    Count
};
// Which of an action's inputs: its two keys, or its gamepad button.
enum class BindSlot { Key1 = 0, Key2 = 1, Pad = 2, Count };

struct KeyBindings {
    static constexpr int kActions = int(BindAction::Count);
    // The player's name for the action ("Accelerate"), and its store name.
    static const char* label(BindAction a);
    static const char* storeName(BindAction a);
    static std::string bound(BindAction a, BindSlot s);
    static std::string defaultBinding(BindAction a, BindSlot s);
    // Binds and saves. A key or button taken from another action is freed there,
    // so one key never does two things.
    static void bind(BindAction a, BindSlot s, const std::string& name);
    static void resetToDefaults();
    // How a key or button name reads on a button ("Space", "Pad A"); "-" when
    // nothing is bound.
    static std::string display(BindSlot s, const std::string& name);

    // The devices, by name. A key going down while a binding waits for one is
    // taken for it (Escape gives up waiting) and does nothing else.
    static void keyDown(const std::string& key);
    static void keyUp(const std::string& key);
    static void padDown(const std::string& button);
    static void padUp(const std::string& button);
    // Lets go of everything held (the window lost focus).
    static void releaseAll();
    // The driving input of the keys and buttons held now.
    static DriveInput held();

    // The binding page's capture: the next key (Key1, Key2) or gamepad button
    // (Pad) goes to that slot.
    static void listen(BindAction a, BindSlot s);
    static bool listening();
    static BindAction listeningAction();
    static BindSlot listeningSlot();
    static void stopListening();

    // Bumped whenever a binding changes, for pages that show them.
    static int revision();
    // Forgets what is held and the cached store values (tests, a new store).
    static void reset();
};

}  // namespace busline
