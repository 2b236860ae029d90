/*
 * Turns the crossover and EQ settings of one output into its row of graph data. CalcChannelCurves
 * converts the profile's values to filter parameters and lets ChannelResponse write the summed
 * magnitude and phase straight into the row. The phase row holds unwrapped radians until the last
 * loop has run it through WrapPhase.
 */
#include "model/ChannelCurves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/FilterMath.h"

double WrapPhase(double x) {
    constexpr double pi = std::numbers::pi;
    double r = std::fmod(x + pi, 2.0 * pi) - pi;
    // fmod keeps the sign of its dividend, so negative input can land a turn too low: -1.5 pi
    // gives -1.5 pi above and 0.5 pi after this step.
    if (r < -pi) r += 2.0 * pi;
    else if (r > pi) r -= 2.0 * pi;
    return r;
}

bool CalcChannelCurves(Profile& p, int ch, bool bypassed, int n) {
    if (ch < 0 || ch >= kEqOutputs || n != kCurvePoints) return false;
    // 48000 Hz, 512 points: the same for every channel and every call.
    static const ResponseAxis axis;
    const OutputChannel& oc = p.mChannels[ch];
    const Crossover& x = oc.crossover;
    const PassParams hp{x.hp.slope != 0, static_cast<double>(x.hp.fs), x.hp.type, x.hp.slope};
    const PassParams lp{x.lp.slope != 0, static_cast<double>(x.lp.fs), x.lp.type, x.lp.slope};
    BandParams bands[kEqBandsPerOutput];
    const int count = std::clamp(p.BandCount(ch), 0, kEqBandsPerOutput);
    const EqBand* src = p.mEqBands[ch];
    for (int j = 0; j < count; ++j) {
        const EqBand& b = src[j];
        // Bypass clears the band gains only; the crossover stays in the curve.
        bands[j] = {static_cast<double>(b.freq), bypassed || !b.enable ? 0.0 : static_cast<double>(b.gain),
                    static_cast<double>(b.Q), b.type};
    }
    CurveWork& w = p.Curves();
    double* phase = w.phase[ch];
    ChannelResponse(axis, hp, lp, {bands, static_cast<std::size_t>(count)}, {w.mag[ch], kCurvePoints},
                    {phase, kCurvePoints});
    std::copy_n(axis.hz().data(), kCurvePoints, w.freq[ch]);
    // Maps pi to 12: a summed phase of 1.5 pi wraps to -0.5 pi and is stored as -6.
    constexpr double scale = 12.0 / std::numbers::pi;
    for (int i = 0; i < kCurvePoints; ++i) phase[i] = WrapPhase(phase[i]) * scale;
    return true;
}
