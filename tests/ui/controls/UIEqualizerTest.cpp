// The curve editor in a small window: a 600 x 300 plot at (20, 20) skin units, driven
// through the kit's test driver at DPI 96 and 192. The window's owner answers every
// notification the way the main window's controller does: it reads the edited point and
// pushes all points back in, from inside the notification.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/ModelCfg.h"
#include "kit/Application.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "kit/Window.h"
#include "model/FilterMath.h"
#include "ui/controls/UIEqualizer.h"

namespace {

using Log = std::vector<std::string>;

class CurveWindow : public kit::WindowBase {
public:
    std::string GetWindowClassName() const override { return "CurveTestWnd"; }
    std::string GetSkinFile() override { return "XML_CURVE"; }
    kit::Control* CreateControl(std::string_view tag) override {
        return kit::EqualsNoCase(tag, "Curve") ? new UIEqualizer : nullptr;
    }
    void Notify(kit::NotifyMsg& msg) override {
        if (msg.type.rfind("equalizer_", 0) == 0) {
            log.push_back(msg.type + ":" + msg.sender->GetUserData());
            if (onEqualizer) onEqualizer(msg);
        }
        kit::WindowBase::Notify(msg);
    }
    Log log;
    std::function<void(kit::NotifyMsg&)> onEqualizer;
};

struct Curves {
    double freq[32][512];
    double mag[32][512];
    double phase[32][512];
    std::uint8_t shown[32];
};

class CurveTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::TestDriver::EnsureApplication();
        kit::ResetQuit();
        kit::Skin::Reset();
        const char* root = std::getenv("KORVEL_SOURCE_DIR");
        ASSERT_NE(root, nullptr);
        kit::Skin::SetResourcePath(std::string(root) + "/tests/ui/controls/skin");
        ASSERT_TRUE(kit::Skin::LoadResourceList("xml\\res.xml"));
        kit::Language::Clear();
        ASSERT_TRUE(kit::Language::Load("lan/lan_en.xml", "en"));
        curves = std::make_unique<Curves>();
    }
    void TearDown() override {
        d.reset();
        w.reset();
        kit::TestDriver::PumpAll();
        kit::Language::Clear();
        kit::Skin::Reset();
        SetModelTableForTest({});
    }
    void Open(int dpi) {
        d.reset();
        w = std::make_unique<CurveWindow>();
        ASSERT_NE(w->Create(nullptr, "curvewnd", kit::kStyleOverlapped), 0u);
        d = std::make_unique<kit::TestDriver>(*w);
        d->Open(dpi);
        eq = dynamic_cast<UIEqualizer*>(w->FindControl("equalizer"));
        ASSERT_NE(eq, nullptr);
        k = w->GetPaintManager().GetScale() / 100.0;
    }
    // The owner's answer to every notification, as the controller gives it.
    void EchoOwner() {
        w->onEqualizer = [this](kit::NotifyMsg&) {
            EqBand pts[31];
            for (int i = 0; i < eq->GetPointCount(); ++i) pts[i] = eq->GetEqPoint(i);
            eq->SetEqPoints(pts, eq->GetPointCount(), eq->mCurrentControlIndex);
            eq->setCurEqHpLp(eq->mHpFreq, eq->mLpFreq);
        };
    }
    void SetPoints(std::vector<EqBand> pts, int sel) { eq->SetEqPoints(pts.data(), static_cast<int>(pts.size()), sel); }
    // Channel `ch` flat at `db`, on the filter axis.
    void Flat(int ch, double db) {
        const std::vector<double> axis = MakeLogFreqAxis();
        for (int i = 0; i < 512; ++i) {
            curves->freq[ch][i] = axis[i];
            curves->mag[ch][i] = db;
            curves->phase[ch][i] = 0.0;
        }
        curves->shown[ch] = 1;
    }
    void Push(int count, int current, std::uint32_t mask = 0xFFFFFFFFu) {
        eq->SetResponseCurves(curves->freq, curves->mag, curves->phase, count, current, curves->shown, mask);
    }
    int Px(double v) const { return static_cast<int>(std::lround(v * k)); }
    kit::Point Plot(double x, double y) const { return {Px(20 + x), Px(20 + y)}; }

    std::unique_ptr<CurveWindow> w;
    std::unique_ptr<kit::TestDriver> d;
    std::unique_ptr<Curves> curves;
    UIEqualizer* eq = nullptr;
    double k = 1.0;
};

int Distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

