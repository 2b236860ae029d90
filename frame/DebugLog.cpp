/*
 * Log lines from several threads are formatted by a private printf in the Windows wide convention,
 * then echoed to the console and appended to a file as UTF-16 little-endian. DebugLogArgs does
 * this under gLogBusy, and only while a file is open. InitConsoleWindow opens that file, replacing
 * an earlier one. Format sends numbers through snprintf with a rebuilt narrow directive and pads
 * strings itself. The console sink has its own lock, apart from the one for the file.
 */
#include "frame/DebugLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Text.h"

std::atomic<bool> gLogTimeStamp{true};

namespace {

// A formatted message holds at most this many UTF-16 units (a 1536-unit buffer with its
// terminator); longer output is cut.
constexpr std::size_t kMaxMessageUnits = 1535;
// The file is flushed once the counter passes this: on the twelfth line after opening,
// then every eleven lines, so heavy logging costs little.
constexpr int kFlushAfterLines = 10;
// Big enough that eleven ordinary lines stay in memory until the counted flush.
constexpr std::size_t kFileBufferBytes = 1 << 16;

// Guarded by gLogBusy, as is gLogLineCount.
std::FILE* gLogFile = nullptr;
// Mirrors whether gLogFile is set, so that LogOpen can answer without the lock. The answer may be
// stale at once, which is why DebugLogArgs tests gLogFile again under the lock.
std::atomic<bool> gLogFileOpen{false};
int gLogLineCount = 0;
// Serialises log lines. A plain mutex: a spin that slept on the clock in force would move
// a fake clock whenever two threads log at once.
std::mutex gLogBusy;

// Kept apart from gLogBusy because ConsolePrint runs while DebugLogArgs holds that one, and
// locking a plain mutex twice on one thread is undefined.
std::mutex gSinkLock;
std::function<void(std::u16string_view)> gConsoleSink;

using frame::logdetail::LogArg;

// The mutex is not recursive, so nothing that runs under this guard may log, and that includes a
// console sink called from DebugLogArgs.
class BusyGuard {
public:
    BusyGuard() { gLogBusy.lock(); }
    ~BusyGuard() { gLogBusy.unlock(); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
};

// The caller must hold gLogBusy. The bytes go out as they are; no byte-order mark is written when
// the file is opened.
void AppendToFile(std::u16string_view text) {
    if (!gLogFile || text.empty()) return;
    const std::vector<std::uint8_t> bytes = platform::Utf16ToLeBytes(text);
    std::fwrite(bytes.data(), 1, bytes.size(), gLogFile);
}

// A printf directive, rebuilt in narrow form for snprintf.
struct Directive {
    std::string flags;
    // For width and precision, -1 means not given, which differs from a given 0.
    int width = -1;
    int precision = -1;
    int lengthBits = 0;  // 8 (hh), 16 (h), 0 = the argument's own width
    char conv = 0;
    bool leftAlign() const { return flags.find('-') != std::string::npos; }
};

// Any '*' has been resolved to a number by now, so the result takes exactly one argument: flags
// "-", width 8, precision 2, "ll" and 'd' give "%-8.2lld".
std::string NarrowDirective(const Directive& s, const char* length, char conv) {
    std::string f = "%" + s.flags;
    if (s.width >= 0) f += std::to_string(s.width);
    if (s.precision >= 0) f += "." + std::to_string(s.precision);
    f += length;
    f += conv;
    return f;
}

std::string Snprintf(const std::string& fmt, auto value) {
    char small[128];
    // snprintf returns the full length even when it cuts the output. Up to 127 characters fit
    // here; a width of 200 returns 200 and is formatted again into 201 bytes, the last one for the
    // terminator.
    const int n = std::snprintf(small, sizeof small, fmt.c_str(), value);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), fmt.c_str(), value);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

// Width counts UTF-16 units, and the fill is spaces whatever the flags: 3 units in width 5 get two
// spaces in front, or behind with '-'.
void Pad(std::u16string& out, std::u16string_view text, const Directive& s) {
    const std::size_t width = s.width > 0 ? static_cast<std::size_t>(s.width) : 0;
    const std::size_t fill = width > text.size() ? width - text.size() : 0;
    if (!s.leftAlign()) out.append(fill, u' ');
    out.append(text);
    if (s.leftAlign()) out.append(fill, u' ');
}

std::uint64_t AsUnsigned(const LogArg& a, int bits) {
    std::uint64_t v = a.kind == LogArg::Kind::Signed ? static_cast<std::uint64_t>(a.i) : a.u;
    if (a.kind == LogArg::Kind::Floating) v = static_cast<std::uint64_t>(static_cast<std::int64_t>(a.f));
    if (a.kind == LogArg::Kind::Pointer) v = reinterpret_cast<std::uintptr_t>(a.p);
    // An h or hh width wins over the argument's own size, and an unknown size counts as 64 bits.
    // The mask makes a 4-byte -1 print as FFFFFFFF under "%X" instead of sixteen digits.
    const int width = bits ? bits : (a.bytes ? a.bytes * 8 : 64);
    if (width < 64) v &= (std::uint64_t{1} << width) - 1;
    return v;
}

std::int64_t AsSigned(const LogArg& a, int bits) {
    std::uint64_t v = AsUnsigned(a, bits);
    const int width = bits ? bits : (a.bytes ? a.bytes * 8 : 64);
    // Copies the top bit of the narrowed value into the bits above it: at 8 bits 0xFF becomes -1
    // while 0x7F stays 127. The width test keeps the shift below 64, where it would be undefined.
    if (width < 64 && (v >> (width - 1)) & 1) v |= ~((std::uint64_t{1} << width) - 1);
    return static_cast<std::int64_t>(v);
}

bool IsNumber(const LogArg& a) {
    return a.kind == LogArg::Kind::Signed || a.kind == LogArg::Kind::Unsigned || a.kind == LogArg::Kind::Floating ||
           a.kind == LogArg::Kind::Pointer;
}

std::u16string StringOf(const LogArg& a) {
    switch (a.kind) {
    case LogArg::Kind::Narrow: return platform::Utf8OrAnsiToUtf16(a.narrow);
    case LogArg::Kind::Wide16: return std::u16string(a.wide16);
    case LogArg::Kind::Wide32: return platform::WideToUtf16(a.wide32);
    default: return {};
    }
}

// Formats `format` in the Windows wide convention into `out`. False for a malformed
// directive, a missing argument, an argument of the wrong kind, or "%n".
bool Format(std::wstring_view format, std::span<const LogArg> args, std::u16string& out) {
    std::size_t next = 0;
    // Arguments are used up from left to right, a '*' taking its own first: "%*d" with 5 and 42
    // pads 42 to width 5. Spare arguments are ignored.
    auto take = [&]() -> const LogArg* { return next < args.size() ? &args[next++] : nullptr; };
    for (std::size_t i = 0; i < format.size(); ++i) {
        const wchar_t c = format[i];
        if (c != L'%') {
            platform::AppendUtf16(out, static_cast<char32_t>(c));
            continue;
        }
        if (++i >= format.size()) return false;
        if (format[i] == L'%') {
            out.push_back(u'%');
            continue;
        }
        Directive s;
        while (i < format.size() && std::wcschr(L"-+ #0", format[i]) && format[i] != 0) s.flags += static_cast<char>(format[i++]);
        // With no number present `into` keeps its value, so a missing width stays -1 while a bare
        // "." leaves the precision at 0.
        auto number = [&](int& into) -> bool {
            if (i < format.size() && format[i] == L'*') {
                ++i;
                const LogArg* a = take();
                if (!a || (a->kind != LogArg::Kind::Signed && a->kind != LogArg::Kind::Unsigned)) return false;
                into = static_cast<int>(AsSigned(*a, 32));
                return true;
            }
            if (i < format.size() && format[i] >= L'0' && format[i] <= L'9') {
                into = 0;
                while (i < format.size() && format[i] >= L'0' && format[i] <= L'9') {
                    into = into * 10 + (format[i++] - L'0');
                    // The limit stops a long digit run well before the int could overflow.
                    if (into > 100000) return false;
                }
            }
            return true;
        };
        if (!number(s.width)) return false;
        if (s.width < -1) {  // a negative '*' width means left alignment
            s.flags += '-';
            s.width = -s.width;
        }
        if (i < format.size() && format[i] == L'.') {
            ++i;
            s.precision = 0;
            if (!number(s.precision)) return false;
            // A negative precision from '*' counts as not given, as in C.
            if (s.precision < 0) s.precision = -1;
        }
        // Length modifiers: the argument's own type decides, except that h and hh narrow.
        while (i < format.size()) {
            const wchar_t m = format[i];
            if (m == L'h') {
                // The first h sets 16 and a second one 8, so "%hhd" given 300 keeps the low byte
                // and prints 44.
                s.lengthBits = s.lengthBits == 16 ? 8 : 16;
                ++i;
            } else if (m == L'l' || m == L'L' || m == L'q' || m == L'j' || m == L'z' || m == L't' || m == L'w') {
                ++i;
            } else if (m == L'I') {
                ++i;
                if (format.substr(i, 2) == L"64" || format.substr(i, 2) == L"32") i += 2;
            } else {
                break;
            }
        }
        if (i >= format.size()) return false;
        s.conv = static_cast<char>(format[i]);
        const LogArg* a = take();
        if (!a) return false;
        std::string text;
        switch (s.conv) {
        case 'd':
        case 'i':
            if (!IsNumber(*a)) return false;
            // "ll" fits every argument size because the value has been narrowed and then widened
            // to long long.
            text = Snprintf(NarrowDirective(s, "ll", 'd'), static_cast<long long>(AsSigned(*a, s.lengthBits)));
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            if (!IsNumber(*a)) return false;
            text = Snprintf(NarrowDirective(s, "ll", s.conv), static_cast<unsigned long long>(AsUnsigned(*a, s.lengthBits)));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            if (!IsNumber(*a)) return false;
            // Integers are converted by value, so "%.1f" given 3 prints 3.0.
            const double v = a->kind == LogArg::Kind::Floating ? a->f
                             : a->kind == LogArg::Kind::Signed ? static_cast<double>(a->i)
                                                               : static_cast<double>(a->u);
            text = Snprintf(NarrowDirective(s, "", s.conv), v);
            break;
        }
        case 'p': {
            if (!IsNumber(*a)) return false;
            // A fresh directive drops the flags and width from the format: pointers print as
            // zero-filled capital hex, 16 digits where a pointer has 8 bytes.
            Directive p;
            p.width = static_cast<int>(sizeof(void*) * 2);
            p.flags = "0";
            text = Snprintf(NarrowDirective(p, "ll", 'X'), static_cast<unsigned long long>(AsUnsigned(*a, 0)));
            break;
        }
        case 'c':
        case 'C': {
            std::u16string ch;
            if (a->kind == LogArg::Kind::Signed || a->kind == LogArg::Kind::Unsigned) {
                // The number is taken as a code point, so one character may become two UTF-16
                // units.
                platform::AppendUtf16(ch, static_cast<char32_t>(AsUnsigned(*a, 32)));
            } else {
                return false;
            }
            Pad(out, ch, s);
            // Text is already in `out`, so the copy of `text` after the switch is skipped.
            continue;
        }
        case 's':
        case 'S': {
            // "%s" is wide and "%S" narrow in this convention; the argument's type already
            // says which it is, so both take either.
            if (a->kind != LogArg::Kind::Narrow && a->kind != LogArg::Kind::Wide16 && a->kind != LogArg::Kind::Wide32)
                return false;
            std::u16string str = StringOf(*a);
            if (s.precision >= 0 && str.size() > static_cast<std::size_t>(s.precision))
                str.resize(static_cast<std::size_t>(s.precision));
            Pad(out, str, s);
            continue;
        }
        default: return false;  // "%n" and unknown directives
        }
        // Going through unsigned char keeps a byte of 0x80 or above from being sign-extended into
        // a different unit.
        for (char ch : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(ch)));
    }
    return true;
}

}  // namespace

