// DSP parameter commands (packet type 1): one member per parameter write and read. The
// data bytes come from link/DspEncode.h; SendCommand frames them and sends them now or
// through the command queue. Replies are decoded by dsp_ack_process.
#include <cwchar>
#include <string>

#include "frame/DebugLog.h"
#include "link/DeviceLink.h"
#include "link/DspSubCommands.h"
#include "link/DspEncode.h"
#include "model/Profile.h"

namespace {

using i32 = std::int32_t;

// Passed as the last SendDsp argument by the two mode writes, in milliseconds. The matching reads
// leave that argument out and so keep the default reply timeout.
constexpr std::uint32_t kModeReplyTimeoutMs = 1000;  // factory preset and set-up mode

// Builds a payload with one byte per value, in the order given, so the order inside the braces at
// each call is the wire order. A value outside 0..255 is cut down and not rejected, so a caller
// that needs a wider or scaled field has to use a dspwire encoder.
DspData Bytes(std::initializer_list<i32> values) {
    DspData out;
    // The mask keeps the low 8 bits: -1 goes out as 0xFF, and 300 (0x12C) goes out as 0x2C, which
    // is 44.
    for (i32 v : values) out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    return out;
}

// "%.2f, " (or the given format) for each value of the range, for the write logs.
template <class T>
std::wstring List(std::span<const T> values, i32 first, i32 last, const wchar_t* format) {
    // values[0] belongs to channel first, not to channel 0, so the index below is c - first. With
    // first 2, last 5 and three values, the text covers channels 2, 3 and 4 and then stops,
    // because the span ends before the range does. A range with last below first gives an empty
    // string.
    std::wstring out;
    for (i32 c = first; c <= last && static_cast<std::size_t>(c - first) < values.size(); ++c) {
        wchar_t buf[32];
        // The branch is chosen at compile time because the format must match the argument type:
        // floating-point values are passed as double for %f formats, and the others are widened to
        // unsigned for %d. A format of the wrong kind for T would make swprintf read its argument
        // wrongly.
        if constexpr (std::is_floating_point_v<T>)
            std::swprintf(buf, 32, format, static_cast<double>(values[c - first]));
        else
            std::swprintf(buf, 32, format, static_cast<unsigned>(values[c - first]));
        // The separator is part of the format, so the finished text ends with a trailing ", "
        // after the last value.
        out += buf;
    }
    return out;
}

}  // namespace

// Takes a snapshot of the link settings that change how values are laid out on the wire. The EQ,
// output trim and output mix writes ask for a new one on each call, so a command is encoded with
// the settings in force when the method is called, even if it then waits in the queue. The
// settings therefore have to be right before those writes are made.
DspWireConfig DeviceLink::WireConfig() const {
    DspWireConfig cfg;
    cfg.mixInputCount = mMixInputCount;
    // The member is kept as a number and the encoders take a flag, so any nonzero value turns the
    // fraction on.
    cfg.trimFraction = mTrimFraction != 0;
    cfg.eqQ16Bit = mEqQ16Bit;
    return cfg;
}

// The common exit for the commands below: it checks the encoded payload, then passes it to
// SendCommand as packet type CMD_DSP. A false result can come from either check here or from
// SendCommand itself, and the log is what tells them apart. Callers log their parameters before
// they get here, so a parameter line in the log does not prove that the command was sent.
bool DeviceLink::SendDsp(std::uint8_t subcmd, std::uint8_t optype, const DspData& data, bool immediate,
                         std::uint32_t timeoutMs) {
    // This test has to come before the cast to uint8_t further down. Without it a 256-byte payload
    // would be announced with length 0. It also means that MAX_CMD_DATA_LEN must stay at 255 or
    // below for the cast to keep the full length.
    if (data.size() > MAX_CMD_DATA_LEN) {
        DebugLog(L"DSP 0x%02x: %d data bytes do not fit one report, not sent\n", subcmd, data.size());
        return false;
    }
    // A write with no data has nothing to set, so an encoder can report unusable input by
    // returning an empty payload and the command stops here. Reads are exempt because several of
    // them, such as Get_Mute, carry no parameters and are sent empty on purpose.
    if (data.empty() && optype == OP_SET) {
        DebugLog(L"DSP 0x%02x: values missing for the range, not sent\n", subcmd);
        return false;
    }
    return SendCommand(CMD_DSP, subcmd, optype, data.data(), static_cast<std::uint8_t>(data.size()), immediate,
                       timeoutMs);
}

// ---- Source, volumes, main mute ---------------------------------------------------------

bool DeviceLink::Get_Source_Config() {
    DebugLog(L"Get_Source_Config\n");
    return SendDsp(DSP_SOURCE_CONFIG, OP_GET, {}, true, SHORT_REPLY_TIMEOUT_MS);
}

// The source id goes out as one byte, exactly as given apart from the cut to 8 bits. It has to be
// the device's own id; no translation from another numbering takes place here.
bool DeviceLink::Source_Switch_Ctrl(i32 deviceSourceId, bool immediate) {
    DebugLog(L"Source_Switch_Ctrl: source(%d)\n", deviceSourceId);
    return SendDsp(DSP_SOURCE_SWITCH, OP_SET, Bytes({deviceSourceId}), immediate);
}
// Uses the same subcommand as the write and differs in the operation type. This pairing of OP_SET
// and OP_GET on one subcommand holds for the other write and read pairs too, so a changed
// subcommand has to be changed in both methods.
bool DeviceLink::Get_Source() {
    DebugLog(L"Get_Source\n");
    return SendDsp(DSP_SOURCE_SWITCH, OP_GET, {}, true);
}

// The volume is a float, so it goes through dspwire::MainVolume and not Bytes, which would have to
// take an integer and lose the fraction that the log shows with one decimal.
bool DeviceLink::Main_Volume_Ctrl(float volume, bool immediate) {
    DebugLog(L"Main_Volume_Ctrl: volume(%.1f)\n", volume);
    return SendDsp(DSP_VOLUME, OP_SET, dspwire::MainVolume(volume), immediate);
}
bool DeviceLink::Get_Main_Volume() {
    DebugLog(L"Get_Main_Volume\n");
    return SendDsp(DSP_VOLUME, OP_GET, {}, true);
}

// Unlike the main volume, this value is already in device form and is sent as a single byte
// without scaling. A value of -1 would arrive as 255, so the caller has to keep it within the byte
// range.
bool DeviceLink::Subwoofer_Volume_Ctrl(i32 value, bool immediate) {
    DebugLog(L"Subwoofer_Volume_Ctrl: value(%d)\n", value);
    return SendDsp(DSP_SUBWOOFER_VOLUME, OP_SET, Bytes({value}), immediate);
}
bool DeviceLink::Get_Subwoofer_Volume() {
    DebugLog(L"Get_Subwoofer_Volume\n");
    return SendDsp(DSP_SUBWOOFER_VOLUME, OP_GET, {}, true);
}

