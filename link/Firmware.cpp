// Firmware images and their transfer to the device: recognising and checking the image
// files, entering the upgrade mode (with the restart and reopen), and the chunk-by-chunk
// transfer that the firmware windows drive through UpgradeStep.
#include <hidapi/hidapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/DebugLog.h"
#include "link/DeviceLink.h"
#include "link/Frame.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

constexpr std::size_t kSingleImageMax = 1048576;
constexpr std::size_t kMergedImageMax = 2097152;
// part, model id, 4 head bytes before the data; 4 tail and 4 checksum bytes after it.
constexpr std::size_t kImageOverhead = 14;
constexpr std::uint8_t kMergedMark = 0x73;
// Each chunk goes out behind a four-byte position, so a controller data command carries 36 bytes.
constexpr std::uint32_t kMcuChunk = 32;
constexpr std::uint32_t kDspChunk = 50;
constexpr std::uint8_t kPartController = 1;
constexpr std::uint8_t kPartDsp = 2;


std::wstring NamePart(const std::wstring& path) {
    // Both separators count. Cutting the folders off keeps a folder name from deciding the image
    // kind in UpgImageKindOf.
    const std::size_t cut = path.find_last_of(L"/\\");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Reads at most `limit` + 1 bytes, so that an oversized file is told apart without
// reading it whole. The file is closed on every path.
enum class ReadResult { Ok, CannotOpen, Failed };
// An oversized file still returns Ok, with limit + 1 bytes in `out`. The caller has to compare the
// size with the limit itself.
ReadResult ReadImageFile(const std::wstring& path, std::size_t limit, std::vector<std::uint8_t>& out) {
    out.clear();
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(platform::WideToUtf8(path).c_str(), "rb"),
                                                                &std::fclose);
    if (!file) return ReadResult::CannotOpen;
    // In pieces, so that a small image costs no more than its size.
    constexpr std::size_t kPiece = 64 * 1024;
    while (out.size() <= limit) {
        const std::size_t at = out.size();
        // The buffer grows by a piece at most and never past limit + 1, then shrinks to what fread
        // delivered.
        out.resize(at + std::min(kPiece, limit + 1 - at));
        const std::size_t got = std::fread(out.data() + at, 1, out.size() - at, file.get());
        out.resize(at + got);
        // Zero bytes can mean the end of the file or an error; ferror after the loop tells them
        // apart.
        if (got == 0) break;
    }
    return std::ferror(file.get()) != 0 ? ReadResult::Failed : ReadResult::Ok;
}

// One single image (part, model id, head, data, tail, checksum) of `n` bytes at `p`.
struct SingleImage {
    std::uint8_t part = 0, model = 0;
    // The three pointers refer into the buffer given to SplitSingle and own nothing. They are
    // valid only while that buffer lives and is not resized.
    const std::uint8_t* head = nullptr;
    const std::uint8_t* data = nullptr;
    const std::uint8_t* tail = nullptr;
    std::uint32_t dataSize = 0;
    std::uint32_t sum = 0;     // of every byte before the checksum
    std::uint32_t stored = 0;  // the checksum the image carries
};

// Only splits and sums; comparing `sum` with `stored` is left to the caller, as are the part and
// model checks. For n = 114 the data is the 100 bytes from 6 to 105, the tail starts at 106 and
// the checksum at 110. An image of exactly 14 bytes passes with no data.
bool SplitSingle(const std::uint8_t* p, std::size_t n, SingleImage& img) {
    if (n < kImageOverhead) return false;
    img.part = p[0];
    img.model = p[1];
    img.head = p + 2;
    img.data = p + 6;
    img.dataSize = static_cast<std::uint32_t>(n - kImageOverhead);
    img.tail = p + n - 8;
    img.sum = 0;
    // A plain sum of bytes modulo 2^32, which covers the part, model, head and tail as well as the
    // data.
    for (std::size_t i = 0; i < n - 4; ++i) img.sum += p[i];
    img.stored = wire::Be32(p + n - 4);
    return true;
}

}  // namespace

// ---- Names and text ---------------------------------------------------------------------

std::string DeviceLink::ToNarrowString(const std::wstring& text) {
    return platform::Utf16ToAnsi(platform::WideToUtf16(text));
}

DeviceLink::UpgImageKind DeviceLink::UpgImageKindOf(const std::wstring& path) {
    // The kind comes from the name alone, and a match anywhere in it is enough: "v2_mcu_upg.bin"
    // is a controller image. The first match wins; the content is checked later by the parser for
    // that kind.
    const std::string name = Upper(ToNarrowString(NamePart(path)));
    if (name.find("BL_UPG.BIN") != std::string::npos) return UpgImageKind::BootLoader;
    if (name.find("FLASH_UPG.BIN") != std::string::npos) return UpgImageKind::DspFlash;
    if (name.find("MCU_UPG.BIN") != std::string::npos) return UpgImageKind::Controller;
    if (name.find("UPG_FW.BIN") != std::string::npos) return UpgImageKind::Merged;
    if (name.find("DOWNLOAD.BAT") != std::string::npos) return UpgImageKind::DownloadTool;
    return UpgImageKind::None;
}

