#include <cstdio>

#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "kit/Control.h"
#include "kit/PaintManager.h"
#include "ui/MainWnd.h"
#include "ui/routes/Routes.h"

namespace routes {

// Return in a band edit moves on without committing (the focus loss commits): frequency
// to Q to gain, then the next band's frequency; after the last band the first.
void MoveEqFocusOnReturn(Context& c) {
    DebugLog(L"on eq %S killfocus index %d\n", c.name, c.idx);
    const int bands = c.em.mCurProfile.BandCount(c.em.mCurProfile.mCurChannel);
    const char* next = nullptr;
    int band = c.idx;
    if (c.name.rfind("eq_freq_", 0) == 0) {
        next = "eq_q_%d";
    } else if (c.name.rfind("eq_q_", 0) == 0) {
        next = "eq_gain_%d";
    } else {
        next = "eq_freq_%d";
        band = c.idx + 1 >= bands ? 0 : c.idx + 1;
    }
    char name[32];
    std::snprintf(name, sizeof name, next, band);
    if (kit::Control* target = c.wnd.FindControl(name)) target->SetFocus();
}

void OnWindowSize(Context& c) { c.em.UpdateEqualizer(0); }

}  // namespace routes