// The number is forwarded without being reduced to 0 or 1. Because Bytes keeps the low 8 bits, 256
// would be sent as 0, so callers should pass a plain 0 or 1 style value and not a mask.
bool DeviceLink::Mute_Ctrl(i32 mute, bool immediate) {
    DebugLog(L"Mute_Ctrl: mute(%d)\n", mute);
    return SendDsp(DSP_MUTE, OP_SET, Bytes({mute}), immediate);
}
bool DeviceLink::Get_Mute() {
    DebugLog(L"Get_Mute\n");
    return SendDsp(DSP_MUTE, OP_GET, {}, true);
}

// ---- Output channels ------------------------------------------------------------------

bool DeviceLink::Filter_Ctrl(i32 scene, i32 source, i32 channel, i32 filter, i32 type, i32 freq, i32 slope,
                             bool immediate) {
    DebugLog(L"Filter_Ctrl: scene(%d), channel(%d), filter(%d), type(%d), freq(%d), slope(%d)\n", scene, channel,
             filter, type, freq, slope);
    return SendDsp(DSP_FILTER_SET, OP_SET, dspwire::Filter(scene, source, channel, filter, type, freq, slope), immediate);
}
// The request is four bytes: scene, source, then the first and last channel, both included.
// Get_Filter(1, 0, 2, 5) sends 01 00 02 05 and asks for four channels. The same layout serves most
// of the ranged reads below. The bounds are not checked for order or size here.
bool DeviceLink::Get_Filter(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_Filter: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_FILTER_SET, OP_GET, Bytes({scene, source, first, last}), true);
}

// Writes a single band of a single channel. The payload depends on WireConfig, whose eqQ16Bit flag
// is one of the settings handed to the encoder, so the same arguments can give different bytes on
// different devices.
bool DeviceLink::EQ_Ctrl(i32 scene, i32 source, i32 channel, i32 band, i32 freq, float q, float gain, i32 type,
                         bool immediate) {
    DebugLog(L"EQ_Ctrl: scene(%d), source(%d), channel(%d), band(%d), freq(%d), Q(%.2f), gain(%.1f), type(%d)\n", scene,
             source, channel, band, freq, q, gain, type);
    return SendDsp(DSP_EQ_CH, OP_SET, dspwire::Eq(WireConfig(), scene, source, channel, band, freq, q, gain, type),
                   immediate);
}
// Here the range runs over bands and the channel is a single value, so the request has five bytes.
// Get_EQ(0, 1, 3, 0, 9) sends 00 01 03 00 09, which asks for bands 0 to 9 of channel 3.
bool DeviceLink::Get_EQ(i32 scene, i32 source, i32 channel, i32 firstBand, i32 lastBand) {
    DebugLog(L"Get_EQ: scene(%d), channel(%d), band(%d~%d)\n", scene, channel, firstBand, lastBand);
    return SendDsp(DSP_EQ_CH, OP_GET, Bytes({scene, source, channel, firstBand, lastBand}), true);
}

// delayMs[0] is the delay of channel first, and the span should hold last - first + 1 values.
// Channels 4 to 6 need three delays. They are given in milliseconds, and RangedDelay turns them
// into wire bytes.
bool DeviceLink::Delay_Ctrl(i32 scene, i32 source, i32 first, i32 last, std::span<const float> delayMs,
                            bool immediate) {
    // The empty test protects delayMs[0]. A single channel without a value takes the other branch,
    // where List copes with an empty span, and the decision whether to send is left to the encoder
    // and SendDsp.
    if (first == last && !delayMs.empty())
        DebugLog(L"Delay_Ctrl: scene(%d), channel(%d), delay(%.3f)\n", scene, first, static_cast<double>(delayMs[0]));
    else
        DebugLog(L"Delay_Ctrl: scene(%d), ch %d~%d: %s\n", scene, first, last, List(delayMs, first, last, L"%.3f, "));
    return SendDsp(DSP_DELAY_CH, OP_SET, dspwire::RangedDelay(scene, source, first, last, delayMs), immediate);
}
// The branches differ in the log text alone. A single channel is still requested as a range whose
// two ends are equal, so channel 3 is sent as 03 03.
bool DeviceLink::Get_Delay(i32 scene, i32 source, i32 first, i32 last) {
    if (first == last)
        DebugLog(L"Get_Delay: scene(%d), channel(%d)\n", scene, first);
    else
        DebugLog(L"Get_Delay: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_DELAY_CH, OP_GET, Bytes({scene, source, first, last}), true);
}

// The trims are floats in dB, and the encoder receives WireConfig because trimFraction affects how
// they are written. Input_Trim_Ctrl differs: it takes bytes that are already coded.
bool DeviceLink::Trim_Ctrl(i32 scene, i32 source, i32 first, i32 last, std::span<const float> trimDb,
                           bool immediate) {
    DebugLog(L"Trim_Ctrl: scene(%d), ch %d~%d: %s\n", scene, first, last, List(trimDb, first, last, L"%.2f, "));
    return SendDsp(DSP_TRIM_CH, OP_SET, dspwire::RangedTrim(WireConfig(), scene, source, first, last, trimDb), immediate);
}
bool DeviceLink::Get_Trim(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_Trim: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_TRIM_CH, OP_GET, Bytes({scene, source, first, last}), true);
}

// One byte per channel, starting with channel first, is handed to dspwire::RangedBytes. The phase,
// channel type, solo, bypass and Q-factor writes use the same encoder, so a change in its layout
// reaches all of those commands at once.
bool DeviceLink::Mute_Ch_Ctrl(i32 scene, i32 source, i32 first, i32 last, std::span<const std::uint8_t> mute,
                              bool immediate) {
    DebugLog(L"Mute_Ch_Ctrl: scene(%d), ch %d~%d: %s\n", scene, first, last, List(mute, first, last, L"%d, "));
    return SendDsp(DSP_MUTE_CH, OP_SET, dspwire::RangedBytes(scene, source, first, last, mute), immediate);
}
bool DeviceLink::Get_Mute_Ch(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_Mute_Ch: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_MUTE_CH, OP_GET, Bytes({scene, source, first, last}), true);
}

// Has the same argument and payload shape as Mute_Ch_Ctrl, so the subcommand is what decides which
// channel property the bytes set. The compiler would accept a mute span here without complaint.
bool DeviceLink::Phase_Ctrl(i32 scene, i32 source, i32 first, i32 last, std::span<const std::uint8_t> phase,
                            bool immediate) {
    DebugLog(L"Phase_Ctrl: scene(%d), ch %d~%d: %s\n", scene, first, last, List(phase, first, last, L"%d, "));
    return SendDsp(DSP_PHASE_CH, OP_SET, dspwire::RangedBytes(scene, source, first, last, phase), immediate);
}
bool DeviceLink::Get_Phase(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_Phase: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_PHASE_CH, OP_GET, Bytes({scene, source, first, last}), true);
}

