// The USB HID transport of DeviceLink: open and close, report writes, report reads, the
// receive ring, the byte-wise frame parser and the dispatch by packet type.
#include <hidapi/hidapi.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "frame/DebugLog.h"
#include "link/DeviceLink.h"
#include "link/Frame.h"
#include "platform/Clock.h"

namespace {

// Reads wait in slices so that a close from another thread is noticed within this time;
// a reply still ends the wait as soon as it arrives.
constexpr std::uint32_t kReadSliceMs = 50;

std::atomic<std::int32_t> gDspRequestCount{0};

// The handle as the log prints it, a number that tells connections apart.
int HandleNumber(const hid_device* h) { return static_cast<int>(reinterpret_cast<std::uintptr_t>(h)); }

}  // namespace

// ---- Handle guard ---------------------------------------------------------------------

hid_device* DeviceLink::AcquireHandle() {
    std::lock_guard<std::mutex> g(mHandleLock);
    hid_device* h = mHidHandle.load();
    if (!h || mClosing) return nullptr;
    ++mHandleUsers;
    return h;
}

void DeviceLink::ReleaseHandle() {
    std::lock_guard<std::mutex> g(mHandleLock);
    if (--mHandleUsers == 0) mHandleCv.notify_all();
}

// ---- Open and close -------------------------------------------------------------------

void DeviceLink::OpenHIDDevice(std::string path) {
    if (hid_init() != 0) return;
    if (IsDeviceOpen()) CloseHIDDevice(false);  // never leak the handle of an earlier open

    hid_device* h = nullptr;
    if (path.empty()) {
        // hidapi's open by ids gives no path back: take the first match from the list.
        hid_device_info* list = hid_enumerate(DEVICE_VENDOR_ID, DEVICE_PRODUCT_ID);
        if (list && list->path) {
            std::memset(mDevicePath, 0, sizeof(mDevicePath));
            std::memcpy(mDevicePath, list->path, std::min<std::size_t>(4, std::strlen(list->path)));
            h = hid_open_path(list->path);
        }
        hid_free_enumeration(list);
        DebugLog(L"auto open device %S\n", static_cast<const char*>(mDevicePath));
    } else {
        DebugLog(L"open device %S\n", path);
        h = hid_open_path(path.c_str());
    }
    if (!h) {
        DebugLog(L"unable to open device\n");
        return;
    }

    // The four identification strings; three or more unreadable mean no usable device.
    using StringRead = int (*)(hid_device*, wchar_t*, size_t);
    struct IdString {
        StringRead read;
        const wchar_t* failure;
        const wchar_t* line;
    };
    static const IdString kStrings[] = {
        {&hid_get_manufacturer_string, L"Unable to read manufacturer string\n", L"Manufacturer String: %ls\n"},
        {&hid_get_product_string, L"Unable to read product string\n", L"Product String: %ls\n"},
        {&hid_get_serial_number_string, L"Unable to read serial number string\n", nullptr},
        {[](hid_device* d, wchar_t* t, size_t n) { return hid_get_indexed_string(d, 1, t, n); },
         L"Unable to read indexed string 1\n", L"Indexed String 1: %ls\n"},
    };
    constexpr int kMaxStr = 255;
    wchar_t text[kMaxStr + 1];
    int failures = 0;
    for (const IdString& s : kStrings) {
        text[0] = 0;
        if (s.read(h, text, kMaxStr) < 0) {
            DebugLog(s.failure);
            ++failures;
        }
        text[kMaxStr] = 0;
        if (s.line)
            DebugLog(s.line, static_cast<const wchar_t*>(text));
        else
            DebugLog(L"Serial Number String: (%d) %ls\n", static_cast<int>(text[0]), static_cast<const wchar_t*>(text));
    }

    if (failures >= 3) {
        DebugLog(L"read HID info error, unable open device correctly\n");
        hid_close(h);
        return;
    }
    hid_set_nonblocking(h, 1);
    {
        // A frame left half-collected by an earlier connection must not swallow the first
        // reply of this one.
        std::lock_guard<TransportLock> t(mCmdLock);
        mParser.Reset();
    }
    std::lock_guard<std::mutex> g(mHandleLock);
    mHandleFailed = false;
    mHidHandle = h;
}

