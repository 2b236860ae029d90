/*
 * Builds the starting state of a Profile from constant tables, most of them selected by the
 * current model record. Two chains run through Profile::Reset. The output count gives each output
 * a speaker type, and that type selects its crossover. The source gives each output a routing
 * mask, and its bits become mixer volumes. The lookup functions keep no state and read
 * CurModelCfg() when called, so the model has to be selected before Reset or a partial reset runs.
 * mOutChannelCount is likewise an input that Reset reads and never sets.
 */
#include "model/ProfileDefaults.h"

#include <algorithm>
#include <initializer_list>

#include "frame/Constants.h"
#include "frame/ModelCfg.h"

// Columns 25..29 are never read: types above 24 take type 0's crossover.
const std::int32_t gCrossoverDefaults[kCrossoverDefaultRows][kCrossoverDefaultCols] = {
    // group A (software models 42..45)
    {20, 3400, 600, 70, 600, 70, 20, 3400, 600, 70, 600, 70, 20, 3400, 70, 20, 3400, 70, 20, 3400, 350, 20, 20, 20, 20},
    {20000, 20000, 1900, 320, 20000, 1900, 20000, 20000, 1900, 320, 20000, 1900, 20000,
     20000, 320,   20000, 20000, 320, 20000, 20000, 3500, 20000, 55, 55, 55},
    {0, 2, 2, 3, 2, 2, 0, 2, 2, 3, 2, 2, 0, 2, 3, 0, 2, 3, 0, 2, 3, 0, 0, 0, 0},
    {0, 0, 2, 2, 0, 2, 0, 0, 2, 2, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 4, 4, 4},
    // group B (software models 13..15)
    {20, 3400, 600, 70, 600, 70, 20, 3400, 600, 70, 600, 70, 20, 3400, 70, 20, 3400, 70, 20, 3400, 350, 20, 20, 20, 20},
    {20000, 20000, 1900, 320, 20000, 1900, 20000, 20000, 1900, 320, 20000, 1900, 20000,
     20000, 320,   20000, 20000, 320, 20000, 20000, 3500, 20000, 60, 60, 60},
    {0, 2, 2, 3, 2, 2, 0, 2, 2, 3, 2, 2, 0, 2, 3, 0, 2, 3, 0, 2, 3, 0, 0, 0, 0},
    {0, 0, 2, 2, 0, 2, 0, 0, 2, 2, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 2, 2, 2},
    // group C (software models 143, 151..154, 168)
    {20, 4000, 500, 80, 500, 80, 20, 4000, 500, 80, 500, 80, 20, 4000, 80, 20, 4000, 80, 20, 4000, 80, 20, 20, 20, 20},
    {20000, 20000, 4000, 500, 20000, 4000, 20000, 20000, 4000, 500, 20000, 4000, 20000,
     20000, 500,   20000, 20000, 500, 20000, 20000, 500, 20000, 70, 70, 70},
    {0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {0, 0, 4, 4, 0, 4, 0, 0, 4, 4, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 4, 0, 4, 4, 4},
    // group D (software models 122, 131)
    {20, 3500, 500, 80, 500, 80, 20, 3500, 500, 80, 500, 80, 20, 3500, 80, 20, 3500, 80, 20, 3500, 80, 20, 20, 20, 20},
    {20000, 20000, 3500, 500, 20000, 500, 20000, 20000, 3500, 500, 20000, 500, 20000,
     20000, 500,   20000, 20000, 500, 20000, 20000, 500, 20000, 80, 80, 80},
    {0, 2, 2, 4, 2, 4, 0, 2, 2, 4, 2, 4, 0, 2, 4, 4, 2, 4, 4, 2, 4, 4, 0, 0, 0},
    {0, 0, 2, 2, 0, 2, 0, 0, 2, 2, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 4, 4, 4},
    // standard group (every other software model)
    {20, 3400, 600, 70, 600, 70, 20, 3400, 600, 70, 600, 70, 20, 3400, 70, 20, 3400, 70, 20, 3400, 70, 20, 30, 30, 30},
    {20000, 20000, 1900, 320, 20000, 1900, 20000, 20000, 1900, 320, 20000, 1900, 20000,
     20000, 320,   20000, 20000, 320, 20000, 20000, 320, 20000, 50, 50, 50},
    {0, 2, 2, 3, 2, 2, 0, 2, 2, 3, 2, 2, 0, 2, 3, 0, 2, 3, 0, 2, 3, 0, 4, 4, 4},
    {0, 0, 2, 2, 0, 2, 0, 0, 2, 2, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 2, 2, 2},
    // filter types: second form (Linkwitz-Riley), first form (Bessel; Butterworth for subwoofers)
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 1, 1},
};

