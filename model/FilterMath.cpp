#include "model/FilterMath.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
// |H|^2 at or below this reads as the -400 dB floor (10 log10 1e-40) with phase 0.
constexpr double kPowerFloor = 1e-8;
constexpr double kFloorDb = -400.0;
// A point at an exact pole (type 5 at its cut-off) reads as the mirror of the floor
// instead of infinity, so no curve ever carries a non-finite value.
constexpr double kCeilDb = 400.0;

double LimitW(double w) {
    if (!(w >= kMinSectionW)) return kMinSectionW;  // also NaN
    return w > kMaxSectionW ? kMaxSectionW : w;
}

// Normalised frequency 2 pi f / fs of an EQ band, held in the crossover range.
double BandW(double fs, double f) {
    if (!(fs > 0.0) || !std::isfinite(fs)) fs = kFilterSampleRate;
    return LimitW(2.0 * kPi * f / fs);
}

double BandQ(double q) { return q >= kMinSectionQ && std::isfinite(q) ? q : kMinSectionQ; }

// Bessel: start frequency scale by order (1-based), per-section damping and scale.
constexpr double kBesselS[9] = {0,           1,           0.5773502692, 0.4030076571, 0.3086066999,
                                0.2496411504, 0.2093977333, 0.1802208568, 0.1581178777};
constexpr double kBesselFirstP[4] = {1, 2.3221853546, 3.6467385953, 4.9717868586};
constexpr double kBesselD[9][4] = {
    {},
    {},
    {1.7320508076},
    {1.4470803599},
    {1.9159489237, 1.2414059301},
    {1.7745107195, 1.0911344114},
    {1.9595631418, 1.6361402521, 0.9772172032},
    {1.8784433114, 1.5132682086, 0.8878963849},
    {1.9763194659, 1.7869614419, 1.4067624418, 0.8158806765},
};
constexpr double kBesselF[9][4] = {
    {},
    {},
    {1.7320508076},
    {2.5415414011},
    {3.0232649388, 3.3893657927},
    {3.7778936609, 4.2610228013},
    {4.3360270513, 4.5664891522, 5.1491771521},
    {5.0662061498, 5.3792700335, 6.0495276805},
    {5.6548408694, 5.8253532155, 6.2104149036, 6.9593116508},
};
// Linkwitz-Riley damping by (even) order.
constexpr double kLinkwitzD[9][4] = {
    {}, {}, {2}, {}, {1.4142135624, 1.4142135624}, {}, {2, 1, 1}, {},
    {1.847759065, 0.7653668647, 1.847759065, 0.7653668647},
};
// Fixed type: a 0.5 dB-ripple design at one frequency, so the shape ignores the cut-off.
constexpr double kFixedQ[9][4] = {
    {},
    {},
    {0.3184904687581292},
    {0.6081806699982101},
    {0.7566623822099615, 0.4401906900170536},
    {0.8366588481543425, 0.584904444180414},
    {0.8835312151442302, 0.6879424844170096, 0.5639058421553035},
    {0.9130406060457248, 0.759628942990672, 0.6433494229034027},
    {0.9327163745423985, 0.8102872104834364, 0.7085106289346923, 0.6466738557935602},
};
constexpr double kFixedR[9][4] = {
    {},
    {},
    {0.9529521231815319},
    {0.9917276417525288},
    {0.9974711710898458, 0.9960499717010723},
    {0.9989797761474725, 0.9963954550376277},
    {0.9995119421648293, 0.9975862506425598, 0.9992301712052091},
    {0.9997378206406723, 0.9984505435296609, 0.9987597514372073},
    {0.9998467902615492, 0.9989919037162295, 0.9987847180625453, 0.9997588839552491},
};
constexpr double kFixedFirstQ[9] = {0, 0.1774244402907202, 0, -0.5229645040012186, 0, -0.6932509720277966, 0,
                                    -0.7729160395333178, 0};

double SanitizeMag(double db) {
    if (std::isnan(db) || db > kCeilDb * 1e300) return kCeilDb;
    return db < kFloorDb * 1e300 ? kFloorDb : db;
}

std::size_t PointCount(std::span<const double> axis, std::span<double> mag, std::span<double> phase) {
    return std::min({axis.size(), mag.size(), phase.size()});
}

