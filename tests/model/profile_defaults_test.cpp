/*
 * Pins down the values a new or reset Profile holds, together with the tables they come from.
 * Expected values are mostly written out as literals, so a changed table shows up here instead of
 * being compared with itself. Tests for other models change the configuration through a
 * ScopedModel before they build the Profile, because the defaults are taken from the configuration
 * during construction. The reset tests separate the members that survive Reset() from those it
 * restores.
 */
#include "model/ProfileDefaults.h"

#include <gtest/gtest.h>

#include <memory>

#include "TestModel.h"
#include "frame/Constants.h"

namespace {

// ---- the default Profile of this build's model ---------------------------------------

struct ChannelRow {
    // Speaker type code of the output and the number of equalizer bands it uses.
    std::int32_t type, bands;
    // Corner frequencies are in Hz and a slope of 0 means that side is bypassed. One filterType
    // serves both sides. bpType is 0 for no filter, 1 for high-pass only, 2 for low-pass only and
    // 3 for both.
    std::int32_t hpFs, hpSlope, lpFs, lpSlope, filterType, bpType;
    // Bit masks of mixer inputs: bit i set sends input i to this output, so 3 means inputs 0 and
    // 1.
    std::int32_t routeStandard, routeLevel;
};

// Outputs 1..16: speaker type, band count, the standard-group crossover of that type, and
// the routing masks of the standard and low/high-level tables.
constexpr ChannelRow kDefaultChannels[16] = {
    {1, 31, 3400, 2, 20000, 0, 3, 1, 1, 1},  {7, 31, 3400, 2, 20000, 0, 3, 1, 2, 2},
    {2, 31, 600, 2, 1900, 2, 3, 3, 1, 4},    {8, 31, 600, 2, 1900, 2, 3, 3, 2, 8},
    {13, 31, 3400, 2, 20000, 0, 3, 1, 3, 3}, {16, 31, 3400, 2, 20000, 0, 3, 1, 3, 3},
    {25, 31, 20, 0, 20000, 0, 3, 0, 1, 1},   {26, 31, 20, 0, 20000, 0, 3, 0, 2, 2},
    {19, 31, 3400, 2, 20000, 0, 3, 1, 1, 1}, {20, 31, 70, 3, 320, 2, 3, 3, 2, 2},
    {3, 31, 70, 3, 320, 2, 3, 3, 1, 1},      {9, 31, 70, 3, 320, 2, 3, 3, 2, 2},
    {14, 11, 70, 3, 320, 2, 3, 3, 1, 1},     {17, 11, 70, 3, 320, 2, 3, 3, 2, 2},
    {22, 11, 30, 4, 50, 2, 1, 3, 1, 1},      {23, 11, 30, 4, 50, 2, 1, 3, 2, 2},
};

TEST(DefaultProfile, PerChannelValuesOfThisModel) {
    auto p = std::make_unique<Profile>();
    EXPECT_EQ(p->mOutChannelCount, 16);
    for (int n = 0; n < 16; ++n) {
        const ChannelRow& r = kDefaultChannels[n];
        const OutputChannel& ch = p->mChannels[n];
        SCOPED_TRACE(n);
        EXPECT_EQ(p->mOutputs[n], r.type);
        // The backup copy of the output type starts equal to the type in use.
        EXPECT_EQ(p->mOutputsBk[n], r.type);
        EXPECT_EQ(ch.eqSize, r.bands);
        EXPECT_EQ(ch.crossover, Crossover(r.hpFs, r.filterType, r.hpSlope, r.lpFs, r.filterType, r.lpSlope));
        // The Crossover constructor derives bpType by itself, so an expected object built the same
        // way could not reveal a wrong derivation. The literal column can.
        EXPECT_EQ(ch.crossover.bpType, r.bpType);
        // Sources 4 and 5 are the low-level and high-level inputs and source 9 is A2B; the
        // remaining seven share the standard mask.
        for (int s : {0, 1, 2, 3, 6, 7, 8}) EXPECT_EQ(p->mInputs[s][n], r.routeStandard) << s;
        EXPECT_EQ(p->mInputs[4][n], r.routeLevel);
        EXPECT_EQ(p->mInputs[5][n], r.routeLevel);
        // The output number itself serves as the mask here. Output 5 (n = 4) holds 5, binary 101,
        // and so takes inputs 0 and 2.
        EXPECT_EQ(p->mInputs[9][n], n + 1);
        // 31-band outputs take the third-octave table, 11-band ones the octaves, then 12500.
        const EqBand* bands = p->ChannelBands(n);
        ASSERT_NE(bands, nullptr);
        // Index 2 tells the two tables apart, index 10 is the last band an 11-band output uses,
        // and 11 and 30 are the ends of its spare slots.
        EXPECT_EQ(bands[2].freq, r.bands == 31 ? 31 : 80);
        EXPECT_EQ(bands[10].freq, r.bands == 31 ? 200 : 20000);
        EXPECT_EQ(bands[11].freq, r.bands == 31 ? 250 : 12500);
        EXPECT_EQ(bands[30].freq, r.bands == 31 ? 20000 : 12500);
    }
}

TEST(DefaultProfile, ValuesSharedByEveryChannel) {
    auto p = std::make_unique<Profile>();
    for (int n = 0; n < 16; ++n) {
        const OutputChannel& ch = p->mChannels[n];
        EXPECT_FLOAT_EQ(ch.gain, 0.0f);
        EXPECT_FALSE(ch.mute);
        EXPECT_FLOAT_EQ(ch.delay, 0.0f);
        // A bare OutputChannel starts with phase true, so the Profile has to set this value
        // itself.
        EXPECT_FALSE(ch.phase);
        EXPECT_EQ(ch.solo, 0);
        EXPECT_TRUE(ch.bypass);
        EXPECT_TRUE(ch.compressorOn);
        // Runs over the whole row, so the spare slots of 11-band outputs must hold the same gain,
        // Q and type as the bands in use.
        for (int b = 0; b < kEqBandsPerOutput; ++b) {
            const EqBand& band = p->mEqBands[n][b];
            EXPECT_FLOAT_EQ(band.gain, 0.0f);
            EXPECT_FLOAT_EQ(band.Q, 5.8f);
            EXPECT_TRUE(band.enable);
            EXPECT_EQ(band.type, EQ_BAND_PEAKING);
        }
        EXPECT_EQ(p->mCompBypass[n], 1);
        EXPECT_FLOAT_EQ(p->mCompThreshold[n], 64.0f);
        EXPECT_FLOAT_EQ(p->mCompRatio[n], 100.0f);
        EXPECT_EQ(p->mCompAttack[n], 1000);
        EXPECT_EQ(p->mCompRelease[n], 30000);
        EXPECT_FLOAT_EQ(p->mCompKnee[n], 24.0f);
        // Zero is a valid channel index, so "no partner" has to be -1. The solo channel below
        // follows the same rule.
        EXPECT_EQ(p->mLinkPartner[n], -1);
    }
    for (int k = 0; k < 8; ++k) EXPECT_EQ(p->mBridge[k], 0);
    EXPECT_EQ(p->mDevModelId, -1);
    EXPECT_EQ(p->mDevMcuMainVer, -1);
    EXPECT_EQ(p->mDevMcuSlaveVer, -1);
    // Read from the configuration rather than written as a number, because the start volume
    // belongs to the model.
    EXPECT_EQ(p->mMainVolume, gModelCfg[0].mDEFAULT_MAIN_VOLUME);
    EXPECT_EQ(p->mAmpOn, 1);
    EXPECT_EQ(p->mSpk2Ohm21, 1);
    EXPECT_EQ(p->mInputThreshold, -60);
    EXPECT_EQ(p->mKtvMicVol, 60);
    EXPECT_EQ(p->mKtvMusicVol, 60);
    EXPECT_EQ(p->mSoloChannel, -1);
    EXPECT_FLOAT_EQ(p->mNoiseGateThreshold, -30.0f);
}

// The mix volumes repeat the routing masks in another form, and the two must agree after
// construction: a routed input starts at 100, an unrouted one at 0.
TEST(DefaultProfile, MixVolumesFollowTheRouting) {
    auto p = std::make_unique<Profile>();
    for (int s = 0; s < kInputSources; ++s)
        for (int i = 0; i < 14; ++i) {
            for (int n = 0; n < 16; ++n) {
                // For source 4 and output 4 (n = 3) the mask is 8, so only i = 3 gives true.
                const bool routed = (p->mInputs[s][n] >> i) & 1;
                ASSERT_EQ(p->mInputMixVolume[s][i][n], routed ? 100 : 0) << s << " " << i << " " << n;
                ASSERT_EQ(p->mMixMatrix2[s][i][n], 0);
            }
            EXPECT_EQ(p->mCsmViceSource[s][i], kNoViceSource);
            EXPECT_EQ(p->mInMixPhase[s][i], 0);
        }
    // Spot values: A2B output 3 takes inputs 0 and 1; the level sources route input 2 to output 3.
    EXPECT_EQ(p->mInputMixVolume[9][1][2], 100);
    EXPECT_EQ(p->mInputMixVolume[4][2][2], 100);
    EXPECT_EQ(p->mInputMixVolume[0][2][2], 0);
}

// ---- resets --------------------------------------------------------------------------

TEST(ProfileReset, KeepsTheMembersResetLeavesAndRestoresTheRest) {
    auto p = std::make_unique<Profile>();
    p->mNoiseGateThreshold = -45.0f;
    p->mNoiseGateDrcGain = 3.0f;
    p->mKtvBassGain = 5;
    p->mKtvTrebleGain = -2;
    p->mLinkGroup[2] = 4;
    p->mDelayLinkGroup[3] = 1;
    p->mDevFlashVer[1] = 7;
    p->mActiveOutCount = 2;
    p->mAutoEffectOn = 1;
    // This count survives the reset and also steers it: the band layout checked at the end is
    // rebuilt from 21, not from the model's 31.
    p->mBandCounts[0] = 21;
    p->SetCustomBandRef(1);
    p->Curves().mag[0][0] = 3.0;
    p->mMainVolume = -20;
    p->mRemOutDelay = 9;
    p->mChannels[0].gain = -7.0f;
    p->mEqBands[0][0].gain = 5.0f;
    p->mInputMixVolume[0][0][0] = 10;
    p->mCurChannel = 5;
    p->mShowOutChEqualizer[0] = true;

    // The assertions up to the curve value cover what must survive; those after it cover what must
    // return to the defaults.
    p->Reset();
    EXPECT_FLOAT_EQ(p->mNoiseGateThreshold, -45.0f);
    EXPECT_FLOAT_EQ(p->mNoiseGateDrcGain, 3.0f);
    EXPECT_EQ(p->mKtvBassGain, 5);
    EXPECT_EQ(p->mKtvTrebleGain, -2);
    EXPECT_EQ(p->mLinkGroup[2], 4);
    EXPECT_EQ(p->mDelayLinkGroup[3], 1);
    EXPECT_EQ(p->mDevFlashVer[1], 7);
    EXPECT_EQ(p->mActiveOutCount, 2);
    EXPECT_EQ(p->mAutoEffectOn, 1);
    // The reference still leads to row 1, because Reset() rewrites the bands in place and does not
    // move them.
    EXPECT_EQ(p->CustomBands(), &p->mEqBands[1][11]);
    ASSERT_TRUE(p->HasCurves());
    EXPECT_EQ(p->Curves().mag[0][0], 3.0);

    EXPECT_EQ(p->mMainVolume, 0);
    EXPECT_EQ(p->mRemOutDelay, 0);
    EXPECT_FLOAT_EQ(p->mChannels[0].gain, 0.0f);
    EXPECT_FLOAT_EQ(p->mEqBands[0][0].gain, 0.0f);
    // Output 1 takes input 0 under source 0 (mask 1), so the volume goes back to 100 and not to 0.
    EXPECT_EQ(p->mInputMixVolume[0][0][0], 100);
    EXPECT_EQ(p->mCurChannel, 0);
    EXPECT_FALSE(p->mShowOutChEqualizer[0]);
    // The band layout follows the Profile's own band counts.
    EXPECT_EQ(p->mChannels[0].eqSize, 21);
    EXPECT_EQ(p->mEqBands[0][1].freq, 28);
    EXPECT_EQ(p->mEqBands[0][21].freq, 12500);
}

// Output types are looked up by channel count. A count without a row must give empty outputs with
// an open crossover from 20 to 20000 Hz, not values left from the earlier layout.
TEST(ProfileReset, OutputTypesFollowTheLayoutCount) {
    auto p = std::make_unique<Profile>();
    p->mOutChannelCount = 7;  // no row: every output empty
    p->Reset();
    for (int n = 0; n < 16; ++n) {
        EXPECT_EQ(p->mOutputs[n], 0) << n;
        EXPECT_EQ(p->mChannels[n].crossover, Crossover(20, 3, 0, 20000, 3, 0)) << n;
    }

    p->SetChannelCount(true);
    // The ten elements not listed are zero, so the loop also checks that the outputs after the
    // sixth are empty.
    const std::int32_t six[16] = {6, 12, 15, 18, 22, 23};
    for (int n = 0; n < 16; ++n) EXPECT_EQ(p->mOutputs[n], six[n]) << n;
    // The types change without a separate call to Reset(). Index 7 is the last output of the
    // eight-channel layout and index 8 the first empty one.
    p->SetChannelCount(false);
    EXPECT_EQ(p->mOutChannelCount, 8);
    EXPECT_EQ(p->mOutputs[7], 23);
    EXPECT_EQ(p->mOutputs[8], 0);
}

TEST(ProfileReset, WooferOutputsTakeTheLowerPercent) {
    ScopedModel model([](ModelCfg& m) {
        m.mUSE_LESS_PERCENT_FOR_WOOFER = true;
        m.mLESS_PERCENT = 80;
        m.mWOOFER_OFFSET = 4;
    });
    // Must come after the model change, since the volumes are worked out during construction.
    auto p = std::make_unique<Profile>();
    // Source 0 routes input 0 to outputs 1, 3, 5, 6, 7, ...
    EXPECT_EQ(p->mInputMixVolume[0][0][0], 100);
    EXPECT_EQ(p->mInputMixVolume[0][0][2], 100);
    // The offset of 4 is a zero-based output index: n = 0 and 2 stay at 100, while n = 4 and 6
    // drop to 80.
    EXPECT_EQ(p->mInputMixVolume[0][0][4], 80);
    EXPECT_EQ(p->mInputMixVolume[0][0][6], 80);
    // The lower percentage replaces only the volume of a routed input. This output has mask 2, so
    // input 0 stays at 0.
    EXPECT_EQ(p->mInputMixVolume[0][0][1], 0);
}

// ---- one other model group -----------------------------------------------------------

TEST(OtherModelGroup, SmallRoutingModelsTakeGroupBAndTheirOwnTables) {
    ScopedModel model([](ModelCfg& m) {
        m.mSwModelID = 14;
        m.mOUT_CHANNEL_NUMBER = 8;
        for (int n = 0; n < 32; ++n) m.mOUT_CH_EQ_BANDS[n] = n < 4 ? 21 : 11;
    });
    auto p = std::make_unique<Profile>();
    EXPECT_EQ(p->mOutChannelCount, 8);
    const std::int32_t types[8] = {6, 12, 15, 18, 19, 20, 22, 23};
    const std::int32_t standard[8] = {1, 2, 1, 2, 1, 2, 1, 2};
    // High-level inputs feed the first four outputs one to one, then fall back to the alternating
    // pair.
    const std::int32_t high[8] = {1, 2, 4, 8, 1, 2, 1, 2};
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(p->mOutputs[n], types[n]);
        // Checks only that the Profile uses the lookup for its type; the literal crossovers
        // further down check the lookup's own values.
        EXPECT_EQ(p->mChannels[n].crossover, DefaultCrossoverForType(types[n]));
        EXPECT_EQ(p->mInputs[0][n], standard[n]);
        EXPECT_EQ(p->mInputs[4][n], standard[n]);
        EXPECT_EQ(p->mInputs[5][n], high[n]);
        EXPECT_EQ(p->mChannels[n].eqSize, n < 4 ? 21 : 11);
    }
    // The routing table covers eight outputs, and the rest of the row must be silent.
    for (int n = 8; n < kProfileChannels; ++n) EXPECT_EQ(p->mInputs[0][n], 0) << n;
    EXPECT_EQ(p->mInputs[9][20], 21);  // A2B keeps its own table
    // Group B: left subwoofer low-pass at 60 Hz, order 2; centre woofer as group A.
    EXPECT_EQ(p->mChannels[6].crossover, Crossover(20, 1, 0, 60, 1, 2));
    EXPECT_EQ(p->mChannels[5].crossover, Crossover(350, 3, 3, 3500, 3, 2));
    // Band 20 is the last of a 21-band row, and 28 Hz as second band is what sets this table apart
    // from the other two.
    EXPECT_EQ(p->mEqBands[0][20].freq, 20000);
    EXPECT_EQ(p->mEqBands[0][1].freq, 28);
}

