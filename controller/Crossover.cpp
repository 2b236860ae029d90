// Crossover editing from its six controls: frequencies (typed and stepped, the high-pass
// never above the low-pass), filter types and slopes (odd orders only where the type has
// them). Every change goes to the current channel, its link group and its partner.
#include <algorithm>
#include <string>

#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Edit.h"

namespace {

// Upper limit in Hz for typed and stepped frequencies alike. The lower limit is not a constant: it
// comes from mEQ_FREQ_MIN of the current model.
constexpr int kFreqMax = 20000;
constexpr int kHighPass = 2, kLowPass = 1;  // the filter byte of Filter_Ctrl

std::string Hz(int f) { return std::to_string(f) + "Hz"; }
kit::Combo* ComboOf(kit::Control* c) { return dynamic_cast<kit::Combo*>(c); }
// Gives -1 for a missing control or one that is not a combo. The slope and type handlers return on
// any negative index, so such a skin changes no record.
int CurSel(kit::Control* c) {
    kit::Combo* combo = ComboOf(c);
    return combo ? combo->GetCurSel() : -1;
}
std::string ItemText(kit::Control* c) {
    kit::Combo* combo = ComboOf(c);
    return combo ? combo->GetText() : std::string();
}

}  // namespace

// Shows the stored crossover of ch in the six controls. Types go first, because the type decides
// which slope items are enabled; the slopes are selected last, from the record.
void EqualizerManager::SetFreqDivider(int ch) {
    if (ch < 0 || ch >= kProfileChannels) return;
    const Crossover& x = mCurProfile.mChannels[ch].crossover;
    DebugLog(L"on SetFreqDivider getHPType %d\n", x.HpType());
    if (kit::Combo* c = ComboOf(Ctl("hp_type"))) c->SelectItem(x.HpType(), false, true);
    // With adjust false this only enables or disables items. The slope itself is selected further
    // down, so an odd one is not moved here.
    UpdateSlopeItems(x.HpType(), "hp_slop", false);
    DebugLog(L"on SetFreqDivider getLPType %d\n", x.LpType());
    if (kit::Combo* c = ComboOf(Ctl("lp_type"))) c->SelectItem(x.LpType(), false, true);
    UpdateSlopeItems(x.LpType(), "lp_slop", false);
    // The selections above may have run the type handlers, which store nothing when the
    // selection equals the stored type; read the record again all the same.
    const Crossover& y = mCurProfile.mChannels[ch].crossover;
    DebugLog(L"on SetFreqDivider getHPFs %d\n", y.HpFs());
    DebugLog(L"on SetFreqDivider getLPFs %d\n", y.LpFs());
    SetEditText(Ctl("hp_freq"), Hz(y.HpFs()));
    SetEditText(Ctl("lp_freq"), Hz(y.LpFs()));
    DebugLog(L"on SetFreqDivider getHPSlope %d\n", y.HpSlope());
    DebugLog(L"on SetFreqDivider getLPSlope %d\n", y.LpSlope());
    if (kit::Combo* c = ComboOf(Ctl("hp_slop"))) c->SelectItem(y.HpSlope(), false, true);
    if (kit::Combo* c = ComboOf(Ctl("lp_slop"))) c->SelectItem(y.LpSlope(), false, true);
}

void EqualizerManager::SetHpFreq() {
    // A focus pass without typing commits the text the program wrote: nothing to do.
    if (IsUnchangedText(Ctl("hp_freq"))) return;
    CommitHpFreq(true);
}

void EqualizerManager::SetLpFreq() {
    if (IsUnchangedText(Ctl("lp_freq"))) return;
    CommitHpFreq(false);
}