void AddDesignResponse(int kind, double cutoffHz, int type, int slope, std::span<const double> axis,
                       std::span<double> mag, std::span<double> phase) {
    const std::size_t n = PointCount(axis, mag, phase);
    std::fill_n(mag.begin(), n, 0.0);
    std::fill_n(phase.begin(), n, 0.0);
    const PassDesign design = DesignPassFilter(kind, cutoffHz, type, slope);
    std::vector<double> m(n), p(n);
    for (const PassSection& s : design.sections) {
        if (s.kind == SectionKind::None) continue;
        FilterResponse(PassSectionBiquad(s, kind), axis, m, p);
        for (std::size_t i = 0; i < n; ++i) {
            mag[i] += m[i];
            phase[i] += p[i];
        }
    }
}

}  // namespace

void MakeLogFreqAxis(double fmax, int n, double* axis) {
    if (n < 1 || !axis) return;
    const double top = std::log10(fmax / 2.0);
    for (int i = 1; i <= n - 1; ++i) axis[i - 1] = std::pow(10.0, top * i / (n - 1));
    axis[n - 1] = fmax;
}

std::vector<double> MakeLogFreqAxis(double fmax, int n) {
    std::vector<double> axis(n > 0 ? static_cast<std::size_t>(n) : 0);
    MakeLogFreqAxis(fmax, n, axis.data());
    return axis;
}

Biquad PeakingBiquad(double fs, double f, double gainDb, double q) {
    if (!std::isfinite(gainDb)) gainDb = 0.0;
    q = BandQ(q);
    const double A = std::pow(10.0, gainDb / 20.0);
    const double w0 = BandW(fs, f);
    // Lower band edge of the band.
    const double w1 = w0 * (std::sqrt(4.0 * q * q + 1.0) - 1.0) / (2.0 * q);
    const double s0 = std::sin(w0);
    double t = std::sin(w1) * s0 / (2.0 * (std::cos(w1) - std::cos(w0)));
    if (A < 1.0) t *= A;
    const double D = 2.0 * t + s0;
    Biquad s;
    s.a = {1.0, -4.0 * t * std::cos(w0) / D, (2.0 * t - s0) / D};
    s.b = {(2.0 * t + A * s0) / D, s.a[1], (2.0 * t - A * s0) / D};
    return s;
}

Biquad AllPassBiquad(double fs, double f, double q) {
    q = BandQ(q);
    const double w0 = BandW(fs, f);
    const double alpha = std::sin(w0) / (2.0 * q);
    Biquad s;
    s.a = {1.0, -2.0 * std::cos(w0) / (1.0 + alpha), (1.0 - alpha) / (1.0 + alpha)};
    s.b = {s.a[2], s.a[1], 1.0};
    return s;
}

PassDesign DesignPassFilter(int kind, double cutoffHz, int type, int slope) {
    const bool high = kind != kPassLow;
    int n = slope;
    if (type == 0) n = 2;
    if (type == 2 && n % 2 != 0) n += 1;
    n = std::clamp(n, 1, 8);
    const double w = LimitW(2.0 * kPi * cutoffHz / kFilterSampleRate);
    const double base = type == 3 ? (high ? w / kBesselS[n] : w * kBesselS[n]) : w;
    auto scaled = [&](double scale) { return LimitW(high ? base / scale : base * scale); };

    PassDesign design;
    design.order = n;
    int m = n;
    for (int k = 0; k < 4; ++k) {
        PassSection& s = design.sections[k];
        if (m >= 2) {
            m -= 2;
            if (type == 4) {
                s.q = kFixedQ[n][k];
                s.r = kFixedR[n][k];
                s.kind = s.q != 0.0 ? SectionKind::SecondOrder : SectionKind::None;
                continue;
            }
            double d = 0.0;
            double ws = w;
            switch (type) {
                case 0: d = 1.0; break;
                case 1: d = 2.0 * std::sin((2.0 * (n / 2) - 2.0 * k - 1.0) * kPi / (2.0 * n)); break;
                case 2: d = kLinkwitzD[n][k]; break;
                case 3:
                    d = kBesselD[n][k];
                    ws = scaled(kBesselF[n][k]);
                    break;
                default: d = 0.0; break;  // undamped
            }
            const double ds = d * std::sin(ws);
            s.kind = SectionKind::SecondOrder;
            s.q = (2.0 - ds) / (2.0 + ds);
            s.r = std::cos(ws);
        } else if (m == 1) {
            m = 0;
            s.kind = SectionKind::FirstOrder;
            if (type == 4) {
                s.q = kFixedFirstQ[n];
                s.r = std::cos(w);
                continue;
            }
            const double ws = type == 3 ? scaled(kBesselFirstP[k]) : w;
            const double c = std::cos(ws), sn = std::sin(ws);
            s.q = (c + sn - 1.0) / (c - sn - 1.0);
            s.r = c;
        } else {
            s.kind = SectionKind::None;
            s.q = 0.0;
            s.r = std::cos(w);
        }
    }
    return design;
}

