// The source auto-switching dialog (the whole block on every change, levels, choices,
// restore, the window's growth with the outputs, indexes from the layout) and the
// karaoke dialog (one command per value, formats, clamping, the focus cycle), against
// the simulated device.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "DeviceDialogFixture.h"
#include "dialogs/CSAutoWnd.h"
#include "dialogs/KtvWnd.h"
#include "frame/Screen.h"
#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Messages.h"
#include "kit/PaintManager.h"
#include "kit/controls/Button.h"
#include "kit/controls/Combo.h"

namespace dlgtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Pieces carry their own leading space, so Repeat(" 01", 3) gives " 01 01 01" and can be appended
// directly to a hex dump. A count of zero or below gives an empty string.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class CSAutoTest : public DeviceDialogTest {
protected:
    void SetUp() override {
        DeviceDialogTest::SetUp();
        M().mCsAuto.SetDefaults();
    }
};

// Checks one frame in full. After 00 AA 55 comes the length 37, which is 55: the three bytes 01 3D
// BB plus a 52-byte block. The block is 00, eleven switches, nine floats of 1.0 (00 00 80 3F) and
// four closing bytes, the third being the new surround value 3. The last byte brings the sum from
// the length onward to a multiple of 256: the rest adds up to 2047, so it is 01.
TEST_F(CSAutoTest, AChoiceSendsTheWholeBlock) {
    std::vector<std::string> atOpen, sent;
    DriveNext(CSAutoWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver&) {
        atOpen = Sent();  // selecting the stored items while binding sends nothing
        dynamic_cast<kit::Combo*>(w.FindControl("combo_surround"))->SelectItem(3);
        sent = Sent();
        w.Close(1);
    });
    EXPECT_EQ(OpenCSAutoWnd(Owner(), M(), nullptr), 1);
    EXPECT_THAT(atOpen, IsEmpty());
    EXPECT_THAT(sent, ElementsAre("00 AA 55 37 01 3D BB 00" + Repeat(" 01", 11) + Repeat(" 00 00 80 3F", 9) +
                                  " 00 05 03 05 01"));
    EXPECT_EQ(M().mCsAuto.surround, 3);
}

// A level has three forms: the model keeps the float, the edit shows three decimals, the slider
// counts hundredths. Sent() hands over the frames since its last call, so the bare calls discard
// frames that the next check must not see.
TEST_F(CSAutoTest, LevelsFromTheEditTheSliderAndTheArrows) {
    std::string shown, clamped, afterUp;
    int slider = -1;
    std::vector<std::string> typed, atMax, fromSlider;
    DriveNext(CSAutoWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
        d.Click("edit_auto_2");
        Type(w, "edit_auto_2", "1.23456");
        // Return commits the text: 1.23456 goes out unrounded as a float, shows as 1.235 and puts
        // the slider at 123.
        d.Key(kit::VK_RETURN);
        typed = Sent();
        shown = Text(w, "edit_auto_2");
        slider = SliderValue(w, "slider_auto_2");
        d.Click("edit_auto_4");
        Type(w, "edit_auto_4", "25");  // above the slider's 1000 hundredths
        d.Key(kit::VK_RETURN);
        clamped = Text(w, "edit_auto_4");
        Sent();
        d.Key(kit::VK_UP);  // at the maximum: nothing
        atMax = Sent();
        // One arrow step is 0.01, so 10.000 becomes 9.990.
        d.Key(kit::VK_DOWN);
        afterUp = Text(w, "edit_auto_4");
        Sent();
        w.Close(0);
    });
    EXPECT_EQ(OpenCSAutoWnd(Owner(), M(), nullptr), 0);
    // Stops unless exactly one frame went out, because typed[0] is read next. A byte takes three
    // characters in the dump and seven bytes precede the block, so the level starts at character 3
    // * 27 = 81 and its four bytes fill 12.
    ASSERT_EQ(typed.size(), 1u);
    // Level 2 sits at block offset 20: the float 1.23456 little-endian.
    EXPECT_EQ(typed[0].substr(3 * (7 + 20), 12), "10 06 9E 3F ");
    EXPECT_EQ(shown, "1.235");
    EXPECT_EQ(slider, 123);
    EXPECT_FLOAT_EQ(M().mCsAuto.levels[2], 1.23456f);
    EXPECT_EQ(clamped, "10.000");
    EXPECT_THAT(atMax, IsEmpty());
    EXPECT_EQ(afterUp, "9.990");
    EXPECT_FLOAT_EQ(M().mCsAuto.levels[4], 9.99f);
}