void DeviceLink::CloseHIDDevice(bool notice) {
    if (!IsDeviceOpen()) return;
    // Commands queued for this connection must not reach the next device.
    mGeneration.fetch_add(1);
    if (notice) {
        // Written beside a read in progress rather than after it: the goodbye must not
        // wait out another thread's ten-second reply time-out.
        const std::uint8_t off = 0;
        DebugLog(L"PC_Connect = %d\n", 0);
        SendCtrlCommand(CMD_MCU, 0x1F, OP_SET, &off, 1);
    }
    DebugLog(L"call hid_close\n");
    hid_device* h = nullptr;
    {
        std::unique_lock<std::mutex> g(mHandleLock);
        if (mClosing) {
            // Another thread is closing it: back once that is done.
            mHandleCv.wait(g, [this] { return !mClosing; });
            return;
        }
        mClosing = true;
        // Taken before the wait, so that a device opened meanwhile is never the one closed.
        h = mHidHandle.exchange(nullptr);
        // A read in progress ends within one slice; a write within its own call.
        mHandleCv.wait(g, [this] { return mHandleUsers == 0; });
    }
    if (h) hid_close(h);
    {
        std::lock_guard<std::mutex> g(mWriteLock);
        WRITE_ROPRT = 0;
    }
    mWriteCv.notify_all();
    {
        std::lock_guard<std::mutex> g(mHandleLock);
        mClosing = false;
    }
    mHandleCv.notify_all();
    DebugLog(L"CloseHIDDevice!\n");
}

// ---- Writing --------------------------------------------------------------------------

bool DeviceLink::SendCtrlCommand(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype,
                                 const std::uint8_t* data, std::uint8_t n) {
    const std::uint64_t start = platform::NowMs();
    if (cmd == CMD_DSP && optype == OP_GET) {
        const std::int32_t number = ++gDspRequestCount;
        const char* name = wire::DspSubCmdLogName(subcmd);
        if (name)
            DebugLog(L"SendCtrlCommand %d, %S\n", number, name);
        else
            DebugLog(L"SendCtrlCommand %d, %d\n", number, subcmd);
    }
    DebugLog(L"SendCtrlCommand timestart = %ld\n", static_cast<long>(static_cast<std::uint32_t>(start)));
    if (!IsDeviceOpen()) return false;
    if (n > MAX_CMD_DATA_LEN) {
        DebugLog(L"SendCtrlCommand: %d data bytes do not fit one report\n", n);
        return false;
    }

    {
        // One write at a time; a writer waits for another thread's write, never longer
        // than 2000 ms, and never takes the in-progress flag away from it.
        // The deadline is on the clock in force; the wait ends early when the other write
        // ends or the device closes (both notify mWriteCv).
        std::unique_lock<std::mutex> g(mWriteLock);
        while (WRITE_ROPRT.load()) {
            if (!IsDeviceOpen()) {
                DebugLog(L"mHidHandle is NULL, break out send cmd!\n");
                return false;
            }
            if (platform::NowMs() - start > WRITE_WAIT_MS) {
                DebugLog(L"time out, break out send cmd!\n");
                return false;
            }
            mWriteCv.wait_for(g, std::chrono::milliseconds(2));
        }
        WRITE_ROPRT = 1;
    }
    auto endWrite = [this] {
        {
            std::lock_guard<std::mutex> g(mWriteLock);
            WRITE_ROPRT = 0;
        }
        mWriteCv.notify_all();
    };

    DebugLog(L"SendCtrlCommand Cmd:0x%02x, subcmd:0x%02x, optype:0x%02x, len:0x%02x\n", cmd, subcmd, optype, n);
    std::uint8_t report[HID_OUT_REPORT_SIZE];
    wire::BuildOutputReport(cmd, subcmd, optype, data, n, report);
    if (frame::logdetail::LogOpen()) {
        const bool secret = wire::IsSecretFrame(cmd, subcmd, true);
        std::wstring dump;
        dump.reserve(HID_OUT_REPORT_SIZE * 3);
        for (std::size_t i = 0; i < HID_OUT_REPORT_SIZE; ++i)
            // Data and CHK: the checksum would give away the byte sum of the secret.
            dump += (secret && i >= 7 && i <= 7u + n) ? std::wstring(L"xx ") : wire::HexByte(report[i], L"");
        // The whole dump is one call, so another thread's line cannot split it.
        DebugLog(L"begain to write data to devices:%ls\n", dump);
    }
    DebugLog(L"set WRITE_ROPRT = TRUE\n");

    hid_device* h = AcquireHandle();
    if (!h) {
        DebugLog(L"mHidHandle is NULL, can't send cmd\n");
        endWrite();
        return false;
    }
    const int written = hid_write(h, report, HID_OUT_REPORT_SIZE);
    mLastWriteTick = static_cast<std::uint32_t>(platform::NowMs());
    bool ok = true;
    if (written < 0) {
        if (mHidHandle.load() == h) mHandleFailed = true;
        const wchar_t* err = hid_error(h);
        DebugLog(L"Write HidDeviceObject = %d errot = %ls\n", HandleNumber(h), err ? err : L"");
        ok = false;
    } else {
        DebugLog(L"write data ok! HidDeviceObject = %d\n", HandleNumber(h));
    }
    ReleaseHandle();
    endWrite();
    return ok;
}