TEST_F(CurveTest, MapsFrequencyGainAndQAtEachScale) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        Open(dpi);
        eq->SetDragAllDirection(true);
        SetPoints({EqBand(0.0f, 0.81f, 632, true, 0)}, 0);
        const kit::Rect plot = eq->PlotRect();
        ASSERT_TRUE(eq->IsLayoutValid());
        EXPECT_EQ(plot.Width(), Px(600));
        EXPECT_EQ(plot.Height(), Px(300));
        const double L = plot.left, T = plot.top;
        struct { double gain, y; } gains[] = {{12, 0}, {-18, 300}, {6, 60}, {0, 120}, {-9, 210}, {13, -10}};
        for (auto c : gains) EXPECT_DOUBLE_EQ(eq->GainToY(c.gain), T + c.y * k) << c.gain;
        EXPECT_DOUBLE_EQ(eq->ZeroY(), T + 120 * k);
        EXPECT_NEAR(eq->YToGain(T), 12.0, 1e-6);
        EXPECT_NEAR(eq->YToGain(T + 300 * k), -18.0, 1e-6);
        EXPECT_NEAR(eq->FreqToX(20), L, 1e-3);
        EXPECT_NEAR(eq->FreqToX(20000), L + 600 * k, 1e-3);
        EXPECT_NEAR(eq->FreqToX(632.5), L + 300 * k, 0.5);
        EXPECT_EQ(eq->XToFreq(static_cast<int>(L + 300 * k)), 632);

        // Q 0.81 puts the handles 100 s-px either side of the point.
        const int x = eq->PointPos(0).x;
        const kit::Rect ql = eq->QHandleRect(0), qr = eq->QHandleRect(1);
        EXPECT_EQ((ql.left + ql.right) / 2, x - Px(100));
        EXPECT_EQ((qr.left + qr.right) / 2, x + Px(100));
        EXPECT_EQ(qr.Width(), Px(8));
        struct { double dx, q; } qs[] = {{9, 9.0}, {27, 3.0}, {81, 1.0}, {162, 0.5}, {200, 0.5}, {1, 9.0}, {-27, 3.0}};
        for (auto c : qs) EXPECT_NEAR(eq->QFromDx(x + Px(c.dx)), c.q, 1e-5) << c.dx;
    }
}

TEST_F(CurveTest, TipAndHandlesStayInsideThePlot) {
    Open(96);
    eq->SetDragAllDirection(true);
    // Top edge, bottom edge, near the bottom, the middle; left and right ends.
    struct { EqBand b; int tipTop, tipBottom; } cases[] = {
        {EqBand(12.0f, 2.0f, 20, true, 0), 20 + 22, 20 + 37},
        {EqBand(-18.0f, 2.0f, 20000, true, 0), 320 - 37, 320 - 22},
        {EqBand(-16.0f, 2.0f, 1000, true, 0), 0, 0},
        {EqBand(0.0f, 2.0f, 1000, true, 0), 140 + 14, 140 + 29},
    };
    for (auto& c : cases) {
        SetPoints({c.b}, 0);
        const kit::Rect tip = eq->TipRect();
        const int y = eq->PointPos(0).y;
        if (c.tipTop == 0) {
            EXPECT_EQ(tip.top, y - 29);
            EXPECT_EQ(tip.bottom, y - 14);
        } else {
            EXPECT_EQ(tip.top, c.tipTop);
            EXPECT_EQ(tip.bottom, c.tipBottom);
        }
        EXPECT_EQ(tip.Width(), 150);
        EXPECT_GE(tip.left, eq->PlotRect().left);
        EXPECT_LE(tip.right, eq->PlotRect().right);
        const kit::Rect hit = eq->PointRect(0);
        EXPECT_EQ(hit.Width(), 16);
        EXPECT_GE(hit.left, eq->PlotRect().left);
        EXPECT_LE(hit.bottom, eq->PlotRect().bottom);
    }
    EXPECT_EQ(eq->TipText(), "1000 Hz 2.00 Q 0.0 dB");
    eq->SetDragAllDirection(false);
    SetPoints({EqBand(-3.25f, 2.0f, 1000, true, 0)}, 0);
    EXPECT_EQ(eq->TipText(), "-3.2 dB");
    EXPECT_EQ(eq->TipRect().Width(), 50);
    EXPECT_TRUE(eq->QHandleRect(0).IsEmpty());
}

