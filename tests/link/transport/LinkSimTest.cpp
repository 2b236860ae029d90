// DeviceLink against the device simulator: bytes on the wire, reply matching, the queue
// and its thread, the transport lock, unplug and close during a read, log masking.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "link/DeviceLink.h"
#include "platform/Clock.h"
#include "sim/Sim.h"
#include "tests/frame/LogCapture.h"
#include <cstdio>

#include "link/Messages.h"
#include "tests/link/transport/LinkTestUtil.h"
#include "tests/platform/RecordingPoster.h"

using namespace linktest;

namespace {

// Waits for another thread's progress (not for time to pass): fails after a generous
// real-time bound so that a fault shows as a failure, not a hang.
bool WaitFor(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::yield();
    }
    return true;
}

// Host frame bytes AA 55 LEN CMD SUB OP data CHK, as the simulator's trace shows them.
Bytes HostFrame(std::uint8_t cmd, std::uint8_t sub, std::uint8_t op, const Bytes& data = {}) {
    return DeviceFrame(cmd, sub, op, data);
}

class LinkSimBase : public ::testing::Test {
protected:
    void Start(sim::DeviceConfig cfg = {}) {
        sim::Simulator::Reset();
        mCfg = cfg;
        mDev = &sim::Simulator::Add(cfg);
        mLink = std::make_unique<DeviceLink>();
        mLink->SetModelConfig(95, 16, 14, 0, false);
        mLink->OpenHIDDevice(cfg.path);
        ASSERT_TRUE(mLink->IsDeviceOpen());
        sim::Simulator::ClearTrace();
    }
    void TearDown() override {
        if (mLink) mLink->CloseHIDDevice(false);
        mLink.reset();
        sim::Simulator::Reset();
    }
    std::vector<Bytes> HostFrames() {
        std::vector<Bytes> out;
        for (const sim::TraceEntry& e : sim::Simulator::Trace())
            if (e.dir == sim::Direction::HostToDevice) out.push_back(e.bytes);
        return out;
    }
    bool WaitQueueIdle() { return mLink->WaitQueueIdle(20000); }

    sim::DeviceConfig mCfg;
    sim::Device* mDev = nullptr;
    std::unique_ptr<DeviceLink> mLink;
};

// Most tests run on the fake clock: reply time-outs pass at once.
class LinkSim : public LinkSimBase {
protected:
    platform::ScopedFakeClock mClock;
};

// Tests that stop a thread in the middle of a blocked read use the real clock, so that
// the read really blocks until it is interrupted.
class LinkSimRealClock : public LinkSimBase {};

}  // namespace