// ---- Helpers ------------------------------------------------------------------------------

void DeviceLink::FreeUpgImages() {
    // clear() alone keeps the memory, hence the request to shrink. Sizes and counters are left
    // alone, so UpgProgress still gives the last figure after the images are gone.
    mUpg.mcuImage.clear();
    mUpg.mcuImage.shrink_to_fit();
    mUpg.dspImage.clear();
    mUpg.dspImage.shrink_to_fit();
}

void DeviceLink::ResetRxRing() {
    // Under the transport lock: the command thread may still be reading into the ring.
    std::lock_guard<TransportLock> g(mCmdLock);
    mParser.ResetRing();
}

std::uint8_t DeviceLink::UpgProgress() const {
    // An image without data bytes is complete from the start.
    if (mUpg.target == 1) {
        if (mUpg.dspImageSize == 0) return 100;
        // Integer division rounds down, so 100 appears only once the last byte has been counted as
        // sent: 999 of 1000 gives 99.
        return static_cast<std::uint8_t>(std::uint64_t(mUpg.dspSent) * 100 / mUpg.dspImageSize);
    }
    if (mUpg.mcuImageSize == 0) return 100;
    // The controller side counts down, so the part already sent is the size less the remainder.
    return static_cast<std::uint8_t>(std::uint64_t(mUpg.mcuImageSize - mUpg.mcuRemaining) * 100 / mUpg.mcuImageSize);
}

// ---- Readers ------------------------------------------------------------------------------

std::int32_t DeviceLink::MCUUpgParsingFile(const std::wstring& path) {
    DebugLog(L"MCUUpgParsingFile!\n");
    // Target 2 is the controller, 3 its boot loader and 1 the DSP. UpgradeStart and UpgradeStep
    // choose their commands by this number.
    mUpg.target = 2;
    // Set before the connection check, so a failing return leaves the state at Enter; UpgradeStart
    // puts it back to Idle.
    SetUpgState(UpgState::Enter);
    if (!IsDeviceOpen()) {
        DebugLog(L"MCUUpgParsingFile return UPG_CONNECT_FAIL!\n");
        return UPG_CONNECT_FAIL;
    }
    return CopyFileToBuffer(path);
}

std::int32_t DeviceLink::MCUUpgBLParsingFile(const std::wstring& path) {
    DebugLog(L"MCUUpgBLParsingFile!\n");
    // Apart from the target, a boot loader image takes the same route as a controller image and
    // ends up in the same mcu fields.
    mUpg.target = 3;
    SetUpgState(UpgState::Enter);
    if (!IsDeviceOpen()) {
        DebugLog(L"MCUUpgBLParsingFile return UPG_CONNECT_FAIL!\n");
        return UPG_CONNECT_FAIL;
    }
    return CopyFileToBuffer(path);
}

std::int32_t DeviceLink::CopyFileToBuffer(const std::wstring& path) {
    DebugLog(L"CopyFileToBuffer\n");
    const std::string name = ToNarrowString(path);
    std::vector<std::uint8_t> file;
    const ReadResult r = ReadImageFile(path, kSingleImageMax, file);
    if (r == ReadResult::CannotOpen) return UPG_FILE_OPEN_FAIL;
    DebugLog(L"Open file %S success!\n", name);
    SingleImage img;
    // The order matters: an incomplete or oversized read is rejected before SplitSingle looks at
    // it.
    bool valid = r == ReadResult::Ok && file.size() <= kSingleImageMax && SplitSingle(file.data(), file.size(), img);
    if (valid) {
        // The remainder starts at the full size because UpgradeStep sends the image from its end
        // and counts down to 0.
        mUpg.mcuImageSize = mUpg.mcuRemaining = img.dataSize;
        mUpg.fwPartByte = img.part;
        mUpg.fwModelIdByte = img.model;
        std::memcpy(mUpg.mcuHead, img.head, 4);
        // A copy is needed, since img points into `file`, which is gone when this function
        // returns.
        mUpg.mcuImage.assign(img.data, img.data + img.dataSize);
        DebugLog(L"cal MCU encrypt_checksum=0x%x!\n", img.sum);
        DebugLog(L"encrypt_checksum=0x%x!\n", img.stored);
        DebugLog(L"mCheckID=%d, FW_PART=0x%x, FW_MODEL_ID=0x%x, pc_model_id=0x%x\n", mCheckID, img.part, img.model,
                 pc_model_id);
        // The image is already stored at this point, so a failed check has to be undone below.
        valid = img.part == kPartController && img.sum == img.stored && (!mCheckID || img.model == pc_model_id);
    }
    if (valid) {
        DebugLog(L"UPG_FILE_VALID\n");
        return UPG_OK;
    }
    // A rejected image must not stay behind with a size, or a later step could take it for one
    // that is ready to send.
    mUpg.mcuImage.clear();
    mUpg.mcuImageSize = mUpg.mcuRemaining = 0;
    DebugLog(L"return UPG_FILE_INVALID %S, CopyFileToBuffer %d\n", name, __LINE__);
    return UPG_FILE_INVALID;
}

