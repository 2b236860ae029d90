/*
 * Shows threshold, attack and release of many outputs as a grid, with parameters as rows and
 * outputs as columns, and an on/off box per column. InitDialog binds the controls by names built
 * from row and column, and Notify turns a message back into that pair. Commit, ApplySlider and
 * Step check the pair with Valid, then update controls and Profile and send that one column; Show,
 * Store and Send rely on this check having been made. The on/off boxes take another way, through
 * the manager's SetChCompressor. SetInputs must be called before the dialog runs.
 */
#include "dialogs/CompressorsOnWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Control.h"
#include "kit/Types.h"
#include "kit/controls/Button.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Slider.h"
#include "link/DeviceLink.h"
#include "link/DspEncode.h"
#include "model/Profile.h"

namespace {
// Used both to build control names in InitDialog and to recognise them in RowOf, so these strings
// must match the skin. The four tables share the row index.
const char* const kPart[CCompressorsOnWnd::kRows] = {"threshold", "attack_time", "release_time"};
constexpr int kScale[CCompressorsOnWnd::kRows] = {10, 1, 1};
// In slider units, so with the scales above one step is 0.1 dB, 10 ms or 100 ms.
constexpr int kStep[CCompressorsOnWnd::kRows] = {1, 10, 100};
const char* const kUnit[CCompressorsOnWnd::kRows] = {"dB", "ms", "ms"};

std::string Format(int row, double v) {
    char b[32];
    if (row == 0) std::snprintf(b, sizeof b, "%.1fdB", v);
    else std::snprintf(b, sizeof b, "%dms", static_cast<int>(v));
    return b;
}
// Limits the value before the cast, since converting a double outside the range of int is
// undefined.
int ToSlider(int row, double v) {
    return static_cast<int>(std::clamp(std::trunc(v * kScale[row]), -1e9, 1e9));
}
void FocusAndSelect(kit::Control* c) {
    if (!c) return;
    c->SetFocus();
    if (auto* e = dynamic_cast<kit::Edit*>(c)) e->SetSelAll();
}
}  // namespace

CCompressorsOnWnd::CCompressorsOnWnd() : DialogFrame(SysClosePolicy::CloseDialog) {}

// Keeps plain pointers, so the three objects must outlive the dialog. With a null live Profile the
// controls are still bound, but Valid refuses every edit.
void CCompressorsOnWnd::SetInputs(EqualizerManager* em, Profile* live, DeviceLink* link) {
    m_pEqualizerManager = em;
    m_pLiveProfile = live;
    m_pDeviceLink = link;
}

// Looks for the part anywhere in the name: "slider_attack_time_5" and "edit_attack_time_5" both
// give 1, and "box_enable_3" gives -1.
int CCompressorsOnWnd::RowOf(const std::string& name) {
    for (int r = 0; r < kRows; ++r)
        if (name.find(kPart[r]) != std::string::npos) return r;
    return -1;
}

// The column has two upper limits: kColumns for the control arrays and kEqOutputs for the
// Profile's arrays.
bool CCompressorsOnWnd::Valid(int row, int ch) const {
    return row >= 0 && row < kRows && ch >= 0 && ch < kColumns && ch < kEqOutputs && m_pLiveProfile;
}

void CCompressorsOnWnd::InitDialog() {
    const ModelCfg& m = CurModelCfg();
    char name[48];
    for (int i = 0; i < std::min(m.mMIXER_MAX_OUTPUT_CH, kColumns); ++i) {
        std::snprintf(name, sizeof name, "column_%d", i);
        // Columns past the model's output count are hidden but still bound below.
        if (kit::Control* c = FindControl(name)) c->SetVisible(i < m.mOUT_CHANNEL_NUMBER);
        std::snprintf(name, sizeof name, "box_enable_%d", i);
        mBoxes[i] = FindControl(name);
        if (auto* o = dynamic_cast<kit::Option*>(mBoxes[i]); o && m_pLiveProfile)
            o->Selected(m_pLiveProfile->mChannels[i].compressorOn, false);
        for (int r = 0; r < kRows; ++r) {
            std::snprintf(name, sizeof name, "slider_%s_%d", kPart[r], i);
            mSliders[r][i] = dynamic_cast<kit::Slider*>(FindControl(name));
            std::snprintf(name, sizeof name, "edit_%s_%d", kPart[r], i);
            mEdits[r][i] = FindControl(name);
            // Comes after the lookups, so the controls are bound even where there is no value to
            // show.
            if (!m_pLiveProfile || i >= kEqOutputs) continue;
            const double v = r == 0   ? m_pLiveProfile->mCompThreshold[i]
                             : r == 1 ? m_pLiveProfile->mCompAttack[i]
                                      : m_pLiveProfile->mCompRelease[i];
            if (mEdits[r][i]) mEdits[r][i]->SetText(Format(r, v));
            if (mSliders[r][i]) mSliders[r][i]->SetValue(ToSlider(r, v));
        }
    }
    // Set last on purpose: Notify ignores messages until then, so any raised while the controls
    // are being filled are not taken for user edits and sent.
    mBound = 1;
}

