// Fuzzes the text decoders and the settings file reader and writer: no input may crash
// them, valid text survives its round trips, and a written value always reads back
// cleaned and trimmed, whatever the file held before.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/Settings.h"
#include "platform/Text.h"

namespace {

// The process id in the name keeps fuzzers running side by side off each other's file.
const std::string& FuzzFile() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/korvel-fuzz-" + std::to_string(::getpid()) + ".ini";
    }();
    // Registered after path is constructed, so at exit it runs before path is destroyed; the
    // handler can still call FuzzFile().
    static const bool cleanup = [] {
        return std::atexit([] {
                   ::unlink(FuzzFile().c_str());
                   ::unlink((FuzzFile() + ".lock").c_str());
               }) == 0;
    }();
    (void)cleanup;
    return path;
}

// The model of what a written value reads back as: control bytes become spaces, then the ends are
// trimmed. "\ta\nb " turns into " a b " and then "a b"; nothing but spaces gives an empty string.
// The unsigned cast keeps bytes from 0x80 up from counting as control bytes.
std::string Expected(std::string v) {
    for (char& c : v)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    const auto first = v.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return v.substr(first, v.find_last_not_of(' ') - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::u16string utf16 = platform::Utf8ToUtf16(bytes);
    const std::string utf8 = platform::Utf16ToUtf8(utf16);
    if (platform::Utf8ToUtf16(utf8) != utf16) std::abort();  // decoding is stable
    const std::u16string units = platform::Utf16FromLeBytes(data, size);
    (void)platform::Utf16ToAnsi(units);
    (void)platform::Utf16ToWide(units);
    if (platform::Utf16ToAnsi(platform::AnsiToUtf16(bytes)) != bytes) std::abort();

    const std::string& path = FuzzFile();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // The second half is the value and up to 8 leading bytes serve as a section name. With 20
    // bytes the cut is 10, the section is 1 byte long, the key is "k6" and the value has 10 bytes.
    const std::size_t cut = size / 2;
    const std::string key = "k" + std::to_string(size % 7);
    (void)platform::ReadProfileString(path, bytes.substr(0, cut % 9), key, "d");
    (void)platform::ReadProfileInt(path, "config", key, 0);
    const std::string value = bytes.substr(cut);
    if (platform::WriteProfileString(path, "Fuzz", key, value)) {
        if (platform::ReadProfileString(path, "fuzz", key, "<none>") != Expected(value)) std::abort();
        if (!platform::DeleteProfileKey(path, "FUZZ", key)) std::abort();
        if (platform::ReadProfileString(path, "fuzz", key, "<none>") != "<none>") std::abort();
    }
    return 0;
}