// Each output channel in the range has one 32-bit mask of inputs, with inputMasks[0] belonging to
// firstOut. The encoder also needs mixInputCount from WireConfig, so the input count must be known
// before a mix is written.
bool DeviceLink::Mix_Ch_Ctrl(i32 scene, i32 source, i32 firstOut, i32 lastOut,
                             std::span<const std::uint32_t> inputMasks, bool immediate) {
    // Logs one line per output, because a hexadecimal mask is easier to compare on its own line.
    // The second condition keeps the index inside the span: outputs 0 to 3 with two masks log
    // outputs 0 and 1. This loop does not shorten what is sent; the encoder still receives the
    // full range.
    for (i32 c = firstOut; c <= lastOut && static_cast<std::size_t>(c - firstOut) < inputMasks.size(); ++c)
        DebugLog(L"Mix_Ch_Ctrl: scene(%d), source(%d), output_channel(%d), input_ch(0x%x)\n", scene, source, c,
                 inputMasks[c - firstOut]);
    return SendDsp(DSP_MIX_CH, OP_SET, dspwire::RangedMix(WireConfig(), scene, source, firstOut, lastOut, inputMasks),
                   immediate);
}
bool DeviceLink::Get_Mix_Ch(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_Mix_Ch: scene(%d), source(%d), channel(%d~%d)\n", scene, source, first, last);
    return SendDsp(DSP_MIX_CH, OP_GET, Bytes({scene, source, first, last}), true);
}

// Writes one channel per call with a list of inputs whose length is set by the span, while
// Get_Remap_Ch reads a range of channels. The log gives the number of inputs and not their values.
bool DeviceLink::Remap_Ch_Ctrl(i32 scene, i32 second, i32 channel, std::span<const std::uint8_t> inputs,
                               bool immediate) {
    DebugLog(L"Remap_Ch_Ctrl: scene(%d), channel(%d), inputs(%d)\n", scene, channel, inputs.size());
    return SendDsp(DSP_REMAP_CH, OP_SET, dspwire::Remap(scene, second, channel, inputs), immediate);
}
bool DeviceLink::Get_Remap_Ch(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_Remap_Ch: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_REMAP_CH, OP_GET, Bytes({scene, source, first, last}), true);
}

// The speaker types are passed on as raw bytes, one per channel, without a check against a list of
// known types.
bool DeviceLink::CH_Type_Ctrl(i32 scene, i32 source, i32 first, i32 last, std::span<const std::uint8_t> speakerTypes,
                              bool immediate) {
    DebugLog(L"CH_Type_Ctrl: scene(%d), ch %d~%d: %s\n", scene, first, last, List(speakerTypes, first, last, L"%d, "));
    return SendDsp(DSP_CH_TYPE, OP_SET, dspwire::RangedBytes(scene, source, first, last, speakerTypes), immediate);
}
bool DeviceLink::Get_CH_Type(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_CH_Type: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_CH_TYPE, OP_GET, Bytes({scene, source, first, last}), true);
}

// Sends a list of channel pairs under a single link flag, so pairs that need different flags have
// to go in separate calls. The trim and delay links further down use the same dspwire::Link
// encoder with their own subcommands, so the three kinds of link are written independently.
bool DeviceLink::CH_Link_Ctrl(i32 scene, i32 linkFlag, std::span<const LinkPair> pairs, bool immediate) {
    DebugLog(L"CH_Link_Ctrl: scene(%d), link(%d), pairs(%d)\n", scene, linkFlag, pairs.size());
    return SendDsp(DSP_CH_LINK, OP_SET, dspwire::Link(scene, linkFlag, pairs), immediate);
}
// The scene is the whole request, with no channel range, so the reply has to be understood as
// covering the links of that scene.
bool DeviceLink::Get_CH_Link(i32 scene) {
    DebugLog(L"Get_CH_Link: scene(%d)\n", scene);
    return SendDsp(DSP_CH_LINK, OP_GET, Bytes({scene}), true);
}

// The lock applies to a scene as a whole: the payload is the scene byte followed by the lock byte,
// with no source or channel. Get_CH_Lock names the scene in the same way.
bool DeviceLink::CH_Lock_Ctrl(i32 scene, i32 lock, bool immediate) {
    DebugLog(L"CH_Lock_Ctrl: scene(%d), lock(%d)\n", scene, lock);
    return SendDsp(DSP_CH_LOCK, OP_SET, Bytes({scene, lock}), immediate);
}
bool DeviceLink::Get_CH_Lock(i32 scene) {
    DebugLog(L"Get_CH_Lock: scene(%d)\n", scene);
    return SendDsp(DSP_CH_LOCK, OP_GET, Bytes({scene}), true);
}

bool DeviceLink::DSP_Bypass_Ctrl(i32 scene, i32 second, i32 channel, i32 bypass, bool immediate) {
    DebugLog(L"DSP_Bypass_Ctrl: scene(%d), channel(%d), bypass(%d)\n", scene, channel, bypass);
    return SendDsp(DSP_BYPASS, OP_SET, dspwire::Bypass(scene, second, bypass), immediate);
}
bool DeviceLink::Get_All_Bypass(i32 scene, i32 a, i32 b, i32 c) {
    DebugLog(L"Get_All_Bypass: scene(%d)\n", scene);
    return SendDsp(DSP_BYPASS, OP_GET, Bytes({scene, a, b, c}), true);
}

// Takes an explicit list of channels and not a range with values, so the entries need not be
// neighbours: 0, 3 and 7 can be passed in one call. The read that follows does use a range.
bool DeviceLink::PEQ_Reset_Ctrl(i32 scene, i32 source, std::span<const std::uint8_t> channels, bool immediate) {
    DebugLog(L"PEQ_Reset_Ctrl: scene(%d), channels(%d)\n", scene, channels.size());
    return SendDsp(DSP_EQ_RESET, OP_SET, dspwire::PeqReset(scene, source, channels), immediate);
}
bool DeviceLink::Get_PEQ_Reset(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_PEQ_Reset: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_EQ_RESET, OP_GET, Bytes({scene, source, first, last}), true);
}

// Bypass is given per channel for the range, one byte each, and leaves the band values out of the
// command. PEQ_Reset_Ctrl is the separate command that names channels to reset.
bool DeviceLink::PEQ_Bypass_Ctrl(i32 scene, i32 source, i32 first, i32 last, std::span<const std::uint8_t> bypass,
                                 bool immediate) {
    DebugLog(L"PEQ_Bypass_Ctrl: scene(%d), ch %d~%d: %s\n", scene, first, last, List(bypass, first, last, L"%d, "));
    return SendDsp(DSP_EQ_BYPASS, OP_SET, dspwire::RangedBytes(scene, source, first, last, bypass), immediate);
}
bool DeviceLink::Get_PEQ_Bypass(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_PEQ_Bypass: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_EQ_BYPASS, OP_GET, Bytes({scene, source, first, last}), true);
}

// ---- Automatic room calibration ---------------------------------------------------------

