#include "link/Frame.h"

#include <cstdio>
#include <cstring>

#include "link/DeviceLink.h"

namespace wire {

std::uint8_t FrameChecksum(std::uint8_t len, std::uint8_t cmd, const std::uint8_t* payload) {
    std::uint32_t sum = len + cmd;
    for (int i = 0; i + 1 < len; ++i) sum += payload[i];
    return static_cast<std::uint8_t>(0u - sum);
}

void BuildOutputReport(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype, const std::uint8_t* data,
                       std::uint8_t n, std::uint8_t* report) {
    std::memset(report, 0, HID_OUT_REPORT_SIZE);
    report[1] = 0xAA;
    report[2] = 0x55;
    report[3] = static_cast<std::uint8_t>(n + 3);
    report[4] = cmd;
    report[5] = subcmd;
    report[6] = optype;
    if (n) std::memcpy(report + 7, data, n);
    report[7 + n] = FrameChecksum(report[3], cmd, report + 5);
}

std::uint8_t ReplyOpFor(std::uint8_t optype) { return optype == OP_GET ? OP_UPDATE : OP_ACK; }

bool IsSecretFrame(std::uint8_t cmd, std::uint8_t subcmd, bool fromHost) {
    if (cmd != CMD_MCU) return false;
    return subcmd == 0x0D || (fromHost && subcmd == 0x08);
}

std::wstring HexByte(std::uint8_t byte, const wchar_t* prefix) {
    wchar_t text[8];
    std::swprintf(text, 8, L"%02x", byte);
    std::wstring s = prefix ? prefix : L"";
    s += text;
    if (s.size() == 2) s += L' ';
    return s;
}

namespace {
// Names up to 0x4D; the table spells some entries as numbers, and so does the log.
const char* const kDspNames[] = {
    "DSP_SOURCE_CONFIG", "DSP_SOURCE_SWITCH", "DSP_VOLUME", "DSP_SUBWOOFER_VOLUME", "DSP_MUTE",
    "DSP_FILTER_SET", "DSP_EQ_CH", "DSP_DELAY_CH", "DSP_TRIM_CH", "DSP_MUTE_CH", "DSP_PHASE_CH",
    "DSP_MIX_CH", "DSP_REMAP_CH", "DSP_CH_TYPE", "DSP_CH_LINK", "DSP_CH_LOCK", "DSP_BYPASS",
    "DSP_EQ_RESET", "DSP_EQ_BYPASS", "DSP_IRC_CTRL", "DSP_IRC_DISTANCE", "DSP_IRC_TRIM", "DSP_IRC_EQ",
    "DSP_IRC_SPK_SIZE", "DSP_IRC_SPK_PHASE", "DSP_IRC_SPK_LEVEL", "DSP_IRC_SPECTRUM",
    "DSP_IRC_NOISE_LEVEL", "DSP_IRC_RTA", "DSP_IRC_TEST_MIC", "DSP_IRC_SEL_TEST_MODULE", "31",
    "DSP_INPUT_TRIM_CH", "DSP_INPUT_CH_MUTE", "DSP_INPUT_CH_PHASE", "DSP_INPUT_EQ_CH",
    "DSP_INPUT_MIX_CH_TRIM", "DSP_INPUT_MIX_CH_PHASE", "DSP_INPUT_THRESHOLD", "DSP_INPUT_NOISE",
    "DSP_INPUT_MIX_CH_TRIM2", "41", "42", "43", "44", "45", "46", "47", "DSP_CH_TRIM_LINK",
    "DSP_CH_DELAY_LINK", "DSP_SEL_REMOTE_CH", "DSP_REMOTE_CH_VOLUME", "DSP_CH_SOLO",
    "DSP_SPK_CH_CONFIG", "DSP_MIX_TYPE", "DSP_HPF_Q_FACT_MODE", "DSP_LPF_Q_FACT_MODE",
    "DSP_FACTORY_PRESET", "DSP_SETUP_MODE", "DSP_AUTO_EFFECTION_ON_OFF_CONTROL",
    "DSP_IRC_ACTIVE_BYPASS_CONTROL", "DSP_CS_AUTO_SETTING", "DSP_COMPRESSOR_SETTING", "DSP_AMP_MUTE",
    "DSP_INPUT_CH_DISTORT", "DSP_OUTPUT_CH_DISTORT", "DSP_MEM_DATA", "DSP_SPK_DIST",
    "DSP_MIX_SOURCE_SWITCH", "DSP_REM_OUT", "DSP_DSP_STATUS", "DSP_CROSS_SOURCE_MIX", "0x48",
    "DSP_COMPRESSOR_ON_CH", "DSP_COMPRESSOR_SETTING2", "DSP_SPK_OHM", "DSP_OUPUT_BRIDGE",
    "DSP_CROSS_SOURCE_MIX_CS47048",
};
static_assert(sizeof(kDspNames) / sizeof(kDspNames[0]) == 0x4E, "one name per sub-command 0x00..0x4D");
}  // namespace

const char* DspSubCmdLogName(std::uint8_t subcmd) {
    if (subcmd < sizeof(kDspNames) / sizeof(kDspNames[0])) return kDspNames[subcmd];
    if (subcmd == 0x83) return "DSP_MIX_TYPE2";
    return nullptr;
}

}  // namespace wire
