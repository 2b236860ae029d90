// DeviceLink: construction, set-up, the sending pattern, the command queue and its thread.
#include "link/DeviceLink.h"

#include <cstring>
#include <string>

#include "frame/DebugLog.h"
#include "link/Frame.h"
#include "platform/Clock.h"

DeviceLink::DeviceLink() : mIoBuffer(new std::uint8_t[HID_OUT_REPORT_SIZE]()) {
    mCmdThread = std::make_unique<WorkerThread>(&DeviceLink::McuCmdThread, this);
}

DeviceLink::~DeviceLink() {
    mThreadRun = false;
    {
        // The thread may be blocked on an empty queue: hand it a wake-up item.
        std::lock_guard<std::mutex> g(mEnqueueLock);
        CmdItem wake;
        wake.wake = true;
        mCmdQueue.enqueue(std::move(wake));
    }
    mCmdThread->Join();
    mCmdThread.reset();
}

void DeviceLink::SetNotifyWindow(platform::WindowHandle wnd) {
    mNotifyWnd = wnd;
    std::lock_guard<std::mutex> g(mEnqueueLock);
    if (mPending == 0) mQueueIdle = true;
}

void DeviceLink::SetCheckID(bool check) { mCheckID = check; }

void DeviceLink::SetModelConfig(std::uint8_t modelId, std::int32_t outputCount, std::int32_t mixInputCount,
                                std::int32_t trimFraction, bool eqQ16Bit) {
    pc_model_id = modelId;
    mOutputCount = outputCount;
    mMixInputCount = mixInputCount;
    mTrimFraction = trimFraction;
    mEqQ16Bit = eqQ16Bit;
}

void DeviceLink::EnableCmdCtrl() {
    DebugLog(L"EnableCmdCtrl\n");
    mCmdCtrlEnabled = true;
}

void DeviceLink::DisableCmdCtrl() {
    DebugLog(L"DisableCmdCtrl\n");
    mCmdCtrlEnabled = false;
}

// ---- Sending pattern ----------------------------------------------------------------

bool DeviceLink::SendCommand(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype, const std::uint8_t* data,
                             std::uint8_t n, bool immediate, std::uint32_t timeoutMs, std::uint8_t replyOp) {
    if (n > MAX_CMD_DATA_LEN) {
        DebugLog(L"SendCommand cmd 0x%02x subcmd 0x%02x: %d data bytes do not fit one report\n", cmd, subcmd, n);
        return false;
    }
    if (immediate) return Transact(cmd, subcmd, optype, data, n, timeoutMs, replyOp);
    if (!mCmdCtrlEnabled) return false;  // queueing off: dropped, as the display refresh relies on
    return Enqueue(cmd, subcmd, optype, data, n);
}

bool DeviceLink::SendNoRead(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype, const std::uint8_t* data,
                            std::uint8_t n) {
    if (n > MAX_CMD_DATA_LEN) return false;
    std::lock_guard<std::recursive_mutex> g(mCmdLock);
    return SendCtrlCommand(cmd, subcmd, optype, data, n);
}

bool DeviceLink::Transact(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype, const std::uint8_t* data,
                          std::uint8_t n, std::uint32_t timeoutMs, std::uint8_t replyOp) {
    std::lock_guard<std::recursive_mutex> g(mCmdLock);
    if (!SendCtrlCommand(cmd, subcmd, optype, data, n)) return false;
    return AwaitReply(cmd, subcmd, replyOp ? replyOp : wire::ReplyOpFor(optype), timeoutMs);
}

bool DeviceLink::AwaitReply(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t replyOp, std::uint32_t timeoutMs) {
    mAwaitCmd = cmd;
    mAwaitSub = subcmd;
    mAwaitOp = replyOp;
    mAwaitMatched = false;
    mAwaiting = true;
    const std::uint64_t start = platform::NowMs();
    const std::uint32_t generation = mGeneration.load();
    // Every report read on the way is decoded and posted, whoever it answers; a reply
    // that comes later than its command's time-out is decoded by a later read.
    while (!mAwaitMatched) {
        if (mGeneration.load() != generation) break;  // the device was closed meanwhile
        const std::uint64_t elapsed = platform::NowMs() - start;
        if (elapsed >= timeoutMs) break;
        // Anything but data means the rest of the time-out has been spent or the device failed.
        if (ReadReport(mIoBuffer.get(), static_cast<std::uint32_t>(timeoutMs - elapsed)) != ReadOutcome::Data) break;
    }
    mAwaiting = false;
    return mAwaitMatched;
}

bool DeviceLink::Enqueue(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype, const std::uint8_t* data,
                         std::uint8_t n) {
    CmdItem item;
    item.cmd = cmd;
    item.subcmd = subcmd;
    item.optype = optype;
    item.length = n;
    item.data.reset(new (std::nothrow) std::uint8_t[n ? n : 1]);
    if (!item.data) return false;
    if (n) std::memcpy(item.data.get(), data, n);
    item.generation = mGeneration.load();
    std::lock_guard<std::mutex> g(mEnqueueLock);
    if (!mCmdQueue.enqueue(std::move(item))) return false;  // storage could not grow: dropped
    ++mPending;
    mQueueIdle = false;
    return true;
}

// ---- Command thread -------------------------------------------------------------------

void DeviceLink::McuCmdThread(void* link) { static_cast<DeviceLink*>(link)->CommandThreadBody(); }

void DeviceLink::LogItem(const CmdItem& item) {
    std::wstring line;
    const bool secret = wire::IsSecretFrame(item.cmd, item.subcmd, true);
    for (std::uint8_t i = 0; i < item.length; ++i) line += secret ? std::wstring(L" xx") : wire::HexByte(item.data[i], L" 0x");
    DebugLog(L"get mcmd 0x%02x subcmd 0x%02x optype 0x%02x len 0x%02x cmd_data:%ls\n", item.cmd, item.subcmd,
             item.optype, item.length, line);
}

void DeviceLink::CommandThreadBody() {
    DebugLog(L"McuCmdThread start\n");
    while (mThreadRun) {
        CmdItem item;
        if (!mCmdQueue.try_dequeue(item)) {
            {
                std::lock_guard<std::mutex> g(mEnqueueLock);
                if (mPending == 0) mQueueIdle = true;
            }
            // Blocks without polling until a command or the destructor's wake-up arrives.
            mCmdQueue.wait_dequeue(item);
        }
        if (item.wake) continue;
        LogItem(item);
        if (item.generation == mGeneration.load()) {
            std::lock_guard<std::recursive_mutex> g(mCmdLock);
            const bool written = SendCtrlCommand(item.cmd, item.subcmd, item.optype, item.data.get(), item.length);
            item.data.reset();
            if (written) AwaitReply(item.cmd, item.subcmd, wire::ReplyOpFor(item.optype), REPLY_TIMEOUT_MS);
        } else {
            // Issued for a device that has been closed since: never let it reach the next one.
            DebugLog(L"McuCmdThread drops a command of a closed connection\n");
        }
        std::lock_guard<std::mutex> g(mEnqueueLock);
        if (--mPending == 0) mQueueIdle = true;
    }
    CmdItem item;
    while (mCmdQueue.try_dequeue(item)) {
        if (item.wake) continue;
        LogItem(item);
        std::lock_guard<std::mutex> g(mEnqueueLock);
        --mPending;
    }
    DebugLog(L"McuCmdThread end\n");
}
