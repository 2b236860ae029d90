// The slider's pointer and wheel rules, and its programmatic setter.
#include "ControlsTestUtil.h"
#include "kit/Container.h"
#include "kit/Render.h"
#include "kit/controls/Slider.h"

namespace kctest {
namespace {

// Plays pointer and wheel steps on sliders, noting the value after each step and the notifications
// of the whole run, and compares both with a table. Further tests cover the programmatic setter,
// the order of focus and value changes, and the pixels that are drawn. The last one hooks into the
// painting of a progress bar to check the order of its parts. The tests share fixed pixel
// positions, so a change to the skin's layout moves the thumbs away from the points used here.
enum class Act { Press, Move, Release, WheelUp, WheelDown };

// The wheel acts leave pt at its default, since the loop hands them the slider itself.
struct Step {
    Act act;
    kit::Point pt{};
};

// While dragging, the thumb's centre follows the pointer and the value is cut to a whole number.
// On "hslider" the thumb has 200 - 10 = 190 pixels of travel for 100 values: x 72 gives (72 - 15)
// / 1.9 = 30, and x 113 gives 51.58, so 51. A vertical slider counts from the bottom: y 34 is 10
// from the top end, which gives 90.
struct SliderCase {
    const char* what;
    const char* slider;
    bool sendMove;
    bool enabled;
    int start;
    std::vector<Step> steps;
    // Needs exactly one entry for each step, because the whole vectors are compared.
    std::vector<int> values;  // the value after each step
    Log notifications;
};

// "hslider": x 10..210, thumb 10x20, step 10; at 50 the thumb spans x 105..114.
// "cslider": x 10..210, values 0..4, thumb 10x20: about 47 pixels per value.
// "vslider": y 10..210, thumb 20x10, step 5; at 50 the thumb spans y 105..114.
const SliderCase kCases[] = {
    {"a press on the thumb alone changes nothing", "hslider", false, true, 50,
     {{Act::Press, {110, 20}}, {Act::Release, {110, 20}}}, {50, 50}, {}},
    {"a track click left of the thumb lowers by one step, at the release", "hslider", false, true, 50,
     {{Act::Press, {40, 20}}, {Act::Release, {40, 20}}}, {50, 40}, {"hslider:valuechanged"}},
    {"a track click right of the thumb raises by one step", "hslider", false, true, 50,
     {{Act::Press, {180, 20}}, {Act::Release, {180, 20}}}, {50, 60}, {"hslider:valuechanged"}},
    {"a press off the thumb's centre takes the value under the pointer", "hslider", false, true, 50,
     {{Act::Press, {113, 20}}, {Act::Release, {113, 20}}}, {51, 51}, {"hslider:valuechanged"}},
    {"a drag without sendmove reports once, at the release", "hslider", false, true, 50,
     {{Act::Press, {110, 20}}, {Act::Move, {72, 20}}, {Act::Move, {53, 20}}, {Act::Release, {53, 20}}},
     {50, 30, 20, 20}, {"hslider:valuechanged"}},
    {"a drag with sendmove reports every move, then the release", "hslider", true, true, 50,
     {{Act::Press, {110, 20}}, {Act::Move, {72, 20}}, {Act::Move, {53, 20}}, {Act::Release, {53, 20}}},
     {50, 30, 20, 20}, {"hslider:movevaluechanged", "hslider:movevaluechanged", "hslider:valuechanged"}},
    {"a release beside the dragged thumb takes the value under the pointer", "hslider", false, true, 50,
     {{Act::Press, {110, 20}}, {Act::Move, {72, 20}}, {Act::Release, {150, 20}}}, {50, 30, 71},
     {"hslider:valuechanged"}},
    {"a coarse slider's drag adds no step at the release beside its thumb", "cslider", false, true, 0,
     {{Act::Press, {15, 230}}, {Act::Move, {90, 230}}, {Act::Release, {90, 230}}}, {0, 1, 1},
     {"cslider:valuechanged"}},
    {"a coarse slider's track click still steps", "cslider", false, true, 0,
     {{Act::Press, {90, 230}}, {Act::Release, {90, 230}}}, {0, 1}, {"cslider:valuechanged"}},
    {"a drag past the end stops at the maximum and the release step is refused", "hslider", false, true, 50,
     {{Act::Press, {110, 20}}, {Act::Move, {500, 20}}, {Act::Release, {500, 20}}}, {50, 100, 100},
     {"hslider:valuechanged"}},
    {"the wheel at the maximum stays and says nothing; down steps", "hslider", false, true, 100,
     {{Act::WheelUp}, {Act::WheelDown}}, {100, 90}, {"hslider:valuechanged"}},
    {"the wheel at the minimum stays", "hslider", false, true, 0, {{Act::WheelDown}}, {0}, {}},
    {"the wheel is refused while the thumb is held", "hslider", false, true, 50,
     {{Act::Press, {110, 20}}, {Act::WheelUp}, {Act::Release, {110, 20}}}, {50, 50, 50}, {}},
    {"a disabled slider ignores presses and the wheel", "hslider", false, false, 50,
     {{Act::Press, {40, 20}}, {Act::Release, {40, 20}}, {Act::WheelUp}}, {50, 50, 50}, {}},
    {"a vertical track click above the thumb raises", "vslider", false, true, 50,
     {{Act::Press, {310, 30}}, {Act::Release, {310, 30}}}, {50, 55}, {"vslider:valuechanged"}},
    {"a vertical track click below the thumb lowers", "vslider", false, true, 50,
     {{Act::Press, {310, 190}}, {Act::Release, {310, 190}}}, {50, 45}, {"vslider:valuechanged"}},
    {"a release beside the thumb on the other axis keeps the value", "vslider", false, true, 50,
     {{Act::Press, {310, 190}}, {Act::Release, {400, 110}}}, {50, 50}, {}},
    {"a vertical drag upwards raises", "vslider", false, true, 50,
     {{Act::Press, {310, 110}}, {Act::Move, {310, 34}}, {Act::Release, {310, 34}}}, {50, 90, 90},
     {"vslider:valuechanged"}},
};

class SliderTest : public ControlsTest {};

// A press on the track changes nothing until the release, which adds one step if the pointer is
// beside the thumb. A drag has already brought the thumb under the pointer, so its release must
// not step again: on "cslider" x 90 gives 75 / 190 * 4 = 1.58, thus 1, and the thumb then lies
// well left of the pointer, yet the value stays 1.
TEST_F(SliderTest, PointerAndWheelRules) {
    for (const SliderCase& c : kCases) {
        SCOPED_TRACE(c.what);
        auto* s = Get<kit::Slider>(c.slider);
        ASSERT_NE(s, nullptr);
        // The rows share one window, so each sets everything it depends on instead of relying on
        // what the row before left behind.
        s->SetEnabled(c.enabled);
        s->SetSendMove(c.sendMove);
        s->SetValue(c.start);
        // The setter refuses some values silently, so a start value that was not taken ends the
        // test here instead of giving misleading results.
        ASSERT_EQ(s->GetValue(), c.start);
        w->log.clear();
        std::vector<int> values;
        for (const Step& st : c.steps) {
            switch (st.act) {
            case Act::Press: d->Press(st.pt); break;
            // The second argument keeps the button down, which makes the move a drag.
            case Act::Move: d->MoveTo(st.pt, true); break;
            case Act::Release: d->Release(st.pt); break;
            case Act::WheelUp: d->Wheel(s, 1); break;
            case Act::WheelDown: d->Wheel(s, -1); break;
            }
            // Noted after every step and not just at the end, so a change that comes at the press
            // instead of the release is caught.
            values.push_back(s->GetValue());
        }
        EXPECT_EQ(values, c.values);
        // Focus notifications from the presses are left out here; their order has a test of its
        // own below.
        EXPECT_EQ(Only(w->log, {"valuechanged", "movevaluechanged"}), c.notifications);
        // A capture left over would make the next row's SetValue() on this slider do nothing.
        EXPECT_FALSE(s->IsCaptured());
        // The next row may use another slider and would then not enable this one again.
        s->SetEnabled(true);
    }
}

TEST_F(SliderTest, ProgrammaticValuesAreSilentRefusedOutsideTheRangeAndIgnoredWhileCaptured) {
    auto* s = Get<kit::Slider>("hslider");
    // x 110 is at the middle of the thumb, so the press captures the slider but keeps the value at
    // 50.
    d->Press({110, 20});
    ASSERT_TRUE(s->IsCaptured());
    s->SetValue(80);
    EXPECT_EQ(s->GetValue(), 50);
    d->Release({110, 20});
    s->SetValue(80);
    EXPECT_EQ(s->GetValue(), 80);
    // Values outside the range are dropped, not clamped: 80 stays, where clamping would have given
    // 100 and then 0.
    s->SetValue(101);
    s->SetValue(-1);
    EXPECT_EQ(s->GetValue(), 80);
    // Here the value is pulled along to the new maximum, unlike a SetValue() beyond it.
    s->SetMaxValue(60);  // the range shrinks under the value
    EXPECT_EQ(s->GetValue(), 60);
    // Covers everything since the press, so the adjustment by SetMaxValue() has to be silent too.
    EXPECT_EQ(Only(w->log, {"valuechanged", "movevaluechanged"}), Log{});

    // A progress bar clamps instead, also below zero.
    auto* p = Get<kit::Progress>("progress");
    EXPECT_EQ(p->GetValue(), -50);
    // Below the minimum of -100, so the bar stops there, where a slider would have kept its old
    // value.
    p->SetValue(-150);
    EXPECT_EQ(p->GetValue(), -100);
}

TEST_F(SliderTest, ThePressMovesTheFocusBeforeTheValueChanges) {
    // Off the thumb's centre, so the value goes from 50 to 51 at the press itself and both
    // notifications come from the same event.
    d->Press({113, 20});
    d->Release({113, 20});
    // The whole log is compared, so the release must add nothing: at 51 the thumb still lies under
    // x 113.
    EXPECT_EQ(w->log, (Log{"hslider:setfocus", "hslider:valuechanged"}));
}

}  // namespace
}  // namespace kctest

