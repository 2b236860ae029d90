// Firmware transfers as the device sees them: restart into the loader, chunks, checks,
// reboot and the version reported afterwards.
#include "tests/sim/SimFixture.h"

namespace simtest {
namespace {

class Upgrade : public SimTest {
protected:
    void Configure(sim::DeviceConfig& c) override {
        c.versionAfterUpgrade[0] = 1;
        c.versionAfterUpgrade[1] = 30;
        c.verifyImages = verify;
    }
    bool verify = true;  // most of these are about the device's own image checks
    static Bytes Data(std::size_t n, int mul, int add) {
        Bytes d(n);
        for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>((mul * static_cast<int>(i) + add) % 256);
        return d;
    }
    Bytes Ack(std::uint8_t cmd, std::uint8_t sub, std::uint8_t code = sim::kAckReady) {
        return sim::EncodeFrame(sim::Frame{cmd, sub, sim::kOpAck, {code}});
    }
    // The host closes, waits as the program does (8 s) and opens the first matching device.
    void Reopen() {
        hid_close(h);
        clock.clock.Advance(8000);
        h = hid_open(sim::kVendorId, sim::kProductId, nullptr);
        ASSERT_NE(h, nullptr);
    }
    std::uint8_t HandshakeStatus() {
        const Bytes r = Exchange(Hex("AA 55 08 03 08 BB 00 00 00 00 00 32"));
        return r.size() > 6 ? r[6] : 0xFF;
    }
};

TEST_F(Upgrade, ControllerImageAcceptedAndNewVersionReported) {
    const Bytes data = Data(100, 7, 3);
    const Bytes file = sim::MakeFirmwareImage(sim::ImagePart::Controller, sim::kModelId, data);
    ASSERT_EQ(file.size(), 114u);
    const Bytes head(file.begin() + 2, file.begin() + 6);

    EXPECT_EQ(ToHex(Exchange(Hex("AA 55 03 03 01 BB 3E"))), "AA 55 04 03 01 EE 0A 00");
    Reopen();
    EXPECT_EQ(dev->CurrentMode(), sim::Mode::Loader);
    EXPECT_EQ(HandshakeStatus(), 0xF0);
    EXPECT_EQ(Exchange(sim::Frame{sim::kCmdMcu, 0x02, sim::kOpSet, head}), Ack(sim::kCmdMcu, 0x02));
    // From the end of the image: the first chunk holds 100 mod 32 = 4 bytes, zero-padded.
    for (std::uint32_t off : {96u, 64u, 32u, 0u}) {
        Bytes chunk{0, 0, 0, static_cast<std::uint8_t>(off)};
        for (std::uint32_t i = 0; i < 32; ++i) chunk.push_back(off + i < data.size() ? data[off + i] : 0);
        EXPECT_EQ(Exchange(sim::Frame{sim::kCmdMcu, 0x03, sim::kOpSet, chunk}), Ack(sim::kCmdMcu, 0x03)) << off;
    }
    EXPECT_TRUE(Exchange(Hex("AA 55 03 03 04 BB 3B")).empty());  // the finish is not answered

    const sim::UpgradeRecord u = dev->LastUpgrade();
    EXPECT_EQ(u.target, sim::UpgradeTarget::Controller);
    EXPECT_TRUE(u.accepted) << u.reason;
    EXPECT_EQ(u.chunks, 4u);
    ASSERT_GE(u.image.size(), data.size());
    EXPECT_EQ(Bytes(u.image.begin(), u.image.begin() + 100), data);

    Reopen();  // it restarted by itself into the new application
    EXPECT_EQ(ToHex(Exchange(Hex("AA 55 08 03 08 BB 00 00 00 00 00 32"))), "AA 55 07 03 08 DD 00 5F 01 1E 93");
}

TEST_F(Upgrade, DspImageWithBadChecksumIsRefusedAndTheDeviceStaysInItsLoader) {
    const Bytes data = Data(120, 13, 1);
    Bytes head = sim::ImageHead(sim::kModelId, data);
    head[3] ^= 0x01;

    ASSERT_FALSE(Exchange(Hex("AA 55 03 03 01 BB 3E")).empty());
    Reopen();
    EXPECT_EQ(Exchange(sim::Frame{sim::kCmdFlash, 0x03, sim::kOpSet, head}), Ack(sim::kCmdFlash, 0x03));
    for (std::uint32_t pos = 0; pos < data.size(); pos += 50) {
        const std::size_t n = std::min<std::size_t>(50, data.size() - pos);
        Bytes chunk{0, 0, 0, static_cast<std::uint8_t>(pos), static_cast<std::uint8_t>(n)};
        chunk.insert(chunk.end(), data.begin() + pos, data.begin() + static_cast<long>(pos + n));
        EXPECT_EQ(Exchange(sim::Frame{sim::kCmdFlash, 0x04, sim::kOpSet, chunk}), Ack(sim::kCmdFlash, 0x04)) << pos;
    }
    EXPECT_TRUE(Exchange(Hex("AA 55 03 02 05 BB 3B")).empty());
    const sim::UpgradeRecord u = dev->LastUpgrade();
    EXPECT_TRUE(u.finished);
    EXPECT_FALSE(u.accepted);
    EXPECT_EQ(u.reason, "checksum mismatch");
    EXPECT_EQ(u.image, data);

    EXPECT_EQ(ToHex(Exchange(Hex("AA 55 03 03 8F BB B0"))), ToHex(Ack(sim::kCmdMcu, 0x8F)));
    Reopen();
    EXPECT_EQ(HandshakeStatus(), 0xF0);  // no good DSP firmware: still in the loader
    EXPECT_EQ(dev->MainVersion(), 1);
    EXPECT_EQ(dev->SubVersion(), 29);
}

TEST_F(Upgrade, StartIsRefusedForAnotherModelOrOutsideTheLoader) {
    const Bytes head = sim::ImageHead(sim::kModelId, Data(64, 1, 0));
    // Still in the application: a controller start is refused.
    EXPECT_EQ(Exchange(sim::Frame{sim::kCmdMcu, 0x02, sim::kOpSet, head}), Ack(sim::kCmdMcu, 0x02, sim::kNotReady));
    ASSERT_FALSE(Exchange(Hex("AA 55 03 03 01 BB 3E")).empty());
    Reopen();
    Bytes other = head;
    other[0] = 0x60;
    EXPECT_EQ(Exchange(sim::Frame{sim::kCmdMcu, 0x02, sim::kOpSet, other}), Ack(sim::kCmdMcu, 0x02, sim::kNotReady));
    EXPECT_EQ(Exchange(sim::Frame{sim::kCmdMcu, 0x02, sim::kOpSet, head}), Ack(sim::kCmdMcu, 0x02));
    // Within the loader, a device already there acknowledges upgrade mode without restarting.
    EXPECT_EQ(ToHex(Exchange(Hex("AA 55 03 03 01 BB 3E"))), "AA 55 04 03 01 EE 0A 00");
    clock.clock.Advance(8000);
    EXPECT_TRUE(dev->OnBus());
}

// By default the device takes any image the link accepts: the head means nothing to it.
class UpgradeUnchecked : public Upgrade {
protected:
    UpgradeUnchecked() { verify = false; }
};

TEST_F(UpgradeUnchecked, AnyHeadAndSumAreTakenByDefault) {
    const Bytes data = Data(120, 13, 1);
    Bytes head = sim::ImageHead(0x60, data);  // another model's head
    head[3] ^= 0x01;                           // and a sum that does not match
    ASSERT_FALSE(Exchange(Hex("AA 55 03 03 01 BB 3E")).empty());
    Reopen();
    EXPECT_EQ(Exchange(sim::Frame{sim::kCmdFlash, 0x03, sim::kOpSet, head}), Ack(sim::kCmdFlash, 0x03));
    for (std::uint32_t pos = 0; pos < data.size(); pos += 50) {
        const std::size_t n = std::min<std::size_t>(50, data.size() - pos);
        Bytes chunk{0, 0, 0, static_cast<std::uint8_t>(pos), static_cast<std::uint8_t>(n)};
        chunk.insert(chunk.end(), data.begin() + pos, data.begin() + static_cast<long>(pos + n));
        EXPECT_EQ(Exchange(sim::Frame{sim::kCmdFlash, 0x04, sim::kOpSet, chunk}), Ack(sim::kCmdFlash, 0x04)) << pos;
    }
    Exchange(sim::Frame{sim::kCmdFlash, 0x05, sim::kOpSet, {}});
    EXPECT_TRUE(dev->LastUpgrade().accepted) << dev->LastUpgrade().reason;
}

TEST_F(Upgrade, MergedImageLayout) {
    const Bytes mcu = sim::MakeFirmwareImage(sim::ImagePart::Controller, sim::kModelId, Data(40, 3, 1));
    const Bytes dsp = sim::MakeFirmwareImage(sim::ImagePart::Dsp, sim::kModelId, Data(60, 5, 2));
    const Bytes merged = sim::MakeMergedImage(mcu, dsp);
    ASSERT_EQ(merged.size(), 11 + mcu.size() + dsp.size());
    EXPECT_EQ(ToHex(Bytes(merged.begin(), merged.begin() + 11)), "73 73 02 00 00 00 36 00 00 00 4A");
    EXPECT_EQ(merged[11], 1);
    EXPECT_EQ(merged[11 + mcu.size()], 2);
    // Each part's last four bytes are the big-endian sum of the bytes before them.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 4 < dsp.size(); ++i) sum += dsp[i];
    EXPECT_EQ((std::uint32_t(dsp[dsp.size() - 2]) << 8 | dsp.back()), sum & 0xFFFF);
}

}  // namespace
}  // namespace simtest
