/*
 * Seals and opens small byte blobs with a 32-byte box key that is derived afresh for each call and
 * wiped after use. ProtectData and UnprotectData both go through BoxKey, which hashes the caller's
 * entropy under the key file's bytes; only the sealing path may create that file. ReadKey reports
 * why it failed through errno, and LoadOrMakeKey depends on that: ENOENT alone lets a new key be
 * made. A blob is laid out as the magic, a random nonce, then the MAC and ciphertext.
 */
#include "platform/DataProtect.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <fstream>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/Settings.h"

namespace platform {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'K', 'D', 'P', '1'};
constexpr std::size_t kKeyBytes = 32;
static_assert(crypto_secretbox_KEYBYTES == kKeyBytes);
static_assert(crypto_generichash_BYTES_MIN <= kKeyBytes && kKeyBytes <= crypto_generichash_BYTES_MAX);

using Key = std::array<std::uint8_t, kKeyBytes>;

std::optional<Key> ReadKey(const std::string& path) {
    // Never blocks on a FIFO, never follows a link, and never uses a key others can read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "korvel: key file %s is not a plain file; not used\n", path.c_str());
        ::close(fd);
        // Set after the close, so that LoadOrMakeKey sees EPERM and not ENOENT, and leaves the
        // file alone.
        errno = EPERM;
        return std::nullopt;
    }
    // Any group or other bit refuses the file: 0600 and 0400 pass, 0640 does not.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        std::fprintf(stderr, "korvel: key file %s is open to other users (mode %03o); not used\n", path.c_str(),
                     static_cast<unsigned>(st.st_mode & 0777));
        ::close(fd);
        errno = EPERM;
        return std::nullopt;
    }
    Key key{};
    std::uint8_t extra;
    // The second read must hit the end of the file: 31 bytes fail the first test, 33 the second.
    const bool ok = ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::read(fd, &extra, 1) == 0;
    ::close(fd);
    if (!ok) {
        sodium_memzero(key.data(), key.size());
        errno = EINVAL;  // a damaged key is never replaced by a new one
        return std::nullopt;
    }
    return key;
}

// The key of the file, made when there is none. Two makers at once agree: the file is
// written aside and linked into place, and the loser reads the winner's key.
std::optional<Key> LoadOrMakeKey(const std::string& path) {
    if (auto key = ReadKey(path)) return key;
    if (errno != ENOENT) return std::nullopt;
    // Candidates of makers that crashed before linking theirs into place.
    RemoveStaleSiblings(path, ".new.");
    Key fresh{};
    randombytes_buf(fresh.data(), fresh.size());
    // Process id and random number keep the names of two makers apart, also for two threads of one
    // process.
    const std::string aside = path + ".new." + std::to_string(::getpid()) + "." + std::to_string(randombytes_random());
    const bool written =
        WriteFileAtomically(aside, std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size()), 0600);
    sodium_memzero(fresh.data(), fresh.size());
    if (!written) return std::nullopt;
    // link fails with EEXIST when the path already exists, where a rename would replace a key that
    // blobs may already be sealed under.
    const int linked = ::link(aside.c_str(), path.c_str());
    ::unlink(aside.c_str());
    if (linked != 0 && errno != EEXIST) return std::nullopt;
    // Read back instead of returning the fresh bytes, since the file in place may be another
    // maker's.
    return ReadKey(path);
}

// secretbox key = keyed BLAKE2b of the entropy under the file's key; `make` makes the
// file's key when there is none (sealing), else none is made (opening: without the key
// file nothing can open).
std::optional<Key> BoxKey(const std::string& keyPath, std::span<const std::uint8_t> entropy, bool make) {
    if (sodium_init() < 0) return std::nullopt;
    auto fileKey = make ? LoadOrMakeKey(keyPath) : ReadKey(keyPath);
    if (!fileKey) return std::nullopt;
    Key box{};
    crypto_generichash(box.data(), box.size(), entropy.data(), entropy.size(), fileKey->data(), fileKey->size());
    sodium_memzero(fileKey->data(), fileKey->size());
    return box;
}

}  // namespace

// The folder part keeps its slash: "/home/u/.config/korvel.ini" gives
// "/home/u/.config/korvel.key". A path without a slash gives the bare file name.
std::string DataProtectKeyPath() {
    std::string path = SettingsFilePath();
    const auto slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "korvel.key";
}

std::string MachineValue() {
    std::ifstream in("/etc/machine-id");
    std::string id;
    if (in) std::getline(in, id);
    while (!id.empty() && (id.back() == ' ' || id.back() == '\t' || id.back() == '\r')) id.pop_back();
    while (!id.empty() && (id.front() == ' ' || id.front() == '\t')) id.erase(0, 1);
    if (!id.empty()) return id;
    char host[256] = {};
    // One byte less than the buffer is offered, so the zero at its end survives a name that fills
    // it.
    if (::gethostname(host, sizeof host - 1) == 0) return host;
    return {};
}

std::optional<Bytes> ProtectData(std::span<const std::uint8_t> data, std::span<const std::uint8_t> entropy,
                                 const std::string& keyPath) {
    auto key = BoxKey(keyPath, entropy, true);
    if (!key) return std::nullopt;
    // With a 24-byte nonce and a 16-byte MAC the overhead is 44 bytes, so 10 bytes of data make a
    // blob of 54.
    Bytes blob(kMagic.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + data.size());
    std::copy(kMagic.begin(), kMagic.end(), blob.begin());
    std::uint8_t* nonce = blob.data() + kMagic.size();
    // Each blob needs a fresh nonce: secretbox must not use one twice under the same key, and the
    // same key file and entropy give the same key.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, data.data(), data.size(), nonce, key->data());
    sodium_memzero(key->data(), key->size());
    return blob;
}

std::optional<Bytes> UnprotectData(std::span<const std::uint8_t> blob, std::span<const std::uint8_t> entropy,
                                   const std::string& keyPath) {
    constexpr std::size_t kOverhead = kMagic.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // The length test comes first: it keeps the comparison within the blob and the size
    // subtractions below from wrapping. A blob of exactly the overhead holds empty data.
    if (blob.size() < kOverhead || !std::equal(kMagic.begin(), kMagic.end(), blob.begin())) return std::nullopt;
    auto key = BoxKey(keyPath, entropy, false);
    if (!key) return std::nullopt;
    const std::uint8_t* nonce = blob.data() + kMagic.size();
    const std::uint8_t* box = nonce + crypto_secretbox_NONCEBYTES;
    const std::size_t boxSize = blob.size() - kMagic.size() - crypto_secretbox_NONCEBYTES;
    Bytes data(blob.size() - kOverhead);
    const int rc = crypto_secretbox_open_easy(data.data(), box, boxSize, nonce, key->data());
    sodium_memzero(key->data(), key->size());
    if (rc != 0) return std::nullopt;
    return data;
}

std::optional<Bytes> ProtectData(std::span<const std::uint8_t> data, std::span<const std::uint8_t> entropy) {
    return ProtectData(data, entropy, DataProtectKeyPath());
}

std::optional<Bytes> UnprotectData(std::span<const std::uint8_t> blob, std::span<const std::uint8_t> entropy) {
    return UnprotectData(blob, entropy, DataProtectKeyPath());
}

}  // namespace platform