std::int32_t DeviceLink::FlashUpgParsingFile(const std::wstring& path) {
    DebugLog(L"FlashUpgParsingFile!\n");
    // Checked before any upgrade field is touched, so a refusal here leaves the target unchanged.
    if (!IsDeviceOpen()) {
        DebugLog(L"FlashUpgParsingFile return USB disconnected!\n");
        return UPG_CONNECT_FAIL;
    }
    // The state waits for the enter command: set before it, a refused or unanswered enter
    // would pass for accepted.
    mUpg.target = 1;
    const std::string name = ToNarrowString(path);
    std::vector<std::uint8_t> file;
    const ReadResult r = ReadImageFile(path, kSingleImageMax, file);
    if (r == ReadResult::CannotOpen) {
        DebugLog(L"Error: Open file %S error!\n", name);
        return UPG_FILE_OPEN_FAIL;
    }
    SingleImage img;
    bool valid = r == ReadResult::Ok && file.size() <= kSingleImageMax;
    if (valid) {
        ResetRxRing();
        DebugLog(L"%ls file size is %ld\n", path, static_cast<long>(file.size()));
        valid = SplitSingle(file.data(), file.size(), img);
    }
    if (valid) {
        mUpg.dspImageSize = img.dataSize;
        mUpg.fwPartByte = img.part;
        mUpg.fwModelIdByte = img.model;
        std::memcpy(mUpg.dspHead, img.head, 4);
        // The DSP image has its own buffer, head and size, apart from the controller's, so a
        // merged file can hold both at once.
        mUpg.dspImage.assign(img.data, img.data + img.dataSize);
        DebugLog(L"cal FLASH checksum=0x%x!\n", img.sum);
        DebugLog(L"encrypt_checksum=0x%x!\n", img.stored);
        // The part byte of a single DSP image carries no meaning: only the sums and the model.
        valid = img.sum == img.stored && (!mCheckID || img.model == pc_model_id);
    }
    if (valid) {
        DebugLog(L"FlashUpgParsingFile return ok!\n");
        return UPG_OK;
    }
    mUpg.dspImage.clear();
    mUpg.dspImageSize = 0;
    DebugLog(L"return UPG_FILE_INVALID %S, FlashUpgParsingFile %d\n", name, __LINE__);
    return UPG_FILE_INVALID;
}

