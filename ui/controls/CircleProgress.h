#pragma once
// CCircleProgressUI (skin tag "CircleProgress"): a progress control drawn as a ring. The
// background colour fills the full disc; the fore colour fills a pie from the bottom,
// clockwise, of value / (max - min) of the circle (the value itself, not its distance
// from the minimum), and a white disc 10 px inside the edge leaves the ring.
#include "kit/controls/Slider.h"

class CCircleProgressUI : public kit::Progress {
public:
    std::string_view GetClass() const override;  // "CircleProgress"
    void* GetInterface(std::string_view name) override;
    void PaintBkColor(QPainter& painter) override;
    void PaintForeColor(QPainter& painter) override;
    void PaintForeImage(QPainter& painter) override;  // nothing

    // The pie's sweep in whole degrees, 0..360 (0 when the range is empty).
    int SweepDegrees() const;
};
