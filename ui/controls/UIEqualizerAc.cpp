#include "ui/controls/UIEqualizerAc.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "frame/ModelCfg.h"
#include "kit/PaintManager.h"
#include "kit/Render.h"

namespace {

constexpr double kTopHz = 20000.0;
constexpr int kFreqGrid[28] = {20,   30,   40,   50,   60,   70,   80,   90,   100,  200,
                               300,  400,  500,  600,  700,  800,  900,  1000, 2000, 3000,
                               4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000};
constexpr int kLevelGrid[6] = {-15, -10, -5, 5, 10, 15};

constexpr std::array<kit::Color, 16> kEqColors = {
    0xFFFF0000, 0xFFFF8040, 0xFFFFFF37, 0xFFB7FF4A, 0xFF00AEAE, 0xFF0000E3, 0xFF8600FF, 0xFFF00078,
    0xFFFF6600, 0xFFFFFF00, 0xFFAAFF00, 0xFF00FF22, 0xFF00FFFF, 0xFF0088FF, 0xFF0000FF, 0xFF8F00FF};
constexpr std::array<kit::Color, 16> kSpectrumColors = {
    0xFFEF0000, 0xFFEF7030, 0xFFEFEF27, 0xFFA7EF3A, 0xFF009E9E, 0xFF0000D3, 0xFF7600EF, 0xFFE00068,
    0xFFFF6600, 0xFFFFFF00, 0xFFAAFF00, 0xFF00FF22, 0xFF00FFFF, 0xFF0088FF, 0xFF0000FF, 0xFF8F00FF};

bool Contains(std::string_view hay, std::string_view needle) {
    return kit::Lower(hay).find(needle) != std::string::npos;
}

// A coordinate far outside the plot still has to become an int: -400 dB (a response
// that cancels) maps ten plot heights below, a non-finite level anywhere. The clip hides
// such points; the limit only keeps the conversion defined.
int ToPixel(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::lround(std::clamp(v, -1.0e6, 1.0e6)));
}

constexpr int kPenWidth = 2;
// The classic "dash" pattern: dashes of three pen widths, gaps of one.
constexpr double kDashOn = 3.0 * kPenWidth, kDashOff = 1.0 * kPenWidth;

