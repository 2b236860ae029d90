/*
 * Paints a progress value in layers that must keep their order: the background disc, then the pie,
 * then the white centre that turns the pie into a ring. The value reaches the screen through
 * SweepDegrees alone.
 */
#include "ui/controls/CircleProgress.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "kit/Render.h"

std::string_view CCircleProgressUI::GetClass() const { return "CircleProgress"; }

void* CCircleProgressUI::GetInterface(std::string_view name) {
    if (kit::EqualsNoCase(name, "CircleProgress")) return this;
    return kit::Progress::GetInterface(name);
}

int CCircleProgressUI::SweepDegrees() const {
    const int span = mMax - mMin;
    if (span <= 0) return 0;
    // The division is done in double, so small values are not lost: 50 in a range of 0 to 200
    // gives 90 degrees, and 1 of 100 gives 3.6, cut to 3.
    const double sweep = static_cast<double>(mValue) / span * 360.0;
    return std::clamp(static_cast<int>(std::trunc(sweep)), 0, 360);
}

void CCircleProgressUI::PaintBkColor(QPainter& painter) {
    if (!(mBkColor >> 24)) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::ToQColor(mBkColor));
    painter.drawEllipse(QRect(mPos.left, mPos.top, mPos.Width(), mPos.Height()));
    painter.restore();
}

void CCircleProgressUI::PaintForeColor(QPainter& painter) {
    const QRect r(mPos.left, mPos.top, mPos.Width(), mPos.Height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int sweep = SweepDegrees();
    if (sweep > 0 && (mForeColor >> 24)) {
        painter.setBrush(kit::ToQColor(mForeColor));
        // Qt counts angles anticlockwise from 3 o'clock in 1/16 degree: the bottom is -90,
        // and a clockwise sweep is negative.
        painter.drawPie(r, -90 * 16, -sweep * 16);
    }
    // The hole takes 10 px from each side, so a 60 px control gets a 40 px hole and one of 20 px
    // stays a full pie.
    if (r.width() > 20 && r.height() > 20) {
        painter.setBrush(QColor(0xFF, 0xFF, 0xFF));
        painter.drawEllipse(r.adjusted(10, 10, -10, -10));
    }
    painter.restore();
}

void CCircleProgressUI::PaintForeImage(QPainter& painter) { (void)painter; }
