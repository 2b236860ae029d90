/*
 * Reads and changes an INI file of sections and key=value lines. Each read of a value goes through
 * Lookup, which loads the whole file without a lock and takes the first matching key in the first
 * matching section. Each change holds a WriteGuard, edits the lines that guard loaded, and hands
 * them to Store, which writes the complete file anew. Lines that an edit does not touch keep their
 * text and order. Names are compared without regard to case, and control characters in names and
 * values are replaced before they are written.
 */
#include "platform/Settings.h"
#include "platform/Text.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <cstdio>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/AtomicFile.h"

namespace platform {
namespace {

std::atomic<test_hooks::BeforeRenameHook> gBeforeRename{nullptr};
// Not recursive: a function that holds a WriteGuard must not call another that takes one.
std::mutex gWriteLock;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}


// A line break inside a value would otherwise begin a new line of the file, which could read as
// another key or section.
std::string Clean(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    return out;
}

// A section header gives its name; anything else gives nothing.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    // A missing bracket is tolerated: "[ui" and "[ ui ] x" both name the section "ui".
    const auto close = line.find(']');
    if (close != std::string_view::npos) line = line.substr(0, close);
    return Trim(line);
}

struct KeyValue {
    std::string_view key, value;
};

std::optional<KeyValue> KeyLine(std::string_view line) {
    // Splits at the first equals sign: "a = b = c" gives key "a" and value "b = c". The views
    // point into the line, so they die with it.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) return std::nullopt;
    return KeyValue{key, Trim(line.substr(eq + 1))};
}

// How reading the file went: a missing file is an empty one; a file that exists but cannot
// be read (no read permission, a FIFO or another non-file) must never be rewritten.
enum class FileState { Missing, Read, Refused };

void Complain(const std::string& path, const char* what) {
    std::fprintf(stderr, "korvel: settings file %s %s; not changed\n", path.c_str(), what);
}

FileState ReadLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    // Non-blocking, so that a FIFO in its place is refused instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Only ENOENT counts as missing. With an error such as EACCES a file may well be there, and
    // treating it as empty would let the next write replace its contents.
    if (fd < 0) return errno == ENOENT ? FileState::Missing : FileState::Refused;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileState::Refused;
    }
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return FileState::Refused;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::size_t at = 0;
    // Text that ends in a line break gives no extra empty line, so storing and reading again does
    // not make the file grow. A last line without a break is kept.
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        at = end + 1;
    }
    // A byte order mark would stand before the first bracket and hide that section header.
    if (!lines.empty() && lines.front().starts_with("\xEF\xBB\xBF")) lines.front().erase(0, 3);
    return FileState::Read;
}

// For readers a refused file looks the same as a missing one, so they fall back to their defaults.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    if (ReadLines(path, lines) != FileState::Read) lines.clear();
    return lines;
}

// The first section of that name: its header line and the line after its last line.
struct SectionSpan {
    std::size_t header, end;
};

std::optional<SectionSpan> FindSection(const std::vector<std::string>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i]);
        if (!name || !EqualsNoCase(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end])) ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<std::string> Lookup(const std::string& path, std::string_view section, std::string_view key) {
    const auto lines = ReadLines(path);
    const auto span = FindSection(lines, Trim(section));
    if (!span) return std::nullopt;
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        const auto kv = KeyLine(lines[i]);
        // An entry with an empty value is returned as an empty string, which ReadProfileString
        // does not replace with its default.
        if (kv && EqualsNoCase(kv->key, Trim(key))) return std::string(kv->value);
    }
    return std::nullopt;
}

// Holds the in-process lock and the lock file beside the settings file for one change,
// and the file's lines as they were under that lock. Without the inter-process lock (the
// lock file is a link, or not a plain file) or without a readable file, no change is made.
class WriteGuard {
public:
    explicit WriteGuard(const std::string& path) : mLocal(gWriteLock) {
        // The lock file stays behind after use: were it removed, two writers could hold locks on
        // two different files of the same name.
        mFd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat st {};
        if (mFd < 0 || ::fstat(mFd, &st) != 0 || !S_ISREG(st.st_mode)) {
            Complain(path, "has no usable lock file beside it");
            return;
        }
        int rc;
        while ((rc = ::flock(mFd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            Complain(path, "could not be locked");
            return;
        }
        // Read only once the lock is held, else a change made by another process in between would
        // be lost. A missing file passes with no lines, so that the first write can create it.
        if (ReadLines(path, lines) == FileState::Refused) {
            Complain(path, "cannot be read");
            return;
        }
        mOk = true;
    }
    bool Ok() const { return mOk; }
    std::vector<std::string> lines;
    ~WriteGuard() {
        if (mFd >= 0) ::close(mFd);  // closing releases the lock
    }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

private:
    std::lock_guard<std::mutex> mLocal;
    int mFd = -1;
    bool mOk = false;
};

bool Store(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += '\n';
    }
    return WriteFileAtomically(path, text, 0600, gBeforeRename.load());
}

// Refuses names that would not read back as written: a section ends at its first closing bracket,
// a key at its first equals sign, and a key that starts with an opening bracket looks like a
// header. Expects trimmed names.
bool ValidNames(std::string_view section, std::string_view key) {
    return !section.empty() && section.find(']') == std::string_view::npos && !key.empty() &&
           key.find('=') == std::string_view::npos && key.front() != '[';
}

}  // namespace

