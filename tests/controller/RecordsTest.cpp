// Applying single read-back records, and the controller's set-up, without a device.
#include <gtest/gtest.h>

#include <cmath>

#include "HostWindow.h"
#include "frame/ModelCfg.h"
#include "kit/Language.h"
#include "kit/controls/Button.h"
#include "kit/controls/Slider.h"
#include "link/ReplyRecords.h"
#include "model/SpeakerType.h"

namespace ctltest {
namespace {

// Hands single records to the EqualizerManager of an open host window, as if a device had just
// answered, and checks the profile fields and controls they change. Each test starts with a fresh
// host; the helpers wrap a record in a payload and pass it straight to the manager's callback, so
// no link or worker takes part. Scene names and the scene mask go through a second callback of
// their own. Tests that swap the model table must hand back an empty one before they end.
class RecordsTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        OpenHost();
    }
    EqualizerManager& M() { return *host->mgr; }
    template <class T>
    void Dsp(std::uint32_t id, const T& record) {
        auto payload = platform::MakePayload(record);
        M().ReadDspValueCallback(id, payload.get());
    }
    void DspValue(std::uint32_t id, std::intptr_t v) { Dsp(id, LParamValue{v}); }
};

TEST_F(RecordsTest, SourceIdsMapToSources) {
    // From 81 on the source is the id less 81, so 86 gives 5. Ids outside that run fall back to 4;
    // since 0 comes right after 90, which left 9, its 4 cannot be a leftover.
    const std::pair<int, int> cases[] = {{81, 0}, {82, 1}, {84, 3}, {85, 4}, {86, 5}, {90, 9}, {0, 4}, {200, 4}};
    for (auto [id, source] : cases) {
        DspValue(0x01, id);
        EXPECT_EQ(M().mCurProfile.mInputSource, source) << id;
    }
}

TEST_F(RecordsTest, MainVolumeMapping) {
    ModelCfg table[1] = {gModelCfg[0]};
    // Unmapped, the shown value is raw - diff + max - 6, so with a max of 6 the last two terms
    // cancel and -12 stays -12. Mapped, a raw value equal to min gives 10^0 = 1, and a max of 8
    // lifts that to 1 + 8 - 6 = 3.
    struct Case {
        bool map;
        int diff, max, min, raw, shown;
    } cases[] = {
        {false, 0, 6, -60, -12, -12},
        {false, 4, 10, -60, 20, 20},  // 20 - 4 + 10 - 6
        {true, 0, 6, -60, -60, 1},    // 10^0 + 6 - 6
        {true, 0, 8, -60, -60, 3},
    };
    for (const Case& c : cases) {
        table[0].mVOLUME_MAP = c.map;
        table[0].mMAIN_VOLUME_VALUE_DIFF_TO_UI = c.diff;
        table[0].mMAIN_VOLUME_MAX = c.max;
        table[0].mMAIN_VOLUME_MIN = c.min;
        SetModelTableForTest(table);
        DspValue(0x02, c.raw);
        EXPECT_EQ(M().mCurProfile.mMainVolume, c.shown) << c.raw;
    }
    // Withdraws the table before the local array goes out of scope, so that later tests do not run
    // with the last row's volume limits.
    SetModelTableForTest({});
}

TEST_F(RecordsTest, EqBandOfTheLiveSceneIsEnabledAndAnAllPassHasNoGain) {
    DspEqBandRecord band{0, 0, 2, 800, 2.5f, 4.0f, 1};
    // Cleared first, so that the check below passes only if the record itself switches the band
    // on.
    M().mCurProfile.mEqBands[0][2].enable = false;
    Dsp(0x06, band);
    EXPECT_TRUE(M().mCurProfile.mEqBands[0][2].enable);
    EXPECT_EQ(M().mCurProfile.mEqBands[0][2].gain, 0.0f);
    EXPECT_EQ(Find("eq_gain_2")->GetText(), "0.0");
    EXPECT_EQ(Find("eq_container_2")->GetBkColor(), 0xFF0088FFu);
    // Scene 0 in a record is the live profile; stored scenes count from 1, so scene 3 lands in
    // mSceneProfiles[2].
    band.scene = 3;
    Dsp(0x06, band);
    EXPECT_EQ(M().mSceneProfiles[2].mEqBands[0][2].gain, 4.0f);  // a stored scene keeps it
    // A band beyond the output's count is ignored (output 12 has 11 bands).
    DspEqBandRecord beyond{0, 12, 11, 900, 1.0f, 3.0f, 0};
    Dsp(0x06, beyond);
    // The array does have an element 11 for this output, so a record let through would show up
    // here as 900.
    EXPECT_NE(M().mCurProfile.mEqBands[12][11].freq, 900);
}

