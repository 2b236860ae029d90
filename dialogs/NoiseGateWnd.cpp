/*
 * Turns the gate's switch, sliders and dB edits into one integer index per value, then spreads
 * that index to the controls, the live Profile and the device link. Slider moves, typed text and
 * arrow steps all end in TakeThreshold or TakeDrc, which limit the index and derive the dB value
 * from it, so the places that show or store it agree. The switch takes its own path through
 * ToggleGate and also enables or disables the four value controls. SetInputs has to run before
 * InitDialog, which looks up the controls and fills them; a control that is not found stays null
 * and is skipped.
 */
#include "dialogs/NoiseGateWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "kit/Control.h"
#include "kit/Types.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Slider.h"
#include "link/DeviceLink.h"
#include "ui/controls/SButton.h"
#include "ui/controls/UIEqualizer.h"

namespace noisegate {
int ThresholdIndex(double db) {
    if (!std::isfinite(db)) return 0;
    return static_cast<int>(std::clamp(std::lround((db + 76.5) / 1.5), 0L, static_cast<long>(kThresholdMax)));
}
// Truncates toward zero before the offset is added: -3.7 becomes -3 and index 29, 3.9 becomes 3
// and index 35. The inner clamp keeps the cast to long within range for huge typed numbers.
int DrcIndex(double db) {
    if (!std::isfinite(db)) return 0;
    return static_cast<int>(std::clamp(static_cast<long>(std::trunc(std::clamp(db, -1e6, 1e6))) + 32, 0L,
                                       static_cast<long>(kDrcMax)));
}
}  // namespace noisegate

namespace {
// The unit follows the number directly, so ReadDb can parse the same text back: strtod stops at
// the "d".
std::string Db(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1fdB", static_cast<double>(v));
    return b;
}
// The slider's own range where it has one, the scale's otherwise.
int Limit(int index, const kit::Slider* s, int max) {
    // std::clamp needs lo <= hi, so a slider's range has to overlap 0..max.
    const int lo = s ? std::max(s->GetMinValue(), 0) : 0;
    const int hi = s ? std::min(s->GetMaxValue(), max) : max;
    return std::clamp(index, lo, hi);
}
void FocusAndSelect(kit::Control* c) {
    if (!c) return;
    c->SetFocus();
    if (auto* e = dynamic_cast<kit::Edit*>(c)) e->SetSelAll();
}
// Text without a leading number reads as 0.0. An emptied threshold edit therefore commits as index
// 51 limited to 31, -30 dB, and an emptied gain edit as index 32, 0 dB.
double ReadDb(const kit::Control* c) { return c ? std::strtod(c->GetText().c_str(), nullptr) : 0.0; }
}  // namespace

CNoiseGateWnd::CNoiseGateWnd() : DialogFrame(SysClosePolicy::CloseDialog) {}

// The button must be created as CSButtonUI here, since ShowNoiseGateState and ToggleGate cast to
// that type to set and read its selected state.
kit::Control* CNoiseGateWnd::CreateControl(std::string_view tag) {
    if (kit::EqualsNoCase(tag, "Curve")) return new UIEqualizer();
    if (kit::EqualsNoCase(tag, "SButton")) return new CSButtonUI();
    return nullptr;
}

// The Profile is copied, but the two pointers are only borrowed and must outlive the dialog.
void CNoiseGateWnd::SetInputs(EqualizerManager* em, DeviceLink* link, const Profile& copy) {
    m_pEqualizerManager = em;
    m_pDeviceLink = link;
    mProfile = copy;
}

void CNoiseGateWnd::InitDialog() {
    mGateBtn = FindControl("btn_noise_gate");
    mThresholdSlider = dynamic_cast<kit::Slider*>(FindControl("slider_noise_threshold"));
    mDrcSlider = dynamic_cast<kit::Slider*>(FindControl("slider_drc_gain"));
    mThresholdEdit = FindControl("edit_noise_threshold");
    mDrcEdit = FindControl("edit_drc_gain");
    // The levels come from the live Profile when there is a controller, while the switch state
    // comes from the copy.
    const Profile* live = m_pEqualizerManager ? &m_pEqualizerManager->mCurProfile : &mProfile;
    ShowNoiseGateState(mProfile.mNoiseGateOn != 0);
    // The edit shows the stored value as it is, while the slider takes the nearest step: a stored
    // -50.0 reads "-50.0dB" beside a slider at index 18.
    if (mThresholdEdit) mThresholdEdit->SetText(Db(live->mNoiseGateThreshold));
    if (mThresholdSlider)
        mThresholdSlider->SetValue(Limit(noisegate::ThresholdIndex(live->mNoiseGateThreshold), mThresholdSlider,
                                         noisegate::kThresholdMax));
    if (mDrcEdit) mDrcEdit->SetText(Db(live->mNoiseGateDrcGain));
    if (mDrcSlider) mDrcSlider->SetValue(Limit(noisegate::DrcIndex(live->mNoiseGateDrcGain), mDrcSlider, noisegate::kDrcMax));
    EnableControls(mProfile.mNoiseGateOn != 0);
}

