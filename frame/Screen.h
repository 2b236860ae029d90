#pragma once
// Screen survey and the interface DPI. The skin is drawn for the model's design size;
// every window asks ChooseUiDpi for the DPI it hands the kit, chosen from the widest
// screen attached so that the design size fits it.
#include <cstdint>
#include <functional>
#include <vector>

#include "frame/ModelCfg.h"

// (left, top, right, bottom) in physical screen pixels.
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const ScreenRect&) const = default;
};

// The screens as the display system reports them: the primary one and every other one,
// each at its place on the virtual desktop (the primary need not be at the origin).
struct DisplayLayout {
    ScreenRect primary;
    std::vector<ScreenRect> others;
};

// Who reports the screens. The windowed program installs the real survey; without one
// there is a single 1920 x 1080 screen.
using DisplaySurvey = std::function<DisplayLayout()>;
void SetDisplaySurvey(DisplaySurvey survey);

class ScreenInfo {
public:
    // Surveys the screens anew and logs the primary and the virtual screen.
    void Refresh();
    void Refresh(const DisplayLayout& layout);
    // (0, 0, primary width, primary height).
    ScreenRect GetMainScreen() const { return m_MainScreen; }
    ScreenRect GetVirtualScreen() const { return m_VirtualScreen; }
    int GetMonitorCount() const { return mMonitorCount; }
    // Screen i: 0 is the main screen, 1 .. count-1 the others sorted by left then top edge;
    // (-1, -1, -1, -1) past the end of the list.
    ScreenRect GetScreen(int i) const;
    // The strictly widest screen; a tie keeps the earlier one (the main screen first).
    ScreenRect GetWidestScreen() const;

private:
    int mMonitorCount = 1;
    ScreenRect m_MainScreen;
    ScreenRect m_VirtualScreen;
    std::vector<ScreenRect> mOthers;
};

// The DPI for a screen set and design size: one of 64, 77, 96, 120, 144, 192, 288.
std::int32_t ChooseUiDpiFor(const ScreenInfo& screens, const ModelCfg& model);
// The same for the screens attached now and the current model; logs the choice.
std::int32_t ChooseUiDpi();
