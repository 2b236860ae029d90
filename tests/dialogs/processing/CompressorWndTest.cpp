// The compressor overview (the grid of three rows by the outputs, Compressor_Ctrl2 per
// channel, the on/off box through the controller) and the one-channel compressor
// (the 14-byte block on every change, bypass, clamping, steps) against the simulated
// device.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "DeviceDialogFixture.h"
#include "dialogs/CompressorWnd.h"
#include "dialogs/CompressorsOnWnd.h"
#include "kit/Control.h"
#include "kit/PaintManager.h"
#include "kit/controls/Button.h"

namespace dlgtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Delivers a notification straight to the window as if the named control had raised it. ASSERT
// returns from this helper alone, so after a wrong name the calling test goes on, already marked
// as failed.
void Send(kit::WindowBase& w, const std::string& control, const char* type) {
    kit::NotifyMsg msg;
    msg.type = type;
    msg.sender = w.FindControl(control);
    ASSERT_NE(msg.sender, nullptr) << control;
    w.Notify(msg);
}

class CompressorsOnTest : public DeviceDialogTest {
protected:
    // The driver is registered before the window opens, because the callback is what closes it.
    // The cast is to a reference, so a window of another class throws instead of passing a null
    // on.
    void Run(const std::function<void(CCompressorsOnWnd&, kit::TestDriver&)>& drive) {
        DriveNext(CCompressorsOnWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
            drive(dynamic_cast<CCompressorsOnWnd&>(w), d);
            w.Close(1);
        });
        OpenCompressorsOnWnd(Owner(), M().mCurProfile, M(), &M().mDeviceLink);
    }
};

// Channel 5 starts with known values for all three settings, because an edit of one sends the
// other two along.
TEST_F(CompressorsOnTest, AnEditSendsTheChannelsThreeValues) {
    Profile& p = M().mCurProfile;
    p.mCompThreshold[5] = -3.0f;
    p.mCompAttack[5] = 10;
    p.mCompRelease[5] = 1250;
    std::vector<std::string> typed, stepped;
    Run([&](CCompressorsOnWnd& w, kit::TestDriver&) {
        // Reading the sent commands also empties the list, so this call drops whatever opening the
        // window produced.
        Sent();
        Type(w, "edit_threshold_5", "-12.5");
        Send(w, "edit_threshold_5", "return");
        typed = Sent();
        Send(w, "edit_release_time_5", "valuechangedup");  // 1350 cut to 1300
        stepped = Sent();
        // The edit shows the cut value, not the plain sum of 1250 and the step.
        EXPECT_EQ(Text(w, "edit_release_time_5"), "1300ms");
        // The slider counts tenths of a dB, so -12.5 becomes -125.
        EXPECT_EQ(SliderValue(w, "slider_threshold_5"), -125);
    });
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_THAT(stepped, ElementsAre("00 AA 55 0D 01 4A BB 00 00 05 05 F4 FB 00 0A 01 03 E6"));
    // The profile passed to the window is edited in place, so the new values are still there after
    // it has closed.
    EXPECT_FLOAT_EQ(p.mCompThreshold[5], -12.5f);
    EXPECT_EQ(p.mCompRelease[5], 1300);
}

// Typed values lose their fraction and are limited: 7.25 shows 7 and 5000 shows 1000, while text
// that isn't a number gives 0. A step lands on a round value: from 995 it goes to 1000 or 980, not
// to 1005 or 985.
TEST_F(CompressorsOnTest, TypedAndSteppedTimes) {
    struct Case {
        const char* edit;
        const char* typed;
        const char* event;
        const char* shown;
    } cases[] = {{"edit_attack_time_2", "7.25", "killfocus", "7ms"},
                 {"edit_attack_time_2", "995", "valuechangedup", "1000ms"},
                 {"edit_attack_time_2", "995", "valuechangeddown", "980ms"},
                 {"edit_attack_time_2", "5000", "return", "1000ms"},
                 {"edit_threshold_2", "abc", "return", "0.0dB"},
                 {"edit_release_time_2", "-5", "return", "0ms"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.event);
        Run([&](CCompressorsOnWnd& w, kit::TestDriver&) {
            Type(w, c.edit, c.typed);
            // A step starts from the committed value, so the typed text is first committed with
            // "return". The events "return" and "killfocus" commit by themselves and are sent
            // once.
            if (std::string(c.event) != "return" && std::string(c.event) != "killfocus") Send(w, c.edit, "return");
            Send(w, c.edit, c.event);
            EXPECT_EQ(Text(w, c.edit), c.shown);
        });
    }
    // The cases share one profile, and the last of them set this release time to 0 by typing -5.
    EXPECT_EQ(M().mCurProfile.mCompRelease[2], 0);
}

TEST_F(CompressorsOnTest, TheBoxGoesThroughTheController) {
    std::vector<std::string> sent;
    // The box starts off, so that one click has to turn it on both in the command and in the
    // profile.
    M().mCurProfile.mChannels[5].compressorOn = false;
    Run([&](CCompressorsOnWnd&, kit::TestDriver& d) {
        Sent();
        d.Click("box_enable_5");
        sent = Sent();
    });
    EXPECT_THAT(sent, ElementsAre("00 AA 55 08 01 49 BB 00 00 05 05 01 E8"));
    EXPECT_TRUE(M().mCurProfile.mChannels[5].compressorOn);
}