std::int32_t DeviceLink::ParsingUpgFWFile(const std::wstring& path) {
    const std::string name = ToNarrowString(path);
    // The one exit for a bad file: it drops both images and their sizes, even if the controller
    // part had already passed. The line is a parameter because __LINE__ in here would name the
    // lambda instead of the check that failed.
    auto invalid = [&](int line) {
        FreeUpgImages();
        mUpg.mcuImageSize = mUpg.mcuRemaining = mUpg.dspImageSize = 0;
        DebugLog(L"return UPG_FILE_INVALID %S, ParsingUpgFWFile %d\n", name, line);
        return UPG_FILE_INVALID;
    };
    std::vector<std::uint8_t> file;
    if (ReadImageFile(path, kMergedImageMax, file) != ReadResult::Ok || file.size() > kMergedImageMax ||
        file.size() < 3)
        return invalid(__LINE__);
    const std::uint64_t n = file.size();
    mUpg.mergedHead[0] = file[0];
    mUpg.mergedHead[1] = file[1];
    DebugLog(L"head is 0x%x, 0x%x\n", file[0], file[1]);
    if (file[0] != kMergedMark && file[1] != kMergedMark) {
        DebugLog(L"upg FW not match!\n");
        return invalid(__LINE__);
    }
    // A merged file has two head bytes, the number of parts, a table of big-endian 32-bit sizes,
    // and then the parts one after another.
    const std::uint32_t parts = file[2];
    DebugLog(L"totalFW=%d\n", parts);
    // Two parts at least, their sizes inside the file and each large enough for its header
    // (64-bit sums: sizes near 4 GiB must not wrap).
    if (parts < 2 || 3 + 4 * std::uint64_t(parts) > n) return invalid(__LINE__);
    std::vector<std::uint64_t> sizes(parts);
    for (std::uint32_t i = 0; i < parts; ++i) {
        sizes[i] = wire::Be32(&file[3 + 4 * i]);
        DebugLog(L"FWSize[%d]=0x%x\n", i, static_cast<std::uint32_t>(sizes[i]));
    }
    // With two parts the table fills bytes 3 to 10, so the controller image starts at 11 and the
    // DSP image at 11 + sizes[0]. Bytes after the second part are not looked at.
    const std::uint64_t mcuAt = 3 + 4 * std::uint64_t(parts);
    const std::uint64_t dspAt = mcuAt + sizes[0];
    // The minimum sizes guarantee that both SplitSingle calls below succeed, which is why their
    // result is not tested.
    if (sizes[0] < kImageOverhead || sizes[1] < kImageOverhead || dspAt + sizes[1] > n) return invalid(__LINE__);

    SingleImage mcu;
    SplitSingle(&file[mcuAt], sizes[0], mcu);
    mUpg.mcuImageSize = mUpg.mcuRemaining = mcu.dataSize;
    mUpg.fwPartByte = mcu.part;
    mUpg.fwModelIdByte = mcu.model;
    std::memcpy(mUpg.mcuHead, mcu.head, 4);
    DebugLog(L"MCU imgfilesize=0x%x\n", mcu.dataSize);
    DebugLog(L"HEAD[0]=0x%x, HEAD[1]=0x%x, HEAD[2]=0x%x, HEAD[3]=0x%x\n", mcu.head[0], mcu.head[1], mcu.head[2],
             mcu.head[3]);
    mUpg.mcuImage.assign(mcu.data, mcu.data + mcu.dataSize);
    DebugLog(L"read MCUFW size = 0x%x\n", mcu.dataSize);
    DebugLog(L"MCU cal encrypt_checksum=0x%x!\n", mcu.sum);
    DebugLog(L"MCU encrypt_checksum=0x%x!\n", mcu.stored);
    if (mcu.part != kPartController || mcu.sum != mcu.stored || (mCheckID && mcu.model != pc_model_id)) {
        DebugLog(L"MCU checksum error!\n");
        return invalid(__LINE__);
    }

    SingleImage dsp;
    SplitSingle(&file[dspAt], sizes[1], dsp);
    mUpg.dspImageSize = dsp.dataSize;
    // Overwrites the controller's part and model bytes stored above; after a merged file these two
    // fields describe the DSP image.
    mUpg.fwPartByte = dsp.part;
    mUpg.fwModelIdByte = dsp.model;
    std::memcpy(mUpg.dspHead, dsp.head, 4);
    DebugLog(L"dspsize=0x%x\n", dsp.dataSize);
    mUpg.dspImage.assign(dsp.data, dsp.data + dsp.dataSize);
    DebugLog(L"read DSPFW size = 0x%x\n", dsp.dataSize);
    DebugLog(L"last[0]=0x%x, last[1]=0x%x, last[2]=0x%x, last[3]=0x%x\n", dsp.tail[0], dsp.tail[1], dsp.tail[2],
             dsp.tail[3]);
    DebugLog(L"cal DSP encrypt_checksum=0x%x!\n", dsp.sum);
    DebugLog(L"dsp encrypt_checksum=0x%x!\n", dsp.stored);
    if (dsp.part != kPartDsp || dsp.sum != dsp.stored || (mCheckID && dsp.model != pc_model_id)) {
        DebugLog(L"DSP checksum error!\n");
        return invalid(__LINE__);
    }
    // Target 1 selects the DSP part for the transfer. The controller part stays in mcuImage until
    // FreeUpgImages.
    mUpg.target = 1;
    return UPG_OK;
}

// ---- Start steps --------------------------------------------------------------------------

// After a start command's read, anything but "ready for data" counts as refused: a state
// left at 32 by silence or an unknown code would never move again.

std::int32_t DeviceLink::UpgStartStep(bool (DeviceLink::*start)(const std::uint8_t*), const std::uint8_t* head) {
    (this->*start)(head);
    // The result of the start call is not used: the state the reply leaves behind decides.
    if (!InUpgState(UpgState::Ready)) {
        SetUpgState(UpgState::Failed);
        return UPG_MODE_FAIL;
    }
    // Step 0 lets the next UpgradeStep act on Ready and send the first chunk.
    mUpgIoStep = 0;
    return UPG_OK;
}

// The three wrappers differ only in the command and the head bytes. Both controller kinds use
// mcuHead, because CopyFileToBuffer fills it for either.
std::int32_t DeviceLink::MCUUpgStartStep() { return UpgStartStep(&DeviceLink::MCU_Upg_Start, mUpg.mcuHead); }
std::int32_t DeviceLink::BLUpgStartStep() { return UpgStartStep(&DeviceLink::MCU_BL_Upg_Start, mUpg.mcuHead); }
std::int32_t DeviceLink::FlashUpgStartStep() { return UpgStartStep(&DeviceLink::Flash_Upg_Start, mUpg.dspHead); }

