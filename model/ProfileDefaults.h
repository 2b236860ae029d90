#pragma once
// Model-dependent defaults of a Profile: the default crossover of each speaker type, the
// default EQ band frequencies, the default speaker type of each output and the default
// input routing. Profile::Reset is built from these; the controller's partial resets
// (one output's crossover, one output's bands, the speaker map) call them directly.
#include <cstdint>

#include "model/Profile.h"

// Crossover defaults: 22 rows of 30 columns, the column being the SpeakerType (0..24 in
// use). Rows 4g..4g+3 are group g's high-pass Hz, low-pass Hz, high-pass order, low-pass
// order for g = A, B, C, D, standard; rows 20 and 21 are filter types.
inline constexpr int kCrossoverDefaultRows = 22;
inline constexpr int kCrossoverDefaultCols = 30;
extern const std::int32_t gCrossoverDefaults[kCrossoverDefaultRows][kCrossoverDefaultCols];

// The first of the four crossover rows that the model's mSwModelID selects, or -1 for
// software models 36 and 38, whose defaults are both filters off.
int CrossoverDefaultGroupRow(std::int32_t swModelId);

// Default crossover of a speaker type for the current model; a type outside 0..24
// counts as 0.
Crossover DefaultCrossoverForType(std::int32_t type);

// Default band frequencies for a band count: the 11-band table up to 11, the 21-band
// table for 12..21, the 31 third-octave frequencies above. `length` gets the table size.
const std::int32_t* DefaultBandFreqs(std::int32_t count, std::int32_t* length = nullptr);

// bands[i] for i below count (at most 31): 0 dB, Q 5.8, DefaultBandFreqs(count)[i], on,
// peaking.
void InitEqBands(EqBand* bands, std::int32_t count);

// Default SpeakerType of `output` (0-based) for a layout of `outChannelCount` outputs;
// 0 for a count without a row and for an output beyond its row.
std::int32_t OutputTypeDefaults(std::int32_t outChannelCount, std::int32_t output);

// Default routing mask of `output` (0-based) for `source` on the current model; 0 for an
// output beyond the table.
std::int32_t DefaultRoutingMask(std::int32_t source, std::int32_t output);
