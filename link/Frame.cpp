/*
 * Builds checksummed output reports and supplies the stateless helpers around them, of which the
 * receiving parser shares the checksum and the secrecy test.
 */
#include "link/Frame.h"

#include <cstdio>
#include <cstring>

#include "link/DeviceLink.h"
#include "link/DspSubCommands.h"

namespace wire {

std::uint8_t FrameChecksum(std::uint8_t len, std::uint8_t cmd, const std::uint8_t* payload) {
    std::uint32_t sum = len + cmd;
    for (int i = 0; i + 1 < len; ++i) sum += payload[i];
    // LEN 03, CMD 01, SUB 02 and OP 00 sum to 06, so CHK is FA.
    return static_cast<std::uint8_t>(0u - sum);
}

void BuildOutputReport(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype, const std::uint8_t* data,
                       std::uint8_t n, std::uint8_t* report) {
    std::memset(report, 0, HID_OUT_REPORT_SIZE);
    report[1] = 0xAA;
    report[2] = 0x55;
    // LEN counts SUB, OP, the data and CHK. With n at 57 it is 60 and CHK lands on report[64], the
    // last byte.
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
    // Sub-command 0x08 counts only in frames from the host, 0x0D in both directions.
    return subcmd == 0x0D || (fromHost && subcmd == 0x08);
}

std::wstring HexByte(std::uint8_t byte, const wchar_t* prefix) {
    wchar_t text[8];
    std::swprintf(text, 8, L"%02x", byte);
    std::wstring s = prefix ? prefix : L"";
    s += text;
    // Two characters mean a null or empty prefix.
    if (s.size() == 2) s += L' ';
    return s;
}

const char* DspSubCmdLogName(std::uint8_t subcmd) {
    switch (subcmd) {
#define KORVEL_DSP_LOG_NAME(name, value, log) \
    case value:                               \
        return log;
        KORVEL_DSP_SUBCOMMANDS(KORVEL_DSP_LOG_NAME)
#undef KORVEL_DSP_LOG_NAME
        default:
            return nullptr;
    }
}

}  // namespace wire
