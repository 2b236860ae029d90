/*
 * Tests the filter response functions in four ways: against reference points from a text file,
 * through properties such as mirrored gain, with degenerate input that must still give finite
 * curves, and by comparing the one-pass channel response with a sum of single curves. Most tests
 * evaluate on the shared 512-point axis for 48000 Hz and write into a Curve, whose two vectors
 * must have the length of the axis before the call. The reference test also needs a source
 * directory, from the environment or from the build, to find its table.
 */
#include "model/FilterMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

struct Curve {
    std::vector<double> mag, phase;
    explicit Curve(std::size_t n = kCurvePointCount) : mag(n), phase(n) {}
};

// Built on first use and then shared, so callers must not change it. The reference test takes a
// copy because it may swap in another axis.
const std::vector<double>& Axis() {
    static const std::vector<double> axis = MakeLogFreqAxis(48000.0, 512);
    return axis;
}

TEST(FilterMath, LogAxis) {
    const auto& axis = Axis();
    ASSERT_EQ(axis.size(), 512u);
    // The expected points fit 24000 raised to (i + 1) / 511: 1.0199 at i = 0 and 24000 at i = 510.
    // The last point leaves that run and holds the sampling rate itself, which is why the ordering
    // loop below stops at 510.
    EXPECT_NEAR(axis[0], 1.0199, 1e-4);
    EXPECT_NEAR(axis[510], 24000.0, 1e-8);
    EXPECT_EQ(axis[511], 48000.0);
    for (std::size_t i = 1; i < 511; ++i) EXPECT_LT(axis[i - 1], axis[i]);
    // With one point there is no room for a run, so the only value written is the sampling rate.
    // The zero-length call must then leave it in place.
    double one[1] = {7.0};
    MakeLogFreqAxis(48000.0, 1, one);
    EXPECT_EQ(one[0], 48000.0);
    MakeLogFreqAxis(48000.0, 0, one);  // nothing to write
    EXPECT_EQ(one[0], 48000.0);
}

// Values worked out by make_filter_reference.py from the formulas alone.
TEST(FilterMath, MatchesIndependentReference) {
    // The environment variable wins over the directory compiled in. The assertion has to come
    // before the path is built, because a std::string must not be made from a null pointer.
    const char* root = std::getenv("KORVEL_SOURCE_DIR");
#ifdef KORVEL_TEST_SOURCE_DIR
    if (!root) root = KORVEL_TEST_SOURCE_DIR;
#endif
    ASSERT_NE(root, nullptr);
    std::ifstream in(std::string(root) + "/tests/model/filter_reference.txt");
    ASSERT_TRUE(in) << "filter_reference.txt missing";
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string name, fn, at;
        double mag = 0, phase = 0;
        Curve got;
        std::vector<double> axis = Axis();
        std::size_t index = 0;
        // Turns the point field into an axis and an index: "i37" means point 37 of the shared
        // axis, while another first letter followed by a number gives a frequency in Hz.
        auto pickPoint = [&](const std::string& spec) {
            if (spec[0] == 'i') {
                index = std::stoul(spec.substr(1));
            } else {
                // The chosen frequency goes first, and the axis keeps the ending of the shared
                // one: half the sampling rate, then the rate.
                axis = {std::stod(spec.substr(1)), 24000.0, 48000.0};
                index = 0;
            }
        };
        ls >> name >> fn;
        if (fn == "peq") {
            double fs, f, g, q;
            int type;
            ls >> fs >> f >> g >> q >> type >> at >> mag >> phase;
            pickPoint(at);
            got = Curve(axis.size());
            PeqBandResponse(fs, f, g, q, axis, got.mag, got.phase, type);
        } else {
            int kind, type, slope;
            double f;
            ls >> kind >> f >> type >> slope >> at >> mag >> phase;
            pickPoint(at);
            got = Curve(axis.size());
            CrossoverResponse(kind, f, type, slope, axis, got.mag, got.phase);
        }
        ASSERT_FALSE(ls.fail()) << line;
        // The tolerance is absolute up to a magnitude of 1 and relative above it, so an expected
        // -40 may be off by 4e-6.
        EXPECT_NEAR(got.mag[index], mag, 1e-7 * std::max(1.0, std::fabs(mag))) << line;
        // A phase of exactly +-pi (the all-pass at its centre) may come out on either side.
        const double dp = got.phase[index] - phase;
        // For an expected phase of pi and a result of -pi, dp is -2 pi and the remainder folds it
        // to 0. Other phases are compared unfolded, so a result off by a full turn fails.
        EXPECT_NEAR(std::fabs(phase) > kPi - 1e-9 ? std::remainder(dp, 2 * kPi) : dp, 0.0, 1e-7) << line;
        ++checked;
    }
    // Without this count an empty or cut-off table would pass, since the loop would simply check
    // little or nothing.
    EXPECT_GT(checked, 200);
}

