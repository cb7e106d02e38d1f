#pragma once
// The settings panel's page of keys and gamepad buttons: one row per action
// with its two keys and its gamepad button. Pressing one of them waits for the
// next key (or button) and binds it; Escape gives up. The bindings are saved at
// once and the window's input uses them from the next key on.
#include <vector>

#include "platform/Component.h"

namespace busline {

class Text;

class KeyBindingPage : public Component {
public:
    static void reflect(TypeBuilder<KeyBindingPage>& type);

    // Three per action, in the actions' order: first key, second key, gamepad.
    std::vector<Ref<Text>> bindingLabels;
    Ref<Text> hint;  // what the page waits for, or how to use it

    void Listen(int action, int slot);
    void ResetDefaults();
    // Leaves the page: a binding still waiting is given up.
    void StopListening();

protected:
    void onEnable() override;
    void update() override;
    void onDisable() override;

private:
    void refresh();
    int shown_ = -1;  // the bindings' revision the labels show
};

}  // namespace busline
