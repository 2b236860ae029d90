#pragma once
// The language table: up to four language files loaded under names ("en", "cn_zh",
// "ru", "de"), one current. A text may hold several "${key}"; each is replaced by the
// current language's value, and an unknown key stays as written.
// Load and Select belong to the user-interface thread; Resolve and GetText may be called
// from any thread.
//
// File format (UTF-8):
//     <Language>
//       <Text key="tips" value="Tips"/>
//     </Language>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kit {

class Language {
public:
    // Loads a skin file (or, failing that, a file on disk) under `name`. The language
    // loaded last is current until one is selected. False when the file is missing or
    // malformed, or four other languages are already loaded.
    static bool Load(std::string_view file, std::string_view name);
    static bool LoadFromText(std::string_view xml, std::string_view name);
    // Selects a loaded language; relayouts and repaints every window. Selecting a name
    // that is not loaded leaves the current one (returns false).
    static bool Select(std::string_view name);
    static std::string CurrentName();
    // Resolves every "${key}" in `text`.
    static std::string Resolve(std::string_view text);
    // The value of `key` (without "${}"), or "${key}" when unknown.
    static std::string GetText(std::string_view key);
    static void Clear();
};

// printf-style formatting of language texts, checked: `format` must hold exactly the
// conversions the arguments fit, in order (ints: d i u x X c; doubles: f F e E g G;
// strings: s). Flags, width and precision digits are allowed, "*" and "%n" are not,
// "%%" is a percent sign. On any mismatch the text comes back unformatted.
using FormatArg = std::variant<long long, double, std::string>;
std::string FormatChecked(std::string_view format, const std::vector<FormatArg>& args);

}  // namespace kit
