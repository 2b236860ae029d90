// DeviceLink: construction, set-up, the sending pattern, the command queue and its thread.
#include "link/DeviceLink.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstring>
#include <string>

#include "frame/DebugLog.h"
#include "link/Frame.h"
#include "link/Messages.h"
#include "platform/Clock.h"

DeviceLink::DeviceLink() : mIoBuffer(new std::uint8_t[HID_OUT_REPORT_SIZE]()) {
    mCmdThread = std::make_unique<WorkerThread>(&DeviceLink::McuCmdThread, this);
}

namespace {
void WipeText(std::wstring& s) {
    std::fill(s.begin(), s.end(), L'\0');
    s.clear();
}
}  // namespace

void DeviceLink::SetLogin(std::wstring user, std::wstring password) {
    WipeLogin();
    mLoginUser = std::move(user);
    mLoginPassword = std::move(password);
}

void DeviceLink::WipeLogin() {
    WipeText(mLoginUser);
    WipeText(mLoginPassword);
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

void DeviceLink::SetNotifyWindow(platform::WindowHandle wnd) { mNotifyWnd = wnd; }

bool DeviceLink::WaitQueueIdle(std::uint32_t timeoutMs) {
    std::unique_lock<std::mutex> g(mEnqueueLock);
    return mIdleCv.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return mPending == 0; });
}

void DeviceLink::SetCheckID(bool check) { mCheckID = check; }

