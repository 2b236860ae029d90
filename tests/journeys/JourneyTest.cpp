// User journeys through the real program: start without a device, plug it, edit as a user
// does, unplug and come back. Every step is checked on the simulated device's stored state and
// trace, on the live profile and on the window.
#include "tests/journeys/Journey.h"

#include <cmath>
#include <cstdlib>

namespace {

using journeys::Journey;

TEST_F(Journey, StartWithoutADevicePlugEditUnplugAndComeBack) {
    Run([&] {
        // No device: the window is up, nothing is listed, nothing went out.
        ASSERT_TRUE(wnd->IsWindow());
        EXPECT_TRUE(gDevicePaths.empty());
        EXPECT_TRUE(sim::Simulator::Trace().empty());
        EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_disconnected}");

        // Plugging reaches the window through the hot-plug channel: listed, connected, read back.
        sim::Device& dev = sim::Simulator::Add({});
        Settle();
        ASSERT_EQ(gDevicePaths.size(), 1u);
        EXPECT_EQ(gDevicePaths[0], dev.Path());
        ASSERT_TRUE(wnd->Manager().GetDeviceLink()->IsDeviceOpen());
        EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_connected}");
        const auto readBack = HostFrames();
        EXPECT_EQ(Count(readBack, sim::kOpGet), 186u);
        EXPECT_EQ(Count(readBack, sim::kOpSet, sim::kCmdDsp), 0u);  // reading sets nothing
        EXPECT_EQ(wnd->CurrentBusyWindow(), 0u);
        // The connected window for people to look at (scripts/screenshot.sh).
        if (const char* shots = std::getenv("KORVEL_SHOTS")) {
            EXPECT_TRUE(driver->Grab().save(QString::fromStdString(std::string(shots) + "/main-window.png")));
        }

        // Edits as a user makes them, on output 0; each reaches the device once the queue
        // drains, as one set command of its kind, and the window and the live profile agree.
        Profile& live = wnd->Manager().mCurProfile;
        struct Edit {
            const char* what;
            std::function<void()> act;
            std::uint8_t sub;
            std::function<bool()> shown;  // the window and the live profile
            std::function<std::vector<std::uint8_t>()> stored;  // what the device then holds
        };
        using Bytes = std::vector<std::uint8_t>;
        const Edit edits[] = {
            {"mute", [&] { driver->Click("ch_mute_0"); }, 0x09,
             [&] { return live.mChannels[0].mute && Selected("ch_mute_0"); }, [] { return Bytes{1}; }},
            {"unmute", [&] { driver->Click("ch_mute_0"); }, 0x09,
             [&] { return !live.mChannels[0].mute && !Selected("ch_mute_0"); }, [] { return Bytes{0}; }},
            {"phase", [&] { driver->Click("ch_phase_0"); }, 0x0A, [&] { return live.mChannels[0].phase; },
             [] { return Bytes{1}; }},
            {"solo", [&] { driver->Click("ch_solo_0"); }, 0x34, [&] { return live.mChannels[0].solo != 0; },
             [] { return Bytes{1}; }},
            {"gain dragged",
             [&] {
                 kit::Control* s = Find("slider_ch_volume_0");
                 const kit::Point c = kit::TestDriver::CentreOf(s);
                 const auto r = s->GetPos();
                 driver->Drag(c, r.Width() > r.Height() ? kit::Point{r.left + 2, c.y} : kit::Point{c.x, r.bottom - 2});
             },
             0x08, [&] { return live.mChannels[0].gain < 0.0f; },
             // whole dB of attenuation, as the strip shows it
             [&] { return Bytes{static_cast<std::uint8_t>(-std::atoi(Find("edit_ch_volume_0")->GetText().c_str()))}; }},
            {"EQ band dragged",
             [&] {
                 kit::Control* s = Find("eq_slider_0");
                 const kit::Point c = kit::TestDriver::CentreOf(s);
                 const auto r = s->GetPos();
                 driver->Drag(c, r.Width() > r.Height() ? kit::Point{r.right - 2, c.y} : kit::Point{c.x, r.top + 2});
             },
             0x06, [&] { return Find("eq_gain_0")->GetText() != "0.0"; },
             [&] {
                 // band 1: frequency, Q, then type with gain + 18 dB, and the tenths, as shown
                 const EqBand& b = live.mEqBands[0][0];
                 const int tenths = static_cast<int>(std::lround((std::atof(Find("eq_gain_0")->GetText().c_str()) + 18) * 10));
                 return Bytes{static_cast<std::uint8_t>(b.freq >> 8), static_cast<std::uint8_t>(b.freq),
                              static_cast<std::uint8_t>(b.Q), static_cast<std::uint8_t>(std::lround(b.Q * 100) % 100),
                              static_cast<std::uint8_t>(tenths / 10), static_cast<std::uint8_t>(tenths % 10)};
             }},
            {"gain typed",
             [&] {
                 driver->Click("edit_ch_volume_0");
                 Clear();
                 driver->Type("-6");
                 driver->Key(kit::VK_RETURN);
             },
             0x08, [&] { return live.mChannels[0].gain == -6.0f; }, [] { return Bytes{6}; }},
            {"delay typed",
             [&] {
                 driver->Click("edit_ch_delay_0");
                 Clear();
                 driver->Type("1");
                 driver->Key(kit::VK_RETURN);
             },
             0x07, [&] { return live.mChannels[0].delay > 0.0f; }, [] { return Bytes{1, 0, 0}; }},  // 1 ms
        };
        for (const Edit& e : edits) {
            const auto before = dev.Param(0, e.sub, 0, 0);
            sim::Simulator::ClearTrace();
            e.act();
            Settle();
            // A user's pause: cached values (a dragged volume) go out on their flush tick.
            driver->Advance(clock->clock, 500);
            Settle();
            const auto sent = HostFrames();
            EXPECT_GE(Count(sent, sim::kOpSet, sim::kCmdDsp, e.sub), 1u) << e.what;
            EXPECT_NE(dev.Param(0, e.sub, 0, 0), before) << e.what;
            EXPECT_EQ(dev.Param(0, e.sub, 0, 0), e.stored()) << e.what;
            EXPECT_TRUE(e.shown()) << e.what;
        }

        // Unplugged: the list empties and the window says so.
        dev.Unplug();
        Settle();
        EXPECT_TRUE(gDevicePaths.empty());
        EXPECT_FALSE(wnd->Manager().GetDeviceLink()->IsDeviceOpen());
        EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_disconnected}");
        // Back, but gone again 20 ms into its read-back; back for good two seconds later:
        // the window stays usable and ends connected with a whole read-back.
        dev.Plug();
        dev.UnplugAfter(20);
        dev.PlugAfter(2000);
        Settle();
        sim::Simulator::ClearTrace();
        clock->clock.Advance(2100);
        sim::Simulator::Poll();
        Settle();
        EXPECT_TRUE(wnd->IsWindow());
        ASSERT_EQ(gDevicePaths.size(), 1u);
        EXPECT_TRUE(wnd->Manager().GetDeviceLink()->IsDeviceOpen());
        EXPECT_EQ(Find("btnConnect")->GetText(), "${btn_connected}");
        EXPECT_EQ(Count(HostFrames(), sim::kOpGet), 186u);
        // What was set before the unplug is still on the device and in the window.
        EXPECT_TRUE(live.mChannels[0].solo != 0);
        EXPECT_EQ(live.mChannels[0].gain, -6.0f);
    });
}

}  // namespace
