#pragma once
// Frame building and the small pure helpers of the wire format, shared by the transport,
// the command thread and the tests.
#include <cstddef>
#include <cstdint>
#include <string>

namespace wire {

// Two's complement of the 8-bit sum of LEN, CMD and the first LEN - 1 payload bytes
// (SUB, OP, data), so that LEN..CHK sums to zero.
std::uint8_t FrameChecksum(std::uint8_t len, std::uint8_t cmd, const std::uint8_t* payload);

// Fills the 65-byte output report: 00 AA 55 LEN CMD SUB OP data CHK, zero fill.
// n must be at most 57.
void BuildOutputReport(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype, const std::uint8_t* data,
                       std::uint8_t n, std::uint8_t* report);

// The optype that answers a command: OP_ACK for a write, OP_UPDATE for a read.
std::uint8_t ReplyOpFor(std::uint8_t optype);

// Frames whose data bytes are secret and never reach the log: the login value of the
// handshake (MCU 0x08) and the controller password record (MCU 0x0D), both directions.
bool IsSecretFrame(std::uint8_t cmd, std::uint8_t subcmd, bool fromHost);

// "%02x" of the byte, after `prefix` (e.g. L"" or L" 0x"), with a trailing space when the
// prefix is empty, as the frame dumps print them.
std::wstring HexByte(std::uint8_t byte, const wchar_t* prefix);

// Big-endian fields, the byte order of the wire (image sizes and checksums, addresses, the
// login value, frequencies, times). The 16-bit writer clamps to 0..65535: a value a field
// cannot carry is limited, never wrapped.
inline int Be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }
inline void PutBe16(std::uint8_t* p, std::int32_t v) {
    const auto u = static_cast<std::uint16_t>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
    p[0] = static_cast<std::uint8_t>(u >> 8);
    p[1] = static_cast<std::uint8_t>(u);
}
inline std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline void PutBe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Name of a DSP sub-command for the request log, or nullptr when it has none.
const char* DspSubCmdLogName(std::uint8_t subcmd);

}  // namespace wire