std::int32_t DeviceLink::FlashEraseStep() {
    Flash_Chip_Erase();
    // Only an explicit Failed counts here; unlike in UpgStartStep, any other state passes as OK.
    if (InUpgState(UpgState::Failed)) return UPG_MODE_FAIL;
    mUpgIoStep = 0;
    return UPG_OK;
}

// ---- Restart and reopen ---------------------------------------------------------------------

void DeviceLink::NoteUpgDevice() {
    // Notes from an earlier upgrade would let ReopenUpgDevice pick the wrong unit, so they go
    // first.
    mUpg.devicePath.clear();
    mUpg.deviceSerial.clear();
    mUpg.pathsBefore.clear();
    if (hid_device* h = AcquireHandle()) {
        // This record belongs to the open handle and must not be freed, unlike the list from
        // hid_enumerate below. The strings are copied before the handle is released.
        if (hid_device_info* info = hid_get_device_info(h)) {
            if (info->path) mUpg.devicePath = info->path;
            if (info->serial_number) mUpg.deviceSerial = info->serial_number;
        }
        ReleaseHandle();
    }
    // Has to run while the unit is still on the bus. The list also holds the paths of other units
    // of the same model, so that they are not mistaken later for the one that restarted.
    hid_device_info* list = hid_enumerate(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID);
    for (hid_device_info* d = list; d; d = d->next)
        if (d->path) mUpg.pathsBefore.emplace_back(d->path);
    hid_free_enumeration(list);
    DebugLog(L"upgrade device %S serial %ls\n", mUpg.devicePath, mUpg.deviceSerial);
}

bool DeviceLink::ReopenUpgDevice() {
    // Without anything noted the unit cannot be told apart: take the first, as before.
    if (mUpg.devicePath.empty() && mUpg.deviceSerial.empty()) {
        OpenHIDDevice("");
        return IsDeviceOpen();
    }
    std::string samePath;
    std::vector<std::string> fresh;
    hid_device_info* list = hid_enumerate(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID);
    for (hid_device_info* d = list; d; d = d->next) {
        if (!d->path) continue;
        // A missing serial becomes an empty string. If a serial was noted, units without one are
        // skipped; if none was noted, the paths alone decide.
        const std::wstring serial = d->serial_number ? d->serial_number : L"";
        if (!mUpg.deviceSerial.empty() && serial != mUpg.deviceSerial) continue;
        const std::string p = d->path;
        // The old path is the best match. A path that was present before but is not ours belongs
        // to another unit and is ignored; one that was not there before may be our unit at a new
        // place.
        if (p == mUpg.devicePath)
            samePath = p;
        else if (std::find(mUpg.pathsBefore.begin(), mUpg.pathsBefore.end(), p) == mUpg.pathsBefore.end())
            fresh.push_back(p);
    }
    hid_free_enumeration(list);
    std::string chosen = samePath;
    // One new path is accepted, two are not: nothing tells which is ours, and writing firmware to
    // the wrong unit would be worse than failing. The caller then tries again after a pause.
    if (chosen.empty() && fresh.size() == 1) chosen = fresh.front();
    if (chosen.empty()) {
        DebugLog(L"upgrade device not found (%d candidates)\n", static_cast<int>(fresh.size()));
        return false;
    }
    OpenHIDDevice(chosen);
    return IsDeviceOpen();
}

// ---- UpgradeStart -------------------------------------------------------------------------