Biquad PassSectionBiquad(const PassSection& s, int kind) {
    const bool high = kind != kPassLow;
    Biquad out;
    if (s.kind == SectionKind::SecondOrder) {
        out.a = {1.0, -(1.0 + s.q) * s.r, s.q};
        if (high) {
            const double c = (1.0 + s.q) * (1.0 + s.r) / 4.0;
            out.b = {c, -2.0 * c, c};
        } else {
            const double c = (1.0 + s.q) * (1.0 - s.r) / 4.0;
            out.b = {c, 2.0 * c, c};
        }
    } else if (s.kind == SectionKind::FirstOrder) {
        out.a = {1.0, s.q, 0.0};
        if (high) {
            const double c = (1.0 - s.q) / 2.0;
            out.b = {c, -c, 0.0};
        } else {
            const double c = (1.0 + s.q) / 2.0;
            out.b = {c, c, 0.0};
        }
    }
    return out;
}

void FilterResponse(const Biquad& s, std::span<const double> axis, std::span<double> mag, std::span<double> phase) {
    const std::size_t n = PointCount(axis, mag, phase);
    const double nyquist = axis.size() >= 2 ? axis[axis.size() - 2] : 0.0;
    if (!(nyquist > 0.0) || !std::isfinite(nyquist)) {
        std::fill_n(mag.begin(), n, 0.0);
        std::fill_n(phase.begin(), n, 0.0);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double w = kPi * axis[i] / nyquist;
        const std::complex<double> z1(std::cos(w), -std::sin(w));
        const std::complex<double> z2(std::cos(2.0 * w), -std::sin(2.0 * w));
        const std::complex<double> B = s.b[0] + s.b[1] * z1 + s.b[2] * z2;
        const std::complex<double> A = 1.0 + s.a[1] * z1 + s.a[2] * z2;
        const std::complex<double> H = B / A;
        const double p = std::norm(H);
        if (p > kPowerFloor) {
            const double ph = std::atan2(H.imag(), H.real());
            const bool finite = std::isfinite(p) && std::isfinite(ph);
            mag[i] = finite ? 10.0 * std::log10(p) : kCeilDb;
            phase[i] = finite ? ph : 0.0;
        } else {
            mag[i] = kFloorDb;
            phase[i] = 0.0;
        }
    }
}

void PeqBandResponse(double fs, double f, double gainDb, double q, std::span<const double> axis,
                     std::span<double> mag, std::span<double> phase, int bandType) {
    const Biquad s = bandType == 1 ? AllPassBiquad(fs, f, q) : PeakingBiquad(fs, f, gainDb, q);
    FilterResponse(s, axis, mag, phase);
}

void HighPassResponse(double cutoffHz, int type, int slope, std::span<const double> axis, std::span<double> mag,
                      std::span<double> phase) {
    AddDesignResponse(kPassHigh, cutoffHz, type, slope, axis, mag, phase);
}

void LowPassResponse(double cutoffHz, int type, int slope, std::span<const double> axis, std::span<double> mag,
                     std::span<double> phase) {
    AddDesignResponse(kPassLow, cutoffHz, type, slope, axis, mag, phase);
}

void CrossoverResponse(int kind, double cutoffHz, int type, int slope, std::span<const double> axis,
                       std::span<double> mag, std::span<double> phase) {
    if (kind == 1)
        LowPassResponse(cutoffHz, type, slope, axis, mag, phase);
    else
        HighPassResponse(cutoffHz, type, slope, axis, mag, phase);
}

// ---- Whole-channel evaluation ----------------------------------------------------
//
// The phase of a sum of sections is the sum of their principal phases, which may leave
// (-pi, pi]. Per point the channel keeps the product of its sections' H, whose angle is
// that sum modulo 2 pi, and counts the whole turns the sum has made: multiplying by a
// section turns the product past -pi or pi exactly when both factors lie in the same
// half-plane and the product lands in the other one. The magnitude is the ratio of the
// products of |B|^2 and |A|^2. So one logarithm and one arctangent per point do the work
// of one per section and point. Points are processed four at a time.

