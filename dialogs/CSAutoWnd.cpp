/*
 * Runs a dialog that edits a CsAutoBlock of switches, levels and four combo choices, and sends the
 * device the whole block after each accepted change. InitDialog binds the controls by name, fills
 * them from the block and sets mBound last. From then on Notify turns control messages into block
 * updates. Level edits go through ApplySlider or CommitEdit, which keep slider, edit box and block
 * in step, and both end in Send. The device link must be set before the window runs, since Send
 * does nothing without one.
 */
#include "dialogs/CSAutoWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "controller/EqualizerManager.h"
#include "dialogs/base/MsgWnd.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Control.h"
#include "kit/PaintManager.h"
#include "kit/Types.h"
#include "kit/controls/Button.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Slider.h"
#include "link/DeviceLink.h"

namespace {

// The order mode, front, surround, subwoofer is shared with the choice arrays in InitDialog and
// RestoreCSAuto and the byte pointers in Notify. Change them together, or a combo writes another
// one's field.
constexpr const char* kComboNames[4] = {"combo_mode", "combo_front", "combo_surround", "combo_subwoofer"};
constexpr const char* kComboLog[4] = {"mode", "front", "surround", "subwoofer"};

std::string Level3(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// Slider units are hundredths of a level; halves round away from zero.
int ToSlider(double level) { return static_cast<int>(std::lround(std::clamp(level * 100.0, -1e9, 1e9))); }

// The size test comes first so that a name shorter than the prefix is refused. Case is ignored
// here, while Notify compares message types exactly.
bool StartsWith(const std::string& name, std::string_view prefix) {
    return name.size() >= prefix.size() && kit::EqualsNoCase(std::string_view(name).substr(0, prefix.size()), prefix);
}

// The sender's user data as an index below `count`, or -1: the block has room for
// exactly eleven options and nine levels, so any other number from a layout is ignored.
int IndexOf(const kit::Control* c, int count) {
    // Only leading digits count, so "7" and "7x" both give 7. Empty text, text without a number,
    // negatives and values from `count` up give -1, and an overflowing number saturates and fails
    // the range test too.
    if (!c) return -1;
    const std::string& data = c->GetUserData();
    char* end = nullptr;
    const long k = std::strtol(data.c_str(), &end, 10);
    if (data.empty() || end == data.c_str() || k < 0 || k >= count) return -1;
    return static_cast<int>(k);
}

// The cast yields null for a missing control or one of another type, so a layout may leave options
// out.
void SetOption(kit::Control* c, bool on) {
    if (auto* o = dynamic_cast<kit::Option*>(c)) o->Selected(on, false);
}

bool IsOptionOn(kit::Control* c) {
    auto* o = dynamic_cast<kit::Option*>(c);
    return o && o->IsSelected();
}

}  // namespace

CSAutoWnd::CSAutoWnd(CsAutoBlock& block, Profile& liveProfile)
    : DialogFrame(SysClosePolicy::CloseDialog), mBlock(block), m_pLiveProfile(liveProfile) {}

// Never below 6, the rows the layout is drawn for, so the height growth in InitDialog cannot be
// negative: 4 inputs give 6 rows, 10 give 10.
int CSAutoWnd::Rows(const Profile& profile) {
    return std::max(profile.SourceInputCount(profile.mInputSource), 6);
}

void CSAutoWnd::InitDialog() {
    // Only stored here; the scene reaches the device with the next Send.
    mBlock.scene = static_cast<std::uint8_t>(m_pLiveProfile.mSceneNo);
    char name[32];
    for (int k = 0; k < CsAutoBlock::kSwitches; ++k) {
        std::snprintf(name, sizeof name, "btn_auto_%d", k);
        mOptions[k] = FindControl(name);
        SetOption(mOptions[k], mBlock.switches[k] != 0);
    }
    for (int k = 0; k < CsAutoBlock::kLevels; ++k) {
        std::snprintf(name, sizeof name, "slider_auto_%d", k);
        mSliders[k] = dynamic_cast<kit::Slider*>(FindControl(name));
        std::snprintf(name, sizeof name, "edit_auto_%d", k);
        mEdits[k] = FindControl(name);
        ShowLevel(k, mBlock.levels[k]);
    }
    const std::uint8_t choice[4] = {mBlock.mode, mBlock.front, mBlock.surround, mBlock.subwoofer};
    for (int i = 0; i < 4; ++i) {
        mCombos[i] = dynamic_cast<kit::Combo*>(FindControl(kComboNames[i]));
        // Unbound still: the "itemselect" this sends passes by unhandled.
        if (mCombos[i]) mCombos[i]->SelectItem(choice[i]);
    }
    // The layout is drawn for 8 outputs and 6 input rows; its initial size is scaled
    // already, the growth is scaled here once.
    const kit::PaintManager& pm = GetPaintManager();
    const kit::Size init = pm.GetInitSize();
    const int scale = pm.GetScale();
    const int outputs = CurModelCfg().mOUT_CHANNEL_NUMBER;
    // Multiplying before dividing keeps the integer scaling from losing the fraction early. With
    // 10 outputs at scale 125 the window grows by 2 * kWidthPerOutput * 125 / 100; with 8 or fewer
    // it keeps its width.
    const int width = init.cx + std::max(outputs - 8, 0) * kWidthPerOutput * scale / 100;
    const int height = init.cy + (Rows(m_pLiveProfile) - 6) * kHeightPerRow * scale / 100;
    ResizeClient(width, height);
    // Must stay last: Notify ignores control messages until this is set, so filling the controls
    // neither changes the block nor sends it.
    mBound = 1;
}

// Display only; the block is left alone. The edit shows three decimals but the slider holds
// hundredths, so 0.125 reads "0.125" beside a slider at 13.
void CSAutoWnd::ShowLevel(int k, double level) {
    if (mEdits[k]) mEdits[k]->SetText(Level3(level));
    if (mSliders[k]) mSliders[k]->SetValue(ToSlider(level));
}

void CSAutoWnd::Send() {
    if (m_pDeviceLink) m_pDeviceLink->CS_Auto_Ctrl(mBlock, false);
}

void CSAutoWnd::Notify(kit::NotifyMsg& msg) {
    DebugLog(L"Notify %S\n", msg.type);
    if (mBound && msg.sender) {
        const std::string& name = msg.sender->GetName();
        const std::string& t = msg.type;
        if (t == "selectchanged" && StartsWith(name, "btn_auto_")) {
            DebugLog(L"on option %S DUI_MSGTYPE_SELECTCHANGED index %S\n", name, msg.sender->GetUserData());
            const int k = IndexOf(msg.sender, CsAutoBlock::kSwitches);
            if (k >= 0) {
                // The new state is read from the control, as the message is only used to find the
                // sender.
                mBlock.switches[k] = IsOptionOn(msg.sender) ? 1 : 0;
                DebugLog(L"cs auto %d seleted %d\n", k, mBlock.switches[k]);
                Send();
            }
        } else if ((t == "valuechanged" || t == "movevaluechanged") && StartsWith(name, "slider_auto_")) {
            const int k = IndexOf(msg.sender, CsAutoBlock::kLevels);
            DebugLog(L"on cs auto silder %S valuechanged index %d\n", name, k);
            if (k >= 0) ApplySlider(k);
        } else if (StartsWith(name, "edit_auto_")) {
            const int k = IndexOf(msg.sender, CsAutoBlock::kLevels);
            if (t == "valuechangedup" || t == "valuechangeddown") {
                DebugLog(t == "valuechangedup" ? L"on edit %S DUI_MSGTYPE_VALUECHANGED_UP\n"
                                               : L"on edit %S DUI_MSGTYPE_VALUECHANGED_DOWN\n",
                         name);
                if (k >= 0) StepLevel(k, t == "valuechangedup");
            } else if (t == "return") {
                DebugLog(L"on edit %S DUI_MSGTYPE_RETURN\n", name);
                if (k >= 0) CommitEdit(k);
            }
        } else if (t == "itemselect") {
            for (int i = 0; i < 4; ++i) {
                if (!mCombos[i] || msg.sender != mCombos[i]) continue;
                const int sel = mCombos[i]->GetCurSel();
                // The choice is stored in one byte. With nothing selected, or an index that would
                // not fit, the block keeps its old value and nothing is sent.
                if (sel < 0 || sel > 255) break;
                std::uint8_t* bytes[4] = {&mBlock.mode, &mBlock.front, &mBlock.surround, &mBlock.subwoofer};
                *bytes[i] = static_cast<std::uint8_t>(sel);
                DebugLog(L"set combo %S to %S index %d\n", kComboLog[i], mCombos[i]->GetText(), sel);
                Send();
                break;
            }
        }
    }
    DialogFrame::Notify(msg);
}

// The slider is the source here, so the level becomes a whole number of hundredths: position 1235
// gives 12.35, shown as "12.350". Any finer value typed earlier is replaced.
void CSAutoWnd::ApplySlider(int k) {
    if (k < 0 || k >= CsAutoBlock::kLevels || !mSliders[k]) return;
    const double level = mSliders[k]->GetValue() * 0.01;
    DebugLog(L"set auto %d slider to %.3f\n", k, level);
    if (mEdits[k]) {
        mEdits[k]->SetText(Level3(level));
        mEdits[k]->SetFocus();
        if (auto* e = dynamic_cast<kit::Edit*>(mEdits[k])) e->SetSelAll();
    }
    mBlock.levels[k] = static_cast<float>(level);
    Send();
}

// Steps by one slider unit, 0.01 of a level, starting from the slider and not from the edit text.
// A level of 0.125 sits at 13, so one step up gives 14 and the level 0.14.
void CSAutoWnd::StepLevel(int k, bool up) {
    DebugLog(L"SetChVolumeUp %d \n", up ? 1 : 0);
    if (k < 0 || k >= CsAutoBlock::kLevels || !mSliders[k]) return;
    kit::Slider* s = mSliders[k];
    const int v = s->GetValue();
    // At the end of the range nothing changes, so nothing is sent.
    if (up ? v >= s->GetMaxValue() : v <= s->GetMinValue()) return;
    s->SetValue(std::clamp(v + (up ? 1 : -1), s->GetMinValue(), s->GetMaxValue()));
    ApplySlider(k);
}

void CSAutoWnd::CommitEdit(int k) {
    if (k < 0 || k >= CsAutoBlock::kLevels || !mEdits[k]) return;
    double level = std::strtod(mEdits[k]->GetText().c_str(), nullptr);
    // strtod accepts "nan", and clamp would let it through because its comparisons are all false.
    // Text without a number already parses as 0.
    if (std::isnan(level)) level = 0;
    // The slider's limits are in hundredths, hence the division. They bound typed levels too,
    // including "inf".
    if (mSliders[k]) level = std::clamp(level, mSliders[k]->GetMinValue() / 100.0, mSliders[k]->GetMaxValue() / 100.0);
    mEdits[k]->SetText(Level3(level));
    if (mSliders[k]) mSliders[k]->SetValue(ToSlider(level));
    // The block keeps the typed precision: 12.3456, if in range, shows as "12.346" with the slider
    // at 1235, but is stored unrounded apart from the float conversion.
    mBlock.levels[k] = static_cast<float>(level);
    Send();
}

void CSAutoWnd::RestoreCSAuto() {
    DebugLog(L"on %S\n", "CSAutoWnd::RestoreCSAuto");
    // Any answer other than 1 leaves block and controls untouched.
    if (ShowMsgWnd(GetHandle(), "${tips}", "${restore_cs_auto}") != 1) return;
    // Defaults are built in a separate block and copied field by field, so mBlock.scene keeps the
    // value InitDialog gave it.
    CsAutoBlock defaults;
    defaults.SetDefaults();
    for (int k = 0; k < CsAutoBlock::kSwitches; ++k) {
        mBlock.switches[k] = defaults.switches[k];
        SetOption(mOptions[k], defaults.switches[k] != 0);
    }
    for (int k = 0; k < CsAutoBlock::kLevels; ++k) {
        mBlock.levels[k] = defaults.levels[k];
        ShowLevel(k, defaults.levels[k]);
    }
    // The choices are stored before the combos move. mBound is set by now, so an "itemselect"
    // raised by SelectItem is handled, and it then finds the block already holding the defaults.
    mBlock.mode = defaults.mode;
    mBlock.front = defaults.front;
    mBlock.surround = defaults.surround;
    mBlock.subwoofer = defaults.subwoofer;
    const std::uint8_t choice[4] = {mBlock.mode, mBlock.front, mBlock.surround, mBlock.subwoofer};
    for (int i = 0; i < 4; ++i)
        if (mCombos[i]) mCombos[i]->SelectItem(choice[i]);
    Send();
}

void CSAutoWnd::OnClick(kit::NotifyMsg& msg) {
    if (msg.sender && kit::EqualsNoCase(msg.sender->GetName(), "btn_restore_cs_auto")) {
        RestoreCSAuto();
        return;
    }
    DialogFrame::OnClick(msg);
}

int OpenCSAutoWnd(kit::WindowHandle owner, Profile& live, EqualizerManager& em, DeviceLink* link, CsAutoBlock& block) {
    CSAutoWnd window(block, live);
    // A link passed by the caller wins; otherwise the controller's own is used. If that is null
    // too, edits still change the block but are not sent.
    window.SetManager(&em, link ? link : em.GetDeviceLink());
    return RunModal(window, owner, CSAutoWnd::kWindowName);
}

int OpenCSAutoWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link) {
    return OpenCSAutoWnd(owner, em.mCurProfile, em, link, em.mCsAuto);
}
