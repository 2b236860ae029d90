#pragma once
// Fonts: whether a family is installed, and installing a carried font for the current
// user (no administrator rights: the user's font folder, then a font cache refresh).
// Needs a Qt application object.
#include <string>
#include <string_view>

namespace platform {

// True when a font family of that name is installed; the name compares without regard to
// case, and only its first 31 characters count.
bool IsFontFamilyInstalled(std::string_view face);

// The user's font folder: $XDG_DATA_HOME/fonts, else ~/.local/share/fonts.
std::string UserFontFolder();

// Writes `bytes` as `fileName` into the user's font folder (made when missing; the file
// replaced in one step) and registers it. False when the file could not be written or the
// name is not a plain file name.
bool InstallUserFont(std::string_view fileName, std::string_view bytes);

// Makes an installed font file usable: this process sees it at once, other programs after
// the font cache of its folder has been refreshed (fc-cache). False when Qt cannot read
// the file as a font.
bool RegisterUserFont(const std::string& file);

}  // namespace platform