TEST_F(LinkSim, CommandsGoOutWithTheirBytesAndMatchTheirReplies) {
    Start();
    const std::uint8_t name[16] = {'H', 'o', 'm', 'e'};
    struct Case {
        const char* what;
        std::function<bool(DeviceLink&)> send;
        Bytes frame;
    } cases[] = {
        {"PC_Connect(1)", [](DeviceLink& l) { return l.PC_Connect(1); }, HostFrame(3, 0x1F, 0xBB, {1})},
        {"Hand_Connect login", [](DeviceLink& l) { return l.Hand_Connect(0xA08FAA2C); },
         HostFrame(3, 0x08, 0xBB, {0xA0, 0x8F, 0xAA, 0x2C, 0x00})},
        {"Hand_Connect no login", [](DeviceLink& l) { return l.Hand_Connect(0); }, HostFrame(3, 0x08, 0xBB, {0, 0, 0, 0, 0})},
        {"Set_Power_Off_Time 1500", [](DeviceLink& l) { return l.Set_Power_Off_Time(1500, true); },
         HostFrame(3, 0x91, 0xBB, {0x05, 0xDC})},
        {"Get_Delay_Power_Off_Time", [](DeviceLink& l) { return l.Get_Delay_Power_Off_Time(); }, HostFrame(3, 0x91, 0x66)},
        {"Set_Acc clamps", [](DeviceLink& l) { return l.Set_Acc(300, true); }, HostFrame(3, 0x92, 0xBB, {0xFF})},
        {"Set_Usb_Power_Pin", [](DeviceLink& l) { return l.Set_Usb_Power_Pin(1, true); }, HostFrame(3, 0x95, 0xBB, {1})},
        {"Get_RemOutDelay", [](DeviceLink& l) { return l.Get_RemOutDelay(); }, HostFrame(3, 0x97, 0x66)},
        {"SetPWD", [](DeviceLink& l) { return l.SetPWD("pw", "n"); }, HostFrame(3, 0x0D, 0xBB, {2, 'p', 'w', 1, 'n'})},
        {"Get_Flash_Version", [](DeviceLink& l) { return l.Get_Flash_Version(); }, HostFrame(3, 0x0B, 0x66)},
        {"Get_Mcu_41", [](DeviceLink& l) { return l.Get_Mcu_41(true); }, HostFrame(3, 0x41, 0x66)},
        {"SaveScene", [](DeviceLink& l) { return l.SaveScene(3, 0); }, HostFrame(2, 0x08, 0xBB, {3, 0})},
        {"ReadScene for display", [](DeviceLink& l) { return l.ReadScene(2, 255); }, HostFrame(2, 0x09, 0xBB, {2, 255})},
        {"DeleteScene", [](DeviceLink& l) { return l.DeleteScene(4); }, HostFrame(2, 0x0A, 0xBB, {4})},
        {"SetSceneName", [&](DeviceLink& l) { return l.SetSceneName(1, name, 16); },
         HostFrame(2, 0x0B, 0xBB, {1, 16, 'H', 'o', 'm', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"Get_Scene_Name", [](DeviceLink& l) { return l.Get_Scene_Name(5); }, HostFrame(2, 0x0B, 0x66, {5})},
        {"Get_Scene_ID", [](DeviceLink& l) { return l.Get_Scene_ID(); }, HostFrame(2, 0x0E, 0x66)},
        {"Get_Scene_Valid", [](DeviceLink& l) { return l.Get_Scene_Valid(); }, HostFrame(2, 0x0F, 0x66)},
        {"KTV_Echo_Delay_Ctrl 300", [](DeviceLink& l) { return l.KTV_Echo_Delay_Ctrl(300, true); },
         HostFrame(7, 0x05, 0xBB, {0x01, 0x2C})},
        {"KTV_Bass_Gain_Ctrl -3", [](DeviceLink& l) { return l.KTV_Bass_Gain_Ctrl(-3, true); }, HostFrame(7, 0x09, 0xBB, {0xFD})},
        {"Get_KTV_Mic_Vol sends no scene", [](DeviceLink& l) { return l.Get_KTV_Mic_Vol(2, 3); }, HostFrame(7, 0x01, 0x66)},
        {"Get_Bootloader_Version", [](DeviceLink& l) { return l.Get_Bootloader_Version(); }, HostFrame(3, 0x0C, 0x66)},
        {"Get_PWD", [](DeviceLink& l) { return l.Get_PWD(); }, HostFrame(3, 0x0D, 0x66)},
        {"Get_Acc", [](DeviceLink& l) { return l.Get_Acc(); }, HostFrame(3, 0x92, 0x66)},
        {"Get_Usb_Power_Pin", [](DeviceLink& l) { return l.Get_Usb_Power_Pin(); }, HostFrame(3, 0x95, 0x66)},
        {"Set_RemOutDelay", [](DeviceLink& l) { return l.Set_RemOutDelay(7, true); }, HostFrame(3, 0x97, 0xBB, {7})},
        {"MCU_Enter_BL_Upg_Mode", [](DeviceLink& l) { return l.MCU_Enter_BL_Upg_Mode(); }, HostFrame(3, 0xA0, 0xBB)},
        {"MCU_BL_Upg_Start", [](DeviceLink& l) { const std::uint8_t h[4] = {95, 2, 3, 4}; return l.MCU_BL_Upg_Start(h); },
         HostFrame(3, 0xA1, 0xBB, {95, 2, 3, 4})},
        {"Flash_Chip_Erase", [](DeviceLink& l) { return l.Flash_Chip_Erase(); }, HostFrame(2, 0x02, 0xBB)},
        {"SetSceneProfile", [](DeviceLink& l) { const std::uint8_t b[2] = {0x11, 0x22}; return l.SetSceneProfile(2, 0x0102, b, 2); },
         HostFrame(2, 0x0C, 0xBB, {2, 0x01, 0x02, 2, 0x11, 0x22})},
        {"KTV_Mic_Vol_Ctrl", [](DeviceLink& l) { return l.KTV_Mic_Vol_Ctrl(20, true); }, HostFrame(7, 0x01, 0xBB, {20})},
        {"KTV_Music_Vol_Ctrl", [](DeviceLink& l) { return l.KTV_Music_Vol_Ctrl(21, true); }, HostFrame(7, 0x02, 0xBB, {21})},
        {"KTV_Howling_Ctrl", [](DeviceLink& l) { return l.KTV_Howling_Ctrl(5, true); }, HostFrame(7, 0x03, 0xBB, {1})},
        {"KTV_Echo_Level_Ctrl", [](DeviceLink& l) { return l.KTV_Echo_Level_Ctrl(4, true); }, HostFrame(7, 0x04, 0xBB, {4})},
        {"KTV_Reverb_Level_Ctrl", [](DeviceLink& l) { return l.KTV_Reverb_Level_Ctrl(6, true); }, HostFrame(7, 0x06, 0xBB, {6})},
        {"KTV_Reverb_Time_Ctrl", [](DeviceLink& l) { return l.KTV_Reverb_Time_Ctrl(7, true); }, HostFrame(7, 0x07, 0xBB, {7})},
        {"KTV_Voice_Changer_Ctrl", [](DeviceLink& l) { return l.KTV_Voice_Changer_Ctrl(2, true); }, HostFrame(7, 0x08, 0xBB, {2})},
        {"KTV_Treble_Gain_Ctrl clamps", [](DeviceLink& l) { return l.KTV_Treble_Gain_Ctrl(-200, true); }, HostFrame(7, 0x0A, 0xBB, {0x80})},
        {"Get_KTV_Echo_Delay", [](DeviceLink& l) { return l.Get_KTV_Echo_Delay(0, 0); }, HostFrame(7, 0x05, 0x66)},
        {"Get_KTV_Treble_Gain", [](DeviceLink& l) { return l.Get_KTV_Treble_Gain(0, 0); }, HostFrame(7, 0x0A, 0x66)},
    };
    for (const Case& c : cases) {
        sim::Simulator::ClearTrace();
        EXPECT_TRUE(c.send(*mLink)) << c.what;
        const auto frames = HostFrames();
        ASSERT_EQ(frames.size(), 1u) << c.what;
        EXPECT_EQ(frames[0], c.frame) << c.what;
    }
}

TEST_F(LinkSim, CommandsThatRestartTheDevice) {
    struct Case {
        const char* what;
        std::function<bool(DeviceLink&)> send;
        Bytes frame;
    } cases[] = {
        {"MCU_Enter_Upg_Mode", [](DeviceLink& l) { return l.MCU_Enter_Upg_Mode(); }, HostFrame(3, 0x01, 0xBB)},
        {"MCU_Reboot_Ctrl", [](DeviceLink& l) { return l.MCU_Reboot_Ctrl(); }, HostFrame(3, 0x8F, 0xBB)},
        {"Factory_Default_Ctrl", [](DeviceLink& l) { return l.Factory_Default_Ctrl(); }, HostFrame(3, 0x90, 0xBB)},
    };
    for (const Case& c : cases) {
        Start();  // a fresh device each time: every one of these takes it off the bus
        EXPECT_TRUE(c.send(*mLink)) << c.what;
        const auto frames = HostFrames();
        ASSERT_EQ(frames.size(), 1u) << c.what;
        EXPECT_EQ(frames[0], c.frame) << c.what;
        mLink->CloseHIDDevice(false);
    }
}

TEST_F(LinkSim, ReadsTheDeviceNeedNotAnswerStillGoOut) {
    Start();
    EXPECT_EQ((mLink->GetSceneProfile(3, 0x0010, 8), HostFrames().back()), HostFrame(2, 0x0C, 0x66, {3, 0x00, 0x10, 8}));
    EXPECT_EQ((mLink->Get_Flash_0D(9), HostFrames().back()), HostFrame(2, 0x0D, 0x66, {9}));
    const std::uint8_t head[4] = {1, 2, 3, 4};
    EXPECT_EQ((mLink->MCU_Upg_Start(head), HostFrames().back()), HostFrame(3, 0x02, 0xBB, {1, 2, 3, 4}));
    // Refused outside the loader (NOT_READY): false, the bytes as they should be.
    EXPECT_FALSE(mLink->Flash_Upg_Start(head));
    EXPECT_EQ(HostFrames().back(), HostFrame(2, 0x03, 0xBB, {1, 2, 3, 4}));
}

TEST_F(LinkSim, CommandsWithoutReadReturnAtOnceAndTheirAckIsDecodedLater) {
    sim::DeviceConfig cfg;
    cfg.ackPcConnect = true;
    Start(cfg);
    FrameRecorder rec(*mLink);
    const std::uint8_t chunk[2] = {9, 8};
    EXPECT_TRUE(mLink->Flash_Upg_Data(0x01020304, chunk, 2));
    EXPECT_EQ(HostFrames().back(), HostFrame(2, 0x04, 0xBB, {1, 2, 3, 4, 2, 9, 8}));
    EXPECT_TRUE(rec.Frames().empty());  // nothing read yet
    EXPECT_TRUE(mLink->Get_Acc());
    const auto seen = rec.Frames();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].sub, 0x04);
    EXPECT_EQ(seen[1].sub, 0x92);
}