// ---- Reading --------------------------------------------------------------------------

bool DeviceLink::ReadHIDData(std::uint8_t* buffer, std::uint32_t timeoutMs) {
    return ReadReport(buffer, timeoutMs) == ReadOutcome::Data;
}

DeviceLink::ReadOutcome DeviceLink::ReadReport(std::uint8_t* buffer, std::uint32_t timeoutMs, bool quiet) {
    if (!mCmdLock.TryLockFor(timeoutMs)) {
        DebugLog(L"ReadHIDData: link busy for %d ms\n", static_cast<int>(timeoutMs));
        return ReadOutcome::Timeout;
    }
    std::lock_guard<TransportLock> g(mCmdLock, std::adopt_lock);
    const std::uint64_t start = platform::NowMs();
    if (!quiet) DebugLog(L"ReadHIDData timestart = %ld\n", static_cast<long>(static_cast<std::uint32_t>(start)));

    int count = 0;
    std::uint64_t waited = 0;  // sum of the slices asked for; bounds the loop on any clock
    const std::uint32_t generation = mGeneration.load();
    for (;;) {
        // A close (and perhaps a new open) since the start ends this read as failed.
        hid_device* h = mGeneration.load() == generation ? AcquireHandle() : nullptr;
        if (!h) {
            DebugLog(L"mHidHandle is NULL\n");
            mLastReadCount = 0;
            return ReadOutcome::Failed;
        }
        const std::uint64_t elapsed = platform::NowMs() - start;
        const std::uint64_t left = elapsed < timeoutMs ? timeoutMs - elapsed : 0;
        const std::uint32_t slice = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, kReadSliceMs));
        count = hid_read_timeout(h, buffer, HID_IN_REPORT_SIZE, static_cast<int>(slice));
        if (count < 0 && mGeneration.load() == generation) mHandleFailed = true;
        ReleaseHandle();
        mLastReadCount = count;
        waited += slice;
        // An error is not retried: after an unplug it would only repeat until the time-out.
        if (count != 0) break;
        // A slice without bytes while a frame is half collected: the device sends a frame's
        // reports back to back, so that frame was a false start; what it took is scanned
        // again, and may hold the awaited reply.
        if (slice > 0 && mParser.Collecting()) {
            DrainRing(true);
            if (mAwaiting && mAwaitMatched) return ReadOutcome::Data;
        }
        if (waited >= timeoutMs || platform::NowMs() - start >= timeoutMs) break;
    }
    if (!quiet || count > 0) {
        DebugLog(L"ReadHIDData done timeend-timestart = %ld\n", static_cast<long>(platform::NowMs() - start));
        DebugLog(L"ReadHIDData NumberOfBytesRead = %d\n", count);
    }
    if (count <= 0) {
        mLastReadCount = 0;
        return count < 0 ? ReadOutcome::Failed : ReadOutcome::Timeout;
    }

    // Secret bytes are found by content, wherever a secret frame's header stands, and the
    // mask travels with the bytes into the parser's own trace.
    mLastReadSecret = mParser.MarkSecrets(buffer, static_cast<std::size_t>(count));
    if (frame::logdetail::LogOpen()) DebugLog(L"read data: %ls\n", DumpLastRead(buffer, count, false));
    mParser.Push(buffer, static_cast<std::size_t>(std::min(count, static_cast<int>(HID_IN_REPORT_SIZE))),
                 mLastReadSecret);
    DrainRing();
    return ReadOutcome::Data;
}