bool DeviceLink::IRC_Ctrl(i32 on, i32 channelMask, i32 eqMode, bool immediate) {
    DebugLog(L"IRC_Ctrl: on(%d), channel mask(0x%04x), eq mode(%d)\n", on, channelMask, eqMode);
    return SendDsp(DSP_IRC_CTRL, OP_SET, dspwire::Irc(on, channelMask, eqMode), immediate);
}
bool DeviceLink::IRC_Get() {
    DebugLog(L"IRC_Get\n");
    return SendDsp(DSP_IRC_CTRL, OP_GET, {}, true);
}
// The calibration reads that take a range carry no scene or source, so their payload starts
// directly with the channel. Using the four-byte layout of the ordinary channel reads here would
// put the scene where the device expects the first channel.
bool DeviceLink::IRC_Get_Distance(i32 first, i32 last) {
    DebugLog(L"IRC_Get_Distance: channel(%d~%d)\n", first, last);
    return SendDsp(DSP_IRC_DISTANCE, OP_GET, Bytes({first, last}), true);
}
bool DeviceLink::IRC_Get_Trim(i32 first, i32 last) {
    DebugLog(L"IRC_Get_Trim: channel(%d~%d)\n", first, last);
    return SendDsp(DSP_IRC_TRIM, OP_GET, Bytes({first, last}), true);
}
// Names one channel and a range of bands in three bytes. Channel 2 with bands 0 to 9 is sent as 02
// 00 09, two bytes shorter than Get_EQ because scene and source are absent.
bool DeviceLink::IRC_Get_EQ(i32 channel, i32 firstBand, i32 lastBand) {
    DebugLog(L"IRC_Get_EQ: channel(%d), band(%d~%d)\n", channel, firstBand, lastBand);
    return SendDsp(DSP_IRC_EQ, OP_GET, Bytes({channel, firstBand, lastBand}), true);
}
bool DeviceLink::IRC_Get_Spk_Size(i32 first, i32 last) {
    DebugLog(L"IRC_Get_Spk_Size: channel(%d~%d)\n", first, last);
    return SendDsp(DSP_IRC_SPK_SIZE, OP_GET, Bytes({first, last}), true);
}
bool DeviceLink::IRC_Get_Spk_Phase(i32 first, i32 last) {
    DebugLog(L"IRC_Get_Spk_Phase: channel(%d~%d)\n", first, last);
    return SendDsp(DSP_IRC_SPK_PHASE, OP_GET, Bytes({first, last}), true);
}
bool DeviceLink::IRC_Get_Spk_Level(i32 first, i32 last) {
    DebugLog(L"IRC_Get_Spk_Level: channel(%d~%d)\n", first, last);
    return SendDsp(DSP_IRC_SPK_LEVEL, OP_GET, Bytes({first, last}), true);
}
// The range counts spectrum points and not channels. Each bound is sent as one byte, so points
// above 255 cannot be addressed: 256 would be sent as 0.
bool DeviceLink::IRC_Get_Spectrum(i32 channel, i32 firstPoint, i32 lastPoint) {
    DebugLog(L"IRC_Get_Spectrum: channel(%d), point(%d~%d)\n", channel, firstPoint, lastPoint);
    return SendDsp(DSP_IRC_SPECTRUM, OP_GET, Bytes({channel, firstPoint, lastPoint}), true);
}
bool DeviceLink::IRC_Get_Noise_Level(i32 first, i32 last) {
    DebugLog(L"IRC_Get_Noise_Level: channel(%d~%d)\n", first, last);
    return SendDsp(DSP_IRC_NOISE_LEVEL, OP_GET, Bytes({first, last}), true);
}
bool DeviceLink::IRC_Get_RTA() {
    DebugLog(L"IRC_Get_RTA\n");
    return SendDsp(DSP_IRC_RTA, OP_GET, {}, true);
}
bool DeviceLink::IRC_Set_Test_Mic(i32 on, bool immediate) {
    DebugLog(L"IRC_Set_Test_Mic: on(%d)\n", on);
    return SendDsp(DSP_IRC_TEST_MIC, OP_SET, Bytes({on}), immediate);
}
// The mask is sent as a single byte, so bits 0 to 7 can select modules. A mask of 0x104 would be
// sent as 0x04, although the log line would still show the full value.
bool DeviceLink::IRC_Sel_Test_Module(i32 moduleMask, bool immediate) {
    DebugLog(L"IRC_Sel_Test_Module: module(0x%x)\n", moduleMask);
    return SendDsp(DSP_IRC_SEL_TEST_MODULE, OP_SET, Bytes({moduleMask}), immediate);
}

// ---- Inputs ---------------------------------------------------------------------------

bool DeviceLink::Input_Trim_Ctrl(i32 scene, i32 source, i32 first, i32 last, std::span<const std::uint8_t> trims,
                                 bool immediate) {
    DebugLog(L"Input_Trim_Ctrl: scene(%d), source(%d), ch %d~%d: %s\n", scene, source, first, last,
             List(trims, first, last, L"%d, "));
    return SendDsp(DSP_INPUT_TRIM_CH, OP_SET, dspwire::RangedBytes(scene, source, first, last, trims), immediate);
}
bool DeviceLink::Get_Input_Trim(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_Input_Trim: scene(%d), source(%d), channel(%d~%d)\n", scene, source, first, last);
    return SendDsp(DSP_INPUT_TRIM_CH, OP_GET, Bytes({scene, source, first, last}), true);
}

bool DeviceLink::Mute_Input_Ch_Ctrl(i32 scene, i32 source, i32 first, i32 last, std::span<const std::uint8_t> mute,
                                    bool immediate) {
    DebugLog(L"Mute_Input_Ch_Ctrl: scene(%d), source(%d), ch %d~%d: %s\n", scene, source, first, last,
             List(mute, first, last, L"%d, "));
    return SendDsp(DSP_INPUT_CH_MUTE, OP_SET, dspwire::RangedBytes(scene, source, first, last, mute), immediate);
}
bool DeviceLink::Get_Mute_Input_Ch(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_Mute_Input_Ch: scene(%d), source(%d), channel(%d~%d)\n", scene, source, first, last);
    return SendDsp(DSP_INPUT_CH_MUTE, OP_GET, Bytes({scene, source, first, last}), true);
}

bool DeviceLink::Input_Phase_Ctrl(i32 scene, i32 source, i32 first, i32 last, std::span<const std::uint8_t> phase,
                                  bool immediate) {
    DebugLog(L"Input_Phase_Ctrl: scene(%d), source(%d), ch %d~%d: %s\n", scene, source, first, last,
             List(phase, first, last, L"%d, "));
    return SendDsp(DSP_INPUT_CH_PHASE, OP_SET, dspwire::RangedBytes(scene, source, first, last, phase), immediate);
}
bool DeviceLink::Get_Phase_Input_Ch(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_Phase_Input_Ch: scene(%d), source(%d), channel(%d~%d)\n", scene, source, first, last);
    return SendDsp(DSP_INPUT_CH_PHASE, OP_GET, Bytes({scene, source, first, last}), true);
}

// Writes several neighbouring bands of one channel in one command, where EQ_Ctrl writes one.
// bands[0] is meant for firstBand. A long range can exceed the data limit of one report, and
// SendDsp then refuses the whole command and does not split it, so the caller has to choose ranges
// that fit.
bool DeviceLink::Input_EQ_Ctrl(i32 scene, i32 source, i32 channel, i32 firstBand, i32 lastBand,
                               std::span<const InputEqBandValue> bands, bool immediate) {
    DebugLog(L"Input_EQ_Ctrl: scene(%d), source(%d), channel(%d), band(%d~%d)\n", scene, source, channel, firstBand,
             lastBand);
    return SendDsp(DSP_INPUT_EQ_CH, OP_SET, dspwire::InputEq(scene, source, channel, firstBand, lastBand, bands), immediate);
}
bool DeviceLink::Get_Input_EQ(i32 scene, i32 source, i32 channel, i32 firstBand, i32 lastBand) {
    DebugLog(L"Get_Input_EQ: scene(%d), source(%d), channel(%d), band(%d~%d)\n", scene, source, channel, firstBand,
             lastBand);
    return SendDsp(DSP_INPUT_EQ_CH, OP_GET, Bytes({scene, source, channel, firstBand, lastBand}), true);
}

