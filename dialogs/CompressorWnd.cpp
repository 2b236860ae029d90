/*
 * Edits the compressor of the output that is current in the manager's Profile, with a slider and a
 * text edit kept in step for each parameter. Notify routes control messages: typed text goes to
 * Commit, slider moves to ApplySlider, arrow steps to Step, which moves the slider and hands over
 * to ApplySlider. These paths write the Profile first and call Send last, because Send takes its
 * values from the Profile, not from the controls. The manager must be set before the dialog runs;
 * without it Channel gives -1, the controls show zeros and nothing is stored or sent.
 */
#include "dialogs/CompressorWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "kit/Control.h"
#include "kit/Types.h"
#include "kit/controls/Button.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Slider.h"
#include "link/DeviceLink.h"
#include "ui/controls/SButton.h"
#include "ui/controls/UIEqualizer.h"

namespace {
// One row per parameter. The row index is also the case number in Value and Store and the index
// into mSliders and mEdits, so reordering rows means changing those switches too.
struct Info {
    const char* part;
    int scale;  // slider units per unit
    int step;   // slider units per up/down
    // Chooses decimal or whole-number parsing and text, and also the argument type passed with the
    // two log formats: a double for %.1f, an int for %d. The flag and the format strings must
    // change together.
    bool tenths;
    const char* sliderLog;
    const char* stepLog;
};
constexpr Info kInfo[CCompressorWnd::kParams] = {
    {"noise", 10, 1, true, "set Noise slider to %.1fdB\n", "SetNoiseUp %.1fdB \n"},
    {"ratio", 10, 1, true, "set Ratio slider to %.1f\n", "SetRatioUp %.1f \n"},
    {"attack_time", 1, 10, false, "set AttackTime slider to %dms\n", "SetAttackTimeUp %dms \n"},
    {"release_time", 1, 100, false, "set ReleaseTime slider to %dms\n", "SetReleaseTimeUp %dms \n"},
    {"soft_knee", 10, 1, true, "set SoftKnee slider to %.1fdB\n", "SetSoftKneeUp %.1fdB \n"},
};

// Gives the text shown in the edit. Row 1, the ratio, is a tenths value without a unit, so it is
// picked out first: 4 becomes "4.0", while -12.5 in row 0 becomes "-12.5dB".
std::string Format(int i, double v) {
    char b[32];
    if (i == 1) std::snprintf(b, sizeof b, "%.1f", v);
    else if (kInfo[i].tenths) std::snprintf(b, sizeof b, "%.1fdB", v);
    else std::snprintf(b, sizeof b, "%dms", static_cast<int>(v));
    return b;
}
// The clamp comes before the cast because converting a double outside the range of int is
// undefined.
int ToSlider(int i, double v) { return static_cast<int>(std::clamp(std::trunc(v * kInfo[i].scale), -1e9, 1e9)); }
void FocusAndSelect(kit::Control* c) {
    if (!c) return;
    c->SetFocus();
    if (auto* e = dynamic_cast<kit::Edit*>(c)) e->SetSelAll();
}
// Widens char by char, which is enough because the log formats in kInfo are plain ASCII.
std::wstring Wide(const char* s) { return std::wstring(s, s + std::char_traits<char>::length(s)); }
}  // namespace

CCompressorWnd::CCompressorWnd() : DialogFrame(SysClosePolicy::CloseDialog) {}

kit::Control* CCompressorWnd::CreateControl(std::string_view tag) {
    if (kit::EqualsNoCase(tag, "Curve")) return new UIEqualizer();
    if (kit::EqualsNoCase(tag, "SButton")) return new CSButtonUI();
    return nullptr;
}

int CCompressorWnd::ParamOfEdit(const std::string& name) {
    for (int i = 0; i < kParams; ++i)
        if (kit::EqualsNoCase(name, std::string("edit_") + kInfo[i].part)) return i;
    return -1;
}
int CCompressorWnd::ParamOfSlider(const std::string& name) {
    for (int i = 0; i < kParams; ++i)
        if (kit::EqualsNoCase(name, std::string("slider_") + kInfo[i].part)) return i;
    return -1;
}

// The guard for the per-output arrays: Value, Store, Send and SetBypass index them only after this
// has returned something other than -1.
int CCompressorWnd::Channel() const {
    if (!m_pEqualizerManager) return -1;
    const int ch = m_pEqualizerManager->mCurProfile.mCurChannel;
    return ch >= 0 && ch < kEqOutputs ? ch : -1;
}

