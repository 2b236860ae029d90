#pragma once
// The program-wide debug log. Off unless the start-up found "savelog.ini" and opened
// "save.log"; then every call writes one time-stamped line to the file (raw UTF-16LE,
// no BOM, line feeds only) and echoes it to standard output.
//
// Formats are wide printf formats in the Windows wide convention: "%s" takes a wide
// string, "%S" a narrow one (either spelling also accepts the other kind, so nothing
// crashes). Arguments are taken by type, not through C varargs, so a mismatched
// argument prints wrongly at worst:
//   DebugLog(L"MODEL_NAME: %S\n", cfg.mModelName);     // char[] / const char* / std::string
//   DebugLog(L"VERSION: %s\n", L"v6.8.16");            // wchar_t*, char16_t*, std::wstring, std::u16string
//   DebugLog(L"%02x", byte);                           // integers, floating point, pointers
// Narrow strings are taken as UTF-8.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace frame::logdetail {

// One argument of a log call, captured with its type.
struct LogArg {
    enum class Kind { Signed, Unsigned, Floating, Narrow, Wide16, Wide32, Pointer };
    Kind kind = Kind::Signed;
    int bytes = 0;  // width of an integer argument, for unsigned conversions of negatives
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double f = 0;
    const void* p = nullptr;
    std::string_view narrow;
    std::u16string_view wide16;
    std::wstring_view wide32;

    LogArg(bool v) : kind(Kind::Signed), bytes(4), i(v ? 1 : 0) {}
    template <class T>
        requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, bool>)
    LogArg(T v) : kind(Kind::Signed), bytes(sizeof(T)), i(v) {}
    template <class T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
    LogArg(T v) : kind(Kind::Unsigned), bytes(sizeof(T)), u(v) {}
    template <class T>
        requires std::is_enum_v<T>
    LogArg(T v) : LogArg(static_cast<std::underlying_type_t<T>>(v)) {}
    template <class T>
        requires std::is_floating_point_v<T>
    LogArg(T v) : kind(Kind::Floating), f(static_cast<double>(v)) {}
    LogArg(const char* s) : kind(Kind::Narrow), narrow(s ? std::string_view(s) : "(null)") {}
    LogArg(const std::string& s) : kind(Kind::Narrow), narrow(s) {}
    LogArg(std::string_view s) : kind(Kind::Narrow), narrow(s) {}
    LogArg(const char16_t* s) : kind(Kind::Wide16), wide16(s ? std::u16string_view(s) : u"(null)") {}
    LogArg(const std::u16string& s) : kind(Kind::Wide16), wide16(s) {}
    LogArg(std::u16string_view s) : kind(Kind::Wide16), wide16(s) {}
    LogArg(const wchar_t* s) : kind(Kind::Wide32), wide32(s ? std::wstring_view(s) : L"(null)") {}
    LogArg(const std::wstring& s) : kind(Kind::Wide32), wide32(s) {}
    LogArg(std::wstring_view s) : kind(Kind::Wide32), wide32(s) {}
    LogArg(const void* v) : kind(Kind::Pointer), p(v) {}
    LogArg(std::nullptr_t) : kind(Kind::Pointer), p(nullptr) {}
};

bool LogOpen();
int DebugLogArgs(std::wstring_view format, std::span<const LogArg> args);

}  // namespace frame::logdetail

// Shared time-stamp flag: a caller that prints one line in pieces clears it before the
// pieces and sets it again after the line end. Initially set.
extern std::atomic<bool> gLogTimeStamp;

// Writes one formatted message (by convention ending in "\n"). Returns the number of
// UTF-16 units formatted (at most 1535), -1 when the format is bad, 0 when the log is off.
template <class... Args>
int DebugLog(const wchar_t* format, const Args&... args) {
    if (!frame::logdetail::LogOpen()) return 0;
    const frame::logdetail::LogArg list[sizeof...(Args) + 1] = {frame::logdetail::LogArg(args)..., 0};
    return frame::logdetail::DebugLogArgs(format ? format : L"", {list, sizeof...(Args)});
}

// Opens the log: standard output becomes the console echo, the line counter starts at 0
// and `path` is created anew. When the file cannot be opened the log stays off.
void InitConsoleWindow(const std::filesystem::path& path);

// Writes `text` verbatim to the console echo.
void ConsolePrint(std::u16string_view text);

// The start-up's log switch: when `dir` holds "savelog.ini" (a file or a folder), opens
// "save.log" in `dir` and returns true.
bool OpenDebugLogIfFlagged(const std::filesystem::path& dir);

// Test hooks. The console sink replaces standard output (an empty function restores it);
// CloseDebugLogForTest flushes and closes the file so the log is off again.
void SetConsoleSinkForTest(std::function<void(std::u16string_view)> sink);
void CloseDebugLogForTest();
