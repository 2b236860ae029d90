/*
 * Feeds made-up monitor layouts to ScreenInfo and checks which screen is taken as the widest and
 * which UI DPI follows from its size. Most cases call Refresh on a local ScreenInfo and then query
 * it; the last one goes through ChooseUiDpi with an installed survey function and checks the log
 * too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frame/Screen.h"
#include "platform/Clock.h"
#include "tests/frame/LogCapture.h"

using ::testing::ElementsAre;

namespace {

// Rectangles hold left, top, right and bottom, so with the origin at 0,0 the size doubles as the
// right and bottom edges.
DisplayLayout Single(int w, int h) { return {{0, 0, w, h}, {}}; }

TEST(ChooseUiDpi, SingleScreenAgainstTheThresholds) {
    struct Case {
        int w, h, dpi;
    };
    // Design size 1536 x 760; the height decides unless the width is the tighter fit.
    const Case cases[] = {
        {1920, 1080, 120}, {1366, 768, 77}, {3840, 2160, 192}, {7680, 4320, 288},
        {9999, 607, 64},   {9999, 608, 77},  {9999, 759, 77},   {9999, 760, 96},
        {9999, 949, 96},   {9999, 950, 120}, {9999, 1139, 120}, {9999, 1140, 144},
        {9999, 1519, 144}, {9999, 1520, 192}, {9999, 2279, 192}, {9999, 2280, 288},
        {1535, 9999, 77},  {1536, 9999, 96},  {800, 600, 64},    {0, 0, 64},
    };
    for (const Case& c : cases) {
        ScreenInfo s;
        s.Refresh(Single(c.w, c.h));
        EXPECT_EQ(ChooseUiDpiFor(s, gModelCfg[0]), c.dpi) << c.w << " x " << c.h;
    }
}

TEST(ChooseUiDpi, WidestScreenDecides) {
    struct Case {
        const char* what;
        DisplayLayout layout;
        ScreenRect widest;
        int dpi;
    };
    // Width is right minus left, so the screen from -3840 to 0 is 3840 wide. In the tie, the
    // primary's height of 700 gives 77, while the other screen would have given 120.
    const Case cases[] = {
        {"wider second screen to the right", {{0, 0, 1920, 1080}, {{1920, 0, 4480, 1440}}}, {1920, 0, 4480, 1440}, 144},
        {"equal widths keep the primary", {{0, 0, 1920, 700}, {{1920, 0, 3840, 1200}}}, {0, 0, 1920, 700}, 77},
        // The primary is not at the origin and another screen is: that one still counts.
        {"primary off the origin", {{2560, 0, 3926, 768}, {{0, 0, 2560, 1440}}}, {0, 0, 2560, 1440}, 144},
        {"three screens, widest last", {{0, 0, 1366, 768}, {{1366, 0, 3286, 1080}, {-3840, 0, 0, 2160}}},
         {-3840, 0, 0, 2160}, 192},
    };
    for (const Case& c : cases) {
        ScreenInfo s;
        s.Refresh(c.layout);
        EXPECT_EQ(s.GetMonitorCount(), 1 + static_cast<int>(c.layout.others.size())) << c.what;
        EXPECT_EQ(s.GetWidestScreen(), c.widest) << c.what;
        EXPECT_EQ(ChooseUiDpiFor(s, gModelCfg[0]), c.dpi) << c.what;
    }
}

TEST(ChooseUiDpi, ScreensAreListedByLeftThenTopEdge) {
    ScreenInfo s;
    s.Refresh({{0, 0, 1920, 1080}, {{1920, 500, 3000, 1500}, {-800, 0, 0, 600}, {1920, 0, 3000, 500}}});
    // The primary keeps index 0 although another screen lies further left; the sorting applies to
    // the rest.
    EXPECT_EQ(s.GetScreen(0), (ScreenRect{0, 0, 1920, 1080}));
    EXPECT_EQ(s.GetScreen(1), (ScreenRect{-800, 0, 0, 600}));
    EXPECT_EQ(s.GetScreen(2), (ScreenRect{1920, 0, 3000, 500}));
    EXPECT_EQ(s.GetScreen(3), (ScreenRect{1920, 500, 3000, 1500}));
    // An index past the four screens yields a rectangle of -1s.
    EXPECT_EQ(s.GetScreen(5), (ScreenRect{-1, -1, -1, -1}));
    EXPECT_EQ(s.GetVirtualScreen(), (ScreenRect{-800, 0, 3000, 1500}));
}

TEST(ChooseUiDpi, LogsTheSurveyAndTheChoice) {
    platform::ScopedFakeClock clock;
    LogCapture log;
    // Both screens are 1920 wide, and the expected lines show the edges 0 to 1920, not the first
    // rectangle's 1920 to 3840.
    SetDisplaySurvey([] { return DisplayLayout{{1920, 0, 3840, 1080}, {{0, 0, 1920, 1080}}}; });
    EXPECT_EQ(ChooseUiDpi(), 120);
    // The survey is global state, so it is cleared before the test ends; a failed EXPECT above
    // does not skip this.
    SetDisplaySurvey(nullptr);
    // The widest screen's right and bottom edges, as the line has always shown them.
    EXPECT_THAT(log.Lines(), ElementsAre("m_MainScreen (0,0,1920,1080)", "m_VirtualScreen (0,0,3840,1080)",
                                         "screen size 1920 x 1080", "DPI 120"));
}

}  // namespace