// Sets the share of one input in a range of outputs, so trims[0] belongs to output firstOut.
// Input_Mix_Trim_Ctrl2 covers the same kind of grid the other way round.
bool DeviceLink::Input_Mix_Trim_Ctrl(i32 scene, i32 source, i32 input, i32 firstOut, i32 lastOut,
                                     std::span<const std::uint8_t> trims, bool immediate) {
    DebugLog(L"Input_Mix_Trim_Ctrl: scene(%d), source(%d), input(%d), out %d~%d: %s\n", scene, source, input, firstOut,
             lastOut, List(trims, firstOut, lastOut, L"%d, "));
    return SendDsp(DSP_INPUT_MIX_CH_TRIM, OP_SET, dspwire::InputMixTrim(scene, source, input, firstOut, lastOut, trims), immediate);
}
bool DeviceLink::Get_Input_Mix_CH_Trim(i32 scene, i32 source, i32 input, i32 firstOut, i32 lastOut) {
    DebugLog(L"Get_Input_Mix_CH_Trim: scene(%d), source(%d), input(%d), out(%d~%d)\n", scene, source, input, firstOut,
             lastOut);
    return SendDsp(DSP_INPUT_MIX_CH_TRIM, OP_GET, Bytes({scene, source, input, firstOut, lastOut}), true);
}

// The threshold can be negative, which is why it is encoded by dspwire::SignedByte. The write
// carries no scene or source, while the read below sends both, so the two payloads cannot be built
// from the same argument list.
bool DeviceLink::Input_Ch_Threshold_Ctrl(i32 thresholdDbu, bool immediate) {
    DebugLog(L"Input_Ch_Threshold_Ctrl: threshold(%d)\n", thresholdDbu);
    return SendDsp(DSP_INPUT_THRESHOLD, OP_SET, dspwire::SignedByte(thresholdDbu), immediate);
}
// Leaves the choice between sending now and queueing to the caller, as do the input noise and the
// two distortion reads. The other reads in these commands pass true and bypass that choice.
bool DeviceLink::Get_Input_Threshold(i32 scene, i32 source, bool immediate) {
    DebugLog(L"Get_Input_Threshold: scene(%d), source(%d)\n", scene, source);
    return SendDsp(DSP_INPUT_THRESHOLD, OP_GET, Bytes({scene, source}), immediate);
}
bool DeviceLink::Get_Input_Noise(i32 first, i32 last, bool immediate) {
    DebugLog(L"Get_Input_Noise: input(%d~%d)\n", first, last);
    return SendDsp(DSP_INPUT_NOISE, OP_GET, Bytes({first, last}), immediate);
}

// Sets the shares of a range of inputs in one output, so here the index of trims follows the
// input: with firstIn 2, trims[1] is for input 3. Passing a span laid out for Input_Mix_Trim_Ctrl
// would compile, but would assign its values along the wrong axis.
bool DeviceLink::Input_Mix_Trim_Ctrl2(i32 scene, i32 source, i32 firstIn, i32 lastIn, i32 output,
                                      std::span<const std::uint8_t> trims, bool immediate) {
    DebugLog(L"Input_Mix_Trim_Ctrl2: scene(%d), source(%d), in %d~%d, output(%d): %s\n", scene, source, firstIn,
             lastIn, output, List(trims, firstIn, lastIn, L"%d, "));
    return SendDsp(DSP_INPUT_MIX_CH_TRIM2, OP_SET, dspwire::InputMixTrim2(scene, source, firstIn, lastIn, output, trims), immediate);
}

// ---- Links, remote channel, solo, speaker set-up -----------------------------------------

bool DeviceLink::CH_Trim_Link_Ctrl(i32 scene, i32 linkFlag, std::span<const LinkPair> pairs, bool immediate) {
    DebugLog(L"CH_Trim_Link_Ctrl: scene(%d), link(%d), pairs(%d)\n", scene, linkFlag, pairs.size());
    return SendDsp(DSP_CH_TRIM_LINK, OP_SET, dspwire::Link(scene, linkFlag, pairs), immediate);
}
bool DeviceLink::Get_CH_Trim_Link(i32 scene) {
    DebugLog(L"Get_CH_Trim_Link: scene(%d)\n", scene);
    return SendDsp(DSP_CH_TRIM_LINK, OP_GET, Bytes({scene}), true);
}
bool DeviceLink::CH_Delay_Link_Ctrl(i32 scene, i32 linkFlag, std::span<const LinkPair> pairs, bool immediate) {
    DebugLog(L"CH_Delay_Link_Ctrl: scene(%d), link(%d), pairs(%d)\n", scene, linkFlag, pairs.size());
    return SendDsp(DSP_CH_DELAY_LINK, OP_SET, dspwire::Link(scene, linkFlag, pairs), immediate);
}
bool DeviceLink::Get_CH_Delay_Link(i32 scene) {
    DebugLog(L"Get_CH_Delay_Link: scene(%d)\n", scene);
    return SendDsp(DSP_CH_DELAY_LINK, OP_GET, Bytes({scene}), true);
}

// The channel is written with PutU16 because it can need more than one byte. Bytes would keep the
// low 8 bits, turning 0x0100 into 0.
bool DeviceLink::Sel_Remote_CH_Ctrl(i32 channel, bool immediate) {
    DebugLog(L"Sel_Remote_CH_Ctrl: channel(%d)\n", channel);
    DspData data;
    dspwire::PutU16(data, channel);
    return SendDsp(DSP_SEL_REMOTE_CH, OP_SET, data, immediate);
}
bool DeviceLink::Get_Sel_Remote_CH() {
    DebugLog(L"Get_Sel_Remote_CH\n");
    return SendDsp(DSP_SEL_REMOTE_CH, OP_GET, {}, true);
}
// The payload holds the value and no channel. Which channel it applies to is not part of this
// command; that selection has a command of its own, Sel_Remote_CH_Ctrl.
bool DeviceLink::Remote_Ch_Volume_Ctrl(i32 value, bool immediate) {
    DebugLog(L"Remote_Ch_Volume_Ctrl: value(%d)\n", value);
    return SendDsp(DSP_REMOTE_CH_VOLUME, OP_SET, Bytes({value}), immediate);
}

// Sends the solo state of each channel in the range. Channels outside the range are not mentioned
// in the command, so clearing a solo elsewhere needs a range that includes that channel.
bool DeviceLink::Solo_Ctrl(i32 scene, i32 source, i32 first, i32 last, std::span<const std::uint8_t> solo,
                           bool immediate) {
    DebugLog(L"Solo_Ctrl: scene(%d), ch %d~%d: %s\n", scene, first, last, List(solo, first, last, L"%d, "));
    return SendDsp(DSP_CH_SOLO, OP_SET, dspwire::RangedBytes(scene, source, first, last, solo), immediate);
}
bool DeviceLink::Get_Ch_Solo(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_Ch_Solo: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_CH_SOLO, OP_GET, Bytes({scene, source, first, last}), true);
}

