// The noise gate (index and dB, the switch and its main-window twin) and the input noise
// threshold (off at the bottom, limits, steps, meters polled on the fake clock) against
// the simulated device.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "DeviceDialogFixture.h"
#include "dialogs/NoiseGateWnd.h"
#include "dialogs/NoiseThresholdWnd.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/Messages.h"
#include "kit/PaintManager.h"
#include "kit/controls/Slider.h"
#include "ui/controls/SButton.h"

namespace dlgtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the noise gate and noise threshold windows against the simulated device and compares three
// things after each action: the frames that went out, what the controls show, and what the profile
// stores. Each fixture's Run hands a callback to DriveNext and then opens the window; the callback
// works the window and closes it, so values it captured can be checked once Run returns. Send
// stands in for the events a control raises, as the windows act on the notification and not on the
// typed text alone. Frames from opening a window are dropped by an early Sent(), so later lists
// hold only what the action caused.
void Send(kit::WindowBase& w, const char* control, const char* type) {
    kit::NotifyMsg msg;
    msg.type = type;
    msg.sender = w.FindControl(control);
    ASSERT_NE(msg.sender, nullptr) << control;
    w.Notify(msg);
}

class NoiseGateTest : public DeviceDialogTest {
protected:
    // The callback has to be registered before the window opens, since the open call comes last
    // and returns the window's result. The cast to a reference throws if another window turns up
    // under that name, so a wrong window can't pass unnoticed. Close(1) is here so that no test
    // can forget it.
    int Run(const std::function<void(CNoiseGateWnd&, kit::TestDriver&)>& drive) {
        DriveNext(CNoiseGateWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
            drive(dynamic_cast<CNoiseGateWnd&>(w), d);
            w.Close(1);
        });
        return OpenNoiseGateWnd(Owner(), M(), M().mCurProfile, &M().mDeviceLink);
    }
};

TEST_F(NoiseGateTest, TypedValuesBecomeIndexesAndDeviceValues) {
    struct Case {
        const char* edit;
        const char* typed;
        const char* slider;
        int index;
        const char* shown;
        const char* frame;
    } cases[] = {
        {"edit_noise_threshold", "-50", "slider_noise_threshold", 18, "-49.5dB", "00 AA 55 05 01 50 BB 00 0D E2"},
        {"edit_noise_threshold", "-30", "slider_noise_threshold", 31, "-30.0dB", "00 AA 55 05 01 50 BB 00 00 EF"},
        {"edit_noise_threshold", "-76.5", "slider_noise_threshold", 0, "-76.5dB", "00 AA 55 05 01 50 BB 00 1F D0"},
        {"edit_noise_threshold", "-200", "slider_noise_threshold", 0, "-76.5dB", "00 AA 55 05 01 50 BB 00 1F D0"},
        {"edit_noise_threshold", "loud", "slider_noise_threshold", 31, "-30.0dB", "00 AA 55 05 01 50 BB 00 00 EF"},
        {"edit_drc_gain", "0", "slider_drc_gain", 32, "0.0dB", "00 AA 55 05 01 4F BB 00 20 D0"},
        {"edit_drc_gain", "16", "slider_drc_gain", 48, "16.0dB", "00 AA 55 05 01 4F BB 00 30 C0"},
        {"edit_drc_gain", "99", "slider_drc_gain", 48, "16.0dB", "00 AA 55 05 01 4F BB 00 30 C0"},
        {"edit_drc_gain", "-40", "slider_drc_gain", 0, "-32.0dB", "00 AA 55 05 01 4F BB 00 00 F0"},
    };
    // The gate must be on, since its controls start disabled otherwise, as the switch test below
    // shows for the gain slider.
    M().mCurProfile.mNoiseGateOn = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " " + c.typed);
        std::vector<std::string> sent;
        Run([&](CNoiseGateWnd& w, kit::TestDriver&) {
            // Takes away what opening the window sent, so that the list below holds only the frame
            // of this one edit.
            Sent();
            Type(w, c.edit, c.typed);
            Send(w, c.edit, "return");
            sent = Sent();
            EXPECT_EQ(SliderValue(w, c.slider), c.index);
            EXPECT_EQ(Text(w, c.edit), c.shown);
        });
        EXPECT_THAT(sent, ElementsAre(c.frame));
    }
    // The profile keeps the last row of each control: -40 limited to -32, and "loud", which gave
    // the top value -30.
    EXPECT_FLOAT_EQ(M().mCurProfile.mNoiseGateDrcGain, -32.0f);
    EXPECT_FLOAT_EQ(M().mCurProfile.mNoiseGateThreshold, -30.0f);
}