namespace {

constexpr std::size_t kLanes = 4;

std::size_t Padded(std::size_t n) { return (n + kLanes - 1) / kLanes * kLanes; }

}  // namespace

ResponseAxis::ResponseAxis() : ResponseAxis(MakeLogFreqAxis(kFilterSampleRate, kCurvePointCount)) {}

ResponseAxis::ResponseAxis(std::span<const double> axis) : mHz(axis.begin(), axis.end()) {
    const std::size_t n = mHz.size();
    // Padding lanes evaluate at DC, which is finite for every section.
    mC1.assign(Padded(n), 1.0);
    mS1.assign(Padded(n), 0.0);
    mC2.assign(Padded(n), 1.0);
    mS2.assign(Padded(n), 0.0);
    const double nyquist = n >= 2 ? mHz[n - 2] : 0.0;
    if (!(nyquist > 0.0) || !std::isfinite(nyquist)) return;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = kPi * mHz[i] / nyquist;
        mC1[i] = std::cos(w);
        mS1[i] = std::sin(w);
        mC2[i] = std::cos(2.0 * w);
        mS2[i] = std::sin(2.0 * w);
    }
}

namespace {

// Four points at a time. Helpers take and give vectors through references: passing them
// by value would tie the code to one calling convention of 32-byte vectors.
typedef double Vec __attribute__((vector_size(32)));
typedef std::int64_t Mask __attribute__((vector_size(32)));

inline void Load(Vec& v, const double* p) { std::memcpy(&v, p, sizeof v); }
inline void Store(double* p, const Vec& v) { std::memcpy(p, &v, sizeof v); }
// All bits set in the lanes whose sign bit is set (also -0, as atan2 reads it).
inline void SignBit(Mask& m, const Vec& v) {
    std::memcpy(&m, &v, sizeof m);
    m = m < 0;
}

// Running state of every point, arrays of the padded point count.
struct PointSums {
    std::vector<double> store;
    std::vector<std::int64_t> turns;  // whole turns of the phase sum beyond the product's angle
    double *num, *den, *logPower, *re, *im;
    std::size_t n;
    explicit PointSums(std::size_t points) : store(5 * Padded(points)), turns(Padded(points)), n(Padded(points)) {
        double* p = store.data();
        for (double** a : {&num, &den, &logPower, &re, &im}) {
            *a = p;
            p += n;
        }
        std::fill_n(num, n, 1.0);
        std::fill_n(den, n, 1.0);
        std::fill_n(re, n, 1.0);
    }
};

// Products this far from 1 are folded into logPower before they can leave a double's
// range (a section's |B|^2 or |A|^2 stays above 1e-30 or so on any sane design).
constexpr double kFoldLow = 1e-120;
constexpr double kFoldHigh = 1e120;

// ThreadSanitizer instruments the resolver that picks a clone, and the loader runs that
// resolver before the sanitizer's run time is set up: such builds keep the one version.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORVEL_ONE_VERSION 1
#endif
#endif
#if !defined(KORVEL_ONE_VERSION)
__attribute__((target_clones("avx2", "default")))
#endif
bool AddSectionBlocks(const ResponseAxis& axis, const Biquad& s, PointSums& st) {
    const double* c1p = axis.cos1();
    const double* s1p = axis.sin1();
    const double* c2p = axis.cos2();
    const double* s2p = axis.sin2();
    const Vec b0 = Vec{} + s.b[0], b1 = Vec{} + s.b[1], b2 = Vec{} + s.b[2];
    const Vec a1 = Vec{} + s.a[1], a2 = Vec{} + s.a[2];
    // A section at the -400 dB floor adds -40 to log10 of the power and nothing else.
    const Vec floorLog = Vec{} + kFloorDb / 10.0;
    Mask out{};
    for (std::size_t i = 0; i < st.n; i += kLanes) {
        Vec c1, s1, c2, s2, re, im, num, den, logPower;
        Load(c1, c1p + i);
        Load(s1, s1p + i);
        Load(c2, c2p + i);
        Load(s2, s2p + i);
        Load(re, st.re + i);
        Load(im, st.im + i);
        Load(num, st.num + i);
        Load(den, st.den + i);
        Load(logPower, st.logPower + i);
        const Vec br = b0 + b1 * c1 + b2 * c2;
        const Vec bi = -(b1 * s1 + b2 * s2);
        const Vec ar = 1.0 + a1 * c1 + a2 * c2;
        const Vec ai = -(a1 * s1 + a2 * s2);
        const Vec nb = br * br + bi * bi;
        const Vec na = ar * ar + ai * ai;
        // |H|^2 = nb / na above the floor; H * |A|^2 = B * conj(A) has H's angle.
        const Mask keep = nb > kPowerFloor * na;
        const Vec hr = br * ar + bi * ai;
        const Vec hi = bi * ar - br * ai;
        const Vec newNum = keep ? num * nb : num;
        const Vec newDen = keep ? den * na : den;
        const Vec newIm = keep ? re * hi + im * hr : im;
        Store(st.re + i, keep ? re * hr - im * hi : re);
        Store(st.im + i, newIm);
        Store(st.num + i, newNum);
        Store(st.den + i, newDen);
        Store(st.logPower + i, logPower + (keep ? Vec{} : floorLog));
        Mask wasLow, sectionLow, nowLow;
        SignBit(wasLow, im);
        SignBit(sectionLow, hi);
        SignBit(nowLow, newIm);
        const Mask up = keep & ~wasLow & ~sectionLow & nowLow;
        const Mask down = keep & wasLow & sectionLow & ~nowLow;
        Mask turns;
        std::memcpy(&turns, st.turns.data() + i, sizeof turns);
        turns = turns - up + down;  // masks are -1 where set
        std::memcpy(st.turns.data() + i, &turns, sizeof turns);
        out |= (newNum < kFoldLow) | (newNum > kFoldHigh) | (newDen < kFoldLow) | (newDen > kFoldHigh);
    }
    Mask zero{};
    for (std::size_t k = 0; k < kLanes; ++k)
        if (out[k] != zero[k]) return true;
    return false;
}

void AddSection(const ResponseAxis& axis, const Biquad& s, PointSums& st) {
    if (!AddSectionBlocks(axis, s, st)) return;
    for (std::size_t i = 0; i < st.n; ++i) {
        const double num = st.num[i], den = st.den[i];
        if (num >= kFoldLow && num <= kFoldHigh && den >= kFoldLow && den <= kFoldHigh) continue;
        // Zero or infinite products (an exact pole) are left to the final check.
        if (!(num > 0.0 && den > 0.0) || !std::isfinite(num) || !std::isfinite(den)) continue;
        st.logPower[i] += std::log10(num) - std::log10(den);
        // |product of B conj(A)| = sqrt(num * den): bring it back to 1 with the products.
        const double scale = 1.0 / (std::sqrt(num) * std::sqrt(den));
        st.re[i] *= scale;
        st.im[i] *= scale;
        st.num[i] = st.den[i] = 1.0;
    }
}

}  // namespace

