// Firmware images and their transfer against the device simulator, on the fake clock: the
// image checks, whole controller, boot-loader, DSP-flash and merged upgrades compared byte
// for byte with what the device received, and the failures (late, missing and refused
// acknowledgements, an unplug, a second unit during the restart).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/DeviceLink.h"
#include "platform/Clock.h"
#include "sim/Sim.h"
#include "tests/frame/LogCapture.h"
#include "tests/link/firmware/FwTestUtil.h"
#include "tests/support/TempDir.h"

using namespace fwtest;

namespace {

// The same id goes into the images and into SetModelConfig, so an image passes the model check
// unless a test asks for another id.
constexpr std::uint8_t kModel = sim::kModelId;

// Wraps raw data as a controller image. Tests keep the raw data as well, since that, without the
// wrapping, is what the device should end up with.
Bytes Mcu(const Bytes& data, std::uint8_t model = kModel) {
    return sim::MakeFirmwareImage(sim::ImagePart::Controller, model, data);
}
Bytes Dsp(const Bytes& data, std::uint8_t model = kModel) { return sim::MakeFirmwareImage(sim::ImagePart::Dsp, model, data); }

// A fault on requests (cmd, sub): the first `skip` pass, then `count` are hit (-1: all).
sim::FaultRule Fault(sim::FaultRule::Kind kind, int cmd, int sub, int skip = 0, int count = 1, std::uint32_t delayMs = 0) {
    sim::FaultRule f;
    f.kind = kind;
    f.cmd = cmd;
    f.sub = sub;
    // With skip 1 and count 1 only the second matching request is hit; with skip 2 and count -1
    // the third and those after it are.
    f.skip = skip;
    f.count = count;
    f.delayMs = delayMs;
    return f;
}
using FK = sim::FaultRule::Kind;

// Fixture for upgrades driven step by step on the fake clock. Set-up is the separate method Start
// and not SetUp, because tests choose their own device settings and the table-driven ones begin
// again with a new unit for each row. StartWith stores an image and begins the upgrade, Run drives
// it to its end, and the remaining helpers compare the simulator's trace and upgrade record with
// what was meant to be sent.
class Firmware : public ::testing::Test {
protected:
    // An application-mode unit that the link has opened and shaken hands with.
    void Start(sim::DeviceConfig cfg = {}) {
        sim::Simulator::Reset();
        mDev = &sim::Simulator::Add(cfg);
        mLink = std::make_unique<DeviceLink>();
        mLink->SetModelConfig(kModel, 16, 14, 0, false);
        mLink->OpenHIDDevice(cfg.path);
        ASSERT_TRUE(mLink->IsDeviceOpen());
        // Done before the upgrade, as the unit is in application mode; a controller upgrade then
        // has to restart it into its loader.
        mLink->Hand_Connect(0);
        // Drops the frames of opening and handshake, so that the first entry of HostCommands
        // belongs to the upgrade.
        sim::Simulator::ClearTrace();
    }
    void TearDown() override {
        // The link exists only if the test called Start, hence the check.
        if (mLink) mLink->CloseHIDDevice(false);
        mLink.reset();
        sim::Simulator::Reset();
    }
    // The file name matters as much as the content: UpgradeStart picks the kind of upgrade from
    // it. The result is 0 for a started upgrade; the tests below also meet 1, 2, 3 and 4 as
    // failures.
    std::int32_t StartWith(const std::string& name, const Bytes& image, bool erase = false) {
        return mLink->UpgradeStart(Wide(mDir.Write(name, image)), erase);
    }
    // UpgradeStep until it reports the end; every value returned, the last one included.
    std::vector<int> Run(std::size_t maxCalls = 100000) {
        std::vector<int> seen;
        // The limit turns a transfer that never ends into a failed comparison instead of a hanging
        // test.
        for (std::size_t i = 0; i < maxCalls; ++i) {
            const int v = mLink->UpgradeStep();
            seen.push_back(v);
            // Values up to 100 are percentages; 101 means finished and 255 failed, so anything
            // above 100 ends the loop.
            if (v > 100) break;
        }
        // If the limit was reached, the last element is still a percentage, which is why callers
        // check back() against 101 or 255.
        return seen;
    }
    // Host frames of the trace as (cmd, sub) pairs, and the data of those that match.
    std::vector<std::pair<int, int>> HostCommands() {
        // A frame starts with two fixed bytes and a length; command and sub-command follow at
        // indexes 3 and 4. Shorter entries are skipped before those indexes are read.
        std::vector<std::pair<int, int>> out;
        for (const sim::TraceEntry& e : sim::Simulator::Trace())
            if (e.dir == sim::Direction::HostToDevice && e.bytes.size() >= 6) out.push_back({e.bytes[3], e.bytes[4]});
        return out;
    }
    std::vector<Bytes> HostData(int cmd, int sub) {
        std::vector<Bytes> out;
        // The length byte also counts command, sub-command and operation, so the data takes up
        // that length minus 3, starting at index 6. A controller chunk of 36 data bytes has a
        // length byte of 39.
        for (const sim::TraceEntry& e : sim::Simulator::Trace())
            if (e.dir == sim::Direction::HostToDevice && e.bytes.size() >= 7 && e.bytes[3] == cmd && e.bytes[4] == sub)
                out.push_back(Bytes(e.bytes.begin() + 6, e.bytes.begin() + 6 + (e.bytes[2] - 3)));
        return out;
    }
    void ExpectReceived(sim::UpgradeTarget target, const Bytes& data) {
        const sim::UpgradeRecord u = mDev->LastUpgrade();
        EXPECT_EQ(u.target, target);
        EXPECT_TRUE(u.finished);
        EXPECT_TRUE(u.accepted) << u.reason;
        // The received image may be longer than the data, because the controller's chunks are
        // filled up to 32 bytes: 100 bytes travel as 4 * 32 = 128. Only the leading part is
        // compared, and this check keeps that range inside the image.
        ASSERT_GE(u.image.size(), data.size());
        EXPECT_EQ(Bytes(u.image.begin(), u.image.begin() + static_cast<long>(data.size())), data);
    }
    // After any end the link is idle and still talks to the unit.
    void ExpectUsable() {
        // Holds after success and failure alike: the state is back at 0 and both image buffers are
        // empty, so a next upgrade starts from nothing.
        EXPECT_EQ(mLink->mUpgState, 0);
        EXPECT_TRUE(mLink->Upgrade().mcuImage.empty());
        EXPECT_TRUE(mLink->Upgrade().dspImage.empty());
        // A unit that was unplugged or whose link was closed cannot answer, so the query is made
        // only when both ends are there.
        if (mLink->IsDeviceOpen() && mDev->OnBus()) {
            EXPECT_TRUE(mLink->Get_Bootloader_Version());
        }
    }

