#pragma once
// The curves of the room calibration dialog: the summed response of a channel's
// calibration or target EQ over the program's 512-point response axis, the measured
// spectrum as points, and the two built-in target tables.
#include <cstdint>

#include "model/Profile.h"

inline constexpr int kIrcChannels = 32;        // arrays keep room for every output
inline constexpr int kIrcBands = 31;
inline constexpr int kIrcSpectrumPoints = 121;
inline constexpr int kIrcCurvePoints = 512;
inline constexpr int kIrcTargetBands = 31;

struct IrcTargetBand {
    std::int32_t freq;  // Hz
    float gain;         // dB
    float q;
};
// The target with no audio effect ("audio_effect_null") and with the first effect
// ("audio_effect_0"); used only on models with mENABLE_TARGET_EQ.
extern const IrcTargetBand gIrcTargetNull[kIrcTargetBands];
extern const IrcTargetBand gIrcTargetEffect0[kIrcTargetBands];

// The 48000 Hz, 512-point frequency axis every curve of the dialog is drawn on.
const double* IrcCurveAxis();

// y[i] = the sum over `count` bands of their peaking or all-pass response in dB at
// IrcCurveAxis()[i]; x gets the axis. A count of 0 or below leaves both as they were.
void IrcEqCurve(const EqBand* bands, int count, double x[kIrcCurvePoints], double y[kIrcCurvePoints]);

// The spectrum as points: x = frequency, y = level (the band record's gain).
void IrcSpectrumCurve(const EqBand points[kIrcSpectrumPoints], double x[kIrcSpectrumPoints],
                      double y[kIrcSpectrumPoints]);

// Target bands of one channel for effect 0 ("audio_effect_null") or 1 ("audio_effect_0"):
// the Profile's default bands for `count` bands, then, with `useTables`, bands 0..30 from
// the effect's table (all enabled).
void IrcTargetBands(int effect, int count, bool useTables, EqBand bands[kIrcTargetBands]);