namespace {

// The layouts further down hand out types 25 to 28, so folding to type 0 happens in normal use.
// The rows list 25 values and the remaining columns are zero-filled, so reading them would give a
// 0 Hz corner. Type 0 has order 0 for both filters in every group, which means no filtering.
constexpr int kLastCrossoverType = 24;
constexpr int kStandardGroupRow = 16;
constexpr int kFilterTypeSecondRow = 20;
constexpr int kFilterTypeFirstRow = 21;

bool IsOneOf(std::int32_t v, std::initializer_list<std::int32_t> ids) {
    return std::find(ids.begin(), ids.end(), v) != ids.end();
}
// Shared by the crossover and the routing lookup, so adding a model here changes both its filters
// and its input masks.
bool FixedCrossoverModel(std::int32_t sw) { return sw == 36 || sw == 38; }
bool SmallRoutingModel(std::int32_t sw) { return sw >= 13 && sw <= 15; }

constexpr std::int32_t kOctaveBandFreqs[11] = {20, 40, 80, 160, 315, 630, 1250, 2500, 5000, 10000, 20000};
constexpr std::int32_t k21BandFreqs[21] = {20,  28,   40,   56,   80,   112,  160,  220,   315,   450,  630,
                                           890, 1250, 1800, 2500, 3600, 5000, 7100, 10000, 14000, 20000};

template <std::size_t N>
struct TypeRow {
    std::int32_t n;
    std::int32_t types[N];
};
// The index is the output and the value is its speaker type. A larger layout is not simply a
// longer copy of a smaller one: output 4 is type 22 with six outputs but type 19 with eight.
constexpr std::int32_t kOut6[] = {6, 12, 15, 18, 22, 23};
constexpr std::int32_t kOut8[] = {6, 12, 15, 18, 19, 20, 22, 23};
constexpr std::int32_t kOut10[] = {6, 12, 15, 18, 19, 20, 14, 17, 22, 23};
constexpr std::int32_t kOut12[] = {1, 7, 2, 8, 3, 9, 13, 16, 14, 17, 22, 23};
constexpr std::int32_t kOut16[] = {1, 7, 2, 8, 13, 16, 25, 26, 19, 20, 3, 9, 14, 17, 22, 23};
constexpr std::int32_t kOut32[] = {1, 7, 2, 8, 13, 16, 25, 26, 19, 20, 3, 9, 14, 17, 22, 23,
                                   4, 5, 10, 11, 6, 12, 15, 18, 27, 27, 28, 28, 21, 21, 24, 24};

// N is deduced from the array, so rows of different length share one bounds check. Reset asks for
// all kProfileChannels outputs, more than any row holds, and relies on the 0 for the excess.
template <std::size_t N>
std::int32_t Entry(const std::int32_t (&row)[N], std::int32_t i) {
    return (i >= 0 && static_cast<std::size_t>(i) < N) ? row[i] : 0;
}

// The standard tables: their first six outputs, then 1, 2 repeated up to 32 outputs.
std::int32_t RepeatedTable(const std::int32_t (&head)[6], std::int32_t output) {
    if (output < 0 || output >= 32) return 0;
    if (output < 6) return head[output];
    return (output % 2 == 0) ? 1 : 2;
}
// Routing values are bit masks in which bit i stands for mixer input i. Here 1 is input 0, 2 is
// input 1, and 3 feeds both into the output.
constexpr std::int32_t kRouteStandardHead[6] = {1, 2, 1, 2, 3, 3};
constexpr std::int32_t kRouteLevelHead[6] = {1, 2, 4, 8, 3, 3};
constexpr std::int32_t kRoute36Standard[] = {1, 2, 1, 2, 1, 2, 1, 2};
// The last two entries are sums of three inputs: 21 is 1 + 4 + 16, inputs 0, 2 and 4, and 42 is 2
// + 8 + 32, inputs 1, 3 and 5.
constexpr std::int32_t kRoute36Low[] = {1, 2, 4, 8, 16, 32, 21, 42};
constexpr std::int32_t kRoute36High[] = {1, 2, 4, 8, 1, 2, 4, 8};
constexpr std::int32_t kRoute13Standard[] = {1, 2, 1, 2, 1, 2, 1, 2};
constexpr std::int32_t kRoute13Low[] = {1, 2, 1, 2, 1, 2, 1, 2};
constexpr std::int32_t kRoute13High[] = {1, 2, 4, 8, 1, 2, 1, 2};

}  // namespace