    // Declared before the link, so it outlives it. Waits of many seconds in these tests pass on
    // this clock.
    platform::ScopedFakeClock mClock;
    testsupport::TempDir mDir;
    // Owned by the simulator and replaced by each Start; a pointer kept from before would be
    // stale.
    sim::Device* mDev = nullptr;
    std::unique_ptr<DeviceLink> mLink;
};

}  // namespace

// Upper and lower case are treated alike, and the text may stand anywhere in the name. The rows
// with two matching texts fix which one wins: BL_UPG over FLASH_UPG, that over MCU_UPG, that over
// UPG_FW, and that over DOWNLOAD.BAT. Reordering the checks would change how such a name is
// flashed.
TEST(FirmwareNames, KindFollowsTheNamePartInItsOrderOfPrecedence) {
    using K = DeviceLink::UpgImageKind;
    const struct {
        const wchar_t* path;
        K kind;
    } cases[] = {
        {L"/fw/Vantrel_MCU_UPG.bin", K::Controller},
        {L"/fw/upg_fw.BIN", K::Merged},
        {L"C:\\tool\\download.bat", K::DownloadTool},
        {L"Vantrel_FLASH_UPG.BIN", K::DspFlash},
        {L"x_bl_upg.bin", K::BootLoader},
        {L"MCU_UPG.BIN+FLASH_UPG.BIN", K::DspFlash},
        {L"FLASH_UPG.BIN+BL_UPG.BIN", K::BootLoader},
        {L"UPG_FW.bin.MCU_UPG.BIN", K::Controller},
        {L"UPG_FW.bin-DOWNLOAD.BAT", K::Merged},
        {L"/MCU_UPG.BIN/image.bin", K::None},  // only the name part counts
        {L"firmware.bin", K::None},
        {L"", K::None},
    };
    // The path is narrowed character by character for the failure message, which loses nothing
    // because the rows are plain ASCII.
    for (const auto& c : cases) EXPECT_EQ(DeviceLink::UpgImageKindOf(c.path), c.kind) << std::string(c.path, c.path + wcslen(c.path));
    // The narrow form follows Windows-1252: e with acute is 0xE9 and the euro sign 0x80, while the
    // Chinese character has no place there and becomes a question mark.
    EXPECT_EQ(DeviceLink::ToNarrowString(L"Caf\u00e9 \u20ac \u4e2d"), "Caf\xe9 \x80 ?");
}

