// The response row of one output: crossover plus bands, phase wrapped and scaled.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "model/ChannelCurves.h"
#include "model/FilterMath.h"
#include "model/Profile.h"

namespace {

constexpr double kPi = std::numbers::pi;

struct Row {
    std::vector<double> mag, phase;
};
Row RowOf(Profile& p, int ch) {
    const CurveWork& w = p.Curves();
    return {std::vector<double>(w.mag[ch], w.mag[ch] + kCurvePoints),
            std::vector<double>(w.phase[ch], w.phase[ch] + kCurvePoints)};
}
double MaxDiff(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

TEST(ChannelCurves, WrapPhase) {
    struct { double in, out; } cases[] = {{3.5, 3.5 - 2 * kPi}, {-3.5, 2 * kPi - 3.5}, {0.5, 0.5}, {7.0, 7.0 - 2 * kPi},
                                          {-kPi, -kPi}, {20.0, 20.0 - 6 * kPi}};
    for (auto c : cases) EXPECT_NEAR(WrapPhase(c.in), c.out, 1e-12) << c.in;
    EXPECT_NEAR(WrapPhase(3.5) / kPi * 12, -10.63, 0.005);
}

TEST(ChannelCurves, BandsCrossoverAndBypass) {
    Profile p;
    const int ch = 2;
    OutputChannel& oc = p.mChannels[ch];
    oc.eqSize = 0;
    oc.crossover = Crossover(80, PASS_LINKWITZ_RILEY, 4, 5000, PASS_BUTTERWORTH, 2);
    ASSERT_TRUE(CalcChannelCurves(p, ch, false));
    const Row crossoverOnly = RowOf(p, ch);
    // No bands: the crossover's sum, the phase wrapped and scaled to the graph's range.
    const std::vector<double> axis = MakeLogFreqAxis();
    std::vector<double> hm(512), hp(512), lm(512), lp(512);
    HighPassResponse(80, PASS_LINKWITZ_RILEY, 4, axis, hm, hp);
    LowPassResponse(5000, PASS_BUTTERWORTH, 2, axis, lm, lp);
    for (int i = 0; i < 512; i += 37) {
        EXPECT_NEAR(crossoverOnly.mag[i], hm[i] + lm[i], 1e-6) << i;
        EXPECT_NEAR(crossoverOnly.phase[i], WrapPhase(hp[i] + lp[i]) / kPi * 12, 1e-6) << i;
        EXPECT_EQ(p.Curves().freq[ch][i], axis[i]);
    }

    // Bands at +6 dB on a bypassed channel (or switched off) leave the magnitude flat;
    // an all-pass band still turns the phase.
    oc.eqSize = 3;
    p.mEqBands[ch][0] = EqBand(6.0f, 2.0f, 1000, true, EQ_BAND_PEAKING);
    p.mEqBands[ch][1] = EqBand(6.0f, 2.0f, 3000, false, EQ_BAND_PEAKING);
    p.mEqBands[ch][2] = EqBand(0.0f, 2.0f, 2000, true, EQ_BAND_ALLPASS);
    ASSERT_TRUE(CalcChannelCurves(p, ch, true));
    const Row bypassed = RowOf(p, ch);
    EXPECT_LT(MaxDiff(bypassed.mag, crossoverOnly.mag), 1e-6);
    EXPECT_GT(MaxDiff(bypassed.phase, crossoverOnly.phase), 1.0);
    ASSERT_TRUE(CalcChannelCurves(p, ch, false));
    const Row live = RowOf(p, ch);
    EXPECT_GT(MaxDiff(live.mag, crossoverOnly.mag), 5.5);
    // The band that is off adds nothing: only band 0 lifts 3 kHz's neighbourhood by its skirt.
    p.mEqBands[ch][1].enable = true;
    ASSERT_TRUE(CalcChannelCurves(p, ch, false));
    EXPECT_GT(MaxDiff(RowOf(p, ch).mag, live.mag), 3.0);

    // A filter with slope 0 contributes nothing, whatever its frequency.
    oc.eqSize = 0;
    oc.crossover = Crossover(80, PASS_BUTTERWORTH, 0, 20000, PASS_BUTTERWORTH, 0);
    ASSERT_TRUE(CalcChannelCurves(p, ch, false));
    for (double m : RowOf(p, ch).mag) EXPECT_EQ(m, 0.0);
    oc.crossover = Crossover(3000, PASS_BUTTERWORTH, 0, 200, PASS_BUTTERWORTH, 0);
    ASSERT_TRUE(CalcChannelCurves(p, ch, false));
    for (double m : RowOf(p, ch).mag) EXPECT_EQ(m, 0.0);

    EXPECT_FALSE(CalcChannelCurves(p, -1, false));
    EXPECT_FALSE(CalcChannelCurves(p, kEqOutputs, false));
    EXPECT_FALSE(CalcChannelCurves(p, ch, false, 100));
}

}  // namespace