// Equal boost and cut must be exact inverses, so both magnitude and phase change sign. The three
// centres cover the low end, the middle and the top of the audible range.
TEST(FilterMath, PeakingBandsMirrorAndZeroGainIsFlat) {
    Curve boost, cut, flat;
    for (double f : {20.0, 1000.0, 16000.0}) {
        PeqBandResponse(48000, f, 7.5, 2.3, Axis(), boost.mag, boost.phase, 0);
        PeqBandResponse(48000, f, -7.5, 2.3, Axis(), cut.mag, cut.phase, 0);
        PeqBandResponse(48000, f, 0.0, 2.3, Axis(), flat.mag, flat.phase, 0);
        for (std::size_t i = 0; i < 512; ++i) {
            EXPECT_NEAR(boost.mag[i], -cut.mag[i], 1e-9) << f << " Hz, point " << i;
            EXPECT_NEAR(boost.phase[i], -cut.phase[i], 1e-9) << f << " Hz, point " << i;
            EXPECT_NEAR(flat.mag[i], 0.0, 1e-12);
            EXPECT_NEAR(flat.phase[i], 0.0, 1e-12);
        }
    }
}

// Exact equality of the phases shows that gain does not enter the all-pass calculation at all, not
// merely that its effect is small.
TEST(FilterMath, AllPassIgnoresGain) {
    Curve a, b;
    PeqBandResponse(48000, 500, 12.0, 3.0, Axis(), a.mag, a.phase, 1);
    PeqBandResponse(48000, 500, -18.0, 3.0, Axis(), b.mag, b.phase, 1);
    for (std::size_t i = 0; i < 512; ++i) {
        EXPECT_NEAR(a.mag[i], 0.0, 1e-9);
        EXPECT_EQ(a.phase[i], b.phase[i]);
    }
}

TEST(FilterMath, DesignOrders) {
    // Linkwitz-Riley raises an odd order; slope 0 is a single first-order section.
    PassDesign lr = DesignPassFilter(kPassHigh, 1000, 2, 3);
    EXPECT_EQ(lr.order, 4);
    EXPECT_EQ(lr.sections[0].kind, SectionKind::SecondOrder);
    EXPECT_EQ(lr.sections[1].kind, SectionKind::SecondOrder);
    EXPECT_EQ(lr.sections[2].kind, SectionKind::None);
    PassDesign flat = DesignPassFilter(kPassHigh, 1000, 1, 0);
    EXPECT_EQ(flat.order, 1);
    EXPECT_EQ(flat.sections[0].kind, SectionKind::FirstOrder);
    EXPECT_EQ(flat.sections[1].kind, SectionKind::None);
    // Butterworth 5: two second-order sections then the first-order one.
    PassDesign bw5 = DesignPassFilter(kPassLow, 2000, 1, 5);
    EXPECT_EQ(bw5.sections[1].kind, SectionKind::SecondOrder);
    EXPECT_EQ(bw5.sections[2].kind, SectionKind::FirstOrder);
    // Orders are capped: a Butterworth request for 12 gives 8, and type 0 asked for 7 gives 2.
    EXPECT_EQ(DesignPassFilter(kPassLow, 2000, 1, 12).order, 8);
    EXPECT_EQ(DesignPassFilter(kPassLow, 2000, 0, 7).order, 2);
    // Undamped type: q = 1 exactly.
    EXPECT_EQ(DesignPassFilter(kPassHigh, 1000, 5, 2).sections[0].q, 1.0);
}

// The curves are compared for exact equality, which holds only if the cut-off is limited before
// any coefficient is computed from it.
TEST(FilterMath, CutOffAbove22kIsDesignedAt22k) {
    Curve hi, at;
    LowPassResponse(30000, 1, 4, Axis(), hi.mag, hi.phase);
    LowPassResponse(22000, 1, 4, Axis(), at.mag, at.phase);
    EXPECT_EQ(hi.mag, at.mag);
    EXPECT_EQ(hi.phase, at.phase);
}

// Type 4 must give one and the same curve for 60 Hz and 12000 Hz at each slope from 1 to 8.
TEST(FilterMath, FixedTypeIgnoresCutOff) {
    for (int slope = 1; slope <= 8; ++slope) {
        Curve a, b;
        HighPassResponse(60, 4, slope, Axis(), a.mag, a.phase);
        HighPassResponse(12000, 4, slope, Axis(), b.mag, b.phase);
        EXPECT_EQ(a.mag, b.mag) << slope;
        EXPECT_EQ(a.phase, b.phase) << slope;
    }
}