TEST_F(Firmware, ImagesAreCheckedBeforeAnythingIsSent) {
    Start();
    const Bytes goodMcu = Mcu(Data(100, 7, 3));
    const Bytes goodDsp = Dsp(Data(120, 13, 1));
    // Takes the image by value and returns the changed copy, so the rows can damage the same good
    // image without affecting each other.
    auto with = [](Bytes b, const std::function<void(Bytes&)>& change) {
        change(b);
        return b;
    };
    // The data alone is 13 bytes short of 1 MiB; what the image adds around it takes the file over
    // the limit.
    Bytes tooLarge = Mcu(Data(1048576 - 13, 1, 0));
    Bytes merged = sim::MakeMergedImage(goodMcu, goodDsp);
    // A merged file begins with two mark bytes and the number of parts, then two four-byte sizes,
    // high byte first. The controller image therefore starts at 11 and the DSP image right behind
    // it.
    const std::size_t dspAt = 3 + 8 + goodMcu.size();
    // Where a row changes a part byte, Reseal makes the checksum fit again, so the outcome depends
    // on the part byte alone. The rows on merged sizes edit single bytes of the size fields: index
    // 6 is the low byte of the first size, index 7 the high byte of the second.
    const struct {
        const char* what;
        const char* name;
        Bytes image;
        std::int32_t result;
    } cases[] = {
        {"good controller image", "a_MCU_UPG.BIN", goodMcu, 0},
        {"good DSP image", "a_FLASH_UPG.BIN", goodDsp, 0},
        {"good merged image", "a_UPG_FW.bin", merged, 0},
        {"image without data", "a_MCU_UPG.BIN", Mcu({}), 0},
        {"controller checksum", "a_MCU_UPG.BIN", with(goodMcu, [](Bytes& b) { b[20] ^= 1; }), 2},
        {"DSP checksum", "a_FLASH_UPG.BIN", with(goodDsp, [](Bytes& b) { b.back() ^= 1; }), 2},
        {"tail bytes are summed", "a_FLASH_UPG.BIN", with(goodDsp, [](Bytes& b) { b[b.size() - 6] = 9; }), 2},
        {"controller part byte", "a_MCU_UPG.BIN", with(goodMcu, [](Bytes& b) { b[0] = 2; Reseal(b); }), 2},
        // A single DSP image's part byte means nothing: any value is taken.
        {"DSP image with part byte 1", "a_FLASH_UPG.BIN", with(goodDsp, [](Bytes& b) { b[0] = 1; Reseal(b); }), 0},
        {"DSP image with part byte 0xFF", "a_FLASH_UPG.BIN", with(goodDsp, [](Bytes& b) { b[0] = 0xFF; Reseal(b); }), 0},
        {"wrong model byte", "a_MCU_UPG.BIN", Mcu(Data(100, 7, 3), kModel + 1), 2},
        {"wrong model byte, DSP", "a_FLASH_UPG.BIN", Dsp(Data(10, 1, 1), kModel + 1), 2},
        {"too short for its header", "a_MCU_UPG.BIN", Bytes(13, 0), 2},
        {"empty file", "a_FLASH_UPG.BIN", Bytes{}, 2},
        {"larger than 1 MiB", "a_MCU_UPG.BIN", tooLarge, 2},
        {"merged without its mark", "a_UPG_FW.bin", with(merged, [](Bytes& b) { b[0] = b[1] = 0x72; }), 2},
        {"merged mark in byte 1 only", "a_UPG_FW.bin", with(merged, [](Bytes& b) { b[0] = 0; }), 0},
        {"merged with one part", "a_UPG_FW.bin", with(merged, [](Bytes& b) { b[2] = 1; }), 2},
        {"merged header cut short", "a_UPG_FW.bin", Bytes{0x73, 0x73, 2, 0, 0, 0}, 2},
        {"merged part smaller than a header", "a_UPG_FW.bin", with(merged, [](Bytes& b) { b[6] = 13; }), 2},
        {"merged part beyond the file", "a_UPG_FW.bin", with(merged, [](Bytes& b) { b[7] = 0xFF; }), 2},
        {"merged part size near 4 GiB", "a_UPG_FW.bin", with(merged, [](Bytes& b) { b[3] = b[4] = b[5] = b[6] = 0xFF; }), 2},
        {"merged controller checksum", "a_UPG_FW.bin", with(merged, [](Bytes& b) { b[11 + 20] ^= 1; }), 2},
        {"merged DSP checksum", "a_UPG_FW.bin", with(merged, [&](Bytes& b) { b[dspAt + 20] ^= 1; }), 2},
        {"merged DSP part byte", "a_UPG_FW.bin",
         with(merged, [&](Bytes& b) { b[dspAt] = 1; Reseal(b, dspAt, goodDsp.size()); }), 2},
        {"merged DSP model", "a_UPG_FW.bin", sim::MakeMergedImage(goodMcu, Dsp(Data(5, 1, 1), kModel + 1)), 2},
        {"misnamed", "firmware.bin", goodMcu, 2},
    };
    for (const auto& c : cases) {
        const std::filesystem::path p = mDir.Write(c.name, c.image);
        // The name decides which reader is called, exactly one for a known kind; a name of no kind
        // goes to UpgradeStart, which has to refuse it by itself.
        const DeviceLink::UpgImageKind kind = DeviceLink::UpgImageKindOf(Wide(p));
        // No reader returns -1 in this table, so a row whose name maps to an unexpected kind fails
        // instead of passing unread.
        std::int32_t r = -1;
        if (kind == DeviceLink::UpgImageKind::Controller) r = mLink->MCUUpgParsingFile(Wide(p));
        if (kind == DeviceLink::UpgImageKind::DspFlash) r = mLink->FlashUpgParsingFile(Wide(p));
        if (kind == DeviceLink::UpgImageKind::Merged) r = mLink->ParsingUpgFWFile(Wide(p));
        if (kind == DeviceLink::UpgImageKind::None) {
            sim::Simulator::ClearTrace();
            r = mLink->UpgradeStart(Wide(p), false);
            EXPECT_TRUE(sim::Simulator::Trace().empty()) << c.what;
        }
        EXPECT_EQ(r, c.result) << c.what;
        // A refused image, through UpgradeStart: nothing sent, nothing held, state idle.
        if (c.result != 0) {
            // Only refused rows get here. A good image would go on to start a real upgrade and
            // change the unit for the rows that follow.
            sim::Simulator::ClearTrace();
            EXPECT_EQ(mLink->UpgradeStart(Wide(p), false), c.result) << c.what;
            EXPECT_TRUE(sim::Simulator::Trace().empty()) << c.what;
            EXPECT_EQ(mLink->mUpgState, 0) << c.what;
            EXPECT_TRUE(mLink->Upgrade().mcuImage.empty() && mLink->Upgrade().dspImage.empty()) << c.what;
        }
    }
}