namespace frame::logdetail {

bool LogOpen() { return gLogFileOpen.load(std::memory_order_acquire); }

// Returns the length of the message in UTF-16 units without the time stamp, -1 when the format
// fails, and 0 when no file is open.
int DebugLogArgs(std::wstring_view format, std::span<const LogArg> args) {
    BusyGuard busy;
    int result = 0;
    if (gLogFile) {
        if (gLogTimeStamp.load()) {
            const platform::LocalTime t = platform::GetClock().Local();
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d.%03d] ", t.hour, t.minute, t.second, t.millisecond);
            const std::u16string prefix = platform::Utf8OrAnsiToUtf16(stamp);
            ConsolePrint(prefix);
            AppendToFile(prefix);
        }
        std::u16string text;
        if (Format(format, args, text)) {
            if (text.size() > kMaxMessageUnits) {
                std::size_t cut = kMaxMessageUnits;
                // Never leave half a surrogate pair at the end.
                if (text[cut - 1] >= 0xD800 && text[cut - 1] < 0xDC00) --cut;
                text.resize(cut);
            }
            result = static_cast<int>(text.size());
            ConsolePrint(text);
            AppendToFile(text);
        } else {
            // Format may have appended some text before it failed, so that text is dropped.
            result = -1;
        }
        if (gLogLineCount > kFlushAfterLines) {
            std::fflush(gLogFile);
            gLogLineCount = 0;
        }
    }
    ++gLogLineCount;
    return result;
}

}  // namespace frame::logdetail

