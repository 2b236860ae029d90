#pragma once
// Screenshots of the scene slots dialog (its three modes) and the login window, with
// names and a login filled in, for dialogs_shots.
#include <string>

// The windows as OUT/NAME_LANG_DPI.png; returns the number that failed.
int ShootSceneWindows(const std::string& lang, int dpi, const std::string& out);
