/*
 * Edits the input-to-output mixing matrix of one source directly in the live profile and sends the
 * changes to the device. InitDialog works out which rows exist, and BuildMatrix binds the layout's
 * controls by name and fills them. Notify decodes control names, and cell edits of all kinds meet
 * in OnVolChanged, which keeps level, routing mask, bridge partner and second-DSP routing in step.
 * Rows hold the source's own inputs first and the cross-source feeds after them; MapInputIndex
 * turns a row into the device's input number. A timer refreshes the distortion lamps.
 */
#include "dialogs/MixerWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Builder.h"
#include "kit/Container.h"
#include "kit/Control.h"
#include "kit/Messages.h"
#include "kit/PaintManager.h"
#include "kit/Types.h"
#include "kit/controls/Button.h"
#include "kit/controls/Combo.h"
#include "kit/controls/Edit.h"
#include "kit/controls/Slider.h"
#include "link/DeviceLink.h"
#include "model/Profile.h"

// Set while OnVolChanged applies a change. Selecting a cell's option there can notify and lead
// back into OnVolChanged; the flag ends that round at once. It is global, so it covers all mixer
// windows together.
bool g_MixerVolReentry = false;

namespace {

// Combo tag for "no feed". Real tags are source * 100 + channel with a source below 10, so with
// two-digit channels they end at 999 and cannot collide with it.
constexpr int kNoFeedTag = 1000;

// Text beyond 63 characters is cut off, which is ample for the control names and levels built
// here.
std::string Fmt(const char* format, int a) {
    char b[64];
    std::snprintf(b, sizeof b, format, a);
    return b;
}
std::string Fmt(const char* format, int a, int b) {
    char s[64];
    std::snprintf(s, sizeof s, format, a, b);
    return s;
}

bool IsSelected(kit::Control* c) {
    auto* o = dynamic_cast<kit::Option*>(c);
    return o && o->IsSelected();
}
// With notify set, the option may report the change like a click. Code that only restores a state
// passes false.
void Select(kit::Control* c, bool on, bool notify) {
    if (auto* o = dynamic_cast<kit::Option*>(c)) o->Selected(on, notify);
}
void Show(kit::Control* c, bool on) {
    if (c) c->SetVisible(on);
}
void FocusAndSelect(kit::Control* c) {
    if (!c) return;
    c->SetFocus();
    if (auto* e = dynamic_cast<kit::Edit*>(c)) e->SetSelAll();
}
// Ignores case. Callers then parse the rest of the name from the prefix length, so that number
// must match the prefix text.
bool StartsWith(const std::string& s, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return s.size() >= n && kit::EqualsNoCase(std::string_view(s).substr(0, n), prefix);
}
// "box_edit_3_5" with prefix "box_edit_": 3 and 5. False when the name does not parse.
bool ParsePair(const std::string& name, std::size_t prefix, int& a, int& b) {
    return std::sscanf(name.c_str() + prefix, "%d_%d", &a, &b) == 2;
}
bool ParseOne(const std::string& name, std::size_t prefix, int& a) {
    return std::sscanf(name.c_str() + prefix, "%d", &a) == 1;
}
// Parsing stops at the first character that is no digit, so "-6dB" reads as -6 and empty text as
// 0. The clamp keeps the result within int and leaves room to add a step.
long ReadInt(const kit::Control* c) {
    if (!c) return 0;
    return std::clamp(std::strtol(c->GetText().c_str(), nullptr, 10), -1000000L, 1000000L);
}

}  // namespace

CMixerWnd::CMixerWnd() : DialogFrame(SysClosePolicy::CloseDialog) {}

// Must run before the window is created, since InitDialog builds the rows from these values. The
// source is clamped because it indexes the profile's tables. The pointers are not owned and may be
// null.
void CMixerWnd::SetInputs(int source, EqualizerManager* em, DeviceLink* link, Profile* profile) {
    mSource = std::clamp(source, 0, kInputSources - 1);
    m_pEqualizerManager = em;
    m_pDeviceLink = link;
    m_pProfile = profile;
}

const char* CMixerWnd::SourceKeyName(int source) {
    static const char* const kKeys[] = {"source_opt", "source_coax", "source_bt",  "source_aux", "source_low",
                                        "source_hi",  "source_dmp",  "source_udp", "source_scp", "source_a2b"};
    return source >= 0 && source < 10 ? kKeys[source] : "";
}

// Levels are kept and sent as 0 to 100 percent; the raw scale of the model is used for display.
// With a raw range of -60 to 0, level 50 shows as -30.
int CMixerWnd::PercentToRaw(int level) {
    const ModelCfg& m = CurModelCfg();
    return static_cast<int>(std::lround(level * (m.mMixerVol_Max - m.mMixerVol_Min) / 100.0 + m.mMixerVol_Min));
}

// Inverse of PercentToRaw up to rounding. With a range of -60 to 0, level 51 shows as -29, which
// reads back as 52. An empty range gives 0 instead of a division by zero.
int CMixerWnd::RawToPercent(int raw) {
    const ModelCfg& m = CurModelCfg();
    const int span = m.mMixerVol_Max - m.mMixerVol_Min;
    if (span == 0) return 0;
    return static_cast<int>(std::lround((raw - m.mMixerVol_Min) * 100.0 / span));
}

// Counts the layout's rows, hidden ones included; RowShown decides which are visible.
int CMixerWnd::Rows() const {
    const ModelCfg& m = CurModelCfg();
    return std::clamp(m.mMIXER_MAX_INPUT_CH + m.mSPLIT_CROSS_SOURCE_MIX_CH, 0, kMaxRows);
}
int CMixerWnd::Outs() const { return std::clamp(CurModelCfg().mMIXER_MAX_OUTPUT_CH, 0, kMaxOuts); }

