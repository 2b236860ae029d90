/*
 * Follows a device event from kernel text to a posted message with no device present. Vendor and
 * product ids are parsed from a device path or an id property, an add or remove event becomes a
 * HidDeviceChange, and PostHidDeviceChange turns that into a message which RecordingPoster keeps
 * for inspection.
 */
#include "platform/HotPlug.h"

#include <gtest/gtest.h>

#include "tests/platform/RecordingPoster.h"

using namespace platform;

namespace {

TEST(HotPlug, IdsFromTheKernelPath) {
    // The ids are hexadecimal: "0003:0483:5750.0004" gives 0x0483 and 0x5750. The refused rows
    // lack that path part, have a product of three digits ("575"), lack the ".0004" ending, or are
    // empty.
    struct Case {
        const char* devpath;
        bool found;
        std::uint16_t vid, pid;
    } cases[] = {
        {"/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/0003:0483:5750.0004/hidraw/hidraw3", true, 0x0483, 0x5750},
        {"/devices/virtual/misc/uhid/0005:046D:B01A.0010/hidraw/hidraw0", true, 0x046D, 0xB01A},
        {"/devices/virtual/misc/uhid/hidraw/hidraw0", false, 0, 0},
        {"/devices/x/0003:0483:575.0004/hidraw/hidraw3", false, 0, 0},
        {"/devices/x/0003:0483:5750/hidraw/hidraw3", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto ids = HidIdsFromDevpath(c.devpath);
        ASSERT_EQ(ids.has_value(), c.found) << c.devpath;
        if (!ids) continue;
        EXPECT_EQ(ids->vendorId, c.vid) << c.devpath;
        EXPECT_EQ(ids->productId, c.pid) << c.devpath;
    }
    const auto fromProperty = HidIdsFromHidId("0003:00000483:00005750");
    ASSERT_TRUE(fromProperty);
    EXPECT_EQ(fromProperty->vendorId, 0x0483);
    EXPECT_EQ(fromProperty->productId, 0x5750);
    // 0x00010483 does not fit in 16 bits; cutting it down would give 0x0483 and match the wrong
    // vendor.
    EXPECT_FALSE(HidIdsFromHidId("0003:00010483:00005750"));
    EXPECT_FALSE(HidIdsFromHidId("garbage"));
}

TEST(HotPlug, UdevEventsBecomeNotices) {
    const char* devpath = "/devices/p/0003:0483:5750.0004/hidraw/hidraw3";
    const auto added = HidChangeFromUdevEvent("add", "/dev/hidraw3", devpath);
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, (HidDeviceChange{true, "/dev/hidraw3", 0x0483, 0x5750}));
    const auto removed = HidChangeFromUdevEvent("remove", "/dev/hidraw3", devpath);
    ASSERT_TRUE(removed);
    EXPECT_FALSE(removed->arrival);
    // Actions other than add and remove give no notice, and neither does an add without a device
    // node.
    EXPECT_FALSE(HidChangeFromUdevEvent("change", "/dev/hidraw3", devpath));
    EXPECT_FALSE(HidChangeFromUdevEvent("bind", "/dev/hidraw3", devpath));
    EXPECT_FALSE(HidChangeFromUdevEvent("add", "", devpath));
}

TEST(HotPlug, NoticeIsPostedAsDeviceChangeMessage) {
    platform_test::RecordingPoster poster;
    const HidDeviceChange arrival{true, "/dev/hidraw3", 0x0483, 0x5750};
    const HidDeviceChange removal{false, "/dev/hidraw3", 0x0483, 0x5750};
    EXPECT_TRUE(PostHidDeviceChange(7, arrival));
    EXPECT_TRUE(PostHidDeviceChange(7, removal));
    // A zero target is refused and leaves no record, so three calls give two posts.
    EXPECT_FALSE(PostHidDeviceChange(0, removal));
    const auto posts = poster.Posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].target, 7u);
    // Literal numbers pin the values of the Windows device-change constants, which a comparison by
    // name could not do.
    EXPECT_EQ(posts[0].message, 0x0219u);
    EXPECT_EQ(posts[0].wParam, 0x8000u);
    EXPECT_EQ(posts[0].change, arrival);
    EXPECT_EQ(posts[1].wParam, 0x8004u);
    EXPECT_EQ(posts[1].change, removal);
}

}  // namespace
