// Faults on demand, plugging, timing on the injectable clock, threads, trace, set-up files.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "sim/HotPlugSource.h"
#include "tests/sim/SimFixture.h"

namespace simtest {
namespace {

using Kind = sim::FaultRule::Kind;

// Adds a reader for whole reports, since Read() trims to one frame and would hide garbage, split
// frames and extra copies.
class Faults : public SimTest {
protected:
    // Every report that arrives within the time-out, trailing zero fill removed.
    std::vector<std::string> Drain() {
        std::vector<std::string> out;
        unsigned char buf[64];
        // Ends on the first time-out or error. Under the fake clock the 100 ms pass without real
        // waiting.
        while (hid_read_timeout(h, buf, sizeof buf, 100) > 0) {
            std::size_t n = sizeof buf;
            while (n > 0 && buf[n - 1] == 0) --n;
            out.push_back(ToHex(Bytes(buf, buf + n)));
        }
        return out;
    }
};

TEST_F(Faults, ReplyShapingFaults) {
    // The checksum makes the bytes from the length on add up to 0 modulo 256: 03 + 01 + 02 + 66 is
    // 6C, and 100 - 6C is 94. The expected replies follow the same rule, so the bad checksum 1D is
    // one more than the right 1C.
    const char* get = "AA 55 03 01 02 66 94";      // main volume read: AA 55 04 01 02 DD 00 1C
    const char* set = "AA 55 04 01 02 BB 1A 24";   // main volume write: AA 55 04 01 02 EE 0A 01
    struct Case {
        const char* name;
        sim::FaultRule rule;
        // Each rule is followed by the request that sets it off and the reports expected from it.
        // The Delay rule without a delay leaves the reply unchanged and serves as the control.
        const char* request;
        std::vector<std::string> reports;
    };
    // Limits a rule to the main volume command, for reads and writes alike.
    auto rule = [](Kind k) {
        sim::FaultRule r;
        r.kind = k;
        r.cmd = sim::kCmdDsp;
        r.sub = 0x02;
        return r;
    };
    sim::FaultRule split = rule(Kind::Split);
    // A report holds 64 bytes, so putting the frame's first 3 at the end leaves 61 to fill. The
    // two filler bytes repeat in turn, which makes the last one 12 again.
    split.splitAt = 3;
    split.bytes = {0x12, 0x34};
    std::string splitFirst;  // 61 bytes of other data, then the frame's first 3
    for (int i = 0; i < 61; ++i) splitFirst += i % 2 ? "34 " : "12 ";
    splitFirst += "AA 55 04";
    sim::FaultRule garbage = rule(Kind::Garbage);
    garbage.bytes = {0x12, 0x34};
    // Garbage that leaves no room for the whole frame: its rest opens the next report.
    sim::FaultRule longGarbage = rule(Kind::Garbage);
    // 60 bytes of garbage leave room for 4 of the frame's 8 bytes. The other 4 must follow in the
    // next report rather than be lost.
    longGarbage.bytes = Bytes(60, 0x12);
    std::string longFirst;
    for (int i = 0; i < 60; ++i) longFirst += "12 ";
    longFirst += "AA 55 04 01";
    const std::vector<Case> cases = {
        {"none", rule(Kind::Delay), get, {"AA 55 04 01 02 DD 00 1C"}},
        {"withheld", rule(Kind::Drop), get, {}},
        {"bad checksum", rule(Kind::BadChecksum), get, {"AA 55 04 01 02 DD 00 1D"}},
        {"split across two reports", split, get, {splitFirst, "01 02 DD 00 1C"}},
        {"garbage before the frame", garbage, get, {"12 34 AA 55 04 01 02 DD 00 1C"}},
        {"garbage never cuts the frame", longGarbage, get, {longFirst, "02 DD 00 1C"}},
        {"stale extra copy", rule(Kind::ExtraAck), get, {"AA 55 04 01 02 DD 00 1C", "AA 55 04 01 02 DD 00 1C"}},
        {"refused", rule(Kind::NotReady), set, {"AA 55 04 01 02 EE 60 AB"}},
        {"not ready, then ready", rule(Kind::NotReadyThenReady), set, {"AA 55 04 01 02 EE 60 AB", "AA 55 04 01 02 EE 0A 01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dev->ClearFaults();
        dev->AddFault(c.rule);
        ASSERT_EQ(Send(Hex(c.request)), 65);
        EXPECT_EQ(Drain(), c.reports);
        // A rule acts once by default: the next request is answered normally.
        ASSERT_EQ(Send(Hex(c.request)), 65);
        // Exactly one report also shows that nothing from the faulty reply is left in the queue.
        EXPECT_EQ(Drain().size(), 1u);
    }
}

TEST_F(Faults, SkipAndCountSelectWhichRequests) {
    sim::FaultRule r;
    r.kind = Kind::Drop;
    r.cmd = sim::kCmdDsp;
    r.op = sim::kOpGet;
    // Skipped requests do not use up the count: the first passes, the second and third are dropped
    // and the fourth is answered.
    r.skip = 1;
    r.count = 2;
    dev->AddFault(r);
    std::vector<bool> answered;
    for (int i = 0; i < 4; ++i) answered.push_back(!Exchange(Hex("AA 55 03 01 02 66 94")).empty());
    EXPECT_EQ(answered, (std::vector<bool>{true, false, false, true}));
}

TEST_F(Faults, DelayedReplyMissesItsTimeOutAndMeetsTheNextRead) {
    sim::FaultRule r;
    // The rule names no command, so the next request of whatever kind is the one it delays.
    r.kind = Kind::Delay;
    r.delayMs = 500;
    dev->AddFault(r);
    const std::uint64_t t0 = platform::NowMs();
    // The read gives up at 200 ms on the fake clock, while the reply is due at 501: the delay of
    // 500 plus 1 ms of latency. The second request, sent at 200, is answered after the late reply,
    // so replies keep the order of their requests.
    EXPECT_TRUE(Exchange(Hex("AA 55 03 01 02 66 94"), 200).empty());
    EXPECT_EQ(platform::NowMs() - t0, 200u);
    // The late reply is what the next command's read finds first.
    ASSERT_EQ(Send(Hex("AA 55 03 03 93 66 01")), 65);
    EXPECT_EQ(ToHex(Read(1000)), "AA 55 04 01 02 DD 00 1C");
    EXPECT_EQ(platform::NowMs() - t0, 501u);
    EXPECT_EQ(ToHex(Read(1000)), "AA 55 03 03 93 DD 8A");
}

TEST_F(Faults, ReplyBecomesReadableAfterTheLatency) {
    ASSERT_EQ(Send(Hex("AA 55 03 03 93 66 01")), 65);
    EXPECT_TRUE(Read(0).empty());  // 1 ms latency: not yet
    clock.clock.Advance(1);
    EXPECT_FALSE(Read(0).empty());

    // With no latency the reply can be read at once, without the clock moving.
    dev->SetLatencyMs(0);
    ASSERT_EQ(Send(Hex("AA 55 03 03 93 66 01")), 65);
    EXPECT_FALSE(Read(0).empty());

    dev->SetLatencyMs(40);
    const std::uint64_t t0 = platform::NowMs();
    // The waiting read moves the fake clock just as far as the reply needs, 40 ms, and not to its
    // time-out of 1000.
    EXPECT_FALSE(Exchange(Hex("AA 55 03 03 93 66 01"), 1000).empty());
    EXPECT_EQ(platform::NowMs() - t0, 40u);
}

TEST_F(Faults, UnsolicitedFrameArrivesWithoutARequest) {
    dev->InjectFrame(sim::Frame{sim::kCmdDsp, 0x46, sim::kOpUpdate, {0}});
    EXPECT_EQ(ToHex(Read()), "AA 55 04 01 46 DD 00 D8");
    // A raw report due in 5 ms: a 4 ms read misses it and the next one gets it. It does not start
    // with AA 55, so Read() returns all 64 bytes with the zero fill.
    dev->InjectReport(Hex("12 AA 34"), 5);
    EXPECT_TRUE(Read(4).empty());
    const Bytes raw = Read(10);
    ASSERT_EQ(raw.size(), 64u);
    EXPECT_EQ(ToHex(Bytes(raw.begin(), raw.begin() + 4)), "12 AA 34 00");
}

TEST_F(Faults, UnplugFailsReadsAndWritesUntilReopenedAfterReplug) {
    sim::FaultRule r;
    // The device leaves the bus when this request reaches it. The write itself still succeeds, and
    // the loss shows in the read that follows, as -1 rather than the 0 of a time-out.
    r.kind = Kind::Unplug;
    r.cmd = sim::kCmdMcu;
    r.sub = 0x93;
    dev->AddFault(r);
    std::vector<std::pair<std::string, bool>> notices;
    sim::Simulator::SetPlugListener([&](const std::string& path, std::uint16_t, std::uint16_t, bool arrived) {
        notices.emplace_back(path, arrived);
    });
    ASSERT_EQ(Send(Hex("AA 55 03 03 93 66 01")), 65);
    unsigned char buf[64];
    EXPECT_EQ(hid_read_timeout(h, buf, sizeof buf, 100), -1);
    EXPECT_EQ(Send(Hex("AA 55 03 03 93 66 01")), -1);
    EXPECT_NE(std::wstring(hid_error(h)), L"Success");
    EXPECT_EQ(hid_enumerate(sim::kVendorId, sim::kProductId), nullptr);
    EXPECT_EQ(hid_open_path("sim:test"), nullptr);

    dev->Plug();
    EXPECT_EQ(Send(Hex("AA 55 03 03 93 66 01")), -1);  // the old handle stays dead
    hid_device* again = hid_open_path("sim:test");
    ASSERT_NE(again, nullptr);
    // The new handle takes the place of the old in the fixture, so that Exchange() uses it and
    // TearDown() closes it.
    hid_close(h);
    h = again;
    EXPECT_FALSE(Exchange(Hex("AA 55 03 01 02 66 94")).empty());
    // One removal and one arrival, in that order: the failed calls in between must not raise
    // further notices.
    EXPECT_EQ(notices, (std::vector<std::pair<std::string, bool>>{{"sim:test", false}, {"sim:test", true}}));
}

TEST_F(Faults, RestartIsSeenAsRemovalAndArrivalByAHotPlugSource) {
    // The source has to exist before the reboot, as it collects the changes that happen from then
    // on.
    sim::HotPlugSource source;
    ASSERT_GE(source.Fd(), 0);
    ASSERT_FALSE(Exchange(Hex("AA 55 03 03 8F BB B0")).empty());  // reboot
    // One jump covers both the 50 ms until the device drops off the bus and the 3000 ms until it
    // is back. Poll() then runs what has fallen due, and both changes have to come out in order.
    clock.clock.Advance(50 + 3000);
    sim::Simulator::Poll();
    const std::vector<platform::HidDeviceChange> want = {{false, "sim:test", sim::kVendorId, sim::kProductId},
                                                         {true, "sim:test", sim::kVendorId, sim::kProductId}};
    EXPECT_EQ(source.Receive(), want);
    EXPECT_TRUE(source.Receive().empty());
}

TEST_F(Faults, TimedUnplugAndReplugRunOnTheClock) {
    // Both times count from now, not from each other. The read, though allowed 10000 ms, ends with
    // the unplug at 300, and 1000 ms more reach the replug at 1300.
    dev->UnplugAfter(300);
    dev->PlugAfter(1300);
    unsigned char buf[64];
    const std::uint64_t t0 = platform::NowMs();
    EXPECT_EQ(hid_read_timeout(h, buf, sizeof buf, 10000), -1);
    EXPECT_EQ(platform::NowMs() - t0, 300u);
    EXPECT_FALSE(dev->OnBus());
    clock.clock.Advance(1000);
    EXPECT_TRUE(dev->OnBus());
}

TEST_F(Faults, BlockedReadEndsWhenAnotherThreadUnplugsOrCloses) {
    // On the fake clock the read sleeps in steps; on the system clock it waits on a
    // condition. Neither waits for time: the read blocks without limit until interrupted.
    for (int run = 0; run < 4; ++run) {
        const bool close = run % 2 == 1, realClock = run >= 2;
        SCOPED_TRACE(std::string(close ? "close" : "unplug") + (realClock ? ", system clock" : ", fake clock"));
        // The previous run left its device unplugged or its handle closed, so each run needs a new
        // pair.
        TearDown();
        SetUp();
        platform::SetClock(realClock ? nullptr : &clock.clock);
        // This flag shows only that the thread has started. The wait below also needs a read in
        // progress, so that the unplug or close meets a read and does not come before it.
        std::atomic<bool> started{false};
        // Starts at a value other than -1, so that the check below can pass only through what the
        // read returned.
        std::atomic<int> result{1};
        std::thread reader([&] {
            unsigned char buf[64];
            started = true;
            result = hid_read_timeout(h, buf, sizeof buf, -1);
        });
        while (!started || sim::Simulator::ReadsInProgress() == 0) std::this_thread::yield();
        if (close) {
            hid_close(h);  // returns only once the read has let go of the handle
            // Keeps TearDown() from closing the handle a second time.
            h = nullptr;
            // Both closing runs expect 1, as the reset in SetUp() starts the count again.
            EXPECT_EQ(sim::Simulator::ClosesDuringRead(), 1u);
        } else {
            dev->Unplug();
        }
        reader.join();
        EXPECT_EQ(result, -1);
    }
    // The last run left the system clock in place; the fixture goes on with its fake one.
    platform::SetClock(&clock.clock);
}

TEST_F(Faults, ReadsAndWritesFromTwoThreads) {
    // The command thread reads while another thread writes; each request gets its reply.
    dev->SetLatencyMs(0);
    std::atomic<int> replies{0};
    // The reader stops after 50 replies or at the first failed read. Its long time-out keeps it
    // from giving up before the writer has sent everything.
    std::thread reader([&] {
        unsigned char buf[64];
        while (replies < 50 && hid_read_timeout(h, buf, sizeof buf, 100000) > 0) ++replies;
    });
    for (int i = 0; i < 50; ++i) ASSERT_EQ(Send(Hex("AA 55 03 01 02 66 94")), 65);
    reader.join();
    EXPECT_EQ(replies, 50);
}

TEST_F(Faults, TraceHoldsBothDirectionsWithTimes) {
    // Drops earlier entries, so that the trace holds just the request and its reply.
    sim::Simulator::ClearTrace();
    const std::uint64_t t0 = platform::NowMs();
    ASSERT_FALSE(Exchange(Hex("AA 55 03 03 93 66 01")).empty());
    const auto trace = sim::Simulator::Trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].dir, sim::Direction::HostToDevice);
    EXPECT_EQ(ToHex(trace[0].bytes), "AA 55 03 03 93 66 01");
    EXPECT_EQ(trace[0].timeMs, t0);
    EXPECT_EQ(trace[1].dir, sim::Direction::DeviceToHost);
    EXPECT_EQ(ToHex(trace[1].bytes), "AA 55 03 03 93 DD 8A");
    // The reply is stamped when it becomes readable, 1 ms of latency after the request.
    EXPECT_EQ(trace[1].timeMs, t0 + 1);

    const std::string file = ::testing::TempDir() + "sim_trace.log";
    ASSERT_TRUE(sim::Simulator::WriteTrace(file));
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    EXPECT_NE(line.find("sim:test PC>DEV aa 55 03 03 93 66 01"), std::string::npos) << line;
    std::remove(file.c_str());

    // The login value never reaches a file in the clear.
    ASSERT_FALSE(Exchange(Hex("AA 55 08 03 08 BB A0 8F AA 2C 00 2D")).empty());
    ASSERT_TRUE(sim::Simulator::WriteTrace(file));
    std::ifstream again(file);
    std::string all((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    // Six starred bytes are the five data bytes and the checksum, which is derived from them and
    // so is hidden too. The command bytes stay readable.
    EXPECT_NE(all.find("PC>DEV aa 55 08 03 08 bb ** ** ** ** ** **\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("a0 8f"), std::string::npos);
    std::remove(file.c_str());

    // Nor a password reply cut across two reports behind other data.
    sim::Simulator::ClearTrace();
    dev->SetSetting(sim::kCmdMcu, 0x0D, {4, 'h', 'u', 'n', 't', 0});
    sim::FaultRule split;
    split.kind = Kind::Split;
    // The first report ends with 8 bytes of the 13-byte frame: six of head, the length byte and
    // the first letter. The rest arrives without AA 55 in front, so masking has to remember that
    // it belongs to a password reply.
    split.splitAt = 8;
    split.bytes = {0x11};
    dev->AddFault(split);
    ASSERT_EQ(Send(Hex("AA 55 03 03 0D 66 87")), 65);
    ASSERT_EQ(Drain().size(), 2u);
    ASSERT_TRUE(sim::Simulator::WriteTrace(file));
    std::ifstream third(file);
    const std::string pwd((std::istreambuf_iterator<char>(third)), std::istreambuf_iterator<char>());
    EXPECT_NE(pwd.find("11 aa 55 09 03 0d dd ** ** [split, first part]\n"), std::string::npos) << pwd;
    EXPECT_EQ(pwd.find("68 75"), std::string::npos) << pwd;
    // The last two letters travel in the second report, so this checks the part without a header.
    EXPECT_EQ(pwd.find("6e 74"), std::string::npos) << pwd;
    std::remove(file.c_str());
}

TEST_F(Faults, SeveralDevicesWithTheirOwnPathsAndStrings) {
    sim::DeviceConfig c;
    c.path = "sim:second";
    c.product = L"Second DSP";
    c.serial = L"SIM0002";
    sim::Simulator::Add(c);
    hid_device_info* list = hid_enumerate(sim::kVendorId, sim::kProductId);
    std::vector<std::string> paths;
    for (auto* d = list; d; d = d->next) paths.push_back(d->path);
    EXPECT_EQ(paths, (std::vector<std::string>{"sim:test", "sim:second"}));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(std::wstring(list->next->product_string), L"Second DSP");
    hid_free_enumeration(list);
    // A product id of 0 matches any product, so the unknown vendor alone empties the list.
    EXPECT_EQ(hid_enumerate(0x1234, 0), nullptr);

    // Both devices have the same vendor and product ids, so the serial number has to pick the
    // second.
    hid_device* second = hid_open(sim::kVendorId, sim::kProductId, L"SIM0002");
    ASSERT_NE(second, nullptr);
    wchar_t s[255];
    EXPECT_EQ(hid_get_product_string(second, s, 255), 0);
    EXPECT_EQ(std::wstring(s), L"Second DSP");
    EXPECT_EQ(hid_get_manufacturer_string(second, s, 255), 0);
    EXPECT_EQ(hid_get_serial_number_string(second, s, 255), 0);
    EXPECT_EQ(std::wstring(s), L"SIM0002");
    EXPECT_EQ(hid_get_indexed_string(second, 1, s, 255), -1);  // as hidraw
    // A reply goes to the handle of the device that was asked, not to the other device.
    ASSERT_EQ(hid_write(second, HostReportOf("AA 55 03 03 93 66 01").data(), 65), 65);
    // This read on the first device also lets 10 ms pass, so the second device's reply is ready
    // for the read below.
    EXPECT_TRUE(Read(10).empty());
    unsigned char buf[64];
    EXPECT_EQ(hid_read_timeout(second, buf, sizeof buf, 10), 64);
    // TearDown() closes only the fixture's own handle.
    hid_close(second);
}

TEST(SimConfig, DescriptionFilePlugsWhatItDescribes) {
    // This test has no fixture, so it clears the simulator itself before, between and after its
    // set-ups.
    sim::Simulator::Reset();
    std::string error;
    // The repository root: from the environment, else from where this file was compiled.
    const char* env = std::getenv("KORVEL_SOURCE_DIR");
    const std::string here = __FILE__;
    // Cuts the path in front of the test folder: "/src/x/tests/sim/a.cpp" gives "/src/x".
    const std::string root = env ? env : here.substr(0, here.rfind("/tests/sim/"));
    ASSERT_TRUE(sim::Simulator::LoadConfigFile(root + "/sim/sample-device.conf", &error)) << error;
    ASSERT_EQ(sim::Simulator::Paths(), std::vector<std::string>{"sim-hidraw0"});
    sim::Simulator::Reset();

    ASSERT_TRUE(sim::Simulator::LoadConfigText("[device]\npath = a\nversion = 1.31\nlogin_user = admin\nlogin_password = 1234\n"
                                               "fault = drop cmd=1 sub=0x02 op=get skip=1 count=2\n"
                                               "[device]\npath = b\nloader_mode = yes\n",
                                               &error))
        << error;
    sim::Device* a = sim::Simulator::Find("a");
    ASSERT_NE(a, nullptr);
    const sim::DeviceConfig c = a->Config();
    // The part of "1.31" after the dot is read as the whole number 31.
    EXPECT_EQ(c.subVersion, 31);
    // Giving a user and password is enough to lock the device, and the login value is worked out
    // from the two.
    EXPECT_TRUE(c.loginLocked);
    EXPECT_EQ(c.loginValue, 0xA08FAA2Cu);
    ASSERT_EQ(c.faults.size(), 1u);
    EXPECT_EQ(c.faults[0].op, sim::kOpGet);
    EXPECT_EQ(c.faults[0].count, 2);
    EXPECT_EQ(sim::Simulator::Find("b")->CurrentMode(), sim::Mode::Loader);

    // A description without a [device] line is read as one device, and the error counts lines from
    // 1.
    EXPECT_FALSE(sim::Simulator::LoadConfigText("path = c\nlatency = 3\n", &error));
    EXPECT_EQ(error, "line 2: unknown key 'latency'");
    // Device "a" from the text above is still plugged, and a path can be used only once.
    EXPECT_FALSE(sim::Simulator::LoadConfigText("path = a\n", &error));  // taken already
    sim::Simulator::Reset();
}

}  // namespace
}  // namespace simtest