void CNoiseGateWnd::ShowNoiseGateState(bool on) {
    auto* b = dynamic_cast<CSButtonUI*>(mGateBtn);
    if (!mGateBtn) return;
    mGateBtn->SetText(on ? "${btn_noise_gate_on}" : "${btn_noise_gate_off}");
    if (b) b->SetSelected(on);
    mGateBtn->SetTextColor(on ? kit::Color{0xFFFFFFFFu} : kit::Color{0xFFFF0000u});
}

void CNoiseGateWnd::EnableControls(bool on) {
    for (kit::Control* c : {static_cast<kit::Control*>(mThresholdSlider), static_cast<kit::Control*>(mDrcSlider),
                            mThresholdEdit, mDrcEdit})
        if (c) c->SetEnabled(on);
}

void CNoiseGateWnd::ToggleGate() {
    auto* b = dynamic_cast<CSButtonUI*>(mGateBtn);
    // The button's selected state is the only record of the switch used here, so
    // ShowNoiseGateState below must update it for the next click to go the other way.
    const bool on = !(b && b->IsSelected());
    if (m_pEqualizerManager) {
        m_pEqualizerManager->SetNoiseGate(on);
        // The main window's switch shows the same state.
        m_pEqualizerManager->SetNoiseGateButton(on);
    }
    ShowNoiseGateState(on);
    EnableControls(on);
}

// Shared end of the slider, edit and step paths. The dB value is recomputed from the limited
// index, so a typed -50 is rewritten as -49.5dB. The slider is set only when it differs, which
// leaves it alone when it was the origin of the change.
void CNoiseGateWnd::TakeThreshold(int index, bool focusEdit) {
    index = Limit(index, mThresholdSlider, noisegate::kThresholdMax);
    const float db = noisegate::ThresholdDb(index);
    if (mThresholdSlider && mThresholdSlider->GetValue() != index) mThresholdSlider->SetValue(index);
    if (mThresholdEdit) {
        mThresholdEdit->SetText(Db(db));
        if (focusEdit) FocusAndSelect(mThresholdEdit);
    }
    if (m_pEqualizerManager) m_pEqualizerManager->mCurProfile.mNoiseGateThreshold = db;
    // The device counts the threshold downward: index 18 goes out as 13, and the top index 31 as
    // 0.
    if (m_pDeviceLink) m_pDeviceLink->Noise_Gate_Threshold_Ctrl(noisegate::kThresholdMax - index, false);
}

void CNoiseGateWnd::TakeDrc(int index, bool focusEdit) {
    index = Limit(index, mDrcSlider, noisegate::kDrcMax);
    const float db = noisegate::DrcDb(index);
    if (mDrcSlider && mDrcSlider->GetValue() != index) mDrcSlider->SetValue(index);
    if (mDrcEdit) {
        mDrcEdit->SetText(Db(db));
        if (focusEdit) FocusAndSelect(mDrcEdit);
    }
    if (m_pEqualizerManager) m_pEqualizerManager->mCurProfile.mNoiseGateDrcGain = db;
    // Unlike the threshold, the gain index goes out unreversed: 0 dB is sent as 32.
    if (m_pDeviceLink) m_pDeviceLink->Noise_Gate_Drc_Gain_Ctrl(index, false);
}

void CNoiseGateWnd::OnThresholdSlider() {
    if (!mThresholdSlider) return;
    const int index = mThresholdSlider->GetValue();
    DebugLog(L"set Noise threshold slider to %.1fdB (%g)\n", static_cast<double>(noisegate::ThresholdDb(index)),
             static_cast<double>(index));
    TakeThreshold(index, true);
}

