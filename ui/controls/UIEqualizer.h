#pragma once
// UIEqualizer: the curve editor of the main window and of the EQ, compressor, noise-gate
// and power-on dialogs (skin tag "Curve").
//
// It draws a logarithmic frequency axis from the model's lowest EQ frequency to 20000 Hz
// against a gain axis from +12 dB (top) to -18 dB (bottom), the response curves of up to
// 32 channels, the numbered points of up to 31 EQ bands with a tip and, in PEQ mode, two
// Q handles, and the high-pass and low-pass flags of the crossover.
//
// The user drags points, Q handles and flags. The control changes its own copy of the
// values and tells its window at once (synchronously; the window's owner may call back
// into the control from inside the notification). The index of the point concerned is in
// the user data ("%d"):
//   "equalizer_eq"          hover onto another point; a dragged point or Q handle changed
//   "equalizer_eq_release"  the button went up after grabbing a point or a Q handle
//   "equalizer_hp" / "equalizer_lp"                    a dragged flag moved
//   "equalizer_hp_release" / "equalizer_lp_release"    the button went up over a flag drag
// A release with no changing move since the press keeps the values as they were, so a
// click that only selects a point never rewrites it.
//
// Owner side: SetEqPoints / setCurEqHpLp / SetResponseCurves push values in; GetEqPoint,
// mHpFreq, mLpFreq and mCurrentControlIndex read the user's edits back.
//
// Skin attributes besides the kit's: align, valign, endellipsis, wordbreak, noprefix,
// font, textcolor, selecttextcolor, disabledtextcolor, textpadding, autocalcwidth,
// bypassfont, curvecolor ("#AARRGGBB #AARRGGBB ..." at most 32), curvelogo (an image),
// gridcolor and zerocolor (the grid, and the 0 dB and decade lines).
#include <QImage>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/Control.h"
#include "model/CurveEditorView.h"
#include "model/Profile.h"

class UIEqualizer : public kit::Control, public CurveEditorView {
public:
    static constexpr int kMaxPoints = 31;
    static constexpr int kMaxCurves = 32;
    static constexpr int kPoints = kCurvePoints;  // 512 per curve

    // Capture states.
    static constexpr int NONE_CAPTURED = 0;
    static constexpr int INDEX_CAPTURED = 1;
    static constexpr int FACTOR_CAPTURED = 2;
    static constexpr int HP_CAPTURED = 3;
    static constexpr int LP_CAPTURED = 4;

    UIEqualizer();
    ~UIEqualizer() override;

    std::string_view GetClass() const override;          // "UIEqualizer"
    // "Curve", "UIEqualizer"; "CurveEditorView" gives the CurveEditorView base.
    void* GetInterface(std::string_view name) override;
    std::uint32_t GetControlFlags() const override;       // set-cursor while enabled
    void SetText(std::string_view text) override;
    void DoEvent(kit::Event& event) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    void DoPaint(QPainter& painter, const kit::Rect& paint) override;
    virtual bool GetAutoCalcWidth() const { return mAutoCalcWidth; }
    virtual void SetAutoCalcWidth(bool on);

    // ---- owner interface ----
    // Copies min(count, 31) points; sel (-1 = none, else below the count) becomes the
    // selected point and its index the user data. Lays everything out again.
    void SetEqPoints(const EqBand* points, int count, int sel) override;
    // Flag frequencies; a value outside [lowest EQ frequency, 20000] hides its flag (-1).
    void setCurEqHpLp(int hp, int lp) override;
    // Curves of min(count, 32) channels (rows of 512 points: Hz, dB, phase in dB units).
    // Only the rows whose bit is set in `changedRows` are copied; the others keep what an
    // earlier call gave. `shown` holds count flags. `current` is drawn on top, filled, in
    // its own colour, whether shown or not.
    void SetResponseCurves(const double (*freq)[kPoints], const double (*mag)[kPoints],
                           const double (*phase)[kPoints], int count, int current,
                           const std::uint8_t* shown, std::uint32_t changedRows = 0xFFFFFFFFu) override;
    void SetDragAllDirection(bool on) override { mDragAllDirection = on; }
    bool GetDragAllDirection() const { return mDragAllDirection; }
    void SetShowPhaseCurve(bool on) override;
    bool GetShowPhaseCurve() const { return mShowPhaseCurve; }
    // Point i (0..30); a default band for another index.
    EqBand GetEqPoint(int i) const override;
    int GetHpFreq() const override { return mHpFreq; }
    int GetLpFreq() const override { return mLpFreq; }
    int GetCurrentControlIndex() const override { return mCurrentControlIndex; }
    int GetPointCount() const { return mPointCount; }