void CCompressorsOnWnd::Show(int row, int ch, double value) {
    if (mEdits[row][ch]) mEdits[row][ch]->SetText(Format(row, value));
}

void CCompressorsOnWnd::Store(int row, int ch, double value) {
    if (row == 0) m_pLiveProfile->mCompThreshold[ch] = static_cast<float>(value);
    else if (row == 1) m_pLiveProfile->mCompAttack[ch] = static_cast<std::int32_t>(value);
    else m_pLiveProfile->mCompRelease[ch] = static_cast<std::int32_t>(value);
}

// Output commands carry source 0, as the read-back and the scene sends do.
void CCompressorsOnWnd::Send(int ch) {
    if (!m_pDeviceLink) return;
    const Profile& p = *m_pLiveProfile;
    Compressor2Entry e;
    // Only threshold, attack and release are filled in from the Profile, so Store has to run
    // before this.
    e.threshold = p.mCompThreshold[ch];
    e.attack = p.mCompAttack[ch];
    // A negative release would turn into a huge number when made unsigned, so it is raised to 0
    // first.
    e.release = static_cast<std::uint32_t>(std::max(p.mCompRelease[ch], 0));
    DebugLog(L"Compressor_Ctrl2: scene(%d), channel(%d), threshold(%g) %d %d, attack(%d), release(%g)\n", p.mSceneNo, ch,
             static_cast<double>(e.threshold), 0, 0, e.attack, static_cast<double>(e.release));
    m_pDeviceLink->Compressor_Ctrl2(p.mSceneNo, 0, ch, ch, std::span<const Compressor2Entry>(&e, 1), false);
}

void CCompressorsOnWnd::Commit(int row, int ch) {
    if (!Valid(row, ch) || !mEdits[row][ch]) return;
    // Reading stops at the unit, so "-20.5dB" gives -20.5; text without a number gives 0. The next
    // line catches "inf" and "nan", which strtod also accepts.
    double v = std::strtod(mEdits[row][ch]->GetText().c_str(), nullptr);
    if (!std::isfinite(v)) v = 0;
    // Limits the value to the slider's range, divided by the row's scale to get dB or ms.
    if (kit::Slider* s = mSliders[row][ch])
        v = std::clamp(v, static_cast<double>(s->GetMinValue()) / kScale[row], static_cast<double>(s->GetMaxValue()) / kScale[row]);
    // Times are whole milliseconds; cutting 12.7 to 12 here gives the log, edit, slider and
    // Profile the same number.
    if (row != 0) v = std::trunc(v);
    DebugLog(L"SetEdit %g %s\n", v, kUnit[row]);
    Show(row, ch, v);
    if (mSliders[row][ch]) mSliders[row][ch]->SetValue(ToSlider(row, v));
    Store(row, ch, v);
    Send(ch);
}

void CCompressorsOnWnd::ApplySlider(int row, int ch) {
    if (!Valid(row, ch) || !mSliders[row][ch]) return;
    const double v = static_cast<double>(mSliders[row][ch]->GetValue()) / kScale[row];
    DebugLog(L"SetSlider %g %s\n", v, kUnit[row]);
    Show(row, ch, v);
    FocusAndSelect(mEdits[row][ch]);
    Store(row, ch, v);
    Send(ch);
}

void CCompressorsOnWnd::Step(int row, int ch, bool up) {
    if (!Valid(row, ch) || !mSliders[row][ch]) return;
    kit::Slider* s = mSliders[row][ch];
    const int cur = s->GetValue();
    // Already at the limit: return without storing or sending the same value again.
    if ((up && cur >= s->GetMaxValue()) || (!up && cur <= s->GetMinValue())) return;
    int next = cur + (up ? kStep[row] : -kStep[row]);
    // Puts the coarse rows on multiples of their step by integer division. Attack at 37 goes up to
    // 47 and is cut to 40; down it goes to 27 and is cut to 20.
    if (kStep[row] != 1) next = next / kStep[row] * kStep[row];
    // Must follow the rounding, which can fall below a minimum that is not a multiple: 12 down
    // with a minimum of 5 becomes 2, then 0, then 5.
    next = std::clamp(next, s->GetMinValue(), s->GetMaxValue());
    s->SetValue(next);
    ApplySlider(row, ch);
}