TEST_F(CSAutoTest, RestoreOnlyWhenConfirmed) {
    M().mCsAuto.switches[3] = 0;
    M().mCsAuto.levels[1] = 2.5f;
    M().mCsAuto.front = 1;
    std::vector<std::string> declined, confirmed;
    bool option3 = false;
    std::string level1;
    DriveNext(CSAutoWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
        // The answer is arranged before the click that raises the box. Refusing must leave the
        // device without a frame.
        AnswerNextBox(w.GetHandle(), "closebtn");
        d.Click("btn_restore_cs_auto");
        d.Pump();
        declined = Sent();
        AnswerNextBox(w.GetHandle(), "confirm_btn");
        d.Click("btn_restore_cs_auto");
        d.Pump();
        confirmed = Sent();
        option3 = dynamic_cast<kit::Option*>(w.FindControl("btn_auto_3"))->IsSelected();
        level1 = Text(w, "edit_auto_1");
        w.Close(0);
    });
    OpenCSAutoWnd(Owner(), M(), nullptr);
    EXPECT_THAT(declined, IsEmpty());
    // Guards back(), which is undefined on an empty vector. Just the last frame is compared, so a
    // restore may send several.
    ASSERT_FALSE(confirmed.empty());
    // Surround is back at 5 where the earlier frame had 3, so the sum grows from 2047 to 2049 and
    // the closing byte changes from 01 to FF.
    EXPECT_EQ(confirmed.back(), "00 AA 55 37 01 3D BB 00" + Repeat(" 01", 11) + Repeat(" 00 00 80 3F", 9) +
                                    " 00 05 05 05 FF");
    EXPECT_TRUE(option3);
    EXPECT_EQ(level1, "1.000");
    EXPECT_EQ(M().mCsAuto.front, 5);
}

// A control's user data is the index it edits: 0 to 10 for switches, 0 to 8 for levels. Switch 11
// would fall at block offset 12, the first level, and level 9 at 12 + 4 * 9 = 48, just past the
// floats. Such an index must neither send nor write.
TEST_F(CSAutoTest, IndexesOutsideTheBlockAreIgnored) {
    std::vector<std::string> sent;
    DriveNext(CSAutoWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
        w.FindControl("btn_auto_0")->SetUserData("11");  // would land on level 0
        w.FindControl("edit_auto_0")->SetUserData("9");   // would land on the choices
        d.Click("btn_auto_0");
        d.Click("edit_auto_0");
        Type(w, "edit_auto_0", "7");
        d.Key(kit::VK_RETURN);
        sent = Sent();
        w.Close(0);
    });
    OpenCSAutoWnd(Owner(), M(), nullptr);
    EXPECT_THAT(sent, IsEmpty());
    // Comparing the serialized blocks also catches a stray write to a field not named here.
    CsAutoBlock defaults;
    defaults.SetDefaults();
    std::uint8_t want[CsAutoBlock::kSize], have[CsAutoBlock::kSize];
    defaults.ToBytes(want);
    M().mCsAuto.ToBytes(have);
    EXPECT_TRUE(std::equal(want, want + CsAutoBlock::kSize, have));
}

TEST_F(CSAutoTest, GrowsWithTheOutputsAtEachDpi) {
    const struct {
        ScreenRect screen;
        int dpi, extraWidth;
    } cases[] = {{{0, 0, 1600, 900}, 96, 920}, {{0, 0, 2560, 1440}, 144, 1380}};
    for (const auto& c : cases) {
        SetDisplaySurvey([&] { return DisplayLayout{c.screen, {}}; });
        int dpi = 0, grown = 0, height = 0;
        DriveNext(CSAutoWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver&) {
            const kit::PaintManager& pm = w.GetPaintManager();
            dpi = pm.GetDPI();
            grown = pm.GetClientSize().cx - pm.GetInitSize().cx;
            height = pm.GetClientSize().cy - pm.GetInitSize().cy;
            w.Close(0);
        });
        OpenCSAutoWnd(Owner(), M(), nullptr);
        // Drops the lambda once the dialog has closed; it refers to this test's locals and must
        // not outlive them.
        SetDisplaySurvey(nullptr);
        EXPECT_EQ(dpi, c.dpi);
        EXPECT_EQ(grown, c.extraWidth) << c.dpi;
        // The current source has no more than the layout's six rows.
        EXPECT_EQ(height, (CSAutoWnd::Rows(M().mCurProfile) - 6) * 83 * c.dpi / 96) << c.dpi;
    }
}

class KtvTest : public DeviceDialogTest {};

