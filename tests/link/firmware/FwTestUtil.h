#pragma once
// Helpers of the firmware tests: a private scratch folder and image files in it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fwtest {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "korvel-fw-XXXXXX").string();
        if (char* made = ::mkdtemp(templ.data())) mPath = made;
    }
    ~TempDir() {
        std::error_code ec;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return mPath; }
    std::filesystem::path Write(const std::string& name, const Bytes& bytes) const {
        const std::filesystem::path p = mPath / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
        return p;
    }

private:
    std::filesystem::path mPath;
};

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
