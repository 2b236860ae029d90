#pragma once
// The response curve of one output as the graphs show it: its crossover and EQ bands
// summed over the 512-point filter axis, the phase wrapped to one turn and scaled to the
// graph's +-12 dB range. Writes row `ch` of the Profile's curve buffers and nothing else;
// any thread (the axis is made once and only read).
#include "model/Profile.h"

// x wrapped to [-pi, pi].
double WrapPhase(double x);

// Row ch of p.Curves(): frequency, magnitude (dB) and phase (display units). A bypassed
// channel and a band that is off add no gain; every band's type still counts, so an
// all-pass band turns the phase whatever its gain or switch. n is the point count (512;
// another value leaves the row untouched). False for an output out of range.
bool CalcChannelCurves(Profile& p, int ch, bool bypassed, int n = kCurvePoints);