TEST_F(KtvTest, EachChangeSendsItsOwnCommand) {
    // Starts the bass at its upper limit, so the first up key already meets the clamp.
    M().mCurProfile.mKtvBassGain = 12;
    std::string echoShown, bassShown, micShown;
    std::vector<std::string> echo, howlingOn, howlingOff, bass, bassAtMax, mic;
    DriveNext(CKtvWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
        bassShown = Text(w, "edit_bass");
        d.Click("edit_echo_delay");
        // 300 does not fit in one byte, so it goes out as 01 2C, high byte first, and the length
        // is 05 instead of 04.
        Type(w, "edit_echo_delay", "300");
        d.Key(kit::VK_RETURN);
        echo = Sent();
        echoShown = Text(w, "edit_echo_delay");
        d.Click("option_howling_control");
        howlingOn = Sent(7, 3);
        d.Click("option_howling_control");
        howlingOff = Sent(7, 3);
        d.Click("edit_bass");
        Sent();
        d.Key(kit::VK_UP);  // at the maximum: the maximum again
        bassAtMax = Sent();
        // A negative gain travels as a two's complement byte: -3 is FD.
        Type(w, "edit_bass", "-3");
        d.Key(kit::VK_RETURN);
        bass = Sent();
        d.Click("edit_mic_volume");
        Sent();
        Type(w, "edit_mic_volume", "75dB");  // above 60
        d.Key(kit::VK_RETURN);
        mic = Sent();
        micShown = Text(w, "edit_mic_volume");
        d.Click("confirm_btn");
    });
    EXPECT_EQ(OpenKtvWnd(Owner(), M(), nullptr), 1);
    EXPECT_EQ(bassShown, "12");
    // The closing byte completes the sum to a multiple of 256: 05 + 07 + 05 + BB + 01 + 2C is F9,
    // so 07 follows.
    EXPECT_THAT(echo, ElementsAre("00 AA 55 05 07 05 BB 01 2C 07"));
    EXPECT_EQ(echoShown, "300ms");
    EXPECT_THAT(howlingOn, ElementsAre("00 AA 55 04 07 03 BB 01 36"));
    EXPECT_THAT(howlingOff, ElementsAre("00 AA 55 04 07 03 BB 00 37"));
    EXPECT_THAT(bassAtMax, ElementsAre("00 AA 55 04 07 09 BB 0C 25"));
    EXPECT_THAT(bass, ElementsAre("00 AA 55 04 07 09 BB FD 34"));
    EXPECT_THAT(mic, ElementsAre("00 AA 55 04 07 01 BB 3C FD"));
    EXPECT_EQ(micShown, "60dB");
    const Profile& p = M().mCurProfile;
    EXPECT_EQ(p.mKtvEchoDelay, 300);
    EXPECT_EQ(p.mKtvHowling, 0);
    EXPECT_EQ(p.mKtvBassGain, -3);
    EXPECT_EQ(p.mKtvMicVol, 60);
}

TEST_F(KtvTest, ArrowsCycleTheFocusBothWays) {
    const char* const forward[] = {"edit_mic_volume",   "edit_bgmusic_volume", "edit_voice_changer",
                                   "edit_treble",       "edit_bass",           "edit_echo_level",
                                   "edit_echo_delay",   "edit_reverb_level",   "edit_reverb_time"};
    std::vector<std::string> right, left;
    DriveNext(CKtvWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
        // Gives a name even without a focus, so a lost focus shows as a mismatch instead of a null
        // dereference.
        auto focused = [&] {
            kit::Control* f = w.GetPaintManager().GetFocus();
            return f ? f->GetName() : std::string("(none)");
        };
        d.Click("edit_mic_volume");
        for (int i = 0; i < 9; ++i) {
            d.Key(kit::VK_RIGHT);
            right.push_back(focused());
        }
        for (int i = 0; i < 9; ++i) {
            d.Key(kit::VK_LEFT);
            left.push_back(focused());
        }
        d.Click("closebtn");
    });
    EXPECT_EQ(OpenKtvWnd(Owner(), M(), nullptr), 0);
    std::vector<std::string> wantRight, wantLeft;
    // Right starts one past the clicked edit and wraps through i % 9, so i = 9 gives entry 0. That
    // is where the left pass begins, so it wraps at once to entry 8 and ends at 0.
    for (int i = 1; i <= 9; ++i) wantRight.push_back(forward[i % 9]);
    for (int i = 8; i >= 0; --i) wantLeft.push_back(forward[i]);
    EXPECT_EQ(right, wantRight);
    EXPECT_EQ(left, wantLeft);
}

}  // namespace
}  // namespace dlgtest