TEST_F(NoiseGateTest, StepsStopAtTheEnds) {
    M().mCurProfile.mNoiseGateOn = 1;
    M().mCurProfile.mNoiseGateThreshold = -30.0f;  // index 31, the top
    std::vector<std::string> atTop, down;
    Run([&](CNoiseGateWnd& w, kit::TestDriver&) {
        Sent();
        // At the top a step up changes nothing and must send nothing. The step down goes from
        // index 31 to 30, which is 1.5 dB less and goes out as 31 - 30 = 1.
        Send(w, "edit_noise_threshold", "valuechangedup");
        atTop = Sent();
        Send(w, "edit_noise_threshold", "valuechangeddown");
        down = Sent();
        EXPECT_EQ(Text(w, "edit_noise_threshold"), "-31.5dB");
    });
    EXPECT_THAT(atTop, IsEmpty());
    EXPECT_THAT(down, ElementsAre("00 AA 55 05 01 50 BB 00 01 EE"));
}

TEST_F(NoiseGateTest, TheSwitchGoesOutAndTheMainButtonFollows) {
    M().mCurProfile.mNoiseGateOn = 0;
    std::vector<std::string> sent;
    Run([&](CNoiseGateWnd& w, kit::TestDriver& d) {
        EXPECT_FALSE(w.FindControl("slider_drc_gain")->IsEnabled());
        Sent();
        d.Click("btn_noise_gate");
        sent = Sent();
        EXPECT_TRUE(w.FindControl("slider_drc_gain")->IsEnabled());
        EXPECT_TRUE(w.FindControl("edit_noise_threshold")->IsEnabled());
        // The control holds the text key in its ${} form, so this check doesn't depend on the
        // chosen language.
        EXPECT_EQ(Text(w, "btn_noise_gate"), "${btn_noise_gate_on}");
    });
    EXPECT_THAT(sent, ElementsAre("00 AA 55 04 01 4E BB 01 F1"));
    EXPECT_EQ(M().mCurProfile.mNoiseGateOn, 1);
    // The main window has a button of the same name as the dialog's, so it is looked up in the
    // owner and not in the dialog.
    auto* mainBtn = dynamic_cast<CSButtonUI*>(owner->FindControl("btn_noise_gate"));
    ASSERT_NE(mainBtn, nullptr);
    EXPECT_TRUE(mainBtn->IsSelected());
}

class NoiseThresholdTest : public DeviceDialogTest {
protected:
    // Each threshold test starts with eight inputs at -60 dBu; tests that need something else set
    // it before they call Run.
    void SetUp() override {
        DeviceDialogTest::SetUp();
        M().mCurProfile.mInputSource = 4;  // eight inputs
        M().mCurProfile.mInputThreshold = -60;
    }
    void Run(const std::function<void(CNoiseThresholdWnd&, kit::TestDriver&)>& drive) {
        DriveNext(CNoiseThresholdWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
            // The link must know the window while it is open and forget it afterwards, because
            // meter records are delivered through this handle. It is read with load() as it is an
            // atomic.
            EXPECT_EQ(M().mDeviceLink.mNoiseWnd.load(), w.GetHandle());
            drive(dynamic_cast<CNoiseThresholdWnd&>(w), d);
            w.Close(1);
        });
        OpenNoiseThresholdWnd(Owner(), M());
        EXPECT_EQ(M().mDeviceLink.mNoiseWnd.load(), 0u);  // later records are dropped
    }
};

