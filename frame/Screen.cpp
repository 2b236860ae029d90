/*
 * Turns the attached screens into one interface DPI. An installed callback, kept behind a lock,
 * reports the layout; ScreenInfo::Refresh reduces it to a main size, a bounding rectangle and a
 * sorted list; ChooseUiDpiFor then compares the widest screen with the model's window size.
 * Refresh must run before the getters, because a new ScreenInfo holds empty rectangles.
 */
#include "frame/Screen.h"

#include <algorithm>
#include <mutex>

#include "frame/DebugLog.h"

namespace {

std::mutex gSurveyLock;
DisplaySurvey gSurvey;

DisplayLayout DefaultLayout() {
    DisplayLayout d;
    d.primary = {0, 0, 1920, 1080};
    return d;
}

}  // namespace

void SetDisplaySurvey(DisplaySurvey survey) {
    std::lock_guard<std::mutex> g(gSurveyLock);
    gSurvey = std::move(survey);
}

void ScreenInfo::Refresh() {
    DisplaySurvey survey;
    {
        // The callback is copied out and called after the lock is released, so a survey that
        // itself calls SetDisplaySurvey does not deadlock.
        std::lock_guard<std::mutex> g(gSurveyLock);
        survey = gSurvey;
    }
    Refresh(survey ? survey() : DefaultLayout());
}

void ScreenInfo::Refresh(const DisplayLayout& layout) {
    // Only the size is kept: a primary at (1920, 0, 3840, 1080) becomes (0, 0, 1920, 1080), while
    // the virtual screen below stays in desktop coordinates.
    m_MainScreen = {0, 0, layout.primary.Width(), layout.primary.Height()};
    DebugLog(L"m_MainScreen (%d,%d,%d,%d)\n", m_MainScreen.left, m_MainScreen.top, m_MainScreen.right,
             m_MainScreen.bottom);
    ScreenRect all = layout.primary;
    for (const ScreenRect& r : layout.others) {
        all.left = std::min(all.left, r.left);
        all.top = std::min(all.top, r.top);
        all.right = std::max(all.right, r.right);
        all.bottom = std::max(all.bottom, r.bottom);
    }
    m_VirtualScreen = all;
    DebugLog(L"m_VirtualScreen (%d,%d,%d,%d)\n", m_VirtualScreen.left, m_VirtualScreen.top, m_VirtualScreen.right,
             m_VirtualScreen.bottom);
    mMonitorCount = 1 + static_cast<int>(layout.others.size());
    // Every screen but the primary, by identity: the primary need not sit at (0, 0) here,
    // and another screen may.
    mOthers = layout.others;
    std::stable_sort(mOthers.begin(), mOthers.end(), [](const ScreenRect& a, const ScreenRect& b) {
        return a.left != b.left ? a.left < b.left : a.top < b.top;
    });
}

ScreenRect ScreenInfo::GetScreen(int i) const {
    // Zero and negative indexes pass both tests by and yield the main screen.
    if (i > 0 && static_cast<std::size_t>(i) > mOthers.size()) return {-1, -1, -1, -1};
    if (i > 0 && i < mMonitorCount) return mOthers[static_cast<std::size_t>(i - 1)];
    return m_MainScreen;
}

ScreenRect ScreenInfo::GetWidestScreen() const {
    ScreenRect best = m_MainScreen;
    for (int i = 0; i < mMonitorCount; ++i) {
        const ScreenRect r = GetScreen(i);
        if (r.Width() > best.Width()) best = r;
    }
    return best;
}

std::int32_t ChooseUiDpiFor(const ScreenInfo& screens, const ModelCfg& model) {
    const ScreenRect r = screens.GetWidestScreen();
    DebugLog(L"screen size %d x %d\n", r.right, r.bottom);
    const float byHeight = static_cast<float>(r.Height()) / static_cast<float>(model.mDEFAULT_WINDOW_HEIGHT);
    const float byWidth = static_cast<float>(r.Width()) / static_cast<float>(model.mDEFAULT_WINDOW_WIDTH);
    // The tighter direction decides: a 1000 x 800 design on a 1920 x 1080 screen gives min(1.35,
    // 1.92) = 1.35, hence 120 DPI.
    const float scale = std::min(byHeight, byWidth);
    std::int32_t dpi;
    if (scale < 0.8) dpi = 64;
    else if (scale < 1.0) dpi = 77;
    else if (scale < 1.25) dpi = 96;
    else if (scale < 1.5) dpi = 120;
    else if (scale < 2.0) dpi = 144;
    else if (scale < 3.0) dpi = 192;
    else dpi = 288;
    DebugLog(L"DPI %d\n", dpi);
    return dpi;
}

std::int32_t ChooseUiDpi() {
    ScreenInfo screens;
    screens.Refresh();
    return ChooseUiDpiFor(screens, CurModelCfg());
}
