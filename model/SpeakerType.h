#pragma once
// The speaker-type catalogue: the position and band an installer gives an output, with the
// output-type menu's item names, the language keys of its labels, the band masks and side
// groups that keep two outputs of one side apart, and the left/right mirror types.
// Types 25..28 exist only on models with mUSE_BREVIK_OUTPUT_TYPE.
#include <cstdint>
#include <map>

// SpeakerType: int32, 0 (empty) to 28.
inline constexpr std::int32_t kSpeakerTypeEmpty = 0;
inline constexpr std::int32_t kSpeakerTypeLast = 28;
inline constexpr std::int32_t kSpeakerTypeCount = 29;
// Last type of the base catalogue; 25..28 come with mUSE_BREVIK_OUTPUT_TYPE.
inline constexpr std::int32_t kSpeakerTypeBaseLast = 24;

// Band mask bits: a full-range type has all three.
inline constexpr std::int32_t kBandLow = 1;
inline constexpr std::int32_t kBandMid = 2;
inline constexpr std::int32_t kBandHigh = 4;

// SpeakerTypeGroup values: the speaker picture set of an output.
enum SpeakerGroup : std::int32_t {
    SPK_GROUP_NONE = 0,
    SPK_GROUP_LEFT_TWEETER = 1,
    SPK_GROUP_LEFT_OTHER = 2,
    SPK_GROUP_RIGHT_TWEETER = 3,
    SPK_GROUP_RIGHT_OTHER = 4,
    SPK_GROUP_CENTER_TWEETER = 5,
    SPK_GROUP_CENTER_OTHER = 6,
    SPK_GROUP_SUBWOOFER = 7,
};

// Band mask of each type, 0..28.
extern const std::int32_t gSpeakerTypeBandMask[kSpeakerTypeCount];

// One row of the output menu's label table.
struct OutputMenuLabel {
    const char* menuKey;
    const char* shortLabel;
    const char* longLabel;
};
inline constexpr int kOutputMenuLabelRows = 40;
// The 29 type rows, the ten group headings (empty long label) and a row of empty texts.
extern const OutputMenuLabel gOutputMenuLabels[kOutputMenuLabelRows];

// The side lists CanAssignSpeakerType compares within.
struct SpeakerSideGroup {
    const std::int32_t* types;
    std::int32_t count;
};
enum SpeakerSide : int {
    SIDE_FRONT_LEFT = 0,
    SIDE_FRONT_RIGHT,
    SIDE_REAR_LEFT,
    SIDE_REAR_RIGHT,
    SIDE_CENTER,
    SIDE_SUBWOOFER,
    SIDE_COUNT
};
extern const SpeakerSideGroup gSpeakerSideGroups[SIDE_COUNT];

// Process-wide map from SpeakerType to menu key; filled by the controller at its
// construction and emptied at its destruction, on the user-interface thread.
extern std::map<std::int32_t, const char*> gSpeakerTypeMap;

// Inserts types 0..24, and 25..28 with mUSE_BREVIK_OUTPUT_TYPE; existing entries stay.
void InitSpeakerTypeMap();
void ClearSpeakerTypeMap();

// Menu key of a type, or nullptr when the type is not in the map.
const char* SpeakerTypeMenuKey(std::int32_t type);
// The type whose menu key is exactly `key` (case-sensitive); -1 when none.
std::int32_t SpeakerTypeFromMenuKey(const char* key);
// Labels of the first label-table row whose menu key is `key`; nullptr when none.
const char* SpeakerLongLabelFromKey(const char* key);
const char* SpeakerShortLabelFromKey(const char* key);
// SpeakerLongLabelFromKey(SpeakerTypeMenuKey(type)); nullptr when the type has no key.
const char* SpeakerTypeLongLabel(std::int32_t type);

// Picture group of a type; 0 outside 0..28 and for 25..28 without the model switch.
std::int32_t SpeakerTypeGroup(std::int32_t type);
// Left/right mirror type, or -1.
std::int32_t SpeakerTypePartner(std::int32_t type);
// Band mask of a type, 0 outside 0..28.
std::int32_t SpeakerTypeBandMask(std::int32_t type);