double CCompressorWnd::Value(int i) const {
    const int ch = Channel();
    if (ch < 0) return 0;
    const Profile& p = m_pEqualizerManager->mCurProfile;
    switch (i) {
    case 0: return p.mCompThreshold[ch];
    case 1: return p.mCompRatio[ch];
    case 2: return p.mCompAttack[ch];
    case 3: return p.mCompRelease[ch];
    default: return p.mCompKnee[ch];
    }
}

// Changes only the Profile; the caller follows with Send. Attack and release are kept as integers,
// so a fraction is cut off here.
void CCompressorWnd::Store(int i, double v) {
    const int ch = Channel();
    if (ch < 0) return;
    Profile& p = m_pEqualizerManager->mCurProfile;
    switch (i) {
    case 0: p.mCompThreshold[ch] = static_cast<float>(v); break;
    case 1: p.mCompRatio[ch] = static_cast<float>(v); break;
    case 2: p.mCompAttack[ch] = static_cast<std::int32_t>(v); break;
    case 3: p.mCompRelease[ch] = static_cast<std::int32_t>(v); break;
    default: p.mCompKnee[ch] = static_cast<float>(v); break;
    }
}

// Output commands carry source 0, as the read-back and the scene sends do.
void CCompressorWnd::Send() {
    // The whole block goes out even when one parameter changed, so the other values must already
    // be right in the Profile.
    const int ch = Channel();
    if (ch < 0 || !m_pDeviceLink) return;
    const Profile& p = m_pEqualizerManager->mCurProfile;
    m_pDeviceLink->Compressor_Ctrl(p.mSceneNo, 0, ch, p.mCompBypass[ch], p.mCompThreshold[ch], p.mCompRatio[ch],
                                   p.mCompKnee[ch], p.mCompAttack[ch], p.mCompRelease[ch], false);
}

void CCompressorWnd::InitDialog() {
    mBypass = FindControl("btn_bp");
    const int ch = Channel();
    if (auto* o = dynamic_cast<kit::Option*>(mBypass); o && ch >= 0)
        o->Selected(m_pEqualizerManager->mCurProfile.mCompBypass[ch] != 0, false);
    // A control absent from the skin, or a slider name on another kind of control, leaves a null
    // entry; the methods below test for that before use.
    for (int i = 0; i < kParams; ++i) {
        mSliders[i] = dynamic_cast<kit::Slider*>(FindControl(std::string("slider_") + kInfo[i].part));
        mEdits[i] = FindControl(std::string("edit_") + kInfo[i].part);
        const double v = Value(i);
        if (mEdits[i]) mEdits[i]->SetText(Format(i, v));
        if (mSliders[i]) mSliders[i]->SetValue(ToSlider(i, v));
    }
}

// Takes over typed text: parse, limit, write the cleaned value back to edit and slider, store,
// send.
void CCompressorWnd::Commit(int i) {
    if (i < 0 || i >= kParams || !mEdits[i]) return;
    const std::string text = mEdits[i]->GetText();
    // Both parsers stop at the first character that is not part of a number, so the unit may stay
    // in the text: "-12.5dB" gives -12.5 and "150ms" gives 150. Text without a leading number
    // gives 0.
    double v = kInfo[i].tenths ? std::strtod(text.c_str(), nullptr)
                               : static_cast<double>(std::clamp(std::strtol(text.c_str(), nullptr, 10), -1000000000L, 1000000000L));
    // strtod also accepts "inf" and "nan", which must not reach the clamp or the Profile.
    if (!std::isfinite(v)) v = 0;
    // The slider's limits are the parameter's limits, converted from slider units: with a scale of
    // 10, a maximum of 200 allows 20.0. Without a slider the value is not limited.
    if (kit::Slider* s = mSliders[i])
        v = std::clamp(v, static_cast<double>(s->GetMinValue()) / kInfo[i].scale,
                       static_cast<double>(s->GetMaxValue()) / kInfo[i].scale);
    mEdits[i]->SetText(Format(i, v));
    if (mSliders[i]) mSliders[i]->SetValue(ToSlider(i, v));
    Store(i, v);
    Send();
}