// The same speaker type may have different corners in different models: type 22 gives 30 to 50 Hz
// for 161, up to 55 Hz for 45 and a fully open band for 38. Types without a filter, including -1,
// give 20 to 20000 Hz with both slopes 0, yet the filter type still differs by model.
TEST(OtherModelGroup, CrossoverDefaultsPerGroup) {
    struct Case {
        std::int32_t sw, type;
        Crossover expected;
    };
    const Case cases[] = {
        {161, 1, Crossover(3400, 3, 2, 20000, 3, 0)},
        {161, 22, Crossover(30, 1, 4, 50, 1, 2)},
        {161, 25, Crossover(20, 3, 0, 20000, 3, 0)},
        {161, -1, Crossover(20, 3, 0, 20000, 3, 0)},
        {42, 20, Crossover(350, 3, 3, 3500, 3, 2)},
        {45, 22, Crossover(20, 1, 0, 55, 1, 4)},
        {13, 24, Crossover(20, 1, 0, 60, 1, 2)},
        {151, 2, Crossover(500, 2, 4, 4000, 2, 4)},
        {143, 2, Crossover(500, 3, 4, 4000, 3, 4)},  // group C rows, first-form types
        {168, 0, Crossover(20, 2, 0, 20000, 2, 0)},
        {122, 15, Crossover(20, 2, 4, 20000, 2, 0)},
        {131, 5, Crossover(80, 2, 4, 500, 2, 2)},
        {36, 3, Crossover(20, 3, 0, 20000, 3, 0)},
        {38, 22, Crossover(20, 1, 0, 20000, 1, 0)},
    };
    for (const Case& k : cases) {
        // Created anew in each round, so that one case's model number is in force during its own
        // lookup.
        ScopedModel model([&](ModelCfg& m) { m.mSwModelID = k.sw; });
        const Crossover got = DefaultCrossoverForType(k.type);
        EXPECT_EQ(got, k.expected) << "sw " << k.sw << " type " << k.type;
        EXPECT_EQ(got.bpType, k.expected.bpType) << "sw " << k.sw << " type " << k.type;
    }
}

