/*
 * Drives the UI widgets as a player, a script and scene data would: by pointer and keyboard input,
 * by direct calls and by operations looked up by name. Most tests place widgets on a 1280 x 720
 * canvas, send input through UiInput and read the result from the widget or from a marker object
 * that a handler switches on. Handlers are Binding entries that name a target object and an
 * operation, so a test can chain one widget's event into another widget. UiInput keeps the press
 * and the focused field between calls, which makes the order of pointer, text and submit calls
 * matter.
 */
#include <gtest/gtest.h>

#include <functional>

#include "EngineFixture.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiInput.h"
#include "platform/ui/Widgets.h"

namespace busline {
namespace {

class UiTest : public EngineFixture {
protected:
    // Focus and press state is reached through static functions rather than through the fixture,
    // so it has to be cleared or one test would start with the leftovers of another. The teardown
    // clears it before the base class takes the engine down.
    void SetUp() override {
        EngineFixture::SetUp();
        UiInput::reset();
    }
    void TearDown() override {
        UiInput::reset();
        EngineFixture::TearDown();
    }

    // A widget object centred at `at` on the canvas.
    SceneObject& panel(const std::string& name, glm::vec2 at, glm::vec2 size,
                       SceneObject* parent = nullptr) {
        SceneObject& o = scene().createObject(name, parent);
        auto* rt = o.addComponent<RectTransform>();
        // Both anchors on the canvas origin leave no stretch, so size is the real size and the
        // position counts from the minimum corner.
        rt->anchorMin = rt->anchorMax = {0.f, 0.f};
        rt->anchoredPosition = at;
        rt->size = size;
        // Under a parent the position counts from the parent's minimum corner, so that corner is
        // subtracted to keep `at` in canvas units. A parent centred at (300, 300) with size (200,
        // 80) starts at (200, 260), and a child at (300, 300) gets (100, 40). The parent's rect
        // must therefore be set before the child is made.
        if (parent)
            if (auto* prt = parent->getComponent<RectTransform>())
                rt->anchoredPosition = at - (prt->canvasRect().min);
        return o;
    }
    Button& button(const std::string& name, glm::vec2 at, glm::vec2 size,
                   SceneObject* parent = nullptr) {
        SceneObject& o = panel(name, at, size, parent);
        o.addComponent<Image>();
        auto* b = o.addComponent<Button>();
        // Each click shows a marker object: a binding the way scene data writes it.
        SceneObject& marker = scene().createObject(name + "Clicked");
        marker.setActive(false);
        // The final false makes the handler use the stored argument. With true it receives the
        // value the event carries, as the text and slider bindings further down do.
        b->onClick.push_back(Binding{Ref<SceneObject>(&marker), "SetActive", {Value(true)}, false});
        return *b;
    }
    // The marker stays on once shown, so this tells whether a click has ever fired, not how many
    // did. The name must be one given to button(), because the result of find is used without a
    // check.
    bool clicked(const std::string& name) { return scene().find(name + "Clicked")->activeSelf(); }
    void click(glm::vec2 p) {
        UiInput::pointerDown(scene(), p);
        UiInput::pointerUp(scene(), p);
    }
};

TEST_F(UiTest, RectsFollowAnchorsPivotAndParent) {
    SceneObject& root = scene().createObject("Canvas");
    auto* full = root.addComponent<RectTransform>();
    full->anchorMin = {0, 0};
    full->anchorMax = {1, 1};
    // With stretched anchors, size is added to the parent's extent: 1280 - 40 = 1240 wide and 720
    // - 20 = 700 high, centred.
    full->size = {-40, -20};  // 20 and 10 units of margin
    ScreenRect r = full->canvasRect();
    EXPECT_EQ(r.min, glm::vec2(20, 10));
    EXPECT_EQ(r.max, glm::vec2(1260, 710));

    SceneObject& corner = scene().createObject("Corner", &root);
    auto* c = corner.addComponent<RectTransform>();
    // Anchors and pivot all sit on the maximum corner, so the widget hangs inward from (1260,
    // 710). The offset of -5 puts its own maximum at (1255, 705), and subtracting the size gives
    // the minimum.
    c->anchorMin = c->anchorMax = {1, 1};
    c->pivot = {1, 1};
    c->anchoredPosition = {-5, -5};
    c->size = {100, 50};
    r = c->canvasRect();
    EXPECT_EQ(r.max, glm::vec2(1255, 705));
    EXPECT_EQ(r.min, glm::vec2(1155, 655));

    // No RectTransform above: the 1280 x 720 canvas.
    auto* centred = scene().createObject("Centred").addComponent<RectTransform>();
    // Nothing is set here, so this pins the defaults: centre anchors and pivot with a 100 x 100
    // size, hence 640 ± 50 and 360 ± 50.
    r = centred->canvasRect();
    EXPECT_EQ(r.min, glm::vec2(590, 310));
    EXPECT_EQ(r.max, glm::vec2(690, 410));
}

TEST_F(UiTest, TheTopmostWidgetInDrawOrderTakesTheClick) {
    // Under covers x from 50 to 150 and Over from 70 to 170. So x = 60 hits only the first, while
    // 110 lies in both and goes to the one created later.
    Button& under = button("Under", {100, 100}, {100, 100});
    Button& over = button("Over", {120, 100}, {100, 100});
    EXPECT_EQ(UiInput::hitTest(scene(), {60, 100}), &under);
    EXPECT_EQ(UiInput::hitTest(scene(), {110, 100}), &over);
    EXPECT_EQ(UiInput::hitTest(scene(), {500, 500}), nullptr);

    click({110, 100});
    EXPECT_TRUE(clicked("Over"));
    EXPECT_FALSE(clicked("Under"));

    // A hidden widget is not there at all: the click reaches the one below.
    over.gameObject().setActive(false);
    EXPECT_EQ(UiInput::hitTest(scene(), {110, 100}), &under);
    // A shown but non-interactable one swallows it.
    over.gameObject().setActive(true);
    over.interactable = false;
    EXPECT_EQ(UiInput::hitTest(scene(), {110, 100}), nullptr);
    // So does a full-screen panel drawn later (a loading screen).
    over.interactable = true;
    SceneObject& loading = panel("Loading", {640, 360}, {1280, 720});
    loading.addComponent<Image>();
    EXPECT_EQ(UiInput::hitTest(scene(), {60, 100}), nullptr);
    // An image that is no raycast target is still drawn but lets the pointer through.
    loading.getComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(UiInput::hitTest(scene(), {60, 100}), &under);
}

TEST_F(UiTest, AClickOnAButtonsIconGoesToTheButton) {
    Button& b = button("Door", {300, 300}, {200, 80});
    // The icon lies over the button's centre and has an image of its own, yet the hit is answered
    // with the button on its parent.
    SceneObject& icon = panel("Icon", {300, 300}, {40, 40}, &b.gameObject());
    icon.addComponent<Image>();
    EXPECT_EQ(UiInput::hitTest(scene(), {300, 300}), &b);
    // Press and release must both be on the button.
    UiInput::pointerDown(scene(), {300, 300});
    // The release lands outside the button, which spans x from 200 to 400, so the press is dropped
    // without a click.
    UiInput::pointerUp(scene(), {900, 600});
    EXPECT_FALSE(clicked("Door"));
    click({300, 300});
    EXPECT_TRUE(clicked("Door"));
}

TEST_F(UiTest, PressRunsHandlersOnlyWhenShownEnabledAndInteractable) {
    struct Case {
        const char* what;
        bool parentShown, enabled, interactable, fires;
    };
    const Case cases[] = {
        {"normal", true, true, true, true},
        {"parent hidden", false, true, true, false},
        {"component disabled", true, false, true, false},
        {"not interactable", true, true, false, false},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SceneObject& parent = scene().createObject("P" + std::to_string(i));
        // The running number keeps names unique, so clicked() looks at this case's marker and not
        // at one left on by an earlier case.
        Button& b = button("B" + std::to_string(i), {0, 0}, {10, 10}, &parent);
        b.setEnabled(c.enabled);
        b.interactable = c.interactable;
        // Only the parent is hidden and the button's own flag stays on, so press() has to look at
        // the whole chain of parents.
        parent.setActive(c.parentShown);
        EXPECT_EQ(b.press(), c.fires);
        EXPECT_EQ(clicked("B" + std::to_string(i)), c.fires);
        ++i;
    }
    // The registered operation is the same press.
    Button& b = button("ByOp", {0, 0}, {10, 10});
    ASSERT_NE(b.type().operation("press"), nullptr);
    b.type().operation("press")->call(b, {});
    EXPECT_TRUE(clicked("ByOp"));
}

TEST_F(UiTest, TypingGoesToTheClickedFieldAndSubmitEndsTheEdit) {
    SceneObject& fieldObject = panel("Name", {640, 400}, {300, 60});
    auto* field = fieldObject.addComponent<InputField>();
    field->characterLimit = 4;
    // Value-changed copies the text into a mirror field; end-of-edit shows a marker.
    auto* mirror = scene().createObject("Mirror").addComponent<InputField>();
    field->onValueChanged.push_back(
        Binding{Ref<SceneObject>(&mirror->gameObject()), "InputField.setTextAsTyped", {}, true});
    SceneObject& done = scene().createObject("Done");
    done.setActive(false);
    field->onEndEdit.push_back(Binding{Ref<SceneObject>(&done), "SetActive", {Value(true)}, false});

    UiInput::textInput(scene(), "x");  // nothing focused yet
    EXPECT_EQ(field->text, "");
    click({640, 400});
    EXPECT_TRUE(field->focused());
    // The limit counts characters, not bytes. The field is full after "i", so "c" and "h" are
    // dropped, and the next two backspaces remove "i" and "r".
    for (const char* s : {"Z", "\xC3\xBC", "r", "i", "c", "h"}) UiInput::textInput(scene(), s);
    EXPECT_EQ(field->text, "Z\xC3\xBCri");  // four characters, one of them two bytes
    UiInput::backspace(scene());
    UiInput::backspace(scene());
    EXPECT_EQ(field->text, "Z\xC3\xBC");
    UiInput::backspace(scene());  // the two-byte character goes whole
    EXPECT_EQ(field->text, "Z");
    // The mirror has followed the deletions too, so value-changed fires for backspace as well as
    // for typing.
    EXPECT_EQ(mirror->text, "Z");
    UiInput::submit(scene());
    EXPECT_TRUE(done.activeSelf());
    EXPECT_FALSE(field->focused());
    // Submit took the focus away, so further typing reaches no field.
    UiInput::textInput(scene(), "q");
    EXPECT_EQ(field->text, "Z");

    // Clicking elsewhere also ends an edit.
    done.setActive(false);
    click({640, 400});
    click({10, 10});
    EXPECT_TRUE(done.activeSelf());
    EXPECT_EQ(UiInput::focusedField(), nullptr);

    // As a script types it: replaced whole, cut to the limit, refused when hidden.
    EXPECT_TRUE(field->setTextAsTyped("Ingeborg"));
    EXPECT_EQ(field->text, "Inge");
    EXPECT_EQ(mirror->text, "Inge");
    fieldObject.setActive(false);
    // A refused call returns false and leaves the old text in place.
    EXPECT_FALSE(field->setTextAsTyped("Olaf"));
    EXPECT_EQ(field->text, "Inge");
}

TEST_F(UiTest, SlidersClampAndPassTheirValue) {
    SceneObject& o = panel("Music", {640, 100}, {200, 20});
    auto* slider = o.addComponent<Slider>();
    slider->minValue = 0.f;
    slider->maxValue = 2.f;
    auto* follower = scene().createObject("Follower").addComponent<Slider>();
    // The follower's range is wider on purpose. When 7 is slid in, it would accept 7, so reading 2
    // shows that handlers get the clamped value.
    follower->maxValue = 10.f;
    slider->onValueChanged.push_back(
        Binding{Ref<SceneObject>(&follower->gameObject()), "Slider.slide", {}, true});
    EXPECT_TRUE(slider->slide(1.25f));
    EXPECT_FLOAT_EQ(follower->value, 1.25f);
    slider->slide(7.f);
    EXPECT_FLOAT_EQ(slider->value, 2.f);
    EXPECT_FLOAT_EQ(follower->value, 2.f);
    // Dragging: the pointer's place along the bar.
    UiInput::pointerDown(scene(), {540, 100});
    EXPECT_FLOAT_EQ(slider->value, 0.f);
    // The bar runs from x = 540 to 740, so 690 is 150 / 200 = 0.75 of the way, and 0.75 of the
    // range 0 to 2 is 1.5.
    UiInput::pointerMove(scene(), {690, 100});
    EXPECT_FLOAT_EQ(slider->value, 1.5f);
    UiInput::pointerUp(scene(), {690, 100});
    // After the release a move no longer drags, even though the pointer is back over the bar.
    UiInput::pointerMove(scene(), {540, 100});
    EXPECT_FLOAT_EQ(slider->value, 1.5f);
    slider->interactable = false;
    EXPECT_FALSE(slider->slide(0.f));
    EXPECT_FLOAT_EQ(slider->value, 1.5f);
}

// A handler that fires its own event again runs once and is logged once, instead
// of recursing until the stack runs out.
TEST_F(UiTest, AHandlerThatFiresItsOwnEventAgainIsIgnoredAndLoggedOnce) {
    // The operation is written as "Type.operation", which picks the component on the target
    // object, so any component of that object can be passed as `on`.
    auto bind = [](Component& on, const char* op, bool dynamic = false, ValueList args = {}) {
        return Binding{Ref<SceneObject>(&on.gameObject()), op, std::move(args), dynamic};
    };
    struct Case {
        const char* what;
        std::function<void()> fire;
        const char* loggedOp;
    };
    Button& self = button("Self", {0, 0}, {10, 10});
    self.onClick.push_back(bind(self, "Button.press"));
    Button& ping = button("Ping", {0, 0}, {10, 10});
    Button& pong = button("Pong", {0, 0}, {10, 10});
    // Pressing ping runs pong, whose handler presses ping again. That third step is the one
    // refused, which is why the log names Ping and not Pong.
    ping.onClick.push_back(bind(pong, "Button.press"));
    pong.onClick.push_back(bind(ping, "Button.press"));
    auto* slider = panel("Volume", {0, 0}, {10, 10}).addComponent<Slider>();
    slider->onValueChanged.push_back(bind(*slider, "Slider.slide", true));
    auto* field = panel("Name", {0, 0}, {10, 10}).addComponent<InputField>();
    field->onValueChanged.push_back(bind(*field, "InputField.setTextAsTyped", true));
    field->onEndEdit.push_back(bind(*field, "InputField.endEdit"));
    // The lambdas capture the widgets by reference and run in the loop below, while those locals
    // are still alive.
    const Case cases[] = {
        {"a button that presses itself", [&] { self.press(); }, "Button.press on Self"},
        {"two buttons that press each other", [&] { ping.press(); }, "Button.press on Ping"},
        {"a slider whose change slides it", [&] { slider->slide(0.5f); }, "Slider.slide on Volume"},
        {"a field whose change types into it", [&] { field->setTextAsTyped("Ada"); },
         "InputField.setTextAsTyped on Name"},
        {"a field whose end of edit ends it again", [&] { field->endEdit(); },
         "InputField.endEdit on Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second round checks that the guard against re-entry is released once an event ends.
        // It also shows that sliding to the same value or typing the same text fires the event
        // again, since a report is expected both times.
        for (int click = 0; click < 2; ++click) {
            // Cleared on each round so the count belongs to one click alone.
            Log::clear();
            c.fire();
            int reported = 0;
            for (const LogLine& l : Log::lines())
                if (l.text.find("fires the event it was called from again") != std::string::npos) {
                    ++reported;
                    EXPECT_NE(l.text.find(c.loggedOp), std::string::npos) << l.text;
                }
            EXPECT_EQ(reported, 1) << "every click is reported, once";
        }
    }
    EXPECT_TRUE(clicked("Self"));
    EXPECT_TRUE(clicked("Ping"));
    EXPECT_TRUE(clicked("Pong")) << "the button in between ran its handlers";
    // Only the nested call is refused. The outer one still stores its value.
    EXPECT_FLOAT_EQ(slider->value, 0.5f);
    EXPECT_EQ(field->text, "Ada");

    // A button that presses another one is no cycle.
    Button& proxy = button("Proxy", {0, 0}, {10, 10});
    Button& real = button("Real", {0, 0}, {10, 10});
    proxy.onClick.push_back(bind(real, "Button.press"));
    Log::clear();
    // Pressed twice because the guard must neither take a chain of two buttons for a cycle nor
    // stay set after the first press.
    proxy.press();
    proxy.press();
    EXPECT_TRUE(clicked("Real"));
    EXPECT_TRUE(Log::lines().empty());
}

TEST_F(UiTest, BindingsFromSceneDataReachTheWidgets) {
    const TypeInfo* button = Registry::instance().find("Button");
    ASSERT_NE(button, nullptr);
    // Scene data refers to types, fields and operations by these strings, so renaming one breaks
    // bindings without any compile error. The streamed name tells which entry failed.
    for (const char* f : {"interactable", "onClick"}) EXPECT_NE(button->field(f), nullptr) << f;
    for (const char* t : {"RectTransform", "Text", "Image", "InputField", "Slider"})
        EXPECT_NE(Registry::instance().find(t), nullptr) << t;
    EXPECT_NE(Registry::instance().find("Slider")->operation("slide"), nullptr);
    EXPECT_NE(Registry::instance().find("InputField")->field("text"), nullptr);
}

}  // namespace
}  // namespace busline
