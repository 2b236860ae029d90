/*
 * Holds fixed tables indexed by speaker type number and answers lookups between a type, its menu
 * key, labels, picture group, mirror type and bands. InitSpeakerTypeMap copies the menu keys of
 * the label table into a map, and the lookups from type to key and from key to type read that map,
 * so they find nothing until it is filled. Group, mirror and band lookups index the tables
 * directly and work without it. Labels are searched by menu key in the table, and a label lookup
 * that starts from a type goes through the map first.
 */
#include "model/SpeakerType.h"

#include <cstring>

#include "frame/ModelCfg.h"

namespace {

struct SpeakerTypeInfo {
    std::int32_t group;
    // Mirror links go both ways: type 1 names 7 and type 7 names 1, so an entry and its
    // counterpart must change together. -1 marks a type without a mirror, such as 19.
    std::int32_t partner;
};

// Group and partner of types 0..28; the groups of 25..28 hold only with the model switch.
constexpr SpeakerTypeInfo kTypeInfo[kSpeakerTypeCount] = {
    {0, -1}, {1, 7},  {2, 8},  {2, 9},  {2, 10}, {2, 11}, {2, 12}, {3, 1},  {4, 2},  {4, 3},
    {4, 4},  {4, 5},  {4, 6},  {1, 16}, {2, 17}, {2, 18}, {3, 13}, {4, 14}, {4, 15}, {5, -1},
    {6, -1}, {6, -1}, {7, 23}, {7, 22}, {7, -1}, {2, 26}, {4, 25}, {6, -1}, {6, -1},
};

constexpr std::int32_t kFrontLeft[] = {1, 2, 3, 4, 5, 6};
constexpr std::int32_t kFrontRight[] = {7, 8, 9, 10, 11, 12};
// Types 25 and 26 stand in the rear lists whether or not the model switch is on; 0, 27 and 28 are
// in no side list.
constexpr std::int32_t kRearLeft[] = {13, 14, 15, 25};
constexpr std::int32_t kRearRight[] = {16, 17, 18, 26};
constexpr std::int32_t kCenter[] = {19, 20, 21};
constexpr std::int32_t kSubwoofer[] = {22, 23, 24};

// Asked again at each use, whereas the map keeps the entries it was filled with until it is
// cleared.
bool ExtendedTypes() { return CurModelCfg().mUSE_BREVIK_OUTPUT_TYPE; }

}  // namespace

// Indexed by type. Type 4, mid and high, is 2 + 4 = 6. Subwoofer types 22 and 23 have 4 and 2,
// which share no bit, while 24 has 7 and overlaps both.
const std::int32_t gSpeakerTypeBandMask[kSpeakerTypeCount] = {
    0, 4, 2, 1, 6, 3, 7, 4, 2, 1, 6, 3, 7, 4, 1, 7, 4, 1, 7, 4, 1, 7, 4, 2, 7, 2, 2, 7, 7,
};

// Rows 0 to 28 must stay in type order, because InitSpeakerTypeMap uses the type as the row index.
// The ${...} texts are handed out as they stand.
const OutputMenuLabel gOutputMenuLabels[kOutputMenuLabelRows] = {
    {"output_item_empty", "${empty}", "${empty}"},
    {"output_menu_front_left_high_freq", "${tweeter}", "${front_left_tweeter}"},
    {"output_menu_front_left_mid_freq", "${midrange}", "${front_left_midrange}"},
    {"output_menu_front_left_low_freq", "${woofer}", "${front_left_woofer}"},
    {"output_menu_front_left_mid_high_freq", "${midrange_tweeter}", "${front_left_mid_twee}"},
    {"output_menu_front_left_mid_low_freq", "${midrange_woofer}", "${front_left_mid_woof}"},
    {"output_menu_front_left_all_freq", "${full}", "${front_left_full}"},
    {"output_menu_front_right_high_freq", "${tweeter}", "${front_right_tweeter}"},
    {"output_menu_front_right_mid_freq", "${midrange}", "${front_right_midrange}"},
    {"output_menu_front_right_low_freq", "${woofer}", "${front_right_woofer}"},
    {"output_menu_front_right_mid_high_freq", "${midrange_tweeter}", "${front_right_mid_twee}"},
    {"output_menu_front_right_mid_low_freq", "${midrange_woofer}", "${front_right_mid_woof}"},
    {"output_menu_front_right_all_freq", "${full}", "${front_right_full}"},
    {"output_menu_rear_left_high_freq", "${tweeter}", "${rear_left_tweeter}"},
    {"output_menu_rear_left_low_freq", "${woofer}", "${rear_left_woofer}"},
    {"output_menu_rear_left_all_freq", "${full}", "${rear_left_full}"},
    {"output_menu_rear_right_high_freq", "${tweeter}", "${rear_right_tweeter}"},
    {"output_menu_rear_right_low_freq", "${woofer}", "${rear_right_woofer}"},
    {"output_menu_rear_right_all_freq", "${full}", "${rear_right_full}"},
    {"output_menu_center_high_freq", "${tweeter}", "${center_tweeter}"},
    {"output_menu_center_low_freq", "${woofer}", "${center_woofer}"},
    {"output_menu_center_all_freq", "${full}", "${center_full}"},
    {"output_menu_subwoof_left", "${left_subwoofer}", "${left_subwoofer_freq}"},
    {"output_menu_subwoof_right", "${right_subwoofer}", "${right_subwoofer_freq}"},
    {"output_menu_subwoof_low", "${woofer}", "${subwoofer_freq}"},
    {"output_menu_rear_left_mid_freq", "${midrange}", "${rear_left_mid}"},
    {"output_menu_rear_right_mid_freq", "${midrange}", "${rear_right_mid}"},
    {"output_menu_front_center_all_freq", "${full}", "${front_center_all}"},
    {"output_menu_rear_center_all_freq", "${full}", "${rear_center_all}"},
    {"output_menu_front", "${front}", ""},
    {"output_menu_front_left", "${left}", ""},
    {"output_menu_front_right", "${right}", ""},
    {"output_menu_front_center", "${center}", ""},
    {"output_menu_rear", "${rear}", ""},
    {"output_menu_rear_left", "${left}", ""},
    {"output_menu_rear_right", "${right}", ""},
    {"output_menu_rear_center", "${center}", ""},
    {"output_menu_center", "${center}", ""},
    {"output_menu_subwoof", "${subwoofer}", ""},
    {"", "", ""},
};

