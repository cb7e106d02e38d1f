#pragma once
// Tells the player what they would otherwise never learn about their saved
// progress: that it cannot be saved and why (a read-only folder, a full disk,
// another copy of the game on the same save), or that a damaged save was set
// aside. `panel` is shown with the store's notice in `message` while there is
// one, and hidden otherwise; the game goes on with the values in memory.
#include <string>

#include "platform/Component.h"
#include "platform/ui/Widgets.h"

namespace busline {

class SaveNotice : public Component {
public:
    static void reflect(TypeBuilder<SaveNotice>& type);

    Ref<SceneObject> panel;
    Ref<Text> message;

protected:
    void start() override;
    void update() override;

private:
    void refresh();
    std::string shown_;
};

}  // namespace busline
