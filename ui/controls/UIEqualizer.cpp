/*
 * Draws and edits an equaliser plot: response curves over a logarithmic frequency axis, numbered
 * band points and two filter flags. The owner pushes bands, cut-offs and sampled curves in; layout
 * turns them into pixels, and the mouse handlers turn pixels back into frequency, gain and Q,
 * store them and send a notification. Curves are not computed here, so while a point is dragged
 * the owner has to push new ones. mCapture holds what is being dragged from press to release,
 * mCurrentControlIndex the selected point, or -1. The mouse handlers change no values until
 * FullLayout has found a plot of usable size.
 */
#include "ui/controls/UIEqualizer.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QFontMetrics>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "frame/ModelCfg.h"
#include "kit/Container.h"
#include "kit/Language.h"
#include "kit/PaintManager.h"
#include "kit/Render.h"

namespace {

constexpr double kFreqMax = 20000.0;
constexpr int kGridFreqs[] = {20,   30,   40,   50,   60,   70,   80,   90,   100,  200,  300,  400,  500,  600,
                              700,  800,  900,  1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000};
// 0 dB is missing because PaintGrid draws that line separately, in its own colour.
constexpr int kGridGains[] = {-15, -10, -5, 5, 10};
constexpr kit::Color kFill = 0x60808080;
constexpr kit::Color kBypassText = 0x77777777;
constexpr kit::Color kWhite = 0xFFFFFFFF;

int FreqMin() {
    // The frequency mappings take the logarithm of this value, so a model without a positive
    // minimum gets 1, whose logarithm is 0.
    const int f = CurModelCfg().mEQ_FREQ_MIN;
    return f > 0 ? f : 1;
}

// Pixel coordinates come from values the owner pushed in; a value far off the plot (an
// -400 dB stop band, a garbage gain) must still give a defined integer.
int ToIntTrunc(double v) {
    // Only NaN differs from itself. Clamping would not remove it, and converting it to int is
    // undefined.
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -1.0e6, 1.0e6));
}
int ToIntRound(double v) {
    if (!(v == v)) return 0;
    return static_cast<int>(std::lround(std::clamp(v, -1.0e6, 1.0e6)));
}

bool Contains(std::string_view text, std::string_view part) {
    // Only the text is lowered, so the part must be given in lower case.
    return kit::Lower(text).find(part) != std::string::npos;
}

// Keeps a rectangle of unchanged size inside [lo, hi) horizontally.
void KeepInsideX(kit::Rect& rc, int lo, int hi) {
    // A square from -8 to 8 in a plot starting at 0 becomes 0 to 16. The right edge is tested
    // last, so it wins when the rectangle is wider than the span.
    const int w = rc.Width();
    if (rc.left < lo) { rc.left = lo; rc.right = lo + w; }
    if (rc.right > hi) { rc.right = hi; rc.left = hi - w; }
}
void KeepInsideY(kit::Rect& rc, int lo, int hi) {
    const int h = rc.Height();
    if (rc.top < lo) { rc.top = lo; rc.bottom = lo + h; }
    if (rc.bottom > hi) { rc.bottom = hi; rc.top = hi - h; }
}

QColor ToQ(kit::Color c) { return kit::ToQColor(c); }

}  // namespace

UIEqualizer::UIEqualizer() : mRows(new Row[kMaxCurves]) {
    // A zeroed row has frequency 0 throughout, which PaintCurve skips, so a channel without data
    // draws nothing.
    std::memset(static_cast<void*>(mRows), 0, sizeof(Row) * kMaxCurves);
    mTextStyle = kit::DT_CENTER | kit::DT_VCENTER | kit::DT_SINGLELINE;  // 37
    mTextColor = 0xFF444444;
    if (CurModelCfg().mEQ_TEXT_LINE_GRAY_CURVE_BLUE) mTextColor = mGridColor = 0xFF596274;
    mRowsFmin = FreqMin();
}

UIEqualizer::~UIEqualizer() { delete[] mRows; }

std::string_view UIEqualizer::GetClass() const { return "UIEqualizer"; }

void* UIEqualizer::GetInterface(std::string_view name) {
    // The pointer leaves as void*, so it must first become the base the caller will cast it back
    // to; the address of that base can differ from the object's own.
    if (kit::EqualsNoCase(name, "CurveEditorView")) return static_cast<CurveEditorView*>(this);
    if (kit::EqualsNoCase(name, "Curve") || kit::EqualsNoCase(name, "UIEqualizer")) return this;
    return kit::Control::GetInterface(name);
}

std::uint32_t UIEqualizer::GetControlFlags() const { return IsEnabled() ? kit::kFlagSetCursor : 0; }

void UIEqualizer::SetText(std::string_view text) {
    kit::Control::SetText(text);
    if (mAutoCalcWidth) NeedParentUpdate();
}

void UIEqualizer::SetAutoCalcWidth(bool on) {
    mAutoCalcWidth = on;
    NeedParentUpdate();
}

void UIEqualizer::SetShowPhaseCurve(bool on) {
    // The cached picture of the other channels contains their phase curves, so switching them
    // makes it stale.
    if (mShowPhaseCurve != on) mOthersValid = false;
    mShowPhaseCurve = on;
    Invalidate();
}

int UIEqualizer::S(int v) const {
    // The scale is a percentage and the result is cut to whole pixels: at 150, S(8) is 12 and S(3)
    // is 4. Without a manager sizes stay unscaled.
    const int s = mManager ? mManager->GetScale() : 100;
    return v * s / 100;
}

// ---- attributes ------------------------------------------------------------------