TEST_F(RecordsTest, LinkBytes) {
    struct Case {
        std::uint8_t byte;
        int a, b;  // -1: nothing linked
    } cases[] = {{0x21, 2, 1}, {0x33, -1, -1}, {0x0F, 0, 15}, {0x11, -1, -1}};
    // The two halves of a byte name the linked outputs: 0x21 pairs 2 with 1, and 0x0F pairs 0 with
    // 15. Equal halves link nothing. The profile is kept between cases, so the zero count after
    // 0x21 also shows that a new record clears the earlier pairs.
    for (const Case& c : cases) {
        DspLinkRecord r{0, 1, {c.byte}};
        Dsp(0x0E, r);
        int linked = 0;
        for (int o = 0; o < 16; ++o) linked += M().mCurProfile.mLinkPartner[o] >= 0;
        if (c.a < 0) {
            EXPECT_EQ(linked, 0) << int(c.byte);
        } else {
            EXPECT_EQ(M().mCurProfile.mLinkPartner[c.a], c.b) << int(c.byte);
            EXPECT_EQ(M().mCurProfile.mLinkPartner[c.b], c.a) << int(c.byte);
        }
        EXPECT_TRUE(M().mCurProfile.mLinkMode);
    }
    // With the mode at 0 the pair in the byte must not be taken over, although 0x21 linked 2 and 1
    // above.
    DspLinkRecord off{0, 0, {0x21}};
    Dsp(0x0E, off);
    EXPECT_FALSE(M().mCurProfile.mLinkMode);
    EXPECT_EQ(M().mCurProfile.mLinkPartner[2], -1);
}

TEST_F(RecordsTest, LinkRecordShowsTheCurrentChannelAgain) {
    M().mCurProfile.mCurChannel = 3;
    // 0x10 links outputs 1 and 0, neither of which is channel 3, so the selection checked below
    // comes from showing the current channel again and not from the link.
    DspLinkRecord r{0, 1, {0x10}};
    Dsp(0x0E, r);
    EXPECT_TRUE(dynamic_cast<kit::Option*>(Find("ch_enable_3"))->IsSelected());
}

TEST_F(RecordsTest, NoiseGateIndexes) {
    // Both thresholds fit -30 - 1.5 * index: index 10 gives -30 - 15 = -45. The gain record has a
    // scale of its own, on which 32 is zero.
    DspValue(0x50, 0);
    EXPECT_FLOAT_EQ(M().mCurProfile.mNoiseGateThreshold, -30.0f);
    DspValue(0x50, 10);
    EXPECT_FLOAT_EQ(M().mCurProfile.mNoiseGateThreshold, -45.0f);
    DspValue(0x4F, 32);
    EXPECT_FLOAT_EQ(M().mCurProfile.mNoiseGateDrcGain, 0.0f);
}

TEST_F(RecordsTest, SceneNamesKeepSevenCharactersAndTheValidMask) {
    SceneNameRecord r{0, 4, {}};
    const char* sixteen = "ABCDEFGHIJKLMNOP";
    // Fills all sixteen characters and leaves no terminator, so the reader has to cut the name by
    // length.
    std::copy(sixteen, sixteen + 16, r.name);
    auto p = platform::MakePayload(r);
    M().ReadSenceValueCallback(0x0B, p.get());
    EXPECT_EQ(std::u16string(M().mSceneNames[4]), u"ABCDEFG");
    SceneNameRecord bad{0, 10, {'x'}};
    auto q = platform::MakePayload(bad);
    M().ReadSenceValueCallback(0x0B, q.get());  // slot 10 does not exist: dropped
    // 0x205 has bits 0, 2 and 9 set; a mask narrowed to one byte would come out as 0x05.
    auto mask = platform::MakePayload(SceneValidRecord{0x205});
    M().ReadSenceValueCallback(0x0F, mask.get());
    EXPECT_EQ(M().mValidSceneMask, 0x205);
}