// One byte describes the speaker layout for the whole device, without scene or channel, and it is
// forwarded without a check of its range.
bool DeviceLink::Spk_Config_Ctrl(i32 config, bool immediate) {
    DebugLog(L"Spk_Config_Ctrl: config(%d)\n", config);
    return SendDsp(DSP_SPK_CH_CONFIG, OP_SET, Bytes({config}), immediate);
}
bool DeviceLink::Get_Speaker_Config() {
    DebugLog(L"Get_Speaker_Config\n");
    return SendDsp(DSP_SPK_CH_CONFIG, OP_GET, {}, true);
}

// The mix type belongs to a pair of scene and source, so both bytes come before it. Mix_Type2_Ctrl
// at the end has the same payload but a separate subcommand, and each has its own read.
bool DeviceLink::Mix_Type_Ctrl(i32 scene, i32 source, i32 mixType, bool immediate) {
    DebugLog(L"Mix_Type_Ctrl: scene(%d), source(%d), type(%d)\n", scene, source, mixType);
    return SendDsp(DSP_MIX_TYPE, OP_SET, Bytes({scene, source, mixType}), immediate);
}
bool DeviceLink::Get_Mix_Type(i32 scene, i32 source) {
    DebugLog(L"Get_Mix_Type: scene(%d), source(%d)\n", scene, source);
    return SendDsp(DSP_MIX_TYPE, OP_GET, Bytes({scene, source}), true);
}

// The Q-factor modes of the high-pass and low-pass filters have separate subcommands, so setting
// both for a channel takes this call and LPF_Q_Fact_Ctrl. Each mode is one raw byte per channel.
bool DeviceLink::HPF_Q_Fact_Ctrl(i32 scene, i32 source, i32 first, i32 last, std::span<const std::uint8_t> modes,
                                 bool immediate) {
    DebugLog(L"HPF_Q_Fact_Ctrl: scene(%d), ch %d~%d: %s\n", scene, first, last, List(modes, first, last, L"%d, "));
    return SendDsp(DSP_HPF_Q_FACT_MODE, OP_SET, dspwire::RangedBytes(scene, source, first, last, modes), immediate);
}
bool DeviceLink::Get_HPF_Q_Fact_Mode(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_HPF_Q_Fact_Mode: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_HPF_Q_FACT_MODE, OP_GET, Bytes({scene, source, first, last}), true);
}
bool DeviceLink::LPF_Q_Fact_Ctrl(i32 scene, i32 source, i32 first, i32 last, std::span<const std::uint8_t> modes,
                                 bool immediate) {
    DebugLog(L"LPF_Q_Fact_Ctrl: scene(%d), ch %d~%d: %s\n", scene, first, last, List(modes, first, last, L"%d, "));
    return SendDsp(DSP_LPF_Q_FACT_MODE, OP_SET, dspwire::RangedBytes(scene, source, first, last, modes), immediate);
}
bool DeviceLink::Get_LPF_Q_Fact_Mode(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_LPF_Q_Fact_Mode: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_LPF_Q_FACT_MODE, OP_GET, Bytes({scene, source, first, last}), true);
}

// Has no immediate parameter: the write is always sent with immediate set to true and with the
// one-second timeout, so it does not wait behind queued parameter writes. The caller should settle
// any queued writes first if their order relative to the mode change matters.
bool DeviceLink::Factory_Preset_Ctrl(i32 mode) {
    DebugLog(L"Factory_Preset_Ctrl: mode(%d)\n", mode);
    return SendDsp(DSP_FACTORY_PRESET, OP_SET, Bytes({mode}), true, kModeReplyTimeoutMs);
}
bool DeviceLink::Get_Factory_Preset() {
    DebugLog(L"Get_Speaker_Config\n");
    return SendDsp(DSP_FACTORY_PRESET, OP_GET, {}, true);
}
// Follows the same path as the factory preset write, immediate and with the longer timeout, under
// its own subcommand.
bool DeviceLink::Setup_Mode_Ctrl(i32 mode) {
    DebugLog(L"Setup_Mode_Ctrl: mode(%d)\n", mode);
    return SendDsp(DSP_SETUP_MODE, OP_SET, Bytes({mode}), true, kModeReplyTimeoutMs);
}
bool DeviceLink::Get_Setup_Mode() {
    DebugLog(L"Get_Speaker_Config\n");
    return SendDsp(DSP_SETUP_MODE, OP_GET, {}, true);
}

// The write names a scene and the read sends no data, so the scene cannot be chosen when asking
// for the state.
bool DeviceLink::Auto_Effect_Ctrl(i32 scene, i32 on, bool immediate) {
    DebugLog(L"Auto_Effect_Ctrl: scene(%d), on(%d)\n", scene, on);
    return SendDsp(DSP_AUTO_EFFECTION_ON_OFF_CONTROL, OP_SET, Bytes({scene, on}), immediate);
}
bool DeviceLink::Get_AUTO_ON() {
    DebugLog(L"Get_AUTO_ON\n");
    return SendDsp(DSP_AUTO_EFFECTION_ON_OFF_CONTROL, OP_GET, {}, true);
}
bool DeviceLink::IRC_Active_Bypass_Ctrl(i32 scene, i32 value, bool immediate) {
    DebugLog(L"IRC_Active_Bypass_Ctrl: scene(%d), value(%d)\n", scene, value);
    return SendDsp(DSP_IRC_ACTIVE_BYPASS_CONTROL, OP_SET, Bytes({scene, value}), immediate);
}

// Takes a block that is already in wire form and sends it unchanged. The fixed extent of 52 in the
// span type makes the length part of the signature, so an array of another size does not compile
// and block[0], logged as the scene, is known to exist.
bool DeviceLink::CS_Auto_Ctrl(std::span<const std::uint8_t, 52> block, bool immediate) {
    DebugLog(L"CS_Auto_Ctrl: scene(%d)\n", block[0]);
    return SendDsp(DSP_CS_AUTO_SETTING, OP_SET, DspData(block.begin(), block.end()), immediate);
}

// Turns the structured block into bytes and hands over to the raw overload, so there is one place
// where the command is sent.
bool DeviceLink::CS_Auto_Ctrl(const CsAutoBlock& block, bool immediate) {
    // Ties the structure to the span extent. If a field were added and kSize changed, the build
    // would stop here before a block of the wrong length could be sent.
    static_assert(CsAutoBlock::kSize == 52);
    std::uint8_t bytes[CsAutoBlock::kSize];
    // The array is not initialised, so ToBytes has to fill all 52 bytes; a byte it skipped would
    // go out with an undefined value.
    block.ToBytes(bytes);
    // The local array is enough because the raw overload copies it into its own DspData before
    // sending. Spelling out the span type also selects that overload clearly.
    return CS_Auto_Ctrl(std::span<const std::uint8_t, 52>(bytes), immediate);
}

// ---- Compressors and amplifier ------------------------------------------------------------