// Cross-source rows follow the source's whole input set on the device, whatever the
// dialog shows of it: the read-back and scene sends use the same numbering.
int CMixerWnd::MapInputIndex(int row) const {
    // With 6 own rows in the layout and a source of 8 inputs, row 2 stays 2, while the first
    // cross-source row, 6, becomes 6 + 8 - 6 = 8.
    const ModelCfg& m = CurModelCfg();
    if (row < m.mMIXER_MAX_INPUT_CH) return row;
    const int full = m_pProfile ? m_pProfile->SourceInputCount(mSource) : 0;
    return row + full - m.mMIXER_MAX_INPUT_CH;
}

// Rows between the source's input count and the model's maximum are hidden. With 2 inputs, a
// maximum of 6 and 2 cross-source rows, rows 0, 1, 6 and 7 are shown.
bool CMixerWnd::RowShown(int row) const {
    if (row < 0 || row >= Rows()) return false;
    if (row < mInputCount) return true;
    return mHasMixerSource && row >= CurModelCfg().mMIXER_MAX_INPUT_CH;
}

// Each output has one mask with a bit per device input. The limit of 32 keeps the shift valid, and
// the unsigned cast keeps a set top bit from spreading.
bool CMixerWnd::IsMixEnabled(int row, int out) const {
    const int in = MapInputIndex(row);
    if (!m_pProfile || out < 0 || out >= kProfileChannels || in < 0 || in >= 32) return false;
    return (static_cast<std::uint32_t>(m_pProfile->mInputs[mSource][out]) >> in) & 1u;
}

// A switched-on cell with a stored level of 0 means full level, so it reads as 100; a switched-off
// cell reads as 0. The state is a parameter so that a click can ask for the level of the new state
// before the mask has changed.
int CMixerWnd::MixVolume(int row, int out, bool enabled) const {
    const int in = MapInputIndex(row);
    if (!enabled || !m_pProfile || out < 0 || out >= kProfileChannels || in < 0 || in >= kMixInputs) return 0;
    const int v = m_pProfile->mInputMixVolume[mSource][in][out];
    return v == 0 ? 100 : v;
}

int CMixerWnd::CellVolume(int row, int out) const { return MixVolume(row, out, IsMixEnabled(row, out)); }

// The table is stored by output first, the reverse of the argument order. Outside its bounds the
// result is null, which callers test.
CMixerWnd::Cell* CMixerWnd::CellAt(int row, int out) {
    if (row < 0 || row >= kMaxRows || out < 0 || out >= kMaxOuts) return nullptr;
    return &mCells[out][row];
}

// The order matters: the input count and the cross-source decision control RowShown, and
// BuildMatrix depends on both.
void CMixerWnd::InitDialog() {
    const ModelCfg& m = CurModelCfg();
    const int full = m_pProfile ? m_pProfile->SourceInputCount(mSource) : 0;
    mInputCount = full;
    // The limit replaces the source's own count for the high-level source; the clamp then keeps it
    // within the layout's rows.
    if (mSource == SOURCE_HIGH_LEVEL && m.mMIXER_HI_LEVEL_LIMIT_CH_NUM > 0) mInputCount = m.mMIXER_HI_LEVEL_LIMIT_CH_NUM;
    mInputCount = std::clamp(mInputCount, 0, std::min(m.mMIXER_MAX_INPUT_CH, kMaxRows));
    if (m.mMIXER_SUPPORT_CHANNEL_NAME_AREA_DIFF) {
        if (auto* area = dynamic_cast<kit::Container*>(FindControl("channel_name_area"))) {
            const char* file = mSource == SOURCE_HIGH_LEVEL  ? "xml/channel_name_area_hi_source.xml"
                               : mSource == SOURCE_LOW_LEVEL ? "xml/channel_name_area_low_source.xml"
                               : mSource == SOURCE_AUX       ? "xml/channel_name_area_aux_source.xml"
                               : mSource == SOURCE_A2B       ? "xml/channel_name_area_a2b_source.xml"
                                                             : "xml/channel_name_area_2ch_source.xml";
            // Built before ResizeToMatrix, because BuildMatrix looks controls up by name and could
            // not find those added later.
            kit::Builder::Build(file, this, &GetPaintManager(), area);
        }
    }
    DebugLog(L"mSource = %d\n", mSource);
    switch (mSource) {
    case 0: case 1: case 2: case 6: case 7: case 8: mHasMixerSource = true; break;
    case SOURCE_AUX: mHasMixerSource = m.mSUPPORT_AUX_CROSS_SOURCE_MIXER; break;
    case SOURCE_LOW_LEVEL: mHasMixerSource = m.mSUPPORT_LOW_LEVEL_CROSS_SOURCE_MIXER; break;
    case SOURCE_HIGH_LEVEL: mHasMixerSource = m.mSUPPORT_HI_LEVEL_CROSS_SOURCE_MIXER; break;
    default: mHasMixerSource = false; break;
    }
    // Whatever the source allows, cross-source rows need one of the two mixing modes and at least
    // one row in the model.
    if (!m.mENABLE_CROSS_SOURCE_MIX && !m.mENABLE_SPLIT_CROSS_SOURCE_MIX) mHasMixerSource = false;
    if (m.mSPLIT_CROSS_SOURCE_MIX_CH <= 0) mHasMixerSource = false;
    DebugLog(L"mHasMixerSource = %d\n", mHasMixerSource ? 1 : 0);
    ResizeToMatrix();
    // Until now Notify passes everything to the base class, so the selections made while the
    // matrix is filled are not taken for user changes.
    mInitDone = true;
    // The status timer runs only if the layout has a first lamp on both sides.
    if (mInLamps[0] && mOutLamps[0]) mTimerOn = SetTimer(STATUS_READ_TIMER, kStatusReadMs);
}