TEST_F(LinkSim, HandshakeWaitsForItsOwnReplyPastAStaleFrame) {
    sim::DeviceConfig cfg;
    cfg.ackPcConnect = true;  // the connect notice is answered and nobody reads that answer
    Start(cfg);
    FrameRecorder rec(*mLink);
    EXPECT_TRUE(mLink->PC_Connect(1));
    EXPECT_TRUE(mLink->Hand_Connect(0));
    const auto seen = rec.Frames();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (SeenFrame{CMD_MCU, 0x1F, OP_ACK, {ACK_READY}}));
    EXPECT_EQ(seen[1].sub, 0x08);
    EXPECT_EQ(seen[1].op, OP_UPDATE);
}

TEST_F(LinkSim, HandshakeWithoutAnswerLeavesNoEarlierResult) {
    Start();
    mDev->AddFault({.kind = sim::FaultRule::Kind::Drop, .cmd = 3, .sub = 0x08});
    mLink->mNormalMode = true;
    mLink->mHandshakeStatus = 0x01;
    mLink->mDeviceModel = 95;
    EXPECT_FALSE(mLink->Hand_Connect(0));
    EXPECT_FALSE(mLink->mNormalMode);
    EXPECT_EQ(mLink->mHandshakeStatus, 0);
    EXPECT_EQ(mLink->mDeviceModel, -1);
}

