/*
 * Checks the speaker type table with its lookups by type and by menu key, then the two Profile
 * rules that depend on types: which type an output may take, and whether mirrored types sit on
 * paired outputs. The catalogue tests share the global gSpeakerTypeMap, so their fixture rebuilds
 * it before each test and empties it afterwards. The Profile tests need no fixture: they write
 * types straight into mOutputs and compare the answers. Where a test needs other model switches it
 * creates a ScopedModel first, before the calls that depend on them.
 */
#include "model/SpeakerType.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestModel.h"
#include "model/Profile.h"

namespace {

// Building a std::string from a null pointer is undefined, so a missing label becomes visible
// text. An empty label stays "", which keeps it distinct from a missing one.
std::string Str(const char* s) { return s ? s : "<none>"; }

class SpeakerCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing comes first because InitSpeakerTypeMap keeps entries that already exist, so
        // leftovers would survive it.
        ClearSpeakerTypeMap();
        InitSpeakerTypeMap();
    }
    void TearDown() override { ClearSpeakerTypeMap(); }
};

TEST_F(SpeakerCatalogue, TypesToKeysBandsAndPartners) {
    struct Row {
        std::int32_t type;
        const char* menuKey;
        const char* shortLabel;
        const char* longLabel;
        std::int32_t mask, group, partner;
    };
    // Band masks add up: high is 4, mid is 2 and low is 1, so mid-high gives 6, mid-low gives 3
    // and full range gives 7. The subwoofer rows 22 to 24 do not follow this. A partner of -1
    // means that the type has no mirror.
    const Row rows[] = {
        {0, "output_item_empty", "${empty}", "${empty}", 0, 0, -1},
        {1, "output_menu_front_left_high_freq", "${tweeter}", "${front_left_tweeter}", 4, 1, 7},
        {4, "output_menu_front_left_mid_high_freq", "${midrange_tweeter}", "${front_left_mid_twee}", 6, 2, 10},
        {6, "output_menu_front_left_all_freq", "${full}", "${front_left_full}", 7, 2, 12},
        {11, "output_menu_front_right_mid_low_freq", "${midrange_woofer}", "${front_right_mid_woof}", 3, 4, 5},
        {14, "output_menu_rear_left_low_freq", "${woofer}", "${rear_left_woofer}", 1, 2, 17},
        {16, "output_menu_rear_right_high_freq", "${tweeter}", "${rear_right_tweeter}", 4, 3, 13},
        {19, "output_menu_center_high_freq", "${tweeter}", "${center_tweeter}", 4, 5, -1},
        {21, "output_menu_center_all_freq", "${full}", "${center_full}", 7, 6, -1},
        {22, "output_menu_subwoof_left", "${left_subwoofer}", "${left_subwoofer_freq}", 4, 7, 23},
        {23, "output_menu_subwoof_right", "${right_subwoofer}", "${right_subwoofer_freq}", 2, 7, 22},
        {24, "output_menu_subwoof_low", "${woofer}", "${subwoofer_freq}", 7, 7, -1},
        {25, "output_menu_rear_left_mid_freq", "${midrange}", "${rear_left_mid}", 2, 2, 26},
        {26, "output_menu_rear_right_mid_freq", "${midrange}", "${rear_right_mid}", 2, 4, 25},
        {27, "output_menu_front_center_all_freq", "${full}", "${front_center_all}", 7, 6, -1},
        {28, "output_menu_rear_center_all_freq", "${full}", "${rear_center_all}", 7, 6, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(Str(SpeakerTypeMenuKey(r.type)), r.menuKey);
        EXPECT_EQ(SpeakerTypeFromMenuKey(r.menuKey), r.type);
        EXPECT_EQ(Str(SpeakerShortLabelFromKey(r.menuKey)), r.shortLabel);
        EXPECT_EQ(Str(SpeakerTypeLongLabel(r.type)), r.longLabel);
        EXPECT_EQ(SpeakerTypeBandMask(r.type), r.mask);
        EXPECT_EQ(SpeakerTypeGroup(r.type), r.group);
        EXPECT_EQ(SpeakerTypePartner(r.type), r.partner);
    }
}

TEST_F(SpeakerCatalogue, WholeCatalogueIsConsistent) {
    EXPECT_EQ(gSpeakerTypeMap.size(), 29u);
    for (std::int32_t t = 0; t <= kSpeakerTypeLast; ++t) {
        SCOPED_TRACE(t);
        // Partners mirror each other, left tweeters onto right tweeters and so on.
        const std::int32_t partner = SpeakerTypePartner(t);
        if (partner >= 0) {
            EXPECT_EQ(SpeakerTypePartner(partner), t);
            // Mirrored types share a mask, except the subwoofers: 22 has 4 and 23 has 2, and 4 ^ 6
            // = 2 maps one onto the other.
            EXPECT_EQ(SpeakerTypeBandMask(partner), SpeakerTypeBandMask(t) ^ (t >= 22 && t <= 23 ? 6 : 0));
            if (t != 22 && t != 23) {
                // Left groups 1 and 2 map to right groups 3 and 4 and back, for example 1 + 2 = 3
                // and 4 - 2 = 2. Types 22 and 23 are left out because both are in group 7.
                EXPECT_EQ(SpeakerTypeGroup(partner), SpeakerTypeGroup(t) + (SpeakerTypeGroup(t) <= 2 ? 2 : -2));
            }
        }
        // Keys and labels are found again through the label table.
        const char* key = SpeakerTypeMenuKey(t);
        // A fatal check, since the string comparison below must not be given a null key.
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(SpeakerTypeFromMenuKey(key), t);
        EXPECT_EQ(std::string(gOutputMenuLabels[t].menuKey), key);
    }
    // Just outside 0 to 28 the lookups answer with -1, group 0 or null.
    EXPECT_EQ(SpeakerTypePartner(-1), -1);
    EXPECT_EQ(SpeakerTypePartner(29), -1);
    EXPECT_EQ(SpeakerTypeGroup(29), 0);
    EXPECT_EQ(SpeakerTypeMenuKey(29), nullptr);
}

TEST_F(SpeakerCatalogue, KeyLookupsAreExact) {
    EXPECT_EQ(SpeakerTypeFromMenuKey("output_item_empty"), 0);
    EXPECT_EQ(SpeakerTypeFromMenuKey("OUTPUT_ITEM_EMPTY"), -1);
    EXPECT_EQ(SpeakerTypeFromMenuKey("output_menu_front"), -1);  // a heading, not a type
    EXPECT_EQ(SpeakerTypeFromMenuKey(nullptr), -1);
    // A heading has a row in the label table, so its long label is empty, while an unknown key
    // gives null.
    EXPECT_EQ(Str(SpeakerLongLabelFromKey("output_menu_front")), "");
    EXPECT_EQ(Str(SpeakerShortLabelFromKey("output_menu_subwoof")), "${subwoofer}");
    EXPECT_EQ(Str(SpeakerShortLabelFromKey("output_menu_rear_center")), "${center}");
    EXPECT_EQ(SpeakerLongLabelFromKey("output_menu_nothing"), nullptr);
}

TEST_F(SpeakerCatalogue, MapFillsAndEmptiesWithTheController) {
    gSpeakerTypeMap[3] = "kept";
    InitSpeakerTypeMap();  // an existing entry stays
    EXPECT_EQ(Str(SpeakerTypeMenuKey(3)), "kept");
    ClearSpeakerTypeMap();
    // With the map empty, even type 0 has no key or long label, and its key no longer leads back
    // to it.
    EXPECT_EQ(SpeakerTypeMenuKey(0), nullptr);
    EXPECT_EQ(SpeakerTypeLongLabel(0), nullptr);
    EXPECT_EQ(SpeakerTypeFromMenuKey("output_item_empty"), -1);
}

TEST_F(SpeakerCatalogue, WithoutTheExtendedTypes) {
    ScopedModel model([](ModelCfg& m) { m.mUSE_BREVIK_OUTPUT_TYPE = false; });
    // SetUp has already filled in all 29 types, and a second fill would not remove 25 to 28, so
    // the map is emptied before filling it under the changed switch.
    ClearSpeakerTypeMap();
    InitSpeakerTypeMap();
    EXPECT_EQ(gSpeakerTypeMap.size(), 25u);
    EXPECT_EQ(SpeakerTypeMenuKey(25), nullptr);
    EXPECT_EQ(SpeakerTypeFromMenuKey("output_menu_rear_left_mid_freq"), -1);
    for (std::int32_t t = 25; t <= 28; ++t) EXPECT_EQ(SpeakerTypeGroup(t), 0) << t;
    // Partners do not depend on the switch, unlike keys and groups: 26 still names 25.
    EXPECT_EQ(SpeakerTypePartner(26), 25);
    EXPECT_EQ(SpeakerTypeGroup(24), 7);
}

// ---- the side-group check and paired outputs ----------------------------------------

std::unique_ptr<Profile> EmptyOutputs() {
    auto p = std::make_unique<Profile>();
    // A new Profile already has types on its outputs, so each is set to 0, the empty type, to
    // leave only what a test places.
    for (std::int32_t& t : p->mOutputs) t = 0;
    return p;
}

TEST(SideGroupCheck, OffOnThisModel) {
    auto p = std::make_unique<Profile>();  // default layout: 3 is on output 11
    EXPECT_TRUE(p->CanAssignSpeakerType(6, 0));
    EXPECT_TRUE(p->CanAssignSpeakerType(24, 0));
}

TEST(SideGroupCheck, RefusesOverlappingBandsOnOneSide) {
    // The flag is a negative: false turns the limit on.
    ScopedModel model([](ModelCfg& m) { m.mNO_LIMIT_OUTPUT_TYPE_SELECTABLE = false; });
    auto p = EmptyOutputs();
    p->mOutputs[0] = 6;  // front left full range
    // Full range against high overlaps, 7 & 4 = 4. The types are in groups 2 and 1, so the group
    // number alone does not decide what counts as one side.
    EXPECT_FALSE(p->CanAssignSpeakerType(1, 1));
    EXPECT_TRUE(p->CanAssignSpeakerType(7, 1));
    EXPECT_TRUE(p->CanAssignSpeakerType(6, 0));  // its own output is not compared

    p->mOutputs[0] = 22;  // left subwoofer: the subwoofer masks act as slots
    // Masks 4 and 2 share no bit, so both subwoofers fit, while 24 has mask 7 and collides with
    // either.
    EXPECT_TRUE(p->CanAssignSpeakerType(23, 1));
    EXPECT_FALSE(p->CanAssignSpeakerType(24, 1));

    p->mOutputs[0] = 2;  // front left midrange
    EXPECT_TRUE(p->CanAssignSpeakerType(1, 1));
    EXPECT_TRUE(p->CanAssignSpeakerType(3, 1));
    // Mask 3 against the midrange's 2 leaves 2, an overlap; types 1 and 3 leave nothing.
    EXPECT_FALSE(p->CanAssignSpeakerType(5, 1));  // mid + low
    p->mOutputs[0] = 0;
    p->mOutputs[16] = 1;  // beyond this model's 16 outputs: not compared
    EXPECT_TRUE(p->CanAssignSpeakerType(4, 1));
    p->mOutputs[16] = 0;

    p->mOutputs[0] = 15;  // rear left full range
    EXPECT_FALSE(p->CanAssignSpeakerType(25, 1));
    EXPECT_TRUE(p->CanAssignSpeakerType(27, 1));  // always offered with the extended types
    p->mOutputs[2] = 27;
    // Types 27 and 28 both have mask 7 and group 6, yet neither blocks the other.
    EXPECT_TRUE(p->CanAssignSpeakerType(28, 1));
    // Numbers outside the table are accepted too, so a true result does not prove that the type
    // exists.
    EXPECT_TRUE(p->CanAssignSpeakerType(29, 1));
    EXPECT_TRUE(p->CanAssignSpeakerType(-1, 1));
}

TEST(SideGroupCheck, TypesWithoutTheExtendedSwitchHaveNoSide) {
    ScopedModel model([](ModelCfg& m) {
        m.mNO_LIMIT_OUTPUT_TYPE_SELECTABLE = false;
        m.mUSE_BREVIK_OUTPUT_TYPE = false;
    });
    auto p = EmptyOutputs();
    p->mOutputs[0] = 15;
    EXPECT_TRUE(p->CanAssignSpeakerType(25, 1));
    p->mOutputs[0] = 25;  // a 25 left on an output is in no list the rear left check reads
    EXPECT_TRUE(p->CanAssignSpeakerType(14, 1));
}

TEST(PairedOutputs, MirrorTypesInTheSameHalf) {
    struct Case {
        const char* what;
        std::int32_t outputs[18];
        bool expected;
    };
    // Entries not listed are zero, meaning empty outputs. In the fourth row, type 1 on output 1
    // meets its partner 7 across the halves, but type 1 on output 9 finds that same 7 on output 7,
    // within its own half. The last row puts the 7 past output 16, where it is ignored.
    const Case cases[] = {
        {"1 and 7 on outputs 1, 2", {1, 7}, true},
        {"1 and 7 on outputs 1, 7", {1, 0, 0, 0, 0, 0, 7}, false},
        {"only the first partner counts", {1, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 7}, false},
        {"a later output finds its pair", {1, 0, 0, 0, 0, 0, 7, 0, 1}, true},
        {"no partner types", {19, 20, 21, 24, 0, 0}, false},
        {"subwoofers", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 22, 23}, true},
        {"partner beyond the model's outputs", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, false},
    };
    for (const Case& k : cases) {
        auto p = EmptyOutputs();
        for (int n = 0; n < 18; ++n) p->mOutputs[n] = k.outputs[n];
        EXPECT_EQ(p->HasPairedOutputs(), k.expected) << k.what;
    }
}

TEST(PairedOutputs, TypeUse) {
    auto p = std::make_unique<Profile>();
    EXPECT_TRUE(p->IsSpeakerTypeUsed(23));
    EXPECT_FALSE(p->IsSpeakerTypeUsed(24));
    // mOutputs has more slots than the model has outputs, and a type stored in a spare slot does
    // not count as used.
    p->mOutputs[20] = 24;  // not an output of this model
    EXPECT_FALSE(p->IsSpeakerTypeUsed(24));
}

}  // namespace
