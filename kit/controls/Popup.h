#pragma once
// Helpers for the kit's pop-up windows (combo drop lists, menus): frameless Qt pop-ups
// that take the pointer while open, placed on the screen in device pixels.
#include "kit/Types.h"

namespace kit {

class Control;
class WindowBase;

// Turns a created (not yet shown) window into a pop-up of its owner.
void MakePopup(WindowBase& window);
// A control's rectangle in screen coordinates (empty when its window is gone).
Rect ScreenRectOf(const Control* control);
// The work area of the screen that holds `pt`.
Rect WorkAreaAt(Point pt);

}  // namespace kit