QPen CurvePen(kit::Color c) {
    QPen pen(kit::ToQColor(c));
    pen.setWidth(kPenWidth);
    // Square caps overlap neighbouring pieces, so no seam of half-covered pixels shows
    // where one piece ends and the next begins.
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

// Curves are flattened here into straight pieces of at most 6 px (the curves bend gently;
// a piece's chord stays well within a pixel of the curve) and handed to Qt as separate lines. Qt strokes a long antialiased polyline or
// curve of width 2 as one outline polygon, which costs five to ten times as much as the
// same pixels drawn as short lines, and 48 curves must repaint within a frame. Dashes are
// cut here for the same reason (a dash pattern would restart on every piece).
class Polyline {
public:
    void Start(QPointF p) {
        mN = 0;
        Add(p);
    }
    void Cubic(QPointF p0, QPointF c1, QPointF c2, QPointF p3) {
        const double len = QLineF(p0, c1).length() + QLineF(c1, c2).length() + QLineF(c2, p3).length();
        const int pieces = std::clamp(static_cast<int>(len / kPieceLength) + 1, 1, kMaxPieces);
        for (int j = 1; j <= pieces; ++j) {
            const double t = static_cast<double>(j) / pieces, u = 1.0 - t;
            Add(p0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + p3 * (t * t * t));
        }
    }
    // dashOn 0: solid; else dashes of dashOn px with gaps of dashOff px along the curve.
    void Draw(QPainter& p, double dashOn = 0, double dashOff = 0) {
        int lines = 0;
        auto put = [&](QPointF a, QPointF b) {
            mLines[lines++] = QLineF(a, b);
            if (lines == kLineBatch) {
                p.drawLines(mLines, lines);
                lines = 0;
            }
        };
        bool on = true;
        double left = dashOn;  // length left in the current dash or gap
        for (int i = 1; i < mN; ++i) {
            QPointF a = mPts[i - 1];
            const QPointF b = mPts[i];
            if (dashOn <= 0) {
                put(a, b);
                continue;
            }
            double len = QLineF(a, b).length();
            while (len > left) {
                const QPointF cut = a + (b - a) * (left / len);
                if (on) put(a, cut);
                len -= left;
                a = cut;
                on = !on;
                left = on ? dashOn : dashOff;
            }
            if (on && len > 0) put(a, b);
            left -= len;
        }
        if (lines) p.drawLines(mLines, lines);
    }

private:
    static constexpr double kPieceLength = 6.0;
    static constexpr int kMaxPieces = 16;
    static constexpr int kCapacity = UIEqualizerAc::kCurvePoints * kMaxPieces + 1;
    static constexpr int kLineBatch = 256;
    void Add(QPointF p) {
        if (mN < kCapacity) mPts[mN++] = p;
    }
    QPointF mPts[kCapacity];
    QLineF mLines[kLineBatch];
    int mN = 0;
};

// A cardinal spline of tension 0.5 through `pts`: segment i runs from P[i] to P[i+1]
// with control points P[i] + (P[i+1] - P[i-1]) / 6 and P[i+1] - (P[i+2] - P[i]) / 6, the
// end points standing in for their missing neighbours. Fewer than 2 points draw nothing.
void DrawCardinal(QPainter& p, Polyline& line, const QPoint* pts, int n) {
    if (n < 2) return;
    line.Start(QPointF(pts[0]));
    for (int i = 0; i + 1 < n; ++i) {
        const QPointF p0 = pts[std::max(i - 1, 0)], p1 = pts[i], p2 = pts[i + 1], p3 = pts[std::min(i + 2, n - 1)];
        line.Cubic(p1, p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
    }
    line.Draw(p);
}

// A chain of cubic Bezier segments: P0, then (c1, c2, end) per segment. A count that is
// not 3k + 1 draws its longest 3k + 1 prefix, so a curve never vanishes for the sake of
// one or two trailing points; fewer than 4 points draw nothing.
void DrawBezierChain(QPainter& p, Polyline& line, const QPoint* pts, int n, double dashOn, double dashOff) {
    if (n < 4) return;
    const int used = (n - 1) / 3 * 3 + 1;
    line.Start(QPointF(pts[0]));
    for (int i = 1; i + 2 < used; i += 3)
        line.Cubic(QPointF(pts[i - 1]), QPointF(pts[i]), QPointF(pts[i + 1]), QPointF(pts[i + 2]));
    line.Draw(p, dashOn, dashOff);
}

}  // namespace

UIEqualizerAc::UIEqualizerAc()
    : mEqColors(kEqColors), mSpectrumColors(kSpectrumColors), mTargetColors(kSpectrumColors), mEq{}, mSpectrum{},
      mTarget{} {
    mTextColor = 0xFF444444;
    mTextStyle = kit::DT_SINGLELINE | kit::DT_VCENTER;
}

UIEqualizerAc::~UIEqualizerAc() = default;

std::string_view UIEqualizerAc::GetClass() const { return "UIEqualizerAc"; }

void* UIEqualizerAc::GetInterface(std::string_view name) {
    if (kit::EqualsNoCase(name, "UIEqualizerAc") || kit::EqualsNoCase(name, "CurveAc") ||
        kit::EqualsNoCase(name, "Curve"))
        return this;
    return Control::GetInterface(name);
}

std::uint32_t UIEqualizerAc::GetControlFlags() const { return IsEnabled() ? kit::kFlagSetCursor : 0; }

void UIEqualizerAc::SetText(std::string_view text) {
    Control::SetText(text);
    if (mAutoCalcWidth) NeedParentUpdate();
}

void UIEqualizerAc::DoEvent(kit::Event& event) {
    if (event.type == kit::EventType::SetFocus) {
        SetStateBits(kit::kStateFocused, true);
        return;
    }
    if (event.type == kit::EventType::KillFocus) {
        SetStateBits(kit::kStateFocused, false);
        return;
    }
    Control::DoEvent(event);
}

void UIEqualizerAc::SetAttribute(std::string_view name, std::string_view value) {
    using namespace kit;
    if (EqualsNoCase(name, "align")) {
        std::uint32_t s = mTextStyle;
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
    } else if (EqualsNoCase(name, "noprefix")) {
        SetTextStyle(EqualsNoCase(value, "true") ? (mTextStyle | DT_NOPREFIX) : (mTextStyle & ~DT_NOPREFIX));
    } else if (EqualsNoCase(name, "font")) {
        SetFont(static_cast<int>(std::strtol(std::string(value).c_str(), nullptr, 10)));
    } else if (EqualsNoCase(name, "textpadding")) {
        // Four decimals, each followed by one separator character of any kind.
        const std::string s(value);
        const char* p = s.c_str();
        int v[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4 && *p; ++i) {
            char* end = nullptr;
            v[i] = static_cast<int>(std::strtol(p, &end, 10));
            p = *end ? end + 1 : end;
        }
        SetTextPadding({v[0], v[1], v[2], v[3]});
    } else if (EqualsNoCase(name, "autocalcwidth")) {
        SetAutoCalcWidth(EqualsNoCase(value, "true"));
    } else {
        // "endellipsis", "wordbreak", "textcolor", "disabledtextcolor" and the rest.
        Control::SetAttribute(name, value);
    }
}

template <int N>
void UIEqualizerAc::Load(CurveSet<N>& set, const double (*freqs)[N], const double (*levels)[N], int count,
                         const std::uint8_t* show) {
    if (count <= 0 || !freqs || !levels) return;
    count = std::min(count, kMaxCurves);
    set.count = count;
    std::memset(set.show, 0, sizeof set.show);
    if (show) std::memcpy(set.show, show, static_cast<std::size_t>(count));
    std::memset(set.x, 0, sizeof set.x);
    std::memset(set.y, 0, sizeof set.y);
    for (int i = 0; i < count; ++i) {
        std::memcpy(set.x[i], freqs[i], sizeof set.x[i]);
        std::memcpy(set.y[i], levels[i], sizeof set.y[i]);
    }
}

void UIEqualizerAc::SetEqCurves(const CurveRow* freqs, const CurveRow* levels, int count, const std::uint8_t* show) {
    if (count <= 0) return;
    Load(mEq, freqs, levels, count, show);
    Invalidate();
}

void UIEqualizerAc::SetSpectrumCurves(const SpectrumRow* freqs, const SpectrumRow* levels, int count,
                                      const std::uint8_t* show) {
    if (count <= 0) return;
    Load(mSpectrum, freqs, levels, count, show);
    Invalidate();
}

void UIEqualizerAc::SetTargetCurves(const CurveRow* freqs, const CurveRow* levels, int count,
                                    const std::uint8_t* show) {
    if (count <= 0) return;
    Load(mTarget, freqs, levels, count, show);
    Invalidate();
}

double UIEqualizerAc::LowestHz() const {
    // A model record with no sensible lowest frequency would put log10(0) into every
    // coordinate; 1 Hz keeps the axis defined.
    const double fmin = CurModelCfg().mEQ_FREQ_MIN;
    return std::clamp(fmin, 1.0, kTopHz - 1.0);
}

float UIEqualizerAc::FreqToX(double hz) const {
    const double fmin = LowestHz();
    const double w = mPos.Width();
    return static_cast<float>((std::log10(hz) - std::log10(fmin)) * w / (std::log10(kTopHz) - std::log10(fmin)) +
                              mPos.left);
}

float UIEqualizerAc::ZeroLineY() const {
    const double h = mPos.Height();
    return static_cast<float>(mPos.top + h * mLevelTop / static_cast<double>(mLevelTop - mLevelBottom));
}

float UIEqualizerAc::LevelToY(double db) const {
    const double y0 = ZeroLineY();
    if (db > 0) return static_cast<float>(y0 - (y0 - mPos.top) * db / mLevelTop);
    if (db < 0) return static_cast<float>(y0 + (mPos.bottom - y0) * db / mLevelBottom);
    return static_cast<float>(y0);
}

void UIEqualizerAc::DoPaint(QPainter& painter, const kit::Rect& paint) {
    if (paint.Intersect(mPos).IsEmpty() || mPos.IsEmpty()) return;
    painter.save();
    painter.setClipRect(QRect(mPos.left, mPos.top, mPos.Width(), mPos.Height()), Qt::IntersectClip);
    PaintBkColor(painter);
    PaintGrid(painter);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    PaintSpectra(painter);
    PaintEqCurves(painter);
    PaintTargets(painter);
    painter.restore();
}

void UIEqualizerAc::PaintGrid(QPainter& painter) {
    // Grid lines are crisp single pixels: drawn without antialiasing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    kit::DrawRectOutline(painter, mPos, 1, mGridColor);
    const int y0 = ToPixel(ZeroLineY());
    kit::DrawLine(painter, {mPos.left, y0}, {mPos.left + mPos.Width(), y0}, 1, mGridColor);
    for (int db : kLevelGrid) {
        const int y = ToPixel(LevelToY(db));
        kit::DrawLine(painter, {mPos.left, y}, {mPos.right, y}, 1, mGridColor, true);
    }
    for (int hz : kFreqGrid) {
        if (hz == 20000) continue;  // it would lie on the right edge
        const int x = ToPixel(FreqToX(hz));
        kit::DrawLine(painter, {x, mPos.top}, {x, mPos.bottom}, 1, mGridColor);
    }
}

void UIEqualizerAc::PaintSpectra(QPainter& painter) {
    Polyline line;
    const double fmin = LowestHz();
    QPoint pts[kSpectrumPoints];
    for (int i = 0; i < mSpectrum.count; ++i) {
        if (!mSpectrum.show[i]) continue;
        int n = 0;
        for (int k = kSpectrumPoints - 1; k >= 0; --k) {
            const double f = mSpectrum.x[i][k];
            if (f == 0 || f < fmin || f > kTopHz) continue;
            pts[n++] = QPoint(ToPixel(FreqToX(f)), ToPixel(LevelToY(mSpectrum.y[i][k])));
        }
        painter.setPen(CurvePen(mSpectrumColors[static_cast<std::size_t>(i)]));
        DrawCardinal(painter, line, pts, n);
    }
}

namespace {

// Kept points of one 512-point curve, each averaged with the previous smoothed point
// (unrounded), then rounded; the last drawn point is dropped by the callers.
template <class ToX, class ToY>
int SmoothedPoints(const double* xs, const double* ys, double fmin, ToX toX, ToY toY, QPoint* out) {
    int n = 0;
    double sx = 0, sy = 0;
    for (int k = UIEqualizerAc::kCurvePoints - 1; k >= 0; --k) {
        const double f = xs[k];
        if (f == 0 || f < fmin || f > kTopHz) continue;
        double x = toX(f), y = toY(ys[k]);
        if (!std::isfinite(y)) y = std::copysign(1.0e6, y);
        if (n > 0) {
            x = (x + sx) / 2.0;
            y = (y + sy) / 2.0;
        }
        sx = x;
        sy = y;
        out[n++] = QPoint(ToPixel(x), ToPixel(y));
    }
    return n;
}

}  // namespace

void UIEqualizerAc::PaintEqCurves(QPainter& painter) {
    Polyline line;
    const double fmin = LowestHz();
    QPoint pts[kCurvePoints];
    auto toX = [this](double f) { return static_cast<double>(FreqToX(f)); };
    auto toY = [this](double v) { return static_cast<double>(LevelToY(v)); };
    for (int i = 0; i < mEq.count; ++i) {
        if (!mEq.show[i]) continue;
        const int n = SmoothedPoints(mEq.x[i], mEq.y[i], fmin, toX, toY, pts);
        painter.setPen(CurvePen(mEqColors[static_cast<std::size_t>(i)]));
        // Square caps lengthen each dash by half the pen width at both ends.
        DrawBezierChain(painter, line, pts, n - 1, kDashOn - kPenWidth, kDashOff + kPenWidth);
    }
}

void UIEqualizerAc::PaintTargets(QPainter& painter) {
    Polyline line;
    const double fmin = LowestHz();
    QPoint pts[kCurvePoints];
    auto toX = [this](double f) { return static_cast<double>(FreqToX(f)); };
    auto toY = [this](double v) { return static_cast<double>(LevelToY(v)); };
    painter.setPen(CurvePen(mTargetColors[7]));  // every target in one colour
    for (int i = 0; i < mTarget.count; ++i) {
        if (!mTarget.show[i]) continue;
        const int n = SmoothedPoints(mTarget.x[i], mTarget.y[i], fmin, toX, toY, pts);
        DrawCardinal(painter, line, pts, n - 1);
    }
}