// Fixes the result codes: 1 for a file that cannot be found, 2 for a bad image and 3 for a device
// that is not open. The merged reader differs in reporting 2 for a missing file as well.
TEST_F(Firmware, ReaderResultsForMissingFilesAndAClosedDevice) {
    Start();
    const std::wstring missing = Wide(mDir.Path() / "none_MCU_UPG.BIN");
    EXPECT_EQ(mLink->MCUUpgParsingFile(missing), 1);
    EXPECT_EQ(mLink->FlashUpgParsingFile(Wide(mDir.Path() / "none_FLASH_UPG.BIN")), 1);
    EXPECT_EQ(mLink->ParsingUpgFWFile(Wide(mDir.Path() / "none_UPG_FW.bin")), 2);
    // UpgradeStart passes the reader's code on unchanged and leaves the state idle.
    EXPECT_EQ(mLink->UpgradeStart(missing, false), 1);
    EXPECT_EQ(mLink->mUpgState, 0);
    // Reading a folder fails like a broken image.
    EXPECT_EQ(mLink->MCUUpgParsingFile(Wide(mDir.Path())), 2);

    // The tool's command file is not read at all.
    sim::Simulator::ClearTrace();
    EXPECT_EQ(mLink->UpgradeStart(L"/nowhere/DOWNLOAD.BAT", false), 0);
    EXPECT_TRUE(sim::Simulator::Trace().empty());
    // With no image loaded, both sizes are nevertheless set to 1.
    EXPECT_EQ(mLink->Upgrade().dspImageSize, 1u);
    EXPECT_EQ(mLink->Upgrade().mcuImageSize, 1u);

    // Checking the model id is a setting.
    const std::filesystem::path other = mDir.Write("o_MCU_UPG.BIN", Mcu(Data(10, 1, 1), kModel + 3));
    EXPECT_EQ(mLink->MCUUpgParsingFile(Wide(other)), 2);
    // The same file, refused a moment ago for its model id, is now accepted, so that check alone
    // was in its way.
    mLink->SetCheckID(false);
    EXPECT_EQ(mLink->MCUUpgParsingFile(Wide(other)), 0);

    mLink->CloseHIDDevice(false);
    // The image is a good one, so the 3 can only come from the closed device. It is the same for
    // the three single-image readers and for UpgradeStart.
    const std::filesystem::path good = mDir.Write("g_MCU_UPG.BIN", Mcu(Data(10, 1, 1)));
    EXPECT_EQ(mLink->MCUUpgParsingFile(Wide(good)), 3);
    EXPECT_EQ(mLink->MCUUpgBLParsingFile(Wide(mDir.Write("g_BL_UPG.BIN", Mcu(Data(10, 1, 1))))), 3);
    EXPECT_EQ(mLink->FlashUpgParsingFile(Wide(mDir.Write("g_FLASH_UPG.BIN", Dsp(Data(10, 1, 1))))), 3);
    EXPECT_EQ(mLink->UpgradeStart(Wide(good), false), 3);
    EXPECT_EQ(mLink->mUpgState, 0);
}

