/*
 * Builds repeatable channel set-ups and computes their magnitude in dB and phase in radians
 * straight from the formulas. MakeChannel derives a set-up from the channel number and a band
 * count; PlainChannel turns its passes and bands into biquads, and PlainSection adds each one's
 * share to the same two vectors. Cascaded filters multiply, so their dB and phase values add up.
 */
#pragma once
// The plain evaluation of a channel's curves, shared by the benchmarks that set the fast
// path beside it: one complex division, log10 and atan2 per section and point, and the
// axis made again per channel. Also the channel set-ups the benchmarks evaluate.
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "model/FilterMath.h"

namespace plainresp {

struct ChannelSetup {
    PassParams hp, lp;
    std::vector<BandParams> bands;
};

inline ChannelSetup MakeChannel(int ch, int bandCount) {
    static const double centres[] = {20,   25,   31,   40,   50,   63,   80,   100,  125,  160,  200,
                                     250,  315,  400,  500,  630,  800,  1000, 1250, 1600, 2000, 2500,
                                     3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
    ChannelSetup s;
    s.hp = {true, 40.0 + 10.0 * ch, 1 + ch % 3, 8};
    s.lp = {true, 2000.0 + 500.0 * ch, 1 + (ch + 1) % 3, 8};
    for (int b = 0; b < bandCount; ++b) {
        // The table has 31 entries, so bandCount must be 31 or at most 11: with 11, band 10 reads
        // centres[30], 20000 Hz.
        const double f = bandCount == 31 ? centres[b] : centres[b * 3];
        const double gain = ((b * 7 + ch * 3) % 31) - 18.0 + 0.25;
        s.bands.push_back({f, gain, 0.5 + 0.3 * ((b + ch) % 28), b % 10 == 9 ? 1 : 0});
    }
    return s;
}

// ---- plain evaluation --------------------------------------------------------------

inline void PlainSection(const Biquad& s, const std::vector<double>& axis, std::vector<double>& mag,
                  std::vector<double>& phase) {
    const double nyquist = axis[axis.size() - 2];
    for (std::size_t i = 0; i < axis.size(); ++i) {
        const double w = std::numbers::pi * axis[i] / nyquist;
        const std::complex<double> z1 = std::exp(std::complex<double>(0.0, -w));
        const std::complex<double> z2 = std::exp(std::complex<double>(0.0, -2.0 * w));
        // a[0] is not read but taken as 1, so the coefficients must already be divided by it.
        const std::complex<double> h = (s.b[0] + s.b[1] * z1 + s.b[2] * z2) / (1.0 + s.a[1] * z1 + s.a[2] * z2);
        const double p = std::norm(h);
        // p is the squared magnitude, hence 10 and not 20 times the log. At or below 1e-8 (-80 dB)
        // the section adds a flat -400 dB and no phase.
        if (p > 1e-8) {
            mag[i] += 10.0 * std::log10(p);
            phase[i] += std::atan2(h.imag(), h.real());
        } else {
            mag[i] += 10.0 * std::log10(1e-40);
        }
    }
}

inline void PlainChannel(const ChannelSetup& c, std::vector<double>& mag, std::vector<double>& phase) {
    // The rate must equal the 48000.0 the band biquads below are designed for, or their curves
    // shift along the axis.
    const std::vector<double> axis = MakeLogFreqAxis(48000.0, 512);
    mag.assign(axis.size(), 0.0);
    phase.assign(axis.size(), 0.0);
    for (const PassParams* p : {&c.hp, &c.lp}) {
        if (!p->on) continue;
        const int kind = p == &c.lp ? kPassLow : kPassHigh;
        for (const PassSection& s : DesignPassFilter(kind, p->freq, p->type, p->slope).sections)
            if (s.kind != SectionKind::None) PlainSection(PassSectionBiquad(s, kind), axis, mag, phase);
    }
    for (const BandParams& b : c.bands) {
        const Biquad s = b.type == 1 ? AllPassBiquad(48000.0, b.freq, b.q) : PeakingBiquad(48000.0, b.freq, b.gainDb, b.q);
        PlainSection(s, axis, mag, phase);
    }
}

}  // namespace plainresp
