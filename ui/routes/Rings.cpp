// Left and Right between the edit boxes: three rings, by model, with their exceptions.
#include <algorithm>
#include <string>
#include <vector>

#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Control.h"
#include "ui/MainWnd.h"
#include "ui/routes/Routes.h"

namespace routes {

namespace {

// N("eq_q_", 3) gives "eq_q_3", the control name used for lookups.
std::string N(const char* prefix, int i) { return prefix + std::to_string(i); }

void AddRow(std::vector<std::string>& ring, const char* prefix, int count) {
    for (int i = 0; i < count; ++i) ring.push_back(N(prefix, i));
}

std::vector<int> VisibleSpeakers(const RingView& v) {
    std::vector<int> out;
    // Positions count from 1, unlike bands and channels, which count from 0. The result is in
    // ascending order, and Sibling depends on that for its nearest-neighbour searches and for
    // back().
    for (int p = 1; p <= 28; ++p)
        if (v.visible(N("speaker_", p))) out.push_back(p);
    return out;
}

std::string Step(const std::vector<std::string>& ring, const std::string& from, bool right) {
    auto it = std::find(ring.begin(), ring.end(), from);
    // A box outside the ring yields "", which callers take as no move.
    if (it == ring.end()) return {};
    const std::size_t i = static_cast<std::size_t>(it - ring.begin());
    // Both directions wrap. The size is added before subtracting 1 because i is unsigned: in a
    // ring of 5, Left from index 0 gives (0 + 4) % 5 = 4.
    return right ? ring[(i + 1) % ring.size()] : ring[(i + ring.size() - 1) % ring.size()];
}

// Rows run one after another, so Right walks all frequencies before the first Q. Two bands and two
// channels make 3 + 6 + 4 = 13 boxes.
std::vector<std::string> StandardRing(int bands, int channels) {
    std::vector<std::string> r = {"hp_freq", "lp_freq", "edit_main_volume"};
    AddRow(r, "eq_freq_", bands);
    AddRow(r, "eq_q_", bands);
    AddRow(r, "eq_gain_", bands);
    AddRow(r, "edit_ch_volume_", channels);
    AddRow(r, "edit_ch_delay_", channels);
    return r;
}

std::string Standard(const std::string& from, bool right, int b, int n, const RingView& v) {
    // A disabled eq_freq_0 stands for the whole frequency and Q rows, so Right jumps over both to
    // the first gain. The next line is the way back, testing the last Q box instead; with 10 bands
    // that is eq_q_9.
    if (right && from == "edit_main_volume" && !v.enabled("eq_freq_0")) return "eq_gain_0";
    if (!right && from == "eq_gain_0") return v.enabled(N("eq_q_", b - 1)) ? N("eq_q_", b - 1) : "edit_main_volume";
    return Step(StandardRing(b, n), from, right);
}

std::string Models13To15(const std::string& from, bool right, int b, int n, const RingView& v) {
    // rfind with position 0 is a prefix test. Channel delay boxes are not in the ring built below,
    // so they follow the standard one: Right from the last delay leads to hp_freq.
    if (from.rfind("edit_ch_delay_", 0) == 0) return Standard(from, right, b, n, v);
    const std::string lastGain = N("eq_gain_", b - 1), lastQ = N("eq_q_", b - 1);
    // Gains come first in this ring, so the rows to skip lie between the last gain and the main
    // volume.
    if (right && from == lastGain && !v.enabled("eq_freq_0")) return "edit_main_volume";
    if (!right && from == "edit_main_volume") return v.enabled(lastQ) ? lastQ : lastGain;
    // An exception to the ring order: Left goes directly to the last gain, although
    // edit_main_volume is the preceding entry.
    if (!right && from == "edit_ch_volume_0") return lastGain;
    std::vector<std::string> r = {"hp_freq", "lp_freq"};
    AddRow(r, "eq_gain_", b);
    AddRow(r, "eq_freq_", b);
    AddRow(r, "eq_q_", b);
    r.push_back("edit_main_volume");
    AddRow(r, "edit_ch_volume_", n);
    for (int p : VisibleSpeakers(v)) r.push_back(N("spk_delay_", p));
    return Step(r, from, right);
}

std::string Sibling(const std::string& from, bool right, int b, const RingView& v) {
    const bool hasAcc = v.exists("edit_acc");
    // The box that follows the Q row depends on whether the window has edit_acc. Both skips over
    // disabled frequency and Q rows use it, so that Left undoes Right.
    const std::string afterQ = hasAcc ? "edit_acc" : "edit_main_volume";
    const std::string lastGain = N("eq_gain_", b - 1), lastQ = N("eq_q_", b - 1);
    const std::vector<int> speakers = VisibleSpeakers(v);
    // The prefix also matches numbered channel volume boxes, and all of them share these two
    // neighbours.
    if (from.rfind("edit_ch_volume", 0) == 0) return right ? "spk_delay_1" : "edit_main_volume";
    if (right && from == lastGain) return v.enabled("eq_freq_0") ? "eq_freq_0" : afterQ;
    if (!right && from == afterQ) return v.enabled(lastQ) ? lastQ : lastGain;
    // The ring ends with the highest visible speaker, or with the channel volume when no speaker
    // is visible.
    if (!right && from == "hp_freq") return speakers.empty() ? "edit_ch_volume" : N("spk_delay_", speakers.back());
    if (from.rfind("spk_delay_", 0) == 0) {
        // 10 is the length of "spk_delay_", so "spk_delay_12" gives 12.
        const int p = std::atoi(from.c_str() + 10);
        if (!right) {
            // Scanning from the top finds the nearest lower visible speaker. With 1, 4 and 7
            // visible, Left from 4 gives 1 and Right gives 7; Left from 1 falls through to the
            // channel volume, Right from 7 to hp_freq. The starting box itself need not be in the
            // list.
            for (auto it = speakers.rbegin(); it != speakers.rend(); ++it)
                if (*it < p) return N("spk_delay_", *it);
            return "edit_ch_volume";
        }
        for (int s : speakers)
            if (s > p) return N("spk_delay_", s);
        return "hp_freq";
    }
    // Channel volume and speaker boxes have returned by now, so this ring serves the filter, EQ,
    // edit_acc and main volume boxes.
    std::vector<std::string> r = {"hp_freq", "lp_freq"};
    AddRow(r, "eq_gain_", b);
    AddRow(r, "eq_freq_", b);
    AddRow(r, "eq_q_", b);
    if (hasAcc) r.push_back("edit_acc");
    r.push_back("edit_main_volume");
    r.push_back("edit_ch_volume");
    r.push_back("spk_delay_1");
    for (int p : speakers)
        if (p > 1) r.push_back(N("spk_delay_", p));
    return Step(r, from, right);
}

}  // namespace

Ring RingOfModel() {
    const ModelCfg& m = CurModelCfg();
    // Tested first, so this flag outranks the model ID: a model 13 with it set still gets the
    // Sibling ring.
    if (m.mPemrix_UI) return Ring::Sibling;
    if (m.mSwModelID == 13 || m.mSwModelID == 14 || m.mSwModelID == 15) return Ring::Models13To15;
    return Ring::Standard;
}

std::string NextInRing(Ring ring, const std::string& from, bool right, int bands, int channels, const RingView& view) {
    // The rings name the last band with b - 1, so zero bands would produce names such as
    // "eq_q_-1".
    if (bands <= 0 || channels <= 0) return {};
    switch (ring) {
    case Ring::Standard: return Standard(from, right, bands, channels, view);
    case Ring::Models13To15: return Models13To15(from, right, bands, channels, view);
    case Ring::Sibling: return Sibling(from, right, bands, view);
    }
    return {};
}

void MoveFocusAlongRing(Context& c) {
    DebugLog(c.up ? L"on edit %S DUI_MSGTYPE_VALUECHANGED_RIGHT\n" : L"on edit %S DUI_MSGTYPE_VALUECHANGED_LEFT\n",
             c.name);
    if (c.name.rfind("eq_", 0) == 0) DebugLog(L"on eq %S killfocus index %d\n", c.name, std::atoi(c.userData.c_str()));
    // Lookups go to the live window at each call. A control that does not exist counts as disabled
    // and hidden, which makes the rings pass over it where they ask.
    RingView view{
        [&](const std::string& n) { return c.wnd.FindControl(n) != nullptr; },
        [&](const std::string& n) {
            kit::Control* k = c.wnd.FindControl(n);
            return k && k->IsEnabled();
        },
        [&](const std::string& n) {
            kit::Control* k = c.wnd.FindControl(n);
            return k && k->IsVisible();
        },
    };
    // The ring's length follows the band count of the current channel, not a fixed number per
    // model.
    const int bands = c.em.mCurProfile.BandCount(c.em.mCurProfile.mCurChannel);
    const std::string to =
        NextInRing(RingOfModel(), c.name, c.up != 0, bands, CurModelCfg().mOUT_CHANNEL_NUMBER, view);
    if (to.empty()) return;
    // A ring may name a box this window lacks; focus then stays where it is.
    if (kit::Control* target = c.wnd.FindControl(to)) target->SetFocus();
}

}  // namespace routes
