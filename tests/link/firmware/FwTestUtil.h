#pragma once
// Helpers of the firmware tests: image bytes and their checksums.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fwtest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Data(std::size_t n, int mul, int add) {
    Bytes d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>((mul * static_cast<long>(i) + add) % 256);
    return d;
}

// Rewrites the trailing checksum so that only the change made before counts.
inline void Reseal(Bytes& image, std::size_t from = 0, std::size_t size = 0) {
    if (size == 0) size = image.size() - from;
    std::uint32_t sum = 0;
    for (std::size_t i = from; i < from + size - 4; ++i) sum += image[i];
    for (int k = 0; k < 4; ++k) image[from + size - 4 + k] = static_cast<std::uint8_t>(sum >> (24 - 8 * k));
}

inline std::wstring Wide(const std::filesystem::path& p) { return p.wstring(); }

}  // namespace fwtest