void ChannelResponse(const ResponseAxis& axis, const PassParams& hp, const PassParams& lp,
                     std::span<const BandParams> bands, std::span<double> mag, std::span<double> phase) {
    const std::size_t n = PointCount(axis.hz(), mag, phase);
    PointSums st(axis.hz().size());
    if (n > 0 && axis.size() >= 2) {
        for (const PassParams* pass : {&hp, &lp}) {
            if (!pass->on) continue;
            const int kind = pass == &lp ? kPassLow : kPassHigh;
            const PassDesign design = DesignPassFilter(kind, pass->freq, pass->type, pass->slope);
            for (const PassSection& s : design.sections)
                if (s.kind != SectionKind::None) AddSection(axis, PassSectionBiquad(s, kind), st);
        }
        for (const BandParams& b : bands) {
            // A peaking band of 0 dB has b = a: exactly flat, exactly no phase.
            if (b.type != 1 && b.gainDb == 0.0) continue;
            const Biquad s = b.type == 1 ? AllPassBiquad(kFilterSampleRate, b.freq, b.q)
                                         : PeakingBiquad(kFilterSampleRate, b.freq, b.gainDb, b.q);
            AddSection(axis, s, st);
        }
    }
    constexpr double kTurn = 2.0 * kPi;
    for (std::size_t i = 0; i < n; ++i) {
        const double db = 10.0 * (std::log10(st.num[i] / st.den[i]) + st.logPower[i]);
        const double ph = std::atan2(st.im[i], st.re[i]) + kTurn * static_cast<double>(st.turns[i]);
        const bool finite = std::isfinite(db) && std::isfinite(ph);
        mag[i] = finite ? db : SanitizeMag(db);
        phase[i] = finite ? ph : 0.0;
    }
}