// Shrinks the window by the columns and rows that are not used. The initial size is already scaled
// but the cell sizes are not: 2 spare columns of 50 at scale 150 take off 100 * 150 / 100 = 150.
void CMixerWnd::ResizeToMatrix() {
    BuildMatrix();
    const ModelCfg& m = CurModelCfg();
    const kit::PaintManager& pm = GetPaintManager();
    const kit::Size init = pm.GetInitSize();  // scaled already
    const int scale = pm.GetScale();
    const int dw = (m.mMIXER_MAX_OUTPUT_CH - m.mMIX_MAX_SHOW_OUTPUT_CHANNEL_NUMBER) * m.mMIXER_CH_WIDTH;
    int dh = (m.mMIXER_MAX_INPUT_CH + m.mSPLIT_CROSS_SOURCE_MIX_CH -
              std::min(mInputCount, m.mMIX_MAX_SHOW_INPUT_CHANNEL_NUMBER)) * m.mMIXER_CH_HEIGHT;
    // The height taken off above includes the cross-source rows, so it is given back when they are
    // shown. With a maximum of 6 inputs, 2 cross-source rows and 2 inputs shown, 6 rows come off
    // at first and 4 in the end.
    if (m.mENABLE_SPLIT_CROSS_SOURCE_MIX && mHasMixerSource) dh -= m.mSPLIT_CROSS_SOURCE_MIX_CH * m.mMIXER_CH_HEIGHT;
    ResizeClient(init.cx - dw * scale / 100, init.cy - dh * scale / 100);
    CenterWindow();
}

void CMixerWnd::ShowLamp(kit::Control* lamp, std::int32_t state) {
    // Zero selects on.png and any other value off.png.
    if (lamp) lamp->SetBkImage(state != 0 ? "off.png" : "on.png");
}

// The layout already contains the controls; this finds them, hides what the source or model does
// not use and fills the rest from the profile. Missing controls stay null, which the helpers
// accept.
void CMixerWnd::BuildMatrix() {
    const ModelCfg& m = CurModelCfg();
    const int rows = Rows();
    const int lastCross = m.mMIXER_MAX_INPUT_CH + m.mSPLIT_CROSS_SOURCE_MIX_CH - 1;
    // Gap j lies below row j and shows only between two visible rows. With 2 inputs, a maximum of
    // 6 and 2 cross-source rows, gaps 0, 5 and 6 show; gap 5 separates the source's own inputs
    // from the cross-source rows.
    auto gapShown = [&](int j) {
        return j < mInputCount - 1 || (mHasMixerSource && j >= m.mMIXER_MAX_INPUT_CH - 1 && j < lastCross);
    };
    kit::Control* mainWnd = nullptr;
    (void)mainWnd;
    for (int i = 0; i < Outs(); ++i) {
        bool columnShown = i < m.mOUT_CHANNEL_NUMBER;
        // For this model a column also follows the visibility of the matching control in the
        // manager's window.
        if (m.mSwModelID == 47 && m_pEqualizerManager && m_pEqualizerManager->GetPaintManager()) {
            kit::Control* show = m_pEqualizerManager->GetPaintManager()->FindControl(Fmt("ch_show_%d", i));
            if (show && !show->IsVisible()) columnShown = false;
        }
        if (!m.mMIXER_NO_EXTRA_COLUMN) Show(FindControl(Fmt("column_%d", i)), columnShown);
        mOutLamps[i] = FindControl(Fmt("out_distort_%d", i));
        if (m_pProfile && i < kEqOutputs) ShowLamp(mOutLamps[i], m_pProfile->mOutDistort[mSource][i]);
        for (int j = 0; j < rows; ++j) {
            Cell& c = mCells[i][j];
            c.frame = FindControl(Fmt("box_%d_%d", i, j));
            Show(c.frame, RowShown(j) && columnShown);
            if (j < rows - 1) Show(FindControl(Fmt("box_grap_%d_%d", i, j)), gapShown(j) && columnShown);
            // Cells outside the model's outputs or in hidden rows keep null controls, so later
            // updates of them touch only the profile and the device.
            if (i < m.mOUT_CHANNEL_NUMBER && RowShown(j)) {
                c.enable = FindControl(Fmt("box_enable_%d_%d", i, j));
                c.slider = dynamic_cast<kit::Slider*>(FindControl(Fmt("box_volume_%d_%d", i, j)));
                c.edit = FindControl(Fmt("box_edit_%d_%d", i, j));
                RefreshCell(j, i);
            }
        }
    }
    // Pair k covers outputs 2k and 2k + 1, so pair 1 is outputs 2 and 3.
    for (int k = 0; k < Outs() / 2 && k < kBridgePairs; ++k)
        Select(FindControl(Fmt("ch_bridge_%d", k)), m_pProfile && m_pProfile->mBridge[k] != 0, false);
    for (int l = 0; l < rows; ++l) {
        const bool shown = RowShown(l);
        for (const char* n : {"left_box_%d", "second_%d", "in_phase_box_%d", "title_label_%d"})
            Show(FindControl(Fmt(n, l)), shown);
        mPhase[l] = FindControl(Fmt("in_phase_%d", l));
        Select(mPhase[l], m_pProfile && m_pProfile->mInMixPhase[mSource][l] != 0, false);
        Show(mPhase[l], shown);
        mInLamps[l] = FindControl(Fmt("in_distort_%d", l));
        if (m_pProfile) ShowLamp(mInLamps[l], m_pProfile->mInDistort[mSource][l]);
        Show(mInLamps[l], shown);
        const bool cross = l >= m.mMIXER_MAX_INPUT_CH;
        mViceSource[l] = cross ? dynamic_cast<kit::Combo*>(FindControl(Fmt("cmb_csm_vice_source_%d", l))) : nullptr;
        Show(mViceSource[l], mHasMixerSource);
        // The two command formats number the cross-source entries differently. With a maximum of 6
        // and a source of 8 inputs, row 7 is entry 9 by device input number, or entry 1 counted
        // from the first cross-source row.
        const int entry = m.mMXIER_CMD_FORMAT_CS47048 ? MapInputIndex(l) : l - m.mMIXER_MAX_INPUT_CH;
        if (mViceSource[l] && m_pProfile && entry >= 0 && entry < kMixInputs)
            SelectComboByTag(mViceSource[l], m_pProfile->mCsmViceSource[mSource][entry],
                             m_pProfile->mCsmViceCh[mSource][entry]);
        for (const char* n : {"line_0_%d", "line_1_%d", "arrow_up_%d"}) Show(FindControl(Fmt(n, l)), mHasMixerSource);
        // The gain does something only where the model mixes whole sources in.
        mViceGain[l] = cross ? FindControl(Fmt("csm_vice_gain_edit_%d", l)) : nullptr;
        Show(mViceGain[l], mHasMixerSource && m.mENABLE_CROSS_SOURCE_MIX);
        // The head keeps its place (the rows line up under it), only its text goes.
        if (cross && !(mHasMixerSource && m.mENABLE_CROSS_SOURCE_MIX))
            if (kit::Control* head = FindControl("gain_head")) head->SetText(" ");
        if (mViceGain[l] && m_pProfile && entry >= 0 && entry < kMixInputs)
            mViceGain[l]->SetText(Fmt("%ddB", m_pProfile->mCsmViceGain[mSource][entry]));
        if (l < rows - 1)
            for (const char* n : {"left_grap_%d", "second_grap_%d", "in_phase_grap_%d"})
                Show(FindControl(Fmt(n, l)), gapShown(l));
    }
    const char* key = SourceKeyName(mSource);
    for (int r = 0; r < mInputCount; ++r) {
        std::string title;
        // A source with two inputs uses left and right text keys such as "${source_bt_l}"; others
        // use numbered keys such as "${source_hi_0}".
        if (mInputCount == 2) title = std::string("${") + key + (r == 0 ? "_l}" : "_r}");
        else title = std::string("${") + key + "_" + std::to_string(r) + "}";
        if (m.mSwModelID == 47 && mSource == SOURCE_AUX && r < 3) title = r == 0 ? "RCA L" : r == 1 ? "RCA R" : "BAL";
        if (kit::Control* t = FindControl(Fmt("title_label_%d", r))) t->SetText(title);
    }
    Show(FindControl("block_select_box1"), mSource == SOURCE_A2B);
    if (mSource != SOURCE_A2B) {
        // The height covers the source's own inputs alone, so the cross-source rows move up to
        // follow them directly.
        const int h = mInputCount * m.mMIXER_CH_HEIGHT;
        for (const char* n : {"row_chunk_0_0", "row_chunk_1_0", "in_ctrl_chunk_0"})
            if (kit::Control* c = FindControl(n)) c->SetFixedHeight(h);
    }
}