TEST_F(LinkSim, DamagedRepliesLeaveTheLinkUsable) {
    Start();
    FrameRecorder rec(*mLink);
    // A reply whose first bytes end a full report of other data and whose rest opens the
    // next report: the command reads on until its frame is complete.
    for (std::size_t at : {1u, 4u, 7u}) {
        SCOPED_TRACE(at);
        mDev->AddFault({.kind = sim::FaultRule::Kind::Split, .cmd = 3, .sub = 0x92, .splitAt = at,
                        .bytes = {0x13, 0x00, 0x55}});
        const std::size_t before = rec.Frames().size();
        EXPECT_TRUE(mLink->Get_Acc());
        ASSERT_EQ(rec.Frames().size(), before + 1);
        EXPECT_EQ(rec.Frames().back(), (SeenFrame{CMD_MCU, 0x92, OP_UPDATE, mDev->Setting(3, 0x92)}));
    }
    // Junk that holds a false start before the reply.
    mDev->AddFault({.kind = sim::FaultRule::Kind::Garbage, .cmd = 3, .sub = 0x92, .bytes = {0xAA, 0x13, 0x00, 0x55, 0x02}});
    EXPECT_TRUE(mLink->Get_Acc());
    // A bad checksum is no reply: the command times out, and the next one works.
    mDev->AddFault({.kind = sim::FaultRule::Kind::BadChecksum, .cmd = 3, .sub = 0x92});
    EXPECT_FALSE(mLink->Get_Acc());
    EXPECT_TRUE(mLink->Get_Acc());
    EXPECT_EQ(rec.Frames().size(), 5u);
}

TEST_F(LinkSim, QueueingOffDropsAndOnDeliversInOrder) {
    Start();
    mLink->DisableCmdCtrl();
    EXPECT_FALSE(mLink->Set_Acc(1, false));
    EXPECT_TRUE(mLink->Get_Acc());  // an immediate command still goes out
    EXPECT_EQ(HostFrames().size(), 1u);

    sim::Simulator::ClearTrace();
    FrameRecorder rec(*mLink);
    mLink->EnableCmdCtrl();
    EXPECT_TRUE(mLink->Set_Acc(1, false));
    EXPECT_TRUE(mLink->Set_Usb_Power_Pin(2, false));
    EXPECT_TRUE(mLink->Set_RemOutDelay(3, false));
    ASSERT_TRUE(WaitQueueIdle());
    EXPECT_EQ(HostFrames(), (std::vector<Bytes>{HostFrame(3, 0x92, 0xBB, {1}), HostFrame(3, 0x95, 0xBB, {2}),
                                                HostFrame(3, 0x97, 0xBB, {3})}));
    const auto seen = rec.Frames();  // each written only after the previous one was answered
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].sub, 0x97);
}

