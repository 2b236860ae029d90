// The table from DSP sub-command to its decoder.
#include "link/DspDecode.h"

#include <array>

namespace dspdecode {

// Turns a sub-command byte into a function pointer by indexing a table of 256 entries. The caller
// fills a DspReply from a frame, looks up the decoder by sub-command, tests it for null and calls
// it. The decoder then checks the payload, converts bytes to numbers and posts the result to one
// of the window handles carried in the reply. Several sub-commands share a decoder, which reads
// the sub-command from the reply again to label its message or choose a layout.
Decoder DecoderFor(std::uint8_t sub) {
    // The lambda runs once, on the first call, and the language guarantees that concurrent first
    // callers wait for it. After that the table is const and is only read.
    static const std::array<Decoder, 256> table = [] {
        // The braces set the entries to null, so a sub-command without an assignment below yields
        // null.
        std::array<Decoder, 256> t{};
        t[DSP_SOURCE_CONFIG] = &DecodeSourceConfig;
        t[DSP_SOURCE_SWITCH] = &DecodeSourceSwitch;
        t[DSP_MUTE] = &DecodeSourceSwitch;
        t[DSP_AMP_MUTE] = &DecodeSourceSwitch;
        t[DSP_MIX_SOURCE_SWITCH] = &DecodeSourceSwitch;
        t[DSP_DSP_STATUS] = &DecodeSourceSwitch;
        t[DSP_SPK_OHM] = &DecodeSourceSwitch;
        t[DSP_NOISE_GATE] = &DecodeSourceSwitch;
        t[DSP_FACTORY_PRESET] = &DecodeSourceSwitch;
        t[DSP_SETUP_MODE] = &DecodeSourceSwitch;
        t[DSP_AUTO_EFFECTION_ON_OFF_CONTROL] = &DecodeSourceSwitch;
        t[DSP_VOLUME] = &DecodeVolume;
        t[DSP_SUBWOOFER_VOLUME] = &DecodeSubwooferVolume;
        // Shares the signed-byte decoder; DSP_VOLUME needs its own entry because its
        // acknowledgement is filtered out first.
        t[DSP_INPUT_THRESHOLD] = &DecodeSubwooferVolume;
        t[DSP_FILTER_SET] = &DecodeFilterSet;
        t[DSP_EQ_CH] = &DecodeEqCh;
        t[DSP_DELAY_CH] = &DecodeDelayCh;
        t[DSP_TRIM_CH] = &DecodeTrimCh;
        t[DSP_MUTE_CH] = &DecodeMuteCh;
        t[DSP_PHASE_CH] = &DecodeMuteCh;
        t[DSP_CH_TYPE] = &DecodeMuteCh;
        t[DSP_EQ_BYPASS] = &DecodeMuteCh;
        t[DSP_CH_SOLO] = &DecodeMuteCh;
        t[DSP_COMPRESSOR_ON_CH] = &DecodeMuteCh;
        t[DSP_MIX_CH] = &DecodeMixCh;
        t[DSP_CH_LINK] = &DecodeChLink;
        t[DSP_CH_TRIM_LINK] = &DecodeChLink;
        t[DSP_CH_DELAY_LINK] = &DecodeChLink;
        t[DSP_CH_LOCK] = &DecodeChLock;
        t[DSP_EQ_RESET] = &DecodeEqReset;
        t[DSP_IRC_CTRL] = &DecodeIrcCtrl;
        t[DSP_IRC_DISTANCE] = &DecodeIrcDistance;
        // This group sends one byte per channel, and the decoder treats DSP_IRC_TRIM differently
        // from the others.
        t[DSP_IRC_TRIM] = &DecodeIrcTrim;
        t[DSP_IRC_SPK_SIZE] = &DecodeIrcTrim;
        t[DSP_IRC_SPK_PHASE] = &DecodeIrcTrim;
        t[DSP_IRC_SPK_LEVEL] = &DecodeIrcTrim;
        t[DSP_IRC_NOISE_LEVEL] = &DecodeIrcTrim;
        t[DSP_IRC_EQ] = &DecodeIrcEq;
        t[DSP_IRC_SPECTRUM] = &DecodeIrcSpectrum;
        t[DSP_INPUT_TRIM_CH] = &DecodeInputTrimCh;
        t[DSP_INPUT_CH_MUTE] = &DecodeInputTrimCh;
        t[DSP_INPUT_CH_PHASE] = &DecodeInputTrimCh;
        t[DSP_INPUT_EQ_CH] = &DecodeInputEqCh;
        t[DSP_INPUT_MIX_CH_TRIM] = &DecodeInputMixChTrim;
        t[DSP_INPUT_NOISE] = &DecodeInputNoise;
        t[DSP_SEL_REMOTE_CH] = &DecodeSelRemoteCh;
        t[DSP_SPK_CH_CONFIG] = &DecodeSpkChConfig;
        t[DSP_MIX_TYPE] = &DecodeMixType;
        t[DSP_MIX_TYPE2] = &DecodeMixType;
        t[DSP_HPF_Q_FACT_MODE] = &DecodeHpfQFactMode;
        t[DSP_LPF_Q_FACT_MODE] = &DecodeHpfQFactMode;
        t[DSP_COMPRESSOR_SETTING] = &DecodeCompressorSetting;
        t[DSP_INPUT_CH_DISTORT] = &DecodeInputChDistort;
        t[DSP_OUTPUT_CH_DISTORT] = &DecodeInputChDistort;
        t[DSP_MEM_DATA] = &DecodeMemData;
        t[DSP_SPK_DIST] = &DecodeSpkDist;
        t[DSP_REM_OUT] = &DecodeRemOut;
        t[DSP_SPK_OHM13_21] = &DecodeRemOut;
        t[DSP_CROSS_SOURCE_MIX] = &DecodeCrossSourceMix;
        t[DSP_CROSS_SOURCE_MIX_CS47048] = &DecodeCrossSourceMix;
        t[DSP_COMPRESSOR_SETTING2] = &DecodeCompressorSetting2;
        t[DSP_OUPUT_BRIDGE] = &DecodeOuputBridge;
        t[DSP_NOISE_GATE_DRC_GAIN] = &DecodeNoiseGateDrcGain;
        t[DSP_NOISE_GATE_THRESHOLD] = &DecodeNoiseGateDrcGain;
        return t;
    }();
    // An 8-bit index cannot leave a table of 256 entries, so no range test is needed.
    return table[sub];
}

}  // namespace dspdecode
