#pragma once
// The line mode's screen in the menu: the lines of the city with their stops,
// length, duration and best result, one row each; a row starts a shift on
// its line. Opening it builds the network (measuring the timetables the first
// time for a city); a city with no line that can be driven says so on the
// mode-selection screen instead.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Sequence.h"

namespace busline {

class LineNetwork;
class Text;

class LinePanel : public Component {
public:
    static void reflect(TypeBuilder<LinePanel>& type);

    Ref<LineNetwork> network;
    Ref<SceneObject> panel;          // the screen itself
    Ref<SceneObject> modeSelection;  // where it comes from and goes back to
    std::vector<Ref<SceneObject>> rows;
    Ref<Text> message;  // on the mode-selection screen
    float messageSeconds = 4.f;

    // Shows the lines; false (with the message shown) when there is none.
    bool Open();
    // Whether line `index` can be driven; it is then the next shift's.
    bool Choose(int index);
    void Back();

private:
    void fill();
    void say(const std::string& text);
    Sequence HideMessage();
    SequenceHandle hideMessage_;
};

}  // namespace busline