void CMixerWnd::SetVol_u(int row, int out, int level) {
    Cell* c = CellAt(row, out);
    if (!c) return;
    // A slider held by the mouse is left alone, so the update does not pull it away from the drag.
    // The edit follows in either case.
    if (c->slider && !(c->slider->GetState() & kit::kStatePushed)) c->slider->SetValue(level);
    if (c->edit) {
        const int raw = PercentToRaw(level);
        c->edit->SetText(Fmt(CurModelCfg().mMixerVol_ShowdB ? "%ddB" : "%d", raw));
    }
}

// The profile must already hold the new values. The selection notifies and can run
// OnEnableBtnClick, which then finds the level unchanged and sends no second trim.
void CMixerWnd::RefreshCell(int row, int out) {
    if (!RowShown(row)) return;
    Cell* c = CellAt(row, out);
    if (!c) return;
    Select(c->enable, IsMixEnabled(row, out), true);
    SetVol_u(row, out, CellVolume(row, out));
}

void CMixerWnd::RefreshColumn(int out) {
    for (int r = 0; r < Rows(); ++r) RefreshCell(r, out);
}

// Sends one cell's level as a byte in percent, addressed by the device's input number. It does not
// store anything; callers update the profile themselves.
void CMixerWnd::SendMixTrim(int row, int out, int level) {
    if (!m_pDeviceLink) return;
    const std::uint8_t b = static_cast<std::uint8_t>(std::clamp(level, 0, 255));
    m_pDeviceLink->Input_Mix_Trim_Ctrl(0, mSource, MapInputIndex(row), out, out, std::span<const std::uint8_t>(&b, 1),
                                       false);
}

// The routing mask goes with the level: the read-back takes a set bit with level 0 for
// full level, so a cell switched off only by its level would come back on.
void CMixerWnd::SendMixMask(int out) {
    if (!m_pDeviceLink || !m_pProfile || out < 0 || out >= kProfileChannels) return;
    const std::uint32_t mask = static_cast<std::uint32_t>(m_pProfile->mInputs[mSource][out]);
    m_pDeviceLink->Mix_Ch_Ctrl(0, mSource, out, out, std::span<const std::uint32_t>(&mask, 1), false);
}

// Changes one bit and sends the output's mask only if it really changed. With mask 0x5, switching
// on input 1 gives 0x7 and a send; switching on input 0 changes nothing.
void CMixerWnd::mixEnable(int row, int out, bool on) {
    const int in = MapInputIndex(row);
    if (!m_pProfile || out < 0 || out >= kProfileChannels || in < 0 || in >= 32) return;
    std::int32_t& mask = m_pProfile->mInputs[mSource][out];
    const std::int32_t before = mask;
    const std::uint32_t bit = 1u << in;
    mask = static_cast<std::int32_t>(on ? (static_cast<std::uint32_t>(mask) | bit) : (static_cast<std::uint32_t>(mask) & ~bit));
    DebugLog(L"mixEnable(%d=>%d): %d\n", in, out, on ? 1 : 0);
    DebugLog(L"mask %08x => %08x\n", static_cast<std::uint32_t>(before), static_cast<std::uint32_t>(mask));
    if (before != mask) SendMixMask(out);
}

