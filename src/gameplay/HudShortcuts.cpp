#include "gameplay/HudShortcuts.h"

#include "platform/Registry.h"
#include "platform/audio/Audio.h"
#include "platform/input/Input.h"
#include "platform/ui/Widgets.h"

namespace busline {

namespace {
// Presses the button on the object when it is shown; true when it ran.
bool pressIfShown(const Ref<SceneObject>& object) {
    SceneObject* o = object.get();
    if (!o || !o->activeInHierarchy()) return false;
    Button* b = o->getComponent<Button>();
    return b && b->press();
}
}  // namespace

bool HudShortcuts::resumeShown() const {
    const SceneObject* o = resumeButton.get();
    return o && o->activeInHierarchy();
}

void HudShortcuts::update() {
    if (Input::pressed(Input::Engine)) pressIfShown(engineButton);
    // One door key: it opens a closed door and closes an open one.
    if (Input::pressed(Input::Door) && !pressIfShown(doorOpenButton)) pressIfShown(doorCloseButton);
    // Resume is only shown on the pause panel, so it goes first.
    if (Input::pressed(Input::Pause) && !pressIfShown(resumeButton)) pressIfShown(pauseButton);
    if (Input::pressed(Input::FocusLost) && !resumeShown()) pressIfShown(pauseButton);
    if (Input::pressed(Input::Horn))
        if (AudioSource* h = horn.get()) h->Play();
}

BUSLINE_REGISTER(HudShortcuts) {
    type.field(BUSLINE_MEMBER(engineButton))
        .field(BUSLINE_MEMBER(doorOpenButton))
        .field(BUSLINE_MEMBER(doorCloseButton))
        .field(BUSLINE_MEMBER(pauseButton))
        .field(BUSLINE_MEMBER(resumeButton))
        .field(BUSLINE_MEMBER(horn));
}

}  // namespace busline
