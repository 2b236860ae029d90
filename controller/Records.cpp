// Applying read-back records: the only place where values read from the device enter the
// parameter model. Applying stores the value and shows it on the control it belongs to; it
// never sends a command and never spreads to tied channels (a read-back must not echo the
// device's own values back to it, nor overwrite values of other channels just read).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "controller/Boxes.h"
#include "controller/ControlLook.h"
#include "controller/EqualizerManager.h"
#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "kit/Language.h"
#include "link/ReplyRecords.h"
#include "model/SpeakerType.h"
#include "platform/Text.h"

namespace {

// Highest scene number the device may name; scene numbers start at 1, while the array of scene
// profiles starts at 0.
constexpr int kMaxScene = 10;

// Views a payload as record type T. A null payload gives null, so callers test the pointer before
// they touch a field.
template <class T>
const T* Rec(platform::Payload* p) {
    return p ? platform::PayloadAs<T>(p) : nullptr;
}

// A plain value, or false when the payload holds none.
bool Value(platform::Payload* p, std::int32_t* out) {
    const LParamValue* v = Rec<LParamValue>(p);
    // On failure the output is left untouched, so callers must return without using it.
    if (!v) return false;
    *out = static_cast<std::int32_t>(v->value);
    return true;
}

// Formats one number for a text control. The format has to take a double, and a result beyond 63
// characters is cut by snprintf, not written past the buffer.
std::string Fmt(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}
// The same for an int: the format must hold one int conversion such as %d.
std::string FmtInt(const char* format, int v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Background colours of "eq_container_%d" by band type (alpha 0: not painted).
constexpr kit::Color kBandTypeColors[] = {0x00666666, 0xFF0088FF, 0xFF00AEAE, 0xFF0000E3};

// The model's output count, held between 0 and kEqOutputs so that loops and indexes built on it
// stay within the per-output arrays even if the model record names more.
int OutputCount() { return std::clamp(CurModelCfg().mOUT_CHANNEL_NUMBER, 0, kEqOutputs); }
// Guards every per-channel record before its channel is used as an array index. With 8 outputs,
// channels 0 to 7 pass.
bool ChannelOk(int ch) { return ch >= 0 && ch < OutputCount(); }

// Maps the device's source id to the index used in the Profile: 81 to 84 give 0 to 3, and 86 to 90
// give 5 to 9. Id 85 and unknown ids give 4, so the result is a valid number for whatever arrives.
int SourceFromDeviceId(std::int32_t id) {
    switch (id) {
    case 81: return 0;
    case 82: return 1;
    case 83: return 2;
    case 84: return 3;
    case 86: return 5;
    case 87: return 6;
    case 88: return 7;
    case 89: return 8;
    case 90: return 9;
    default: return 4;
    }
}

}  // namespace

// ---- DSP values ----------------------------------------------------------------------------

void EqualizerManager::ReadDspValueCallback(std::uint32_t id, platform::Payload* payload) {
    // The id picks the record layout, so each case must read the payload as the type that belongs
    // to its id. The cases share one pattern: leave on a missing payload, find the Profile for the
    // scene, check the indexes, store, and touch the controls just for the live scene.
    DebugLog(L"ReadDspValueCallback 0x%02x\n", id);
    const ModelCfg& cfg = CurModelCfg();
    const int n = OutputCount();
    // The channel on display. Controls that exist once for all channels, such as the crossover
    // boxes, are refreshed just when the record is for this channel.
    const int cur = mCurProfile.mCurChannel;
    // Scene 0 is the live Profile, 1..10 the device scenes; anything else is dropped.
    auto target = [this](int scene) -> Profile* {
        if (scene == 0) return &mCurProfile;
        // Scene 1 is element 0 and scene 10 is element 9. These profiles are stored silently; the
        // controls show the live Profile.
        if (scene >= 1 && scene <= kMaxScene) return &mSceneProfiles[scene - 1];
        return nullptr;
    };
    std::int32_t v = 0;

    switch (id) {
    case 0x01:  // DSP_SOURCE_SWITCH
        if (!Value(payload, &v)) return;
        // The converted index is stored before the switch below, and later mix records are
        // compared with it to decide whether their routing is on display.
        mCurProfile.mInputSource = SourceFromDeviceId(v);
        SetInputSourceTo(mCurProfile.mInputSource);
        return;

    case 0x02: {  // DSP_VOLUME
        if (!Value(payload, &v)) return;
        // The first answer ends the repeated requests after a source change.
        if (kit::WindowBase* w = kit::WindowFromHandle(mMainWnd)) w->KillTimer(GET_MAIN_VOLUME_TIMER);
        // Worked in float, because the mapped form gives fractions. The Profile and the slider get
        // the value cut to a whole number, while the edit text gets the float.
        float volume = static_cast<float>(v);
        DebugLog(L"DSP_VOLUME %d \n", static_cast<int>(volume));
        // The mapped form is a power curve over the distance from the minimum: distance 0 gives 1,
        // and distance 33 gives 10 to the power 0.8, about 6.3. The other form is a plain shift by
        // the model's difference.
        if (cfg.mVOLUME_MAP)
            volume = std::pow(10.0f, (volume - static_cast<float>(cfg.mMAIN_VOLUME_MIN)) / 41.25f);
        else
            volume -= static_cast<float>(cfg.mMAIN_VOLUME_VALUE_DIFF_TO_UI);
        // Both forms are moved by the same offset. With a maximum of 40, a shifted value of 0
        // becomes 34.
        volume += static_cast<float>(cfg.mMAIN_VOLUME_MAX - 6);
        DebugLog(L"DSP_VOLUME %d \n", static_cast<int>(volume));
        mCurProfile.mMainVolume = static_cast<std::int32_t>(volume);
        look::SetSliderValue(Ctl("slider_main_volume"), mCurProfile.mMainVolume);
        SetMainVolumeEditText(volume);
        return;
    }

    case 0x04:  // DSP_MUTE
        if (!Value(payload, &v)) return;
        mCurProfile.mMainMute = v != 0;
        look::SetSelectedState(Ctl("main_mute"), mCurProfile.mMainMute);
        return;

    case 0x05: {  // DSP_FILTER_SET
        // A missing record leads to a null Profile, so the single test on p also covers r before
        // its channel is read.
        const auto* r = Rec<DspFilterRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        if (!p || !ChannelOk(r->channel)) return;
        Crossover& x = p->mChannels[r->channel].crossover;
        x.SetHpFs(r->hpFreq);
        x.SetHpSlope(r->hpSlope);
        x.SetHpType(r->hpType);
        x.SetLpFs(r->lpFreq);
        x.SetLpSlope(r->lpSlope);
        x.SetLpType(r->lpType);
        // The boxes take their values from the Crossover and not from the record, so they show
        // what the model now holds.
        if (r->scene == 0 && r->channel == cur) {
            look::ComboSelect(Ctl("hp_slop"), x.HpSlope());
            look::SetText(Ctl("hp_freq"), FmtInt("%dHz", x.HpFs()));
            look::ComboSelect(Ctl("hp_type"), x.HpType());
            look::ComboSelect(Ctl("lp_slop"), x.LpSlope());
            look::SetText(Ctl("lp_freq"), FmtInt("%dHz", x.LpFs()));
            look::ComboSelect(Ctl("lp_type"), x.LpType());
        }
        return;
    }

    case 0x06: {  // DSP_EQ_CH
        const auto* r = Rec<DspEqBandRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        if (!p || !ChannelOk(r->channel)) return;
        // The live Profile's band count is used for stored scenes too. The extra 20 bands match
        // the request table, and the min keeps the index inside mEqBands whatever the model record
        // says.
        int m = mCurProfile.BandCount(r->channel);
        if (cfg.mSwModelID == 47 && r->channel < 6) m += 20;
        m = std::min(m, kEqBandsPerOutput);
        if (r->band < 0 || r->band >= m) return;
        EqBand& band = p->mEqBands[r->channel][r->band];
        band.freq = r->freq;
        band.Q = r->q;
        band.gain = r->gain;
        band.type = static_cast<std::uint8_t>(r->type);
        // A stored scene keeps type and gain exactly as read; the adjustments below apply to the
        // live bands.
        if (r->scene != 0) return;
        // The device has no enable flag, and an all-pass band has no gain.
        band.enable = true;
        // Cleared in the model itself, so the slider, the text and the enable mark below all
        // follow from the stored gain.
        if (band.type != EQ_BAND_PEAKING) band.gain = 0.0f;
        if (r->channel == cur) {
            const bool bypassed = mCurProfile.mChannels[r->channel].bypass;
            // Bypass affects just what is shown. The band keeps its gain in the Profile, so the
            // value is still there when bypass ends.
            const float g = bypassed ? 0.0f : band.gain;
            // The slider counts tenths: a gain of -3.5 becomes -35. Rounding is needed because a
            // float such as 0.3 times 10 may fall just beside the whole number.
            look::SetSliderValue(Ctlf("eq_slider_%d", r->band), static_cast<int>(std::lround(g * 10.0f)));
            look::SetText(Ctlf("eq_freq_%d", r->band), FmtInt("%d", band.freq));
            look::SetText(Ctlf("eq_gain_%d", r->band), Fmt("%.1f", g));
            char q[32];
            // The number of decimals comes from the model record and is limited to 0 to 6. With 2
            // decimals, a Q of 4.318 reads 4.32.
            std::snprintf(q, sizeof q, "%.*f", std::clamp(cfg.mEQ_FACTOR_PRECISION, 0, 6), static_cast<double>(band.Q));
            look::SetText(Ctlf("eq_q_%d", r->band), q);
            // A band counts as enabled on screen when its shown gain is not 0, so under bypass
            // every band read appears disabled.
            look::SetSelectedState(Ctlf("pt_enable_%d", r->band), !bypassed && g != 0.0f);
        }
        if (band.type < std::size(kBandTypeColors)) look::SetBkColor(Ctlf("eq_container_%d", r->band), kBandTypeColors[band.type]);
        return;
    }

    case 0x07: {  // DSP_DELAY_CH
        const auto* r = Rec<DspChannelValueRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        if (!p || !ChannelOk(r->channel)) return;
        const float ms = r->AsFloat();
        p->mChannels[r->channel].delay = ms;
        if (r->scene == 0) {
            DebugLog(L"update UI ch_delay->ch = %d, Delay %.3f\n", r->channel, ms);
            SetChDelayEditText(r->channel, ms);
            // The delay slider counts thousandths of the stored unit: 1.25 becomes 1250.
            look::SetSliderValue(Ctlf("slider_ch_delay_%d", r->channel), static_cast<int>(std::lround(ms * 1000.0f)));
        }
        return;
    }

    case 0x08: {  // DSP_TRIM_CH
        const auto* r = Rec<DspChannelValueRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        if (!p || !ChannelOk(r->channel)) return;
        float t = r->AsFloat();
        if (r->scene == 0) {
            // The gain is what the channel's slider can show.
            int s = static_cast<int>(std::lround(t * 10.0f));
            kit::Slider* slider = look::AsSlider(Ctlf("slider_ch_volume_%d", r->channel));
            // Looks for any slider that can give the limits: the channel's own, then the numbered
            // one of the current channel, then the shared one if this channel is on display. The
            // borrowed slider is asked for its range and is not moved.
            if (!slider) slider = look::AsSlider(Ctlf("slider_ch_volume_%d", cur));
            if (!slider && r->channel == cur) slider = look::AsSlider(Ctl("slider_ch_volume"));
            // Without a slider the value stays as rounded. With a range of -600 to 60, a gain of
            // 8.0 becomes 80, then 60, and is stored as 6.0.
            if (slider) s = std::clamp(s, slider->GetMinValue(), slider->GetMaxValue());
            t = static_cast<float>(s) * 0.1f;
            p->mChannels[r->channel].gain = t;
            look::SetSliderValue(Ctlf("slider_ch_volume_%d", r->channel), s);
            SetChVolumeEditText(r->channel, s);
            return;
        }
        // Stored scenes have no slider to agree with, so their gain is neither rounded nor
        // limited.
        p->mChannels[r->channel].gain = t;
        return;
    }

    case 0x09: {  // DSP_MUTE_CH
        const auto* r = Rec<DspChannelValueRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        if (!p || !ChannelOk(r->channel)) return;
        p->mChannels[r->channel].mute = r->value != 0;
        if (r->scene == 0) look::SetSelectedState(Ctlf("ch_mute_%d", r->channel), r->value != 0);
        return;
    }

    case 0x0A: {  // DSP_PHASE_CH
        const auto* r = Rec<DspChannelValueRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        if (!p || !ChannelOk(r->channel)) return;
        p->mChannels[r->channel].phase = r->value != 0;
        // Shown with its text as a click shows it ("0°" / "180°"), never sent back.
        if (r->scene == 0) SetChPhase(r->channel, r->value != 0, false);
        return;
    }

    case 0x0B: {  // DSP_MIX_CH
        const auto* r = Rec<DspMixRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        // Source and output are both array indexes below, so both are checked. The mask itself
        // needs no check, as each of its bits just means routed or not.
        if (!p || r->source < 0 || r->source >= kInputSources || !ChannelOk(r->output)) return;
        p->mInputs[r->source][r->output] = r->inputMask;
        DebugLog(L"set mix source = %d, ch = %d, mix_in = 0x%x\n", r->source, r->output, r->inputMask);
        // The routing options show one source at a time; masks of other sources are stored without
        // a redraw.
        if (r->scene == 0 && r->source == mCurProfile.mInputSource) {
            // Limited to 32 because the loop shifts the mask by the input number, and a shift by
            // 32 is undefined for a 32-bit value. Bit 0 belongs to option 1, so mask 0x5 selects
            // inputs 1 and 3.
            const int inputs = std::clamp(cfg.mMAX_INPUT_CHANNEL_NUMBER, 0, 32);
            for (int i = 0; i < inputs; ++i)
                look::SetSelectedState(Ctlf("option_ch_in%d_%d", i + 1, r->output), (r->inputMask >> i) & 1);
        }
        return;
    }

    case 0x0D: {  // DSP_CH_TYPE
        const auto* r = Rec<DspChannelValueRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        if (!p || !ChannelOk(r->channel)) return;
        const auto type = static_cast<std::int32_t>(r->value);
        // A type outside the known range is dropped whole, since the stored type is later used to
        // look up labels and partners.
        if (type < kSpeakerTypeEmpty || type > kSpeakerTypeLast) return;
        p->mOutputs[r->channel] = type;
        // The second copy is kept equal, so after a read-back both hold the device's type.
        p->mOutputsBk[r->channel] = type;
        DebugLog(L"DSP_CH_TYPE ch(%d), type(%d)\n", r->channel, type);
        if (r->scene != 0) return;
        // One changed type can leave its old position without an output, so all positions are
        // hidden first and then every output is updated again. Position numbers start at 1, type
        // kSpeakerTypeEmpty having none.
        for (int pos = 1; pos <= kSpeakerTypeLast; ++pos) {
            SetSpeakerDelayText(pos);
            look::SetVisible(Ctlf("speaker_%d", pos), false);
        }
        for (int o = 0; o < n; ++o) {
            // The lookup can give null for a type without a label; the button then gets an empty
            // text.
            const char* label = SpeakerTypeLongLabel(mCurProfile.mOutputs[o]);
            look::SetText(Ctlf("ch_output_btn_%d", o), label ? label : "");
            UpdateSpeaker(o);
        }
        return;
    }

    case 0x0E: {  // DSP_CH_LINK
        const auto* r = Rec<DspLinkRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        if (!p) return;
        // Stored scenes keep just the flag. Their partner list is not filled in from the record.
        if (r->scene != 0) {
            p->mLinkMode = r->linkFlag == 1;
            return;
        }
        // Linking implies locking: both modes are set together, and the output type buttons are
        // disabled below so that types cannot be changed by hand while the link rests on them.
        if (r->linkFlag == 1) {
            mCurProfile.mLinkMode = true;
            mCurProfile.mLockMode = true;
            look::SetSelectedState(Ctl("btn_link_output"), true);
            look::SetSelectedState(Ctl("btn_lock_output"), true);
            if (cfg.mSELECT_LINK_CHANNEL && cfg.mHAS_LINK_SEL_CH_BUTTON) {
                for (int o = 0; o < n; ++o) {
                    look::SetEnabled(Ctlf("ch_synchronize_%d", o), false);
                    look::SetEnabled(Ctlf("delay_link_%d", o), false);
                }
            }
            for (int o = 0; o < n; ++o) look::SetEnabled(Ctlf("ch_output_btn_%d", o), false);
            // Two ways to find the partners. Models with selectable link channels derive them from
            // the output types, so the types must have been read before this record; the others
            // take the pairs the device sends.
            if (cfg.mSELECT_LINK_CHANNEL) {
                for (int o = 0; o < n; ++o) {
                    // Cleared first, so an output without a match does not keep the partner of an
                    // earlier link.
                    mCurProfile.mLinkPartner[o] = -1;
                    const std::int32_t type = mCurProfile.mOutputs[o];
                    if (type == kSpeakerTypeEmpty) continue;
                    const std::int32_t partnerType = SpeakerTypePartner(type);
                    for (int j = 0; j < n; ++j) {
                        // Takes the first other output that has the partner type and is in the
                        // same link stage; the break makes the lowest channel number win when
                        // several fit.
                        if (j != o && mCurProfile.mOutputs[j] == partnerType && mCurProfile.SameLinkStage(o, j)) {
                            mCurProfile.mLinkPartner[o] = j;
                            break;
                        }
                    }
                }
            } else {
                for (int o = 0; o < n; ++o) mCurProfile.mLinkPartner[o] = -1;
                // Each byte packs one pair, so n outputs need at most n / 2 bytes, and the second
                // limit keeps the index inside the record.
                for (int k = 0; k < n / 2 && k < kReplyMaxLinkBytes; ++k) {
                    // The high four bits are one channel and the low four the other: 0x23 links 2
                    // and 3. A pair of equal channels, such as 0x00, is no link, and channels the
                    // model lacks are skipped.
                    const int a = r->pairs[k] >> 4, b = r->pairs[k] & 0x0F;
                    if (a != b && a < n && b < n) {
                        DebugLog(L"channel link from %d to %d\n", a, b);
                        // Written in both directions, so the partner can be looked up from either
                        // side.
                        mCurProfile.mLinkPartner[a] = b;
                        mCurProfile.mLinkPartner[b] = a;
                    }
                }
            }
        } else {
            mCurProfile.mLinkMode = false;
            look::SetSelectedState(Ctl("btn_link_output"), false);
            // Runs to kEqOutputs and not to n, so entries beyond this model's outputs are cleared
            // as well.
            for (int o = 0; o < kEqOutputs; ++o) mCurProfile.mLinkPartner[o] = -1;
        }
        // Shows the current channel again (the main window handles the click).
        look::Activate(Ctlf("ch_enable_%d", cur));
        return;
    }

    case 0x0F: {  // DSP_CH_LOCK
        // On models without this setting the record is ignored for every scene, and the lock mode
        // stays as the link record left it.
        if (!cfg.mLOCK_HIDE) return;
        const auto* r = Rec<DspLockRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        if (!p) return;
        if (r->scene != 0) {
            p->mLockMode = r->lock == 1;
            return;
        }
        mCurProfile.mLockMode = r->lock == 1;
        look::SetSelectedState(Ctl("btn_lock_output"), mCurProfile.mLockMode);
        for (int o = 0; o < n; ++o) look::SetEnabled(Ctlf("ch_output_btn_%d", o), !mCurProfile.mLockMode);
        // A link may not outlast its lock, so an unlocked reply also ends a link in the model. The
        // link is read before the lock, which lets this test see its fresh state.
        if (!mCurProfile.mLockMode && mCurProfile.mLinkMode) {
            // The device's own link state is left to it: a read-back sends nothing.
            mCurProfile.mLinkMode = false;
            for (int o = 0; o < kEqOutputs; ++o) mCurProfile.mLinkPartner[o] = -1;
            look::SetSelectedState(Ctl("btn_link_output"), false);
            look::Activate(Ctlf("ch_enable_%d", cur));
        }
        return;
    }

    case 0x12: {  // DSP_EQ_BYPASS
        const auto* r = Rec<DspChannelValueRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        if (!p || !ChannelOk(r->channel)) return;
        // Stored for every scene; the gains of the bands are not touched, as the flag alone
        // decides how they are shown.
        p->mChannels[r->channel].bypass = r->value != 0;
        if (r->scene == 0 && r->channel == cur) SetBypassButtonText(r->value == 0);  // in force when 0
        return;
    }

    case 0x24: {  // DSP_INPUT_MIX_CH_TRIM
        const auto* r = Rec<DspInputMixTrimRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        if (!p || r->source < 0 || r->source >= kInputSources || r->input < 0 || r->input >= kMixInputs) return;
        // The trims array is indexed from the start of the range, so its length matters as well as
        // its end. Inverted ranges and ranges with more entries than the record can hold are
        // refused whole.
        if (r->first < 0 || r->last < r->first || r->last >= n || r->last - r->first >= kReplyMaxChannels) return;
        DebugLog(L"DSP_INPUT_MIX_CH_TRIM source %d, in_ch %d out_ch_x %d, out_ch_y %d\n", r->source, r->input,
                 r->first, r->last);
        // Entry 0 belongs to output r->first: with first = 4, output 6 reads trims[2].
        for (int o = r->first; o <= r->last; ++o) {
            std::int32_t mix = r->trims[o - r->first];
            // A routed input that reads as silent plays at full level, as a newly routed one does.
            if (mix <= 0 && r->input < 32 && ((p->mInputs[r->source][o] >> r->input) & 1)) mix = 100;
            p->mInputMixVolume[r->source][r->input][o] = mix;
        }
        return;
    }

    case 0x26:  // DSP_INPUT_THRESHOLD
        if (!Value(payload, &v)) return;
        // Stored on every model, while the button below exists for models with the noise switch.
        mCurProfile.mInputThreshold = v;
        if (cfg.mENABLE_NOISE_SWITCH) {
            kit::Control* noise = Ctl("option_noise");
            // The value -60 stands for the selected state; any other threshold shows the button
            // unselected with the other text.
            look::SetText(noise, v == -60 ? "${noise_open}" : "${noise_close}");
            look::SetSelectedState(noise, v == -60);
        }
        return;

    case 0x27: {  // DSP_INPUT_NOISE
        const auto* r = Rec<DspNoiseRecord>(payload);
        if (!r) return;
        // The levels are indexed by the input number itself, not by the offset from first, so both
        // ends are limited to the array. The values are logged and not kept.
        for (int i = std::max(0, r->first); i <= r->last && i < kReplyMaxNoiseInputs; ++i)
            DebugLog(L"in_ch(%d): noise = %fdB\n", i, r->levels[i]);
        return;
    }

    case 0x34: {  // DSP_CH_SOLO
        const auto* r = Rec<DspChannelValueRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        if (!p || !ChannelOk(r->channel)) return;
        // The Profile keeps the number as sent, while the button shows just whether it is 0.
        p->mChannels[r->channel].solo = static_cast<std::int32_t>(r->value);
        if (r->scene == 0) {
            look::SetSelectedState(Ctlf("ch_solo_%d", r->channel), r->value != 0);
            DebugLog(L"channel %d solo seleted %d\n", r->channel, r->value != 0 ? 1 : 0);
        }
        return;
    }

    case 0x37: case 0x38: {  // DSP_HPF_Q_FACT_MODE, DSP_LPF_Q_FACT_MODE
        const auto* r = Rec<DspQFactRecord>(payload);
        if (!r) return;
        // Here the modes are indexed by the offset from first, so the limit is on the length of
        // the range. Both ids share the record and change nothing in the model.
        for (int c = r->first; c <= r->last && c - r->first < kReplyMaxChannels; ++c) {
            if (id == 0x37)
                DebugLog(L"ch(%d): hpf_q_fact->mode = %d\n", c, r->modes[c - r->first]);
            else
                DebugLog(L"ch(%d): lpf_q_fact->mode = %d\n", c, r->modes[c - r->first]);
        }
        return;
    }

    case 0x39:
        if (Value(payload, &v)) DebugLog(L"factory preset mode = %d\n", v);
        return;
    case 0x3A:
        if (Value(payload, &v)) DebugLog(L"setup_mode mode = %d\n", v);
        return;
    case 0x3B:  // DSP_AUTO_EFFECTION_ON_OFF_CONTROL
        if (!Value(payload, &v)) return;
        // Kept as a number, with any value other than 0 shown as on.
        mCurProfile.mAutoEffectOn = v;
        look::SetSelectedState(Ctl("btn_auto_on"), v != 0);
        return;

    case 0x3E: case 0x4A: {  // DSP_COMPRESSOR_SETTING, DSP_COMPRESSOR_SETTING2 (live only)
        const auto* r = Rec<DspCompressorRecord>(payload);
        if (!r || !ChannelOk(r->channel)) return;
        const int c = r->channel;
        // Both ids use the same record, but bypass, ratio and knee are taken from 0x3E alone. A
        // 0x4A record leaves those three as they were and sets threshold, attack and release.
        if (id == 0x3E) {
            mCurProfile.mCompBypass[c] = r->bypass;
            mCurProfile.mCompRatio[c] = r->ratio;
            mCurProfile.mCompKnee[c] = r->knee;
        }
        mCurProfile.mCompThreshold[c] = r->threshold;
        mCurProfile.mCompAttack[c] = r->attack;
        mCurProfile.mCompRelease[c] = r->release;
        return;
    }

    case 0x3F:  // DSP_AMP_MUTE: the amplifier is on when not muted
        if (Value(payload, &v)) SetAmpButton(v == 0);
        return;

    case 0x40: {  // DSP_INPUT_CH_DISTORT: clip flags for the mixer's lamps
        const auto* r = Rec<DspInDistortRecord>(payload);
        if (!r || r->source < 0 || r->source >= kInputSources) return;
        // The flags are indexed by channel number, so the last channel is held below both the
        // model array and the record's array. An empty or inverted range makes the loop run zero
        // times.
        const int last = std::min({r->last, kMixInputs - 1, kReplyMaxChannels - 1});
        for (int c = std::max(r->first, 0); c <= last; ++c) mCurProfile.mInDistort[r->source][c] = r->flags[c];
        return;
    }
    case 0x41: {  // DSP_OUTPUT_CH_DISTORT
        const auto* r = Rec<DspOutDistortRecord>(payload);
        if (!r || r->source < 0 || r->source >= kInputSources) return;
        // Same rule as for the inputs, with the output array's own size as the limit.
        const int last = std::min({r->last, kEqOutputs - 1, kReplyMaxChannels - 1});
        for (int c = std::max(r->first, 0); c <= last; ++c) mCurProfile.mOutDistort[r->source][c] = r->flags[c];
        return;
    }

    case 0x45: {  // DSP_REM_OUT
        const auto* r = Rec<DspBytePairRecord>(payload);
        if (!r) return;
        // One record carries both outputs: the first byte sets button 1 and the second sets button
        // 2.
        SetRemOut1OnOffButton(r->first != 0);
        SetRemOut2OnOffButton(r->second != 0);
        DebugLog(L"DSP_REM_OUT rem_out1 = %d, rem_out1 = %d\n", r->first, r->second);
        return;
    }

    case 0x46:  // DSP_DSP_STATUS
        if (!Value(payload, &v)) return;
        DebugLog(L"DSP_DSP_STATUS on_off = %d\n", v);
        // The connection is closed for any status value that arrives; the value just decides
        // whether the tip is shown, and the tip comes after the connection is closed.
        Disconnect();
        if (v == 0) ShowTipsBox(mMainWnd, "${dsp_is_off}");
        return;

    case 0x47: case 0x4D: {  // DSP_CROSS_SOURCE_MIX and its CS47048 form
        const auto* r = Rec<DspCrossSourceRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        if (!p || r->source >= kInputSources) return;
        // The same condition under which the request table asks for this block, so a plain record
        // is ignored on models without cross-source mixing.
        if (id == 0x47 && !cfg.mENABLE_CROSS_SOURCE_MIX && cfg.mSPLIT_CROSS_SOURCE_MIX_CH <= 0) return;
        // The CS47048 form counts the split channels after the normal inputs: with 12 inputs and 4
        // split channels, channels up to 15 pass, as long as kMixInputs allows them.
        const int bound = id == 0x47 ? cfg.mMAX_INPUT_CHANNEL_NUMBER
                                     : cfg.mMAX_INPUT_CHANNEL_NUMBER + cfg.mSPLIT_CROSS_SOURCE_MIX_CH;
        if (r->channel >= std::min(bound, kMixInputs)) return;
        if (id == 0x47)
            DebugLog(L"set cross source mix, source = %d, ch = %d, with source = %d, ch = %d, gain = %d\n", r->source,
                     r->channel, r->source2, r->channel2, r->gain2);
        else
            DebugLog(L"set cross source mix cs47048, source = %d, ch = %d, with source = %d, ch = %d, gain = %d\n",
                     r->source, r->channel, r->source2, r->channel2, r->gain2);
        // For a stored scene the second source is taken as a device id starting at 81, so 83 is
        // kept as 2; for the live scene the number is kept as it comes.
        p->mCsmViceSource[r->source][r->channel] = r->scene == 0 ? r->source2 : r->source2 - 81;
        p->mCsmViceCh[r->source][r->channel] = r->channel2;
        // The gain arrives shifted up by 32: 32 means 0, and 20 means -12.
        p->mCsmViceGain[r->source][r->channel] = r->gain2 - 32;
        return;
    }

    case 0x49: {  // DSP_COMPRESSOR_ON_CH
        const auto* r = Rec<DspChannelValueRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        if (!p || !ChannelOk(r->channel)) return;
        p->mChannels[r->channel].compressorOn = r->value != 0;
        return;
    }

    case 0x4B:  // DSP_SPK_OHM
        if (!Value(payload, &v)) return;
        SetSpkOhmButton(v != 0);
        DebugLog(L"DSP_SPK_OHM spk_ohm = %d\n", v);
        return;

    case 0x4C: {  // DSP_OUPUT_BRIDGE
        const auto* r = Rec<DspBridgeRecord>(payload);
        Profile* p = r ? target(r->scene) : nullptr;
        if (!p) return;
        // The smallest of four limits: what the device sent, what the model has, what the Profile
        // holds and what the record can carry. A model with 12 outputs has at most 6 pairs.
        const int pairs = std::min({static_cast<int>(r->count), n / 2, kBridgePairs, kReplyMaxBridgeFlags});
        // The flags are logged piece by piece on one line, so the time stamp is on for the
        // heading, off for the pieces and on again afterwards. Leaving early in between would
        // leave later log lines without a stamp.
        gLogTimeStamp = true;
        DebugLog(L"DSP_OUPUT_BRIDGE bridge count = %d, bridge", static_cast<int>(r->count));
        gLogTimeStamp = false;
        for (int k = 0; k < pairs; ++k) DebugLog(L"%d, ", r->flags[k]);
        DebugLog(L"\n");
        gLogTimeStamp = true;
        for (int k = 0; k < pairs; ++k) {
            // Live flags go through SetChBridge, which works on the live controller, while a
            // stored scene gets a plain 0 or 1 in its own Profile.
            if (r->scene == 0)
                SetChBridge(k, r->flags[k] != 0, false, false);
            else
                p->mBridge[k] = r->flags[k] != 0 ? 1 : 0;
        }
        return;
    }

    case 0x4E:  // DSP_NOISE_GATE
        if (!Value(payload, &v)) return;
        SetNoiseGateButton(v != 0);
        mCurProfile.mNoiseGateOn = v;
        DebugLog(L"DSP_NOISE_GATE noise_gate = %d\n", v);
        return;
    case 0x4F:  // DSP_NOISE_GATE_DRC_GAIN
        // Shifted by 32 on the way in, like the cross-source gain: 32 gives 0 and 20 gives -12.
        if (Value(payload, &v)) mCurProfile.mNoiseGateDrcGain = static_cast<float>(v) - 32.0f;
        return;
    case 0x50:  // DSP_NOISE_GATE_THRESHOLD
        // Steps of 1.5 downward from -30: 0 gives -30, 10 gives -45 and 20 gives -60. A larger
        // number from the device therefore means a lower threshold.
        if (Value(payload, &v)) mCurProfile.mNoiseGateThreshold = static_cast<float>(v) * -1.5f - 30.0f;
        return;

    case 0x51: {  // DSP_SPK_OHM13_21
        const auto* r = Rec<DspBytePairRecord>(payload);
        if (!r) return;
        // Two independent buttons from one record, the first byte for 13 and the second for 21.
        SetSpkOhmButton13(r->first != 0);
        SetSpkOhmButton21(r->second != 0);
        DebugLog(L"DSP_SPK_OHM13_21 spk_ohm13 = %d spk_ohm21 = %d\n", r->first, r->second);
        return;
    }

    default:
        return;
    }
}

// ---- controller values -----------------------------------------------------------------------

void EqualizerManager::ReadMcuValueCallback(std::uint32_t id, platform::Payload* payload) {
    // Has its own id space: 0x08 is the handshake here and a channel trim in the DSP callback, so
    // the ids of the two must not be mixed.
    DebugLog(L"ReadMcuValueCallback 0x%02x\n", id);
    const ModelCfg& cfg = CurModelCfg();
    std::int32_t v = 0;
    switch (id) {
    case 0x08: {  // MCU_HANDSHAKE
        const auto* r = Rec<McuVersionRecord>(payload);
        if (!r) return;
        // Read once, so both checks below judge this handshake by the same mode even if the link
        // changes it meanwhile.
        const bool normal = mDeviceLink.mNormalMode.load();
        auto notMatch = [this, r] {
            const std::string label = kit::Language::Resolve("${device_not_match}");
            ShowTipsBox(mMainWnd, kit::FormatChecked("%s %d", {label, static_cast<long long>(r->deviceModel)}));
        };
        // An unknown model in normal mode is reported and nothing of the record is stored. Outside
        // normal mode the record is accepted, whatever the model id.
        if (findModel(r->deviceModel) < 0 && normal) {
            notMatch();
            return;
        }
        mCurProfile.mDevModelId = r->deviceModel;
        mCurProfile.mDevMcuMainVer = r->mainVersion;
        mCurProfile.mDevMcuSlaveVer = r->subVersion;
        // The model switch itself is decided by the connection's handshake alone, so the
        // model's parameters are those the link already has. The link's decoders read them
        // without a lock while the device is open, so they are never changed under it: a
        // model change rebuilds the window, and the new controller hands them over.
        if (!mDeviceLink.IsDeviceOpen()) ApplyModelConfigToLink();
        DebugLog(L"MCU_HANDSHAKE model=%d, version:%d.%d, normal_mode=%d\n", r->deviceModel, r->mainVersion,
                 r->subVersion, normal ? 1 : 0);
        // The model is known at this point but may differ from the one the window was built for.
        // This just warns; the id and versions above stay stored.
        if (cfg.mCheckID && r->deviceModel != cfg.mFwModelID && normal) notMatch();
        return;
    }
    case 0x0B: {  // MCU_GET_DSPFLASH_VER
        const auto* r = Rec<McuFlashVersionRecord>(payload);
        // The length of the copy comes from the record's array, so mDevFlashVer must be at least
        // as long.
        if (r) std::copy(std::begin(r->version), std::end(r->version), mCurProfile.mDevFlashVer);
        return;
    }
    case 0x91:
        if (Value(payload, &v)) mCurProfile.mPowerOffDelay = v;
        return;
    case 0x92: {  // MCU_ACC
        if (!Value(payload, &v)) return;
        mCurProfile.mAccDelay = v;
        kit::Slider* slider = look::AsSlider(Ctl("slider_acc"));
        if (slider) slider->SetValue(v);
        // The position is read back from the slider and compared with its minimum, which stands
        // for off. Models with mNO_OFF_FOR_ACC show the number there too, and so does a window
        // without this slider.
        const bool atMin = slider && slider->GetValue() == slider->GetMinValue();
        look::SetText(Ctl("edit_acc"), !cfg.mNO_OFF_FOR_ACC && atMin ? std::string("${off}") : FmtInt("%d", v));
        return;
    }
    case 0x93:
        DebugLog(L"MCU_PING recved in ReadMcuValueCallback\n");
        return;
    case 0x95:  // MCU_USB_POWER_PIN
        if (!Value(payload, &v)) return;
        DebugLog(L"MCU_USB_POWER_PIN usb option:%d", v);
        // The device sends 0 for the state that is held as true here, so the sense is turned round
        // before the button is set.
        mUsbUdpOrScp = v == 0;
        SetUsbUdpOrScp(mUsbUdpOrScp);
        return;
    case 0x97:  // MCU_REM_OUT_DELAY
        if (Value(payload, &v)) mCurProfile.mRemOutDelay = v;
        return;
    default:
        return;
    }
}

// ---- scene names and valid mask ------------------------------------------------------------

void EqualizerManager::ReadSenceValueCallback(std::uint32_t id, platform::Payload* payload) {
    DebugLog(L"ReadSenceValueCallback 0x%02x\n", id);
    // Two records arrive here: 0x0B with one scene's name, and 0x0F with the mask of valid scenes.
    // Other ids pass without effect.
    if (id == 0x0B) {
        const auto* r = Rec<SceneNameRecord>(payload);
        // The index in the record runs from 0 to 9, unlike scene numbers, which run from 1 to 10.
        if (!r || r->index < 0 || r->index >= 10) return;
        const auto* bytes = reinterpret_cast<const char*>(r->name);
        // A name that fills its field has no closing zero, so the search stops at the field's
        // size.
        const std::size_t len = strnlen(bytes, kSceneNameBytes);
        const std::u16string name = platform::AnsiToUtf16(std::string_view(bytes, len));
        // Each slot has eight units, and seven at most are kept so that the last remains a zero.
        const std::u16string_view kept = platform::Utf16Prefix(name, 7);
        char16_t* slot = mSceneNames[r->index];
        // The whole slot is cleared first: a shorter name then leaves no remains of the old one,
        // and the closing zero is already in place. A name of 5 units is followed by 3 zeros.
        std::fill(slot, slot + 8, u'\0');
        std::copy(kept.begin(), kept.end(), slot);
    } else if (id == 0x0F) {
        const auto* r = Rec<SceneValidRecord>(payload);
        if (!r) return;
        mValidSceneMask = r->mask;
        DebugLog(L"FLASH_SCENE_VALID 0x%02x\n", r->mask);
    }
}

// ---- karaoke values ----------------------------------------------------------------------------

void EqualizerManager::ReadKtvValueCallback(std::uint32_t id, platform::Payload* payload) {
    // These values go into the live Profile and no control is touched here. The ids follow their
    // own numbering, which is not the order in which the request table asks for them.
    DebugLog(L"ReadKtvValueCallback 0x%02x\n", id);
    std::int32_t v = 0;
    // Tested once for all ids, as each of them carries one plain value; without it nothing is
    // changed.
    if (!Value(payload, &v)) return;
    Profile& p = mCurProfile;
    switch (id) {
    case 1: p.mKtvMicVol = v; break;
    case 2: p.mKtvMusicVol = v; break;
    case 3: p.mKtvHowling = v; break;
    case 4: p.mKtvEchoLevel = v; break;
    case 5: p.mKtvEchoDelay = v; break;
    case 6: p.mKtvReverbLevel = v; break;
    case 7: p.mKtvReverbTime = v; break;
    case 8: p.mKtvVoiceChanger = v; break;
    case 9: p.mKtvBassGain = v; break;
    case 10: p.mKtvTrebleGain = v; break;
    default: break;
    }
}
