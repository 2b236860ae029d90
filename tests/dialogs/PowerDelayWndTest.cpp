// The power-on and power-off delay dialogs against the simulated device: the values they
// send, the live Profile they edit, clamping and the arrow steps.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "DeviceDialogFixture.h"
#include "dialogs/PowerOffDelayWnd.h"
#include "dialogs/PowerOnDelayWnd.h"
#include "kit/Messages.h"

namespace dlgtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class PowerDelayTest : public DeviceDialogTest {};

TEST_F(PowerDelayTest, PowerOnShowsTheMainWindowsAccAndSendsEachEdit) {
    M().SetAccRelatedAfterDecidedValue(7);  // the main window's ACC control moved
    Sent();
    std::string shownAcc;
    int shownSlider = -1;
    std::vector<std::string> typed, atMax, remOut;
    DriveNext(CPowerOnDelayWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
        shownAcc = Text(w, "edit_acc");
        shownSlider = SliderValue(w, "slider_acc");
        d.Click("edit_acc");
        Type(w, "edit_acc", "5");
        d.Key(kit::VK_RETURN);
        typed = Sent();
        Type(w, "edit_acc", "999.7");  // above the slider: held to its maximum
        d.Key(kit::VK_RETURN);
        Sent();
        d.Key(kit::VK_UP);  // at the maximum: nothing changes, nothing goes out
        atMax = Sent();
        d.Click("edit_remout_delay");  // the ACC edit loses the focus and commits again
        Sent();
        Type(w, "edit_remout_delay", "12");
        d.Key(kit::VK_RETURN);
        d.Key(kit::VK_DOWN);
        remOut = Sent();
        d.Click("confirm_btn");
    });
    EXPECT_EQ(OpenPowerOnDelayWnd(Owner(), M(), nullptr), 1);
    EXPECT_EQ(shownAcc, "7");
    EXPECT_EQ(shownSlider, 7);
    EXPECT_THAT(typed, ElementsAre("00 AA 55 04 03 92 BB 05 A7"));
    EXPECT_THAT(atMax, IsEmpty());
    EXPECT_THAT(remOut, ElementsAre("00 AA 55 04 03 97 BB 0C 9B", "00 AA 55 04 03 97 BB 0B 9C"));
    EXPECT_EQ(M().mCurProfile.mAccDelay, 255);
    // The main window's ACC controls follow.
    EXPECT_EQ(SliderValue(*owner, "slider_acc"), 255);
    EXPECT_EQ(Text(*owner, "edit_acc"), "255");
    EXPECT_EQ(M().mCurProfile.mRemOutDelay, 11);
}

TEST_F(PowerDelayTest, PowerOffClampsTypedValues) {
    const struct {
        const char* typed;
        const char* frame;
        const char* shown;
        int stored;
    } cases[] = {
        {"1500", "00 AA 55 05 03 91 BB 03 E8 C1", "1000 ms", 1000},
        {"-5", "00 AA 55 05 03 91 BB 00 00 AC", "0 ms", 0},
        {"750 ms", "00 AA 55 05 03 91 BB 02 EE BC", "750 ms", 750},
        {"soon", "00 AA 55 05 03 91 BB 00 00 AC", "0 ms", 0},
        {"99999999999999999999", "00 AA 55 05 03 91 BB 03 E8 C1", "1000 ms", 1000},
    };
    for (const auto& c : cases) {
        M().mCurProfile.mPowerOffDelay = 500;
        std::vector<std::string> sent;
        std::string shown;
        DriveNext(CPowerOffDelayWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
            d.Click("value_edt");
            Type(w, "value_edt", c.typed);
            d.Key(kit::VK_RETURN);
            sent = Sent();
            shown = Text(w, "value_edt");
            d.Click("cancel_btn");
        });
        EXPECT_EQ(OpenPowerOffDelayWnd(Owner(), M()), 0) << c.typed;
        EXPECT_THAT(sent, ElementsAre(c.frame)) << c.typed;
        EXPECT_EQ(shown, c.shown) << c.typed;
        EXPECT_EQ(M().mCurProfile.mPowerOffDelay, c.stored) << c.typed;
        Sent();
    }
}

TEST_F(PowerDelayTest, PowerOffStepsOncePerKeyAndResendsAtTheEnd) {
    M().mCurProfile.mPowerOffDelay = 0;
    std::vector<std::string> down, upEditing, upOutside;
    std::string shown;
    DriveNext(CPowerOffDelayWnd::kWindowName, [&](kit::WindowBase& w, kit::TestDriver& d) {
        d.Click("value_edt");
        d.Key(kit::VK_DOWN);  // at 0: the same value again
        down = Sent();
        d.Key(kit::VK_UP);  // while editing: the edit's step only
        upEditing = Sent();
        d.Click("MessageTitle");  // leaves the edit (and commits it once)
        Sent();
        d.Key(kit::VK_UP);  // the window's own step
        upOutside = Sent();
        shown = Text(w, "value_edt");
        d.Click("confirm_btn");
    });
    EXPECT_EQ(OpenPowerOffDelayWnd(Owner(), M()), 1);
    EXPECT_THAT(down, ElementsAre("00 AA 55 05 03 91 BB 00 00 AC"));
    EXPECT_THAT(upEditing, ElementsAre("00 AA 55 05 03 91 BB 00 01 AB"));
    ASSERT_FALSE(upOutside.empty());
    EXPECT_EQ(upOutside.front(), "00 AA 55 05 03 91 BB 00 02 AA");
    EXPECT_EQ(shown, "2 ms");
    EXPECT_EQ(M().mCurProfile.mPowerOffDelay, 2);
}

}  // namespace
}  // namespace dlgtest