void DeviceLink::SetModelConfig(std::uint8_t modelId, std::int32_t outputCount, std::int32_t mixInputCount,
                                std::int32_t trimFraction, bool eqQ16Bit) {
    // The decoders read these on the reading threads without a lock.
    assert(!IsDeviceOpen() && "SetModelConfig while a device is open");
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

namespace {
// The scene transactions: the device may answer NOT_READY while it writes its flash and
// ACK_READY when done.
bool WaitsPastNotReady(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype) {
    return cmd == CMD_FLASH && optype == OP_SET && subcmd >= 0x08 && subcmd <= 0x0C;
}
// Reports read before a write, at most: a device streaming without pause must not hold
// the write back for ever.
constexpr int kDrainReportsMax = 16;
}  // namespace

bool DeviceLink::SendNoRead(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype, const std::uint8_t* data,
                            std::uint8_t n) {
    if (n > MAX_CMD_DATA_LEN) return false;
    if (!mCmdLock.TryLockFor(WRITE_WAIT_MS)) {
        DebugLog(L"SendNoRead cmd 0x%02x subcmd 0x%02x: link busy for %d ms, not sent\n", cmd, subcmd,
                 static_cast<int>(WRITE_WAIT_MS));
        return false;
    }
    std::lock_guard<TransportLock> g(mCmdLock, std::adopt_lock);
    return WriteFresh(cmd, subcmd, optype, data, n);
}

bool DeviceLink::WriteFresh(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype, const std::uint8_t* data,
                            std::uint8_t n) {
    DrainWaitingReports();
    return SendCtrlCommand(cmd, subcmd, optype, data, n);
}

void DeviceLink::DrainWaitingReports() {
    if (!IsDeviceOpen()) return;
    for (int i = 0; i < kDrainReportsMax; ++i)
        if (ReadReport(mIoBuffer.get(), 0, true) != ReadOutcome::Data) return;
}

bool DeviceLink::Transact(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype, const std::uint8_t* data,
                          std::uint8_t n, std::uint32_t timeoutMs, std::uint8_t replyOp) {
    if (!mCmdLock.TryLockFor(timeoutMs)) {
        DebugLog(L"SendCommand cmd 0x%02x subcmd 0x%02x: link busy for %d ms, not sent\n", cmd, subcmd,
                 static_cast<int>(timeoutMs));
        return false;
    }
    std::lock_guard<TransportLock> g(mCmdLock, std::adopt_lock);
    if (!WriteFresh(cmd, subcmd, optype, data, n)) return false;
    mAwaitPastNotReady = WaitsPastNotReady(cmd, subcmd, optype);
    return AwaitReply(cmd, subcmd, replyOp ? replyOp : wire::ReplyOpFor(optype), timeoutMs) == Answer::Answered;
}

DeviceLink::Answer DeviceLink::AwaitReply(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t replyOp,
                                          std::uint32_t timeoutMs) {
    mAwaitCmd = cmd;
    mAwaitSub = subcmd;
    mAwaitOp = replyOp;
    mAwaitMatched = false;
    mAwaitRefused = false;
    mAwaiting = true;
    const std::uint64_t start = platform::NowMs();
    const std::uint32_t generation = mGeneration.load();
    Answer answer = Answer::Silent;
    // Every report read on the way is decoded and posted, whoever it answers; a reply
    // that comes later than its command's time-out is decoded by a later read.
    while (!mAwaitMatched) {
        if (mGeneration.load() != generation) {  // the device was closed meanwhile
            answer = Answer::Failed;
            break;
        }
        const std::uint64_t elapsed = platform::NowMs() - start;
        if (elapsed >= timeoutMs) break;
        const ReadOutcome got = ReadReport(mIoBuffer.get(), static_cast<std::uint32_t>(timeoutMs - elapsed));
        if (got == ReadOutcome::Failed) {
            answer = Answer::Failed;
            break;
        }
        if (got == ReadOutcome::Timeout) break;  // the rest of the time-out has been spent
    }
    if (mAwaitMatched) answer = mAwaitRefused ? Answer::Refused : Answer::Answered;
    if (answer == Answer::Refused)
        DebugLog(L"cmd 0x%02x subcmd 0x%02x refused by the device\n", cmd, subcmd);
    mAwaiting = false;
    mAwaitPastNotReady = false;
    return answer;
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

void DeviceLink::DropQueueAfterSilence() {
    // Called while the command in hand still counts as pending, so that nobody sees the
    // queue idle before the failure has been posted.
    std::uint32_t dropped = 0;
    CmdItem item;
    while (mCmdQueue.try_dequeue(item)) {
        if (item.wake) {
            // The destructor's wake-up must still reach the loop.
            mCmdQueue.enqueue(std::move(item));
            break;
        }
        ++dropped;
    }
    DebugLog(L"McuCmdThread: %d commands in a row unanswered, %d queued commands dropped\n",
             static_cast<int>(QUEUE_SILENT_LIMIT), static_cast<int>(dropped));
    if (const platform::WindowHandle wnd = mNotifyWnd.load())
        platform::PostMessageTo(wnd, WM_SHOW_CONNECT_FAIL, LINK_FAIL_QUEUE_SILENT, nullptr);
    std::lock_guard<std::mutex> g(mEnqueueLock);
    mPending -= dropped;
}

void DeviceLink::CommandThreadBody() {
    DebugLog(L"McuCmdThread start\n");
    auto finished = [this] {
        std::lock_guard<std::mutex> g(mEnqueueLock);
        if (--mPending == 0) {
            mQueueIdle = true;
            mIdleCv.notify_all();
        }
    };
    while (mThreadRun) {
        CmdItem item;
        // Blocks without polling until a command or the destructor's wake-up arrives.
        mCmdQueue.wait_dequeue(item);
        if (item.wake) continue;
        LogItem(item);
        bool silent = false;
        if (item.generation == mGeneration.load()) {
            std::lock_guard<TransportLock> g(mCmdLock);
            const bool written = WriteFresh(item.cmd, item.subcmd, item.optype, item.data.get(), item.length);
            item.data.reset();
            if (written) {
                mAwaitPastNotReady = WaitsPastNotReady(item.cmd, item.subcmd, item.optype);
                silent = AwaitReply(item.cmd, item.subcmd, wire::ReplyOpFor(item.optype), REPLY_TIMEOUT_MS) ==
                         Answer::Silent;
            }
        } else {
            // Issued for a device that has been closed since: never let it reach the next one.
            DebugLog(L"McuCmdThread drops a command of a closed connection\n");
        }
        mSilentInRow = silent ? mSilentInRow + 1 : 0;
        if (mSilentInRow >= QUEUE_SILENT_LIMIT) {
            mSilentInRow = 0;
            DropQueueAfterSilence();
        }
        finished();
    }
    CmdItem item;
    while (mCmdQueue.try_dequeue(item)) {
        if (item.wake) continue;
        LogItem(item);
        finished();
    }
    DebugLog(L"McuCmdThread end\n");
}