TEST_F(CurveTest, OutOfRangeInputIsBounded) {
    Open(96);
    std::vector<EqBand> many(40, EqBand(1.0f, 2.0f, 1000, true, 0));
    eq->SetEqPoints(many.data(), 40, 35);
    EXPECT_EQ(eq->GetPointCount(), 31);
    EXPECT_EQ(eq->mCurrentControlIndex, -1);
    for (int ch = 0; ch < 32; ++ch) Flat(ch, 1.0);
    // More rows than the control holds and a current channel beyond them: drawn without
    // reading past the rows.
    eq->SetResponseCurves(curves->freq, curves->mag, curves->phase, 32, 40, curves->shown);
    EXPECT_FALSE(d->Grab().isNull());
    eq->setCurEqHpLp(10, 25000);
    EXPECT_EQ(eq->mHpFreq, -1);
    EXPECT_EQ(eq->mLpFreq, -1);
    EXPECT_TRUE(eq->HpRect().IsEmpty());
}

TEST_F(CurveTest, AFlatControlNeverMapsAGain) {
    Open(96);
    SetPoints({EqBand(3.0f, 2.0f, 1000, true, 0)}, -1);
    // Two pixels high: the 0 dB line falls on the top edge, so no gain can be read.
    eq->SetFloatPos({20, 20, 620, 22});
    w->GetPaintManager().NeedUpdate();
    d->Grab();
    EXPECT_FALSE(eq->IsLayoutValid());
    EXPECT_EQ(eq->YToGain(eq->PlotRect().top + 1), 0.0);
    d->Drag({320, 21}, {320, 20});
    EXPECT_TRUE(w->log.empty());
    // Moved and resized: the next paint lays out at the new place.
    eq->SetFloatPos({40, 30, 340, 180});
    w->GetPaintManager().NeedUpdate();
    d->Grab();
    EXPECT_TRUE(eq->IsLayoutValid());
    EXPECT_EQ(eq->PlotRect(), (kit::Rect{40, 30, 340, 180}));
    EXPECT_EQ(eq->PointPos(0).y, static_cast<int>(eq->GainToY(3.0)));
}

TEST_F(CurveTest, NotificationSequences) {
    Open(96);
    EchoOwner();
    eq->SetDragAllDirection(true);
    const std::vector<EqBand> start = {EqBand(3.0f, 2.0f, 100, true, 0), EqBand(-6.0f, 4.0f, 1000, true, 0),
                                       EqBand(0.0f, 2.0f, 5000, true, EQ_BAND_ALLPASS)};
    auto reset = [&](int sel) {
        SetPoints(start, sel);
        eq->setCurEqHpLp(60, 8000);
        d->Hover({25, 315});
        w->log.clear();
    };
    auto at = [&](int i) { return eq->PointPos(i); };

    // Hover back and forth: one notification per change of point, none for a move inside one.
    reset(-1);
    const kit::Point a = at(0), b = at(1);
    d->Hover(a);
    d->Hover({a.x + 2, a.y + 1});
    d->Hover(b);
    d->Hover(a);
    d->Hover(b);
    d->Hover({b.x - 3, b.y});
    EXPECT_EQ(w->log, (Log{"equalizer_eq:0", "equalizer_eq:1", "equalizer_eq:0", "equalizer_eq:1"}));

    // A press on empty plot captures nothing; its release says nothing.
    reset(-1);
    d->Press({300, 60});
    EXPECT_EQ(eq->GetCaptureState(), UIEqualizer::NONE_CAPTURED);
    d->Release({300, 60});
    EXPECT_TRUE(w->log.empty());

    // A click on the selected point, off its centre, keeps its values; the release goes.
    reset(1);
    d->Press({b.x + 5, b.y - 4});
    EXPECT_EQ(eq->GetCaptureState(), UIEqualizer::INDEX_CAPTURED);
    d->Release({b.x + 5, b.y - 4});
    EXPECT_EQ(w->log, (Log{"equalizer_eq_release:1"}));
    EXPECT_EQ(eq->GetEqPoint(1), start[1]);

    // PEQ drag: gain and frequency follow, notifications while it changes, then the release.
    reset(1);
    d->Drag(b, {b.x + 60, b.y - 40}, 4);
    ASSERT_GE(w->log.size(), 2u);
    EXPECT_EQ(w->log.back(), "equalizer_eq_release:1");
    for (std::size_t i = 0; i + 1 < w->log.size(); ++i) EXPECT_EQ(w->log[i], "equalizer_eq:1");
    EXPECT_EQ(eq->GetEqPoint(1).freq, eq->XToFreq(b.x + 60));
    EXPECT_NEAR(eq->GetEqPoint(1).gain, eq->YToGain(b.y - 40), 1e-5);
    EXPECT_FLOAT_EQ(eq->GetEqPoint(1).Q, 4.0f);

    // The all-pass point moves in frequency only.
    reset(2);
    const kit::Point c = at(2);
    d->Drag(c, {c.x - 30, c.y - 50}, 3);
    EXPECT_EQ(eq->GetEqPoint(2).gain, 0.0f);
    EXPECT_EQ(eq->GetEqPoint(2).freq, eq->XToFreq(c.x - 30));
    EXPECT_EQ(w->log.back(), "equalizer_eq_release:2");

    // GEQ: only the gain; an all-pass point not at all (only the release goes).
    eq->SetDragAllDirection(false);
    reset(0);
    d->Drag(a, {a.x + 80, a.y + 30}, 3);
    EXPECT_EQ(eq->GetEqPoint(0).freq, 100);
    EXPECT_NEAR(eq->GetEqPoint(0).gain, eq->YToGain(a.y + 30), 1e-5);
    reset(2);
    d->Drag(c, {c.x + 40, c.y - 40}, 3);
    EXPECT_EQ(w->log, (Log{"equalizer_eq_release:2"}));
    EXPECT_EQ(eq->GetEqPoint(2), start[2]);
    eq->SetDragAllDirection(true);

    // Q handle: 9 px from the point gives the largest Q; a click on it changes nothing.
    reset(1);
    kit::Point qh = eq->QHandleRect(1).Centre();
    d->Press(qh);
    EXPECT_EQ(eq->GetCaptureState(), UIEqualizer::FACTOR_CAPTURED);
    d->Release(qh);
    EXPECT_FLOAT_EQ(eq->GetEqPoint(1).Q, 4.0f);
    qh = eq->QHandleRect(1).Centre();
    d->Drag(qh, {eq->PointPos(1).x + 9, qh.y}, 3);
    EXPECT_FLOAT_EQ(eq->GetEqPoint(1).Q, 9.0f);
    EXPECT_EQ(w->log.back(), "equalizer_eq_release:1");

    // The high-pass flag dragged past the low-pass stops below it; its release still goes.
    reset(-1);
    d->Drag(eq->HpRect().Centre(), {610, eq->HpRect().Centre().y}, 6);
    EXPECT_LT(eq->mHpFreq, 8000);
    EXPECT_GT(eq->mHpFreq, 5000);
    // The user data keeps the point last hovered or grabbed.
    EXPECT_EQ(w->log.back(), "equalizer_hp_release:1");
    EXPECT_EQ(std::count(w->log.begin(), w->log.end(), "equalizer_hp_release:1"), 1);
    EXPECT_EQ(w->log.front(), "equalizer_hp:1");
    // The low-pass flag dragged below the high-pass stops above it.
    const int hp = eq->mHpFreq;
    d->Drag(eq->LpRect().Centre(), {21, eq->LpRect().Centre().y}, 6);
    EXPECT_EQ(w->log.back(), "equalizer_lp_release:1");
    EXPECT_GT(eq->mLpFreq, hp);
}

