#pragma once
// Drawing helpers on QPainter, in device pixels, used by the controls' paint hooks.
#include <cstdint>
#include <string_view>

#include "kit/Types.h"

class QPainter;
class QColor;

namespace kit {

class PaintManager;

QColor ToQColor(Color c);
void FillRect(QPainter& p, const Rect& rc, Color c);
// An outline of `width` pixels inside `rc`.
void DrawRectOutline(QPainter& p, const Rect& rc, int width, Color c);
void DrawLine(QPainter& p, Point from, Point to, int width, Color c, bool dotted = false);
// `text` is drawn as given (resolve "${key}" first). style: DT_* bits. font: index, -1 default.
void DrawText(QPainter& p, PaintManager* manager, const Rect& rc, std::string_view text, Color c,
              int font, std::uint32_t style);
// The size `text` needs with `font`; with DT_WORDBREAK, wrapped to `width`.
Size MeasureText(PaintManager* manager, std::string_view text, int font, std::uint32_t style,
                 int width = 0);

}  // namespace kit