void CMixerWnd::StoreLevel(int row, int out, int level) {
    const int in = MapInputIndex(row);
    if (m_pProfile && out >= 0 && out < kProfileChannels && in >= 0 && in < kMixInputs)
        m_pProfile->mInputMixVolume[mSource][in][out] = level;
}

void CMixerWnd::LinkMonitorChannel(int row, int out) {
    if (!m_pProfile) return;
    const int monitor = m_pProfile->MixInputIndex(row);
    // An index below the model's output count, -1 included, means the row has no separate monitor
    // channel, and nothing is linked.
    if (monitor < CurModelCfg().mOUT_CHANNEL_NUMBER) return;
    m_pProfile->mix2monitorChIdx(mSource, row, out);
    if (m_pEqualizerManager) m_pEqualizerManager->CopyChannelConfig(out, monitor);
}

// Copies a cell's level and state to the other output of its pair; flipping the lowest bit turns 4
// into 5 and 5 into 4. A partner beyond the model's outputs is skipped.
void CMixerWnd::CopyMix_v(int row, int out) {
    const int partner = out ^ 1;
    if (partner >= CurModelCfg().mOUT_CHANNEL_NUMBER) return;
    const int level = CellVolume(row, out);
    // The old state and level are read before they are overwritten, since they decide below
    // whether the trim has to be sent.
    const bool was = IsMixEnabled(row, partner);
    const int before = CellVolume(row, partner);
    StoreLevel(row, partner, level);
    mixEnable(row, partner, level > 0);
    if (level != before || was != (level > 0)) SendMixTrim(row, partner, level);
    RefreshCell(row, partner);
}

// Inputs from the second DSP's first one up to the last own row feed a single output or one
// bridged pair. Giving such an input to an output therefore switches it off at the others. The
// chosen output's level also goes to the row's monitor channel, if it has one.
void CMixerWnd::SetLinkToDsp2(int row, int out, int level) {
    const ModelCfg& m = CurModelCfg();
    if (m.mFIRST_IN_CH_RUN_ON_DSP2 <= 0 || row < m.mFIRST_IN_CH_RUN_ON_DSP2 || row >= m.mMIXER_MAX_INPUT_CH) return;
    const bool bridged = m_pProfile && out / 2 < kBridgePairs && m_pProfile->mBridge[out / 2] > 0;
    for (int o = 0; o < Outs(); ++o) {
        if (o == out) {
            const int monitor = m_pProfile ? m_pProfile->MixInputIndex(row) : -1;
            if (monitor != -1) SendMixTrim(row, monitor, level);
            continue;
        }
        // CopyMix_v has just set the partner to the same level, so a bridged pair keeps both
        // sides.
        if (bridged && o == (out ^ 1)) continue;
        Cell* c = CellAt(row, o);
        if (!c || !IsSelected(c->enable)) continue;
        mixEnable(row, o, false);
        StoreLevel(row, o, 0);
        SendMixTrim(row, o, 0);
        RefreshCell(row, o);
    }
}

// Common path for slider, edit and button. Level 0 switches the cell off and any higher level
// switches it on. With keepFocus set, the focus is not moved to the cell's edit.
void CMixerWnd::OnVolChanged(int row, int out, int level, bool keepFocus) {
    if (g_MixerVolReentry) {
        DebugLog(L"<------%S %d %d,%d %d quit as re-entry\n", "OnVolChanged", row, out, level, keepFocus ? 1 : 0);
        return;
    }
    Cell* c = CellAt(row, out);
    if (!c || !RowShown(row) || out >= CurModelCfg().mOUT_CHANNEL_NUMBER) return;
    // There is no return between this line and the reset at the end. One added in between would
    // leave the flag set and block later level changes in all mixer windows.
    g_MixerVolReentry = true;
    // Compared before StoreLevel, because CellVolume reads the profile and would otherwise find
    // the new level and never send it.
    if (level != CellVolume(row, out)) SendMixTrim(row, out, level);
    StoreLevel(row, out, level);
    SetVol_u(row, out, level);
    mixEnable(row, out, level > 0);
    if (IsSelected(c->enable) != (level > 0)) Select(c->enable, level > 0, true);
    if (level > 0) LinkMonitorChannel(row, out);
    if (m_pProfile && out / 2 < kBridgePairs && m_pProfile->mBridge[out / 2] > 0) CopyMix_v(row, out);
    SetLinkToDsp2(row, out, level);
    if (!keepFocus) FocusAndSelect(c->edit);
    g_MixerVolReentry = false;
}

// Switching off stores level 0, so the previous level is lost: a cell at 70 that is switched off
// and on again comes back at 100.
void CMixerWnd::OnEnableBtnClick(int row, int out) {
    Cell* c = CellAt(row, out);
    if (!c) return;
    const bool on = IsSelected(c->enable);
    OnVolChanged(row, out, MixVolume(row, out, on), true);
    if (on) LinkMonitorChannel(row, out);
}

// The focus moves to the cell's edit, so the level can be corrected from the keyboard right after
// a drag.
void CMixerWnd::OnVolSliderChanged(int row, int out) {
    Cell* c = CellAt(row, out);
    if (!c || !c->slider) return;
    const int level = c->slider->GetValue();
    DebugLog(L"OnVolSliderChanged set in_ch %d out_ch %d volume to %d\n", row, out, level);
    OnVolChanged(row, out, level, false);
}