// The cells are walked row by row, threshold, attack, release, with sixteen outputs each. Counting
// row * 16 + output, threshold 15 is cell 15 and its right neighbour is cell 16, attack 0. Release
// 15 is cell 47, and one step further wraps to cell 0.
TEST_F(CompressorsOnTest, ArrowsWalkTheGridAndWrap) {
    struct Case {
        const char* from;
        bool right;
        const char* to;
    } cases[] = {{"edit_threshold_15", true, "edit_attack_time_0"},
                 {"edit_threshold_0", false, "edit_release_time_15"},
                 {"edit_release_time_15", true, "edit_threshold_0"},
                 {"edit_attack_time_3", true, "edit_attack_time_4"}};
    Run([&](CCompressorsOnWnd& w, kit::TestDriver&) {
        for (const Case& c : cases) {
            Send(w, c.from, c.right ? "valuechangedright" : "valuechangedleft");
            kit::Control* f = w.GetPaintManager().GetFocus();
            // Without a focused control the name is taken as empty, so the comparison fails
            // instead of reading through a null pointer.
            EXPECT_EQ(f ? f->GetName() : "", c.to) << c.from;
        }
        // The wrap targets rely on sixteen shown columns, so the last one is checked too.
        EXPECT_TRUE(w.FindControl("column_15")->IsVisible());
    });
}

class CompressorTest : public DeviceDialogTest {
protected:
    // Same scheme as for the overview, but this window is given no channel: it works on the
    // profile's mCurChannel, which a test sets before calling Run.
    void Run(const std::function<void(CCompressorWnd&, kit::TestDriver&)>& drive) {
        DriveNext(CCompressorWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
            drive(dynamic_cast<CCompressorWnd&>(w), d);
            w.Close(1);
        });
        OpenCompressorWnd(Owner(), M(), &M().mDeviceLink);
    }
};

// The block carries the channel's other settings as well, so each of them is set beforehand to
// make the expected bytes predictable.
TEST_F(CompressorTest, AnEditSendsTheWholeBlock) {
    Profile& p = M().mCurProfile;
    p.mCurChannel = 2;
    p.mCompBypass[2] = 0;
    p.mCompRatio[2] = 4.0f;
    p.mCompKnee[2] = 2.5f;
    p.mCompAttack[2] = 10;
    p.mCompRelease[2] = 100;
    std::vector<std::string> sent, bypass;
    Run([&](CCompressorWnd& w, kit::TestDriver& d) {
        Sent();
        Type(w, "edit_noise", "-30");
        Send(w, "edit_noise", "return");
        sent = Sent();
        EXPECT_EQ(Text(w, "edit_noise"), "-30.0dB");
        EXPECT_EQ(SliderValue(w, "slider_noise"), -300);
        d.Click("btn_bp");
        bypass = Sent();
    });
    EXPECT_THAT(sent, ElementsAre("00 AA 55 11 01 3E BB 00 00 02 00 46 00 04 00 02 05 00 0A 00 64 34"));
    ASSERT_EQ(bypass.size(), 1u);
    // The first 32 characters are eleven bytes, at two digits each with ten spaces between them.
    // The last of these is 00 in the block above and 01 here, after the bypass click.
    EXPECT_EQ(bypass[0].substr(0, 32), "00 AA 55 11 01 3E BB 00 00 02 01");
    EXPECT_EQ(p.mCompBypass[2], 1);
    EXPECT_FLOAT_EQ(p.mCompThreshold[2], -30.0f);
}

// The knee and ratio sliders count tenths, so 12.3 is 123, and the time sliders count whole
// milliseconds. A knee of 50 is limited to 24.0, and a ratio that can't be read becomes 1.0.
TEST_F(CompressorTest, ClampsAndSteps) {
    struct Case {
        const char* edit;
        const char* typed;
        const char* event;
        const char* shown;
        const char* slider;
        int value;
    } cases[] = {{"edit_soft_knee", "12.34", "return", "12.3dB", "slider_soft_knee", 123},
                 {"edit_soft_knee", "50", "return", "24.0dB", "slider_soft_knee", 240},
                 {"edit_attack_time", "995", "valuechangedup", "1000ms", "slider_attack_time", 1000},
                 {"edit_attack_time", "1000", "valuechangedup", "1000ms", "slider_attack_time", 1000},
                 {"edit_release_time", "0", "valuechangeddown", "0ms", "slider_release_time", 0},
                 {"edit_ratio", "x", "return", "1.0", "slider_ratio", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " " + c.typed + " " + c.event);
        Run([&](CCompressorWnd& w, kit::TestDriver&) {
            Type(w, c.edit, c.typed);
            Send(w, c.edit, "return");
            // Drops the block sent by the commit, so that the count below covers the step alone.
            Sent();
            if (std::string(c.event) != "return") {
                Send(w, c.edit, c.event);
                // From 1000 upwards and from 0 downwards the value can't change, so no command is
                // expected; from 995 one is.
                const bool atEnd = std::string(c.typed) == "1000" || std::string(c.typed) == "0";
                EXPECT_EQ(Sent().size(), atEnd ? 0u : 1u);  // at the end nothing is sent
            }
            EXPECT_EQ(Text(w, c.edit), c.shown);
            EXPECT_EQ(SliderValue(w, c.slider), c.value);
        });
    }
}

}  // namespace
}  // namespace dlgtest
