// The calibration graph: loading rules, coordinates and what reaches the screen.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "frame/ModelCfg.h"
#include "kit/Application.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "kit/Window.h"
#include "model/FilterMath.h"
#include "ui/controls/UIEqualizerAc.h"

namespace {

using Row = UIEqualizerAc::CurveRow;
using SpecRow = UIEqualizerAc::SpectrumRow;

class GraphWindow : public kit::WindowBase {
public:
    std::string GetWindowClassName() const override { return "CurveAcTestWnd"; }
    std::string GetSkinFile() override { return "XML_CURVE_AC"; }
    kit::Control* CreateControl(std::string_view tag) override {
        return kit::EqualsNoCase(tag, "CurveAc") ? new UIEqualizerAc : nullptr;
    }
};

class ScopedFreqMin {
public:
    explicit ScopedFreqMin(int hz) : mRecord(gModelCfg[0]) {
        mRecord.mEQ_FREQ_MIN = hz;
        SetModelTableForTest({&mRecord, 1});
    }
    ~ScopedFreqMin() { SetModelTableForTest({}); }

private:
    ModelCfg mRecord;
};

// Curve sets as the dialog holds them: rows of frequencies and levels.
template <int N>
struct Curves {
    explicit Curves(int rows) : x(static_cast<std::size_t>(rows)), y(static_cast<std::size_t>(rows)) {}
    std::vector<std::array<double, N>> x, y;
    const double (*X() const)[N] { return reinterpret_cast<const double(*)[N]>(x.data()); }
    const double (*Y() const)[N] { return reinterpret_cast<const double(*)[N]>(y.data()); }
};
using EqCurves = Curves<UIEqualizerAc::kCurvePoints>;
using SpecCurves = Curves<UIEqualizerAc::kSpectrumPoints>;

// Spectrum point k at 20 * 1000^(k/120) Hz, every point at `db`.
void FlatSpectrum(SpecCurves& c, int row, double db) {
    for (int k = 0; k < UIEqualizerAc::kSpectrumPoints; ++k) {
        c.x[static_cast<std::size_t>(row)][static_cast<std::size_t>(k)] = 20.0 * std::pow(1000.0, k / 120.0);
        c.y[static_cast<std::size_t>(row)][static_cast<std::size_t>(k)] = db;
    }
}

// A 512-point curve on the program's response axis, flat at `db`.
void FlatCurve(EqCurves& c, int row, double db) {
    const std::vector<double> axis = MakeLogFreqAxis(kFilterSampleRate, kCurvePointCount);
    for (int k = 0; k < UIEqualizerAc::kCurvePoints; ++k) {
        c.x[static_cast<std::size_t>(row)][static_cast<std::size_t>(k)] = axis[static_cast<std::size_t>(k)];
        c.y[static_cast<std::size_t>(row)][static_cast<std::size_t>(k)] = db;
    }
}

// The colour up to rounding: where two antialiased pieces of one curve meet, their edge
// coverages add up to a shade under full.
bool Is(QRgb px, kit::Color c) {
    auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
    return near(qRed(px), static_cast<int>((c >> 16) & 0xFF)) && near(qGreen(px), static_cast<int>((c >> 8) & 0xFF)) &&
           near(qBlue(px), static_cast<int>(c & 0xFF));
}

// Pixels of colour `c` on row `y` between x0 and x1.
int CountOnRow(const QImage& img, int y, int x0, int x1, kit::Color c) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += Is(img.pixel(x, y), c) ? 1 : 0;
    return n;
}

class CurveAcTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::TestDriver::EnsureApplication();
        kit::ResetQuit();
        kit::Skin::Reset();
        const char* root = std::getenv("KORVEL_SOURCE_DIR");
        ASSERT_NE(root, nullptr);
        kit::Skin::SetResourcePath(std::string(root) + "/tests/ui/controls/skin");
        ASSERT_TRUE(kit::Skin::LoadResourceList("xml\\res.xml"));
        w = std::make_unique<GraphWindow>();
        ASSERT_NE(w->Create(nullptr, "curvewnd", kit::kStyleOverlapped), 0u);
        d = std::make_unique<kit::TestDriver>(*w);
        d->Open(96);
        graph = dynamic_cast<UIEqualizerAc*>(w->FindControl("graph"));
        ASSERT_NE(graph, nullptr);
    }
    void TearDown() override {
        d.reset();
        w.reset();
        kit::TestDriver::PumpAll();
        kit::Skin::Reset();
    }
    std::unique_ptr<GraphWindow> w;
    std::unique_ptr<kit::TestDriver> d;
    UIEqualizerAc* graph = nullptr;
};

TEST_F(CurveAcTest, KindIsAnsweredByClassAndBothInterfaceNames) {
    kit::Control* c = graph;
    EXPECT_EQ(c->GetClass(), "UIEqualizerAc");
    for (const char* name : {"Curve", "curve", "CURVEAC", "UIEqualizerAc"}) EXPECT_EQ(c->GetInterface(name), c) << name;
    EXPECT_EQ(c->GetInterface("Button"), nullptr);
    EXPECT_EQ(c->GetControlFlags(), kit::kFlagSetCursor);
    c->SetEnabled(false);
    EXPECT_EQ(c->GetControlFlags(), 0u);
}

