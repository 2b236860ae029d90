/*
 * Keeps a slider, a text field, the device and the current profile in step for each sound level,
 * and handles one howling switch. Notify turns a control's name into a level index, which selects
 * the row in kInfo and the command in SendLevel. Typed, stepped and dragged values all end in
 * Take, which shows, sends and stores them. Without a link nothing is sent, and without a manager
 * nothing is stored.
 */
#include "dialogs/KtvWnd.h"

#include <algorithm>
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

namespace {

// The values index kInfo, mSliders and mEdits, so their order must match the rows of kInfo; a new
// level also needs a case in SendLevel and a place in kCycle.
enum Level { kMic, kMusic, kEchoLevel, kEchoDelay, kReverbLevel, kReverbTime, kVoiceChanger, kBass, kTreble };

struct LevelInfo {
    const char* slider;
    const char* edit;
    const char* format;
    // A pointer to the profile member, so that one loop or function can read and write any level.
    std::int32_t Profile::*value;
};

// In the order of the command ids, howling (id 3) aside.
constexpr LevelInfo kInfo[CKtvWnd::kLevels] = {
    {"slider_mic_volume", "edit_mic_volume", "%ddB", &Profile::mKtvMicVol},
    {"slider_bgmusic_volume", "edit_bgmusic_volume", "%ddB", &Profile::mKtvMusicVol},
    {"slider_echo_level", "edit_echo_level", "%ddB", &Profile::mKtvEchoLevel},
    {"slider_echo_delay", "edit_echo_delay", "%dms", &Profile::mKtvEchoDelay},
    {"slider_reverb_level", "edit_reverb_level", "%d", &Profile::mKtvReverbLevel},
    {"slider_reverb_time", "edit_reverb_time", "%dms", &Profile::mKtvReverbTime},
    {"slider_voice_changer", "edit_voice_changer", "%d", &Profile::mKtvVoiceChanger},
    {"slider_bass", "edit_bass", "%d", &Profile::mKtvBassGain},
    {"slider_treble", "edit_treble", "%d", &Profile::mKtvTrebleGain},
};

// Right arrow goes forward, left arrow back.
constexpr int kCycle[CKtvWnd::kLevels] = {kMic,     kMusic,     kVoiceChanger, kTreble,   kBass,
                                          kEchoLevel, kEchoDelay, kReverbLevel, kReverbTime};

// The level's own command (queued).
void SendLevel(DeviceLink& link, int i, int v) {
    switch (i) {
    case kMic: link.KTV_Mic_Vol_Ctrl(v, false); break;
    case kMusic: link.KTV_Music_Vol_Ctrl(v, false); break;
    case kEchoLevel: link.KTV_Echo_Level_Ctrl(v, false); break;
    case kEchoDelay: link.KTV_Echo_Delay_Ctrl(v, false); break;
    case kReverbLevel: link.KTV_Reverb_Level_Ctrl(v, false); break;
    case kReverbTime: link.KTV_Reverb_Time_Ctrl(v, false); break;
    case kVoiceChanger: link.KTV_Voice_Changer_Ctrl(v, false); break;
    case kBass: link.KTV_Bass_Gain_Ctrl(v, false); break;
    case kTreble: link.KTV_Treble_Gain_Ctrl(v, false); break;
    default: break;
    }
}

std::string Format(int i, int v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, kInfo[i].format, v);
    return buf;
}

// The leading integer ("-3", "300ms"), 0 when there is none; far-out values are held
// to a range that a step cannot overflow.
long ReadInt(const kit::Control* edit) {
    if (!edit) return 0;
    return std::clamp(std::strtol(edit->GetText().c_str(), nullptr, 10), -1000000L, 1000000L);
}

}  // namespace

CKtvWnd::CKtvWnd() : DialogFrame(SysClosePolicy::CloseDialog) {}

// Gives -1 for a name that is no level's edit, which lets Notify try the sliders next.
int CKtvWnd::LevelOfEdit(const std::string& name) {
    for (int i = 0; i < kLevels; ++i)
        if (kit::EqualsNoCase(name, kInfo[i].edit)) return i;
    return -1;
}

int CKtvWnd::LevelOfSlider(const std::string& name) {
    for (int i = 0; i < kLevels; ++i)
        if (kit::EqualsNoCase(name, kInfo[i].slider)) return i;
    return -1;
}

// Wraps at both ends. With nine levels, right from kReverbTime is (8 + 1) % 9 = 0, kMic, and left
// from kMic is (0 + 8) % 9 = 8, kReverbTime. Adding kLevels - 1 steps back without a negative
// remainder.
int CKtvWnd::NextInCycle(int i, bool forward) {
    for (int p = 0; p < kLevels; ++p)
        if (kCycle[p] == i) return kCycle[(p + (forward ? 1 : kLevels - 1)) % kLevels];
    return -1;
}

// Points straight into the manager's current profile, so a write through it takes effect there at
// once.
std::int32_t* CKtvWnd::Value(int i) {
    return m_pEqualizerManager ? &(m_pEqualizerManager->mCurProfile.*kInfo[i].value) : nullptr;
}