// The lists do not overlap, so the order of the tests does not matter. A returned row r is used as
// r to r + 3, so it must be the first row of a group.
int CrossoverDefaultGroupRow(std::int32_t sw) {
    if (IsOneOf(sw, {42, 43, 44, 45})) return 0;
    if (IsOneOf(sw, {13, 14, 15})) return 4;
    if (IsOneOf(sw, {151, 152, 153, 154, 168, 143})) return 8;
    if (IsOneOf(sw, {122, 131})) return 12;
    if (FixedCrossoverModel(sw)) return -1;
    return kStandardGroupRow;
}

// Type 3 on a standard-group model reads column 3 of rows 16 to 19 and gives a 70 Hz high-pass of
// order 3 and a 320 Hz low-pass of order 2, both Bessel from row 21. Type 22 gives 30 Hz order 4
// and 50 Hz order 2, both Butterworth.
Crossover DefaultCrossoverForType(std::int32_t type) {
    if (type < 0 || type > kLastCrossoverType) type = 0;
    const std::int32_t sw = CurModelCfg().mSwModelID;
    // The filter type is chosen by its own model list, separately from the frequency group, so a
    // new model may need an entry in both places.
    const bool secondForm = IsOneOf(sw, {151, 152, 153, 154, 168, 122, 131});
    const std::int32_t t = gCrossoverDefaults[secondForm ? kFilterTypeSecondRow : kFilterTypeFirstRow][type];
    const int row = CrossoverDefaultGroupRow(sw);
    // Order 0 switches both filters off, yet the model's filter type is still stored in them.
    if (row < 0) return Crossover(20, t, 0, 20000, t, 0);
    return Crossover(gCrossoverDefaults[row][type], t, gCrossoverDefaults[row + 2][type],
                     gCrossoverDefaults[row + 1][type], t, gCrossoverDefaults[row + 3][type]);
}

// The result points to a static table that must not be freed. Its length can exceed count: a count
// of 10 returns the 11-entry table, and 0 or a negative count does too.
const std::int32_t* DefaultBandFreqs(std::int32_t count, std::int32_t* length) {
    if (count <= 11) {
        if (length) *length = 11;
        return kOctaveBandFreqs;
    }
    if (count <= 21) {
        if (length) *length = 21;
        return k21BandFreqs;
    }
    if (length) *length = 31;
    return gThirdOctaveFreqs;
}

void InitEqBands(EqBand* bands, std::int32_t count) {
    if (!bands) return;
    // The clamp keeps i inside both arrays, because each table is at least as long as the counts
    // that select it. A negative count writes nothing.
    const std::int32_t n = std::clamp(count, 0, kEqBandsPerOutput);
    const std::int32_t* freqs = DefaultBandFreqs(count);
    for (std::int32_t i = 0; i < n; ++i) bands[i] = EqBand(0.0f, 5.8f, freqs[i], true, EQ_BAND_PEAKING);
}

