#pragma once
// The controller's message boxes: "${tips}" as title, the text, one "${confirm}" button.
#include <string>

#include "kit/Window.h"

// Shows the box modally on `owner`; returns its close code (0 when no box could be shown).
int ShowTipsBox(kit::WindowHandle owner, const std::string& text);