TEST_F(Firmware, ControllerUpgradeFromTheApplicationRestartsAndSendsChunksFromTheEnd) {
    Start();
    const Bytes data = Data(100, 7, 3);
    const std::uint64_t t0 = platform::NowMs();
    ASSERT_EQ(StartWith("Vantrel_MCU_UPG.bin", Mcu(data)), 0);
    // The start includes the wait for the unit to restart, so the call returns only after at least
    // that much time on the fake clock.
    EXPECT_GE(platform::NowMs() - t0, DeviceLink::UPG_RESTART_WAIT_MS);
    EXPECT_TRUE(mLink->IsUpgTargetMcu());
    EXPECT_EQ(mDev->CurrentMode(), sim::Mode::Loader);

    // The 100 bytes go out as 4, 32, 32 and 32, so the percentages are 4, 36, 68 and 100. A chunk
    // takes three steps here; one more 100 comes with the finish, and 101 reports the end.
    EXPECT_EQ(Run(), (std::vector<int>{4, 4, 4, 36, 36, 36, 68, 68, 68, 100, 100, 100, 100, 101}));
    ExpectReceived(sim::UpgradeTarget::Controller, data);
    const std::vector<Bytes> chunks = HostData(3, 0x03);
    ASSERT_EQ(chunks.size(), 4u);
    // Chunks start at multiples of 32. The last, partial one begins at 96 and is sent first; the
    // one at offset 0 goes last.
    const int offsets[] = {96, 64, 32, 0};
    for (int i = 0; i < 4; ++i) {
        // Four bytes of offset, high byte first, and 32 bytes of data. The offsets here are below
        // 256, so index 3 alone holds them.
        EXPECT_EQ(chunks[i].size(), 36u);
        EXPECT_EQ(chunks[i][3], offsets[i]);
    }
    // Only 100 - 96 = 4 bytes of the first chunk are real data; the 28 behind them must be zero
    // and not leftovers from a buffer.
    EXPECT_EQ(Bytes(chunks[0].begin() + 4, chunks[0].begin() + 8), Bytes(data.begin() + 96, data.end()));
    EXPECT_EQ(Bytes(chunks[0].begin() + 8, chunks[0].end()), Bytes(28, 0));
    EXPECT_EQ(HostCommands().back(), std::make_pair(3, 0x04));
    ExpectUsable();
}

TEST_F(Firmware, LargerImagesArriveByteForByte) {
    Start();
    // 65541 bytes are 2048 full chunks and 5 bytes over, hence the 2049 expected below. Offsets of
    // this size need more than two of the four offset bytes.
    const Bytes mcu = Data(64 * 1024 + 5, 31, 7);
    ASSERT_EQ(StartWith("MCU_UPG.BIN", Mcu(mcu)), 0);
    EXPECT_EQ(Run().back(), 101);
    ExpectReceived(sim::UpgradeTarget::Controller, mcu);
    EXPECT_EQ(mDev->LastUpgrade().chunks, 64u * 1024 / 32 + 1);

    // The controller rebooted into its new application; shake hands again for the flash.
    mClock.clock.Advance(10000);
    // The path is asked from the device again, and the link is reopened because the restart ended
    // the earlier connection's handshake.
    mLink->OpenHIDDevice(mDev->Path());
    ASSERT_TRUE(mLink->IsDeviceOpen());
    mLink->Hand_Connect(0);
    // 50001 bytes in pieces of 50 make 1000 full chunks and one with a single byte.
    const Bytes dsp = Data(50 * 1000 + 1, 17, 5);
    ASSERT_EQ(StartWith("FLASH_UPG.BIN", Dsp(dsp)), 0);
    EXPECT_EQ(Run().back(), 101);
    ExpectReceived(sim::UpgradeTarget::DspFlash, dsp);
    EXPECT_EQ(mDev->LastUpgrade().chunks, 1001u);
}

TEST_F(Firmware, DspFlashUpgradeErasesOnRequestAndRebootsAtTheEnd) {
    Start();
    const Bytes data = Data(120, 13, 1);
    ASSERT_EQ(StartWith("Vantrel_FLASH_UPG.BIN", Dsp(data), true), 0);
    EXPECT_TRUE(mLink->IsUpgTargetDspFlash());
    // Taken before the first step, so these are the commands that UpgradeStart itself sent: the
    // erase comes before the upgrade mode is entered and the DSP transfer is started.
    const auto begin = HostCommands();
    ASSERT_GE(begin.size(), 3u);
    EXPECT_EQ(begin[0], std::make_pair(2, 0x02));  // erase first
    EXPECT_EQ(begin[1], std::make_pair(3, 0x01));
    EXPECT_EQ(begin[2], std::make_pair(2, 0x03));

    // DSP chunks hold 50 bytes, so 120 bytes give 50/120 = 41, then 83, then 100, rounded down.
    EXPECT_EQ(Run(), (std::vector<int>{41, 41, 41, 83, 83, 83, 100, 100, 100, 100, 101}));
    ExpectReceived(sim::UpgradeTarget::DspFlash, data);
    const std::vector<Bytes> chunks = HostData(2, 0x04);
    ASSERT_EQ(chunks.size(), 3u);
    // Unlike the controller's, these chunks go from the start upwards, carry their own length and
    // are not filled up: the third has offset 100, length 20 and just 20 bytes of data.
    EXPECT_EQ(Bytes(chunks[2].begin(), chunks[2].begin() + 5), (Bytes{0, 0, 0, 100, 20}));
    EXPECT_EQ(Bytes(chunks[2].begin() + 5, chunks[2].end()), Bytes(data.begin() + 100, data.end()));
    const auto all = HostCommands();
    // The reboot has to be the last command, after the finish; sent earlier it would cut the
    // transfer off.
    EXPECT_EQ(all[all.size() - 2], std::make_pair(2, 0x05));
    EXPECT_EQ(all.back(), std::make_pair(3, 0x8F));
    ExpectUsable();
}

