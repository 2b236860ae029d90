// The controller's pure rules: device names, nickname keys, the read-back table and the
// version verdict.
#include <gtest/gtest.h>

#include <map>

#include "controller/DeviceNames.h"
#include "controller/ReadBackTable.h"
#include "frame/ModelCfg.h"
#include "model/Profile.h"

namespace {

// Calls the rules directly with fixed inputs, so no window, simulator or clock takes part. The
// name tests go from a product string or path to the settings key hashed from a name. The table
// tests build the list of read requests from a model configuration and a default Profile, then
// compare its size, its ends and its band ranges.
TEST(DeviceNames, NameFromProductOrPath) {
    // The path counts only when the trimmed product string is empty. In the second case 0483 is
    // followed by "&" and then "p", which is no hex digit, so the name comes from 7&2a3b instead.
    struct Case {
        const char* product;
        const char* path;
        const char* name;
    } cases[] = {
        {"  DSP Box \t", "/dev/hidraw3", "DSP Box"},
        {"", "\\\\?\\hid#vid_0483&pid_5750#7&2a3b&0&0000#{4d1e55b2}", "7"},
        {" \t ", "usb#12&ff", "12"},
        {"", "/dev/hidraw3", "/dev/hidraw3"},  // no number followed by "&" and hex digits
        {"", "x#99&zz", "x#99&zz"},
    };
    for (const Case& c : cases) EXPECT_EQ(devnames::DeviceName(c.product, c.path), c.name) << c.path;
}

TEST(DeviceNames, ProductStringIsCutTo63Units) {
    const std::string longName(80, 'a');
    EXPECT_EQ(devnames::DeviceName(longName, "p"), std::string(63, 'a'));
    // A character outside the BMP takes two units and is never cut in half.
    const std::string tail = std::string(62, 'b') + "\xF0\x9F\x94\x8A";
    // The 62 letters and the two-unit character make 64 units. A cut at 63 would split the pair,
    // so the whole character goes.
    EXPECT_EQ(devnames::DeviceName(tail, "p"), std::string(62, 'b'));
}

TEST(DeviceNames, NicknameKeyHashesUtf16Units) {
    // Each step is h * 31 + unit: "ab" gives 97 * 31 + 98 = 3105, or 0xC21, padded to eight hex
    // digits.
    EXPECT_EQ(devnames::NicknameKey("ab"), "dev_00000c21");
    EXPECT_EQ(devnames::NicknameKey(""), "dev_00000000");
    // "é" is one UTF-16 unit (0xE9), not its two UTF-8 bytes.
    EXPECT_EQ(devnames::NameHash("\xC3\xA9"), 0xE9u);
    // The hash wraps modulo 2^32.
    EXPECT_EQ(devnames::NameHash("zzzzzzzzzzzz"), [] {
        std::uint32_t h = 0;
        // The value passes 2^32 at the seventh letter, so twelve are enough to show the wrap.
        for (int i = 0; i < 12; ++i) h = h * 31u + 'z';
        return h;
    }());
}

TEST(ReadBackTable, LiveReadOfThisModelAsks186Requests) {
    const ModelCfg& cfg = CurModelCfg();
    Profile p;
    const auto table = BuildLiveReadBack(cfg, p);
    // The hot-plug tests expect 188 frames for a full connect, these requests plus two, so a
    // change to the table moves both numbers.
    EXPECT_EQ(table.size(), 186u);
    std::map<ReadKind, int> count;
    for (const ReadRequest& r : table) ++count[r.kind];
    EXPECT_EQ(count[ReadKind::Eq], 68);
    EXPECT_EQ(count[ReadKind::InputMixTrim], 46);
    EXPECT_EQ(count[ReadKind::MixSource2CS47048], 20);
    EXPECT_EQ(count[ReadKind::Filter], 4);
    EXPECT_EQ(count[ReadKind::MixCh], 10);
    EXPECT_EQ(count[ReadKind::ChSolo], 2);
    EXPECT_EQ(table.front(), (ReadRequest{ReadKind::Source}));
    EXPECT_EQ(table.back(), (ReadRequest{ReadKind::OutputBridge, 0, 0, 8}));
}

TEST(ReadBackTable, EqBandsInBlocksOfSeven) {
    const ModelCfg& cfg = CurModelCfg();
    Profile p;
    std::vector<ReadRequest> eq;
    for (const ReadRequest& r : BuildLiveReadBack(cfg, p))
        if (r.kind == ReadKind::Eq && (r.c == 0 || r.c == 12)) eq.push_back(r);
    // The last two numbers are the first and last band, both included. Bands 0 to 30 make four
    // blocks of seven and a rest of three; bands 0 to 10 make seven and four.
    const std::vector<ReadRequest> expected = {
        {ReadKind::Eq, 0, 0, 0, 0, 6},   {ReadKind::Eq, 0, 0, 0, 7, 13},  {ReadKind::Eq, 0, 0, 0, 14, 20},
        {ReadKind::Eq, 0, 0, 0, 21, 27}, {ReadKind::Eq, 0, 0, 0, 28, 30}, {ReadKind::Eq, 0, 0, 12, 0, 6},
        {ReadKind::Eq, 0, 0, 12, 7, 10},
    };
    EXPECT_EQ(eq, expected);
}

TEST(ReadBackTable, SwitchesAddTheirRows) {
    ModelCfg cfg = CurModelCfg();
    Profile p;
    const std::size_t base = BuildLiveReadBack(cfg, p).size();
    cfg.mENABLE_KTV = true;
    cfg.mENABLE_COMPRESSOR2 = true;
    cfg.mENABLE_POWEROFF_DELAY = true;
    // Only the sum of the three additions is checked: 25 more rows, so 186 becomes 211.
    EXPECT_EQ(BuildLiveReadBack(cfg, p).size(), base + 8 + 16 + 1);
}

TEST(Versions, Verdicts) {
    struct Case {
        int main, sub, verdict;
    } cases[] = {{1, 29, 0}, {1, 28, -1}, {1, 31, 1}, {2, 0, 1}, {0, 99, -1}};
    // The main number decides first, so 2.0 is above 1.29 and 0.99 is below it; the sub number
    // matters only when the main numbers are equal.
    for (const Case& c : cases) EXPECT_EQ(CompareVersions(c.main, c.sub, 1, 29), c.verdict) << c.main << "." << c.sub;
}

}  // namespace