TEST_F(CurveTest, CurveColoursAndWidths) {
    Open(96);
    eq->SetAttribute("curvecolor", "#FF0000FF #FF00FF00");
    EXPECT_EQ(eq->GetCurveColorCount(), 2);
    for (int dpi : {96, 192}) {
        w->GetPaintManager().SetDPI(dpi);
        const double s = dpi / 96.0;
        struct { int current, ch; kit::Color colour; double width; } cases[] = {
            {1, 0, 0xFF0000FF, 2}, {1, 1, 0xFF00FF00, 2}, {1, 5, 0xFF646464, 2},
            {5, 0, 0xFF0000FF, 3}, {5, 1, 0xFF00FF00, 3}, {5, 5, 0xFF00C000, 2},
        };
        for (auto c : cases) {
            for (int ch = 0; ch < 6; ++ch) Flat(ch, 0);
            Push(6, c.current);
            EXPECT_EQ(eq->CurvePenColor(c.ch), c.colour) << c.current << " " << c.ch;
            EXPECT_DOUBLE_EQ(eq->CurvePenWidth(c.ch), c.width * s) << c.current << " " << c.ch;
        }
    }
    struct { const char* text; int count; kit::Color first, last; } parse[] = {
        {"#FF102030", 1, 0xFF102030, 0xFF102030},
        {"FF102030 #80FFFFFF", 2, 0xFF102030, 0x80FFFFFF},
    };
    for (auto p : parse) {
        eq->SetAttribute("curvecolor", p.text);
        EXPECT_EQ(eq->GetCurveColorCount(), p.count);
        EXPECT_EQ(eq->GetCurveColor(0), p.first);
        EXPECT_EQ(eq->GetCurveColor(p.count - 1), p.last);
    }
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += (i ? " #FF0000" : "#FF0000") + std::to_string(10 + i);
    eq->SetAttribute("curvecolor", forty);
    EXPECT_EQ(eq->GetCurveColorCount(), 32);
}

