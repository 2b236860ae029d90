/*
 * Serves files from two stores: a registry of byte spans keyed by type and name, and one
 * process-wide skin, read from a zip in memory or from a folder. A skin is set up with SetZip or
 * SetResourcePath, after which LoadResourceList reads its list through ReadFile and fills the
 * layouts, fonts and defaults that the getters hand out. The skin's state sits behind one mutex,
 * while the reason for a failure is kept per thread. Zip entries are fetched raw, then decrypted,
 * inflated and checked against their CRC here.
 */
#include "kit/Resources.h"

#include <minizip/unzip.h>
#include <zlib.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "kit/Types.h"
#include "kit/ZipCrypto.h"
#include "kit/ZipMemory.h"

namespace kit {

void ClearImageCache();        // Image.cpp
void ForgetReportedImages();   // Image.cpp

namespace {

// ---- embedded resources ----

struct ResourceKey {
    std::string type, name;
    bool operator<(const ResourceKey& o) const { return std::tie(type, name) < std::tie(o.type, o.name); }
};

// Built on first use, so static initialisers can register in whatever order they run, and left
// allocated, so lookups during process exit still find it.
std::map<ResourceKey, std::span<const std::uint8_t>>& Registry() {
    static auto* r = new std::map<ResourceKey, std::span<const std::uint8_t>>;
    return *r;
}


// Why the last ReadFile or LoadResourceList of this thread failed.
thread_local std::string tLastError;

// Returning nullopt lets a caller record the reason and fail in one statement, whatever its
// optional holds. Success does not clear an earlier reason.
std::nullopt_t Fail(std::string why) {
    tLastError = std::move(why);
    return std::nullopt;
}

// A skin file is at most this large; a bigger declared size is refused.
constexpr std::uint64_t kMaxFileSize = 64ull << 20;

// The skin's shared state; hold lock for every access. uf is opened over a pointer to zip, so
// CloseZip has to run before the bytes in zip are replaced or cleared.
struct SkinState {
    std::mutex lock;
    std::vector<std::uint8_t> zip;
    std::string password;
    bool hasZip = false;
    unzFile uf = nullptr;
    std::string folder;
    std::map<std::string, std::string> layouts;  // lower-case name -> file
    std::vector<SharedFont> fonts;
    std::vector<std::pair<std::string, std::string>> defaults;
};

SkinState& S() {
    static auto* s = new SkinState;
    return *s;
}

void CloseZip(SkinState& s) {
    if (s.uf) unzClose(s.uf);
    s.uf = nullptr;
}

// The handle is opened once and kept for later reads. Without an archive the result is null.
unzFile OpenZip(SkinState& s) {
    if (s.uf || !s.hasZip) return s.uf;
    s.uf = OpenZipInMemory(&s.zip, "skin");
    return s.uf;
}

// Unpacks one zip entry in a single call. Negative window bits select raw deflate, since zip
// entries carry no zlib header. The buffer has exactly the declared size, so a stream that yields
// more cannot finish and one that yields less fails the total_out comparison; both give nullopt.
std::optional<std::vector<std::uint8_t>> Inflate(const std::uint8_t* data, std::size_t size, std::size_t expected) {
    std::vector<std::uint8_t> out(expected);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_FINISH);
    const bool ok = r == Z_STREAM_END && z.total_out == expected;
    inflateEnd(&z);
    if (!ok) return std::nullopt;
    return out;
}

// The caller must hold s.lock, because the archive handle keeps one current entry that a second
// reader would move.
std::optional<std::vector<std::uint8_t>> ReadZipEntry(SkinState& s, const std::string& name) {
    const std::string what = "\"" + name + "\" in the skin archive";
    unzFile uf = OpenZip(s);
    if (!uf) return Fail("the skin archive cannot be opened");
    if (unzLocateFile(uf, name.c_str(), 2 /* case-insensitive */) != UNZ_OK)
        return Fail("\"" + name + "\" is not in the skin archive");
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return Fail(what + " is damaged");
    // The sizes are the archive's own claims, so they are checked before buffers of that size are
    // allocated.
    if (info.uncompressed_size > kMaxFileSize || info.compressed_size > kMaxFileSize)
        return Fail(what + " is larger than 64 MiB");
    const bool encrypted = (info.flag & 1) != 0;
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        return Fail(what + " uses an unsupported compression method");
    // Raw: the stored bytes as they are (still encrypted, still compressed).
    int method = 0, level = 0;
    // The last argument, 1, asks minizip for raw data, which leaves decryption and inflation to
    // the code below.
    if (unzOpenCurrentFile2(uf, &method, &level, 1) != UNZ_OK) return Fail(what + " is damaged");
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(info.compressed_size));
    std::size_t got = 0;
    bool ok = true;
    while (got < raw.size()) {
        // Asks for at most 1 MiB at a time, and a call may return less, so got tracks the
        // position. Zero here means the data ended before compressed_size bytes arrived, which
        // counts as damage just like a negative error code.
        const int n = unzReadCurrentFile(uf, raw.data() + got,
                                         static_cast<unsigned>(std::min<std::size_t>(raw.size() - got, 1u << 20)));
        if (n <= 0) {
            ok = false;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    unzCloseCurrentFile(uf);
    if (!ok) return Fail(what + " is damaged");
    // A wrong password shows as a failed header check or, past it, as bytes that do not
    // inflate or do not match the CRC.
    const std::string failed = encrypted ? what + " does not open with the archive password" : what + " is damaged";
    std::size_t offset = 0;
    if (encrypted) {
        if (raw.size() < zipcrypto::kHeaderSize) return Fail(what + " is damaged");
        zipcrypto::Keys keys(s.password);
        // The cipher's keys change with each decrypted byte, so the encryption header has to go
        // through them first, in order, although its bytes are dropped afterwards.
        for (auto& b : raw) b = keys.Decrypt(b);
        // The header's last byte checks the password: the CRC's top byte, or the time's
        // when sizes follow the data.
        const std::uint8_t check = (info.flag & 8) ? static_cast<std::uint8_t>((info.dosDate >> 8) & 0xFF)
                                                   : static_cast<std::uint8_t>(info.crc >> 24);
        // With a CRC of 0xA1B2C3D4 the header must end in 0xA1. With flag bit 3 set and a dosDate
        // of 0x5A217B40 it must end in 0x7B, the high byte of the time half.
        if (raw[zipcrypto::kHeaderSize - 1] != check) return Fail(failed);
        offset = zipcrypto::kHeaderSize;
    }
    std::optional<std::vector<std::uint8_t>> out;
    const std::size_t expected = static_cast<std::size_t>(info.uncompressed_size);
    if (info.compression_method == 0) {
        // A stored entry is not compressed, so what remains after the header must have exactly the
        // declared size.
        if (raw.size() - offset != expected) return Fail(failed);
        out.emplace(raw.begin() + static_cast<std::ptrdiff_t>(offset), raw.end());
    } else {
        out = Inflate(raw.data() + offset, raw.size() - offset, expected);
    }
    // The CRC catches a wrong password that passed the one-byte check.
    if (!out || crc32(0L, out->data(), static_cast<uInt>(out->size())) != info.crc) return Fail(failed);
    return out;
}

}  // namespace

// Keys are lower-cased here and in FindResource, so lookups ignore case. Only the span is stored,
// so data must outlive the registry's use of it. Registering the same key again replaces the
// earlier entry.
void RegisterResource(std::string_view type, std::string_view name, const std::uint8_t* data, std::size_t size) {
    Registry()[{Lower(type), Lower(name)}] = std::span<const std::uint8_t>(data, size);
}

std::span<const std::uint8_t> FindResource(std::string_view type, std::string_view name) {
    auto it = Registry().find({Lower(type), Lower(name)});
    return it == Registry().end() ? std::span<const std::uint8_t>() : it->second;
}

// Follows the Linux link to the running executable, so the result does not depend on the working
// directory: /opt/app/tool gives "/opt/app/". If the link cannot be read, it falls back to "./".
std::string GetInstancePath() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    std::string dir = exe.parent_path().string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::string EmbeddedPassword(std::string_view name) {
    const auto pw = FindResource("ZIPPW", name);
    return std::string(pw.begin(), pw.end());
}

// Backslashes are converted first so that the later steps see one kind of separator:
// .\skin\\xml\a.xml turns into ./skin//xml/a.xml, then skin//xml/a.xml, then skin/xml/a.xml.
std::string Skin::Normalise(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    while (out.rfind("./", 0) == 0) out.erase(0, 2);
    while (!out.empty() && out.front() == '/') out.erase(0, 1);
    // Collapse doubled separators ("skin\\\\xml" style paths).
    out.erase(std::unique(out.begin(), out.end(), [](char a, char b) { return a == '/' && b == '/'; }), out.end());
    return out;
}

// Opens the archive at once to reject bytes that are not a zip, but does not test the password; a
// wrong one shows up in ReadFile. Empty or rejected bytes leave no archive set, so reads go to the
// folder again. Layout names are dropped because they refer to the previous skin's files.
bool Skin::SetZip(std::span<const std::uint8_t> bytes, std::string_view password) {
    SkinState& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    CloseZip(s);
    s.zip.assign(bytes.begin(), bytes.end());
    s.password = password;
    s.hasZip = !s.zip.empty();
    s.layouts.clear();
    if (!s.hasZip) return false;
    if (!OpenZip(s)) {
        s.hasZip = false;
        s.zip.clear();
        return false;
    }
    return true;
}

// Normalise strips leading slashes, so an absolute folder gets its slash back at the end:
// "/opt/skin/" becomes "opt/skin/", then "opt/skin", then "/opt/skin".
void Skin::SetResourcePath(std::string_view folder) {
    SkinState& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.folder = Normalise(folder);
    while (!s.folder.empty() && s.folder.back() == '/') s.folder.pop_back();
    // Keep an absolute path absolute.
    if (!folder.empty() && (folder.front() == '/' || folder.front() == '\\')) s.folder.insert(0, "/");
}

bool Skin::HasZip() {
    SkinState& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.hasZip;
}

// A set archive takes over completely: a name it lacks is an error and is not looked up in the
// folder. The lock is held for the whole read.
std::optional<std::vector<std::uint8_t>> Skin::ReadFile(std::string_view name) {
    const std::string n = Normalise(name);
    if (n.empty()) return Fail("no file name");
    SkinState& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.hasZip) return ReadZipEntry(s, n);
    std::string path = s.folder.empty() ? n : s.folder + "/" + n;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail("cannot open \"" + path + "\": " + std::strerror(errno));
    std::vector<std::uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return out;
}