bool DeviceLink::Compressor_Ctrl(i32 scene, i32 source, i32 channel, i32 bypass, float thresholdDb, float ratio,
                                 float kneeDb, i32 attackMs, i32 releaseMs, bool immediate) {
    DebugLog(L"Compressor_Ctrl: scene(%d), channel(%d), bypass(%d), threshold(%.1f), ratio(%.1f), knee(%.1f), "
             L"attack(%d), release(%d)\n",
             scene, channel, bypass, thresholdDb, ratio, kneeDb, attackMs, releaseMs);
    return SendDsp(DSP_COMPRESSOR_SETTING, OP_SET,
                   dspwire::Compressor(scene, source, channel, bypass, thresholdDb, ratio, kneeDb, attackMs, releaseMs),
                   immediate);
}
bool DeviceLink::Get_Compressor(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_Compressor: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_COMPRESSOR_SETTING, OP_GET, Bytes({scene, source, first, last}), true);
}

// Uses a subcommand separate from Mute_Ctrl and from the channel mutes, so lifting one of these
// mutes sends nothing about the others.
bool DeviceLink::Amp_Mute_Ctrl(i32 mute, bool immediate) {
    DebugLog(L"Amp_Mute_Ctrl: mute(%d)\n", mute);
    return SendDsp(DSP_AMP_MUTE, OP_SET, Bytes({mute}), immediate);
}
bool DeviceLink::Get_Amp_Mute() {
    DebugLog(L"Get_Amp_Mute\n");
    return SendDsp(DSP_AMP_MUTE, OP_GET, {}, true);
}

// A read with the usual four-byte range but a selectable immediate flag, which lets a caller queue
// it behind other commands. Get_OutDistort is built the same way for the output side.
bool DeviceLink::Get_InDistort(i32 scene, i32 source, i32 first, i32 last, bool immediate) {
    DebugLog(L"Get_InDistort: source(%d), channel(%d~%d)\n", source, first, last);
    return SendDsp(DSP_INPUT_CH_DISTORT, OP_GET, Bytes({scene, source, first, last}), immediate);
}
bool DeviceLink::Get_OutDistort(i32 scene, i32 source, i32 first, i32 last, bool immediate) {
    DebugLog(L"Get_OutDistort: source(%d), channel(%d~%d)\n", source, first, last);
    return SendDsp(DSP_OUTPUT_CH_DISTORT, OP_GET, Bytes({scene, source, first, last}), immediate);
}

// ---- DSP memory -------------------------------------------------------------------------

bool DeviceLink::Set_MemData(std::uint32_t address, std::uint32_t data, bool immediate) {
    DebugLog(L"Get_MemData: addr(0x%08x), data(0x%08x)\n", address, data);
    return SendDsp(DSP_MEM_DATA, OP_SET, dspwire::MemData(address, data), immediate);
}
// A read that still carries data, since the device has to be told the address. MemRequest builds
// that payload from the address alone, where MemData also takes the value to store.
bool DeviceLink::Get_MemData(std::uint32_t address) {
    DebugLog(L"Get_MemData: addr(0x%08x)\n", address);
    return SendDsp(DSP_MEM_DATA, OP_GET, dspwire::MemRequest(address), true);
}

// ---- Speaker distance, sources, remote outputs -------------------------------------------

bool DeviceLink::Spk_Dist_Ctrl(i32 scene, i32 source, i32 first, i32 last, std::span<const std::uint16_t> hundredths,
                               bool immediate) {
    DebugLog(L"Spk_Dist_Ctrl: scene(%d), ch %d~%d: %s\n", scene, first, last, List(hundredths, first, last, L"%d, "));
    return SendDsp(DSP_SPK_DIST, OP_SET, dspwire::RangedSpkDist(scene, source, first, last, hundredths), immediate);
}
bool DeviceLink::Get_Spk_Dist(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_Spk_Dist: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_SPK_DIST, OP_GET, Bytes({scene, source, first, last}), true);
}

bool DeviceLink::Mix_Source_Switch_Ctrl(i32 source, bool immediate) {
    DebugLog(L"Mix_Source_Switch_Ctrl: source(%d)\n", source);
    return SendDsp(DSP_MIX_SOURCE_SWITCH, OP_SET, Bytes({source}), immediate);
}
bool DeviceLink::Get_Mix_Source() {
    DebugLog(L"Get_Mix_Source\n");
    return SendDsp(DSP_MIX_SOURCE_SWITCH, OP_GET, {}, true);
}

// Both outputs are written together, in the order remote1, remote2. To change one, the caller has
// to supply the current value of the other as well.
bool DeviceLink::Rem_Out_Ctrl(i32 remote1, i32 remote2, bool immediate) {
    DebugLog(L"Rem_Out_Ctrl: remote1(%d), remote2(%d)\n", remote1, remote2);
    return SendDsp(DSP_REM_OUT, OP_SET, Bytes({remote1, remote2}), immediate);
}
bool DeviceLink::Get_Rem_Out() {
    DebugLog(L"Get_Rem_Out\n");
    return SendDsp(DSP_REM_OUT, OP_GET, {}, true);
}

// Describes one mix connection in six bytes: the target scene, source and channel, followed by the
// second source, its channel and the gain. The gain is sent as a raw byte without conversion.
bool DeviceLink::Cross_Source_Mix_Ctrl(i32 scene, i32 source, i32 channel, i32 source2, i32 channel2, i32 gain2,
                                       bool immediate) {
    DebugLog(L"Cross_Source_Mix_Ctrl: scene(%d), source(%d), channel(%d), source2(%d), channel2(%d), gain(%d)\n", scene,
             source, channel, source2, channel2, gain2);
    return SendDsp(DSP_CROSS_SOURCE_MIX, OP_SET, Bytes({scene, source, channel, source2, channel2, gain2}), immediate);
}
// The request has the same six-byte length as the write. The target is filled in, and the second
// source, its channel and the gain are zero because they are what is being asked for.
// Get_Mix_Source2(0, 1, 4) sends 00 01 04 00 00 00.
bool DeviceLink::Get_Mix_Source2(i32 scene, i32 source, i32 channel) {
    DebugLog(L"Get_Mix_Source2: scene(%d), source(%d), channel(%d)\n", scene, source, channel);
    return SendDsp(DSP_CROSS_SOURCE_MIX, OP_GET, Bytes({scene, source, channel, 0, 0, 0}), true);
}

// Switches compressors on or off per channel without touching their values, so it can be used
// without knowing the settings that Compressor_Ctrl would need.
bool DeviceLink::Compressor_Ch_Ctrl(i32 scene, i32 source, i32 first, i32 last, std::span<const std::uint8_t> on,
                                    bool immediate) {
    DebugLog(L"Compressor_Ch_Ctrl: scene(%d), ch %d~%d: %s\n", scene, first, last, List(on, first, last, L"%d, "));
    return SendDsp(DSP_COMPRESSOR_ON_CH, OP_SET, dspwire::RangedBytes(scene, source, first, last, on), immediate);
}
bool DeviceLink::Get_Compressor_Ch_On(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_Compressor_Ch_On: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_COMPRESSOR_ON_CH, OP_GET, Bytes({scene, source, first, last}), true);
}