void CCompressorWnd::ApplySlider(int i) {
    if (i < 0 || i >= kParams || !mSliders[i]) return;
    // Slider units back to the parameter's own: 125 at scale 10 is 12.5.
    const double v = static_cast<double>(mSliders[i]->GetValue()) / kInfo[i].scale;
    if (kInfo[i].tenths) DebugLog(Wide(kInfo[i].sliderLog).c_str(), v);
    else DebugLog(Wide(kInfo[i].sliderLog).c_str(), static_cast<int>(v));
    if (mEdits[i]) mEdits[i]->SetText(Format(i, v));
    FocusAndSelect(mEdits[i]);
    Store(i, v);
    Send();
}

void CCompressorWnd::Step(int i, bool up) {
    if (i < 0 || i >= kParams || !mSliders[i]) return;
    kit::Slider* s = mSliders[i];
    const double v = Value(i);
    // Logs the stored value as it was before the step.
    if (kInfo[i].tenths) DebugLog(Wide(kInfo[i].stepLog).c_str(), v);
    else DebugLog(Wide(kInfo[i].stepLog).c_str(), static_cast<int>(v));
    const int cur = s->GetValue();
    // At the end of the range nothing is stored or sent again.
    if ((up && cur >= s->GetMaxValue()) || (!up && cur <= s->GetMinValue())) return;
    // The clamp shortens a last step that would overshoot: release at 950 with a maximum of 1000
    // goes to 1000, not 1050.
    s->SetValue(std::clamp(cur + (up ? kInfo[i].step : -kInfo[i].step), s->GetMinValue(), s->GetMaxValue()));
    ApplySlider(i);
}

void CCompressorWnd::SetBypass() {
    const int ch = Channel();
    auto* o = dynamic_cast<kit::Option*>(mBypass);
    if (ch < 0 || !o) return;
    // Reads the state the option already has when its selectchanged message arrives; nothing is
    // toggled here.
    const int on = o->IsSelected() ? 1 : 0;
    DebugLog(L"Bypass seleted %d\n", on);
    m_pEqualizerManager->mCurProfile.mCompBypass[ch] = on;
    Send();
}

void CCompressorWnd::Notify(kit::NotifyMsg& msg) {
    DebugLog(L"Notify %S\n", msg.type);
    if (msg.sender) {
        const std::string& name = msg.sender->GetName();
        const std::string& t = msg.type;
        if (t == "click" && kit::EqualsNoCase(name, "minbtn")) {
            // Handled completely here: the return keeps this click from DialogFrame::Notify, which
            // gets the other messages.
            Minimize();
            return;
        }
        const int e = ParamOfEdit(name);
        if (t == "selectchanged" && kit::EqualsNoCase(name, "btn_bp")) {
            SetBypass();
        } else if ((t == "killfocus" || t == "return") && e >= 0) {
            if (t == "return") DebugLog(L"on edit %S DUI_MSGTYPE_RETURN\n", name);
            Commit(e);
        } else if (t == "valuechanged" || t == "movevaluechanged") {
            if (const int s = ParamOfSlider(name); s >= 0) {
                DebugLog(L"on silder %S valuechanged\n", name);
                ApplySlider(s);
            }
        } else if ((t == "valuechangedup" || t == "valuechangeddown") && e >= 0) {
            DebugLog(t == "valuechangedup" ? L"on edit %S DUI_MSGTYPE_VALUECHANGED_UP\n"
                                           : L"on edit %S DUI_MSGTYPE_VALUECHANGED_DOWN\n",
                     name);
            Step(e, t == "valuechangedup");
        } else if ((t == "valuechangedright" || t == "valuechangedleft") && e >= 0) {
            const bool right = t == "valuechangedright";
            DebugLog(right ? L"on edit %S DUI_MSGTYPE_VALUECHANGED_RIGHT\n" : L"on edit %S DUI_MSGTYPE_VALUECHANGED_LEFT\n",
                     name);
            // Moves through the edits in kInfo order and wraps at both ends. Left adds kParams - 1
            // instead of subtracting 1, so the remainder is never negative: from 0 it is (0 + 4) %
            // 5 = 4, and right from 4 gives 0.
            FocusAndSelect(mEdits[(e + (right ? 1 : kParams - 1)) % kParams]);
        }
    }
    DialogFrame::Notify(msg);
}

// A null link still lets the dialog edit the Profile; Send then returns without doing anything.
int OpenCompressorWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link) {
    CCompressorWnd dlg;
    dlg.SetManager(&em, link);
    return RunModal(dlg, owner, CCompressorWnd::kWindowName);
}