std::string SettingsFilePath() {
    std::string dir;
    // A relative XDG_CONFIG_HOME is ignored and the home folder is used.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        dir = xdg;
    } else if (const std::string home = HomeFolder(); !home.empty()) {
        dir = home + "/.config";
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.empty() || !MakeFolders(dir)) {
        std::vector<char> cwd(4096);
        while (::getcwd(cwd.data(), cwd.size()) == nullptr && errno == ERANGE) cwd.resize(cwd.size() * 2);
        dir = cwd.data();
        if (dir.empty()) dir = ".";
    }
    // The root folder keeps its slash in the loop above, so none is added here: "/" gives
    // "/korvel.ini".
    return dir + (dir.back() == '/' ? "" : "/") + "korvel.ini";
}

std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view defaultValue) {
    if (auto v = Lookup(path, section, key)) return std::move(*v);
    return std::string(defaultValue);
}

std::int32_t ReadProfileInt(const std::string& path, std::string_view section, std::string_view key,
                            std::int32_t defaultValue) {
    const auto v = Lookup(path, section, key);
    // Missing or empty gives the default, but text without leading digits gives 0: "12px" is 12
    // and "abc" is 0.
    if (!v || v->empty()) return defaultValue;
    std::string_view s = *v;
    bool negative = false;
    if (s.front() == '-' || s.front() == '+') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::uint32_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = n * 10u + static_cast<std::uint32_t>(c - '0');  // wraps, as 32-bit storage does
    }
    // Negating in unsigned arithmetic is defined for every value: "-5" makes 4294967291, which the
    // cast turns into -5.
    if (negative) n = 0u - n;
    return static_cast<std::int32_t>(n);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    const std::string sec = std::string(Trim(Clean(section)));
    const std::string k = std::string(Trim(Clean(key)));
    if (!ValidNames(sec, k)) return false;
    const std::string v = Clean(value);

    WriteGuard guard(path);
    if (!guard.Ok()) return false;
    auto& lines = guard.lines;
    if (const auto span = FindSection(lines, sec)) {
        std::size_t insertAt = span->header + 1;
        for (std::size_t i = span->header + 1; i < span->end; ++i) {
            const auto kv = KeyLine(lines[i]);
            if (kv && EqualsNoCase(kv->key, k)) {
                // Keeps the key's spelling from the file. kv->key points into lines[i], so the new
                // text is built in full before it is assigned.
                lines[i] = std::string(kv->key) + "=" + v;
                return Store(path, lines);
            }
            // Puts a new key after the last line with text: in "[a]", "x=1", "", "[b]" it goes to
            // index 2, before the blank line that sets the sections apart.
            if (!Trim(lines[i]).empty()) insertAt = i + 1;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), k + "=" + v);
    } else {
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + sec + "]");
        lines.push_back(k + "=" + v);
    }
    return Store(path, lines);
}

bool DeleteProfileKey(const std::string& path, std::string_view section, std::string_view key) {
    const std::string sec = std::string(Trim(Clean(section)));
    const std::string k = std::string(Trim(Clean(key)));
    WriteGuard guard(path);
    if (!guard.Ok()) return false;
    const auto& lines = guard.lines;
    const auto span = FindSection(lines, sec);
    if (!span) return true;
    std::vector<std::string> kept(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(span->header + 1));
    bool changed = false;
    // Every copy of the key goes, so that a later duplicate cannot come back into view.
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        const auto kv = KeyLine(lines[i]);
        if (kv && EqualsNoCase(kv->key, k)) {
            changed = true;
            continue;
        }
        kept.push_back(lines[i]);
    }
    // Nothing to delete counts as success, and the file is not rewritten.
    if (!changed) return true;
    kept.insert(kept.end(), lines.begin() + static_cast<std::ptrdiff_t>(span->end), lines.end());
    return Store(path, kept);
}

bool DeleteProfileSection(const std::string& path, std::string_view section) {
    const std::string sec = std::string(Trim(Clean(section)));
    WriteGuard guard(path);
    if (!guard.Ok()) return false;
    auto& lines = guard.lines;
    bool changed = false;
    // Goes on until no section of that name is left, since FindSection sees only the first and a
    // later one would take its place. Each pass removes at least the header, so the loop ends.
    while (const auto span = FindSection(lines, sec)) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(span->header),
                    lines.begin() + static_cast<std::ptrdiff_t>(span->end));
        changed = true;
    }
    return changed ? Store(path, lines) : true;
}

namespace test_hooks {
void SetSettingsBeforeRenameHook(BeforeRenameHook hook) { gBeforeRename.store(hook); }
}  // namespace test_hooks

}  // namespace platform
