/*
 * Tests how a Profile is copied and assigned, how crossover values are limited, how channels and
 * mixer settings are cleared and copied, how monitor channels are mapped, and how the
 * automatic-switching block is laid out in bytes. Edited() and ExpectEditedValues() work as a pair
 * in the copy tests: one sets values, the other looks for them in the result. The scene text
 * comparison widens that check to what a scene file holds. Many expected numbers depend on the
 * model configuration, so tests that need another model change it through a ScopedModel first.
 */
#include "model/Profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ScrambledProfile.h"
#include "TestModel.h"
#include "model/ProfileFile.h"

namespace {

// ---- copy and assignment -------------------------------------------------------------

// A Profile with a value off its default in members of every kind.
std::unique_ptr<Profile> Edited() {
    // High indices such as source 9 with input 33 and output 33 lie beyond the 14 inputs and 16
    // outputs in use. A copy loop that stops at the counts in use would lose them.
    auto p = std::make_unique<Profile>();
    p->mSpk2Ohm13 = 0;
    p->mSpk2Ohm21 = 0;
    p->mDevFlashVer[3] = 9;
    p->mNoiseGateThreshold = -45.0f;
    p->mChannels[5].gain = -3.5f;
    p->mChannels[5].crossover.SetLpFs(5000);
    p->mEqBands[7][30].gain = 6.0f;
    p->mInputs[9][33] = 77;
    p->mInputMixVolume[9][33][33] = 42;
    p->mMixMatrix2[3][2][1] = 5;
    p->mCsmViceSource[2][13] = 4;
    p->mOutputsBk[31] = 28;
    p->mMonitorMap[9][1][31] = 17;
    p->mLinkGroup[31] = 6;
    p->mKtvTrebleGain = -4;
    p->mCompKnee[31] = 1.5f;
    p->mShowOutChEqualizer[31] = true;
    p->mBandCounts[4] = 21;
    p->mFactoryCustomEqFreqs[19] = 4000;
    p->mFactoryCustomEqGains[19] = -2.0f;
    return p;
}

// Has to match Edited() entry by entry; a value set there but not listed here would go unchecked.
void ExpectEditedValues(const Profile& p) {
    EXPECT_EQ(p.mSpk2Ohm13, 0);
    EXPECT_EQ(p.mSpk2Ohm21, 0);
    EXPECT_EQ(p.mDevFlashVer[3], 9);
    EXPECT_FLOAT_EQ(p.mNoiseGateThreshold, -45.0f);
    EXPECT_FLOAT_EQ(p.mChannels[5].gain, -3.5f);
    EXPECT_EQ(p.mChannels[5].crossover.LpFs(), 5000);
    EXPECT_FLOAT_EQ(p.mEqBands[7][30].gain, 6.0f);
    EXPECT_EQ(p.mInputs[9][33], 77);
    EXPECT_EQ(p.mInputMixVolume[9][33][33], 42);
    EXPECT_EQ(p.mMixMatrix2[3][2][1], 5);
    EXPECT_EQ(p.mCsmViceSource[2][13], 4);
    EXPECT_EQ(p.mOutputsBk[31], 28);
    EXPECT_EQ(p.mMonitorMap[9][1][31], 17);
    EXPECT_EQ(p.mLinkGroup[31], 6);
    EXPECT_EQ(p.mKtvTrebleGain, -4);
    EXPECT_FLOAT_EQ(p.mCompKnee[31], 1.5f);
    EXPECT_TRUE(p.mShowOutChEqualizer[31]);
    EXPECT_EQ(p.mBandCounts[4], 21);
    EXPECT_EQ(p.mFactoryCustomEqFreqs[19], 4000);
    EXPECT_FLOAT_EQ(p.mFactoryCustomEqGains[19], -2.0f);
}

TEST(ProfileCopy, CopyConstructionCarriesEveryKindOfMember) {
    auto src = Edited();
    src->mActiveOutCount = 3;
    src->mRemOutDelay = 7;
    src->SetCustomBandRef(2);
    // Curves() can be called on a new Profile and gives a buffer that can be written to;
    // HasCurves() is true from then on.
    src->Curves().mag[0][0] = 1.0;

    auto copy = std::make_unique<Profile>(*src);
    ExpectEditedValues(*copy);
    // Left at their construction values.
    EXPECT_EQ(copy->mActiveOutCount, 0);
    EXPECT_EQ(copy->mRemOutDelay, 0);
    // A pointer copied as it stands would lead into the bands of the source, so the copy starts
    // without a reference.
    EXPECT_EQ(copy->CustomBands(), nullptr);
    EXPECT_FALSE(copy->HasCurves());
}

// Every member a scene file holds: a member left out of the copy or the assignment shows
// as a difference in the text.
TEST(ProfileCopy, CopyAndAssignmentWriteTheSceneTextOfTheirSource) {
    ProfileFile file;
    auto src = std::make_unique<Profile>();
    Scramble(*src, 5);
    const std::string text = file.SceneText(*src);
    // Guards the test itself: if scrambling did not alter the text, the comparisons below would
    // pass without proving anything.
    ASSERT_NE(text, file.SceneText(*std::make_unique<Profile>()));
    auto copy = std::make_unique<Profile>(*src);
    EXPECT_EQ(file.SceneText(*copy), text);
    auto assigned = std::make_unique<Profile>();
    *assigned = *src;
    EXPECT_EQ(file.SceneText(*assigned), text);
}

// Assignment treats the members that copying leaves out differently from construction: the target
// keeps its own values instead of getting fresh ones. Each of them is therefore given a value that
// differs from the source or from the default.
TEST(ProfileCopy, AssignmentKeepsTheTargetsOwnUncopiedMembers) {
    auto src = Edited();
    src->mActiveOutCount = 3;
    src->mRemOutDelay = 7;
    src->SetCustomBandRef(2);

    auto dst = std::make_unique<Profile>();
    dst->mActiveOutCount = 4;
    dst->mRemOutDelay = 11;
    dst->SetCustomBandRef(5);
    dst->Curves().freq[3][100] = 2.5;
    // Remembers the address, so that the test can tell a kept buffer from a new one with equal
    // content.
    CurveWork* curves = &dst->Curves();

    *dst = *src;
    ExpectEditedValues(*dst);
    EXPECT_EQ(dst->mActiveOutCount, 4);
    EXPECT_EQ(dst->mRemOutDelay, 11);
    // The reference must still lead to the target's own row 5, neither to row 2 nor into the
    // source.
    EXPECT_EQ(dst->CustomBands(), &dst->mEqBands[5][kCustomEqFirstBand]);
    ASSERT_TRUE(dst->HasCurves());
    EXPECT_EQ(&dst->Curves(), curves);
    EXPECT_EQ(dst->Curves().freq[3][100], 2.5);
}

// These tables are held through pointers, so a memberwise copy of the addresses would make two
// Profiles share them. The test compares the addresses, then writes through both copies and looks
// for changes in the original.
TEST(ProfileCopy, OwnedTablesAreIndependentAfterCopyAndAssignment) {
    auto a = std::make_unique<Profile>();
    auto copied = std::make_unique<Profile>(*a);
    auto assigned = std::make_unique<Profile>();
    *assigned = *a;

    for (Profile* p : {copied.get(), assigned.get()}) {
        EXPECT_NE(p->mBandCounts.get(), a->mBandCounts.get());
        EXPECT_NE(p->mFactoryCustomEqFreqs.get(), a->mFactoryCustomEqFreqs.get());
        EXPECT_NE(p->mFactoryCustomEqGains.get(), a->mFactoryCustomEqGains.get());
        p->mBandCounts[0] = 5;
        p->mFactoryCustomEqFreqs[0] = 99;
        p->mFactoryCustomEqGains[0] = 9.0f;
        // The bands are checked alongside the tables, so a write to a copied Profile's band must
        // not reach the original either.
        p->mEqBands[0][0].freq = 1234;
    }
    EXPECT_EQ(a->mBandCounts[0], 31);
    EXPECT_EQ(a->mFactoryCustomEqFreqs[0], 10);
    EXPECT_FLOAT_EQ(a->mFactoryCustomEqGains[0], 0.0f);
    EXPECT_EQ(a->mEqBands[0][0].freq, 20);
}

TEST(ProfileCopy, SelfAssignmentChangesNothing) {
    auto p = Edited();
    // An assignment that released or replaced its tables before reading the source would destroy
    // its own data here. The unchanged address shows that the table was left in place.
    const std::int32_t* table = p->mBandCounts.get();
    Profile& same = *p;
    *p = same;
    ExpectEditedValues(*p);
    EXPECT_EQ(p->mBandCounts.get(), table);
}

// The frequencies are not in ascending order (200 is followed by 130), so the position is what
// ties each one to its gain: index 1 is 13 Hz at 11 dB. Sorting one list alone would break the
// pairs.
TEST(ProfileCopy, FactoryCustomEqTablesAtConstruction) {
    const std::int32_t freqs[] = {10, 13, 16, 17, 19, 21, 24, 27, 30, 33, 100, 150, 200, 130, 180, 230, 280, 1000, 1250, 1600};
    const float gains[] = {0, 11, 12, 1, 6, 8, 5, 4, 4, 3, 3, 3, 3, 3, 3, 2, 3, 0, 0, 0};
    auto p = std::make_unique<Profile>();
    for (int i = 0; i < kCustomEqBands; ++i) {
        EXPECT_EQ(p->mFactoryCustomEqFreqs[i], freqs[i]) << i;
        EXPECT_FLOAT_EQ(p->mFactoryCustomEqGains[i], gains[i]) << i;
    }
}

TEST(ProfileCopy, CustomBandReferencePointsIntoTheLiveBands) {
    auto p = std::make_unique<Profile>();
    EXPECT_EQ(p->CustomBands(), nullptr);
    p->SetCustomBandRef(3);
    EqBand* bands = p->CustomBands();
    ASSERT_NE(bands, nullptr);
    // The custom bands are a window on the row that starts at band 11. The first entry is
    // therefore band 11 and the last, 11 + 20 - 1, is band 30.
    bands[0].gain = 4.0f;
    bands[kCustomEqBands - 1].gain = -4.0f;
    EXPECT_FLOAT_EQ(p->mEqBands[3][11].gain, 4.0f);
    EXPECT_FLOAT_EQ(p->mEqBands[3][30].gain, -4.0f);
    // A channel out of range clears the reference; it does not keep the earlier one to channel 3.
    p->SetCustomBandRef(32);
    EXPECT_EQ(p->CustomBands(), nullptr);
}

// ---- crossover setters ---------------------------------------------------------------

TEST(CrossoverSetters, ClampAndLeaveThePassTypeAlone) {
    // Each case states all eight results, so a setter that also disturbs the other side of the
    // crossover is caught.
    struct Case {
        const char* what;
        // A lambda without captures converts to this plain function pointer.
        void (*apply)(Crossover&);
        std::int32_t hpFs, lpFs, hpSlope, lpSlope, hpType, lpType;
        bool hpBypass, lpBypass;
    };
    // Start: hp 100 Hz type 2 order 4, lp 8000 Hz type 3 order 2, bpType 3.
    const Case cases[] = {
        {"hp 25000 -> top", [](Crossover& c) { c.SetHpFs(25000); }, 20000, 8000, 4, 2, 2, 3, false, false},
        {"hp 20001 -> top", [](Crossover& c) { c.SetHpFs(20001); }, 20000, 8000, 4, 2, 2, 3, false, false},
        {"hp 20000 kept", [](Crossover& c) { c.SetHpFs(20000); }, 20000, 8000, 4, 2, 2, 3, false, false},
        {"hp 10 -> min", [](Crossover& c) { c.SetHpFs(10); }, 20, 8000, 4, 2, 2, 3, false, false},
        {"hp 20 kept", [](Crossover& c) { c.SetHpFs(20); }, 20, 8000, 4, 2, 2, 3, false, false},
        {"lp 25000 -> top", [](Crossover& c) { c.SetLpFs(25000); }, 100, 20000, 4, 2, 2, 3, false, false},
        {"lp -5 -> min", [](Crossover& c) { c.SetLpFs(-5); }, 100, 20, 4, 2, 2, 3, false, false},
        {"lp slope -3", [](Crossover& c) { c.SetLpSlope(-3); }, 100, 8000, 4, 0, 2, 3, false, true},
        {"hp slope 0", [](Crossover& c) { c.SetHpSlope(0); }, 100, 8000, 0, 2, 2, 3, true, false},
        {"hp slope 8", [](Crossover& c) { c.SetHpSlope(8); }, 100, 8000, 8, 2, 2, 3, false, false},
        {"lp type 6", [](Crossover& c) { c.SetLpType(6); }, 100, 8000, 4, 2, 2, 1, false, false},
        {"hp type 0", [](Crossover& c) { c.SetHpType(0); }, 100, 8000, 4, 2, 1, 3, false, false},
        {"hp type 5", [](Crossover& c) { c.SetHpType(5); }, 100, 8000, 4, 2, 5, 3, false, false},
    };
    for (const Case& k : cases) {
        // Built anew for each case, so limits applied by one setter do not carry over to the next.
        Crossover c(100, 2, 4, 8000, 3, 2);
        ASSERT_EQ(c.bpType, 3);
        k.apply(c);
        EXPECT_EQ(c.HpFs(), k.hpFs) << k.what;
        EXPECT_EQ(c.LpFs(), k.lpFs) << k.what;
        EXPECT_EQ(c.HpSlope(), k.hpSlope) << k.what;
        EXPECT_EQ(c.LpSlope(), k.lpSlope) << k.what;
        EXPECT_EQ(c.HpType(), k.hpType) << k.what;
        EXPECT_EQ(c.LpType(), k.lpType) << k.what;
        // Bypass follows the slope: setting 0, or a negative value that is raised to 0, turns it
        // on for that side.
        EXPECT_EQ(c.HpBypass(), k.hpBypass) << k.what;
        EXPECT_EQ(c.LpBypass(), k.lpBypass) << k.what;
        // The setters do not derive the pass type again. It stays 3 even in the cases where a
        // slope of 0 has just bypassed one side.
        EXPECT_EQ(c.bpType, 3) << k.what;
    }
}

// The lower limit comes from the configuration: with the minimum at 10, the value 10 is kept and 9
// is raised to 10.
TEST(CrossoverSetters, FrequencyFloorFollowsTheModel) {
    ScopedModel model([](ModelCfg& m) { m.mEQ_FREQ_MIN = 10; });
    Crossover c;
    c.SetHpFs(10);
    EXPECT_EQ(c.HpFs(), 10);
    c.SetHpFs(9);
    EXPECT_EQ(c.HpFs(), 10);
}

// A slope of 0 means bypass, and the pass type follows from which sides are active: none gives 0,
// high-pass alone 1, low-pass alone 2.
TEST(CrossoverRecords, ConstructorsDeriveBypassAndPassType) {
    const Crossover def;
    EXPECT_EQ(def, Crossover(20, 1, 0, 20000, 1, 0));
    EXPECT_EQ(def.bpType, 0);
    EXPECT_TRUE(def.HpBypass());
    EXPECT_TRUE(def.LpBypass());
    EXPECT_EQ(Crossover(100, 1, 2, 20000, 1, 0).bpType, 1);
    EXPECT_EQ(Crossover(20, 1, 0, 500, 1, 4).bpType, 2);

    const CrossoverFilter plain;  // the record's own default is not bypassed
    EXPECT_EQ(plain.type, 1);
    EXPECT_EQ(plain.slope, 0);
    EXPECT_FALSE(plain.bypass);

    Crossover changed(100, 2, 4, 8000, 3, 2);
    changed.SetDefault();
    EXPECT_EQ(changed, def);

    const OutputChannel ch;
    // This is the record's own default; a Profile sets its channels to false when it is built.
    EXPECT_TRUE(ch.phase);
    EXPECT_EQ(ch.crossover, def);
}

// ---- channel and mixer operations ----------------------------------------------------

TEST(ProfileOps, ChannelBandsBoundsAndBandCount) {
    auto p = std::make_unique<Profile>();
    EXPECT_EQ(p->ChannelBands(-1), nullptr);
    // With 16 outputs and no monitor channels, index 15 is the last valid one.
    EXPECT_EQ(p->ChannelBands(16), nullptr);
    EXPECT_EQ(p->ChannelBands(15), p->mEqBands[15]);
    EXPECT_EQ(p->BandCount(0), 31);
    EXPECT_EQ(p->BandCount(12), 11);
    EXPECT_EQ(p->BandCount(34), 0);
    {
        ScopedModel model([](ModelCfg& m) { m.mSwModelID = 47; });
        // The same Profile now answers 11 where it answered 31, so the model number is consulted
        // at the time of the call.
        EXPECT_EQ(p->BandCount(0), 11);
    }
    {
        ScopedModel model([](ModelCfg& m) {
            m.mOUT_CHANNEL_MONITOR_NUMBER = 2;
            m.mFIRST_IN_CH_RUN_ON_DSP2 = 10;
        });
        // Two monitor channels extend the valid range to 17, and 18 is the first index outside it.
        EXPECT_EQ(p->ChannelBands(17), p->mEqBands[17]);
        EXPECT_EQ(p->ChannelBands(18), nullptr);
    }
}

TEST(ProfileOps, SourceInputCountAndLinkStage) {
    auto p = std::make_unique<Profile>();
    const std::int32_t expected[] = {2, 0, 2, 0, 8, 12, 2, 0, 0, 0};
    for (int s = 0; s < 10; ++s) EXPECT_EQ(p->SourceInputCount(s), expected[s]) << s;
    // A source number outside 0 to 9 counts as having no inputs.
    EXPECT_EQ(p->SourceInputCount(-1), 0);
    EXPECT_EQ(p->SourceInputCount(10), 0);

    // Channels 0 to 11 form one stage and 12 to 15 the other. The border is the one at which this
    // model goes from 31 bands to 11.
    EXPECT_TRUE(p->SameLinkStage(0, 11));
    EXPECT_FALSE(p->SameLinkStage(11, 12));
    EXPECT_TRUE(p->SameLinkStage(12, 15));

    const std::int32_t list[] = {3, 5, 8};
    EXPECT_TRUE(ValueInList(5, list, 3));
    // The value 8 is in the array but past the given length of 2, so it must not be found.
    EXPECT_FALSE(ValueInList(8, list, 2));
    EXPECT_FALSE(ValueInList(3, list, 0));
}

// Clearing and copying work on one output column across all sources. The 55 planted at input 20
// must survive both operations.
TEST(ProfileOps, ClearAndCopyMixConfigTouchOnlyTheInUseMixerInputs) {
    auto p = std::make_unique<Profile>();
    p->mInputMixVolume[4][20][2] = 55;  // beyond the 14 mixer inputs of this model
    p->mMixMatrix2[4][3][2] = 9;
    p->ClearMixConfig(2);
    for (int s = 0; s < kInputSources; ++s) {
        EXPECT_EQ(p->mInputs[s][2], 0);
        for (int i = 0; i < 14; ++i) EXPECT_EQ(p->mInputMixVolume[s][i][2], 0);
    }
    EXPECT_EQ(p->mMixMatrix2[4][3][2], 0);
    EXPECT_EQ(p->mInputMixVolume[4][20][2], 55);
    EXPECT_EQ(p->mInputs[4][3], 8);  // neighbours untouched

    // Input 13 is the last one in use, so a copy loop that ends one step early would miss this
    // value.
    p->mMixMatrix2[5][13][3] = 4;
    // The source channel comes first, the target second.
    p->CopyMixConfig(3, 2);
    for (int s = 0; s < kInputSources; ++s) {
        EXPECT_EQ(p->mInputs[s][2], p->mInputs[s][3]);
        for (int i = 0; i < 14; ++i) EXPECT_EQ(p->mInputMixVolume[s][i][2], p->mInputMixVolume[s][i][3]);
    }
    EXPECT_EQ(p->mMixMatrix2[5][13][2], 4);
    EXPECT_EQ(p->mInputMixVolume[4][20][2], 55);
    p->ClearMixConfig(34);  // out of range: nothing happens
}

TEST(ProfileOps, CopyOutConfigCopiesUpToTheTargetsBandsAndClampsTheCrossover) {
    auto p = std::make_unique<Profile>();
    // Gives each band its own gain and frequency, so a band copied to the wrong place does not
    // compare equal.
    for (int b = 0; b < kEqBandsPerOutput; ++b) p->mEqBands[0][b] = EqBand(1.0f + b, 2.0f, 100 + b, false, 1);
    OutputChannel& from = p->mChannels[0];
    // Assigning the record directly avoids the limits of the setters, which leaves it to the copy
    // to apply them: 10 Hz becomes 20, type 7 becomes 1 and slope -2 becomes 0.
    from.crossover.hp = CrossoverFilter(10, 7, -2);  // out of range, written directly
    from.crossover.lp = CrossoverFilter(30000, 2, 3);
    from.bypass = false;
    from.gain = -6.0f;
    from.delay = 2.0f;
    from.mute = true;
    OutputChannel& to = p->mChannels[12];
    const std::int32_t bpBefore = to.crossover.bpType;

    p->CopyOutConfig(0, 12, true);
    // The target uses 11 bands and the source 31, so only the first 11 are copied. The next one
    // must still be a default band.
    for (int b = 0; b < 11; ++b) EXPECT_EQ(p->mEqBands[12][b], p->mEqBands[0][b]) << b;
    EXPECT_EQ(p->mEqBands[12][11], EqBand());
    EXPECT_EQ(to.crossover.hp, CrossoverFilter(20, 1, 0));
    EXPECT_EQ(to.crossover.lp, CrossoverFilter(20000, 2, 3));
    // The filters are copied but the pass type of the target stays as it was.
    EXPECT_EQ(to.crossover.bpType, bpBefore);
    EXPECT_FALSE(to.bypass);
    // This model links gain and delay with a delta: neither is copied; mute never is.
    EXPECT_FLOAT_EQ(to.gain, 0.0f);
    EXPECT_FLOAT_EQ(to.delay, 0.0f);
    EXPECT_FALSE(to.mute);
    EXPECT_EQ(to.eqSize, 11);

    ScopedModel model([](ModelCfg& m) {
        m.mLINK_CH_VOL_WITH_DELTA = false;
        m.mLINK_CH_DELAY_WITH_DELTA = false;
    });
    // With delta linking off, gain is copied in any case, but delay only when the last argument is
    // true.
    p->CopyOutConfig(0, 12, false);
    EXPECT_FLOAT_EQ(to.gain, -6.0f);
    EXPECT_FLOAT_EQ(to.delay, 0.0f);
    p->CopyOutConfig(0, 12, true);
    EXPECT_FLOAT_EQ(to.delay, 2.0f);

    // A band count from outside the model never runs past the row.
    p->mChannels[1].eqSize = 40;
    p->CopyOutConfig(0, 1, true);
    EXPECT_EQ(p->mEqBands[1][30], p->mEqBands[0][30]);
}

// ---- monitor map ---------------------------------------------------------------------

TEST(ProfileMonitorMap, WithoutASecondDspEverythingIsNone) {
    auto p = std::make_unique<Profile>();
    EXPECT_EQ(p->MixInputIndex(5), -1);
    // A planted value shows whether either mapping call writes to the map when there is no second
    // DSP.
    p->mMonitorMap[0][0][0] = 3;
    p->mix2monitorChIdx(4, 10, 0);
    p->mix2monitorChIdxs();
    EXPECT_EQ(p->mMonitorMap[0][0][0], 3);
    // Starts at -1 and ends at 16 so that the indices just outside the range are read as well.
    for (int slot = -1; slot < 3; ++slot)
        for (int out = -1; out <= 16; ++out) EXPECT_EQ(p->GetMonitorMappedChannel(slot, out), -1);
}

// Shared set-up for the tests that need a second DSP. For these tests a monitor channel is 16 plus
// the distance of the input from input 10, and that same distance selects the row of the map.
class SecondDsp : public ::testing::Test {
protected:
    // Inputs 10 and 11 run on the second DSP and come back as monitor channels 16, 17.
    ScopedModel model{[](ModelCfg& m) {
        m.mFIRST_IN_CH_RUN_ON_DSP2 = 10;
        m.mOUT_CHANNEL_MONITOR_NUMBER = 2;
        m.mMAX_INPUT_CHANNEL_NUMBER = 14;
    }};
    // Must stay declared after the model. Members are initialized in the order of their
    // declaration, and the Profile reads the configuration while it is built.
    std::unique_ptr<Profile> p = std::make_unique<Profile>();
};

TEST_F(SecondDsp, ResetClearsTheMapAndSetsUpTheMonitorChannels) {
    for (const auto& source : p->mMonitorMap)
        for (const auto& slot : source)
            for (std::int32_t v : slot) ASSERT_EQ(v, -1);
    // Monitor channels get a full band row and the bypass flag, just as the outputs do.
    EXPECT_EQ(p->mChannels[17].eqSize, 31);
    EXPECT_TRUE(p->mChannels[17].bypass);
}

TEST_F(SecondDsp, MixInputIndex) {
    EXPECT_EQ(p->MixInputIndex(9), -1);
    EXPECT_EQ(p->MixInputIndex(10), 16);
    // The index is computed for inputs 10 to 13, even though the model has only two monitor
    // channels: 16 + (13 - 10) = 19. Input 14 is past the input limit and gives -1.
    EXPECT_EQ(p->MixInputIndex(13), 19);
    EXPECT_EQ(p->MixInputIndex(14), -1);
}

// An input has at most one output per source, so mapping input 11 again, now to output 5, must
// remove its entry at output 3.
TEST_F(SecondDsp, SingleMappingReplacesItsRowAndIgnoresAThirdInput) {
    p->mix2monitorChIdx(4, 11, 3);
    p->mix2monitorChIdx(4, 11, 5);
    EXPECT_EQ(p->mMonitorMap[4][1][3], -1);
    EXPECT_EQ(p->mMonitorMap[4][1][5], 17);
    // The lookup takes no source argument; it uses the Profile's current input source.
    p->mInputSource = 4;
    EXPECT_EQ(p->GetMonitorMappedChannel(1, 5), 17);
    EXPECT_EQ(p->GetMonitorMappedChannel(2, 5), -1);
    EXPECT_EQ(p->GetMonitorMappedChannel(1, 16), -1);

    // Copy construction carries the map, so this snapshot can show that the two rejected calls
    // changed no entry.
    Profile before(*p);
    p->mix2monitorChIdx(4, 12, 0);  // first + 2: the map has two rows
    p->mix2monitorChIdx(10, 10, 0);  // no such source
    EXPECT_EQ(std::memcmp(p->mMonitorMap, before.mMonitorMap, sizeof p->mMonitorMap), 0);

    p->mInputSource = 10;  // out of range: none, never a read past the map
    EXPECT_EQ(p->GetMonitorMappedChannel(1, 5), -1);
}

TEST_F(SecondDsp, RebuildMapsTheFirstRoutedOutputOfLevelSourcesOnly) {
    // Input 10 is routed to outputs 7 and 3, set in that order. The lowest output index has to
    // win, not the first one set.
    p->mInputs[4][7] |= 1 << 10;
    p->mInputs[4][3] |= 1 << 10;
    p->mInputs[5][9] |= 1 << 11;
    // Source 0 is not a level source, so this routing must leave no entry.
    p->mInputs[0][1] |= 1 << 10;
    // A stale entry under a source that is never mapped. The rebuild has to clear the whole map
    // first, or it would stay.
    p->mMonitorMap[2][0][0] = 5;
    p->mix2monitorChIdxs();
    EXPECT_EQ(p->mMonitorMap[4][0][3], 16);
    EXPECT_EQ(p->mMonitorMap[4][0][7], -1);
    EXPECT_EQ(p->mMonitorMap[5][1][9], 17);
    EXPECT_EQ(p->mMonitorMap[0][0][1], -1);
    EXPECT_EQ(p->mMonitorMap[2][0][0], -1);
}

// ---- cross-source automatic-switching block ------------------------------------------

TEST(CsAutoBlockLayout, DefaultsAndBytesAsSent) {
    // Holds only if the compiler adds no padding to the structure.
    static_assert(sizeof(CsAutoBlock) == CsAutoBlock::kSize);
    CsAutoBlock b;
    b.SetDefaults();
    b.scene = 3;
    // Changes one of the later levels, so the test can find its offset: four bytes each from byte
    // 12 on puts level 8 at 12 + 8 * 4 = 44.
    b.levels[8] = 0.5f;
    std::uint8_t bytes[CsAutoBlock::kSize] = {};
    b.ToBytes(bytes);
    EXPECT_EQ(bytes[0], 3);
    // Bytes 1 to 11 hold single-byte settings that default to 1; the levels begin right after
    // them.
    for (int i = 1; i <= 11; ++i) EXPECT_EQ(bytes[i], 1) << i;
    const std::uint8_t one[4] = {0x00, 0x00, 0x80, 0x3F};  // 1.0f little-endian
    EXPECT_EQ(std::memcmp(bytes + 12, one, 4), 0);
    const std::uint8_t half[4] = {0x00, 0x00, 0x00, 0x3F};
    EXPECT_EQ(std::memcmp(bytes + 44, half, 4), 0);
    EXPECT_EQ(bytes[48], 0);
    EXPECT_EQ(bytes[49], 5);
    EXPECT_EQ(bytes[50], 5);
    EXPECT_EQ(bytes[51], 5);
}

}  // namespace