// Indexed by SpeakerSide. The counts are written by hand and must change with the lengths of the
// lists above.
const SpeakerSideGroup gSpeakerSideGroups[SIDE_COUNT] = {
    {kFrontLeft, 6}, {kFrontRight, 6}, {kRearLeft, 4}, {kRearRight, 4}, {kCenter, 3}, {kSubwoofer, 3},
};

std::map<std::int32_t, const char*> gSpeakerTypeMap;

void InitSpeakerTypeMap() {
    const std::int32_t last = ExtendedTypes() ? kSpeakerTypeLast : kSpeakerTypeBaseLast;
    // The first 29 label rows are the types in order.
    for (std::int32_t t = 0; t <= last; ++t) gSpeakerTypeMap.emplace(t, gOutputMenuLabels[t].menuKey);
}

void ClearSpeakerTypeMap() { gSpeakerTypeMap.clear(); }

const char* SpeakerTypeMenuKey(std::int32_t type) {
    const auto it = gSpeakerTypeMap.find(type);
    return it == gSpeakerTypeMap.end() ? nullptr : it->second;
}

std::int32_t SpeakerTypeFromMenuKey(const char* key) {
    if (!key) return -1;
    // Runs in ascending type order. The key of type 25 gives -1 while the map holds just 0..24.
    for (const auto& [type, menuKey] : gSpeakerTypeMap)
        if (menuKey && std::strcmp(menuKey, key) == 0) return type;
    return -1;
}

namespace {
// Searches the whole static table, so it also finds group headings and the rows of types that are
// not in the map.
const OutputMenuLabel* LabelRow(const char* key) {
    if (!key) return nullptr;
    for (const OutputMenuLabel& row : gOutputMenuLabels)
        if (std::strcmp(row.menuKey, key) == 0) return &row;
    return nullptr;
}
}  // namespace

const char* SpeakerLongLabelFromKey(const char* key) {
    const OutputMenuLabel* row = LabelRow(key);
    return row ? row->longLabel : nullptr;
}

const char* SpeakerShortLabelFromKey(const char* key) {
    const OutputMenuLabel* row = LabelRow(key);
    return row ? row->shortLabel : nullptr;
}

// Type 6 gives "output_menu_front_left_all_freq" and then "${front_left_full}". A type missing
// from the map gives nullptr even though its row exists.
const char* SpeakerTypeLongLabel(std::int32_t type) {
    const char* key = SpeakerTypeMenuKey(type);
    return key ? SpeakerLongLabelFromKey(key) : nullptr;
}

std::int32_t SpeakerTypeGroup(std::int32_t type) {
    if (type < 0 || type > kSpeakerTypeLast) return 0;
    // Type 25 yields 2 with the switch on and 0 with it off, whatever the map holds.
    if (type > kSpeakerTypeBaseLast && !ExtendedTypes()) return 0;
    return kTypeInfo[type].group;
}

// Does not look at the model switch: 25 gives 26 on every model.
std::int32_t SpeakerTypePartner(std::int32_t type) {
    if (type < 0 || type > kSpeakerTypeLast) return -1;
    return kTypeInfo[type].partner;
}

std::int32_t SpeakerTypeBandMask(std::int32_t type) {
    if (type < 0 || type > kSpeakerTypeLast) return 0;
    return gSpeakerTypeBandMask[type];
}