std::int32_t OutputTypeDefaults(std::int32_t outChannelCount, std::int32_t output) {
    switch (outChannelCount) {
    case 6: return Entry(kOut6, output);
    case 8: return Entry(kOut8, output);
    case 10: return Entry(kOut10, output);
    case 12: return Entry(kOut12, output);
    case 16: return Entry(kOut16, output);
    case 32: return Entry(kOut32, output);
    default: return 0;
    }
}

std::int32_t DefaultRoutingMask(std::int32_t source, std::int32_t output) {
    // Answered before the model is looked up, so this source has the same values on every model.
    if (source == SOURCE_A2B) return (output >= 0 && output < 32) ? output + 1 : 0;
    if (source < 0 || source >= kInputSources) return 0;
    const std::int32_t sw = CurModelCfg().mSwModelID;
    const bool low = source == SOURCE_LOW_LEVEL;
    const bool high = source == SOURCE_HIGH_LEVEL;
    if (FixedCrossoverModel(sw))
        return Entry(low ? kRoute36Low : high ? kRoute36High : kRoute36Standard, output);
    if (SmallRoutingModel(sw))
        return Entry(low ? kRoute13Low : high ? kRoute13High : kRoute13Standard, output);
    return RepeatedTable((low || high) ? kRouteLevelHead : kRouteStandardHead, output);
}