// Shows the profile's values, or 0 for each level when no manager is set.
void CKtvWnd::InitDialog() {
    mHowling = FindControl("option_howling_control");
    const Profile* p = m_pEqualizerManager ? &m_pEqualizerManager->mCurProfile : nullptr;
    if (auto* o = dynamic_cast<kit::Option*>(mHowling); o && p) o->Selected(p->mKtvHowling != 0, false);
    for (int i = 0; i < kLevels; ++i) {
        mSliders[i] = dynamic_cast<kit::Slider*>(FindControl(kInfo[i].slider));
        mEdits[i] = FindControl(kInfo[i].edit);
        const int v = p ? p->*kInfo[i].value : 0;
        if (mSliders[i]) mSliders[i]->SetValue(v);
        if (mEdits[i]) mEdits[i]->SetText(Format(i, v));
    }
}

// Return and loss of focus commit the typed text, up and down change it by one, and left and right
// only move the focus. The base class gets every notice afterwards.
void CKtvWnd::Notify(kit::NotifyMsg& msg) {
    DebugLog(L"Notify %S\n", msg.type);
    if (msg.sender) {
        const std::string& name = msg.sender->GetName();
        const std::string& t = msg.type;
        if (const int e = LevelOfEdit(name); e >= 0) {
            if (t == "return" || t == "killfocus") Commit(e);
            else if (t == "valuechangedup" || t == "valuechangeddown") Step(e, t == "valuechangedup");
            else if (t == "valuechangedright" || t == "valuechangedleft") {
                const int next = NextInCycle(e, t == "valuechangedright");
                if (next >= 0 && mEdits[next]) mEdits[next]->SetFocus();
            }
        } else if (const int s = LevelOfSlider(name); s >= 0) {
            if (t == "valuechanged" || t == "movevaluechanged") ApplySlider(s);
        } else if (t == "selectchanged" && kit::EqualsNoCase(name, "option_howling_control")) {
            SetHowling();
        }
    }
    DialogFrame::Notify(msg);
}

// The control the value came from is not written back needlessly: a slider that is being dragged
// is left alone, and its edit takes the focus instead. Callers pass a value already within the
// slider's range.
void CKtvWnd::Take(int i, int v, bool fromSlider) {
    if (mEdits[i]) {
        mEdits[i]->SetText(Format(i, v));
        if (fromSlider) mEdits[i]->SetFocus();
    }
    if (!fromSlider && mSliders[i]) mSliders[i]->SetValue(v);
    if (m_pDeviceLink) SendLevel(*m_pDeviceLink, i, v);
    if (std::int32_t* stored = Value(i)) *stored = v;
}

namespace {
int Clamp(long v, const kit::Slider* s) {
    // Without a slider there is no range to hold to, and the value passes as it is; ReadInt has
    // already limited it to a million either way, which fits an int.
    if (!s) return static_cast<int>(v);
    return static_cast<int>(std::clamp(v, static_cast<long>(s->GetMinValue()), static_cast<long>(s->GetMaxValue())));
}
void SelectAll(kit::Control* c) {
    if (auto* e = dynamic_cast<kit::Edit*>(c)) e->SetSelAll();
}
}  // namespace

// Text without a leading number reads as 0 and is then clamped, so with a range of 20 to 300 an
// empty field becomes 20. The field is rewritten with its unit.
void CKtvWnd::Commit(int i) {
    if (i < 0 || i >= kLevels) return;
    Take(i, Clamp(ReadInt(mEdits[i]), mSliders[i]), false);
}

// The text is selected after Take has rewritten it, so that typing replaces the whole value.
void CKtvWnd::ApplySlider(int i) {
    if (i < 0 || i >= kLevels || !mSliders[i]) return;
    Take(i, mSliders[i]->GetValue(), true);
    SelectAll(mEdits[i]);
}

// Starts from the text in the edit, not from the stored value, so a number typed but not yet
// committed counts: "12dB" stepped up gives 13, if the slider's range allows it.
void CKtvWnd::Step(int i, bool up) {
    if (i < 0 || i >= kLevels) return;
    // At a range end the unchanged value goes out again.
    Take(i, Clamp(ReadInt(mEdits[i]) + (up ? 1 : -1), mSliders[i]), false);
    SelectAll(mEdits[i]);
}

// A missing switch counts as off. The state is sent and stored as 0 or 1.
void CKtvWnd::SetHowling() {
    auto* o = dynamic_cast<kit::Option*>(mHowling);
    const int on = o && o->IsSelected() ? 1 : 0;
    if (m_pDeviceLink) m_pDeviceLink->KTV_Howling_Ctrl(on, false);
    if (m_pEqualizerManager) m_pEqualizerManager->mCurProfile.mKtvHowling = on;
}

int OpenKtvWnd(kit::WindowHandle owner, EqualizerManager& em, DeviceLink* link) {
    CKtvWnd window;
    // Set before the dialog runs, because InitDialog already reads the profile. A null link falls
    // back to the manager's own.
    window.SetManager(&em, link ? link : em.GetDeviceLink());
    return RunModal(window, owner, CKtvWnd::kWindowName);
}
