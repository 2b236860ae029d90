#pragma once
// Reading a password-protected zip archive (the traditional encryption, see ZipCrypto.h)
// from a file or from memory: list its entries, extract one into a folder.
//
// Extraction writes through a folder descriptor: the file is created exclusively
// (O_EXCL), never through a link (O_NOFOLLOW), mode 0600, and under a bare name only, so
// neither an entry name nor something planted in the folder can send the bytes
// elsewhere. Nothing here changes the process's current directory.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct ZipEntry {
    std::string name;  // the full name as stored ('/' or '\' separated)
    bool folder = false;
};

class ZipReader {
public:
    // Results of Extract.
    static constexpr int kOk = 0;
    static constexpr int kNoEntry = 1;     // index out of range, or a folder
    static constexpr int kDamaged = 2;     // does not inflate, fails its CRC, or the password is wrong
    static constexpr int kCannotCreate = 3;  // the target exists, is a link, or cannot be written
    static constexpr int kBadName = 4;     // empty, ".", "..", or holding a separator

    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // False when the file cannot be read or is not a zip archive.
    bool Open(const std::string& path, std::string_view password);
    // Keeps a copy of the bytes.
    bool OpenMemory(std::span<const std::uint8_t> bytes, std::string_view password);
    void Close();
    bool IsOpen() const;

    const std::vector<ZipEntry>& Entries() const { return mEntries; }
    // Writes entry `index` as `fileName` inside the folder open as `folderFd`.
    int Extract(std::size_t index, int folderFd, const std::string& fileName);
    // The entry's bytes: kOk, kNoEntry or kDamaged.
    int Read(std::size_t index, std::vector<std::uint8_t>& out);

private:
    bool LoadEntries();
    struct State;
    State* mState = nullptr;
    std::vector<ZipEntry> mEntries;
};

// The part of an entry name after its last '/' or '\'.
std::string ZipBareName(std::string_view name);

}  // namespace kit
