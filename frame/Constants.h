#pragma once
// Constants shared across the program.
#include <cstdint>

// The 31 ISO 1/3-octave centre frequencies from 20 Hz to 20 kHz, in whole hertz (the
// nominal 31.5 Hz is 31): the default band frequencies of 31-band EQs.
inline constexpr std::int32_t gThirdOctaveFreqs[31] = {
    20,   25,   31,   40,   50,   63,   80,   100,  125,   160,   200,   250,   315,   400,   500,  630,
    800,  1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
