/*
 * Computes the curves of the calibration dialog as plain arrays, with no state but a shared
 * frequency axis. EQ bands go through ChannelResponse on that axis, while spectrum points are
 * copied as they are. IrcTargetBands fills a band array from a built-in table, which the caller
 * can then pass to IrcEqCurve.
 */
#include "dialogs/AutoCalCurves.h"

#include <algorithm>
#include <vector>

#include "model/FilterMath.h"
#include "model/ProfileDefaults.h"

// Bands 10 and 12 of the plain target sit at 194 and 300 Hz, off the ISO series: the
// device's own target has them there.
const IrcTargetBand gIrcTargetNull[kIrcTargetBands] = {
    {20, 6.5f, 5.8f},    {25, 6.5f, 5.8f},    {31, 6.5f, 5.8f},    {40, 5.5f, 5.8f},    {50, 5.0f, 5.8f},
    {63, 4.5f, 3.0f},    {80, 4.0f, 1.7f},    {100, 3.0f, 5.8f},   {125, 2.0f, 5.8f},   {160, 1.0f, 5.8f},
    {194, 1.5f, 1.3f},   {250, 0.0f, 5.8f},   {300, 0.3f, 1.0f},   {400, 0.0f, 5.8f},   {500, 0.0f, 5.8f},
    {630, 0.0f, 5.8f},   {800, -3.0f, 3.0f},  {1000, 0.0f, 5.8f},  {1250, -1.0f, 3.0f}, {1600, -2.0f, 5.8f},
    {2000, -2.0f, 5.8f}, {2500, -2.0f, 5.8f}, {3150, -2.0f, 5.8f}, {4000, -2.0f, 3.0f}, {5000, 0.0f, 5.8f},
    {6300, 0.0f, 5.8f},  {8000, 0.0f, 5.8f},  {10000, 0.0f, 3.0f}, {12500, 0.0f, 5.8f}, {16000, 3.0f, 1.2f},
    {20000, 0.0f, 5.8f}};
// Bands 10 and 12 sit at 200 and 315 Hz here, and one Q serves the whole table.
const IrcTargetBand gIrcTargetEffect0[kIrcTargetBands] = {
    {20, 6.5f, 4.0f},    {25, 6.5f, 4.0f},    {31, 6.5f, 4.0f},    {40, 5.5f, 4.0f},    {50, 5.0f, 4.0f},
    {63, 4.5f, 4.0f},    {80, 4.0f, 4.0f},    {100, 3.0f, 4.0f},   {125, 2.0f, 4.0f},   {160, 1.0f, 4.0f},
    {200, 0.0f, 4.0f},   {250, 0.0f, 4.0f},   {315, 0.0f, 4.0f},   {400, 0.0f, 4.0f},   {500, 0.0f, 4.0f},
    {630, 0.0f, 4.0f},   {800, 0.0f, 4.0f},   {1000, 0.0f, 4.0f},  {1250, 0.0f, 4.0f},  {1600, 0.0f, 4.0f},
    {2000, -0.5f, 4.0f}, {2500, -1.0f, 4.0f}, {3150, -1.5f, 4.0f}, {4000, -2.1f, 4.0f}, {5000, -2.3f, 4.0f},
    {6300, -2.5f, 4.0f}, {8000, -2.7f, 4.0f}, {10000, -2.9f, 4.0f}, {12500, -3.1f, 4.0f}, {16000, -3.3f, 4.0f},
    {20000, -5.0f, 4.0f}};

namespace {

// Built on the first call and kept until the program ends, so the pointer IrcCurveAxis returns
// stays valid. C++ makes this first construction safe between threads.
const ResponseAxis& Axis() {
    static const ResponseAxis axis(MakeLogFreqAxis(kFilterSampleRate, kIrcCurvePoints));
    return axis;
}

}  // namespace

const double* IrcCurveAxis() { return Axis().hz().data(); }

void IrcEqCurve(const EqBand* bands, int count, double x[kIrcCurvePoints], double y[kIrcCurvePoints]) {
    if (count <= 0 || !bands) return;
    // The limit keeps the writes inside params, which has room for kIrcBands entries.
    count = std::min(count, kIrcBands);
    BandParams params[kIrcBands];
    for (int i = 0; i < count; ++i) params[i] = {static_cast<double>(bands[i].freq), bands[i].gain, bands[i].Q, bands[i].type};
    // ChannelResponse also delivers a phase curve; it is dropped here.
    double phase[kIrcCurvePoints];
    const ResponseAxis& axis = Axis();
    ChannelResponse(axis, PassParams{}, PassParams{}, std::span<const BandParams>(params, static_cast<std::size_t>(count)),
                    std::span<double>(y, kIrcCurvePoints), std::span<double>(phase, kIrcCurvePoints));
    std::copy(axis.hz().begin(), axis.hz().end(), x);
}

void IrcSpectrumCurve(const EqBand points[kIrcSpectrumPoints], double x[kIrcSpectrumPoints],
                      double y[kIrcSpectrumPoints]) {
    for (int k = 0; k < kIrcSpectrumPoints; ++k) {
        x[k] = static_cast<double>(points[k].freq);
        y[k] = points[k].gain;
    }
}

// The table step writes 31 bands whatever the count, so the array needs its full size even for a
// channel with 10 bands. It leaves the band type alone. Effect 1 gives band 28 a gain of -3.1 dB
// at 12500 Hz; another effect value selects the plain target.
void IrcTargetBands(int effect, int count, bool useTables, EqBand bands[kIrcTargetBands]) {
    InitEqBands(bands, std::clamp(count, 0, kIrcTargetBands));
    if (!useTables) return;
    const IrcTargetBand* table = effect == 1 ? gIrcTargetEffect0 : gIrcTargetNull;
    for (int j = 0; j < kIrcTargetBands; ++j) {
        bands[j].freq = table[j].freq;
        bands[j].gain = table[j].gain;
        bands[j].Q = table[j].q;
        bands[j].enable = true;
    }
}