std::int32_t DeviceLink::UpgradeStart(const std::wstring& path, bool erase) {
    // The order is fixed: parse and check the file, enter the upgrade mode, wait for a restart if
    // there is one, reopen, then send the start command. On UPG_OK no image data has been sent
    // yet; that is the work of UpgradeStep.
    const std::string name = ToNarrowString(NamePart(path));
    DebugLog(L"UpgradeStart %S\n", name);
    const UpgImageKind kind = UpgImageKindOf(path);
    if (kind == UpgImageKind::None || kind == UpgImageKind::DownloadTool) {
        if (kind == UpgImageKind::DownloadTool) {
            // The tool talks to the device itself; sizes of 1 keep the progress defined.
            mUpg.dspSent = mUpg.mcuRemaining = 0;
            mUpg.mcuImageSize = mUpg.dspImageSize = 1;
            return UPG_OK;
        }
        DebugLog(L"UpgradeStart UPG_FILE_INVALID\n");
        SetUpgState(UpgState::Idle);
        DebugLog(L"return UPG_FILE_INVALID %S, FlashUpgParsingFile %d\n", name, __LINE__);
        return UPG_FILE_INVALID;
    }

    // Gives back the images and the state together, so that a refused upgrade leaves nothing that
    // blocks the next one.
    auto fail = [&](std::int32_t code) {
        FreeUpgImages();
        SetUpgState(UpgState::Idle);
        return code;
    };
    // Cleared before parsing because a parser fills only the fields of its own image kind, and the
    // progress would otherwise use old sizes.
    mUpg.dspSent = mUpg.mcuRemaining = 0;
    mUpg.mcuImageSize = mUpg.dspImageSize = 0;
    FreeUpgImages();
    mUpg.silentReads = 0;
    std::int32_t parsed = UPG_FILE_INVALID;
    // Besides loading the image, the chosen parser sets mUpg.target. From here on the target
    // decides the commands and `kind` is no longer used.
    switch (kind) {
        case UpgImageKind::BootLoader:
            DebugLog(L"before MCUUpgBLParsingFile\n");
            parsed = MCUUpgBLParsingFile(path);
            break;
        case UpgImageKind::DspFlash:
            DebugLog(L"before FlashUpgParsingFile\n");
            parsed = FlashUpgParsingFile(path);
            break;
        case UpgImageKind::Controller:
            DebugLog(L"before MCUUpgParsingFile\n");
            parsed = MCUUpgParsingFile(path);
            break;
        // Only a merged file can get here; None and DownloadTool have returned above.
        default:
            DebugLog(L"before ParsingUpgFWFile\n");
            parsed = ParsingUpgFWFile(path);
            break;
    }
    DebugLog(L"Parsing return 0x%0x\n", parsed);
    // Every refusal returns to idle: Enter and Start would lock connect and hot plug out.
    if (parsed != UPG_OK) return fail(parsed);

    // Only ACK_READY to the enter command moves the state on to Start; a refusal, another code
    // or silence leaves it waiting and the upgrade is refused.
    bool entered = false;
    switch (mUpg.target) {
        case 3:
            SetUpgState(UpgState::Enter);
            entered = MCU_Enter_BL_Upg_Mode();
            break;
        case 2:
            SetUpgState(UpgState::Enter);
            entered = MCU_Enter_Upg_Mode();
            break;
        case 1:
            if (erase) {
                SetUpgState(UpgState::Start);  // the erase is acknowledged in this state
                FlashEraseStep();
            }
            // Back to Enter before the command: the check below takes Start as the sign of
            // acceptance, and a Start left over from the erase would pass for it.
            SetUpgState(UpgState::Enter);
            entered = MCU_Enter_Upg_Mode();
            break;
        default:
            DebugLog(L"unknown upg_device: 0x%0x\n", mUpg.target);
            return fail(UPG_MODE_FAIL);
    }
    // Both are required: the command must report success and its reply must have moved the state.
    if (!entered || !InUpgState(UpgState::Start)) {
        DebugLog(L"UpgradeStart: upgrade mode refused\n");
        return fail(UPG_MODE_FAIL);
    }

    // For a boot loader image, or a device that is not in normal mode, there is no restart and the
    // transfer goes on over the handle already open.
    if (mNormalMode && mUpg.target != 3) {
        // The application restarts into its loader: the unit leaves the bus and comes back.
        NoteUpgDevice();
        // NoteUpgDevice needs the open handle, so the close comes after it.
        CloseHIDDevice(false);
        platform::SleepMs(UPG_RESTART_WAIT_MS);
        // The unit may take a while to appear again, so the search is repeated. Running out of
        // tries is not handled here: the device then stays closed and the check below returns
        // UPG_CONNECT_FAIL.
        for (std::int32_t i = 0; i < UPG_REOPEN_TRIES; ++i) {
            if (ReopenUpgDevice()) break;
            platform::SleepMs(UPG_REOPEN_GAP_MS);
        }
    }
    mBootloaderVersion = 0;
    if (!IsDeviceOpen()) {
        DebugLog(L"UpgradeStart Device not Connected\n");
        FreeUpgImages();
        SetUpgState(UpgState::Idle);
        DebugLog(L"UpgradeStart UPG_CONNECT_FAIL\n");
        return UPG_CONNECT_FAIL;
    }
    DebugLog(L"UpgradeStart Device Connected\n");
    // Bytes received before this point must not be parsed as part of the reply to the start
    // command.
    ResetRxRing();
    std::int32_t started = UPG_OK;
    switch (mUpg.target) {
        case 3:
            // A refusal here surfaces as 255 from the first UpgradeStep.
            started = BLUpgStartStep();
            DebugLog(L"UpgradeStart BLUpgStart return 0x%0x\n", started);
            // UpgStartStep sets the step only on success. It is set here for the refused case too,
            // so that the first UpgradeStep reaches the switch and finds Failed.
            mUpgIoStep = 0;
            return UPG_OK;
        case 2:
            started = MCUUpgStartStep();
            DebugLog(L"UpgradeStart MCUUpgStart return 0x%0x\n", started);
            break;
        // Only target 1 is left; unknown targets were refused in the first switch.
        default:
            started = FlashUpgStartStep();
            DebugLog(L"UpgradeStart FlashUpgStart return 0x%0x\n", started);
            break;
    }
    if (started != UPG_OK) return fail(started);
    return UPG_OK;
}

