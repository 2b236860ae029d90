// The custom EQ (bands 11.. of the current output, by row and by dragged point, typed
// frequencies, steps on the logarithmic grid, on/off) against the simulated device.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "DeviceDialogFixture.h"
#include "dialogs/CustomEqWnd.h"
#include "kit/Control.h"
#include "model/Profile.h"
#include "ui/controls/UIEqualizer.h"

namespace dlgtest {
namespace {

using ::testing::ElementsAre;

// Raises the event on the window directly; a control that isn't found fails the test before Notify
// is reached.
void Send(kit::WindowBase& w, const std::string& control, const char* type) {
    kit::NotifyMsg msg;
    msg.type = type;
    msg.sender = w.FindControl(control);
    ASSERT_NE(msg.sender, nullptr) << control;
    w.Notify(msg);
}

// Row 3 of the window is band 14 of the output, 11 + 3. The row edit, switching the band back on
// and the curve drag must all produce this same command.
constexpr const char* kBand14At6dB = "00 AA 55 0D 01 06 BB 00 00 02 0E 03 E8 05 50 18 00 C9";

class CustomEqTest : public DeviceDialogTest {
protected:
    void SetUp() override {
        DeviceDialogTest::SetUp();
        // The window edits the current channel, so this number has to match the one in Bands().
        M().mCurProfile.mCurChannel = 2;
        Bands()[3] = EqBand(0.0f, 5.8f, 1000, true, 0);
    }
    // Points into the live profile, past the first eleven bands, so writes through it change what
    // the window works on.
    EqBand* Bands() { return M().mCurProfile.ChannelBands(2) + 11; }
    void Run(const std::function<void(CCustomEqWnd&, kit::TestDriver&)>& drive) {
        DriveNext(CCustomEqWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
            drive(dynamic_cast<CCustomEqWnd&>(w), d);
            w.Close(1);
        });
        OpenCustomEqWnd(Owner(), M(), &M().mDeviceLink);
    }
};

TEST_F(CustomEqTest, ARowAndItsPointSendTheSameBand) {
    std::vector<std::string> typed, dragged, off, on;
    Run([&](CCustomEqWnd& w, kit::TestDriver&) {
        Sent();
        Type(w, "eq_gain_3", "6");
        Send(w, "eq_gain_3", "killfocus");
        typed = Sent();
        EXPECT_EQ(SliderValue(w, "eq_slider_3"), 60);
        // Each call toggles the band. Off shows and sends a gain of 0 but keeps the 6 dB, which
        // the second call brings back.
        w.OnEqEnable(3);
        off = Sent();
        EXPECT_EQ(Text(w, "eq_gain_3"), "0.0");
        w.OnEqEnable(3);
        on = Sent();
        EXPECT_EQ(Text(w, "eq_gain_3"), "6.0");
        // The same band moved on the curve: back to 0 dB, then up again.
        auto* curve = dynamic_cast<UIEqualizer*>(w.FindControl("equalizer"));
        ASSERT_NE(curve, nullptr);
        // The gain is put back in the profile, so that the drag to 6 dB is a real change.
        Bands()[3].gain = 0.0f;
        EqBand pts[20];
        for (int i = 0; i < 20; ++i) pts[i] = Bands()[i];
        pts[3].gain = 6.0f;
        curve->SetEqPoints(pts, 20, 3);
        // Moving the point on the curve and then calling the handler stands for a mouse drag.
        w.OnPointDragged(3);
        dragged = Sent();
    });
    EXPECT_THAT(typed, ElementsAre(kBand14At6dB));
    EXPECT_THAT(off, ElementsAre("00 AA 55 0D 01 06 BB 00 00 02 0E 03 E8 05 50 12 00 CF"));
    EXPECT_THAT(on, ElementsAre(kBand14At6dB));
    EXPECT_THAT(dragged, ElementsAre(kBand14At6dB));
}

// K or k takes the place of the decimal point: 2K5 is 2 * 1000 + 500. The entries 5 and 30000 are
// refused, not limited, so the old 1000 stays.
TEST_F(CustomEqTest, TypedFrequencies) {
    struct Case {
        const char* typed;
        int stored;
    } cases[] = {{"2K5", 2500}, {"1k2", 1200}, {"10K", 10000}, {"5", 1000}, {"30000", 1000}, {"800", 800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts at 1000 again; otherwise the refused entries would show the 10000 of
        // the case before them.
        Bands()[3] = EqBand(0.0f, 5.8f, 1000, true, 0);
        Run([&](CCustomEqWnd& w, kit::TestDriver&) {
            Type(w, "eq_freq_3", c.typed);
            Send(w, "eq_freq_3", "killfocus");
            EXPECT_EQ(Text(w, "eq_freq_3"), std::to_string(c.stored));
        });
        EXPECT_EQ(Bands()[3].freq, c.stored);
    }
}

// The expected values fit a grid of 100 steps from 20 to 20000, each a factor of 10^0.03. Step 56
// is 957 and step 57 is 1026, so 1000 lies between them and moves to the nearer side of its
// direction. At both ends the value stays.
TEST(StepLogFrequency, OnTheGrid) {
    struct Case {
        int f;
        bool up;
        int next;
    } cases[] = {{20, true, 21}, {20, false, 20}, {20000, true, 20000}, {1000, true, 1026}, {1000, false, 957}};
    for (const Case& c : cases) EXPECT_EQ(StepLogFrequency(c.f, c.up), c.next) << c.f << " " << c.up;
}

// Row 19 is the last of the twenty, so moving right from its gain wraps to the start of the table.
TEST_F(CustomEqTest, GainEditRightOfTheLastBandGoesToTheFirstFrequency) {
    Run([&](CCustomEqWnd& w, kit::TestDriver&) {
        Send(w, "eq_gain_19", "valuechangedright");
        kit::Control* f = w.GetPaintManager().GetFocus();
        EXPECT_EQ(f ? f->GetName() : "", "eq_freq_0");
    });
}

}  // namespace
}  // namespace dlgtest