TEST_F(Firmware, MergedImageTransfersOnlyItsDspPart) {
    Start();
    const Bytes mcu = Data(70, 3, 3), dsp = Data(333, 5, 9);
    ASSERT_EQ(StartWith("Vantrel_UPG_FW.bin", sim::MakeMergedImage(Mcu(mcu), Dsp(dsp))), 0);
    // The controller part must be valid for the upgrade to start, yet it is not sent: no
    // controller chunk appears in the trace below.
    EXPECT_EQ(mLink->Upgrade().mcuImage, mcu);  // checked and held
    EXPECT_EQ(Run().back(), 101);
    ExpectReceived(sim::UpgradeTarget::DspFlash, dsp);
    EXPECT_TRUE(HostData(3, 0x03).empty());
    ExpectUsable();
}

TEST_F(Firmware, BootLoaderUpgradeNeedsNoRestart) {
    Start();
    const Bytes data = Data(40, 9, 2);
    const std::uint64_t t0 = platform::NowMs();
    ASSERT_EQ(StartWith("BL_UPG.BIN", Mcu(data)), 0);
    // Less than the restart wait has passed, which shows that the unit was not restarted first.
    EXPECT_LT(platform::NowMs() - t0, DeviceLink::UPG_RESTART_WAIT_MS);
    // 40 bytes go out as 8 and then 32, which gives 8/40 = 20 percent and then 100.
    EXPECT_EQ(Run(), (std::vector<int>{20, 20, 20, 100, 100, 100, 100, 101}));
    ExpectReceived(sim::UpgradeTarget::BootLoader, data);
    const auto cmds = HostCommands();
    EXPECT_EQ(cmds.front(), std::make_pair(3, 0xA0));
    EXPECT_EQ(cmds[1], std::make_pair(3, 0xA1));
    EXPECT_EQ(cmds.back(), std::make_pair(3, 0xA3));
    ExpectUsable();
}

TEST_F(Firmware, ImageWithoutDataSendsTheFinishAtOnce) {
    Start();
    ASSERT_EQ(StartWith("MCU_UPG.BIN", Mcu({})), 0);
    // With nothing to send, the first step is already at 100 percent and sends the finish; the
    // second reports the end.
    EXPECT_EQ(Run(), (std::vector<int>{100, 101}));
    EXPECT_EQ(HostCommands().back(), std::make_pair(3, 0x04));
}

// Each row makes one request of the start sequence fail. A 4 comes from UpgradeStart itself; the
// boot-loader row starts with 0 and fails in its first step. In no case may a chunk be sent.
TEST_F(Firmware, RefusalsEndWithTheirCodeAndLeaveTheLinkUsable) {
    const struct {
        const char* what;
        sim::FaultRule fault;
        const char* name;
        std::int32_t start;   // result of UpgradeStart
    } cases[] = {
        {"enter mode unanswered", Fault(FK::Drop, 3, 0x01), "MCU_UPG.BIN", 4},
        {"enter mode refused", Fault(FK::NotReady, 3, 0x01), "MCU_UPG.BIN", 4},
        {"controller start refused", Fault(FK::NotReady, 3, 0x02), "MCU_UPG.BIN", 4},
        {"controller start unanswered", Fault(FK::Drop, 3, 0x02), "MCU_UPG.BIN", 4},
        {"DSP start refused", Fault(FK::NotReady, 2, 0x03), "FLASH_UPG.BIN", 4},
        {"DSP start unanswered", Fault(FK::Drop, 2, 0x03), "FLASH_UPG.BIN", 4},
        {"boot-loader start refused", Fault(FK::NotReady, 3, 0xA1), "BL_UPG.BIN", 0},
        // The DSP target too: no restart is waited for and nothing is flashed.
        {"DSP enter mode refused", Fault(FK::NotReady, 3, 0x01), "FLASH_UPG.BIN", 4},
        {"DSP enter mode unanswered", Fault(FK::Drop, 3, 0x01), "FLASH_UPG.BIN", 4},
    };
    for (const auto& c : cases) {
        Start();
        // Added after Start, so opening and handshake run undisturbed and the fault meets the
        // upgrade's own request.
        mDev->AddFault(c.fault);
        const bool dsp = std::string(c.name) == "FLASH_UPG.BIN";
        EXPECT_EQ(StartWith(c.name, dsp ? Dsp(Data(60, 1, 1)) : Mcu(Data(60, 1, 1))), c.start) << c.what;
        // The boot loader's refusal surfaces as the first step's failure.
        if (c.start == 0) {
            EXPECT_EQ(Run(), (std::vector<int>{255})) << c.what;
        }
        EXPECT_TRUE(HostData(3, 0x03).empty() && HostData(2, 0x04).empty()) << c.what;
        // Removed first, so that the version query in ExpectUsable meets an undisturbed unit.
        mDev->ClearFaults();
        ExpectUsable();
    }
}