TEST_F(LinkSim, OnePairAtATimeUnderTwoCallersAndTheQueue) {
    Start();
    mLink->EnableCmdCtrl();
    constexpr int kEach = 100;
    int okA = 0, okB = 0;
    std::thread a([&] {
        for (int i = 0; i < kEach; ++i) okA += mLink->Get_Acc();
    });
    std::thread b([&] {
        for (int i = 0; i < kEach; ++i) okB += mLink->Get_Usb_Power_Pin();
    });
    int queued = 0;
    for (int i = 0; i < kEach; ++i) queued += mLink->Set_RemOutDelay(i, false);
    a.join();
    b.join();
    ASSERT_TRUE(WaitQueueIdle());
    // Had two pairs overlapped, one caller would have read the other's reply and waited
    // out its own time-out.
    EXPECT_EQ(okA, kEach);
    EXPECT_EQ(okB, kEach);
    EXPECT_EQ(queued, kEach);
    EXPECT_EQ(mDev->RequestCount(), 3u * kEach);
}

TEST_F(LinkSim, PingIsSkippedRightAfterAnotherWrite) {
    Start();
    LogCapture log;
    EXPECT_TRUE(mLink->Get_Acc());
    EXPECT_FALSE(mLink->PingMsg());
    EXPECT_EQ(HostFrames().size(), 1u);
    mClock.clock.Advance(PING_MIN_GAP_MS);
    EXPECT_TRUE(mLink->PingMsg());
    EXPECT_EQ(HostFrames().back(), HostFrame(3, 0x93, 0xBB));
    EXPECT_NE(platform::Utf16ToUtf8(log.Echo()).find("skip ping as no need"), std::string::npos);
}