TEST_F(CurveAcTest, AttributesIgnoreCaseAndSetTheTextLook) {
    struct Case {
        const char* name;
        const char* value;
        std::uint32_t styleOn, styleOff;
    } cases[] = {
        {"ALIGN", "center", kit::DT_CENTER, kit::DT_RIGHT},
        {"align", "left,right", kit::DT_RIGHT, kit::DT_CENTER},
        {"Valign", "bottom", kit::DT_BOTTOM, kit::DT_VCENTER},
        {"noprefix", "true", kit::DT_NOPREFIX, 0},
        {"EndEllipsis", "true", kit::DT_END_ELLIPSIS, 0},
        {"wordbreak", "true", kit::DT_WORDBREAK, kit::DT_SINGLELINE},
    };
    EXPECT_EQ(graph->GetTextStyle(), kit::DT_SINGLELINE | kit::DT_VCENTER);
    for (const Case& c : cases) {
        graph->SetAttribute(c.name, c.value);
        EXPECT_EQ(graph->GetTextStyle() & c.styleOn, c.styleOn) << c.name << "=" << c.value;
        EXPECT_EQ(graph->GetTextStyle() & c.styleOff, 0u) << c.name << "=" << c.value;
    }
    EXPECT_EQ(graph->GetTextColor(), 0xFF444444u);
    graph->SetAttribute("TextColor", "#FF102030");
    graph->SetAttribute("disabledTEXTcolor", "FF405060");
    graph->SetAttribute("Font", "3");
    graph->SetAttribute("textpadding", "1;2;3;4");
    graph->SetAttribute("AutoCalcWidth", "true");
    EXPECT_EQ(graph->GetTextColor(), 0xFF102030u);
    EXPECT_EQ(graph->GetDisabledTextColor(), 0xFF405060u);
    EXPECT_EQ(graph->GetFont(), 3);
    EXPECT_EQ(graph->GetTextPadding(), (kit::Rect{1, 2, 3, 4}));
    EXPECT_TRUE(graph->GetAutoCalcWidth());
}

// All three loaders follow one rule: counts above 16 load 16, counts of 0 or below
// keep what was there, a smaller set clears the slots it does not fill.
TEST_F(CurveAcTest, LoadingKeepsClampsAndClears) {
    enum Kind { Eq, Spectrum, Target };
    for (Kind kind : {Eq, Spectrum, Target}) {
        SCOPED_TRACE(kind);
        EqCurves eq(20);
        SpecCurves spec(20);
        std::uint8_t show[20];
        for (int i = 0; i < 20; ++i) {
            FlatCurve(eq, i, i + 1);
            FlatSpectrum(spec, i, i + 1);
            show[i] = static_cast<std::uint8_t>(i % 2);
        }
        auto load = [&](int count) {
            if (kind == Spectrum) graph->SetSpectrumCurves(spec.X(), spec.Y(), count, show);
            else if (kind == Eq) graph->SetEqCurves(eq.X(), eq.Y(), count, show);
            else graph->SetTargetCurves(eq.X(), eq.Y(), count, show);
        };
        auto count = [&] {
            return kind == Spectrum ? graph->SpectrumCount() : kind == Eq ? graph->EqCount() : graph->TargetCount();
        };
        auto level = [&](int i) {
            return kind == Spectrum ? graph->SpectrumLevel(i, 5) : kind == Eq ? graph->EqLevel(i, 5) : graph->TargetLevel(i, 5);
        };
        struct Step {
            int count;
            int expectCount;
            double level15, level3;  // stored levels of slots 15 and 3 afterwards
        } steps[] = {
            {20, 16, 16, 4},  // clamped to 16: slot 15 holds row 15
            {0, 16, 16, 4},   // ignored
            {-3, 16, 16, 4},  // ignored
            {3, 3, 0, 0},     // slots 3.. cleared
        };
        for (const Step& s : steps) {
            load(s.count);
            EXPECT_EQ(count(), s.expectCount) << "count " << s.count;
            EXPECT_EQ(level(15), s.level15) << "count " << s.count;
            EXPECT_EQ(level(3), s.level3) << "count " << s.count;
        }
    }
    EXPECT_FALSE(graph->EqShown(0));
    EXPECT_TRUE(graph->EqShown(1));
}

TEST_F(CurveAcTest, CoordinatesSpanTheControl) {
    const kit::Rect pos = graph->GetPos();
    ASSERT_EQ(pos, (kit::Rect{20, 20, 420, 220}));
    struct Case {
        double db;
        float y;
    } levels[] = {{20, 20}, {-20, 220}, {0, 120}, {10, 70}, {-5, 145}, {40, -80}};
    for (const Case& c : levels) EXPECT_FLOAT_EQ(graph->LevelToY(c.db), c.y) << c.db;
    struct FCase {
        double hz;
        float x;
    } freqs[] = {{20, 20}, {20000, 420}, {200, 20 + 400.0f / 3}, {2000, 20 + 800.0f / 3}};
    for (const FCase& c : freqs) EXPECT_NEAR(graph->FreqToX(c.hz), c.x, 1e-3) << c.hz;
    ScopedFreqMin fmin(200);
    EXPECT_FLOAT_EQ(graph->FreqToX(200), 20);
    EXPECT_NEAR(graph->FreqToX(2000), 220, 1e-3);
}