// Serves both filters despite its name: high picks the high-pass, otherwise the low-pass is
// edited. It takes the text of the edit, limits it, stores it in the current channel, its partner
// and its group, then shows and sends the result.
void EqualizerManager::CommitHpFreq(bool high) {
    const int c = mCurProfile.mCurChannel;
    if (c < 0 || c >= kEqOutputs) return;
    kit::Control* edit = Ctl(high ? "hp_freq" : "lp_freq");
    // Without the edit control f is 0 and goes through the same limits as a typed number.
    const int f = edit ? ParseEqFrequency(edit->GetText()) : 0;
    DebugLog(high ? L"set hp freq to %d \n" : L"set lp freq to %d \n", f);
    const ModelCfg& cfg = CurModelCfg();
    Crossover& x = mCurProfile.mChannels[c].crossover;
    // Each test on f itself; the last that holds decides.
    int v = f;
    if (f < cfg.mEQ_FREQ_MIN) v = cfg.mEQ_FREQ_MIN;
    if (f > kFreqMax) v = kFreqMax;
    // The other filter's frequency has the last word. With a low-pass at 8000, a typed high-pass
    // of 25000 first gives 20000 and then 8000; with a high-pass at 100, a typed low-pass of 50
    // ends at 100.
    if (high && f > x.LpFs()) v = x.LpFs();
    if (!high && f < x.HpFs()) v = x.HpFs();
    auto store = [&](int ch) {
        Crossover& y = mCurProfile.mChannels[ch].crossover;
        if (high) y.SetHpFs(v);
        else y.SetLpFs(v);
    };
    const int kind = high ? kHighPass : kLowPass;
    store(c);
    // Must come before mPartnerValid and mPartnerCh are read, so that the partner belongs to
    // channel c. A value of -1 below means there is none.
    UpdatePartnerChannel(c);
    const int partner = mPartnerValid ? mPartnerCh : -1;
    if (high && partner >= 0) store(partner);
    for (int i : EqGroupMembers(c)) {
        store(i);
        SendChFilter(i, kind, true);
    }
    if (!high && partner >= 0) store(partner);
    // Read back from the record, so a number that was limited replaces what the user typed.
    const int shown = high ? x.HpFs() : x.LpFs();
    SetEditText(edit, Hz(shown));
    if (auto* e = dynamic_cast<kit::Edit*>(edit)) e->SetSelAll();
    UpdateEqualizer(-1);
    SendChFilter(c, kind, true);
    if (partner >= 0) SendChFilter(partner, kind, true);
}

void EqualizerManager::SetHpFreqUp(bool up) {
    DebugLog(L"SetHpFreqUp up(%d)\n", up ? 1 : 0);
    const int c = mCurProfile.mCurChannel;
    if (c < 0 || c >= kEqOutputs) return;
    const Crossover& x = mCurProfile.mChannels[c].crossover;
    const int h = x.HpFs();
    // Already at the end of the range in the direction asked: no focus change, no store and
    // nothing sent.
    if ((up && h == kFreqMax) || (!up && h == CurModelCfg().mEQ_FREQ_MIN)) return;
    kit::Control* edit = Ctl("hp_freq");
    if (edit) edit->SetFocus();
    // A step past the low-pass stops on it. If both stand at 1000, a step up that leads higher
    // gives 1000 again, which is still committed and sent.
    const int v = std::min(StepFrequency(h, up), x.LpFs());
    look::SetText(edit, Hz(v));
    // Called directly, not through SetHpFreq, so the unchanged-text test cannot drop the step.
    CommitHpFreq(true);
}

void EqualizerManager::SetLpFreqUp(bool up) {
    DebugLog(L"SetLpFreqUp up(%d)\n", up ? 1 : 0);
    const int c = mCurProfile.mCurChannel;
    if (c < 0 || c >= kEqOutputs) return;
    const Crossover& x = mCurProfile.mChannels[c].crossover;
    const int l = x.LpFs();
    if ((up && l == kFreqMax) || (!up && l == CurModelCfg().mEQ_FREQ_MIN)) return;
    kit::Control* edit = Ctl("lp_freq");
    if (edit) edit->SetFocus();
    // Mirror of the high-pass step: going down, the low-pass stops at the high-pass frequency.
    const int v = std::max(StepFrequency(l, up), x.HpFs());
    look::SetText(edit, Hz(v));
    CommitHpFreq(false);
}

namespace {
enum class Field { Slope, Type };
}

