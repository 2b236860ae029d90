// Build-time packer: korvel_zippack <out.zip> <folder> <password file> [<folder 2> <prefix>]
// Packs every regular file under <folder> (sorted, names relative and '/'-separated,
// those of <folder 2> under "<prefix>/"; "-" as <folder> packs none of its own;
// fixed time stamps so the archive only changes when its content does), deflated and
// encrypted with the password read from <password file> (empty file: no encryption).
#include <zlib.h>
#include <minizip/zip.h>

#include "kit/ZipCrypto.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exact for size and CRC. An empty file succeeds with no data; failure
// means it could not be opened.
bool ReadAll(const fs::path& p, std::vector<char>& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

// Returns 2 for wrong arguments, 1 for a failed step and 0 on success. A second folder must come
// with its prefix.
int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: korvel_zippack <out.zip> <folder> <password file> [<folder 2> <prefix>]\n");
        return 2;
    }
    const fs::path out = argv[1], root = argv[2];
    std::vector<char> pw;
    if (!ReadAll(argv[3], pw)) {
        std::fprintf(stderr, "korvel_zippack: cannot read the password file\n");
        return 1;
    }
    while (!pw.empty() && (pw.back() == '\n' || pw.back() == '\r')) pw.pop_back();
    // Trailing line breaks are already gone, so a file holding just a newline also turns
    // encryption off. Spaces remain part of the password.
    const std::string password(pw.begin(), pw.end());

    // (file, name in the archive)
    std::vector<std::pair<fs::path, std::string>> files;
    std::error_code ec;
    auto collect = [&](const fs::path& folder, const std::string& prefix) {
        if (!fs::is_directory(folder, ec)) {
            std::fprintf(stderr, "korvel_zippack: %s is not a folder\n", folder.c_str());
            return false;
        }
        std::vector<fs::path> found;
        for (const auto& e : fs::recursive_directory_iterator(folder, ec))
            if (e.is_regular_file()) found.push_back(e.path());
        // Directory iteration has no fixed order; sorting makes the entry order repeatable.
        std::sort(found.begin(), found.end());
        // With prefix "res/", img/a.png below the folder becomes res/img/a.png.
        for (const auto& f : found) files.emplace_back(f, prefix + fs::relative(f, folder).generic_string());
        return true;
    };
    if (root != "-" && !collect(root, "")) return 1;
    if (argc == 6 && !collect(argv[4], std::string(argv[5]) + "/")) return 1;

    std::random_device rng;
    // Written beside the target and renamed at the end, so a failed run leaves an existing archive
    // as it was.
    const fs::path tmp = out.string() + ".tmp";
    zipFile zf = zipOpen64(tmp.c_str(), APPEND_STATUS_CREATE);
    if (!zf) {
        std::fprintf(stderr, "korvel_zippack: cannot create %s\n", tmp.c_str());
        return 1;
    }
    bool ok = true;
    for (const auto& [f, name] : files) {
        std::vector<char> data;
        if (!ReadAll(f, data)) {
            std::fprintf(stderr, "korvel_zippack: cannot read %s\n", f.c_str());
            ok = false;
            break;
        }
        // Zip wants the CRC of the plain data, so it is taken before packing; the encryption
        // header uses it too.
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        // Raw deflate by hand, then the traditional encryption over header and data, then
        // stored raw: Debian's minizip cannot encrypt itself.
        std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(data.size())) + 64);
        z_stream z{};
        // Negative window bits give bare deflate data without the zlib header and trailer, as zip
        // entries require.
        if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            ok = false;
            break;
        }
        z.next_in = reinterpret_cast<Bytef*>(data.data());
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        // One call is enough because the buffer holds the worst case; any result but Z_STREAM_END
        // is a failure.
        const int dr = deflate(&z, Z_FINISH);
        packed.resize(z.total_out);
        deflateEnd(&z);
        if (dr != Z_STREAM_END) {
            ok = false;
            break;
        }
        std::vector<std::uint8_t> body;
        if (!password.empty()) {
            // The keys change with each byte encrypted, so every file starts with new ones and the
            // header must go before the data.
            kit::zipcrypto::Keys keys(password);
            std::uint8_t header[kit::zipcrypto::kHeaderSize];
            for (std::size_t i = 0; i + 1 < sizeof header; ++i) header[i] = static_cast<std::uint8_t>(rng());
            // After decrypting, a reader compares this byte with the CRC's top byte to detect a
            // wrong password: CRC 0x1A2B3C4D gives 0x1A.
            header[sizeof header - 1] = static_cast<std::uint8_t>(crc >> 24);
            for (std::uint8_t b : header) body.push_back(keys.Encrypt(b));
            for (std::uint8_t b : packed) body.push_back(keys.Encrypt(b));
        } else {
            body = std::move(packed);
        }
        zip_fileinfo info{};
        info.tmz_date = {0, 0, 0, 1, 0, 2020};
        // Raw mode stores the bytes as given, and the flag value 1 marks the entry as encrypted.
        // Since minizip never sees the plain data, the closing call must supply its size and CRC.
        if (zipOpenNewFileInZip4_64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_BEST_COMPRESSION, 1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    0, password.empty() ? 0 : 1, 0) != ZIP_OK ||
            zipWriteInFileInZip(zf, body.data(), static_cast<unsigned>(body.size())) != ZIP_OK ||
            zipCloseFileInZipRaw64(zf, data.size(), crc) != ZIP_OK) {
            std::fprintf(stderr, "korvel_zippack: cannot add %s\n", name.c_str());
            ok = false;
            break;
        }
    }
    // Also runs after a failure, to release the file before it is removed. On success this writes
    // the central directory, so its result counts.
    if (zipClose(zf, nullptr) != ZIP_OK) ok = false;
    if (!ok) {
        fs::remove(tmp, ec);
        return 1;
    }
    // Replaces an existing archive in one step.
    fs::rename(tmp, out, ec);
    if (ec) {
        std::fprintf(stderr, "korvel_zippack: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
