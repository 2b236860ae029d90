#pragma once
// The controller's message boxes: "${tips}" as title, the text, one "${confirm}" button.
#include <string>

#include "kit/Window.h"

// Shows the box modally on `owner`; returns its close code (0 when no box could be shown).
int ShowTipsBox(kit::WindowHandle owner, const std::string& text);

// The link-pair choice on `owner` for the live scene: 1 with `count` pairs (output numbers,
// first and second of each) in `pairs`, or 0 with both untouched. The dialog's own pair
// record stays out of the controller's translation units, which know the link's.
struct LinkChoicePair {
    int first = 0;
    int second = 0;
};
class Profile;
int ShowLinkSelBox(kit::WindowHandle owner, const Profile& profile, int& count, LinkChoicePair (&pairs)[16]);
