/*
 * Edits the input threshold and shows the levels that the device reports for the current source's
 * inputs. InitDialog fills the controls, enters the window in the link and starts the timer; each
 * tick requests levels, and the reply returns through HandleCustomMessage to the meters. Edit
 * notifications and the arrow keys end in TakeThreshold, which clamps, shows, stores and sends the
 * value. The link's window entry is shared state, so OnFinalMessage takes it back when the window
 * goes.
 */
#include "dialogs/NoiseThresholdWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/Messages.h"
#include "kit/PaintManager.h"
#include "kit/Types.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Slider.h"
#include "link/DeviceLink.h"
#include "link/Messages.h"
#include "link/ReplyRecords.h"
#include "link/DspSubCommands.h"
#include "platform/Post.h"

namespace {
std::string Fmt(const char* format, int v) {
    char b[32];
    std::snprintf(b, sizeof b, format, v);
    return b;
}
void FocusAndSelect(kit::Control* c) {
    if (!c) return;
    c->SetFocus();
    if (auto* e = dynamic_cast<kit::Edit*>(c)) e->SetSelAll();
}
int MinThreshold() { return CurModelCfg().mMIN_NOISE_THRESHOLD; }
}  // namespace

CNoiseThresholdWnd::CNoiseThresholdWnd() : DialogFrame(SysClosePolicy::CloseDialog) {}

DeviceLink* CNoiseThresholdWnd::Link() const { return m_pEqualizerManager ? &m_pEqualizerManager->mDeviceLink : nullptr; }

void CNoiseThresholdWnd::InitDialog() {
    const ModelCfg& m = CurModelCfg();
    mValueEdit = FindControl("value_edt");
    const Profile* p = m_pEqualizerManager ? &m_pEqualizerManager->mCurProfile : nullptr;
    const int threshold = p ? p->mInputThreshold : MinThreshold();
    // A stored value below the model's minimum also reads as off, hence <= here; the Profile
    // itself is not corrected until the next edit.
    if (mValueEdit)
        mValueEdit->SetText(threshold <= MinThreshold() ? kit::Language::GetText("off") : Fmt("%ddBu", threshold));
    mInputCount = p ? std::max(p->SourceInputCount(p->mInputSource), 0) : 0;
    for (int i = 0; i < kMeters; ++i) {
        mMeters[i] = dynamic_cast<kit::Progress*>(FindControl(Fmt("progress_%d", i)));
        if (mMeters[i]) mMeters[i]->SetValue(-100);
        mIns[i] = FindControl(Fmt("in_%d", i));
        mNoise[i] = FindControl(Fmt("noise_%d", i));
        mGroups[i] = FindControl(Fmt("prg_group_%d", i));
        // Controls beyond the source's inputs are hidden: with 4 inputs, in_4 to in_11 and their
        // groups disappear. A source with 12 or more inputs hides none.
        if (i >= mInputCount) {
            if (mIns[i]) mIns[i]->SetVisible(false);
            if (mGroups[i]) mGroups[i]->SetVisible(false);
        }
    }
    if (m.mNOISE_GATE_HAS_TWO_LAYER && mInputCount <= 16)
        if (kit::Control* c = FindControl("progress_bar_array_1")) c->SetVisible(false);
    if (DeviceLink* link = Link()) {
        mHandle = GetHandle();
        link->mNoiseWnd = mHandle;
        // Without an open device no timer is started; OnMeterTimer still checks on each tick,
        // since the device may close later.
        if (link->IsDeviceOpen()) SetTimer(kMeterTimer, kMeterMs);
    }
    // The window is narrowed by the meter groups that are not needed, but room for 6 stays. With 4
    // inputs on a model with 12, n is 6 and most is 12; at scale 150 the width shrinks by 6 * 50 *
    // 150 / 100 = 450 pixels. More inputs than the model's maximum leave the width unchanged.
    const int n = std::max(mInputCount, 6);
    const int most = m.mMAX_INPUT_CHANNEL_NUMBER < 7 ? 6 : m.mMAX_INPUT_CHANNEL_NUMBER;
    const kit::PaintManager& pm = GetPaintManager();
    const kit::Size init = pm.GetInitSize();  // scaled already
    ResizeClient(init.cx - std::max(most - n, 0) * kUnitsPerMeter * pm.GetScale() / 100, init.cy);
    CenterWindow();
}

int CNoiseThresholdWnd::ReadThreshold() const {
    if (!mValueEdit) return MinThreshold();
    const std::string text = mValueEdit->GetText();
    // The word must be caught before the number is read: text without leading digits parses as 0,
    // which TakeThreshold would turn into the highest threshold instead of the lowest.
    if (text == kit::Language::GetText("off")) return MinThreshold();
    // strtol stops at the unit, so "-60dBu" gives -60. The wide clamp keeps the cast to int in
    // range and leaves room for the step that StepThreshold adds.
    return static_cast<int>(std::clamp(std::strtol(text.c_str(), nullptr, 10), -100000L, 100000L));
}

void CNoiseThresholdWnd::TakeThreshold(int v) {
    // std::clamp needs MinThreshold() to be no greater than kMaxThreshold. Stepping up from
    // "-40dBu" gives -39, which is held at -40; stepping down from off stays off.
    v = std::clamp(v, MinThreshold(), kMaxThreshold);
    DebugLog(L"on input threshold edit change to %d dB\n", v);
    if (mValueEdit) mValueEdit->SetText(v == MinThreshold() ? kit::Language::GetText("off") : Fmt("%ddBu", v));
    if (m_pEqualizerManager) m_pEqualizerManager->mCurProfile.mInputThreshold = v;
    if (DeviceLink* link = Link()) link->Input_Ch_Threshold_Ctrl(v, false);
    FocusAndSelect(mValueEdit);
}