void CCompressorsOnWnd::MoveFocus(int row, int ch, bool right) {
    // Limits the walk to the columns InitDialog leaves visible, so focus does not land in a hidden
    // one.
    const int n = std::min(CurModelCfg().mOUT_CHANNEL_NUMBER, kColumns);
    if (n <= 0 || row < 0 || row >= kRows) return;
    if (right) {
        // Past the last column the focus goes to column 0 of the next row, and from the last row
        // back to row 0. Left is the mirror image; adding kRows - 1 keeps the remainder from going
        // negative.
        if (++ch >= n) { ch = 0; row = (row + 1) % kRows; }
    } else {
        if (--ch < 0) { ch = n - 1; row = (row + kRows - 1) % kRows; }
    }
    FocusAndSelect(mEdits[row][ch]);
}

void CCompressorsOnWnd::Notify(kit::NotifyMsg& msg) {
    DebugLog(L"Notify %S\n", msg.type);
    if (mBound == 1 && msg.sender) {
        const std::string& name = msg.sender->GetName();
        const std::string& t = msg.type;
        const int row = RowOf(name);
        // The column comes from the control's user data, not its name, so the skin must put the
        // column number there on edits and sliders. atoi gives 0 for text that is not a number.
        const int ch = std::atoi(msg.sender->GetUserData().c_str());
        if (t == "selectchanged" && name.rfind("box_enable_", 0) == 0) {
            DebugLog(L"on %S DUI_MSGTYPE_SELECTCHANGED\n", name);
            char* end = nullptr;
            // The boxes take their column from the digits after the prefix instead; end == digits
            // means there were none.
            const char* digits = name.c_str() + std::strlen("box_enable_");
            const long box = std::strtol(digits, &end, 10);
            if (end != digits && box >= 0 && box < kColumns && box < kEqOutputs && m_pLiveProfile) {
                auto* o = dynamic_cast<kit::Option*>(msg.sender);
                const bool on = o && o->IsSelected();
                m_pLiveProfile->mChannels[box].compressorOn = on;
                if (m_pEqualizerManager) m_pEqualizerManager->SetChCompressor(static_cast<int>(box), on);
            }
        } else if (t == "killfocus" || t == "return") {
            DebugLog(t == "return" ? L"on %S DUI_MSGTYPE_RETURN\n" : L"on %S DUI_MSGTYPE_KILLFOCUS\n", name);
            if (name.rfind("edit_", 0) == 0) Commit(row, ch);
        } else if (t == "valuechanged" || t == "movevaluechanged") {
            DebugLog(t == "valuechanged" ? L"on %S DUI_MSGTYPE_VALUECHANGED\n" : L"on %S DUI_MSGTYPE_VALUECHANGED_MOVE\n", name);
            if (name.rfind("slider_", 0) == 0) ApplySlider(row, ch);
        } else if (t == "valuechangedup" || t == "valuechangeddown") {
            DebugLog(t == "valuechangedup" ? L"on %S DUI_MSGTYPE_VALUECHANGED_UP\n" : L"on %S DUI_MSGTYPE_VALUECHANGED_DOWN\n",
                     name);
            DebugLog(L"SetSliderUp %S\n", name);
            // No test of the name is needed: a control of no row has row -1, which Valid rejects.
            Step(row, ch, t == "valuechangedup");
        } else if (t == "valuechangedright" || t == "valuechangedleft") {
            DebugLog(t == "valuechangedright" ? L"on %S DUI_MSGTYPE_VALUECHANGED_RIGHT\n"
                                              : L"on %S DUI_MSGTYPE_VALUECHANGED_LEFT\n",
                     name);
            MoveFocus(row, ch, t == "valuechangedright");
        }
    }
    DialogFrame::Notify(msg);
}

int OpenCompressorsOnWnd(kit::WindowHandle owner, Profile& live, EqualizerManager& em, DeviceLink* link) {
    CCompressorsOnWnd dlg;
    dlg.SetInputs(&em, &live, link);
    return RunModal(dlg, owner, CCompressorsOnWnd::kWindowName);
}