namespace kctest {
namespace {

TEST_F(SliderTest, TheThumbAndTheFilledPartAreDrawnWhereTheValuesSay) {
    const QImage img = d->Grab();
    ASSERT_FALSE(img.isNull());
    // Bare skin: a grey knob at value 50 (x 105..114), the progress half filled (-50 of -100..0).
    EXPECT_EQ(img.pixel(110, 20) & 0xFFFFFF, 0x808080u);
    // The mask drops the alpha byte and leaves only the colour. x 50 is in the filled left half of
    // the bar and x 150 in the empty right half.
    EXPECT_EQ(img.pixel(50, 175) & 0xFFFFFF, 0x00A000u);
    EXPECT_NE(img.pixel(150, 175) & 0xFFFFFF, 0x00A000u);
    // At value 0 the thumb spans x 10..19, so x 14 must now show the knob and x 110 must not.
    Get<kit::Slider>("hslider")->SetValue(0);
    const QImage moved = d->Grab();
    EXPECT_EQ(moved.pixel(14, 20) & 0xFFFFFF, 0x808080u);
    EXPECT_NE(moved.pixel(110, 20) & 0xFFFFFF, 0x808080u);
}

// A ring-style progress draws its own parts: the hooks run in the kit's order, and the
// ones it overrides replace the bar's.
TEST_F(SliderTest, CustomProgressPaintHooksRunInOrderAndReplaceTheBar) {
    // Each override notes its name when it runs. Only PaintBkColor goes on to the base class; the
    // others take the place of what the bar would have drawn.
    struct Ring : kit::Progress {
        // Has to be set before the first paint, because the hooks use it without a null check.
        Log* calls = nullptr;
        void PaintBkColor(QPainter& p) override { calls->push_back("bkcolor"); kit::Progress::PaintBkColor(p); }
        void PaintStatusImage(QPainter&) override { calls->push_back("status"); }
        void PaintForeColor(QPainter& p) override {
            calls->push_back("forecolor");
            // Fills the whole rectangle whatever the value is, in a blue that the bar itself does
            // not use.
            kit::FillRect(p, GetPos(), 0xFF0000FF);
        }
        void PaintForeImage(QPainter&) override { calls->push_back("foreimage"); }
        void PaintText(QPainter&) override { calls->push_back("text"); }
        void PaintBorder(QPainter&) override { calls->push_back("border"); }
    };
    Log calls;
    auto* ring = new Ring;
    ring->calls = &calls;
    // At 25 of 100 the bar's own fill would cover about a quarter of the 40 pixels, x 250..259, in
    // the green given as forecolor.
    ring->ApplyAttributeList("float=\"true\" pos=\"250,250,290,290\" min=\"0\" max=\"100\" value=\"25\" forecolor=\"#FF00A000\"");
    static_cast<kit::Container*>(w->GetPaintManager().GetRoot())->Add(ring);
    const QImage img = d->Grab();
    // One grab must run each hook exactly once, as a second paint would repeat the names.
    EXPECT_EQ(calls, (Log{"bkcolor", "status", "forecolor", "foreimage", "text", "border"}));
    EXPECT_EQ(img.pixel(255, 270) & 0xFFFFFF, 0x0000FFu);  // its own fill, not the bar's green
    // x 285 lies beyond the quarter that the bar would have filled, so blue here shows that the
    // override alone decided the extent.
    EXPECT_EQ(img.pixel(285, 270) & 0xFFFFFF, 0x0000FFu);
}

}  // namespace
}  // namespace kctest