void CNoiseThresholdWnd::OnThresholdEdit() { TakeThreshold(ReadThreshold()); }
void CNoiseThresholdWnd::StepThreshold(int step) { TakeThreshold(ReadThreshold() + step); }

void CNoiseThresholdWnd::OnMeterTimer() {
    DebugLog(L"WM_TIMER %d\n", static_cast<int>(kMeterTimer));
    DeviceLink* link = Link();
    // A device that does not answer is asked again only once the last request is out.
    if (mStop || !link || mInputCount <= 0 || !link->IsDeviceOpen() || !link->mQueueIdle) return;
    // The channel range is zero-based and includes both ends, so 6 inputs are asked for as 0 to 5.
    link->Get_Input_Noise(0, mInputCount - 1, false);
}

std::intptr_t CNoiseThresholdWnd::HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                                     platform::Payload* payload, bool& handled) {
    if (msg == kit::WM_TIMER && wParam == kMeterTimer) {
        handled = true;
        OnMeterTimer();
        return 0;
    }
    if (msg == WM_READ_DSP_VALUE && wParam == DSP_INPUT_NOISE) {
        handled = true;
        const auto* rec = platform::PayloadAs<DspNoiseRecord>(payload);
        // A reply without a usable record still counts as handled and leaves the meters as they
        // were.
        if (!rec) return 0;
        const float* v = rec->levels;
        DebugLog(L"input noise value %.1f %.1f %.1f %.1f %.2f %.1f\n", static_cast<double>(v[0]),
                 static_cast<double>(v[1]), static_cast<double>(v[2]), static_cast<double>(v[3]),
                 static_cast<double>(v[4]), static_cast<double>(v[5]));
        // The loop is bounded by the source's inputs, the controls that exist and the values a
        // record can hold, so none of the arrays is read past its end.
        const int last = std::min({mInputCount, kMeters, static_cast<int>(kReplyMaxNoiseInputs)});
        for (int i = 0; i < last; ++i) {
            // levels is indexed by channel number, not counted from first. Channels outside the
            // range that the record covers keep their last display.
            if (i < rec->first || i > rec->last) continue;
            char b[32];
            std::snprintf(b, sizeof b, " %.1f", static_cast<double>(v[i]));
            if (mNoise[i]) mNoise[i]->SetText(b);
            // Converting NaN, infinity or a value outside int to int is undefined, so only finite
            // levels move the meter, and only after the clamp. The text above shows the value as
            // received.
            if (mMeters[i] && std::isfinite(v[i])) mMeters[i]->SetValue(static_cast<int>(std::clamp(v[i], -1000.0f, 1000.0f)));
        }
        return 0;
    }
    // One press steps once: with the focus in the edit, the edit's own notification does.
    if (msg == kit::WM_KEYDOWN && (wParam == kit::VK_UP || wParam == kit::VK_DOWN)) {
        const kit::Control* focus = GetPaintManager().GetFocus();
        if (!(focus && focus == mValueEdit)) {
            StepThreshold(wParam == kit::VK_UP ? 1 : -1);
            // The step has just given the edit the focus, so the key is used up here and cannot
            // step again there.
            handled = true;
            return 0;
        }
    }
    return DialogFrame::HandleCustomMessage(msg, wParam, lParam, payload, handled);
}

void CNoiseThresholdWnd::Stop() {
    // The flag covers a tick that was already on its way when the timer is killed: OnMeterTimer
    // then returns without a request.
    mStop = true;
    KillTimer(kMeterTimer);
}

void CNoiseThresholdWnd::OnFinalMessage() {
    mStop = true;
    // Records still on their way find no window and are dropped.
    if (DeviceLink* link = Link()) {
        // A failed exchange writes the found handle into its first argument, so a local copy is
        // passed. Comparing first leaves the entry alone if it already belongs to another window.
        platform::WindowHandle mine = mHandle;
        link->mNoiseWnd.compare_exchange_strong(mine, 0);
    }
    DialogFrame::OnFinalMessage();
}

void CNoiseThresholdWnd::Notify(kit::NotifyMsg& msg) {
    DebugLog(L"Notify %S\n", msg.type);
    if (msg.sender && kit::EqualsNoCase(msg.sender->GetName(), "value_edt")) {
        const std::string& t = msg.type;
        if (t == "return" || t == "killfocus") OnThresholdEdit();
        else if (t == "valuechangedup") StepThreshold(1);
        else if (t == "valuechangeddown") StepThreshold(-1);
    }
    DialogFrame::Notify(msg);
}

void CNoiseThresholdWnd::OnClick(kit::NotifyMsg& msg) {
    if (msg.sender) Stop();
    DialogFrame::OnClick(msg);
}

int OpenNoiseThresholdWnd(kit::WindowHandle owner, EqualizerManager& em) {
    CNoiseThresholdWnd dlg;
    // The manager must be set before the modal run, because InitDialog takes the Profile and the
    // link from it.
    dlg.SetManager(&em);
    return RunModal(dlg, owner, CNoiseThresholdWnd::kWindowName);
}