std::optional<int> CMixerWnd::GetVol_uEdit(int row, int out, int step) {
    Cell* c = CellAt(row, out);
    if (!c || !c->edit) return std::nullopt;
    const ModelCfg& m = CurModelCfg();
    // The text is on the raw scale but the step is in percent. With a range of -60 to 0, "-30dB"
    // and a step of 1 give level 51.
    long level = RawToPercent(static_cast<int>(ReadInt(c->edit))) + step;
    const long lo = c->slider ? c->slider->GetMinValue() : m.mMixerVol_Min;
    const long hi = c->slider ? c->slider->GetMaxValue() : m.mMixerVol_Max;
    return static_cast<int>(std::clamp(level, lo, hi));
}

void CMixerWnd::OnVolEditChanged(int row, int out, int step, bool leaving) {
    const std::optional<int> level = GetVol_uEdit(row, out, step);
    if (!level) return;
    DebugLog(L"OnVolEditChanged set in_ch %d out_ch %d volume to %d\n", row, out, *level);
    // When the edit is being left or entered the focus stays where it is; after the return key the
    // text is selected again for the next entry.
    OnVolChanged(row, out, *level, leaving);
}

void CMixerWnd::OnVolEditUpDown(int row, int out, int step) { OnVolEditChanged(row, out, step); }

// Runs through the outputs of a row and then on to the next row, wrapping over the source's own
// inputs only. With 2 inputs and 6 outputs, right from row 1, output 5 goes to row 0, output 0,
// and left goes back.
void CMixerWnd::MoveEditFocus(int row, int out, bool right) {
    const int outs = CurModelCfg().mOUT_CHANNEL_NUMBER;
    if (mInputCount <= 0 || outs <= 0) return;
    if (right) {
        if (++out >= outs) { out = 0; row = (row + 1) % mInputCount; }
    } else {
        if (--out < 0) { out = outs - 1; row = (row + mInputCount - 1) % mInputCount; }
    }
    if (Cell* c = CellAt(row, out)) FocusAndSelect(c->edit);
}

void CMixerWnd::ClearMix() {
    if (!m_pProfile) return;
    const ModelCfg& m = CurModelCfg();
    for (int out = 0; out < Outs() && out < kProfileChannels; ++out) {
        // The old states are saved before the mask is cleared, as they tell which cells need a
        // trim. The mask goes out once per output instead of once per cell.
        bool was[kMaxRows] = {};
        for (int r = 0; r < Rows(); ++r) was[r] = IsMixEnabled(r, out);
        const bool anyOn = m_pProfile->mInputs[mSource][out] != 0;
        m_pProfile->mInputs[mSource][out] = 0;
        if (anyOn) SendMixMask(out);
        for (int r = 0; r < Rows(); ++r) {
            // Stored before the refresh, which reads the profile. Cells that were off lose their
            // stored level too, so they come back at 100 when switched on.
            StoreLevel(r, out, 0);
            if (!was[r]) continue;
            RefreshCell(r, out);
            SendMixTrim(r, out, 0);
        }
    }
    // Monitor channels are not among the matrix columns, so they are silenced separately. Their
    // indices are read before the mapping is updated for the cleared matrix.
    if (m.mFIRST_IN_CH_RUN_ON_DSP2 > 0) {
        for (int r = 0; r < Rows(); ++r) {
            const int monitor = m_pProfile->MixInputIndex(r);
            if (monitor != -1) SendMixTrim(r, monitor, 0);
        }
        m_pProfile->mix2monitorChIdxs();
    }
}

void CMixerWnd::OnBridge(int pair) {
    kit::Control* o = FindControl(Fmt("ch_bridge_%d", pair));
    // Without a bridge control in the layout the pair counts as bridged.
    const bool state = o ? IsSelected(o) : true;
    if (m_pEqualizerManager) m_pEqualizerManager->SetChBridge(pair, state, true, false);
    // Only the odd output is redrawn: for pair 1 that is column 3.
    RefreshColumn(2 * pair + 1);
}

// The phase is stored and sent by row number, without the mapping that levels and masks use.
void CMixerWnd::OnInputPhase(int row) {
    if (!m_pProfile || row < 0 || row >= kMixInputs) return;
    const std::uint8_t v = IsSelected(mPhase[row]) ? 1 : 0;
    m_pProfile->mInMixPhase[mSource][row] = v;
    if (m_pDeviceLink) m_pDeviceLink->Input_Phase_Ctrl(0, mSource, row, row, std::span<const std::uint8_t>(&v, 1), false);
}

// Bit 0 of n picks the column block and bit 1 the row block: 2 shows column block 0 with row block
// 1. The options are set without a notification, so they do not lead back here.
void CMixerWnd::BlockSelect(int n) {
    DebugLog(L"BlockSelect %d\n", n);
    if (n < 0 || n > 3) return;
    for (int i = 0; i < 4; ++i) Select(FindControl(Fmt("block_select_%d", i)), i == n, false);
    for (int i = 0; i < 2; ++i) Show(FindControl(Fmt("column_chunk_%d", i)), i == (n & 1));
    const int shown = (n >> 1) & 1;
    for (int c = 0; c < 2; ++c) {
        Show(FindControl(Fmt("row_chunk_0_%d", c)), c == shown);
        Show(FindControl(Fmt("row_chunk_1_%d", c)), c == shown);
        Show(FindControl(Fmt("name_chunk_%d", c)), c == shown);
        Show(FindControl(Fmt("in_ctrl_chunk_%d", c)), c == shown);
    }
}