void UIEqualizer::SetAttribute(std::string_view name, std::string_view value) {
    using namespace kit;
    Color c = 0;
    // Only the exact text "true" sets the bit; other values clear it.
    auto flag = [&](std::uint32_t bit) {
        SetTextStyle(value == "true" ? (mTextStyle | bit) : (mTextStyle & ~bit));
    };
    if (EqualsNoCase(name, "align")) {
        std::uint32_t s = mTextStyle;
        // Left has no bit of its own: it is the state with neither centre nor right set. The tests
        // run one after another, so with several words in the value the last test that matches
        // decides.
        if (Contains(value, "left")) s &= ~(DT_CENTER | DT_RIGHT);
        if (Contains(value, "center")) s = (s & ~DT_RIGHT) | DT_CENTER;
        if (Contains(value, "right")) s = (s & ~DT_CENTER) | DT_RIGHT;
        SetTextStyle(s);
    } else if (EqualsNoCase(name, "valign")) {
        std::uint32_t s = mTextStyle;
        if (Contains(value, "top")) s &= ~(DT_VCENTER | DT_BOTTOM);
        if (Contains(value, "vcenter")) s = (s & ~DT_BOTTOM) | DT_VCENTER;
        if (Contains(value, "bottom")) s = (s & ~DT_VCENTER) | DT_BOTTOM;
        SetTextStyle(s);
    } else if (EqualsNoCase(name, "endellipsis")) {
        flag(DT_END_ELLIPSIS);
    } else if (EqualsNoCase(name, "wordbreak")) {
        // Single line and word break exclude each other, so setting one always clears the other.
        if (value == "true") SetTextStyle((mTextStyle & ~DT_SINGLELINE) | DT_WORDBREAK);
        else SetTextStyle((mTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE);
    } else if (EqualsNoCase(name, "noprefix")) {
        flag(DT_NOPREFIX);
    } else if (EqualsNoCase(name, "selecttextcolor")) {
        if (ParseColor(value, c)) mSelectedTextColor = c;
    } else if (EqualsNoCase(name, "gridcolor")) {
        if (ParseColor(value, c)) mGridColor = c;
    } else if (EqualsNoCase(name, "zerocolor")) {
        if (ParseColor(value, c)) mZeroColor = c;
    } else if (EqualsNoCase(name, "autocalcwidth")) {
        SetAutoCalcWidth(value == "true");
    } else if (EqualsNoCase(name, "bypassfont")) {
        mBypassFont = ParseInt(value, -1);
    } else if (EqualsNoCase(name, "curvecolor")) {
        // "#AARRGGBB #AARRGGBB ...": one leading '#', entries split at " #".
        std::string_view rest = value;
        // "#FF00C000 #FF646464" becomes "FF00C000" and "FF646464": the first '#' goes here, the
        // later ones go with the separator. Entries beyond kMaxCurves are ignored.
        if (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
        int n = 0;
        while (n < kMaxCurves) {
            const std::size_t cut = rest.find(" #");
            const std::string piece(rest.substr(0, cut));
            mCurveColors[n++] = static_cast<Color>(std::strtoul(piece.c_str(), nullptr, 16));
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 2);
        }
        mCurveColorCount = n;
        mOthersValid = false;
        Invalidate();
    } else if (EqualsNoCase(name, "curvelogo")) {
        mLogo = value;
        Invalidate();
    } else {
        // font, textcolor, disabledtextcolor, textpadding and the rest are the base's.
        Control::SetAttribute(name, value);
    }
}

kit::Color UIEqualizer::GetCurveColor(int i) const {
    return i >= 0 && i < mCurveColorCount ? mCurveColors[i] : 0;
}

// ---- mapping ---------------------------------------------------------------------

double UIEqualizer::FreqToX(double f) const {
    // Equal frequency ratios take equal widths. With a minimum of 20 Hz and a 600 px plot, each of
    // the three decades gets 200 px, so 200 Hz lies 200 px from the left edge.
    const double lmin = std::log10(static_cast<double>(FreqMin()));
    const double x = (std::log10(f) - lmin) * mWidth / (std::log10(kFreqMax) - lmin) + mPlot.left;
    return static_cast<float>(x);
}

int UIEqualizer::XToFreq(int x) const {
    const double lmin = std::log10(static_cast<double>(FreqMin()));
    // A plot without width would divide by zero, so it answers the lowest frequency.
    if (mWidth <= 0) return FreqMin();
    const double e = static_cast<double>(x - mPlot.left) * (std::log10(kFreqMax) - lmin) / mWidth + lmin;
    // The inverse of FreqToX, in whole Hz, but one pixel can span many Hz: on a 600 px plot from
    // 20 Hz, the pixel before 20000 Hz already reads 19771 Hz.
    return static_cast<int>(std::lround(std::pow(10.0, e)));
}

double UIEqualizer::GainToY(double g) const {
    // The axis has two linear halves that meet at mY0: positive gains spread up to mGainTop,
    // negative ones down to mGainBottom, so 1 dB may differ in height between them. Gains beyond
    // the limits land outside the plot and are not clamped here.
    double y = mY0;
    if (g > 0) y = mY0 - std::round((mY0 - mPlot.top) * g) / mGainTop;
    else if (g < 0) y = mY0 + std::round((mPlot.bottom - mY0) * -g) / -mGainBottom;
    return static_cast<float>(y);
}

double UIEqualizer::YToGain(double y) const {
    // Both divisions below need halves with a height, which only a valid layout guarantees.
    if (!mLayoutValid) return 0.0;
    double g = 0.0;
    if (y < mY0) g = (mY0 - y) * mGainTop / (mY0 - mPlot.top);
    else if (y > mY0) g = -(y - mY0) * -mGainBottom / (mPlot.bottom - mY0);
    return static_cast<float>(g);
}

double UIEqualizer::QFromDx(int x) const {
    // Q is the inverse of the distance from the point: at scale 100, 81 px gives 1.0 and 162 px
    // gives 0.5. LayoutQHandles does the reverse, so the two constants must change together.
    const int s = mManager ? mManager->GetScale() : 100;
    const int sel = mCurrentControlIndex;
    // With no point selected the distance counts as 0 and is then raised to the minimum.
    const int px = sel >= 0 && sel < mPointCount ? mPos[sel].x : x;
    // The lower bound is at least 1, which keeps the division below defined when the pointer is
    // right on the point.
    const int dx = std::clamp(std::abs(x - px), std::max(1, S(3)), std::max(1, S(162)));
    const ModelCfg& m = CurModelCfg();
    const double q = 0.81 * s / dx;
    return static_cast<float>(std::clamp(q, static_cast<double>(m.mEQ_FACTOR_MIN), static_cast<double>(m.mEQ_FACTOR_MAX)));
}

kit::Point UIEqualizer::ClampToPlot(kit::Point p) const {
    // std::clamp requires its upper bound not to be below the lower one, hence the max for a plot
    // without a size.
    return {std::clamp(p.x, mPlot.left, std::max(mPlot.left, mPlot.right)),
            std::clamp(p.y, mPlot.top, std::max(mPlot.top, mPlot.bottom))};
}

kit::Rect UIEqualizer::PointRect(int i) const { return i >= 0 && i < mPointCount ? mHit[i] : kit::Rect{}; }
kit::Point UIEqualizer::PointPos(int i) const {
    return i >= 0 && i < mPointCount ? kit::Point{mPos[i].x, mPos[i].y} : kit::Point{};
}

EqBand UIEqualizer::GetEqPoint(int i) const { return i >= 0 && i < kMaxPoints ? mEqPoints[i] : EqBand{}; }

// ---- owner interface ---------------------------------------------------------------

void UIEqualizer::SetEqPoints(const EqBand* points, int count, int sel) {
    // A null pointer counts as an empty list, and a count above kMaxPoints is cut to it.
    count = points ? std::clamp(count, 0, kMaxPoints) : 0;
    mAllGainsZero = true;
    for (int i = 0; i < count; ++i) {
        mEqPoints[i] = points[i];
        if (points[i].gain != 0.0f) mAllGainsZero = false;
    }
    mPointCount = count;
    // An index outside the list means no selection. The user data is then left alone; otherwise it
    // carries the index, since the main window's routing reads a sender's index from there.
    mCurrentControlIndex = sel >= 0 && sel < count ? sel : -1;
    if (mCurrentControlIndex >= 0) SetIndexUserData(mCurrentControlIndex);
    FullLayout();
    Invalidate();
}

void UIEqualizer::setCurEqHpLp(int hp, int lp) {
    const int fmin = FreqMin();
    // -1 stands for a filter that is not shown: it gets no flag, cannot be grabbed and does not
    // limit the other filter.
    mHpFreq = hp >= fmin && hp <= kFreqMax ? hp : -1;
    mLpFreq = lp >= fmin && lp <= kFreqMax ? lp : -1;
    LayoutFlags();
    Invalidate();
}

void UIEqualizer::UpdateRowLogs(int row) {
    Row& r = mRows[row];
    // The logarithms are taken once per new row and not at each paint. They count from mRowsFmin,
    // so a row is valid only together with that value.
    const double lmin = std::log10(static_cast<double>(mRowsFmin));
    for (int i = 0; i < kPoints; ++i) r.logd[i] = r.freq[i] > 0 ? std::log10(r.freq[i]) - lmin : -1.0e9;
}

void UIEqualizer::SetResponseCurves(const double (*freq)[kPoints], const double (*mag)[kPoints],
                                    const double (*phase)[kPoints], int count, int current,
                                    const std::uint8_t* shown, std::uint32_t changedRows) {
    // Without curves or with a missing array the earlier curves stay; this call cannot clear them.
    if (count <= 0 || !freq || !mag || !phase) return;
    count = std::min(count, kMaxCurves);
    const int fmin = FreqMin();
    // A new lowest frequency makes the stored logarithms wrong for unchanged rows too, so every
    // row passed in is copied and computed again.
    if (fmin != mRowsFmin) {
        mRowsFmin = fmin;
        changedRows = 0xFFFFFFFFu;
    }
    // Rows past the new count are emptied, so that old samples do not come back when the count
    // grows again.
    for (int ch = count; ch < mCurveCount; ++ch) std::memset(static_cast<void*>(&mRows[ch]), 0, sizeof(Row));
    // The picture of the other channels' curves stays while only the current one changes,
    // as during a drag.
    if (count != mCurveCount || current != mCurChannel) mOthersValid = false;
    for (int ch = 0; ch < count; ++ch) {
        const std::uint8_t on = shown ? shown[ch] : 1;
        // The current channel is not part of the cached picture, so switching its visibility
        // leaves the picture valid.
        if (on != mShown[ch] && ch != current) mOthersValid = false;
        mShown[ch] = on;
        // Bit ch tells that row ch has new samples. With the bit clear the old ones stay, even if
        // the caller's arrays differ.
        if (!(changedRows & (1u << ch))) continue;
        if (ch != current) mOthersValid = false;
        std::memcpy(mRows[ch].freq, freq[ch], sizeof(double) * kPoints);
        std::memcpy(mRows[ch].mag, mag[ch], sizeof(double) * kPoints);
        std::memcpy(mRows[ch].phase, phase[ch], sizeof(double) * kPoints);
        UpdateRowLogs(ch);
    }
    mCurveCount = count;
    mCurChannel = current;
    Invalidate();
}

void UIEqualizer::SetIndexUserData(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", i);
    SetUserData(buf);
}

// ---- layout ------------------------------------------------------------------------

void UIEqualizer::FullLayout() {
    mPlot = GetPos();
    mWidth = mPlot.right - mPlot.left;
    mHeight = mPlot.bottom - mPlot.top;
    // The 0 dB line lies at 40 percent of the height: 120 px down in a plot of 300 px.
    mY0 = mHeight * 12 / 30 + mPlot.top;
    // Both halves of the gain axis must have a height, or YToGain would divide by zero.
    mLayoutValid = mWidth > 0 && mPlot.bottom > mY0 && mY0 > mPlot.top;
    if (!mLayoutValid) return;
    for (int i = 0; i < mPointCount; ++i) {
        // The position must be known before the grab square is built round it. Moving the square
        // inside the plot does not move the position, so the frequency and gain of a point at the
        // edge are not disturbed.
        mPos[i] = {ToIntTrunc(FreqToX(mEqPoints[i].freq)), ToIntTrunc(GainToY(mEqPoints[i].gain))};
        kit::Rect& h = mHit[i];
        h = {mPos[i].x - S(8), mPos[i].y - S(8), mPos[i].x + S(8), mPos[i].y + S(8)};
        KeepInsideX(h, mPlot.left, mPlot.right);
        KeepInsideY(h, mPlot.top, mPlot.bottom);
    }
    LayoutSelection();
    LayoutFlags();
}

// Used while the control's place is unchanged: only the selected point can have moved since the
// last layout. mPos is not computed again from frequency and gain, so a dragged point stays
// exactly where the pointer put it.
void UIEqualizer::PartialLayout() {
    const int sel = mCurrentControlIndex;
    if (sel >= 0 && sel < mPointCount) {
        kit::Rect& h = mHit[sel];
        h = {mPos[sel].x - S(8), mPos[sel].y - S(8), mPos[sel].x + S(8), mPos[sel].y + S(8)};
        KeepInsideX(h, mPlot.left, mPlot.right);
        KeepInsideY(h, mPlot.top, mPlot.bottom);
    }
    LayoutSelection();
    LayoutFlags();
}

kit::Rect UIEqualizer::TipBand(int y, int height) const {
    (void)height;
    kit::Rect rc;
    // The tip normally hangs below the point, moves above it near the bottom, and stops following
    // it close to either edge. At scale 100 in a plot from 0 to 300, a point at 100 has its tip at
    // 114-129, one at 280 at 251-266, one at 5 at 22-37 and one at 295 at 263-278.
    if (y < mPlot.top + S(14)) { rc.top = mPlot.top + S(22); rc.bottom = mPlot.top + S(37); }
    else if (y >= mPlot.bottom - S(10)) { rc.top = mPlot.bottom - S(37); rc.bottom = mPlot.bottom - S(22); }
    else if (y > mPlot.bottom - S(29)) { rc.top = y - S(29); rc.bottom = y - S(14); }
    else { rc.top = y + S(14); rc.bottom = y + S(29); }
    return rc;
}

void UIEqualizer::LayoutSelection() {
    const int sel = mCurrentControlIndex;
    // Cleared before the test, so that no tip or handle of an earlier selection can be hit or
    // painted.
    mTipText.clear();
    mTipRect = mQLeft = mQRight = {};
    if (sel < 0 || sel >= mPointCount) return;
    const EqBand& b = mEqPoints[sel];
    const int x = mPos[sel].x, y = mPos[sel].y;
    char buf[96];
    int w;
    // With free dragging the tip shows frequency, Q and gain and needs the wider box. Otherwise
    // only the gain can be dragged, and only the gain is shown.
    if (mDragAllDirection) {
        char q[32];
        std::snprintf(q, sizeof q, "%0.2f", static_cast<double>(b.Q));
        std::snprintf(buf, sizeof buf, "%d Hz %s Q %.1f dB", b.freq, q, static_cast<double>(b.gain));
        w = S(150);
    } else {
        std::snprintf(buf, sizeof buf, "%.1f dB", static_cast<double>(b.gain));
        w = S(50);
    }
    mTipText = buf;
    mTipRect = TipBand(y, 0);
    // Centred on the point first, then moved inside the plot, so near an edge the tip keeps its
    // width and loses its centring.
    mTipRect.left = x - w / 2;
    mTipRect.right = mTipRect.left + w;
    KeepInsideX(mTipRect, mPlot.left, mPlot.right);
    if (mDragAllDirection) LayoutQHandles(x, y, b.Q);
}

void UIEqualizer::LayoutQHandles(int x, int y, float q) {
    const ModelCfg& m = CurModelCfg();
    const int s = mManager ? mManager->GetScale() : 100;
    double qc = std::clamp(static_cast<double>(q), static_cast<double>(m.mEQ_FACTOR_MIN),
                           static_cast<double>(m.mEQ_FACTOR_MAX));
    // The next line divides by this value, and a model minimum of 0 would let 0 through.
    if (!(qc > 0)) qc = 0.01;
    // At scale 100, a Q of 1 puts the handles 81 px to each side and a Q of 2 puts them 41 px away
    // (40.5 rounded).
    const int l = s * ToIntRound(81.0 / qc) / 100;
    const int hm = S(4);
    mQLeft = {x - l - hm, 0, x - l + hm, 0};
    mQRight = {x + l - hm, 0, x + l + hm, 0};
    int top, bottom;
    // The same four cases as in TipBand, with smaller offsets, so the handles fit between point
    // and tip: for a point at 100 they take 104-112 and the tip 114-129. The limits of both
    // methods have to stay equal.
    if (y < mPlot.top + S(14)) { top = mPlot.top + S(12); bottom = mPlot.top + S(20); }
    else if (y >= mPlot.bottom - S(10)) { top = mPlot.bottom - S(20); bottom = mPlot.bottom - S(12); }
    else if (y > mPlot.bottom - S(29)) { top = y - S(12); bottom = y - S(4); }
    else { top = y + S(4); bottom = y + S(12); }
    mQLeft.top = mQRight.top = top;
    mQLeft.bottom = mQRight.bottom = bottom;
}

void UIEqualizer::LayoutFlags() {
    const int fmin = FreqMin();
    const bool full = CurModelCfg().mUSE_FULL_PASS_FILTER_NAME;
    const int w = S(full ? 21 : 7);
    auto place = [&](int f, kit::Rect& rc, int top, int height) {
        // An empty rectangle takes the flag out of painting.
        if (f < fmin || f > kFreqMax || !mLayoutValid) {
            rc = {};
            return;
        }
        const double x = FreqToX(f);
        rc = {ToIntRound(x - w), top, ToIntRound(x + w), top + height};
        // Near an edge the flag is moved back inside with its full width of 2 * w, so it can still
        // be read and grabbed.
        if (rc.left < mPlot.left) { rc.left = mPlot.left; rc.right = rc.left + 2 * w; }
        if (rc.right > mPlot.right) { rc.right = mPlot.right; rc.left = rc.right - 2 * w; }
    };
    place(mHpFreq, mHpRect, ToIntTrunc(GainToY(-8)), S(10));
    // With one-letter names the low-pass flag sits lower, at -11 dB instead of -8, which sets the
    // two apart when their frequencies are close.
    place(mLpFreq, mLpRect, ToIntRound(GainToY(full ? -8 : -11)), S(10) + 2);
}

// ---- mouse -------------------------------------------------------------------------

void UIEqualizer::DoEvent(kit::Event& event) {
    // Focus and move events end here and do not reach the base class. Press, release and the
    // remaining events go on to it after the control's own handling.
    switch (event.type) {
    case kit::EventType::SetFocus:
        SetStateBits(kit::kStateFocused, true);
        return;
    case kit::EventType::KillFocus:
        SetStateBits(kit::kStateFocused, false);
        return;
    case kit::EventType::ButtonDown:
        OnButtonDown(event.ptMouse);
        break;
    case kit::EventType::MouseMove:
        OnMouseMove(event.ptMouse);
        return;
    case kit::EventType::ButtonUp:
        OnButtonUp(event.ptMouse);
        break;
    default:
        break;
    }
    kit::Control::DoEvent(event);
}

void UIEqualizer::OnButtonDown(kit::Point pt) {
    if (!mLayoutValid) return;
    // Starts a new press: OnButtonUp takes the release position only if a move has changed a value
    // since then.
    mChangedSincePress = false;
    const int sel = mCurrentControlIndex;
    // Models whose first four points of channel 0 are fixed: those points cannot be
    // grabbed, and neither can the Q handles of a selected fixed point.
    const bool fixed4 = CurModelCfg().mEQ_4BANDS_NOT_AJUST && mCurChannel == 0;
    auto grabbable = [&](int i) { return !fixed4 || i >= 4; };
    // Hovering can select a fixed point as well, so having a selection does not yet mean that its
    // handles may be used.
    const bool hasSel = sel >= 0 && sel < mPointCount;
    // The handles are tested before the points because they can lie over a neighbouring point's
    // square, which would otherwise take the press.
    if (mDragAllDirection && hasSel && grabbable(sel) && (mQLeft.Contains(pt) || mQRight.Contains(pt))) {
        mCapture = FACTOR_CAPTURED;
        if (mManager) mManager->SetCursor(kit::Cursor::SizeWE);
        return;
    }
    // Where squares overlap, the lowest index that may be grabbed wins.
    for (int j = 0; j < mPointCount; ++j) {
        if (!mHit[j].Contains(pt) || !grabbable(j)) continue;
        mCapture = INDEX_CAPTURED;
        mCurrentControlIndex = j;
        SetIndexUserData(j);
        if (mManager) mManager->SetCursor(mDragAllDirection ? kit::Cursor::SizeAll : kit::Cursor::SizeNS);
        Invalidate();
        return;
    }
    if (mHpFreq != -1 && mHpRect.Contains(pt)) {
        mCapture = HP_CAPTURED;
        // Dropping the selection hides the tip and the Q handles while a filter is dragged.
        mCurrentControlIndex = -1;
        if (mManager) mManager->SetCursor(kit::Cursor::SizeWE);
        Invalidate();
        return;
    }
    if (mLpFreq != -1 && mLpRect.Contains(pt)) {
        mCapture = LP_CAPTURED;
        mCurrentControlIndex = -1;
        if (mManager) mManager->SetCursor(kit::Cursor::SizeWE);
        Invalidate();
    }
}

void UIEqualizer::OnMouseMove(kit::Point mouse) {
    if (!mLayoutValid) return;
    // Drags use the clamped position, so pulling outside the plot holds the value at its edge.
    // Hover tests use the real position, as a clamped one could hit a point at the edge from
    // outside.
    const kit::Point p = ClampToPlot(mouse);
    const int sel = mCurrentControlIndex;
    switch (mCapture) {
    case NONE_CAPTURED: {
        for (int j = 0; j < mPointCount; ++j) {
            if (!mHit[j].Contains(mouse)) continue;
            if (mManager) mManager->SetCursor(kit::Cursor::Hand);
            // Hovering already selects, and the owner hears of it once per change of point, not
            // for each move over the same one.
            if (j != sel) {
                mCurrentControlIndex = j;
                SetIndexUserData(j);
                SendNotify("equalizer_eq");
                Invalidate();
            }
            return;
        }
        const bool overQ = mDragAllDirection && sel >= 0 && sel < mPointCount &&
                           (mQLeft.Contains(mouse) || mQRight.Contains(mouse));
        const bool overFlag = (mHpFreq != -1 && mHpRect.Contains(mouse)) || (mLpFreq != -1 && mLpRect.Contains(mouse));
        if ((overQ || overFlag) && mManager) mManager->SetCursor(kit::Cursor::SizeWE);
        return;
    }
    case INDEX_CAPTURED: {
        if (sel < 0 || sel >= mPointCount) return;
        EqBand& b = mEqPoints[sel];
        if (mDragAllDirection) mPos[sel].x = p.x;
        // Only a peaking point has a gain to drag; an all-pass point keeps its 0 dB.
        const bool gainPoint = b.type == EQ_BAND_PEAKING;
        if (gainPoint) mPos[sel].y = p.y;
        bool changed = false;
        const double g = YToGain(mPos[sel].y);
        // The stored gain is a float and the new one a double, so they are compared with a
        // tolerance. An exact test could report changes that are only rounding.
        if (gainPoint && std::fabs(b.gain - g) > 0.001) {
            b.gain = static_cast<float>(g);
            changed = true;
        }
        const int f = XToFreq(mPos[sel].x);
        // Without free dragging the frequency is left untouched. It could otherwise jump to the
        // value of its whole pixel during a purely vertical drag.
        if (mDragAllDirection && b.freq != f) {
            b.freq = f;
            changed = true;
        }
        if (changed) {
            // The new values are in mEqPoints before the notification goes out, so a handler can
            // read them with GetEqPoint.
            mChangedSincePress = true;
            SendNotify("equalizer_eq");
            Invalidate();
        }
        return;
    }
    case FACTOR_CAPTURED: {
        if (sel < 0 || sel >= mPointCount) return;
        const double q = QFromDx(p.x);
        // Small steps are skipped: at scale 100, going from 100 to 101 px changes Q from 0.81 to
        // 0.802 and sends nothing, while 102 px gives 0.794 and does.
        if (std::fabs(mEqPoints[sel].Q - q) >= 0.01) {
            mEqPoints[sel].Q = static_cast<float>(q);
            mChangedSincePress = true;
            SendNotify("equalizer_eq");
            Invalidate();
        }
        return;
    }
    case HP_CAPTURED: {
        const int f = XToFreq(p.x);
        // The high-pass stays below the low-pass; with no low-pass flag shown, anywhere.
        if ((mLpFreq == -1 || f < mLpFreq) && f != mHpFreq) {
            mHpFreq = f;
            mChangedSincePress = true;
            SendNotify("equalizer_hp");
            Invalidate();
        }
        return;
    }
    case LP_CAPTURED: {
        const int f = XToFreq(p.x);
        // A high-pass that is not shown is -1, so the same test then lets the low-pass go
        // anywhere.
        if (f > mHpFreq && f != mLpFreq) {
            mLpFreq = f;
            mChangedSincePress = true;
            SendNotify("equalizer_lp");
            Invalidate();
        }
        return;
    }
    default:
        return;
    }
}

void UIEqualizer::OnButtonUp(kit::Point mouse) {
    const int state = mCapture;
    // Cleared before the notifications, and also when the layout is not valid, so that no later
    // move continues a finished drag.
    mCapture = NONE_CAPTURED;
    if (state == NONE_CAPTURED || !mLayoutValid) return;
    const kit::Point p = ClampToPlot(mouse);
    const int sel = mCurrentControlIndex;
    // A click without a changing move keeps the values: the press may land anywhere in a
    // 16-px square and positions are whole pixels, so taking the release position would
    // move a point the user only meant to select.
    const bool apply = mChangedSincePress;
    mChangedSincePress = false;
    switch (state) {
    case INDEX_CAPTURED:
        if (sel >= 0 && sel < mPointCount) {
            EqBand& b = mEqPoints[sel];
            if (apply) {
                if (mDragAllDirection) mPos[sel].x = p.x;
                if (b.type == EQ_BAND_PEAKING) {
                    mPos[sel].y = p.y;
                    b.gain = static_cast<float>(YToGain(mPos[sel].y));
                }
                if (mDragAllDirection) b.freq = XToFreq(mPos[sel].x);
            }
            // The grab square moves at once, so a hover test before the next paint already finds
            // the point at its new place.
            kit::Rect& h = mHit[sel];
            h = {mPos[sel].x - S(8), mPos[sel].y - S(8), mPos[sel].x + S(8), mPos[sel].y + S(8)};
            KeepInsideX(h, mPlot.left, mPlot.right);
            KeepInsideY(h, mPlot.top, mPlot.bottom);
        }
        if (mManager) mManager->SetCursor(kit::Cursor::Hand);
        // Sent after a plain click too, so a handler cannot take it as proof that a value changed.
        SendNotify("equalizer_eq_release");
        break;
    case FACTOR_CAPTURED:
        // The release position is taken without the 0.01 step of the move handler, so the last
        // small movement is not lost.
        if (apply && sel >= 0 && sel < mPointCount) mEqPoints[sel].Q = static_cast<float>(QFromDx(p.x));
        if (mManager) mManager->SetCursor(kit::Cursor::Arrow);
        SendNotify("equalizer_eq_release");
        break;
    case HP_CAPTURED: {
        const int f = XToFreq(p.x);
        // The limit is tested again here. A release beyond the low-pass keeps the last valid
        // frequency from the drag.
        if (apply && (mLpFreq == -1 || f < mLpFreq)) mHpFreq = f;
        if (mManager) mManager->SetCursor(kit::Cursor::Arrow);
        SendNotify("equalizer_hp_release");
        break;
    }
    case LP_CAPTURED: {
        const int f = XToFreq(p.x);
        if (apply && f > mHpFreq) mLpFreq = f;
        if (mManager) mManager->SetCursor(kit::Cursor::Arrow);
        SendNotify("equalizer_lp_release");
        break;
    }
    default:
        break;
    }
    Invalidate();
}

// ---- paint -------------------------------------------------------------------------

kit::Color UIEqualizer::CurvePenColor(int ch) const {
    // For the current channel a colour forced by the model comes first, then the model's blue
    // style, then the colour list, then green. Other channels use the list or grey.
    if (ch == mCurChannel) {
        const ModelCfg& m = CurModelCfg();
        if (m.mCRUVE_FORCE_COLOR != 0) return m.mCRUVE_FORCE_COLOR;
        if (m.mEQ_TEXT_LINE_GRAY_CURVE_BLUE) return 0xFF026DF9;
        return ch >= 0 && ch < mCurveColorCount ? mCurveColors[ch] : 0xFF00C000;
    }
    return ch >= 0 && ch < mCurveColorCount ? mCurveColors[ch] : 0xFF646464;
}

double UIEqualizer::CurvePenWidth(int ch) const {
    const double s = mManager ? mManager->GetScale() : 100;
    if (ch == mCurChannel) return 2.0 * s / 100.0;
    // Other curves are 2 px wide at scale 100 when the colour list reaches the current channel,
    // and 3 px when it does not.
    return (mCurveColorCount > mCurChannel ? 2.0 : 3.0) * s / 100.0;
}

void UIEqualizer::PaintGrid(QPainter& p) {
    const int lw = std::max(1, S(1));
    // The zero colour marks the 0 dB line and the three decades; unset, it is the same as the
    // grid's.
    const kit::Color zero = mZeroColor ? mZeroColor : mGridColor;
    const int y0 = ToIntTrunc(mY0);
    for (int g : kGridGains) {
        const int y = ToIntTrunc(GainToY(g));
        kit::DrawLine(p, {mPlot.left, y}, {mPlot.right, y}, lw, mGridColor, true);
    }
    for (int f : kGridFreqs) {
        // 20000 Hz is the right edge, which the outline at the end draws.
        if (f >= 20000 || f < FreqMin()) continue;
        const int x = ToIntTrunc(FreqToX(f));
        const bool decade = f == 100 || f == 1000 || f == 10000;
        kit::DrawLine(p, {x, mPlot.top}, {x, mPlot.bottom}, lw, decade ? zero : mGridColor, false);
    }
    // Drawn after the frequency lines, so that they do not cut through it.
    kit::DrawLine(p, {mPlot.left, y0}, {mPlot.right, y0}, lw, zero, false);
    kit::DrawRectOutline(p, mPlot, lw, mGridColor);
}

void UIEqualizer::PaintCurve(QPainter& p, int ch, bool current) {
    const Row& r = mRows[ch];
    const int fmin = FreqMin();
    const double lo = fmin - 10.0, hi = 20100.0;
    // Uses the minimum the stored logarithms were made with. Mixing it with another one would
    // shift the curve against its own samples.
    const double lmax = std::log10(kFreqMax) - std::log10(static_cast<double>(mRowsFmin));
    QPoint mag[kPoints], ph[kPoints];
    // A stop band reads down to -400 dB, thousands of pixels below the plot; the pen only
    // has to leave the plot, and geometry far outside the clip costs the stroker dearly.
    const int yLo = mPlot.top - mHeight / 4, yHi = mPlot.bottom + mHeight / 4;
    int n = 0;
    bool have = false;
    double sx = 0, sm = 0, sp = 0;
    for (int i = kPoints - 1; i >= 0; --i) {
        const double f = r.freq[i];
        // The limits reach a little past the plot so that the curve runs up to its edges. The test
        // for 0 also rejects empty rows when the model's minimum is 10 Hz or less.
        if (!(f >= lo && f <= hi) || f <= 0) continue;
        const double x = static_cast<float>(r.logd[i] * mWidth / lmax + mPlot.left);
        const double ym = GainToY(r.mag[i]);
        const double yp = GainToY(r.phase[i]);
        if (x >= mPlot.left) {
            if (!have) { sx = x; sm = ym; sp = yp; have = true; }
            else { sx = (sx + x) / 2; sm = (sm + ym) / 2; sp = (sp + yp) / 2; }
        } else if (!have) {
            continue;  // nothing to hold yet
        }
        mag[n] = QPoint(ToIntRound(sx), std::clamp(ToIntRound(sm), yLo, yHi));
        ph[n] = QPoint(ToIntRound(sx), std::clamp(ToIntRound(sp), yLo, yHi));
        ++n;
    }
    if (n < 2) return;
    if (current) {
        // Two corners on the bottom edge close the curve into an area, first under its last point
        // and then under its first.
        QPolygon poly(n + 2);
        for (int i = 0; i < n; ++i) poly.setPoint(i, mag[i]);
        poly.setPoint(n, mag[n - 1].x(), mPlot.bottom);
        poly.setPoint(n + 1, mag[0].x(), mPlot.bottom);
        p.setPen(Qt::NoPen);
        p.setBrush(ToQ(kFill));
        p.drawPolygon(poly, Qt::OddEvenFill);
        p.setBrush(Qt::NoBrush);
    }
    // A Bezier chain needs 3k + 1 points: the first n - 1, cut to the longest such prefix.
    int m = n - 1;
    // With n = 12, m starts at 11 and is cut to 10, one start point and three pieces of three
    // points. Fewer than 4 points make no piece.
    m -= (m - 1) % 3;
    if (m < 4) return;
    auto chain = [m](const QPoint* pts) {
        QPainterPath path(pts[0]);
        for (int i = 1; i + 2 < m; i += 3) path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
        return path;
    };
    const double width = CurvePenWidth(ch);
    QPen pen(ToQ(CurvePenColor(ch)));
    pen.setWidthF(width);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    // The chain is stroked as the short lines it flattens to: a wide antialiased pen on a
    // whole path costs the rasteriser the path's bounding box (about 0.7 ms per curve at
    // 144 DPI), while a list of lines takes its fast path (a fifth of that). The lines
    // are short (a few pixels), so the joins between them need no filling.
    std::vector<QLineF> lines;
    std::vector<QPointF> run;
    lines.reserve(1024);
    run.reserve(1024);
    // Consecutive flattened points within a quarter pixel of one straight line become one
    // line, which the antialiased result cannot tell apart.
    auto simplify = [&run](const QPolygonF& poly) {
        run.clear();
        if (poly.isEmpty()) return;
        run.push_back(poly[0]);
        qsizetype anchor = 0;
        // Extends the line from the anchor as far as the points between stay close to it. When
        // point i breaks that, the line ends at i - 1, which becomes the next anchor.
        for (qsizetype i = 2; i < poly.size(); ++i) {
            const QPointF a = poly[anchor], b = poly[i];
            const double dx = b.x() - a.x(), dy = b.y() - a.y();
            const double len = std::hypot(dx, dy);
            // Two equal points give no direction and would divide by zero, so they count as not
            // straight.
            bool straight = len > 0;
            for (qsizetype j = anchor + 1; straight && j < i; ++j) {
                // The cross product divided by the length is the point's distance from the line.
                const double dev = std::fabs((poly[j].x() - a.x()) * dy - (poly[j].y() - a.y()) * dx) / len;
                straight = dev <= 0.25;
            }
            if (!straight) {
                run.push_back(poly[i - 1]);
                anchor = i - 1;
            }
        }
        if (poly.size() > 1) run.push_back(poly.back());
    };
    auto strokeLines = [&](const QPainterPath& path, bool dashed) {
        lines.clear();
        const double on = 3.0 * width, period = 4.0 * width;  // dash: 3 on, 1 off
        // The distance walked so far is carried from line to line, so dashes run on across joins.
        // With a width of 2, dashes are 6 long and gaps 2: a 10 px line is drawn at 0-6 and 8-10,
        // and the next one starts with the 4 px left of that dash.
        double pos = 0.0;
        for (const QPolygonF& poly : path.toSubpathPolygons()) {
            simplify(poly);
            for (std::size_t i = 0; i + 1 < run.size(); ++i) {
                const QPointF a = run[i], b = run[i + 1];
                if (!dashed) {
                    lines.emplace_back(a, b);
                    continue;
                }
                const double len = QLineF(a, b).length();
                double t = 0.0;
                while (t < len) {
                    const double phase = std::fmod(pos + t, period);
                    const double step = std::min(len - t, phase < on ? on - phase : period - phase);
                    if (phase < on && step > 0)
                        lines.emplace_back(a + (b - a) * (t / len), a + (b - a) * ((t + step) / len));
                    // Rounding can make the step vanishingly small; the minimum keeps the loop
                    // moving to its end.
                    t += std::max(step, 1e-6);
                }
                pos += len;
            }
        }
        if (!lines.empty()) p.drawLines(lines.data(), static_cast<int>(lines.size()));
    };
    strokeLines(chain(mag), false);
    if (mShowPhaseCurve) strokeLines(chain(ph), true);
}

void UIEqualizer::PaintOthers(QPainter& painter) {
    const int scale = mManager ? mManager->GetScale() : 100;
    // A move, a new size or a new scale is noticed here. Changes of curves, colours or visibility
    // must clear mOthersValid where they are made.
    if (!mOthersValid || mOthersRect != mPlot || mOthersScale != scale) {
        mOthers = QImage(mWidth, mHeight, QImage::Format_ARGB32_Premultiplied);
        mOthers.fill(Qt::transparent);
        QPainter p(&mOthers);
        p.setRenderHint(QPainter::Antialiasing, true);
        // The curves are computed in the window's coordinates, while the image starts at 0, 0.
        p.translate(-mPlot.left, -mPlot.top);
        for (int ch = 0; ch < mCurveCount; ++ch)
            if (ch != mCurChannel && mShown[ch]) PaintCurve(p, ch, false);
        // Painting on the image has to be finished before the image itself is drawn.
        p.end();
        mOthersValid = true;
        mOthersRect = mPlot;
        mOthersScale = scale;
    }
    painter.drawImage(QPoint(mPlot.left, mPlot.top), mOthers);
}

void UIEqualizer::PaintPoints(QPainter& p) {
    const int sel = mCurrentControlIndex;
    const kit::Color ring = mBkColor ? (mBkColor | 0xFF000000) : 0xFF000000;
    const kit::Color own = CurvePenColor(mCurChannel);
    // Half a pixel less than the square's half width leaves room for the outline.
    const double radius = S(8) - 0.5;
    char label[16];
    for (int i = 0; i < mPointCount; ++i) {
        const kit::Rect& h = mHit[i];
        const bool isSel = i == sel;
        // The centre comes from the grab square and not from mPos, so a point at the plot's edge
        // is drawn whole and exactly where it can be grabbed.
        const QPointF c((h.left + h.right) / 2.0, (h.top + h.bottom) / 2.0);
        const kit::Color fill = isSel ? mSelectedTextColor : own;
        // With every gain at 0 (a bypassed or untouched channel) the points are hollow.
        if (mAllGainsZero) {
            QPen pen(ToQ(fill));
            // Scaling 150 and then dividing keeps the fraction: 1.5 px at scale 100 and 2.25 px at
            // 150, where S(1) would be 1 for both.
            pen.setWidthF(std::max(1.0, S(150) / 100.0));
            p.setPen(pen);
            p.setBrush(ToQ(ring));
        } else {
            QPen pen(ToQ(ring));
            pen.setWidthF(std::max(1, S(1)));
            p.setPen(pen);
            p.setBrush(ToQ(fill));
        }
        p.drawEllipse(c, radius, radius);
        std::snprintf(label, sizeof label, "%d", i + 1);
        const kit::Color tc = mAllGainsZero ? (isSel ? mSelectedTextColor : kWhite) : ring;
        kit::DrawText(p, mManager, h, label, tc, mFont, mTextStyle);
    }
    p.setBrush(Qt::NoBrush);
}

void UIEqualizer::PaintFlag(QPainter& p, const kit::Rect& rc, const char* text, bool captured) {
    // Covers a flag that LayoutFlags could not place.
    if (rc.IsEmpty()) return;
    const kit::Color tc = captured ? mSelectedTextColor : kWhite;
    const kit::Color back = mBkColor ? (mBkColor | 0xFF000000) : 0xFF000000;
    // The flag: a pole at the cut-off frequency and a banner with the letter.
    const int x = (rc.left + rc.right) / 2;
    kit::DrawLine(p, {x, rc.bottom}, {x, mPlot.bottom}, std::max(1, S(1)), tc, true);
    const QFont f = mManager ? mManager->GetFont(mFont) : QFont();
    const int th = QFontMetrics(f).height();
    const int cy = (rc.top + rc.bottom) / 2;
    // The banner takes its height from the font and is centred on the flag's rectangle, so it may
    // be taller than the area that reacts to the mouse.
    const QRect banner(rc.left, cy - th / 2, rc.Width(), th);
    p.fillRect(banner, ToQ(back));
    p.setPen(QPen(ToQ(tc), std::max(1, S(1))));
    p.drawRect(banner.adjusted(0, 0, -1, -1));
    p.setFont(f);
    p.drawText(banner, Qt::AlignCenter | Qt::TextDontClip, QString::fromLatin1(text));
}

void UIEqualizer::DoPaint(QPainter& painter, const kit::Rect& paint) {
    if (paint.Intersect(GetPos()).IsEmpty()) return;
    // A control moved or resized since the last full layout lays out in full again.
    if (!mLayoutValid || !(GetPos() == mPlot)) FullLayout();
    else PartialLayout();
    // With no usable plot only the background is painted; nothing below may run, as it relies on
    // the mapping.
    if (!mLayoutValid) {
        PaintBkColor(painter);
        return;
    }
    painter.save();
    // The curves reach up to a quarter of the height beyond the plot, and the clip cuts them
    // there. It is combined with the painter's own clip and undone by restore.
    painter.setClipRect(QRect(mPlot.left, mPlot.top, mWidth, mHeight), Qt::IntersectClip);
    kit::FillRect(painter, mPlot, mBkColor);
    PaintGrid(painter);
    if (!mLogo.empty()) {
        DrawImage(painter, mLogo);
    } else if (mAllGainsZero) {
        const kit::Rect rc{mPlot.left, mPlot.top + 40, mPlot.right, mPlot.bottom};
        kit::DrawText(painter, mManager, rc, kit::Language::Resolve("${all_bypass}"), kBypassText, mBypassFont,
                      mTextStyle);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    PaintOthers(painter);
    // The current channel is painted whatever its entry in mShown says, and after the others so
    // that it lies on top. The index comes from the owner unchecked, hence the range test.
    if (mCurChannel >= 0 && mCurChannel < kMaxCurves) PaintCurve(painter, mCurChannel, true);
    PaintPoints(painter);
    // The tip, handles and flags lie on whole pixels and stay sharp without smoothing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int sel = mCurrentControlIndex;
    if (sel >= 0 && sel < mPointCount) {
        // The tip lies over curves and grid, so it gets an opaque ground to be readable. Without a
        // background colour there is none to use.
        if (mBkColor) {
            const kit::Rect back = mTipRect;
            kit::FillRect(painter, back, mBkColor | 0xFF000000);
        }
        kit::DrawText(painter, mManager, mTipRect, mTipText, mSelectedTextColor, mFont, mTextStyle);
        if (mDragAllDirection) {
            kit::DrawRectOutline(painter, mQLeft, std::max(1, S(1)), mSelectedTextColor);
            kit::DrawRectOutline(painter, mQRight, std::max(1, S(1)), mSelectedTextColor);
        }
    }
    const bool full = CurModelCfg().mUSE_FULL_PASS_FILTER_NAME;
    if (mHpFreq != -1) PaintFlag(painter, mHpRect, full ? "HPF" : "H", mCapture == HP_CAPTURED);
    if (mLpFreq != -1) PaintFlag(painter, mLpRect, full ? "LPF" : "L", mCapture == LP_CAPTURED);
    painter.restore();
}