// The last chunk acknowledged, then the device gone before the finish could be written:
// the transfer failed, it did not finish.
TEST_F(Firmware, AFinishThatWasNotWrittenIsAFailure) {
    for (const char* name : {"MCU_UPG.BIN", "FLASH_UPG.BIN"}) {
        SCOPED_TRACE(name);
        Start();
        const bool dsp = std::string(name) == "FLASH_UPG.BIN";
        ASSERT_EQ(StartWith(name, dsp ? Dsp(Data(60, 1, 1)) : Mcu(Data(60, 1, 1))), 0);
        // The two targets count in opposite directions: the DSP side counts sent bytes up to the
        // image size, the controller side counts the remaining bytes down to 0.
        auto allSent = [&] { return dsp ? mLink->Upgrade().dspSent >= mLink->Upgrade().dspImageSize : mLink->Upgrade().mcuRemaining == 0; };
        // Stops in the narrow gap being tested: the last chunk is sent and the state is Ready
        // again, but the finish has not gone out. One step more would send it, so the state is
        // looked at before each step.
        for (int i = 0; i < 100 && !(allSent() && mLink->UpgStateNow() == UpgState::Ready); ++i) mLink->UpgradeStep();
        ASSERT_TRUE(allSent());
        mDev->Unplug();
        EXPECT_EQ(Run(10).back(), 255);
        EXPECT_FALSE(mDev->LastUpgrade().finished);
        // The unit is off the bus by now, so this checks the idle state and the empty buffers
        // without a query.
        ExpectUsable();
    }
}

TEST_F(Firmware, LateAcknowledgementsAreAwaitedWithoutResending) {
    Start();
    const Bytes data = Data(200, 11, 4);
    // Chunk 2 first answered NOT_READY, then ready 3 s later; chunk 4 comes 4 s late.
    mDev->AddFault(Fault(FK::NotReadyThenReady, 3, 0x03, 1, 1, 3000));
    // Skipping three requests makes the fourth chunk the delayed one.
    mDev->AddFault(Fault(FK::Delay, 3, 0x03, 3, 1, 4000));
    ASSERT_EQ(StartWith("MCU_UPG.BIN", Mcu(data)), 0);
    EXPECT_EQ(Run().back(), 101);
    ExpectReceived(sim::UpgradeTarget::Controller, data);
    // 200 bytes need six full chunks and one of 8 bytes. Seven sent means that neither late answer
    // led to a repeat, which would have shown up as an eighth.
    EXPECT_EQ(HostData(3, 0x03).size(), 7u);
    EXPECT_EQ(mDev->LastUpgrade().chunks, 7u);
}

TEST_F(Firmware, UnsolicitedFramesDoNotStallTheTransfer) {
    Start();
    const Bytes data = Data(150, 3, 1);
    // A stray frame answers the first chunk's read; the acknowledgement follows 1 s later.
    mDev->AddFault(Fault(FK::Delay, 2, 0x04, 0, 1, 1000));
    ASSERT_EQ(StartWith("FLASH_UPG.BIN", Dsp(data)), 0);
    // Injected after the start, so the frame arrives while the transfer waits for a chunk's
    // acknowledgement and cannot be taken for an answer to the start commands.
    mDev->InjectFrame({sim::kCmdDsp, 0x46, sim::kOpUpdate, {0, 0}}, 5);
    EXPECT_EQ(Run().back(), 101);
    ExpectReceived(sim::UpgradeTarget::DspFlash, data);
}

TEST_F(Firmware, TheReplyDumpKeepsAPasswordMetOnTheWayOutOfTheLog) {
    Start();
    LogCapture log;
    // Without a working capture the two searches for forbidden text would pass on an empty log.
    ASSERT_TRUE(log.opened);
    mDev->AddFault(Fault(FK::Delay, 2, 0x04, 0, 1, 1000));
    ASSERT_EQ(StartWith("FLASH_UPG.BIN", Dsp(Data(60, 3, 1))), 0);
    // Not at the start of its report, so only the parser's view tells where its data lies.
    Bytes report = {0x01, 0x02};
    const Bytes pwd = sim::EncodeFrame({sim::kCmdMcu, 0x0D, sim::kOpUpdate, {4, 'h', 'u', 'n', 't', 0}});
    // The two bytes in front shift the frame, so masking at fixed positions in the report would
    // miss its data.
    report.insert(report.end(), pwd.begin(), pwd.end());
    mDev->InjectReport(report, 5);
    EXPECT_EQ(Run().back(), 101);
    const std::string text = platform::Utf16ToUtf8(log.Echo());
    // The frame's header stays readable. The length 09 leaves 9 - 3 = 6 data bytes, and these and
    // the checksum appear as seven "xx".
    EXPECT_NE(text.find("data return from devices is: 01 02 AA 55 09 03 0D DD xx xx xx xx xx xx xx"), std::string::npos);
    // Both ways of printing bytes in hex are searched for, plain pairs and the 0x form.
    EXPECT_EQ(text.find("68 75"), std::string::npos);  // "hu"
    EXPECT_EQ(text.find("0x68"), std::string::npos);
}