TEST(OtherModelGroup, FixedModelsRouting) {
    ScopedModel model([](ModelCfg& m) { m.mSwModelID = 38; });
    // The last two masks gather several inputs: 21 is binary 10101, inputs 0, 2 and 4, and 42 is
    // 101010, inputs 1, 3 and 5.
    const std::int32_t low[] = {1, 2, 4, 8, 16, 32, 21, 42};
    const std::int32_t high[] = {1, 2, 4, 8, 1, 2, 4, 8};
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(DefaultRoutingMask(4, n), low[n]) << n;
        EXPECT_EQ(DefaultRoutingMask(5, n), high[n]) << n;
        EXPECT_EQ(DefaultRoutingMask(7, n), n % 2 ? 2 : 1) << n;
    }
    // The table for source 4 ends after eight outputs, while the one for source 9 reaches index
    // 31. Past either end the mask is 0.
    EXPECT_EQ(DefaultRoutingMask(4, 8), 0);
    EXPECT_EQ(DefaultRoutingMask(9, 31), 32);
    EXPECT_EQ(DefaultRoutingMask(9, 32), 0);
}

// ---- tables --------------------------------------------------------------------------

TEST(DefaultTables, BandFrequencyTableByCount) {
    struct Case {
        std::int32_t count, length, second;
    };
    // A count between two tables takes the longer one, so 12 gets 21 entries and 22 gets 31.
    // Values below 11, even -1, get the shortest table.
    const Case cases[] = {{-1, 11, 40}, {1, 11, 40}, {11, 11, 40}, {12, 21, 28}, {21, 21, 28}, {22, 31, 25}, {31, 31, 25}};
    for (const Case& k : cases) {
        std::int32_t length = 0;
        const std::int32_t* t = DefaultBandFreqs(k.count, &length);
        EXPECT_EQ(length, k.length) << k.count;
        EXPECT_EQ(t[0], 20) << k.count;
        EXPECT_EQ(t[1], k.second) << k.count;
        EXPECT_EQ(t[length - 1], 20000) << k.count;
    }
    // The length pointer may be left out.
    EXPECT_EQ(DefaultBandFreqs(31), gThirdOctaveFreqs);
}