// The range is -80 to -40 dBu, with "off" stored as -81, one below the lowest value. The frame
// carries the number as a signed byte: -40 is D8, -81 is AF. Unlike the noise gate, a step at
// either end is sent again although the value stays.
TEST_F(NoiseThresholdTest, TypedThresholdsAreLimitedAndOffAtTheBottom) {
    // The edit shows and accepts the translated word here, so the rows use the language's own text
    // instead of a fixed "off".
    const std::string off = kit::Language::GetText("off");
    struct Case {
        std::string typed;
        const char* event;
        std::string shown;
        int stored;
        const char* frame;
    } cases[] = {
        {"-100", "return", off, -81, "00 AA 55 04 01 26 BB AF 6B"},
        {"-20", "killfocus", "-40dBu", -40, "00 AA 55 04 01 26 BB D8 42"},
        {"-55dBu", "return", "-55dBu", -55, "00 AA 55 04 01 26 BB C9 51"},
        {off, "valuechangeddown", off, -81, "00 AA 55 04 01 26 BB AF 6B"},  // stays, sent again
        {off, "valuechangedup", "-80dBu", -80, "00 AA 55 04 01 26 BB B0 6A"},
        {"-40dBu", "valuechangedup", "-40dBu", -40, "00 AA 55 04 01 26 BB D8 42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + " " + c.event);
        std::vector<std::string> sent;
        Run([&](CNoiseThresholdWnd& w, kit::TestDriver&) {
            Sent(0x01, 0x27);
            Type(w, "value_edt", c.typed);
            Send(w, "value_edt", c.event);
            // Asks for 0x26 only, which keeps the meter requests (0x27) out of the comparison.
            sent = Sent(0x01, 0x26);
            EXPECT_EQ(Text(w, "value_edt"), c.shown);
        });
        EXPECT_THAT(sent, ElementsAre(c.frame));
        EXPECT_EQ(M().mCurProfile.mInputThreshold, c.stored);
    }
}

// Both the edit and the window could react to the same key. If both did, the value would go from
// -60 to -58 instead of -59.
TEST_F(NoiseThresholdTest, AnArrowKeyStepsOnceWhereverTheFocusIs) {
    for (const bool inEdit : {false, true}) {
        SCOPED_TRACE(inEdit);
        // The pass before left -59 behind, so the start value is set again.
        M().mCurProfile.mInputThreshold = -60;
        Run([&](CNoiseThresholdWnd& w, kit::TestDriver& d) {
            if (inEdit) w.FindControl("value_edt")->SetFocus();
            else w.FindControl("confirm_btn")->SetFocus();
            d.Key(kit::VK_UP);
            d.Pump();
            EXPECT_EQ(Text(w, "value_edt"), "-59dBu");
        });
        EXPECT_EQ(M().mCurProfile.mInputThreshold, -59);
    }
}

TEST_F(NoiseThresholdTest, MetersArePolledEveryHalfSecondAndShowTheReply) {
    sim::Device* dev = sim::Simulator::Find("sim:0");
    ASSERT_NE(dev, nullptr);
    // Set before the window opens, so that the very first poll already reads this value.
    dev->SetSetting(sim::kCmdDsp, 0x27, {0x3C, 0x05}, 0);  // -39.5
    Run([&](CNoiseThresholdWnd& w, kit::TestDriver& d) {
        EXPECT_EQ(w.InputCount(), 8);
        // Places are counted from 0: with eight inputs, prg_group_7 is the last one shown and
        // prg_group_8 the first one hidden.
        EXPECT_FALSE(w.FindControl("prg_group_8")->IsVisible());
        EXPECT_TRUE(w.FindControl("prg_group_7")->IsVisible());
        EXPECT_THAT(Sent(0x01, 0x27), IsEmpty());
        // One millisecond short of the period, nothing may go out; the next millisecond brings
        // exactly one request.
        d.Advance(clock.clock, 499);
        EXPECT_THAT(Sent(0x01, 0x27), IsEmpty());
        d.Advance(clock.clock, 1);
        EXPECT_THAT(Sent(0x01, 0x27), ElementsAre("00 AA 55 05 01 27 66 00 07 66"));
        // The reply reaches the window through its messages, so they must run before the text is
        // read.
        d.Pump();
        EXPECT_EQ(Text(w, "noise_0"), " -39.5");
        // The bar holds whole numbers: -39.5 becomes -39, while the text keeps the half.
        EXPECT_EQ(dynamic_cast<kit::Progress*>(w.FindControl("progress_0"))->GetValue(), -39);
        d.Advance(clock.clock, 500);
        EXPECT_THAT(Sent(0x01, 0x27), ElementsAre("00 AA 55 05 01 27 66 00 07 66"));
    });
}

TEST_F(NoiseThresholdTest, TheWindowNarrowsForFewInputs) {
    int wide = 0, narrow = 0, scale = 100;
    M().mCurProfile.mInputSource = 5;  // twelve inputs
    Run([&](CNoiseThresholdWnd& w, kit::TestDriver&) {
        wide = w.GetPaintManager().GetClientSize().cx;
        // The client size is in scaled pixels, so the scale is needed to compare it with the
        // layout's width of 50 for each place.
        scale = w.GetPaintManager().GetScale();
    });
    M().mCurProfile.mInputSource = 0;  // two inputs: six meter places stay
    Run([&](CNoiseThresholdWnd& w, kit::TestDriver&) {
        narrow = w.GetPaintManager().GetClientSize().cx;
        EXPECT_FALSE(w.FindControl("in_2")->IsVisible());
    });
    // Twelve places less the six that stay leaves six of 50 each: 300 pixels at scale 100, 450 at
    // 150.
    EXPECT_EQ(wide - narrow, 6 * 50 * scale / 100);
}

}  // namespace
}  // namespace dlgtest
