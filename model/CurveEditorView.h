#pragma once
// The curve editor (EQ points, crossover handles, response curves) as its owners drive it.
// The window kit's curve control implements it and answers GetInterface("CurveEditorView")
// with it, so that the controller, which sits beside the controls rather than above them,
// reaches the graph without knowing the control's class. User-interface thread only.
#include <cstdint>

#include "model/Profile.h"

class CurveEditorView {
public:
    // Points 0..count-1 (at most 31); sel is the selected point, -1 for none.
    virtual void SetEqPoints(const EqBand* points, int count, int sel) = 0;
    // High-pass and low-pass handle frequencies; outside the graph's range hides a handle.
    virtual void setCurEqHpLp(int hp, int lp) = 0;
    // Rows of kCurvePoints (Hz, dB, phase in dB units) of `count` channels; only the rows
    // whose bit is set in `changedRows` are taken.
    virtual void SetResponseCurves(const double (*freq)[kCurvePoints], const double (*mag)[kCurvePoints],
                                   const double (*phase)[kCurvePoints], int count, int current,
                                   const std::uint8_t* shown, std::uint32_t changedRows) = 0;
    virtual void SetDragAllDirection(bool on) = 0;  // PEQ mode: frequency and gain, Q handles
    virtual void SetShowPhaseCurve(bool on) = 0;
    // What the user's drags left in the editor.
    virtual EqBand GetEqPoint(int i) const = 0;
    virtual int GetHpFreq() const = 0;  // -1: no handle
    virtual int GetLpFreq() const = 0;
    virtual int GetCurrentControlIndex() const = 0;  // -1: no point selected

protected:
    ~CurveEditorView() = default;
};