TEST_F(Firmware, MissingAcknowledgementOrUnplugFailsInsteadOfSpinning) {
    const struct {
        const char* what;
        sim::FaultRule fault;
        const char* name;
    } cases[] = {
        {"controller chunk never acknowledged", Fault(FK::Drop, 3, 0x03, 2, -1), "MCU_UPG.BIN"},
        {"DSP chunk never acknowledged", Fault(FK::Drop, 2, 0x04, 2, -1), "FLASH_UPG.BIN"},
        {"NOT_READY never followed by ready", Fault(FK::NotReady, 2, 0x04, 1, -1), "FLASH_UPG.BIN"},
        {"unplug mid-transfer", Fault(FK::Unplug, 3, 0x03, 2), "MCU_UPG.BIN"},
        {"unplug mid-transfer, DSP", Fault(FK::Unplug, 2, 0x04, 1), "FLASH_UPG.BIN"},
    };
    for (const auto& c : cases) {
        Start();
        const bool dsp = std::string(c.name) == "FLASH_UPG.BIN";
        ASSERT_EQ(StartWith(c.name, dsp ? Dsp(Data(300, 1, 1)) : Mcu(Data(300, 1, 1))), 0) << c.what;
        // Added only after a successful start, so the failure falls in the middle of the data: 300
        // bytes are ten controller chunks or six DSP chunks, and the faults begin at the second or
        // third.
        mDev->AddFault(c.fault);
        const std::uint64_t t0 = platform::NowMs();
        const std::vector<int> seen = Run(1000);
        EXPECT_EQ(seen.back(), 255) << c.what;
        // Bounds the waiting in device time: giving up must take no more than a minute on the fake
        // clock.
        EXPECT_LE(platform::NowMs() - t0, 60000u) << c.what;
        EXPECT_FALSE(mDev->LastUpgrade().finished) << c.what;
        // A DSP upgrade that fails still ends with the reboot command, so the unit does not stay
        // in its upgrade mode. After an unplug there is nobody to send it to.
        if (dsp && mDev->OnBus()) {
            EXPECT_EQ(HostCommands().back(), std::make_pair(3, 0x8F)) << c.what;
        }
        mDev->ClearFaults();
        ExpectUsable();
    }
}

TEST_F(Firmware, DeviceClosedDuringTheTransferFails) {
    Start();
    ASSERT_EQ(StartWith("MCU_UPG.BIN", Mcu(Data(100, 1, 1))), 0);
    // The first chunk, 4 of 100 bytes, is on its way when the device is closed.
    EXPECT_EQ(mLink->UpgradeStep(), 4);
    mLink->CloseHIDDevice(false);  // as the hot-plug handling does on removal
    EXPECT_EQ(Run(10).back(), 255);
    ExpectUsable();
}

// While the flashed unit restarts, a second one appears. The link may take a unit on the old path,
// or on a new path if its serial tells it apart. When both carry the same serial on a new path, or
// the unit does not return in time, the start ends with 3 and no device open.
TEST_F(Firmware, TheFlashedUnitIsReopenedAfterItsRestart) {
    const struct {
        const char* what;
        bool newPath;            // the flashed unit comes back under another path
        std::uint32_t restartMs; // how long it stays off the bus
        std::wstring otherSerial;
        std::int32_t start;
    } cases[] = {
        {"same path, second unit plugged first", false, 9000, L"SIM0002", 0},
        {"new path, second unit with another serial", true, 3000, L"SIM0002", 0},
        {"new path, second unit with the same serial", true, 3000, L"SIM0001", 3},
        {"never back", false, 60000, L"SIM0002", 3},
    };
    for (const auto& c : cases) {
        sim::DeviceConfig cfg;
        cfg.newPathOnRestart = c.newPath;
        cfg.restartDelayMs = c.restartMs;
        Start(cfg);
        sim::DeviceConfig otherCfg;
        otherCfg.path = "sim:other";
        otherCfg.serial = c.otherSerial;
        sim::Device& other = sim::Simulator::Add(otherCfg);
        // Taken off the bus at once and returned after 2 s, before the flashed unit is back after
        // 3 s or more, so the wrong unit is the first one to be seen.
        other.Unplug();
        other.PlugAfter(2000);  // arrives while the flashed unit restarts

        const Bytes data = Data(90, 5, 5);
        EXPECT_EQ(StartWith("MCU_UPG.BIN", Mcu(data)), c.start) << c.what;
        if (c.start == 0) {
            EXPECT_EQ(Run().back(), 101) << c.what;
            ExpectReceived(sim::UpgradeTarget::Controller, data);
            EXPECT_EQ(other.LastUpgrade().target, sim::UpgradeTarget::None) << c.what;
            // Not even a query may reach the second unit; picking it and then noticing the mistake
            // would count as a failure.
            EXPECT_EQ(other.RequestCount(), 0u) << c.what;
        } else {
            EXPECT_FALSE(mLink->IsDeviceOpen()) << c.what;
            EXPECT_EQ(mLink->mUpgState, 0) << c.what;
        }
        // Closes this row's connection before the next Start clears the simulator and its devices.
        mLink->CloseHIDDevice(false);
    }
}
