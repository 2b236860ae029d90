// The device's own calibration run: statuses per poll, failures, measured spectra and
// result bands, and what applying or cancelling leaves in the live EQ.
#include <cmath>
#include <tuple>

#include "sim/Calibration.h"
#include "tests/sim/SimFixture.h"

namespace simtest {
namespace {

using Status = std::tuple<int, int, int, int>;  // status, channel, progress, reason

// Drives the run over the simulated HID link. The run moves on with each poll rather than with the
// clock, so the number of Poll() calls decides which step a test sees.
class Calibration : public SimTest {
protected:
    // Sends a control request: op 1 starts a run on the outputs whose bits are set in mask, 0
    // stops it, 2 applies the result and 3 cancels. The mask goes high byte first. The reply
    // checked here is the same for every op, so it does not tell whether the op had an effect.
    void Control(int op, int mask, int mode = 0) {
        const Bytes r = Exchange(sim::Frame{sim::kCmdDsp, 0x13, sim::kOpSet,
                                            {static_cast<std::uint8_t>(op), static_cast<std::uint8_t>(mask >> 8),
                                             static_cast<std::uint8_t>(mask), static_cast<std::uint8_t>(mode)}});
        ASSERT_EQ(ToHex(r), "AA 55 04 01 13 EE 0A F0");
    }
    // Bit 0 is the EQ module: the tests set 7 or 1 for runs with EQ data and 6 for one without.
    void Modules(int mask) {
        ASSERT_FALSE(Exchange(sim::Frame{sim::kCmdDsp, 0x1E, sim::kOpSet, {static_cast<std::uint8_t>(mask)}}).empty());
    }
    // The 12-byte reply is a 6-byte head, five data bytes and the checksum; the data byte at index
    // 8 is not looked at. A short reply gives all zeros, which equals a valid first status, but
    // the size check has failed the test by then.
    Status Poll() {
        const Bytes r = Exchange(Hex("AA 55 03 01 13 66 83"));
        EXPECT_EQ(r.size(), 12u);
        if (r.size() < 12) return {};
        return {r[6], r[7], r[9], r[10]};
    }
    std::vector<Status> Polls(int n) {
        std::vector<Status> v;
        for (int i = 0; i < n; ++i) v.push_back(Poll());
        return v;
    }
    // EQ band b of output ch in the live set: frequency, Q, gain.
    std::tuple<int, double, double> LiveBand(int ch, int b) {
        // The band number is sent twice, as first and last of the range, to get a single band. Q
        // comes as whole part and hundredths, gain as whole part plus 18 and tenths: 14 and 5 mean
        // 14 - 18 + 0.5 = -3.5 dB. The mask with 31 drops the top three bits of the gain byte.
        const Bytes r = Exchange(sim::Frame{sim::kCmdDsp, 0x06, sim::kOpGet,
                                            {0, 0, static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(b),
                                             static_cast<std::uint8_t>(b)}});
        EXPECT_GE(r.size(), 18u);
        if (r.size() < 18) return {};
        return {r[11] << 8 | r[12], r[13] + r[14] / 100.0, (r[15] & 31) - 18 + r[16] / 10.0};
    }
};

// The steps a run goes through before it turns to single outputs, with progress at ten times the
// status.
const std::vector<Status> kOpening = {{0, 0, 0, 0}, {1, 0, 10, 0}, {2, 0, 20, 0}, {3, 0, 30, 0}, {4, 0, 40, 0}, {5, 0, 50, 0}};

std::vector<Status> Join(std::vector<Status> a, const std::vector<Status>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// After the opening, each selected output goes through 6, 7 and 8, and the run then stays at 10.
// Without the EQ module, 8 is left out. Mask 0x0009 selects outputs 0 and 3, and 0x8000 selects
// output 15, which puts the high mask byte to use.
TEST_F(Calibration, ARunReportsEachStepForItsPolls) {
    struct Case {
        const char* name;
        int modules, mask, polls;
        std::vector<Status> expected;  // one entry per poll
    } cases[] = {
        {"EQ module, outputs 0 and 3", 7, 0x0009, 1,
         Join(kOpening, {{6, 0, 60, 0}, {7, 0, 60, 0}, {8, 0, 60, 0}, {6, 0, 90, 0}, {7, 3, 90, 0}, {8, 3, 90, 0},
                         {10, 0, 100, 0}, {10, 0, 100, 0}})},
        {"no EQ module: no EQ data", 6, 0x0004, 1,
         Join(kOpening, {{6, 0, 60, 0}, {7, 2, 60, 0}, {10, 0, 100, 0}})},
        {"two polls per step", 1, 0x8000, 2,
         {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 10, 0}, {1, 0, 10, 0}, {2, 0, 20, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DeviceConfig cfg = dev->Config();
        cfg.calibrationPolls = c.polls;
        dev->SetConfig(cfg);
        Modules(c.modules);
        Control(1, c.mask, 2);
        EXPECT_EQ(Polls(static_cast<int>(c.expected.size())), c.expected);
    }
}

// A run that fails ends in status 11 and a stopped one in 12; both then repeat. Progress stays
// where it was: a failure set for status 3 replaces that step and still shows the 20 of status 2.
// In the table, -1 means no configured failure or no stop.
TEST_F(Calibration, FailuresAndStop) {
    struct Case {
        const char* name;
        int failStatus, failReason, mask, pollsBeforeStop;
        std::vector<Status> expected;
    } cases[] = {
        {"no output selected", -1, 0, 0, -1, {{11, 0, 0, 2}, {11, 0, 0, 2}}},
        {"configured failure at status 3", 3, 4, 1, -1,
         {{0, 0, 0, 0}, {1, 0, 10, 0}, {2, 0, 20, 0}, {11, 0, 20, 4}, {11, 0, 20, 4}}},
        {"stopped after two polls", -1, 0, 1, 2, {{0, 0, 0, 0}, {1, 0, 10, 0}, {12, 0, 10, 0}, {12, 0, 10, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DeviceConfig cfg = dev->Config();
        cfg.calibrationFailStatus = c.failStatus;
        cfg.calibrationFailReason = c.failReason;
        dev->SetConfig(cfg);
        Modules(1);
        Control(1, c.mask);
        std::vector<Status> seen;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            // The stop goes out before poll number i, so 2 means after two polls. The index is
            // never -1, so such cases run without a stop.
            if (static_cast<int>(i) == c.pollsBeforeStop) Control(0, 0);
            seen.push_back(Poll());
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(Calibration, SpectrumOfAMeasuredOutputFollowsTheRoom) {
    Modules(1);
    // Mask 0x0008 selects output 3. No poll follows before the read, so the spectrum must be
    // available as soon as the run has started.
    Control(1, 0x0008);
    // Points 0..8 of output 3: 20 Hz first, 1000^(1/120) apart, levels as the room has them.
    const Bytes r = Exchange(Hex("AA 55 06 01 1A 66 03 00 08 6E"));
    ASSERT_EQ(r.size(), 4u + r[2]);
    EXPECT_EQ(ToHex(Bytes(r.begin() + 3, r.begin() + 9)), "01 1A DD 03 00 08");
    for (int k = 0; k <= 8; ++k) {
        // Each point takes five bytes after the nine of the head: frequency in two, its
        // hundredths, then the level's whole part and hundredths, both signed. A level of -3 and
        // -25 therefore reads as -3.25 dB. The tolerance of 0.006 is half a hundredth plus a
        // margin for rounding.
        const std::size_t at = 9 + 5 * static_cast<std::size_t>(k);
        const double hz = (r[at] << 8 | r[at + 1]) + r[at + 2] / 100.0;
        const double db = static_cast<std::int8_t>(r[at + 3]) + static_cast<std::int8_t>(r[at + 4]) / 100.0;
        EXPECT_NEAR(hz, sim::SpectrumPointHz(k), 0.006) << k;
        EXPECT_NEAR(db, sim::RoomLevel(3, sim::SpectrumPointHz(k)), 0.006) << k;
    }
    // The room: a bass rise, a dip near 250 Hz and a falling top, within +-15 dB.
    for (int ch : {0, 3, 15}) {
        EXPECT_GT(sim::RoomLevel(ch, 25), sim::RoomLevel(ch, 1000) + 3) << ch;
        EXPECT_LT(sim::RoomLevel(ch, 250), sim::RoomLevel(ch, 120) - 3) << ch;
        EXPECT_LT(sim::RoomLevel(ch, 20000), sim::RoomLevel(ch, 3000) - 5) << ch;
        // Points 0 to 120 span 20 Hz to 20 kHz; point 40, for example, lies at 20 * 10 = 200 Hz.
        for (int k = 0; k <= 120; ++k) EXPECT_LE(std::abs(sim::RoomLevel(ch, sim::SpectrumPointHz(k))), 15.0);
    }
    // An output the run did not measure reads as zeros.
    EXPECT_EQ(ToHex(Exchange(Hex("AA 55 06 01 1A 66 02 00 00 77"))), "AA 55 0B 01 1A DD 02 00 00 00 00 00 00 00 FB");
}

// Applying copies the result into the live EQ only when the run has reached status 10 and was not
// cancelled. In the other cases the request is acknowledged just the same, but the bands keep
// their factory values.
TEST_F(Calibration, ApplyWritesTheResultBandsOnceAComplete) {
    const int done = static_cast<int>(kOpening.size()) + 4;  // opening, 6, 7, 8, then 10
    struct Case {
        const char* name;
        int pollsFirst;
        std::vector<int> ops;  // sent after the polls
        bool written;
    } cases[] = {
        {"apply after completion", done, {2}, true},
        {"apply while running", 3, {2}, false},
        {"cancel, then apply", done, {3, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh device, as bands written by the first case would otherwise still
        // be there in the next.
        TearDown();
        SetUp();
        Modules(1);
        Control(1, 0x0002, 1);
        Polls(c.pollsFirst);
        for (int op : c.ops) Control(op, 0, 1);
        for (int b : {0, 4, 10}) {
            const auto [hz, q, gain] = LiveBand(1, b);
            if (c.written) {
                static constexpr int kHz[] = {20, 40, 80, 160, 315, 630, 1250, 2500, 5000, 10000, 20000};
                EXPECT_EQ(hz, kHz[b]) << b;
                EXPECT_NEAR(q, 1.41, 1e-9) << b;
                // The gain is the room level inverted and limited to 12 dB either way: a level of
                // -3.26 gives 3.3, one of +14 gives -12. It is sent in tenths, hence a tolerance
                // of half a tenth plus a margin.
                EXPECT_NEAR(gain, std::clamp(-sim::RoomLevel(1, hz), -12.0, 12.0), 0.051) << b;
                // The result read during the run says the same.
                const Bytes eq = Exchange(sim::Frame{sim::kCmdDsp, 0x16, sim::kOpGet,
                                                     {1, static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(b)}});
                ASSERT_GE(eq.size(), 15u);
                // Frequency, Q of 1.41 and gain as they travel: 315 Hz is 01 3B and a gain of -3.5
                // is (-3.5 + 18) * 10 = 145, split into 14 and 5. Rounding before the split keeps
                // a value such as 144.9999 from becoming 14 and 4.
                EXPECT_EQ(Bytes(eq.begin() + 9, eq.begin() + 15), Bytes({static_cast<std::uint8_t>(hz >> 8), static_cast<std::uint8_t>(hz), 1, 41,
                                                                        static_cast<std::uint8_t>(std::lround((gain + 18) * 10) / 10),
                                                                        static_cast<std::uint8_t>(std::lround((gain + 18) * 10) % 10)}));
            } else {
                EXPECT_NEAR(q, 5.8, 1e-9) << b;  // the factory band
                EXPECT_EQ(gain, 0) << b;
            }
        }
    }
}

TEST_F(Calibration, AScriptWinsOverTheRun) {
    // The single scripted entry answers both polls and names output 3 whatever the mask selects.
    // An empty script hands the replies back to the run, which a new start begins at status 0.
    dev->SetCalibrationScript({{7, 3, 0, 0, 0}});
    Modules(1);
    Control(1, 0x000B);
    EXPECT_EQ(Polls(2), (std::vector<Status>{{7, 3, 0, 0}, {7, 3, 0, 0}}));
    dev->SetCalibrationScript({});
    Control(1, 0x000B);
    EXPECT_EQ(Poll(), (Status{0, 0, 0, 0}));
}

TEST_F(Calibration, DescriptionKeys) {
    // The rejected rows mark the limits: at least one poll per step, a failure status below 13,
    // and a failure that names both status and reason. Spaces around the colon are allowed, and
    // the poll count is 1 when not given.
    struct Case {
        const char* text;
        bool ok;
        int polls, failStatus, failReason;
    } cases[] = {
        {"calibration_polls = 3\ncalibration_fail = 2:1", true, 3, 2, 1},
        {"calibration_fail = 6 : 5", true, 1, 6, 5},
        {"calibration_polls = 0", false, 0, 0, 0},
        {"calibration_fail = 13:0", false, 0, 0, 0},
        {"calibration_fail = 3", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The cases all plug the same path, and a path already taken is refused.
        sim::Simulator::Reset();
        std::string err;
        EXPECT_EQ(sim::Simulator::LoadConfigText(std::string("path = sim:cfg\n") + c.text, &err), c.ok) << err;
        if (!c.ok) continue;
        const sim::DeviceConfig cfg = sim::Simulator::Find("sim:cfg")->Config();
        EXPECT_EQ(cfg.calibrationPolls, c.polls);
        EXPECT_EQ(cfg.calibrationFailStatus, c.failStatus);
        EXPECT_EQ(cfg.calibrationFailReason, c.failReason);
    }
}

}  // namespace
}  // namespace simtest