std::wstring DeviceLink::DumpLastRead(const std::uint8_t* buffer, int count, bool upper) const {
    static const wchar_t kLower[] = L"0123456789abcdef", kUpper[] = L"0123456789ABCDEF";
    const wchar_t* digits = upper ? kUpper : kLower;
    std::wstring dump;
    dump.reserve(static_cast<std::size_t>(std::max(count, 0)) * 3);
    for (int i = 0; i < count; ++i) {
        if (i < 64 && (mLastReadSecret >> i & 1)) {
            dump += L"xx ";
            continue;
        }
        dump += digits[buffer[i] >> 4];
        dump += digits[buffer[i] & 15];
        dump += L' ';
    }
    return dump;
}

void DeviceLink::PushRxByte(std::uint8_t byte) {
    std::lock_guard<TransportLock> g(mCmdLock);
    mParser.Push(&byte, 1, mParser.MarkSecrets(&byte, 1));
}

void DeviceLink::DrainRxRing() { DrainRing(); }

void DeviceLink::DrainRing(bool quiet) {
    std::lock_guard<TransportLock> g(mCmdLock);
    const FrameParser::Sink sink = [this](std::uint8_t len, std::uint8_t cmd, const std::uint8_t* payload, bool) {
        packet_process(len, cmd, payload);
    };
    const FrameParser::ByteTrace trace = [](std::uint8_t position, std::uint8_t frameEnd, std::uint8_t byte, bool secret) {
            if (secret)
                DebugLog(L"packet_process: temp_index(0x%02x), packet_length(0x%02x), packet_byte(xx)\n", position,
                         frameEnd);
            else
                DebugLog(L"packet_process: temp_index(0x%02x), packet_length(0x%02x), packet_byte(0x%02x)\n",
                         position, frameEnd, byte);
        };
    const FrameParser::SumTrace sum = [](std::uint8_t sum, bool secret) {
            // The sum of a secret frame gives away the byte sum of the secret.
            if (secret)
                DebugLog(L"packet_checksum: temp_sum(xx)\n");
            else
                DebugLog(L"packet_checksum: temp_sum(0x%08x)\n", static_cast<std::uint32_t>(sum));
        };
    if (quiet)
        mParser.Flush(sink, trace, sum);
    else
        mParser.Drain(sink, trace, sum, [this] { return mClosing.load(); });
}

// ---- Dispatch -------------------------------------------------------------------------

void DeviceLink::packet_process(std::uint8_t len, std::uint8_t cmd, const std::uint8_t* payload) {
    if (len < PACKET_LEN_MIN) return;  // no SUB and OP of its own
    if (mFrameTap) mFrameTap(mFrameTapContext, len, cmd, payload);
    // Whether this frame answers the command being awaited is decided after its decoder ran:
    // a frame the decoder dropped answers nothing.
    const bool candidate =
        mAwaiting && !mAwaitMatched && cmd == mAwaitCmd && payload[0] == mAwaitSub && payload[1] == mAwaitOp;
    mFrameRejected = false;
    switch (cmd) {
        case CMD_DSP:
            DebugLog(L"packet_process: packet_type(CMD_DSP)\n");
            dsp_ack_process(len, payload);
            break;
        case CMD_FLASH:
            DebugLog(L"packet_process: packet_type(CMD_FLASH)\n");
            flash_ack_process(len, payload);
            break;
        case CMD_MCU:
            DebugLog(L"packet_process: packet_type(CMD_MCU)\n");
            mcu_ack_process(len, payload);
            break;
        case CMD_DSP_DWRITE:
            DebugLog(L"packet_process: packet_type(CMD_DSP_DWRITE)\n");
            break;
        case CMD_KTV:
            DebugLog(L"packet_process: packet_type(CMD_KTV)\n");
            ktv_ack_process(len, payload);
            break;
        default:
            break;
    }
    if (!candidate || mFrameRejected) return;
    if (payload[1] == OP_ACK && len > PACKET_LEN_MIN) {
        const std::uint8_t code = payload[2];
        if (code == NOT_READY && mAwaitPastNotReady) {
            DebugLog(L"cmd 0x%02x subcmd 0x%02x: NOT_READY, waiting for ACK_READY\n", cmd, payload[0]);
            return;
        }
        // A refusal; for the scene transactions anything but ACK_READY is one.
        mAwaitRefused = code == NOT_READY || (mAwaitPastNotReady && code != ACK_READY);
    }
    mAwaitMatched = true;
}
