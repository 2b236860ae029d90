// The busy window holder: replacing, closing, and forgetting a window that went by itself.
#include "DialogsTestUtil.h"
#include "dialogs/base/LoadingWnd.h"
#include "kit/Application.h"
#include "kit/Messages.h"

namespace dlgtest {
namespace {

class BusyHolderTest : public DialogsTest {
protected:
    BusyWindowHolder holder;
};

// Show blocks in a loop of its own, so the steps nest. The first posted call runs in the first
// window's loop and shows the second; the next runs in the second's loop and queues the last
// behind the first window's close. The last closes the second window, and both Show calls return.
TEST_F(BusyHolderTest, ASecondShowInsideTheFirstsLoopReplacesIt) {
    kit::WindowHandle first = 0, second = 0;
    bool firstGoneDuringSecond = false;
    ASSERT_TRUE(kit::PostCall(Owner(), [&] {
        first = holder.Current();
        ASSERT_TRUE(kit::PostCall(Owner(), [&] {
            second = holder.Current();
            // The first one's close was posted when the second was shown: it comes next.
            ASSERT_TRUE(kit::PostCall(Owner(), [&] {
                firstGoneDuringSecond = kit::WindowFromHandle(first) == nullptr;
                holder.Close();
            }));
        }));
        holder.Show(Owner());
    }));
    holder.Show(Owner());
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_TRUE(firstGoneDuringSecond);
    EXPECT_EQ(holder.Current(), 0u);
    EXPECT_TRUE(kit::FindWindowsByName("loadingwnd").empty());
    // The owner must be usable again after two overlapping busy windows.
    EXPECT_TRUE(owner->IsWindowEnabled());
}

TEST_F(BusyHolderTest, CloseWithNoneShownDoesNothing) {
    holder.Close();
    EXPECT_EQ(holder.Current(), 0u);
    EXPECT_TRUE(owner->IsWindow());
}

TEST_F(BusyHolderTest, AWindowClosedBySystemCloseIsForgotten) {
    // Starts at 1 so that the zero expected below can only come from the holder.
    kit::WindowHandle shown = 0, afterClose = 1;
    DriveNext("loadingwnd", [&](kit::WindowBase& w, kit::TestDriver& d) {
        shown = holder.Current();
        EXPECT_EQ(shown, w.GetHandle());
        d.Key(kit::VK_F4, kit::kModAlt);
        afterClose = holder.Current();
    });
    holder.Show(Owner());
    EXPECT_NE(shown, 0u);
    EXPECT_EQ(afterClose, 0u);
    EXPECT_EQ(holder.Current(), 0u);
    // Closing the busy window with Alt+F4 must not ask the whole application to quit.
    EXPECT_FALSE(kit::IsQuitRequested());
    holder.Close();  // the forgotten handle is not closed again
}

// The code given to Close comes back as the result of ShowLoadingWnd; the window object outlives
// its window, so it can still be queried afterwards.
TEST_F(BusyHolderTest, ShowLoadingWndAnswersTheCloseCode) {
    CLoadingWnd w;
    DriveNext("loadingwnd", [](kit::WindowBase& dlg, kit::TestDriver&) { dlg.Close(1); });
    EXPECT_EQ(ShowLoadingWnd(Owner(), w), 1);
    EXPECT_FALSE(w.IsWindow());
}

}  // namespace
}  // namespace dlgtest