// Tags are compared as text, so the leading zeros count: source 5, channel 1 is "0501". A source
// of 10 or more looks for the no-feed item. Returns whether the item was found.
bool CMixerWnd::SelectComboByTag(kit::Combo* combo, int source, int channel) {
    if (!combo || combo->GetCount() == 0) return false;
    const std::string tag = source >= 10 ? Fmt("%d", kNoFeedTag) : Fmt("%02d%02d", source, channel);
    DebugLog(L"tag %S from %02d %02d\n", tag, source, channel);
    for (int i = 0; i < combo->GetCount(); ++i) {
        kit::Control* item = combo->GetItemAt(i);
        if (!item) continue;
        DebugLog(L"combox item tag[%d] = %S\n", i, item->GetUserData());
        if (item->GetUserData() == tag) {
            if (combo->GetCurSel() != i) combo->SelectItem(i);
            return true;
        }
    }
    // A feed the list does not offer: keep what is shown and send nothing.
    DebugLog(L"WARNING: no combox item found for %S\n", tag);
    return false;
}

// Takes the feed chosen in a cross-source row, stores and sends it, and may move the other row to
// the matching channel of the same source.
void CMixerWnd::SetCSMViceSourceCombox(int row) {
    const ModelCfg& m = CurModelCfg();
    const int k = row - m.mMIXER_MAX_INPUT_CH;
    kit::Combo* combo = row >= 0 && row < kMaxRows ? mViceSource[row] : nullptr;
    if (!combo || !m_pProfile || k < 0) return;
    kit::Control* item = combo->GetItemAt(combo->GetCurSel());
    if (!item) return;
    // Decimal in spite of the leading zero: "0501" becomes 501, so source 5, channel 1. The
    // no-feed tag becomes kNoViceSource with channel 0.
    const int tag = std::atoi(item->GetUserData().c_str());
    const int feedSource = tag >= kNoFeedTag ? kNoViceSource : std::min(tag / 100, kNoViceSource);
    const int feedCh = tag >= kNoFeedTag ? 0 : tag % 100;
    const int entry = m.mMXIER_CMD_FORMAT_CS47048 ? MapInputIndex(row) : k;
    if (entry < 0 || entry >= kMixInputs) return;
    m_pProfile->mCsmViceSource[mSource][entry] = feedSource;
    m_pProfile->mCsmViceCh[mSource][entry] = feedCh;
    const int gain = m_pProfile->mCsmViceGain[mSource][entry];
    DebugLog(L"SetCSMViceSourceCombox set in_ch %d(%d) mix source: %d, ch: %d, gain: %d\n", k, entry, feedSource, feedCh,
             gain);
    int gainByte = 0;
    if (m.mENABLE_CROSS_SOURCE_MIX) {
        if (mViceGain[row]) mViceGain[row]->SetText(Fmt("%ddB", gain));
        // The offset makes the lowest gain, -32, a 0 and a gain of 0 a 32. Without whole-source
        // mixing the byte stays 0.
        gainByte = gain + 32;
    }
    if (m_pDeviceLink) {
        if (m.mMXIER_CMD_FORMAT_CS47048)
            m_pDeviceLink->Cross_Source_Mix_Ctrl_CS47048(0, mSource, feedSource, feedCh, entry, false);
        else
            m_pDeviceLink->Cross_Source_Mix_Ctrl(0, mSource, k, feedSource, feedCh, gainByte, false);
    }
    // Only a real feed pulls the other row along; choosing no feed leaves it as it is.
    if (m.mFORCE_SPLIT_CROSS_SOURCE_MIX_SAME_SOURCE && feedSource < kNoViceSource && m.mSPLIT_CROSS_SOURCE_MIX_CH >= 2) {
        const int k2 = k == 0 ? 1 : 0;
        const int row2 = m.mMIXER_MAX_INPUT_CH + k2;
        const int entry2 = m.mMXIER_CMD_FORMAT_CS47048 ? MapInputIndex(row2) : k2;
        if (entry2 >= 0 && entry2 < kMixInputs && row2 < kMaxRows) {
            const int otherSource = m_pProfile->mCsmViceSource[mSource][entry2];
            const int otherCh = m_pProfile->mCsmViceCh[mSource][entry2];
            // A partner without a feed, or already on another channel of this source, is left
            // alone. That also ends the exchange if the selection below notifies: the partner then
            // finds this row in exactly that state.
            const bool leave = otherSource == kNoViceSource || (otherSource == feedSource && otherCh != feedCh);
            if (!leave) {
                int partnerCh = feedCh == 0 ? 1 : 0;
                if (mSource == SOURCE_HIGH_LEVEL && feedSource == SOURCE_HIGH_LEVEL) {
                    const int n = m.mHI_INPUT_CHANNEL_NUMBER;
                    // The high-level source pairs its last two channels: with 6 channels, 5 gets 4
                    // as partner and any other channel gets 5.
                    partnerCh = feedCh == n - 1 ? n - 2 : n - 1;
                }
                SelectComboByTag(mViceSource[row2], feedSource, partnerCh);
            }
        }
    }
    combo->SetFocus();
}

// A step that changes nothing, as at a limit, sends nothing. A commit writes and sends even an
// unchanged gain, which also brings typed text into the standard form: "-40" becomes "-32dB".
void CMixerWnd::SetCSMViceGainEdit(int row, int step, bool commit) {
    const ModelCfg& m = CurModelCfg();
    const int k = row - m.mMIXER_MAX_INPUT_CH;
    kit::Control* edit = row >= 0 && row < kMaxRows ? mViceGain[row] : nullptr;
    if (!edit || !m_pProfile || k < 0 || k >= kMixInputs) return;
    const long before = ReadInt(edit);
    const long gain = std::clamp(before + step, -32L, static_cast<long>(m.mCROSS_SOURCE_MIX_MAX_GAIN));
    if (!commit && gain == before) return;
    edit->SetText(Fmt("%ddB", static_cast<int>(gain)));
    m_pProfile->mCsmViceGain[mSource][k] = static_cast<std::int32_t>(gain);
    DebugLog(L"SetCSMViceGainEdit set in_ch %d mix source: %d, ch: %d, gain: %d\n", k, m_pProfile->mCsmViceSource[mSource][k],
             m_pProfile->mCsmViceCh[mSource][k], static_cast<int>(gain));
    if (m_pDeviceLink)
        m_pDeviceLink->Cross_Source_Mix_Ctrl(0, mSource, k, m_pProfile->mCsmViceSource[mSource][k],
                                             m_pProfile->mCsmViceCh[mSource][k], static_cast<int>(gain) + 32, false);
    FocusAndSelect(edit);
}

