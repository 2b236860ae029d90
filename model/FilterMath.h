#pragma once
// The arithmetic behind the EQ and crossover curves: a logarithmic frequency axis, the
// digital sections that model one EQ band or one crossover filter at 48000 Hz, and their
// magnitude (dB) and phase (radians) over the axis. Double precision, no state, any
// thread; the output arrays are the caller's and the axis is never written.
//
// Two ways to evaluate:
//  - the per-band and per-filter functions (PeqBandResponse, CrossoverResponse, ...),
//    whose curves the caller adds point by point;
//  - ChannelResponse, which gives that sum for a whole channel in one pass over a
//    prepared ResponseAxis. It runs on every drag of an EQ point, so it shares the trig
//    of the axis between sections and takes one logarithm and one arctangent per point.
#include <array>
#include <numbers>
#include <span>
#include <vector>

inline constexpr double kFilterSampleRate = 48000.0;
inline constexpr int kCurvePointCount = 512;

// Smallest Q a band section is designed with; the device's own range starts at 0.5, so
// this only keeps Q 0 or a negative Q from dividing by zero.
inline constexpr double kMinSectionQ = 0.01;
// Normalised frequency range (w = 2 pi f / fs) every section is designed within: the
// crossover range of DesignPassFilter, applied to EQ bands too so that 0 Hz (0/0) or the
// Nyquist frequency (a zero denominator) cannot reach the formulas. The figures are the
// design's own, rounded as it rounds them: 2 pi x 5.2083333e-8 and 2 pi x 0.4583333, about
// 0.0025 Hz and 21999.998 Hz at 48000 Hz (the top is 1.6e-3 Hz short of 22000 Hz, which
// moves a Bessel design near 20 kHz by up to 1.6e-5 dB). Bands of the device's
// 20..20000 Hz are not affected.
inline constexpr double kMinSectionW = 2.0 * std::numbers::pi * 5.2083333e-8;
inline constexpr double kMaxSectionW = 2.0 * std::numbers::pi * 0.4583333;

// One section: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2), a0 = 1.
struct Biquad {
    std::array<double, 3> b{1.0, 0.0, 0.0};
    std::array<double, 3> a{1.0, 0.0, 0.0};
};

enum class SectionKind { None, FirstOrder, SecondOrder };

// One section of a crossover design: q is a2 of a second-order section or a1 of a
// first-order one; r is the cosine of the section's normalised frequency.
struct PassSection {
    SectionKind kind = SectionKind::None;
    double q = 0.0;
    double r = 1.0;
};

struct PassDesign {
    int order = 1;  // the order actually designed (1..8)
    std::array<PassSection, 4> sections{};
};

// Kinds of DesignPassFilter.
inline constexpr int kPassHigh = 0;
inline constexpr int kPassLow = 1;

// Fills axis[0..n-1]: point i-1 = 10^(log10(fmax/2) * i/(n-1)) for i = 1..n-1, and the
// last point = fmax. With 48000 and 512: about 1.02 Hz up to 24000 Hz at index 510, and
// 48000 Hz at index 511. n below 1 writes nothing.
void MakeLogFreqAxis(double fmax, int n, double* axis);
std::vector<double> MakeLogFreqAxis(double fmax = kFilterSampleRate, int n = kCurvePointCount);

// Peaking EQ section of `gainDb` at `f` Hz. A boost and a cut of the same size mirror
// each other in dB.
Biquad PeakingBiquad(double fs, double f, double gainDb, double q);
// Second-order all-pass at `f` Hz: 0 dB everywhere, half a turn of phase (+-pi) at `f`.
Biquad AllPassBiquad(double fs, double f, double q);

// The four-section design of a crossover filter. kind: kPassHigh or kPassLow; type: the
// PassFilterType (1 Butterworth, 2 Linkwitz-Riley, 3 Bessel, 4 fixed table, 5 undamped);
// slope: filter order. Always at 48000 Hz.
PassDesign DesignPassFilter(int kind, double cutoffHz, int type, int slope);

// Magnitude (dB) and phase (rad) of one section over the axis, with the axis's
// second-to-last point taken as the Nyquist frequency. A point where |H|^2 is 1e-8 or
// less reads -400 dB with phase 0; where |H|^2 overflows (beside a pole: an undamped
// section at its cut-off) it reads +400 dB with phase 0; where H is no number at all (its
// denominator exactly 0, a point exactly on a pole) it reads -400 dB with phase 0, as at
// the floor. Curves never carry infinities. Writes
// min(axis, mag, phase sizes) points; an axis of fewer than 2 points gives 0 dB and
// phase 0.
void FilterResponse(const Biquad& section, std::span<const double> axis, std::span<double> magDb,
                    std::span<double> phaseRad);

// One EQ band: bandType 1 is an all-pass (the gain is ignored), any other a peaking band.
void PeqBandResponse(double fs, double f, double gainDb, double q, std::span<const double> axis,
                     std::span<double> magDb, std::span<double> phaseRad, int bandType);

// A whole crossover filter: the sum of its sections' responses.
void HighPassResponse(double cutoffHz, int type, int slope, std::span<const double> axis,
                      std::span<double> magDb, std::span<double> phaseRad);
void LowPassResponse(double cutoffHz, int type, int slope, std::span<const double> axis,
                     std::span<double> magDb, std::span<double> phaseRad);
// kind 1 is the low-pass, any other value the high-pass.
void CrossoverResponse(int kind, double cutoffHz, int type, int slope, std::span<const double> axis,
                       std::span<double> magDb, std::span<double> phaseRad);

// The coefficients of one crossover section (a = 1, -(1+q)r, q for second order; 1, q
// for first order); a None section gives the identity.
Biquad PassSectionBiquad(const PassSection& section, int kind);

// ---- Whole-channel evaluation ----------------------------------------------------

// One EQ band as the curve sees it: the caller passes gain 0 for a band that is off or
// on a bypassed channel, and its type always (an all-pass still turns the phase).
struct BandParams {
    double freq = 1000.0;
    double gainDb = 0.0;
    double q = 1.0;
    int type = 0;
};

// One crossover filter; `on` false (slope 0 in the channel) contributes nothing.
struct PassParams {
    bool on = false;
    double freq = 1000.0;
    int type = 1;
    int slope = 0;
};

// An axis with the evaluation points e^-jw and e^-2jw of every frequency worked out once.
class ResponseAxis {
public:
    ResponseAxis();  // 48000 Hz, 512 points, as every curve view uses
    explicit ResponseAxis(std::span<const double> axis);
    int size() const { return static_cast<int>(mHz.size()); }
    std::span<const double> hz() const { return mHz; }
    // cos w, sin w, cos 2w, sin 2w of every point (w = pi f / Nyquist point).
    const double* cos1() const { return mC1.data(); }
    const double* sin1() const { return mS1.data(); }
    const double* cos2() const { return mC2.data(); }
    const double* sin2() const { return mS2.data(); }

private:
    std::vector<double> mHz, mC1, mS1, mC2, mS2;
};

// The sum, point by point, of HighPassResponse (when hp.on), LowPassResponse (when
// lp.on) and PeqBandResponse of every band: magnitude in dB, phase in radians, not
// wrapped. Equal to adding the single curves up to rounding (well below 1e-6 dB and
// 1e-9 rad). Writes min(axis, mag, phase sizes) points.
void ChannelResponse(const ResponseAxis& axis, const PassParams& hp, const PassParams& lp,
                     std::span<const BandParams> bands, std::span<double> magDb, std::span<double> phaseRad);