// One of the four choices: store in c, the group (c included) and the partner, send.
static void ApplyFilterChoice(EqualizerManager& m, bool high, Field field, int value) {
    // Not checked here: the four callers have already made sure that c is below kEqOutputs and
    // that value is not negative.
    const int c = m.mCurProfile.mCurChannel;
    auto store = [&](int ch) {
        Crossover& x = m.mCurProfile.mChannels[ch].crossover;
        if (field == Field::Slope) {
            if (high) x.SetHpSlope(value);
            else x.SetLpSlope(value);
        } else {
            if (high) x.SetHpType(value);
            else x.SetLpType(value);
        }
    };
    const int kind = high ? kHighPass : kLowPass;
    store(c);
    m.UpdatePartnerChannel(c);
    const int partner = m.mPartnerValid ? m.mPartnerCh : -1;
    if (partner >= 0) store(partner);
    for (int i : m.EqGroupMembers(c)) {
        store(i);
        m.SendChFilter(i, kind, true);
    }
    // Runs once the channel, its group and its partner all hold the new value.
    m.UpdateEqualizer(-1);
    m.SendChFilter(c, kind, true);
    if (partner >= 0) m.SendChFilter(partner, kind, true);
}

void EqualizerManager::SetHpSlope() {
    kit::Control* combo = Ctl("hp_slop");
    const int s = CurSel(combo);
    DebugLog(L"set hp slop to %S index %d\n", ItemText(combo), s);
    const int c = mCurProfile.mCurChannel;
    // The range tests on c come before mChannels[c] is indexed. Returning on an equal slope is
    // what keeps a selection made by SetFreqDivider from being stored and sent again.
    if (c < 0 || c >= kEqOutputs || s < 0 || s == mCurProfile.mChannels[c].crossover.HpSlope()) return;
    ApplyFilterChoice(*this, true, Field::Slope, s);
}

void EqualizerManager::SetLpSlope() {
    kit::Control* combo = Ctl("lp_slop");
    const int s = CurSel(combo);
    DebugLog(L"set lp slop to %S index %d\n", ItemText(combo), s);
    const int c = mCurProfile.mCurChannel;
    if (c < 0 || c >= kEqOutputs || s < 0 || s == mCurProfile.mChannels[c].crossover.LpSlope()) return;
    ApplyFilterChoice(*this, false, Field::Slope, s);
}

void EqualizerManager::SetHpType() {
    kit::Control* combo = Ctl("hp_type");
    const int t = CurSel(combo);
    DebugLog(L"set hp type to %S index %d\n", ItemText(combo), t);
    const int c = mCurProfile.mCurChannel;
    if (c < 0 || c >= kEqOutputs || t < 0 || t == mCurProfile.mChannels[c].crossover.HpType()) return;
    // An odd slope the new type lacks moves up first, and goes out with the old type.
    UpdateSlopeItems(t, "hp_slop", true);
    ApplyFilterChoice(*this, true, Field::Type, t);
}

void EqualizerManager::SetLpType() {
    kit::Control* combo = Ctl("lp_type");
    const int t = CurSel(combo);
    DebugLog(L"set lp type to %S index %d\n", ItemText(combo), t);
    const int c = mCurProfile.mCurChannel;
    if (c < 0 || c >= kEqOutputs || t < 0 || t == mCurProfile.mChannels[c].crossover.LpType()) return;
    // Has to run before the new type is stored: the comparison with the stored slope and any send
    // it causes then still use the old low-pass type.
    UpdateSlopeItems(t, "lp_slop", true);
    ApplyFilterChoice(*this, false, Field::Type, t);
}

// Enables the odd slope items only where the type has them. With adjust true, a selected odd slope
// is also moved to the next even one.
void EqualizerManager::UpdateSlopeItems(int type, const char* slopeCombo, bool adjust) {
    kit::Combo* combo = ComboOf(Ctl(slopeCombo));
    if (!combo) return;
    // The model flag rules out odd slopes whatever the type is.
    const bool noOdd = type == PASS_LINKWITZ_RILEY || CurModelCfg().mOnly12dBxPassFilter;
    const int sel = combo->GetCurSel();
    // Index 3 becomes 4, for example, while 0, even indexes and -1 (no selection) stay. The
    // selection notifies, so the slope handler can store and send the new slope.
    if (noOdd && adjust && sel > 0 && sel % 2 == 1) combo->SelectItem(sel + 1, false, true);
    // Runs on every call, so items disabled for one type come back with the next type that has
    // them. Lists with fewer items are fine, as absent ones are skipped.
    for (int i : {1, 3, 5, 7})
        if (kit::Control* item = combo->GetItemAt(i)) item->SetEnabled(!noOdd);
}