// The lamps show what the profile holds now and the requests go out afterwards, so their results
// appear at a later tick at the earliest.
void CMixerWnd::OnStatusReadTimer() {
    if (!mInLamps[0] || !mOutLamps[0] || !m_pProfile) return;
    DebugLog(L"STATUS_READ_TIMER reaching ...\n");
    for (int l = 0; l < Rows(); ++l) ShowLamp(mInLamps[l], m_pProfile->mInDistort[mSource][l]);
    for (int o = 0; o < Outs() && o < kEqOutputs; ++o) ShowLamp(mOutLamps[o], m_pProfile->mOutDistort[mSource][o]);
    // Without own inputs there is nothing to ask; a busy or silent device is not asked
    // again until the queue has drained.
    if (!m_pDeviceLink || mInputCount <= 0 || !m_pDeviceLink->mQueueIdle) return;
    m_pDeviceLink->Get_InDistort(0, mSource, 0, mInputCount - 1, false);
    m_pDeviceLink->Get_OutDistort(0, mSource, 0, CurModelCfg().mMIXER_MAX_OUTPUT_CH - 1, false);
}

std::intptr_t CMixerWnd::HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                             platform::Payload* payload, bool& handled) {
    if (msg == kit::WM_TIMER && wParam == STATUS_READ_TIMER) {
        handled = true;
        OnStatusReadTimer();
        return 0;
    }
    return DialogFrame::HandleCustomMessage(msg, wParam, lParam, payload, handled);
}

// Stops the timer only if InitDialog managed to start it.
void CMixerWnd::OnFinalMessage() {
    if (mTimerOn) KillTimer(STATUS_READ_TIMER);
    mTimerOn = false;
    DialogFrame::OnFinalMessage();
}

// Cell names carry the output first and the row second, so the pair is passed on swapped:
// "box_edit_3_5" is row 5, output 3. The base class gets the message as well, whichever branch
// took it.
void CMixerWnd::Notify(kit::NotifyMsg& msg) {
    if (!mInitDone || !msg.sender) {
        DialogFrame::Notify(msg);
        return;
    }
    DebugLog(L"Notify %S\n", msg.type);
    const std::string& name = msg.sender->GetName();
    const std::string& t = msg.type;
    const ModelCfg& m = CurModelCfg();
    int a = 0, b = 0;
    if (t == "click" && StartsWith(name, "btn_reset_input")) {
        ClearMix();
    } else if (t == "selectchanged") {
        if (StartsWith(name, "box_enable_") && ParsePair(name, 11, a, b)) OnEnableBtnClick(b, a);
        else if (StartsWith(name, "ch_bridge_") && ParseOne(name, 10, a)) OnBridge(a);
        else if (StartsWith(name, "in_phase_") && ParseOne(name, 9, a)) OnInputPhase(a);
        else if (StartsWith(name, "block_select_")) BlockSelect(std::atoi(msg.sender->GetUserData().c_str()));
    } else if (t == "valuechanged" || t == "movevaluechanged") {
        if (StartsWith(name, "box_volume_") && ParsePair(name, 11, a, b)) OnVolSliderChanged(b, a);
    } else if (t == "valuechangedup" || t == "valuechangeddown") {
        const int step = t == "valuechangedup" ? 1 : -1;
        if (StartsWith(name, "box_edit_") && ParsePair(name, 9, a, b)) OnVolEditUpDown(b, a, step);
        else if (m.mENABLE_CROSS_SOURCE_MIX && StartsWith(name, "csm_vice_gain_edit_") && ParseOne(name, 19, a))
            SetCSMViceGainEdit(a, step, false);
    } else if (t == "valuechangedleft" || t == "valuechangedright") {
        if (StartsWith(name, "box_edit_") && ParsePair(name, 9, a, b)) MoveEditFocus(b, a, t == "valuechangedright");
    } else if (t == "return" || t == "killfocus" || t == "setfocus") {
        if (StartsWith(name, "box_edit_") && ParsePair(name, 9, a, b)) OnVolEditChanged(b, a, 0, t != "return");
        else if (m.mENABLE_CROSS_SOURCE_MIX && StartsWith(name, "csm_vice_gain_edit_") && ParseOne(name, 19, a) &&
                 t != "setfocus")
            SetCSMViceGainEdit(a, 0, true);
    } else if (t == "itemselect") {
        if ((m.mENABLE_CROSS_SOURCE_MIX || m.mENABLE_SPLIT_CROSS_SOURCE_MIX) && StartsWith(name, "cmb_csm_vice_source_") &&
            ParseOne(name, 20, a)) {
            DebugLog(L"on %S DUI_MSGTYPE_ITEMSELECT\n", name);
            SetCSMViceSourceCombox(a);
        }
    }
    DialogFrame::Notify(msg);
}

// The dialog works on the manager's current profile itself, not on a copy, so closing it undoes
// nothing. The global handle is cleared after the modal run because the window lives on this stack
// frame.
int OpenMixerWnd(kit::WindowHandle owner, int source, EqualizerManager& em) {
    CMixerWnd dlg;
    dlg.SetInputs(source, &em, &em.mDeviceLink, &em.mCurProfile);
    const int code = RunModal(dlg, owner, CMixerWnd::kWindowName, [&] { g_MixerWnd = dlg.GetHandle(); });
    g_MixerWnd = 0;
    return code;
}