// ---- UpgradeStep --------------------------------------------------------------------------

std::uint8_t DeviceLink::UpgradeStep() {
    // The step says what the next call does: 0 acts on the state, 1 only reports progress, 2 reads
    // the reply, and 3 falls through to the switch after an end or an error. If the first read
    // brings the acknowledgement, a chunk takes three calls: send, report, read. Both values are
    // sampled here, while a read further down may change the state.
    const std::int16_t step = mUpgIoStep;
    const UpgState state = UpgStateNow();
    const bool mcu = mUpg.target != 1;
    const bool bl = mUpg.target == 3;

    // A call of its own between write and read, so the caller has the new progress before a read
    // that can block for up to UPG_READ_TIMEOUT_MS.
    if (step == 1) {
        mUpgIoStep = 2;
        return UpgProgress();
    }
    // Step 0 while WaitingBinDataAck means the last read brought something other than this chunk's
    // acknowledgement: read again rather than stand still.
    if (step == 2 || (step == 0 && state == UpgState::WaitingBinDataAck)) {
        if (!IsDeviceOpen()) {
            mUpgIoStep = 3;
            // Failure is reported in two calls: this one still returns a percentage, and the next
            // finds Failed in the switch, cleans up and returns UPG_STEP_FAILED.
            SetUpgState(UpgState::Failed);
            return UpgProgress();
        }
        if (state != UpgState::WaitingBinDataAck) {
            // Already acknowledged (read by another reader): nothing to wait for.
            mUpgIoStep = 0;
            return UpgProgress();
        }
        DebugLog(L"begain to read data...\n");
        std::uint8_t buffer[HID_OUT_REPORT_SIZE] = {};
        if (!ReadHIDData(buffer, UPG_READ_TIMEOUT_MS)) {
            DebugLog(L"read data error! %d\n", errno);
            ++mUpg.silentReads;
        } else {
            // Only silent reads in a row count; any data starts the count again.
            mUpg.silentReads = 0;
            // Brought into 0..HID_IN_REPORT_SIZE before it serves as a dump length; a negative
            // count becomes 0.
            const int count = std::max(0, std::min<int>(mLastReadCount, HID_IN_REPORT_SIZE));
            DebugLog(L"has send out %d dtata... \n", count);
            if (frame::logdetail::LogOpen())
                DebugLog(L"data return from devices is: %ls\n", DumpLastRead(buffer, count, true));
        }
        // Asks for the state again instead of using the copy in `state`, because the read above
        // may have moved it.
        if (!InUpgState(UpgState::WaitingBinDataAck)) {
            // Two limits, as each covers what the other misses: three silent reads in a row for a
            // device that says nothing, and the time since the chunk was sent for one that keeps
            // sending other frames and so resets silentReads.
            mUpgIoStep = 0;
        } else if (mUpg.silentReads >= 3 || platform::NowMs() - mUpg.chunkSentMs >= UPG_ACK_GIVE_UP_MS) {
            // A device that stops acknowledging must not hold the transfer (and its window) for ever.
            DebugLog(L"no acknowledgement for %d ms, upgrade failed\n",
                     static_cast<int>(platform::NowMs() - mUpg.chunkSentMs));
            mUpgIoStep = 3;
            SetUpgState(UpgState::Failed);
        } else {
            // NOT_READY, or a frame that was not the acknowledgement: read again.
            mUpgIoStep = 1;
        }
        return UpgProgress();
    }

    switch (state) {
        case UpgState::Ready:
            if (mcu) {
                // Also true at once for an image without data bytes, which goes straight to the
                // finish command. Each `break` in this case leads to the common failure exit after
                // the switch.
                if (mUpg.mcuRemaining == 0) {
                    // A finish that never reached the device is a failed transfer, not a finished one.
                    if (!SendNoRead(CMD_MCU, bl ? 0xA3 : 0x04, OP_SET, nullptr, 0)) break;
                    mUpgIoStep = 3;
                    SetUpgState(UpgState::Finish);
                    DebugLog(bl ? L"upgrade mcu bootloader finished!\n" : L"upgrade mcu finished!\n");
                    return UpgProgress();
                }
                // The size test keeps the copy below inside the buffer when the image has been
                // freed or was never loaded.
                if (!IsDeviceOpen() || mUpg.mcuImage.size() < mUpg.mcuRemaining) break;
                // From the end of the image towards its start; the odd remainder goes first.
                const std::uint32_t rest = mUpg.mcuImageSize % kMcuChunk;
                // For 100 bytes the remainder is 4: the first chunk is bytes 96 to 99, followed by
                // full chunks at 64, 32 and 0. After the first one the remaining count is a
                // multiple of 32.
                const std::uint32_t n = (mUpg.mcuRemaining == mUpg.mcuImageSize && rest != 0) ? rest : kMcuChunk;
                mUpg.mcuRemaining -= std::min(n, mUpg.mcuRemaining);
                // The whole chunk is cleared because a short first chunk is still sent at full
                // length, padded with zeros.
                std::memset(mUpg.chunk, 0, 4 + kMcuChunk);
                // The count was lowered first, so it is now the offset of this chunk in the image
                // and serves as its position.
                wire::PutBe32(mUpg.chunk, mUpg.mcuRemaining);
                std::memcpy(mUpg.chunk + 4, mUpg.mcuImage.data() + mUpg.mcuRemaining, n);
                // Set before the write: another reader may take the acknowledgement as soon as the
                // chunk is out, and setting the state afterwards would overwrite it and wait for a
                // reply that has already come.
                SetUpgState(UpgState::WaitingBinDataAck);
                mUpg.chunkSentMs = platform::NowMs();
                mUpg.silentReads = 0;
                mUpgIoStep = 1;
                if (!SendNoRead(CMD_MCU, bl ? 0xA2 : 0x03, OP_SET, mUpg.chunk, 4 + kMcuChunk)) break;
                return UpgProgress();
            }
            // The DSP image runs forwards and counts up, the opposite of the controller image.
            if (mUpg.dspSent >= mUpg.dspImageSize) {
                if (!SendNoRead(CMD_FLASH, 0x05, OP_SET, nullptr, 0)) break;
                mUpgIoStep = 3;
                SetUpgState(UpgState::Finish);
                DebugLog(L"upgrade dsp finished!\n");
                return UpgProgress();
            } else {
                const std::uint32_t pos = mUpg.dspSent;
                // 120 bytes go out as 50, 50 and 20 at positions 0, 50 and 100. The short last
                // chunk is sent with its real length, without padding.
                const std::uint32_t n = std::min(kDspChunk, mUpg.dspImageSize - pos);
                if (mUpg.dspImage.size() < std::size_t(pos) + n) break;  // no image held (none was started)
                std::memcpy(mUpg.chunk, mUpg.dspImage.data() + pos, n);
                // Counted before the write. That is harmless, since a failed write ends the
                // transfer and no chunk is sent twice.
                mUpg.dspSent += n;
                DebugLog(L"Total file len %ld; current read pos: %ld;  has read len %ld.\n",
                         static_cast<long>(mUpg.dspImageSize), static_cast<long>(n), static_cast<long>(mUpg.dspSent));
                if (!IsDeviceOpen()) break;
                SetUpgState(UpgState::WaitingBinDataAck);
                mUpg.chunkSentMs = platform::NowMs();
                mUpg.silentReads = 0;
                mUpgIoStep = 1;
                // `pos` is the offset from before dspSent was advanced, which is where this chunk
                // starts.
                if (!Flash_Upg_Data(pos, mUpg.chunk, static_cast<std::uint8_t>(n))) break;
                return UpgProgress();
            }
        case UpgState::Finish:
        case UpgState::Failed: {
            // The reboot command is sent only for a DSP transfer, and after a failure as well as
            // after success.
            if (!mcu) MCU_Reboot_Ctrl();
            FreeUpgImages();
            // With the state back at Idle the final code is returned just once; a further call
            // gets the plain percentage again.
            SetUpgState(UpgState::Idle);
            mUpgIoStep = 3;
            // Uses the state sampled on entry, because the live one has just been set to Idle.
            return state == UpgState::Finish ? UPG_STEP_FINISHED : UPG_STEP_FAILED;
        }
        default:
            // 16, 32, 96 or idle: nothing to send. A closed device still ends a transfer.
            if (state != UpgState::Idle && !IsDeviceOpen()) {
                // As with a failed read, the cleanup and the final code follow on the next call.
                mUpgIoStep = 3;
                SetUpgState(UpgState::Failed);
            }
            return UpgProgress();
    }
    // The device closed or a report write failed while a chunk was due.
    DebugLog(L"upgrade write failed, device %d\n", IsDeviceOpen() ? 1 : 0);
    // The shared exit for the breaks in the switch. It replaces a WaitingBinDataAck set just
    // before a failed write, so the next call does not wait for a reply to a chunk that never
    // left.
    mUpgIoStep = 3;
    SetUpgState(UpgState::Failed);
    return UpgProgress();
}
