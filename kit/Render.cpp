/*
 * Paints filled rectangles, outlines, lines and text through a QPainter, and measures text.
 * Outlines are assembled from filled strips. Drawing and measuring text share the helpers that
 * pick the font and turn DT_* bits into Qt flags, so both agree on when text wraps. Line and text
 * drawing save and restore the painter, so the caller's pen and font survive.
 */
#include "kit/Render.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "kit/Control.h"
#include "kit/PaintManager.h"

namespace kit {

// Color holds alpha in its top byte but QColor takes it last: 0x80FF0000 becomes QColor(255, 0, 0,
// 128).
QColor ToQColor(Color c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, (c >> 24) & 0xFF); }

void FillRect(QPainter& p, const Rect& rc, Color c) {
    if (rc.IsEmpty() || !(c >> 24)) return;
    p.fillRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), ToQColor(c));
}

void DrawRectOutline(QPainter& p, const Rect& rc, int width, Color c) {
    if (rc.IsEmpty() || width <= 0 || !(c >> 24)) return;
    // The strips must not reach outside rc: width 5 in an 8 by 3 rectangle is cut to 3.
    const int w = std::min({width, rc.Width(), rc.Height()});
    FillRect(p, {rc.left, rc.top, rc.right, rc.top + w}, c);
    FillRect(p, {rc.left, rc.bottom - w, rc.right, rc.bottom}, c);
    // The sides leave out the corner squares; as long as 2 * w fits the height, a translucent
    // colour is not blended twice there.
    FillRect(p, {rc.left, rc.top + w, rc.left + w, rc.bottom - w}, c);
    FillRect(p, {rc.right - w, rc.top + w, rc.right, rc.bottom - w}, c);
}

void DrawLine(QPainter& p, Point from, Point to, int width, Color c, bool dotted) {
    QPen pen(ToQColor(c));
    pen.setWidth(std::max(1, width));
    pen.setStyle(dotted ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    p.save();
    p.setPen(pen);
    p.drawLine(from.x, from.y, to.x, to.y);
    p.restore();
}

namespace {

int QtFlags(std::uint32_t style) {
    int f = 0;
    if (style & DT_CENTER) f |= Qt::AlignHCenter;
    else if (style & DT_RIGHT) f |= Qt::AlignRight;
    else f |= Qt::AlignLeft;
    if (style & DT_VCENTER) f |= Qt::AlignVCenter;
    else if (style & DT_BOTTOM) f |= Qt::AlignBottom;
    else f |= Qt::AlignTop;
    if ((style & DT_WORDBREAK) && !(style & DT_SINGLELINE)) f |= Qt::TextWordWrap;
    else f |= Qt::TextSingleLine;
    return f;
}

QFont FontOf(PaintManager* m, int font) {
    if (m) return m->GetFont(font);
    QFont f;
    f.setPixelSize(12);
    return f;
}

}  // namespace

void DrawText(QPainter& p, PaintManager* manager, const Rect& rc, std::string_view text, Color c, int font,
              std::uint32_t style) {
    if (rc.IsEmpty() || text.empty() || !(c >> 24)) return;
    const QFont f = FontOf(manager, font);
    QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    // Only text that will not wrap is shortened, because elidedText fits the whole string to a
    // single line's width.
    if ((style & DT_END_ELLIPSIS) && !((style & DT_WORDBREAK) && !(style & DT_SINGLELINE)))
        s = QFontMetrics(f).elidedText(s, Qt::ElideRight, rc.Width());
    p.save();
    p.setFont(f);
    p.setPen(ToQColor(c));
    p.drawText(QRect(rc.left, rc.top, rc.Width(), rc.Height()), QtFlags(style), s);
    p.restore();
}

Size MeasureText(PaintManager* manager, std::string_view text, int font, std::uint32_t style, int width) {
    const QFontMetrics fm(FontOf(manager, font));
    const QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    const bool wrap = (style & DT_WORDBREAK) && !(style & DT_SINGLELINE) && width > 0;
    // Without wrapping, the huge bounds keep the rectangle from limiting the text; width 0 also
    // means no wrapping.
    const QRect r = fm.boundingRect(QRect(0, 0, wrap ? width : 100000, 100000), QtFlags(style) & ~Qt::AlignVCenter & ~Qt::AlignBottom, s);
    return {r.width(), r.height()};
}

}  // namespace kit