// A 2 px curve on a level's row covers that row and the one above it: +20 dB paints over
// the top border, -20 dB over the bottom one, 0 dB over the zero line.
TEST_F(CurveAcTest, SpectraLandOnTheirLevelRows) {
    SpecCurves spec(3);
    FlatSpectrum(spec, 0, 20);
    FlatSpectrum(spec, 1, -20);
    FlatSpectrum(spec, 2, 0);
    const std::uint8_t show[3] = {1, 1, 1};
    graph->SetSpectrumCurves(spec.X(), spec.Y(), 3, show);
    const QImage img = d->Grab();
    struct Case {
        int index, row;
    } cases[] = {{0, 20}, {1, 219}, {2, 120}, {2, 119}};
    for (const Case& c : cases)
        EXPECT_EQ(CountOnRow(img, c.row, 60, 380, graph->SpectrumColor(c.index)), 320) << "row " << c.row;
    // Nothing of them anywhere else, and the grid is still there between them.
    EXPECT_EQ(CountOnRow(img, 70, 21, 419, graph->SpectrumColor(0)), 0);
    EXPECT_TRUE(Is(img.pixel(200, 70), 0xFF0B0E11) || Is(img.pixel(200, 70), graph->GetGridColor()));
    EXPECT_TRUE(Is(img.pixel(20, 70), graph->GetGridColor()));  // the 20 Hz line on the left edge
}

// Points at 0 Hz, below the lowest EQ frequency or above 20 kHz are left out and the
// curve runs on through the rest; a point at 0 Hz drawn would pull a line to the far left.
TEST_F(CurveAcTest, OutOfRangePointsAreSkipped) {
    SpecCurves spec(1);
    FlatSpectrum(spec, 0, -10);
    struct Bad {
        int k;
        double hz;
    } bad[] = {{60, 0}, {61, -5}, {62, 10}, {120, 25000}};
    for (const Bad& b : bad) {
        spec.x[0][static_cast<std::size_t>(b.k)] = b.hz;
        spec.y[0][static_cast<std::size_t>(b.k)] = 15;
    }
    const std::uint8_t show[1] = {1};
    graph->SetSpectrumCurves(spec.X(), spec.Y(), 1, show);
    const QImage img = d->Grab();
    const kit::Color c = graph->SpectrumColor(0);
    const int rowMinus10 = static_cast<int>(graph->LevelToY(-10));
    EXPECT_EQ(CountOnRow(img, rowMinus10, 30, 410, c), 380);
    EXPECT_EQ(CountOnRow(img, static_cast<int>(graph->LevelToY(15)), 21, 419, c), 0);
}

// EQ curves are dashed Bezier chains. Whatever the count of points in range, the chain is
// drawn (its longest 3k+1 prefix); fewer than 4 drawn points show nothing and harm nothing.
TEST_F(CurveAcTest, EqChainIsDrawnForEveryLowestFrequency) {
    for (int fmin : {20, 30, 40, 50}) {
        SCOPED_TRACE(fmin);
        ScopedFreqMin model(fmin);
        EqCurves eq(2);
        FlatCurve(eq, 0, 10);
        FlatCurve(eq, 1, -10);
        for (int k = 0; k < UIEqualizerAc::kCurvePoints; ++k)
            if (k < 300 || k > 302) eq.x[1][static_cast<std::size_t>(k)] = 0;  // 3 points left
        const std::uint8_t show[2] = {1, 1};
        graph->SetEqCurves(eq.X(), eq.Y(), 2, show);
        const QImage img = d->Grab();
        const int n = CountOnRow(img, 70, 120, 320, graph->EqColor(0));
        EXPECT_GT(n, 100);
        EXPECT_LT(n, 200);  // dashed: gaps between the dashes
        EXPECT_EQ(CountOnRow(img, 170, 21, 419, graph->EqColor(1)), 0);
    }
}

TEST_F(CurveAcTest, TargetsShareOneColourAndHiddenCurvesStayOff) {
    EqCurves t(6);
    for (int i = 0; i < 6; ++i) FlatCurve(t, i, i == 0 ? 10 : i == 5 ? -10 : 5);
    const std::uint8_t show[6] = {1, 0, 0, 0, 0, 1};
    graph->SetTargetCurves(t.X(), t.Y(), 6, show);
    const QImage img = d->Grab();
    EXPECT_EQ(CountOnRow(img, 70, 60, 380, UIEqualizerAc::kTargetColor), 320);
    EXPECT_EQ(CountOnRow(img, 170, 60, 380, UIEqualizerAc::kTargetColor), 320);
    EXPECT_EQ(CountOnRow(img, static_cast<int>(graph->LevelToY(5)), 21, 419, UIEqualizerAc::kTargetColor), 0);
}

}  // namespace