TEST_F(LinkSim, TheLogNeverShowsTheLoginValueOrThePassword) {
    Start();
    LogCapture log;
    ASSERT_TRUE(log.opened);
    EXPECT_TRUE(mLink->Hand_Connect(0xA08FAA2C));
    EXPECT_TRUE(mLink->SetPWD("hunter2", "car"));
    EXPECT_TRUE(mLink->Get_PWD());
    // The password reply cut inside its data: the masking follows the frame into the next report.
    mDev->AddFault({.kind = sim::FaultRule::Kind::Split, .cmd = 3, .sub = 0x0D, .op = 0x66, .splitAt = 9});
    EXPECT_TRUE(mLink->Get_PWD());
    const std::string text = platform::Utf16ToUtf8(log.Echo());
    EXPECT_EQ(text.find("68 75"), std::string::npos);     // "hu" ending the first report
    EXPECT_EQ(text.find("6e 74 65 72"), std::string::npos);  // "nter" opening the second
    EXPECT_NE(text.find("aa 55 0f 03 0d dd xx xx xx \n"), std::string::npos);
    EXPECT_NE(text.find("read data: xx xx xx xx xx xx xx xx xx xx 00"), std::string::npos);
    EXPECT_EQ(text.find("a0 8f aa 2c"), std::string::npos);
    EXPECT_EQ(text.find("68 75 6e 74"), std::string::npos);  // "hunt"
    EXPECT_EQ(text.find("0x68"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_NE(text.find("aa 55 08 03 08 bb xx xx xx xx xx"), std::string::npos);
    EXPECT_NE(text.find("begain to write data to devices:"), std::string::npos);
}

TEST_F(LinkSim, NoDeviceNoWrite) {
    Start();
    mLink->CloseHIDDevice(false);
    EXPECT_FALSE(mLink->IsDeviceOpen());
    EXPECT_FALSE(mLink->Get_Acc());
    EXPECT_FALSE(mLink->PC_Connect(1));
    mLink->OpenHIDDevice("sim:none");
    EXPECT_FALSE(mLink->IsDeviceOpen());
    mLink->OpenHIDDevice("");  // the first device with the link's ids
    EXPECT_TRUE(mLink->IsDeviceOpen());
    EXPECT_TRUE(mLink->Get_Acc());
}

TEST_F(LinkSimRealClock, UnplugDuringAReadReturnsPromptly) {
    Start();
    mDev->AddFault({.kind = sim::FaultRule::Kind::Drop, .cmd = 3, .sub = 0x92});
    bool ok = true;
    const auto t0 = std::chrono::steady_clock::now();
    std::thread reader([&] { ok = mLink->Get_Acc(); });
    ASSERT_TRUE(WaitFor([&] { return mDev->RequestCount() >= 1; }));
    mDev->Unplug();
    reader.join();
    EXPECT_FALSE(ok);
    // Far inside the 10000 ms reply time-out it would otherwise wait.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    // Closed and opened again after the replug, the link works.
    mLink->CloseHIDDevice(false);
    mDev->Plug();
    mLink->OpenHIDDevice(mDev->Path());
    ASSERT_TRUE(mLink->IsDeviceOpen());
    EXPECT_TRUE(mLink->Get_Acc());
}

TEST_F(LinkSimRealClock, CloseWaitsForTheReaderAndDropsCommandsOfTheOldConnection) {
    Start();
    mLink->EnableCmdCtrl();
    mDev->AddFault({.kind = sim::FaultRule::Kind::Drop, .cmd = 3, .sub = 0x92});
    EXPECT_TRUE(mLink->Set_Acc(1, false));  // the command thread waits for an answer that never comes
    EXPECT_TRUE(mLink->Set_Acc(2, false));
    EXPECT_TRUE(mLink->Set_Acc(3, false));
    ASSERT_TRUE(WaitFor([&] { return mDev->RequestCount() >= 1 && sim::Simulator::ReadsInProgress() == 1; }));
    const auto t0 = std::chrono::steady_clock::now();
    mLink->CloseHIDDevice(true);  // must not release the handle under the reading thread
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(sim::Simulator::ClosesDuringRead(), 0u);
    EXPECT_FALSE(mLink->IsDeviceOpen());
    EXPECT_EQ(HostFrames().back(), HostFrame(3, 0x1F, 0xBB, {0}));

    // The same device opened again never receives the two commands left in the queue.
    mLink->OpenHIDDevice(mDev->Path());
    ASSERT_TRUE(mLink->IsDeviceOpen());
    ASSERT_TRUE(WaitQueueIdle());
    EXPECT_EQ(mDev->RequestCount(), 2u);  // Set_Acc(1) and the goodbye
}

TEST_F(LinkSimRealClock, ADeviceOpenedWhileACloseWaitsForItsReaderStaysOpen) {
    Start();
    mDev->AddFault({.kind = sim::FaultRule::Kind::Drop, .cmd = 3, .sub = 0x92});
    std::thread reader([&] { mLink->Get_Acc(); });
    ASSERT_TRUE(WaitFor([&] { return sim::Simulator::ReadsInProgress() == 1; }));
    std::thread closer([&] { mLink->CloseHIDDevice(false); });
    // As the hot-plug handling may: the old connection is going, a new one is opened.
    ASSERT_TRUE(WaitFor([&] { return !mLink->IsDeviceOpen(); }));
    mLink->OpenHIDDevice(mCfg.path);
    closer.join();
    reader.join();
    EXPECT_TRUE(mLink->IsDeviceOpen());
    EXPECT_TRUE(mLink->Get_Acc());
    EXPECT_EQ(sim::Simulator::ClosesDuringRead(), 0u);
}

TEST_F(LinkSimRealClock, DestroyingTheLinkEndsTheCommandThread) {
    Start();
    mLink->EnableCmdCtrl();
    // The first command waits for an answer that never comes; four more wait behind it.
    mDev->AddFault({.kind = sim::FaultRule::Kind::Drop, .cmd = 3, .sub = 0x92});
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(mLink->Set_Acc(i, false));
    ASSERT_TRUE(WaitFor([&] { return mDev->RequestCount() >= 1 && sim::Simulator::ReadsInProgress() == 1; }));
    mLink->CloseHIDDevice(false);
    mLink.reset();  // joins the thread; items still queued are freed unsent
    EXPECT_EQ(HostFrames(), (std::vector<Bytes>{HostFrame(3, 0x92, 0xBB, {0})}));
}

// What a command reports under each device fault: true only when its own answer came.
TEST_F(LinkSim, ResultsAreTheTruthUnderDeviceFaults) {
    using K = sim::FaultRule::Kind;
    struct Step {
        std::function<bool(DeviceLink&)> send;
        bool want;
        std::uint32_t advanceAfterMs = 0;  // time passing before the next step
    };
    auto getAcc = [](DeviceLink& l) { return l.Get_Acc(); };
    auto setAcc = [](DeviceLink& l) { return l.Set_Acc(4, true); };
    auto saveScene = [](DeviceLink& l) { return l.SaveScene(3, 0); };
    const sim::Frame shortHandshake{3, 0x08, 0xDD, {0x00, 95}};
    struct Case {
        const char* what;
        std::vector<sim::FaultRule> faults;
        std::function<void(sim::Device&)> inject;
        std::vector<Step> steps;
    } cases[] = {
        {"a stale duplicate never answers the next identical command",
         {{.kind = K::ExtraAck, .cmd = 3, .sub = 0x92, .op = 0x66}, {.kind = K::Drop, .cmd = 3, .sub = 0x92, .skip = 1}},
         nullptr, {{getAcc, true}, {getAcc, false}}},
        {"a reply after its command's time-out never answers the next one",
         {{.kind = K::Delay, .cmd = 3, .sub = 0x92, .delayMs = 12000}, {.kind = K::Drop, .cmd = 3, .sub = 0x92, .skip = 1}},
         nullptr, {{getAcc, false, 5000}, {getAcc, false}}},
        {"NOT_READY is a refusal", {{.kind = K::NotReady, .cmd = 3, .sub = 0x92, .op = 0xBB}}, nullptr,
         {{setAcc, false}, {setAcc, true}}},
        {"NOT_READY then READY: a plain write is refused at once",
         {{.kind = K::NotReadyThenReady, .cmd = 3, .sub = 0x92, .op = 0xBB, .delayMs = 100}}, nullptr, {{setAcc, false}}},
        {"NOT_READY then READY: a scene transaction waits for READY",
         {{.kind = K::NotReadyThenReady, .cmd = 2, .sub = 0x08, .delayMs = 100}}, nullptr, {{saveScene, true}}},
        {"a scene transaction refused", {{.kind = K::NotReady, .cmd = 2, .sub = 0x08}}, nullptr, {{saveScene, false}}},
        {"a handshake reply too short to judge is no answer", {{.kind = K::Drop, .cmd = 3, .sub = 0x08}},
         [&](sim::Device& d) { d.InjectFrame(shortHandshake, 1); },
         {{[](DeviceLink& l) { return l.Hand_Connect(0); }, false}}},
        {"a false sync before the reply does not swallow it",
         {{.kind = K::Garbage, .cmd = 3, .sub = 0x92, .bytes = {0xAA, 0x55, 0x3D}}}, nullptr, {{getAcc, true}}},
        {"a false sync in the report before", {}, [&](sim::Device& d) { d.InjectReport({0x00, 0xAA, 0x55, 0x30, 0x03}, 0); },
         {{getAcc, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        for (const sim::FaultRule& f : c.faults) mDev->AddFault(f);
        if (c.inject) c.inject(*mDev);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(c.steps[i].send(*mLink), c.steps[i].want) << "step " << i;
            mClock.clock.Advance(c.steps[i].advanceAfterMs);
        }
        mLink->CloseHIDDevice(false);
    }
}

// A user-interface request never waits out the command thread's reads: it gives up the
// transport lock after its own time-out, and is never written late.
TEST_F(LinkSim, AnImmediateCommandBehindASilentQueueGivesUpAtItsTimeOut) {
    Start();
    LogCapture log;
    mLink->EnableCmdCtrl();
    mDev->AddFault({.kind = sim::FaultRule::Kind::Drop, .cmd = 3, .sub = 0x92, .count = -1});
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(mLink->Set_Acc(i, false));
    ASSERT_TRUE(WaitFor([&] { return mDev->RequestCount() >= 1 && sim::Simulator::ReadsInProgress() == 1; }));
    EXPECT_FALSE(mLink->Get_Flash_Version());
    ASSERT_TRUE(WaitQueueIdle());
    for (const Bytes& f : HostFrames()) EXPECT_NE(f[4], 0x0B);  // never sent behind the queue
    EXPECT_NE(platform::Utf16ToUtf8(log.Echo()).find("subcmd 0x0b: link busy for 500 ms, not sent"), std::string::npos);
}

// Two queued commands in a row without a frame of their own: the rest of the queue is
// dropped and the notify window told, instead of waiting out every command.
TEST_F(LinkSim, TwoUnansweredQueuedCommandsDropTheQueueAndReportTheFailure) {
    platform_test::RecordingPoster posts;
    Start();
    mLink->SetNotifyWindow(7);
    mLink->EnableCmdCtrl();
    mDev->AddFault({.kind = sim::FaultRule::Kind::Drop, .cmd = 3, .sub = 0x92, .count = -1});
    // A refusal is an answer: it does not count as silence.
    mDev->AddFault({.kind = sim::FaultRule::Kind::NotReady, .cmd = 3, .sub = 0x95});
    const std::uint64_t t0 = platform::NowMs();
    EXPECT_TRUE(mLink->Set_Acc(1, false));
    EXPECT_TRUE(mLink->Set_Usb_Power_Pin(1, false));  // refused: the count starts again
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(mLink->Set_Acc(i, false));
    ASSERT_TRUE(WaitQueueIdle());
    // Set_Acc(1), the refused one, then two silent ones; the last three never went out.
    EXPECT_EQ(mDev->RequestCount(), 4u);
    EXPECT_LE(platform::NowMs() - t0, 3 * REPLY_TIMEOUT_MS + 100);
    const auto got = posts.Posts();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_SHOW_CONNECT_FAIL);
    EXPECT_EQ(got[0].wParam, LINK_FAIL_QUEUE_SILENT);
    // The queue works again for what comes after.
    mDev->ClearFaults();
    EXPECT_TRUE(mLink->Set_Acc(9, false));
    ASSERT_TRUE(WaitQueueIdle());
    EXPECT_EQ(mDev->RequestCount(), 5u);
}

// The password never reaches the log, however its reply is cut or preceded: neither its
// bytes, nor its checksum, nor the checksum line of the parser.
TEST_F(LinkSim, TheSecretStaysOutOfTheLogUnderEveryCut) {
    using K = sim::FaultRule::Kind;
    const std::string password = "Zq#9", note = "Vw";
    Bytes reply = {static_cast<std::uint8_t>(password.size())};
    reply.insert(reply.end(), password.begin(), password.end());
    reply.push_back(static_cast<std::uint8_t>(note.size()));
    reply.insert(reply.end(), note.begin(), note.end());
    const Bytes frame = DeviceFrame(CMD_MCU, 0x0D, OP_UPDATE, reply);
    const std::uint8_t chk = frame.back();
    const sim::FaultRule faults[] = {
        {.kind = K::Garbage, .cmd = 3, .sub = 0x0D, .op = 0x66, .bytes = {0xAA, 0x55, 0xAA}},
        {.kind = K::Garbage, .cmd = 3, .sub = 0x0D, .op = 0x66, .bytes = {0xAA, 0x55, 0x3D, 0x03}},
        {.kind = K::Split, .cmd = 3, .sub = 0x0D, .op = 0x66, .splitAt = 3},
        {.kind = K::Split, .cmd = 3, .sub = 0x0D, .op = 0x66, .splitAt = 5},
        {.kind = K::Split, .cmd = 3, .sub = 0x0D, .op = 0x66, .splitAt = 8},
        {.kind = K::ExtraAck, .cmd = 3, .sub = 0x0D, .op = 0x66},
    };
    for (const sim::FaultRule& f : faults) {
        SCOPED_TRACE(static_cast<int>(f.kind) * 100 + static_cast<int>(f.splitAt));
        Start();
        ASSERT_TRUE(mLink->SetPWD(password, note));
        LogCapture log;
        ASSERT_TRUE(log.opened);
        mDev->AddFault(f);
        EXPECT_TRUE(mLink->Get_PWD());
        EXPECT_TRUE(mLink->Get_Acc());  // reads on past a duplicate
        const std::string text = platform::Utf16ToUtf8(log.Echo());
        char probe[64];
        for (std::size_t i = 1; i < reply.size(); ++i) {
            std::snprintf(probe, sizeof probe, "packet_byte(0x%02x)", reply[i]);
            EXPECT_EQ(text.find(probe), std::string::npos) << probe;
            std::snprintf(probe, sizeof probe, "%02x %02x", reply[i - 1], reply[i]);
            EXPECT_EQ(text.find(probe), std::string::npos) << probe;
        }
        std::snprintf(probe, sizeof probe, "%02x %02x", reply.back(), chk);
        EXPECT_EQ(text.find(probe), std::string::npos) << probe;
        std::snprintf(probe, sizeof probe, "temp_sum(0x%08x)", chk);
        EXPECT_EQ(text.find(probe), std::string::npos) << probe;
        EXPECT_NE(text.find("temp_sum(xx)"), std::string::npos);
        mLink->CloseHIDDevice(false);
    }
}

// Another thread's write that never ends: the wait for it ends at 2000 ms of the clock in
// force, also a fake one.
TEST_F(LinkSim, AWriteWaitsForAnotherThreadsWriteAtMostTwoSeconds) {
    Start();
    LogCapture log;
    mLink->WRITE_ROPRT = 1;  // as a hid_write in progress on another thread
    bool ok = true;
    std::thread writer([&] { ok = mLink->SendCtrlCommand(CMD_MCU, 0x93, OP_SET, nullptr, 0); });
    ASSERT_TRUE(WaitFor([&] { return platform::Utf16ToUtf8(log.Echo()).find("SendCtrlCommand timestart") != std::string::npos; }));
    mClock.clock.Advance(WRITE_WAIT_MS + 1);
    writer.join();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(HostFrames().empty());
    EXPECT_NE(platform::Utf16ToUtf8(log.Echo()).find("time out, break out send cmd!"), std::string::npos);
    mLink->WRITE_ROPRT = 0;
}