// Ask on the thread that saw the failure, and only after a failure, since an older reason stays in
// place through later successes.
std::string Skin::LastError() { return tLastError; }

std::string Skin::XmlError(std::string_view file, const tinyxml2::XMLDocument& doc) {
    std::string out = Normalise(file) + ", line " + std::to_string(doc.ErrorLineNum()) + ": ";
    out += doc.ErrorName();
    return out;
}

// Builds the new lists in locals and swaps them in at the end, so a list that fails to load leaves
// the current one untouched. The lock is taken only then, because ReadFile locks the same
// non-recursive mutex.
bool Skin::LoadResourceList(std::string_view file) {
    auto bytes = ReadFile(file);
    if (!bytes) return false;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(bytes->data()), bytes->size()) != tinyxml2::XML_SUCCESS) {
        tLastError = XmlError(file, doc);
        return false;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) {
        tLastError = Normalise(file) + ": no root element";
        return false;
    }
    std::map<std::string, std::string> layouts;
    std::vector<SharedFont> fonts;
    std::vector<std::pair<std::string, std::string>> defaults;
    auto flag = [](const tinyxml2::XMLElement* e, const char* n) {
        const char* v = e->Attribute(n);
        return v && ParseBool(v);
    };
    // Font and Default are recognised by tag; another element counts as a layout if it has both
    // name and file, whatever its tag. When a layout name repeats, ignoring case, the last one
    // wins.
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const char* name = e->Attribute("name");
        if (EqualsNoCase(e->Name(), "Font")) {
            fonts.push_back({e->IntAttribute("id", 0), name ? name : "", e->IntAttribute("size", 12), flag(e, "bold"),
                             flag(e, "underline"), flag(e, "italic"), flag(e, "default")});
        } else if (EqualsNoCase(e->Name(), "Default")) {
            if (name && e->Attribute("value")) defaults.emplace_back(name, e->Attribute("value"));
        } else if (const char* f = e->Attribute("file"); name && f) {
            layouts[Lower(name)] = Normalise(f);
        }
    }
    SkinState& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.layouts = std::move(layouts);
    s.fonts = std::move(fonts);
    s.defaults = std::move(defaults);
    return true;
}

// The fallback lets callers pass a file path where a layout name is expected.
std::string Skin::ResolveLayout(std::string_view name) {
    SkinState& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.layouts.find(Lower(name));
    return it == s.layouts.end() ? Normalise(name) : it->second;
}

// Hands out a copy, so the caller can walk it without the lock while another thread loads a new
// list.
std::vector<SharedFont> Skin::SharedFonts() {
    SkinState& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.fonts;
}

std::vector<std::pair<std::string, std::string>> Skin::SharedDefaults() {
    SkinState& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.defaults;
}

void Skin::Term() { ClearImageCache(); }

void Skin::Reset() {
    Term();
    ForgetReportedImages();
    SkinState& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    CloseZip(s);
    s.zip.clear();
    s.password.clear();
    s.hasZip = false;
    s.folder.clear();
    s.layouts.clear();
    s.fonts.clear();
    s.defaults.clear();
}

}  // namespace kit
