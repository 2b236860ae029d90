#pragma once
// The two fonts some skins need and the program carries ("IDR_FONT_NIMBUS" and
// "IDR_FONT_NIMBUS_EXTD", type "BIN"). At start-up, for a model that needs them, the
// program installs the missing ones for the current user; no administrator rights are
// needed for that, so there is no elevated second copy of the program.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frame/ModelCfg.h"

struct CarriedFont {
    const char* face;      // family name the skin asks for
    const char* resource;  // program resource of type "BIN"
    const char* fileName;  // file name it is installed under
};
inline constexpr CarriedFont kCarriedFonts[2] = {
    {"NimbusSan", "IDR_FONT_NIMBUS", "nimbus-sans-regular.otf"},
    {"NimbusSanExt", "IDR_FONT_NIMBUS_EXTD", "nimbus-sans-extd.otf"},
};

// What the font check needs from the system; the windowed program fills it with the real
// font database, resources and user font folder, tests with fakes.
struct FontSystem {
    // True when a family of that face is installed.
    std::function<bool(std::string_view face)> isFontInstalled;
    // The bytes of a program resource of type "BIN", or nothing.
    std::function<std::optional<std::span<const std::byte>>(std::string_view name)> resource;
    // Installs `bytes` as `fileName` for the current user and makes it usable; false
    // when it could not be written.
    std::function<bool(std::string_view fileName, std::span<const std::byte> bytes)> install;
};

// The start-up step: does nothing unless `model` needs the carried fonts; else checks
// both faces and installs both when either is missing. Logs what it finds and does.
void EnsureCarriedFonts(const ModelCfg& model, const FontSystem& sys);