TEST(DefaultTables, InitEqBandsSetsOnlyTheCountedBands) {
    EqBand bands[kEqBandsPerOutput];
    // Fills the row with values that differ from the defaults in every field, so that an untouched
    // band can be told from one that was set.
    for (EqBand& b : bands) b = EqBand(3.0f, 1.0f, 99, false, EQ_BAND_ALLPASS);
    InitEqBands(bands, 21);
    EXPECT_EQ(bands[0], EqBand(0.0f, 5.8f, 20, true, EQ_BAND_PEAKING));
    EXPECT_EQ(bands[20], EqBand(0.0f, 5.8f, 20000, true, EQ_BAND_PEAKING));
    // The first band past the count must still hold the filler.
    EXPECT_EQ(bands[21], EqBand(3.0f, 1.0f, 99, false, EQ_BAND_ALLPASS));
    InitEqBands(bands, 40);  // never past the row
    EXPECT_EQ(bands[30].freq, 20000);
}

// The arguments are the channel count and a zero-based output index. A negative index, an index
// past the row and a count without a row all give 0, the empty output.
TEST(DefaultTables, OutputTypeRows) {
    EXPECT_EQ(OutputTypeDefaults(12, 0), 1);
    EXPECT_EQ(OutputTypeDefaults(12, 11), 23);
    EXPECT_EQ(OutputTypeDefaults(12, 12), 0);
    EXPECT_EQ(OutputTypeDefaults(10, 6), 14);
    EXPECT_EQ(OutputTypeDefaults(32, 24), 27);
    EXPECT_EQ(OutputTypeDefaults(32, 31), 24);
    EXPECT_EQ(OutputTypeDefaults(32, 32), 0);
    EXPECT_EQ(OutputTypeDefaults(7, 0), 0);
    EXPECT_EQ(OutputTypeDefaults(16, -1), 0);
}

}  // namespace