    // Read by the owner after a notification.
    std::int32_t mHpFreq = -1;
    std::int32_t mLpFreq = -1;
    std::int32_t mCurrentControlIndex = -1;

    // ---- geometry (device pixels; public for the dialogs that reuse the control and for
    // tests) ----
    double FreqToX(double f) const;
    int XToFreq(int x) const;
    double GainToY(double gain) const;
    double YToGain(double y) const;
    double QFromDx(int x) const;
    bool IsLayoutValid() const { return mLayoutValid; }
    const kit::Rect& PlotRect() const { return mPlot; }
    double ZeroY() const { return mY0; }
    kit::Rect PointRect(int i) const;
    kit::Point PointPos(int i) const;
    const kit::Rect& TipRect() const { return mTipRect; }
    const std::string& TipText() const { return mTipText; }
    const kit::Rect& QHandleRect(int side) const { return side == 0 ? mQLeft : mQRight; }
    const kit::Rect& HpRect() const { return mHpRect; }
    const kit::Rect& LpRect() const { return mLpRect; }
    int GetCaptureState() const { return mCapture; }
    int GetCurveColorCount() const { return mCurveColorCount; }
    kit::Color GetCurveColor(int i) const;
    // The pen a channel's curve is drawn with, as the paint uses it.
    kit::Color CurvePenColor(int channel) const;
    double CurvePenWidth(int channel) const;
    bool AllGainsZero() const { return mAllGainsZero; }
    int CurrentChannel() const { return mCurChannel; }

private:
    struct Pt {
        int x = 0, y = 0;
    };
    int S(int v) const;  // v x scale / 100, integer division
    void FullLayout();
    void PartialLayout();
    void LayoutSelection();
    void LayoutFlags();
    void LayoutQHandles(int x, int y, float q);
    kit::Rect TipBand(int y, int height) const;
    kit::Point ClampToPlot(kit::Point p) const;
    void PaintGrid(QPainter& p);
    void PaintCurve(QPainter& p, int ch, bool current);
    void PaintOthers(QPainter& p);
    void PaintPoints(QPainter& p);
    void PaintFlag(QPainter& p, const kit::Rect& rc, const char* text, bool captured);
    void UpdateRowLogs(int row);
    void OnButtonDown(kit::Point pt);
    void OnMouseMove(kit::Point pt);
    void OnButtonUp(kit::Point pt);
    void SetIndexUserData(int i);

    std::array<EqBand, kMaxPoints> mEqPoints{};
    bool mShowPhaseCurve = false;
    kit::Color mSelectedTextColor = 0xFFFF0000;
    bool mAutoCalcWidth = false;
    kit::Color mGridColor = 0xFF444444;
    kit::Color mZeroColor = 0;      // 0: the grid colour
    int mCurChannel = 0;
    kit::Rect mPlot;
    int mWidth = 0, mHeight = 0;
    double mY0 = 0.0;
    // Curves: Hz, dB, phase; and per point log10(f) - log10(fmin), worked out when a row
    // arrives so that a paint takes no logarithm.
    struct Row {
        double freq[kPoints];
        double mag[kPoints];
        double phase[kPoints];
        double logd[kPoints];
    };
    Row* mRows = nullptr;  // kMaxCurves rows
    std::uint8_t mShown[kMaxCurves] = {};
    int mCurveCount = 0;
    int mRowsFmin = 0;     // the lowest frequency the logd values were made for
    int mGainTop = 12, mGainBottom = -18;
    int mBypassFont = -1;
    int mCurveColorCount = 0;
    kit::Color mCurveColors[kMaxCurves] = {};
    bool mLayoutValid = false;
    int mPointCount = 0;
    Pt mPos[kMaxPoints];
    kit::Rect mHit[kMaxPoints];
    std::string mTipText;
    kit::Rect mTipRect, mQLeft, mQRight;
    int mCapture = NONE_CAPTURED;
    bool mDragAllDirection = false;
    std::string mLogo;
    kit::Rect mHpRect, mLpRect;
    bool mAllGainsZero = true;
    bool mChangedSincePress = false;
    // The other channels' curves, drawn once and kept while only the current one changes.
    QImage mOthers;
    bool mOthersValid = false;
    kit::Rect mOthersRect;
    int mOthersScale = 0;
};