TEST(FilterMath, DegenerateInputsGiveFiniteCurves) {
    const double nan = std::nan("");
    struct Band { double f, gain, q; int type; };
    // Covers zero and negative q, zero and tiny frequencies, half the sampling rate and beyond,
    // NaN in each of the three numbers, and a huge gain.
    const Band bands[] = {{1000, 6, 0, 0},   {0, 6, 1, 0},     {1000, 6, -3, 0}, {24000, 6, 1, 0}, {96000, 6, 1, 1},
                          {1000, 0, 0, 1},   {nan, 6, 1, 0},   {1000, nan, 1, 0}, {1000, 6, nan, 1},
                          {1e-9, -18, 9, 0}, {1000, 1e9, 1, 0}};
    for (const Band& b : bands) {
        Curve c;
        PeqBandResponse(48000, b.f, b.gain, b.q, Axis(), c.mag, c.phase, b.type);
        for (std::size_t i = 0; i < 512; ++i) {
            ASSERT_TRUE(std::isfinite(c.mag[i]) && std::isfinite(c.phase[i])) << b.f << " " << b.gain << " " << b.q;
        }
    }
    // Types 0 and 6 lie just outside the range that the crossover setters accept. The remainder
    // alternates high-pass and low-pass, so a given type is tried as one of them only.
    for (int type = 0; type <= 6; ++type) {
        for (double f : {0.0, 1.0, 1000.0, 1e9, nan}) {
            Curve c;
            CrossoverResponse(type % 2, f, type, 8, Axis(), c.mag, c.phase);
            for (std::size_t i = 0; i < 512; ++i)
                ASSERT_TRUE(std::isfinite(c.mag[i]) && std::isfinite(c.phase[i])) << type << " " << f;
        }
    }
    // An axis too short to name a Nyquist point.
    std::vector<double> shortAxis{1000.0};
    Curve one(1);
    FilterResponse(PeakingBiquad(48000, 1000, 6, 1), shortAxis, one.mag, one.phase);
    EXPECT_EQ(one.mag[0], 0.0);
}

// The one-pass channel sum against the single curves added up.
TEST(FilterMath, ChannelResponseEqualsSumOfCurves) {
    // This axis must hold the same points as Axis(), because the two results are compared index by
    // index.
    const ResponseAxis axis;
    struct Case {
        PassParams hp, lp;
        std::vector<BandParams> bands;
    };
    std::vector<BandParams> full;
    const double centres[] = {20, 25, 31, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630,
                              800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
    // Spreads gain, q and type over the bands: b = 9 gives -4 dB, q 0.5 and an all-pass.
    for (int b = 0; b < 31; ++b)
        full.push_back({centres[b], (b % 7) * 4.0 - 12.0, 0.5 + (b % 9), b % 5 == 4 ? 1 : 0});
    // With zero gain the peaking bands go flat, but the all-pass ones still turn the phase, so the
    // channel response may not skip them.
    std::vector<BandParams> bypassed = full;
    for (auto& b : bypassed) b.gainDb = 0.0;
    const Case cases[] = {
        {{true, 80, 1, 8}, {true, 3500, 2, 8}, full},
        {{true, 20, 3, 7}, {true, 20000, 4, 5}, full},
        {{false, 80, 1, 0}, {true, 55, 1, 4}, bypassed},
        {{true, 3400, 5, 2}, {false, 20000, 1, 0}, {{1000, 12, 9, 0}, {1000, -18, 9, 0}, {900, 5, 0.5, 1}}},
        {{true, 1000, 2, 3}, {true, 1000, 0, 2}, {}},
        {{false, 0, 1, 0}, {false, 0, 1, 0}, {}},
    };
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const Case& k = cases[c];
        Curve fast, sum, part;
        std::fill(sum.mag.begin(), sum.mag.end(), 0.0);
        std::fill(sum.phase.begin(), sum.phase.end(), 0.0);
        // Filters in series multiply, so their decibels and phases add. The total phase is
        // compared without folding, so ChannelResponse must not wrap it.
        auto add = [&] {
            for (std::size_t i = 0; i < 512; ++i) {
                sum.mag[i] += part.mag[i];
                sum.phase[i] += part.phase[i];
            }
        };
        // The comma keeps add() under the same condition; otherwise a switched-off filter would
        // add the previous content of part again.
        if (k.hp.on) CrossoverResponse(0, k.hp.freq, k.hp.type, k.hp.slope, Axis(), part.mag, part.phase), add();
        if (k.lp.on) CrossoverResponse(1, k.lp.freq, k.lp.type, k.lp.slope, Axis(), part.mag, part.phase), add();
        for (const BandParams& b : k.bands) {
            PeqBandResponse(48000, b.freq, b.gainDb, b.q, Axis(), part.mag, part.phase, b.type);
            add();
        }
        ChannelResponse(axis, k.hp, k.lp, k.bands, fast.mag, fast.phase);
        for (std::size_t i = 0; i < 512; ++i) {
            ASSERT_NEAR(fast.mag[i], sum.mag[i], 1e-6) << "case " << c << " point " << i;
            ASSERT_NEAR(fast.phase[i], sum.phase[i], 1e-9) << "case " << c << " point " << i;
        }
    }
}

}  // namespace