TEST_F(RecordsTest, OutOfRangeNumbersAreDropped) {
    const Profile before = M().mCurProfile;
    DspChannelValueRecord ch{0, 16, 1};  // this model has 16 outputs
    Dsp(0x09, ch);
    // Scene 11 is past the ten stored scenes. It names channel 0, so the mute check below would
    // catch it being applied to the live profile instead.
    DspChannelValueRecord scene{11, 0, 1};
    Dsp(0x09, scene);
    Dsp(0x0B, DspMixRecord{0, 10, 0, 3});
    Dsp(0x24, DspInputMixTrimRecord{0, 2, 40, 0, 3, {}});
    Dsp(0x0D, DspChannelValueRecord{0, 0, 29});  // no such speaker type
    EXPECT_FALSE(M().mCurProfile.mChannels[0].mute);
    EXPECT_EQ(M().mCurProfile.mOutputs[0], before.mOutputs[0]);
    // Channel 15 is the last valid one, where an index of 16 would land if it were clamped instead
    // of refused.
    EXPECT_EQ(M().mCurProfile.mChannels[15].mute, before.mChannels[15].mute);
}

TEST_F(RecordsTest, CrossSourceOffsets) {
    // The gain arrives with an offset, 3 - 35 = -32. The source may come as a plain index or as an
    // id: 5 stays 5, and 86 below becomes 86 - 81 = 5.
    Dsp(0x4D, DspCrossSourceRecord{0, 4, 1, 5, 3, 0});
    EXPECT_EQ(M().mCurProfile.mCsmViceSource[4][1], 5);
    EXPECT_EQ(M().mCurProfile.mCsmViceGain[4][1], -32);
    Dsp(0x4D, DspCrossSourceRecord{2, 4, 1, 86, 3, 0});
    EXPECT_EQ(M().mSceneProfiles[1].mCsmViceSource[4][1], 5);
    const std::int32_t before = M().mCurProfile.mCsmViceSource[4][14];
    Dsp(0x4D, DspCrossSourceRecord{0, 4, 14, 5, 3, 0});  // beyond 12 inputs + 2 split channels
    EXPECT_EQ(M().mCurProfile.mCsmViceSource[4][14], before);
}

TEST_F(RecordsTest, ChannelPageAndSetUp) {
    M().SelectChannelPage(0);
    EXPECT_TRUE(dynamic_cast<kit::Option*>(Find("ch_select_0"))->IsSelected());
    EXPECT_FALSE(dynamic_cast<kit::Option*>(Find("ch_select_1"))->IsSelected());
    EXPECT_TRUE(Find("ch_show_hl_0")->IsVisible());
    EXPECT_FALSE(Find("ch_show_hl_1")->IsVisible());
    M().SelectChannelPage(1);
    EXPECT_TRUE(dynamic_cast<kit::Option*>(Find("ch_select_1"))->IsSelected());
    EXPECT_TRUE(Find("ch_setting_hl_1")->IsVisible());
    EXPECT_FALSE(Find("ch_setting_hl_0")->IsVisible());

    EXPECT_EQ(M().mCurProfile.mDevModelId, -1);
    EXPECT_NE(SpeakerTypeMenuKey(1), nullptr);
    // Destroys the manager along with its window, so M() must not be used after this.
    host.reset();
    EXPECT_EQ(SpeakerTypeMenuKey(1), nullptr);  // the catalogue goes with its controller
}

TEST_F(RecordsTest, VersionLabelsTakeTheLanguageTexts) {
    ASSERT_TRUE(kit::Language::LoadFromText(R"(<Language><Text key="soft_version" value="Software"/>
        <Text key="inner_fw_version" value="Firmware"/></Language>)", "en"));
    M().UpdateVersionLabels();
    EXPECT_EQ(Find("soft_version")->GetText(), "Software v6.8.16");
    EXPECT_EQ(Find("inner_fw_version")->GetText(), "Firmware v1.29");
    EXPECT_TRUE(Find("inner_fw_version")->IsVisible());
}

TEST(ControllerSetUp, SixOutputModelStartsWithSixOutputs) {
    ModelCfg table[1] = {gModelCfg[0]};
    table[0].mOUT_CHANNEL_NUMBER = 6;
    SetModelTableForTest(table);
    {
        auto m = std::make_unique<EqualizerManager>();
        EXPECT_EQ(m->mCurProfile.mOutChannelCount, 6);
        EXPECT_EQ(m->mDeviceLink.mOutputCount, 6);
    }
    SetModelTableForTest({});
}

}  // namespace
}  // namespace ctltest