TEST_F(CurveTest, PaintsFillCurveAndBypassText) {
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        Open(dpi);
        const QRgb plot = qRgb(0x0B, 0x0E, 0x11);
        // Channel 0 flat at +6 dB, current; channel 1 shown at -12 dB.
        Flat(0, 6.0);
        Flat(1, -12.0);
        SetPoints({EqBand(6.0f, 2.0f, 45, true, 0)}, -1);
        Push(2, 0);
        QImage img = d->Grab();
        const int y6 = static_cast<int>(eq->GainToY(6));
        const int x = static_cast<int>(eq->FreqToX(450));  // between two grid lines
        // The fill: 0x60808080 over the plot below the current curve, none above it.
        const int a = 0x60;
        const QRgb fill = qRgb((0x80 * a + 0x0B * (255 - a)) / 255, (0x80 * a + 0x0E * (255 - a)) / 255,
                               (0x80 * a + 0x11 * (255 - a)) / 255);
        const int yFill = static_cast<int>(eq->GainToY(-7.5));
        EXPECT_LE(Distance(img.pixel(x, yFill), fill), 9);
        EXPECT_LE(Distance(img.pixel(x, static_cast<int>(eq->GainToY(9.5))), plot), 3);
        // The current curve in channel 0's colour, the other in channel 1's.
        auto near = [&](int px, int py, QRgb want) {
            int best = 999;
            for (int dy = -2; dy <= 2; ++dy) best = std::min(best, Distance(img.pixel(px, py + dy), want));
            return best;
        };
        EXPECT_LE(near(x, y6, qRgb(0xFF, 0x93, 0x9A)), 30);
        // The other curve lies under the current one's fill, which is drawn over it.
        EXPECT_LE(near(x, static_cast<int>(eq->GainToY(-12)), qRgb(197, 152, 112)), 40);
        // Only row 1 is sent again: row 0 keeps its earlier curve.
        Flat(0, -3.0);
        Flat(1, -9.0);
        Push(2, 0, 1u << 1);
        img = d->Grab();
        EXPECT_LE(near(x, y6, qRgb(0xFF, 0x93, 0x9A)), 30);

        // All gains at 0: the bypass text shows in the middle of the plot; one gain off 0
        // and it is gone (no current curve here, so the two pictures differ only by it).
        curves->shown[0] = 0;
        Push(1, 5);
        SetPoints({EqBand(0.0f, 2.0f, 45, true, 0)}, -1);
        const QImage with = d->Grab();
        SetPoints({EqBand(0.5f, 2.0f, 45, true, 0)}, -1);
        const QImage without = d->Grab();
        const kit::Rect p = eq->PlotRect();
        int differ = 0, grey = 0;
        for (int yy = p.top + Px(120); yy < p.bottom - Px(40); ++yy)
            for (int xx = p.left + Px(150); xx < p.right - Px(150); ++xx) {
                if (Distance(with.pixel(xx, yy), without.pixel(xx, yy)) > 20) ++differ;
                if (Distance(with.pixel(xx, yy), qRgb(61, 63, 64)) < 12) ++grey;
            }
        EXPECT_GT(differ, 40 * k * k);
        EXPECT_GT(grey, 10 * k * k);  // 0x77777777 over the plot
    }
}

TEST_F(CurveTest, CurvesReachBothEndsWhateverTheLowestFrequency) {
    for (int fmin : {20, 30, 50}) {
        SCOPED_TRACE(fmin);
        static ModelCfg cfg;
        cfg = gModelCfg[0];
        cfg.mEQ_FREQ_MIN = fmin;
        SetModelTableForTest({&cfg, 1});
        Open(96);
        Flat(0, 6.0);
        Push(1, 0);
        SetPoints({EqBand(0.5f, 2.0f, 1000, true, 0)}, -1);
        const QImage img = d->Grab();
        const int y6 = static_cast<int>(eq->GainToY(6));
        const kit::Rect p = eq->PlotRect();
        // The smoothing starts at the first point inside the plot, a few pixels in.
        for (int x : {p.left + 6, (p.left + p.right) / 2, p.right - 3}) {
            int best = 999;
            for (int dy = -2; dy <= 2; ++dy) best = std::min(best, Distance(img.pixel(x, y6 + dy), qRgb(0xFF, 0x93, 0x9A)));
            EXPECT_LE(best, 40) << x;
        }
        EXPECT_NEAR(eq->FreqToX(fmin), p.left, 1e-3);
    }
}

}  // namespace
