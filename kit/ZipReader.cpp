/*
 * Opens a zip archive from a copy of its bytes, lists the entries and unpacks one at a time. Open
 * reads the file and hands over to OpenMemory, which lets minizip parse the archive and then fills
 * the entry list. Read fetches an entry's stored bytes and does the decryption, inflating and
 * checksum itself; Extract writes the result of Read to a new file. An index is the entry's
 * position in the archive's own order, so the list and the walk in Read must stay in step.
 */
#include "kit/ZipReader.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "kit/ZipCrypto.h"
#include "kit/ZipMemory.h"

namespace kit {

namespace {

// An entry larger than this is refused (the largest firmware image is 1 MiB).
constexpr std::uint64_t kMaxEntrySize = 256ull << 20;


// A write may take only part of the data: if 4 of 10 bytes go out, the loop goes on with the other
// 6. An interrupted call is repeated; any other error, or a write of nothing, gives up.
bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

// The open archive handle reads from `bytes` through a pointer to the vector, so the vector must
// stay in place and unchanged until `uf` is closed.
struct ZipReader::State {
    std::vector<std::uint8_t> bytes;
    std::string password;
    unzFile uf = nullptr;
};

ZipReader::ZipReader() = default;
ZipReader::~ZipReader() { Close(); }

bool ZipReader::IsOpen() const { return mState != nullptr; }

void ZipReader::Close() {
    // The handle goes first because it still refers to the bytes that deleting the state frees.
    // Calling this on a closed reader is harmless.
    if (mState && mState->uf) unzClose(mState->uf);
    delete mState;
    mState = nullptr;
    mEntries.clear();
}

bool ZipReader::Open(const std::string& path, std::string_view password) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A failed open also drops the archive that was open before, so the reader never keeps
        // showing old entries.
        Close();
        return false;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return OpenMemory(bytes, password);
}

bool ZipReader::OpenMemory(std::span<const std::uint8_t> bytes, std::string_view password) {
    Close();
    mState = new State;
    mState->bytes.assign(bytes.begin(), bytes.end());
    mState->password = password;
    mState->uf = OpenZipInMemory(&mState->bytes, "archive");
    if (!mState->uf || !LoadEntries()) {
        Close();
        return false;
    }
    return true;
}

bool ZipReader::LoadEntries() {
    mEntries.clear();
    unzFile uf = mState->uf;
    for (int r = unzGoToFirstFile(uf); r == UNZ_OK; r = unzGoToNextFile(uf)) {
        unz_file_info64 info{};
        char name[1024];
        if (unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
        ZipEntry e;
        e.name = name;
        // A folder is stored with a trailing separator (and often the MS-DOS folder bit).
        e.folder = (!e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\')) || (info.external_fa & 0x10);
        // Folders are listed too; skipping them would shift the indexes that Read counts by.
        mEntries.push_back(std::move(e));
    }
    return true;
}

// `out` is filled only on kOk; every failure leaves it empty.
int ZipReader::Read(std::size_t index, std::vector<std::uint8_t>& out) {
    out.clear();
    if (!mState || index >= mEntries.size() || mEntries[index].folder) return kNoEntry;
    unzFile uf = mState->uf;
    // Walks from the first entry for every call, so the cost grows with the index. Index 2 takes
    // two steps.
    if (unzGoToFirstFile(uf) != UNZ_OK) return kDamaged;
    for (std::size_t i = 0; i < index; ++i)
        if (unzGoToNextFile(uf) != UNZ_OK) return kDamaged;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return kDamaged;
    // Both sizes come from the archive and decide the allocations below, so they are bounded
    // first. The limit also keeps them within zlib's 32-bit counters.
    if (info.uncompressed_size > kMaxEntrySize || info.compressed_size > kMaxEntrySize) return kDamaged;
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) return kDamaged;
    // Raw: the stored bytes, still encrypted and compressed (Debian's minizip cannot decrypt).
    int method = 0, level = 0;
    if (unzOpenCurrentFile2(uf, &method, &level, 1) != UNZ_OK) return kDamaged;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(info.compressed_size));
    std::size_t got = 0;
    while (got < raw.size()) {
        const int n = unzReadCurrentFile(uf, raw.data() + got,
                                         static_cast<unsigned>(std::min<std::size_t>(raw.size() - got, 1u << 20)));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Closed before the length is judged, so a short read does not leave the entry open.
    unzCloseCurrentFile(uf);
    if (got != raw.size()) return kDamaged;
    std::size_t offset = 0;
    // Flag bit 0 marks an encrypted entry. Its data starts with a 12-byte header, which has to be
    // decrypted as well because each decrypted byte advances the keys for the next.
    if (info.flag & 1) {
        if (raw.size() < zipcrypto::kHeaderSize) return kDamaged;
        zipcrypto::Keys keys(mState->password);
        for (auto& b : raw) b = keys.Decrypt(b);
        // The header's last byte repeats a known value: the CRC's top byte (0xA1 for 0xA1B2C3D4),
        // or, when flag bit 3 says the CRC was written after the data, the high byte of the DOS
        // time. One wrong password in about 256 still passes.
        const std::uint8_t check = (info.flag & 8) ? static_cast<std::uint8_t>((info.dosDate >> 8) & 0xFF)
                                                   : static_cast<std::uint8_t>(info.crc >> 24);
        if (raw[zipcrypto::kHeaderSize - 1] != check) return kDamaged;
        offset = zipcrypto::kHeaderSize;
    }
    const std::size_t expected = static_cast<std::size_t>(info.uncompressed_size);
    if (info.compression_method == 0) {
        if (raw.size() - offset != expected) return kDamaged;
        out.assign(raw.begin() + static_cast<std::ptrdiff_t>(offset), raw.end());
    } else {
        out.resize(expected);
        z_stream z{};
        // Negative window bits select raw deflate, since zip entries carry no zlib header or
        // trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return kDamaged;
        z.next_in = raw.data() + offset;
        z.avail_in = static_cast<uInt>(raw.size() - offset);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int r = inflate(&z, Z_FINISH);
        // The whole entry must inflate in this one call to exactly the listed size. Data that
        // would yield more fills the buffer without reaching the stream's end and is refused.
        const bool ok = (r == Z_STREAM_END || (expected == 0 && r == Z_BUF_ERROR)) && z.total_out == expected;
        inflateEnd(&z);
        if (!ok) {
            out.clear();
            return kDamaged;
        }
    }
    // The CRC catches a wrong password that passed the one-byte check.
    if (crc32(0L, out.data(), static_cast<uInt>(out.size())) != info.crc) {
        out.clear();
        return kDamaged;
    }
    return kOk;
}

int ZipReader::Extract(std::size_t index, int folderFd, const std::string& fileName) {
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos)
        return kBadName;
    std::vector<std::uint8_t> bytes;
    // The entry is unpacked and verified in memory first, so a damaged one or a wrong password
    // creates no file.
    if (const int r = Read(index, bytes); r != kOk) return r;
    const int fd = ::openat(folderFd, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return kCannotCreate;
    const bool ok = WriteAll(fd, bytes.data(), bytes.size());
    // The close comes first in the condition so that it runs even after a failed write. Its own
    // failure counts too, as a delayed write error may appear only here; either way the partial
    // file is removed.
    if (::close(fd) != 0 || !ok) {
        ::unlinkat(folderFd, fileName.c_str(), 0);
        return kCannotCreate;
    }
    return kOk;
}

// Both separators count, so "a/b\c.bin" gives "c.bin". A name without one comes back whole, and
// one ending in a separator gives an empty string, which Extract refuses.
std::string ZipBareName(std::string_view name) {
    const std::size_t cut = name.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

}  // namespace kit
