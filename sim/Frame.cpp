/*
 * Builds, parses and prints the byte sequences exchanged between host and simulated device.
 * EncodeFrame and DecodeFrame share Checksum, so both directions use one rule, and HostReport
 * wraps an encoded frame in an output report. The image builders nest: MakeFirmwareImage places
 * the bytes from ImageHead before the data, and MakeMergedImage joins two finished images.
 * FormatTrace turns recorded traffic into text and can hide password bytes. No state is kept
 * between calls.
 */
#include <cstdio>

#include "sim/Sim.h"

namespace sim {

std::uint8_t Checksum(std::uint8_t len, std::uint8_t cmd, std::uint8_t sub, std::uint8_t op, const std::uint8_t* data,
                      std::size_t n) {
    unsigned sum = len + cmd + sub + op;
    for (std::size_t i = 0; i < n; ++i) sum += data[i];
    // LEN through CHK then add up to 0 modulo 256. Example: 3 + 3 + 0x1F + 0x66 = 0x8B gives 0x75;
    // a sum ending in 00 gives 0x100, which the cast turns into 0.
    return static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

std::vector<std::uint8_t> EncodeFrame(const Frame& f) {
    const auto len = static_cast<std::uint8_t>(f.data.size() + 3);
    std::vector<std::uint8_t> v{0xAA, 0x55, len, f.cmd, f.sub, f.op};
    v.insert(v.end(), f.data.begin(), f.data.end());
    v.push_back(Checksum(len, f.cmd, f.sub, f.op, f.data.data(), f.data.size()));
    return v;
}

std::vector<std::uint8_t> HostReport(const Frame& f) {
    std::vector<std::uint8_t> r(65, 0);
    const auto bytes = EncodeFrame(f);
    for (std::size_t i = 0; i < bytes.size() && i + 1 < r.size(); ++i) r[i + 1] = bytes[i];
    return r;
}

bool DecodeFrame(const std::uint8_t* b, std::size_t n, Frame* out) {
    // Seven bytes is the shortest frame: two sync bytes, LEN, CMD, SUB, OP and CHK, with no data.
    if (n < 7 || b[0] != 0xAA || b[1] != 0x55) return false;
    const std::size_t len = b[2];
    // The upper bound keeps CHK inside the buffer: LEN 5 means 2 data bytes, CHK at b[8] and 9
    // bytes in all. Bytes after CHK are ignored, so a zero-filled report decodes too.
    if (len < 3 || len + 4 > n) return false;  // AA 55 LEN CMD + (LEN bytes: SUB OP data CHK)
    const std::size_t dataLen = len - 3;
    if (Checksum(b[2], b[3], b[4], b[5], b + 6, dataLen) != b[6 + dataLen]) return false;
    // Filled only after the checks have passed, so a rejected frame leaves *out untouched; a null
    // out just validates.
    if (out) {
        out->cmd = b[3];
        out->sub = b[4];
        out->op = b[5];
        out->data.assign(b + 6, b + 6 + dataLen);
    }
    return true;
}

std::vector<std::uint8_t> ImageHead(std::uint8_t modelId, const std::vector<std::uint8_t>& data) {
    std::uint32_t sum = 0;
    for (auto b : data) sum += b;
    return {modelId, static_cast<std::uint8_t>(sum >> 16), static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)};
}

std::vector<std::uint8_t> MakeFirmwareImage(ImagePart part, std::uint8_t modelId, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> v{static_cast<std::uint8_t>(part), modelId};
    const auto head = ImageHead(modelId, data);
    v.insert(v.end(), head.begin(), head.end());
    v.insert(v.end(), data.begin(), data.end());
    v.insert(v.end(), 4, 0);  // tail
    // Summed before the checksum bytes are appended, so it covers the tail but not itself.
    std::uint32_t sum = 0;
    for (auto b : v) sum += b;
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(sum >> s));
    return v;
}

std::vector<std::uint8_t> MakeMergedImage(const std::vector<std::uint8_t>& controllerImage,
                                          const std::vector<std::uint8_t>& dspImage) {
    std::vector<std::uint8_t> v{0x73, 0x73, 2};
    for (std::size_t size : {controllerImage.size(), dspImage.size()})
        for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(size >> s));
    v.insert(v.end(), controllerImage.begin(), controllerImage.end());
    v.insert(v.end(), dspImage.begin(), dspImage.end());
    return v;
}

std::string FormatTrace(const std::vector<TraceEntry>& entries, bool maskSecrets) {
    std::string out;
    char buf[64];
    for (const auto& e : entries) {
        const auto& b = e.bytes;
        // Masked from this byte on: after the optype of a secret frame, or all of a secret piece.
        std::size_t maskFrom = maskSecrets && e.secret ? 0 : b.size();
        // Looks for the first password header at any offset, since other bytes may precede the
        // frame in its report.
        for (std::size_t k = 0; maskSecrets && !e.secret && k + 4 < b.size(); ++k)
            if (b[k] == 0xAA && b[k + 1] == 0x55 && b[k + 3] == kCmdMcu &&
                ((b[k + 4] == 0x08 && e.dir == Direction::HostToDevice) || b[k + 4] == 0x0D)) {
                // The optype at k + 5 stays readable; data, checksum and whatever follows are
                // hidden.
                maskFrom = k + 6;
                break;
            }
        std::snprintf(buf, sizeof buf, "%10llu ", static_cast<unsigned long long>(e.timeMs));
        out += buf;
        out += e.path;
        out += e.dir == Direction::HostToDevice ? " PC>DEV" : " DEV>PC";
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (i >= maskFrom) {
                out += " **";
                continue;
            }
            std::snprintf(buf, sizeof buf, " %02x", b[i]);
            out += buf;
        }
        if (!e.note.empty()) out += " [" + e.note + "]";
        out += '\n';
    }
    return out;
}

}  // namespace sim