void CNoiseGateWnd::OnDrcSlider() {
    if (!mDrcSlider) return;
    const int index = mDrcSlider->GetValue();
    DebugLog(L"set noise gate DrcGain slider to %.1fdB(%g)\n", static_cast<double>(noisegate::DrcDb(index)),
             static_cast<double>(index));
    TakeDrc(index, true);
}

// Leaving the threshold edit keeps the focus where the user moved it.
void CNoiseGateWnd::CommitThreshold() { TakeThreshold(noisegate::ThresholdIndex(ReadDb(mThresholdEdit)), false); }
void CNoiseGateWnd::CommitDrc() { TakeDrc(noisegate::DrcIndex(ReadDb(mDrcEdit)), false); }

void CNoiseGateWnd::StepThreshold(bool up) {
    // The slider position is the base of the step when there is one, so text typed but not yet
    // committed is replaced by the stepped value.
    const int cur = mThresholdSlider ? mThresholdSlider->GetValue()
                                     : noisegate::ThresholdIndex(ReadDb(mThresholdEdit));
    DebugLog(up ? L"SetNoiseThresholdUp %.1fdB \n" : L"SetNoiseThresholdDown %.1fdB \n",
             static_cast<double>(noisegate::ThresholdDb(cur)));
    const int next = Limit(cur + (up ? 1 : -1), mThresholdSlider, noisegate::kThresholdMax);
    // At either end of the range the step is dropped: nothing is sent and the edit keeps its text
    // and focus.
    if (next == cur) return;
    TakeThreshold(next, true);
}

void CNoiseGateWnd::StepDrc(bool up) {
    const int cur = mDrcSlider ? mDrcSlider->GetValue() : noisegate::DrcIndex(ReadDb(mDrcEdit));
    DebugLog(up ? L"SetDrcGainUp %.1fdB \n" : L"SetDrcGainDown %.1fdB \n", static_cast<double>(noisegate::DrcDb(cur)));
    const int next = Limit(cur + (up ? 1 : -1), mDrcSlider, noisegate::kDrcMax);
    if (next == cur) return;
    TakeDrc(next, true);
}

void CNoiseGateWnd::Notify(kit::NotifyMsg& msg) {
    DebugLog(L"Notify %S\n", msg.type);
    if (msg.sender) {
        const std::string& name = msg.sender->GetName();
        const std::string& t = msg.type;
        const bool threshold = kit::EqualsNoCase(name, "edit_noise_threshold");
        const bool drc = kit::EqualsNoCase(name, "edit_drc_gain");
        // Minimizing returns at once; the other messages, handled or not, go on to the base class
        // at the end.
        if (t == "click" && kit::EqualsNoCase(name, "minbtn")) {
            Minimize();
            return;
        }
        if (t == "click" && kit::EqualsNoCase(name, "btn_noise_gate")) {
            ToggleGate();
        } else if (t == "valuechanged" || t == "movevaluechanged") {
            if (kit::EqualsNoCase(name, "slider_noise_threshold")) OnThresholdSlider();
            else if (kit::EqualsNoCase(name, "slider_drc_gain")) OnDrcSlider();
        } else if ((t == "return" || t == "killfocus") && (threshold || drc)) {
            if (threshold) CommitThreshold();
            else CommitDrc();
        } else if ((t == "valuechangedup" || t == "valuechangeddown") && (threshold || drc)) {
            if (threshold) StepThreshold(t == "valuechangedup");
            else StepDrc(t == "valuechangedup");
        } else if ((t == "valuechangedleft" || t == "valuechangedright") && (threshold || drc)) {
            // With just two edits, left and right do the same thing: the focus moves to the other
            // one.
            FocusAndSelect(threshold ? mDrcEdit : mThresholdEdit);
        }
    }
    DialogFrame::Notify(msg);
}

void CNoiseGateWnd::OnClick(kit::NotifyMsg& msg) { DialogFrame::OnClick(msg); }

// The dialog lives on this stack frame and holds pointers to em and link, so both must stay valid
// until RunModal returns.
int OpenNoiseGateWnd(kit::WindowHandle owner, EqualizerManager& em, const Profile& copy, DeviceLink* link) {
    CNoiseGateWnd dlg;
    dlg.SetInputs(&em, link, copy);
    return RunModal(dlg, owner, CNoiseGateWnd::kWindowName);
}