// The ranged form of the compressor write: one Compressor2Entry per channel, with entries[0] for
// channel first. Several bytes per entry make the report limit easier to reach than with the
// one-byte writes, and a payload that is too long is dropped as a whole.
bool DeviceLink::Compressor_Ctrl2(i32 scene, i32 source, i32 first, i32 last,
                                  std::span<const Compressor2Entry> entries, bool immediate) {
    DebugLog(L"Compressor_Ctrl2: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_COMPRESSOR_SETTING2, OP_SET, dspwire::RangedCompressor2(scene, source, first, last, entries), immediate);
}
bool DeviceLink::Get_Compressor2(i32 scene, i32 source, i32 first, i32 last) {
    DebugLog(L"Get_Compressor2: scene(%d), channel(%d~%d)\n", scene, first, last);
    return SendDsp(DSP_COMPRESSOR_SETTING2, OP_GET, Bytes({scene, source, first, last}), true);
}

bool DeviceLink::Spk_Ohm_Ctrl(i32 value, bool immediate) {
    DebugLog(L"Spk_Ohm_Ctrl: value(%d)\n", value);
    return SendDsp(DSP_SPK_OHM, OP_SET, Bytes({value}), immediate);
}
bool DeviceLink::Get_Spk_Ohm() {
    DebugLog(L"Get_Spk_Ohm\n");
    return SendDsp(DSP_SPK_OHM, OP_GET, {}, true);
}

// There is no channel range here; the number of flags sets how many pairs are written.
bool DeviceLink::Output_Bridge_Ctrl(i32 scene, i32 source, std::span<const std::uint8_t> flags, bool immediate) {
    DebugLog(L"Output_Bridge_Ctrl: scene(%d), pairs(%d): %s\n", scene, flags.size(),
             List(flags, 0, static_cast<i32>(flags.size()) - 1, L"%d, "));
    return SendDsp(DSP_OUPUT_BRIDGE, OP_SET, dspwire::Bridge(scene, source, flags), immediate);
}
// The write takes its pair count from the span, but a read has no span, so the count is sent as
// the third byte.
bool DeviceLink::Get_Ouput_Bridge(i32 scene, i32 source, i32 pairCount) {
    DebugLog(L"Get_Ouput_Bridge: scene(%d), pairs(%d)\n", scene, pairCount);
    return SendDsp(DSP_OUPUT_BRIDGE, OP_GET, Bytes({scene, source, pairCount}), true);
}

// The argument order differs from Cross_Source_Mix_Ctrl: here the target channel comes last, after
// the second source and its channel, and there is no gain. All of these are plain integers, so a
// call with the order of the other method would compile and address the wrong channels.
bool DeviceLink::Cross_Source_Mix_Ctrl_CS47048(i32 scene, i32 source, i32 source2, i32 channel2, i32 channel,
                                               bool immediate) {
    DebugLog(L"Cross_Source_Mix_Ctrl_CS47048: scene(%d), source(%d), source2(%d), channel2(%d), channel(%d)\n", scene,
             source, source2, channel2, channel);
    return SendDsp(DSP_CROSS_SOURCE_MIX_CS47048, OP_SET, Bytes({scene, source, source2, channel2, channel}), immediate);
}
// Keeps the five-byte layout of its write, so the two zeros stand in the middle and the channel
// stays in the last place. For scene 0, source 1, channel 4 the bytes are 00 01 00 00 04.
bool DeviceLink::Get_Mix_Source2_CS47048(i32 scene, i32 source, i32 channel) {
    DebugLog(L"Get_Mix_Source2_CS47048: scene(%d), source(%d), channel(%d)\n", scene, source, channel);
    return SendDsp(DSP_CROSS_SOURCE_MIX_CS47048, OP_GET, Bytes({scene, source, 0, 0, channel}), true);
}

// ---- Noise gate, impedance, mix type 2 ----------------------------------------------------

bool DeviceLink::Noise_Gate_Ctrl(i32 on, bool immediate) {
    DebugLog(L"Noise_Gate_Ctrl: on(%d)\n", on);
    return SendDsp(DSP_NOISE_GATE, OP_SET, Bytes({on}), immediate);
}
bool DeviceLink::Get_Noise_Gate() {
    DebugLog(L"Get_Noise_Gate\n");
    return SendDsp(DSP_NOISE_GATE, OP_GET, {}, true);
}
// The argument is an index and not a gain in dB. NoiseGateIndex is shared with the threshold
// write, but each passes its own second argument, 48 here and 31 there, so the two calls must not
// be merged into one with a common constant.
bool DeviceLink::Noise_Gate_Drc_Gain_Ctrl(i32 index, bool immediate) {
    DebugLog(L"Noise_Gate_Drc_Gain_Ctrl: index(%d)\n", index);
    return SendDsp(DSP_NOISE_GATE_DRC_GAIN, OP_SET, dspwire::NoiseGateIndex(index, 48), immediate);
}
bool DeviceLink::Get_Noise_Gate_Gain() {
    DebugLog(L"Get_Noise_Gate_Gain\n");
    return SendDsp(DSP_NOISE_GATE_DRC_GAIN, OP_GET, {}, true);
}
bool DeviceLink::Noise_Gate_Threshold_Ctrl(i32 index, bool immediate) {
    DebugLog(L"Noise_Gate_Threshold_Ctrl: index(%d)\n", index);
    return SendDsp(DSP_NOISE_GATE_THRESHOLD, OP_SET, dspwire::NoiseGateIndex(index, 31), immediate);
}
bool DeviceLink::Get_Noise_Gate_Threshold() {
    DebugLog(L"Get_Noise_Gate_Threshold\n");
    return SendDsp(DSP_NOISE_GATE_THRESHOLD, OP_GET, {}, true);
}
// The two values travel in one command, first value13 and then value21, and each is cut to a byte.
// Spk_Ohm_Ctrl is a separate command with a single value.
bool DeviceLink::Spk_Ohm13_21_Ctrl(i32 value13, i32 value21, bool immediate) {
    DebugLog(L"Spk_Ohm13_21_Ctrl: out13(%d), out21(%d)\n", value13, value21);
    return SendDsp(DSP_SPK_OHM13_21, OP_SET, Bytes({value13, value21}), immediate);
}
bool DeviceLink::Get_Spk_Ohm13_21() {
    DebugLog(L"Get_Spk_Ohm13_21\n");
    return SendDsp(DSP_SPK_OHM13_21, OP_GET, {}, true);
}

// Sends scene, source and type as three bytes under DSP_MIX_TYPE2. It does not write the setting
// behind Mix_Type_Ctrl, so a caller that needs both has to send both.
bool DeviceLink::Mix_Type2_Ctrl(i32 scene, i32 source, i32 mixType, bool immediate) {
    DebugLog(L"Mix_Type2_Ctrl: scene(%d), source(%d), type(%d)\n", scene, source, mixType);
    return SendDsp(DSP_MIX_TYPE2, OP_SET, Bytes({scene, source, mixType}), immediate);
}
bool DeviceLink::Get_Mix_Type2(i32 scene, i32 source) {
    DebugLog(L"Get_Mix_Type2: scene(%d), source(%d)\n", scene, source);
    return SendDsp(DSP_MIX_TYPE2, OP_GET, Bytes({scene, source}), true);
}