// The order of the blocks matters: mOutputs must be filled before the crossovers are chosen from
// it, and mInputs before the mixer volumes are derived from it.
void Profile::Reset() {
    const ModelCfg& m = CurModelCfg();
    const std::int32_t outputs = std::clamp(m.mOUT_CHANNEL_NUMBER, 0, kEqOutputs);
    // Bounded by kEqOutputs although mChannels is larger, because the same index also selects a
    // row of mEqBands and an entry of mBandCounts.
    const std::int32_t withMonitors =
        std::clamp(m.mOUT_CHANNEL_NUMBER + m.mOUT_CHANNEL_MONITOR_NUMBER, 0, kEqOutputs);
    const std::int32_t mixInputs = std::clamp(m.mMIXER_MAX_INPUT_CH + m.mSPLIT_CROSS_SOURCE_MIX_CH, 0, kMixInputs);
    const std::int32_t bandSlots = std::clamp(m.mOUTPUT_EQ_NUMBER, 0, kEqBandsPerOutput);

    mDevModelId = -1;
    mDevMcuMainVer = -1;
    mDevMcuSlaveVer = -1;

    mPowerOffDelay = 0;
    mInputThreshold = -60;
    mKtvHowling = 0;
    mKtvMicVol = 60;
    mKtvMusicVol = 60;
    mKtvVoiceChanger = 0;
    mKtvEchoLevel = 0;
    mKtvEchoDelay = 0;
    mKtvReverbLevel = 0;
    mKtvReverbTime = 0;

    for (std::int32_t n = 0; n < outputs; ++n) {
        mCompBypass[n] = 1;
        mCompThreshold[n] = 64.0f;
        mCompRatio[n] = 100.0f;
        mCompAttack[n] = 1000;
        mCompRelease[n] = 30000;
        mCompKnee[n] = 24.0f;
    }

    for (std::int32_t n = 0; n < outputs; ++n) {
        // A channel count without a layout, such as the initial 0, makes every output type 0 and
        // so leaves its crossover off.
        mOutputs[n] = OutputTypeDefaults(mOutChannelCount, n);
        mOutputsBk[n] = mOutputs[n];
    }

    mMainMute = false;
    mCurChannel = 0;
    mLockMode = false;
    mLinkMode = false;
    std::fill(std::begin(mLinkPartner), std::end(mLinkPartner), -1);

    mInputSource = 0;
    mMainVolume = m.mDEFAULT_MAIN_VOLUME;
    mAccDelay = 0;
    mRemOutDelay = 0;
    mAmpOn = 1;
    mRemOut1On = 1;
    mRemOut2On = 1;
    mSpk2Ohm = 1;
    mSpk2Ohm13 = 1;
    mSpk2Ohm21 = 1;
    mNoiseGateOn = 0;
    mSubVolume = 0;
    mSceneNo = 0;

    // One entry per pair of outputs: 12 outputs clear 6 entries, and the limit of 32 outputs gives
    // exactly kBridgePairs.
    for (std::int32_t k = 0; k < outputs / 2; ++k) mBridge[k] = 0;

    for (std::int32_t s = 0; s < kInputSources; ++s)
        for (std::int32_t n = 0; n < kProfileChannels; ++n) mInputs[s][n] = DefaultRoutingMask(s, n);

    // -1 marks an unmapped entry, as 0 would be a valid index. On models without inputs on the
    // second DSP the map is left untouched.
    if (m.mFIRST_IN_CH_RUN_ON_DSP2 > 0)
        for (auto& source : mMonitorMap)
            for (auto& slot : source) std::fill(std::begin(slot), std::end(slot), -1);

    for (std::int32_t s = 0; s < kInputSources; ++s) {
        for (std::int32_t i = 0; i < mixInputs; ++i) {
            for (std::int32_t n = 0; n < outputs; ++n) {
                // There can be 34 mixer inputs but a mask has 32 bits, and shifting by 32 or more
                // is undefined. Inputs 32 and 33 therefore start unrouted, at volume 0.
                const bool routed = i < 32 && (static_cast<std::uint32_t>(mInputs[s][n]) >> i) & 1u;
                std::int32_t volume = 0;
                // Routed inputs start at 100 percent, except that models with the woofer option
                // use mLESS_PERCENT from output mWOOFER_OFFSET upwards.
                if (routed) volume = (m.mUSE_LESS_PERCENT_FOR_WOOFER && n >= m.mWOOFER_OFFSET) ? m.mLESS_PERCENT : 100;
                mInputMixVolume[s][i][n] = volume;
                mMixMatrix2[s][i][n] = 0;
                // This table has no input dimension, so it is written during the first input's
                // pass only.
                if (i == 0) mOutDistort[s][n] = 0;
            }
            mInMixPhase[s][i] = 0;
            mInDistort[s][i] = 0;
            mCsmViceSource[s][i] = kNoViceSource;
            mCsmViceCh[s][i] = 0;
            mCsmViceGain[s][i] = 0;
        }
    }

    std::fill(std::begin(mShowOutChEqualizer), std::end(mShowOutChEqualizer), false);

    for (std::int32_t n = 0; n < withMonitors; ++n) {
        // The Profile's own band count takes precedence, and the model's table serves only when
        // that array is absent.
        const std::int32_t count = mBandCounts ? mBandCounts[n] : m.mOUT_CH_EQ_BANDS[n];
        std::int32_t length = 0;
        const std::int32_t* freqs = DefaultBandFreqs(count, &length);
        // Unlike InitEqBands, this fills every slot the model has, not just the bands in use. With
        // a count of 10 and 31 slots, slot 10 gets 20000 Hz from the 11-entry table and slots 11
        // to 30 get the EqBand defaults at 12500 Hz, so no old values remain in them.
        for (std::int32_t b = 0; b < bandSlots; ++b)
            mEqBands[n][b] = b < length ? EqBand(0.0f, 5.8f, freqs[b], true, EQ_BAND_PEAKING) : EqBand();

        OutputChannel& ch = mChannels[n];
        ch.eqSize = count;
        ch.gain = 0.0f;
        ch.mute = false;
        ch.delay = 0.0f;
        ch.phase = false;
        ch.solo = 0;
        ch.bypass = true;
        ch.compressorOn = true;
        ch.crossover = DefaultCrossoverForType(mOutputs[n]);
    }

    mSoloChannel = -1;
}
