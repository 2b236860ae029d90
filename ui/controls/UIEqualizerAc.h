#pragma once
// UIEqualizerAc: the read-only response graph of the room calibration dialog (skin tag
// "CurveAc"). It shows up to 16 measured spectra (121 points each), 16 calibration EQ
// curves and 16 target curves (512 points each) over a logarithmic axis from the model's
// lowest EQ frequency to 20 kHz and a fixed +-20 dB axis. It takes no mouse input: the
// dialog pushes whole curve sets and the control repaints.
//
// Loading (SetEqCurves, SetSpectrumCurves, SetTargetCurves): a count of 0 or below does
// nothing; above 16 it is taken as 16. Otherwise the count and its show flags are stored,
// all 16 slots are cleared, `count` curves copied and the control repaints. The curve sets
// are fixed arrays inside the control, so loading never allocates; the three sets are
// independent. A curve is drawn when its show flag is non-zero.
//
// Painting: background, a 1 px border and grid in the grid colour, then the spectra
// (cardinal splines), the EQ curves (dashed Bezier chains) and the target curves
// (splines, all in one colour). Points outside [lowest EQ frequency, 20000 Hz] or at 0 Hz
// are left out, the curve continues through the rest. Pen widths are whole pixels at any
// DPI: the graph's lines are hairlines by design, its size comes from the layout.
#include <array>
#include <cstdint>
#include <string_view>

#include "kit/Control.h"

class UIEqualizerAc : public kit::Control {
public:
    static constexpr int kMaxCurves = 16;
    static constexpr int kCurvePoints = 512;
    static constexpr int kSpectrumPoints = 121;
    static constexpr kit::Color kTargetColor = 0xFFE00068;

    UIEqualizerAc();
    ~UIEqualizerAc() override;

    std::string_view GetClass() const override;  // "UIEqualizerAc"
    // "UIEqualizerAc", "CurveAc" and "Curve" (any case) answer this control. Callers that
    // need this class test it by class, since the editor graph answers "Curve" too.
    void* GetInterface(std::string_view name) override;
    std::uint32_t GetControlFlags() const override;  // wants the set-cursor event while enabled
    void SetText(std::string_view text) override;
    void DoEvent(kit::Event& event) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void DoPaint(QPainter& painter, const kit::Rect& paint) override;

    virtual bool GetAutoCalcWidth() const { return mAutoCalcWidth; }
    virtual void SetAutoCalcWidth(bool on) { mAutoCalcWidth = on; }

    using CurveRow = double[kCurvePoints];
    using SpectrumRow = double[kSpectrumPoints];
    void SetEqCurves(const CurveRow* freqs, const CurveRow* levels, int count, const std::uint8_t* show);
    void SetSpectrumCurves(const SpectrumRow* freqs, const SpectrumRow* levels, int count,
                           const std::uint8_t* show);
    void SetTargetCurves(const CurveRow* freqs, const CurveRow* levels, int count, const std::uint8_t* show);

    int EqCount() const { return mEq.count; }
    int SpectrumCount() const { return mSpectrum.count; }
    int TargetCount() const { return mTarget.count; }
    // Stored values of curve `i` at point `k` (tests and the dialog's checks).
    double EqLevel(int i, int k) const { return mEq.y[i][k]; }
    double SpectrumLevel(int i, int k) const { return mSpectrum.y[i][k]; }
    double TargetLevel(int i, int k) const { return mTarget.y[i][k]; }
    bool EqShown(int i) const { return mEq.show[i] != 0; }

    // Mapping onto the control's current position (device pixels).
    float FreqToX(double hz) const;
    float LevelToY(double db) const;
    float ZeroLineY() const;

    kit::Color GetGridColor() const { return mGridColor; }
    kit::Color EqColor(int i) const { return mEqColors[i]; }
    kit::Color SpectrumColor(int i) const { return mSpectrumColors[i]; }

private:
    template <int N>
    struct CurveSet {
        double x[kMaxCurves][N];
        double y[kMaxCurves][N];
        std::uint8_t show[kMaxCurves];
        int count;
    };
    template <int N>
    static void Load(CurveSet<N>& set, const double (*freqs)[N], const double (*levels)[N], int count,
                     const std::uint8_t* show);
    double LowestHz() const;
    void PaintGrid(QPainter& painter);
    void PaintSpectra(QPainter& painter);
    void PaintEqCurves(QPainter& painter);
    void PaintTargets(QPainter& painter);

    bool mAutoCalcWidth = false;
    kit::Color mGridColor = 0xFF444444;
    std::array<kit::Color, kMaxCurves> mEqColors;
    std::array<kit::Color, kMaxCurves> mSpectrumColors;
    std::array<kit::Color, kMaxCurves> mTargetColors;
    int mLevelTop = 20;
    int mLevelBottom = -20;
    CurveSet<kCurvePoints> mEq;
    CurveSet<kSpectrumPoints> mSpectrum;
    CurveSet<kCurvePoints> mTarget;
};