void ConsolePrint(std::u16string_view text) {
    std::function<void(std::u16string_view)> sink;
    {
        std::lock_guard<std::mutex> g(gSinkLock);
        // The sink is copied under the lock and called after its release, so a sink may replace
        // itself without deadlock.
        sink = gConsoleSink;
    }
    if (sink) {
        sink(text);
        return;
    }
    const std::string utf8 = platform::Utf16ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

void InitConsoleWindow(const std::filesystem::path& path) {
    // There is no console to create: standard output is the echo, and it takes UTF-8,
    // so no locale needs setting.
    BusyGuard busy;
    gLogLineCount = 0;
    // The old file is closed before the new one is opened, so its buffered lines cannot land in a
    // file just truncated at the same path. If opening then fails, logging stays off.
    if (gLogFile) {
        std::fclose(gLogFile);
        gLogFile = nullptr;
        gLogFileOpen.store(false);
    }
    // Owner-only, and never through a link: a "save.log" link must not truncate what it
    // points to.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        return;
    }
    // The buffer has to be set before anything is written to the stream.
    std::setvbuf(f, nullptr, _IOFBF, kFileBufferBytes);
    gLogFile = f;
    // Set last, once the stream is ready; the release pairs with the acquire in LogOpen.
    gLogFileOpen.store(true, std::memory_order_release);
}

// True means that the flag file exists, not that the log could be opened; LogOpen tells that. The
// contents of "savelog.ini" are not read.
bool OpenDebugLogIfFlagged(const std::filesystem::path& dir) {
    if (!platform::PathExists((dir / "savelog.ini").native())) return false;
    InitConsoleWindow(dir / "save.log");
    return true;
}

// An empty function brings standard output back.
void SetConsoleSinkForTest(std::function<void(std::u16string_view)> sink) {
    std::lock_guard<std::mutex> g(gSinkLock);
    gConsoleSink = std::move(sink);
}

// Restores the starting state, time stamps included, but leaves the console sink in place.
void CloseDebugLogForTest() {
    BusyGuard busy;
    if (gLogFile) std::fclose(gLogFile);
    gLogFile = nullptr;
    gLogFileOpen.store(false);
    gLogLineCount = 0;
    gLogTimeStamp.store(true);
}
