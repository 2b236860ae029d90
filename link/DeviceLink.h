#pragma once
// DeviceLink: the one connection to the device over USB HID.
//
// Wire format (both directions): AA 55 LEN CMD SUB OP data.. CHK, where LEN counts SUB, OP,
// the data and CHK (data + 3) and CHK makes the 8-bit sum of LEN..CHK zero. Output reports
// are 65 bytes (report id 0 first), input reports 64 bytes; the receiver parses the byte
// stream, so frames may straddle reports and junk between frames is skipped.
//
// Every command member follows one pattern (SendCommand):
//  - immediate: the frame is written and the caller's thread reads input reports until the
//    frame answering this command (same CMD and SUB; OP_ACK for a write, OP_UPDATE for a
//    read) has been decoded or the command's time-out has passed. Every other frame met
//    on the way is decoded and posted as usual. Returns true when the answer arrived.
//  - queued (immediate flag false) while queueing is enabled: the frame goes onto the
//    command queue and the command thread writes it and awaits its answer the same way.
//    Returns true when queued.
//  - queued while queueing is disabled: dropped, returns false.
// Results: true only when the command's own answer arrived. A write answered ACK with
// NOT_READY is a refusal and returns false at once; the scene transactions (FLASH 0x08 to
// 0x0C written) wait past NOT_READY and are true only on ACK_READY. A reply the decoder
// drops (a handshake too short to judge) is no answer.
// Before every write the reports already waiting are read and decoded without waiting, so
// a stale duplicate or a reply that came after its own command's time-out never answers
// the next command.
// Immediate commands wait for the transport lock at most their own time-out (commands
// without a read: WRITE_WAIT_MS), then fail with a log line, so a user-interface request
// never sits behind the command thread's reads.
// A device that stops answering the queue: after two queued commands in a row got no
// frame of their own within their full time-out, the command thread drops the rest of the
// queue, logs it and posts WM_SHOW_CONNECT_FAIL with wParam LINK_FAIL_QUEUE_SILENT and no
// payload to the notify window; the controller disconnects on it.
// One command and its answer at a time: every write-and-read pair, on any thread, holds
// the transport lock. Replies are decoded inside the read, on the reading thread, and
// posted to the window slots below through platform/Post.h.
//
// The object is owned by value and has no virtual functions. Its owner closes the device
// (CloseHIDDevice) before destroying it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <readerwriterqueue/readerwriterqueue.h>

#include "link/DspEncode.h"
#include "link/FrameParser.h"
#include "link/TransportLock.h"
#include "link/WorkerThread.h"
#include "platform/Post.h"

struct hid_device_;
typedef struct hid_device_ hid_device;
struct CsAutoBlock;  // model/Profile.h

// Packet types (CMD).
constexpr std::uint8_t CMD_DSP = 1;
constexpr std::uint8_t CMD_FLASH = 2;
constexpr std::uint8_t CMD_MCU = 3;
constexpr std::uint8_t CMD_DSP_DWRITE = 4;  // received only; logged and ignored
constexpr std::uint8_t CMD_KTV = 7;

// Optypes (OP).
constexpr std::uint8_t OP_SET = 0xBB;     // PC writes a value
constexpr std::uint8_t OP_GET = 0x66;     // PC asks for a value
constexpr std::uint8_t OP_UPDATE = 0xDD;  // device sends data
constexpr std::uint8_t OP_ACK = 0xEE;     // device acknowledges a write; d0 is the code

// Acknowledgement codes (first data byte of an OP_ACK frame).
constexpr std::uint8_t ACK_READY = 0x0A;
constexpr std::uint8_t NOT_READY = 0x60;

// Report and frame sizes.
constexpr std::size_t HID_OUT_REPORT_SIZE = 65;  // report id 0 + 64 frame bytes
constexpr std::size_t HID_IN_REPORT_SIZE = 64;
constexpr std::size_t MAX_CMD_DATA_LEN = 57;     // keeps CHK inside the output report
constexpr std::size_t RX_RING_SIZE = 1024;
constexpr std::size_t PACKET_PAYLOAD_SIZE = 60;  // SUB, OP and up to 58 data bytes
constexpr std::uint8_t PACKET_LEN_MIN = 3;       // SUB, OP, CHK
constexpr std::uint8_t PACKET_LEN_MAX = 61;

// USB identity of the device.
constexpr std::uint16_t DEVICE_VENDOR_ID = 0x0483;
constexpr std::uint16_t DEVICE_PRODUCT_ID = 0x5750;

// Reply time-outs (ms).
constexpr std::uint32_t REPLY_TIMEOUT_MS = 10000;       // default
constexpr std::uint32_t SHORT_REPLY_TIMEOUT_MS = 500;   // version and power-off reads
constexpr std::uint32_t SCENE_REPLY_TIMEOUT_MS = 20000; // the device writes its flash
constexpr std::uint32_t FACTORY_REPLY_TIMEOUT_MS = 30000;
constexpr std::uint32_t WRITE_WAIT_MS = 2000;  // longest wait for another thread's write
constexpr std::uint32_t PING_MIN_GAP_MS = 400;

// States of the firmware transfer (sys_upg_status). DeviceLink::mUpgState holds one of these
// as its integer (read it with DeviceLink::UpgStateNow()).
//   Idle               construction; every end, refusal and failure; after 101 or 255
//   Enter              the enter-upgrade-mode command is out (controller, boot loader and DSP)
//   Start              ACK_READY to the enter command; the DSP erase is acknowledged here too
//   ChipErased         ACK_READY to the DSP flash erase (the enter command follows)
//   Ready              ACK_READY to a start command or to a chunk: the next chunk or the finish
//   WaitingBinDataAck  a chunk is out, its acknowledgement awaited (NOT_READY keeps waiting)
//   Finish             the finish command was written; the next UpgradeStep reports 101
//   Failed             a start refused, the device gone, or no acknowledgement; next: 255
enum class UpgState : std::int32_t {
    Idle = 0,
    Enter = 16,
    Start = 32,
    Ready = 48,
    WaitingBinDataAck = 49,
    Finish = 64,
    Failed = 80,
    ChipErased = 96,
};

// wParam of the WM_SHOW_CONNECT_FAIL the command thread posts when the device stopped answering.
constexpr std::uintptr_t LINK_FAIL_QUEUE_SILENT = 1;
// Queued commands left unanswered in a row before the rest of the queue is dropped.
constexpr std::uint32_t QUEUE_SILENT_LIMIT = 2;

// One queued command. The data block belongs to the item; the command thread frees it.
struct CmdItem {
    std::uint8_t cmd = 0;
    std::uint8_t subcmd = 0;
    std::uint8_t optype = 0;
    std::unique_ptr<std::uint8_t[]> data;
    std::uint8_t length = 0;
    std::uint32_t generation = 0;  // connection the command was issued for
    bool wake = false;             // not a command: wakes the thread to end
};

class DeviceLink {
public:
    DeviceLink();
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // ---- Set-up --------------------------------------------------------------------
    void SetNotifyWindow(platform::WindowHandle wnd);
    void SetCheckID(bool check);
    // Values from the current ModelCfg: low byte of mFwModelID; mOUT_CHANNEL_NUMBER;
    // mMAX_INPUT_CHANNEL_NUMBER + mSPLIT_CROSS_SOURCE_MIX_CH; mSUPPORT_FLOAT_TRIM;
    // mEQ_FACTOR_PRECISION == 3.
    void SetModelConfig(std::uint8_t modelId, std::int32_t outputCount, std::int32_t mixInputCount,
                        std::int32_t trimFraction, bool eqQ16Bit);
    void EnableCmdCtrl();
    void DisableCmdCtrl();
    // Waits until every queued command has been written and answered (or dropped), at most
    // `timeoutMs` of real time: it waits for the command thread's progress, not for the
    // device's clock. True when the queue is idle.
    bool WaitQueueIdle(std::uint32_t timeoutMs);

    // ---- Transport -----------------------------------------------------------------
    // Opens the device at `path`, or the first 0483:5750 device when it is empty, and
    // checks that it answers its identification strings. Callers test IsDeviceOpen.
    void OpenHIDDevice(std::string path);
    // Closes the device if open; with `notice`, PC_Connect(0) goes out first. Waits until
    // a read or write in progress on another thread has returned (a read in progress is
    // cut short and reports failure). Queued commands not yet written are discarded.
    void CloseHIDDevice(bool notice);
    bool IsDeviceOpen() const { return mHidHandle.load() != nullptr; }
    // A read or write on the open handle has failed since it was opened (after an unplug
    // every call on it fails, also when the unit is back: a new open is needed).
    bool HandleFailed() const { return mHandleFailed.load(); }
    // Builds and writes one output report; n is at most MAX_CMD_DATA_LEN. True when the
    // report was written. Waits at most WRITE_WAIT_MS for another thread's write.
    bool SendCtrlCommand(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype,
                         const std::uint8_t* data, std::uint8_t n);
    // Reads one input report (retrying only on error, until the time-out), feeds it to the
    // parser; the frames it completes are decoded before it returns. True when at least one
    // byte arrived (not necessarily the awaited reply). Waits at most the time-out for the
    // transport lock too.
    bool ReadHIDData(std::uint8_t* buffer, std::uint32_t timeoutMs);
    // Appends one byte to the receive ring; DrainRxRing parses and decodes what the ring holds.
    void PushRxByte(std::uint8_t byte);
    void DrainRxRing();
    // Dispatches a good frame by packet type; payload[0] SUB, [1] OP, [2..] len - 3 data bytes.
    void packet_process(std::uint8_t len, std::uint8_t cmd, const std::uint8_t* payload);


    // Observer of every good frame, called inside packet_process before the decoder.
    // Diagnostics and tests; null for none.
    using FrameTap = void (*)(void* context, std::uint8_t len, std::uint8_t cmd, const std::uint8_t* payload);
    // Under the transport lock, so that a tap removed is never called by a read still decoding.
    void SetFrameTap(FrameTap tap, void* context) {
        std::lock_guard<TransportLock> g(mCmdLock);
        mFrameTap = tap;
        mFrameTapContext = context;
    }

    // ---- Controller (CMD_MCU) ------------------------------------------------------
    bool MCU_Enter_Upg_Mode();
    bool MCU_Upg_Start(const std::uint8_t head[4]);
    bool Hand_Connect(std::uint32_t loginValue);  // clears mNormalMode, mHandshakeStatus, mDeviceModel first
    bool Get_Flash_Version();
    bool Get_Bootloader_Version();
    bool SetPWD(const std::string& password, const std::string& note);
    bool Get_PWD();
    bool PC_Connect(std::uint8_t value);  // no read
    bool Get_Mcu_41(bool immediate);
    bool MCU_Reboot_Ctrl();
    bool Factory_Default_Ctrl();
    bool Set_Power_Off_Time(std::int32_t ms, bool immediate);
    bool Get_Delay_Power_Off_Time();
    bool Set_Acc(std::int32_t value, bool immediate);
    bool Get_Acc();
    bool PingMsg();  // no read; skipped within PING_MIN_GAP_MS of the last write
    bool Set_Usb_Power_Pin(std::int32_t value, bool immediate);
    bool Get_Usb_Power_Pin();
    bool Set_RemOutDelay(std::int32_t value, bool immediate);
    bool Get_RemOutDelay();
    bool MCU_Enter_BL_Upg_Mode();
    bool MCU_BL_Upg_Start(const std::uint8_t head[4]);

    // ---- Device scenes and DSP flash (CMD_FLASH) -----------------------------------
    bool Flash_Chip_Erase();
    bool Flash_Upg_Start(const std::uint8_t head[4]);
    bool Flash_Upg_Data(std::uint32_t address, const std::uint8_t* bytes, std::uint8_t n);  // no read, n <= 50
    bool SaveScene(std::int32_t scene, std::int32_t immediately);
    bool ReadScene(std::int32_t fromScene, std::int32_t toScene);
    bool DeleteScene(std::int32_t scene);
    bool SetSceneName(std::int32_t scene, const std::uint8_t* name, std::uint8_t len);
    bool Get_Scene_Name(std::int32_t scene);
    bool SetSceneProfile(std::int32_t scene, std::uint16_t start, const std::uint8_t* bytes, std::uint8_t n);
    bool GetSceneProfile(std::int32_t scene, std::uint16_t start, std::uint8_t len);
    bool Get_Flash_0D(std::uint8_t value);
    bool Get_Scene_ID();
    bool Get_Scene_Valid();

    // ---- Karaoke (CMD_KTV) ---------------------------------------------------------
    // The reads take scene and source for symmetry with the DSP reads; neither is sent.
    bool KTV_Mic_Vol_Ctrl(std::int32_t volume, bool immediate);
    bool KTV_Music_Vol_Ctrl(std::int32_t volume, bool immediate);
    bool KTV_Howling_Ctrl(std::int32_t on, bool immediate);
    bool KTV_Echo_Level_Ctrl(std::int32_t level, bool immediate);
    bool KTV_Echo_Delay_Ctrl(std::int32_t ms, bool immediate);
    bool KTV_Reverb_Level_Ctrl(std::int32_t level, bool immediate);
    bool KTV_Reverb_Time_Ctrl(std::int32_t time, bool immediate);
    bool KTV_Voice_Changer_Ctrl(std::int32_t setting, bool immediate);
    bool KTV_Bass_Gain_Ctrl(std::int32_t gain, bool immediate);
    bool KTV_Treble_Gain_Ctrl(std::int32_t gain, bool immediate);
    bool Get_KTV_Mic_Vol(std::int32_t scene, std::int32_t source);
    bool Get_KTV_Music_Vol(std::int32_t scene, std::int32_t source);
    bool Get_KTV_Howling(std::int32_t scene, std::int32_t source);
    bool Get_KTV_Echo_Level(std::int32_t scene, std::int32_t source);
    bool Get_KTV_Echo_Delay(std::int32_t scene, std::int32_t source);
    bool Get_KTV_Reverb_Level(std::int32_t scene, std::int32_t source);
    bool Get_KTV_Reverb_Time(std::int32_t scene, std::int32_t source);
    bool Get_KTV_Voice_Changer(std::int32_t scene, std::int32_t source);
    bool Get_KTV_Bass_Gain(std::int32_t scene, std::int32_t source);
    bool Get_KTV_Treble_Gain(std::int32_t scene, std::int32_t source);

    // DSP parameter commands
    // (declarations of the CMD_DSP command members go between these two lines)
    // All CMD_DSP. Writes (OP_SET, answered by an OP_ACK) end with the immediate flag unless
    // noted; reads (OP_GET, answered by OP_UPDATE, decoded into posted records) are
    // immediate unless they take the flag. Time-outs are REPLY_TIMEOUT_MS unless noted.
    // Ranged writes carry scene, source, first, last and one value per channel of
    // first..last, taken from the start of the span; a span shorter than the range, or
    // data longer than MAX_CMD_DATA_LEN, sends nothing and returns false. Values are
    // clamped to the range their field can carry (see link/DspEncode.h for the encodings).
    // Output-channel commands take `source` as the second byte that callers set to 0.
    bool Get_Source_Config();  // 500 ms
    bool Source_Switch_Ctrl(std::int32_t deviceSourceId, bool immediate);
    bool Get_Source();
    bool Main_Volume_Ctrl(float volume, bool immediate);  // signed byte
    bool Get_Main_Volume();
    bool Subwoofer_Volume_Ctrl(std::int32_t value, bool immediate);
    bool Get_Subwoofer_Volume();
    bool Mute_Ctrl(std::int32_t mute, bool immediate);
    bool Get_Mute();
    // filter: kFilterLowPass (1) or kFilterHighPass (2).
    bool Filter_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t channel, std::int32_t filter,
                     std::int32_t type, std::int32_t freq, std::int32_t slope, bool immediate);
    bool Get_Filter(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    // band 0-based; gain clamped to -18..+12 dB; type 0 peaking, 1 all-pass.
    bool EQ_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t channel, std::int32_t band, std::int32_t freq,
                 float q, float gain, std::int32_t type, bool immediate);
    bool Get_EQ(std::int32_t scene, std::int32_t source, std::int32_t channel, std::int32_t firstBand,
                std::int32_t lastBand);
    bool Delay_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                    std::span<const float> delayMs, bool immediate);
    bool Get_Delay(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    // Attenuation in dB, 0 or more: callers pass the negated channel gain.
    bool Trim_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                   std::span<const float> trimDb, bool immediate);
    bool Get_Trim(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool Mute_Ch_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                      std::span<const std::uint8_t> mute, bool immediate);
    bool Get_Mute_Ch(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool Phase_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                    std::span<const std::uint8_t> phase, bool immediate);
    bool Get_Phase(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    // One input mask per output (bit i = input i), 1..4 bytes wide by the mixer input count.
    bool Mix_Ch_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t firstOut, std::int32_t lastOut,
                     std::span<const std::uint32_t> inputMasks, bool immediate);
    bool Get_Mix_Ch(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool Remap_Ch_Ctrl(std::int32_t scene, std::int32_t second, std::int32_t channel,
                       std::span<const std::uint8_t> inputs, bool immediate);
    bool Get_Remap_Ch(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool CH_Type_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                      std::span<const std::uint8_t> speakerTypes, bool immediate);
    bool Get_CH_Type(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool CH_Link_Ctrl(std::int32_t scene, std::int32_t linkFlag, std::span<const LinkPair> pairs, bool immediate);
    bool Get_CH_Link(std::int32_t scene);
    bool CH_Lock_Ctrl(std::int32_t scene, std::int32_t lock, bool immediate);
    bool Get_CH_Lock(std::int32_t scene);
    // `channel` is logged only; the device takes scene, second and bypass.
    bool DSP_Bypass_Ctrl(std::int32_t scene, std::int32_t second, std::int32_t channel, std::int32_t bypass,
                         bool immediate);
    bool Get_All_Bypass(std::int32_t scene, std::int32_t a, std::int32_t b, std::int32_t c);
    bool PEQ_Reset_Ctrl(std::int32_t scene, std::int32_t source, std::span<const std::uint8_t> channels, bool immediate);
    bool Get_PEQ_Reset(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool PEQ_Bypass_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                         std::span<const std::uint8_t> bypass, bool immediate);
    bool Get_PEQ_Bypass(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    // on: 0 stop, 1 start, 2 apply, 3 cancel; channelMask bit c = output c.
    bool IRC_Ctrl(std::int32_t on, std::int32_t channelMask, std::int32_t eqMode, bool immediate);
    bool IRC_Get();
    bool IRC_Get_Distance(std::int32_t first, std::int32_t last);
    bool IRC_Get_Trim(std::int32_t first, std::int32_t last);
    bool IRC_Get_EQ(std::int32_t channel, std::int32_t firstBand, std::int32_t lastBand);
    bool IRC_Get_Spk_Size(std::int32_t first, std::int32_t last);
    bool IRC_Get_Spk_Phase(std::int32_t first, std::int32_t last);
    bool IRC_Get_Spk_Level(std::int32_t first, std::int32_t last);
    bool IRC_Get_Spectrum(std::int32_t channel, std::int32_t firstPoint, std::int32_t lastPoint);
    bool IRC_Get_Noise_Level(std::int32_t first, std::int32_t last);
    bool IRC_Get_RTA();
    bool IRC_Set_Test_Mic(std::int32_t on, bool immediate);
    // moduleMask: 1 EQ, 2 delay, 4 phase.
    bool IRC_Sel_Test_Module(std::int32_t moduleMask, bool immediate);
    bool Input_Trim_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                         std::span<const std::uint8_t> trims, bool immediate);
    bool Get_Input_Trim(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool Mute_Input_Ch_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                            std::span<const std::uint8_t> mute, bool immediate);
    bool Get_Mute_Input_Ch(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool Input_Phase_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                          std::span<const std::uint8_t> phase, bool immediate);
    bool Get_Phase_Input_Ch(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool Input_EQ_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t channel, std::int32_t firstBand,
                       std::int32_t lastBand, std::span<const InputEqBandValue> bands, bool immediate);
    bool Get_Input_EQ(std::int32_t scene, std::int32_t source, std::int32_t channel, std::int32_t firstBand,
                      std::int32_t lastBand);
    bool Input_Mix_Trim_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t input, std::int32_t firstOut,
                             std::int32_t lastOut, std::span<const std::uint8_t> trims, bool immediate);
    bool Get_Input_Mix_CH_Trim(std::int32_t scene, std::int32_t source, std::int32_t input, std::int32_t firstOut,
                               std::int32_t lastOut);
    bool Input_Ch_Threshold_Ctrl(std::int32_t thresholdDbu, bool immediate);  // signed byte
    bool Get_Input_Threshold(std::int32_t scene, std::int32_t source, bool immediate);
    bool Get_Input_Noise(std::int32_t first, std::int32_t last, bool immediate);
    bool Input_Mix_Trim_Ctrl2(std::int32_t scene, std::int32_t source, std::int32_t firstIn, std::int32_t lastIn,
                              std::int32_t output, std::span<const std::uint8_t> trims, bool immediate);
    bool CH_Trim_Link_Ctrl(std::int32_t scene, std::int32_t linkFlag, std::span<const LinkPair> pairs, bool immediate);
    bool Get_CH_Trim_Link(std::int32_t scene);
    bool CH_Delay_Link_Ctrl(std::int32_t scene, std::int32_t linkFlag, std::span<const LinkPair> pairs, bool immediate);
    bool Get_CH_Delay_Link(std::int32_t scene);
    bool Sel_Remote_CH_Ctrl(std::int32_t channel, bool immediate);  // 16-bit
    bool Get_Sel_Remote_CH();
    bool Remote_Ch_Volume_Ctrl(std::int32_t value, bool immediate);
    bool Solo_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                   std::span<const std::uint8_t> solo, bool immediate);
    bool Get_Ch_Solo(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool Spk_Config_Ctrl(std::int32_t config, bool immediate);
    bool Get_Speaker_Config();
    bool Mix_Type_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t mixType, bool immediate);
    bool Get_Mix_Type(std::int32_t scene, std::int32_t source);
    bool HPF_Q_Fact_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                         std::span<const std::uint8_t> modes, bool immediate);
    bool Get_HPF_Q_Fact_Mode(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool LPF_Q_Fact_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                         std::span<const std::uint8_t> modes, bool immediate);
    bool Get_LPF_Q_Fact_Mode(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool Factory_Preset_Ctrl(std::int32_t mode);  // always immediate, 1000 ms
    bool Get_Factory_Preset();
    bool Setup_Mode_Ctrl(std::int32_t mode);  // always immediate, 1000 ms
    bool Get_Setup_Mode();
    bool Auto_Effect_Ctrl(std::int32_t scene, std::int32_t on, bool immediate);
    bool Get_AUTO_ON();
    bool IRC_Active_Bypass_Ctrl(std::int32_t scene, std::int32_t value, bool immediate);
    // The 52 bytes of the cross-source automatic-switching block, sent unchanged.
    bool CS_Auto_Ctrl(std::span<const std::uint8_t, 52> block, bool immediate);
    bool CS_Auto_Ctrl(const CsAutoBlock& block, bool immediate);
    bool Compressor_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t channel, std::int32_t bypass,
                         float thresholdDb, float ratio, float kneeDb, std::int32_t attackMs, std::int32_t releaseMs,
                         bool immediate);
    bool Get_Compressor(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool Amp_Mute_Ctrl(std::int32_t mute, bool immediate);
    bool Get_Amp_Mute();
    bool Get_InDistort(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last, bool immediate);
    bool Get_OutDistort(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                        bool immediate);
    bool Set_MemData(std::uint32_t address, std::uint32_t data, bool immediate);  // little-endian words
    bool Get_MemData(std::uint32_t address);
    bool Spk_Dist_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                       std::span<const std::uint16_t> hundredths, bool immediate);
    bool Get_Spk_Dist(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool Mix_Source_Switch_Ctrl(std::int32_t source, bool immediate);
    bool Get_Mix_Source();
    bool Rem_Out_Ctrl(std::int32_t remote1, std::int32_t remote2, bool immediate);
    bool Get_Rem_Out();
    bool Cross_Source_Mix_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t channel, std::int32_t source2,
                               std::int32_t channel2, std::int32_t gain2, bool immediate);
    bool Get_Mix_Source2(std::int32_t scene, std::int32_t source, std::int32_t channel);
    bool Compressor_Ch_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                            std::span<const std::uint8_t> on, bool immediate);
    bool Get_Compressor_Ch_On(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool Compressor_Ctrl2(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last,
                          std::span<const Compressor2Entry> entries, bool immediate);
    bool Get_Compressor2(std::int32_t scene, std::int32_t source, std::int32_t first, std::int32_t last);
    bool Spk_Ohm_Ctrl(std::int32_t value, bool immediate);
    bool Get_Spk_Ohm();
    // One bridge flag per output pair.
    bool Output_Bridge_Ctrl(std::int32_t scene, std::int32_t source, std::span<const std::uint8_t> flags,
                            bool immediate);
    bool Get_Ouput_Bridge(std::int32_t scene, std::int32_t source, std::int32_t pairCount);
    bool Cross_Source_Mix_Ctrl_CS47048(std::int32_t scene, std::int32_t source, std::int32_t source2,
                                       std::int32_t channel2, std::int32_t channel, bool immediate);
    bool Get_Mix_Source2_CS47048(std::int32_t scene, std::int32_t source, std::int32_t channel);
    bool Noise_Gate_Ctrl(std::int32_t on, bool immediate);
    bool Get_Noise_Gate();
    bool Noise_Gate_Drc_Gain_Ctrl(std::int32_t index, bool immediate);   // index limited to 0..48
    bool Get_Noise_Gate_Gain();
    bool Noise_Gate_Threshold_Ctrl(std::int32_t index, bool immediate);  // index limited to 0..31
    bool Get_Noise_Gate_Threshold();
    bool Spk_Ohm13_21_Ctrl(std::int32_t value13, std::int32_t value21, bool immediate);
    bool Get_Spk_Ohm13_21();
    bool Mix_Type2_Ctrl(std::int32_t scene, std::int32_t source, std::int32_t mixType, bool immediate);
    bool Get_Mix_Type2(std::int32_t scene, std::int32_t source);

private:
    // Sends the data of one DSP command through SendCommand; an empty or over-long block
    // sends nothing.
    bool SendDsp(std::uint8_t subcmd, std::uint8_t optype, const DspData& data, bool immediate,
                 std::uint32_t timeoutMs = REPLY_TIMEOUT_MS);
    DspWireConfig WireConfig() const;

public:
    // End of DSP parameter commands

    // Firmware upgrade
    // Image files are recognised by the text their name part (after the last "/" or "\")
    // contains, ignoring case, the first row winning: "BL_UPG.BIN" boot loader (target 3),
    // "FLASH_UPG.BIN" DSP flash (1), "MCU_UPG.BIN" controller (2), "UPG_FW.bin" merged image
    // whose DSP part is transferred (1); "DOWNLOAD.BAT" names the external tool's command
    // file, which is not read at all.
    enum class UpgImageKind { None, BootLoader, DspFlash, Controller, Merged, DownloadTool };
    static UpgImageKind UpgImageKindOf(const std::wstring& path);

    // Result codes of UpgradeStart and the readers.
    static constexpr std::int32_t UPG_OK = 0;
    static constexpr std::int32_t UPG_FILE_OPEN_FAIL = 1;
    static constexpr std::int32_t UPG_FILE_INVALID = 2;
    static constexpr std::int32_t UPG_CONNECT_FAIL = 3;    // not open, or not back after the restart
    static constexpr std::int32_t UPG_MODE_FAIL = 4;       // upgrade mode not entered, or the start refused
    // UpgradeStep results above the progress percentages.
    static constexpr std::uint8_t UPG_STEP_FINISHED = 101;
    static constexpr std::uint8_t UPG_STEP_FAILED = 255;
    // Waits of the transfer (ms, on platform::GetClock()).
    static constexpr std::uint32_t UPG_RESTART_WAIT_MS = 8000;
    static constexpr std::uint32_t UPG_REOPEN_GAP_MS = 500;
    static constexpr std::int32_t UPG_REOPEN_TRIES = 10;
    static constexpr std::uint32_t UPG_READ_TIMEOUT_MS = 10000;
    // A chunk whose acknowledgement has not come after this long fails the transfer.
    static constexpr std::uint32_t UPG_ACK_GIVE_UP_MS = 30000;

    // Checks the image, puts the device into its upgrade mode (restarting it and reopening
    // the same unit when it runs its application) and sends the start command. 0 started
    // (also for the tool's command file, which nothing here reads); 1 the file cannot be
    // opened; 2 invalid name or image; 3 device not open, or not back after the restart;
    // 4 upgrade mode not entered or the start refused. Every non-zero result leaves
    // mUpgState 0 and no image held. Runs on the caller's thread; the command queue should
    // be disabled and idle meanwhile.
    std::int32_t UpgradeStart(const std::wstring& path, bool erase);
    // One step of the transfer: 0..100 progress, 101 finished, 255 failed (device closed,
    // start refused, or no acknowledgement for UPG_ACK_GIVE_UP_MS). Call until > 100. Each
    // chunk takes three calls: send, advance, read its acknowledgement (up to 10000 ms).
    std::uint8_t UpgradeStep();
    bool IsUpgTargetDspFlash() const { return mUpg.target == 1; }
    bool IsUpgTargetMcu() const { return mUpg.target == 2; }
    bool IsUpgTargetBootLoader() const { return mUpg.target == 3; }
    // Readers: 0 valid, 1 cannot open, 2 invalid, 3 device not open (the merged reader
    // returns 0 or 2 only). A valid image is held until the transfer ends.
    std::int32_t MCUUpgParsingFile(const std::wstring& path);
    std::int32_t MCUUpgBLParsingFile(const std::wstring& path);
    std::int32_t FlashUpgParsingFile(const std::wstring& path);
    std::int32_t ParsingUpgFWFile(const std::wstring& path);
    std::int32_t CopyFileToBuffer(const std::wstring& path);  // single controller or boot-loader image
    // Start commands, each awaiting its acknowledgement: 0, or 4 when the device refused
    // (mUpgState 80). A start left unanswered counts as refused.
    std::int32_t MCUUpgStartStep();
    std::int32_t BLUpgStartStep();
    std::int32_t FlashUpgStartStep();
    std::int32_t FlashEraseStep();  // 4 only for NOT_READY; silence does not stop the upgrade
    // Wide text in the system ANSI code page (Windows-1252, "?" for what it lacks).
    static std::string ToNarrowString(const std::wstring& text);

private:
    void SetUpgState(UpgState state) { mUpgState = static_cast<std::int32_t>(state); }
    bool InUpgState(UpgState state) const { return UpgStateNow() == state; }
    // What an upgrade acknowledgement stands for; both packet types share one handler.
    enum class UpgAck { Enter, Erase, Start, Chunk, Finish };
    void OnUpgradeAck(UpgAck kind, bool dspFlash, std::uint8_t code);
    // The start command of the target with its head bytes, and its acknowledgement.
    std::int32_t UpgStartStep(bool (DeviceLink::*start)(const std::uint8_t*), const std::uint8_t* head);
    void FreeUpgImages();
    void ResetRxRing();
    std::uint8_t UpgProgress() const;
    // Notes the open unit (path and serial) and the units beside it before the restart.
    void NoteUpgDevice();
    // Opens the unit noted before the restart: the same serial where it has one, at the
    // same path or, failing that, the only newly appeared path. False when it is not
    // there or not told apart from another unit.
    bool ReopenUpgDevice();

public:
    // The transfer in hand: its target, the images and how far they went. Whatever it
    // holds is freed by Clear (every end, refusal and failure) and with the link.
    struct UpgradeSession {
        std::uint8_t target = 0;  // 1 DSP flash, 2 controller, 3 boot loader
        std::vector<std::uint8_t> mcuImage, dspImage;  // data bytes only
        std::uint32_t mcuImageSize = 0, mcuRemaining = 0;  // the controller image goes from its end
        std::uint32_t dspImageSize = 0, dspSent = 0;       // the DSP image from its start
        std::uint8_t mcuHead[4] = {}, dspHead[4] = {}, mergedHead[2] = {};
        std::uint8_t fwModelIdByte = 0, fwPartByte = 0;
        std::uint8_t chunk[128] = {};      // the chunk now out
        std::uint32_t silentReads = 0;     // acknowledgement reads in a row that got nothing
        std::uint64_t chunkSentMs = 0;     // when the chunk now awaited was sent
        std::string devicePath;            // the unit being upgraded, noted before its restart
        std::wstring deviceSerial;
        std::vector<std::string> pathsBefore;
        void FreeImages() {
            mcuImage = {};
            dspImage = {};
        }
    };
    const UpgradeSession& Upgrade() const { return mUpg; }
    // End of firmware upgrade


    // ---- Window slots and flags ----------------------------------------------------
    // Window slots for replies; 0 is none. Set by the user-interface thread.
    std::atomic<platform::WindowHandle> mNotifyWnd{0};
    std::atomic<platform::WindowHandle> mSceneWnd{0};
    std::atomic<platform::WindowHandle> mAutoCalWnd{0};
    std::atomic<platform::WindowHandle> mNoiseWnd{0};
    std::atomic<platform::WindowHandle> mMemWnd{0};
    // True while no queued command waits to be written or answered (WaitQueueIdle waits for it).
    std::atomic<bool> mQueueIdle{true};
    std::atomic<bool> mCmdCtrlEnabled{false};  // queueing on (EnableCmdCtrl / DisableCmdCtrl)
    // What the last handshake said (Hand_Connect clears them before it is sent).
    std::atomic<std::int32_t> mDeviceModel{-1};
    std::atomic<bool> mNormalMode{false};           // the application runs (not the loader)
    std::atomic<std::uint8_t> mHandshakeStatus{0};  // 0xF0 abnormal, 0xF2 login refused
    std::uint32_t mLoginValue = 0;                  // the handshake's login value; never logged
    // The login as typed (UTF-16 texts, never logged). SetLogin overwrites the texts it
    // replaces before it takes the new ones; WipeLogin overwrites and empties both.
    void SetLogin(std::wstring user, std::wstring password);
    void WipeLogin();
    const std::wstring& LoginUser() const { return mLoginUser; }
    const std::wstring& LoginPassword() const { return mLoginPassword; }
    std::atomic<std::uint8_t> mBootloaderVersion{0};  // from Get_Bootloader_Version
    std::int32_t mOutputCount = 0;                  // as SetModelConfig set it
    std::atomic<std::int32_t> WRITE_ROPRT{0};       // 1 while a report write is in progress
    std::atomic<std::int32_t> mUpgState{0};  // sys_upg_status: a UpgState; the user-interface thread reads it
    UpgState UpgStateNow() const { return static_cast<UpgState>(mUpgState.load()); }

    // ---- Reply decoders (defined with the decoders), called by packet_process ------
    void dsp_ack_process(std::uint8_t len, const std::uint8_t* payload);
    void flash_ack_process(std::uint8_t len, const std::uint8_t* payload);
    void mcu_ack_process(std::uint8_t len, const std::uint8_t* payload);
    void ktv_ack_process(std::uint8_t len, const std::uint8_t* payload);

private:
    std::atomic<bool> mThreadRun{true};
    std::int32_t mMixInputCount = 0;
    std::int32_t mTrimFraction = 0;
    bool mEqQ16Bit = false;
    moodycamel::BlockingReaderWriterQueue<CmdItem> mCmdQueue{256};

    // Receive ring and parser; the I/O buffer (65 bytes) is the destination of every read.
    FrameParser mParser;
    std::unique_ptr<std::uint8_t[]> mIoBuffer;

    UpgradeSession mUpg;
    std::atomic<std::int16_t> mUpgIoStep{0};  // 0 send or wait, 1 just sent, 2 read the reply, 3 done
    std::uint8_t pc_model_id = 0;

    // HID handle and transport state.
    std::atomic<hid_device*> mHidHandle{nullptr};
    char mDevicePath[520] = {};
    std::int32_t mLastReadCount = 0;
    bool mCheckID = true;
    std::atomic<std::uint32_t> mLastWriteTick{0};
    std::unique_ptr<WorkerThread> mCmdThread;  // started last in the constructor

    // Body of the command thread; `link` is the DeviceLink.
    static void McuCmdThread(void* link);
    // The sending pattern. `data` is copied. `replyOp` 0 means the usual answer: OP_ACK
    // for OP_SET, OP_UPDATE for OP_GET.
    bool SendCommand(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype, const std::uint8_t* data,
                     std::uint8_t n, bool immediate, std::uint32_t timeoutMs = REPLY_TIMEOUT_MS,
                     std::uint8_t replyOp = 0);
    // Writes one command without reading an answer, under the transport lock.
    bool SendNoRead(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype, const std::uint8_t* data,
                    std::uint8_t n);
    // Under the transport lock: writes the command and reads until its answer or the
    // time-out. True when the answer arrived.
    bool Transact(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype, const std::uint8_t* data,
                  std::uint8_t n, std::uint32_t timeoutMs, std::uint8_t replyOp);
    // How a command's wait for its answer ended.
    enum class Answer { Answered, Refused, Silent, Failed };
    // Reads reports until a frame (cmd, subcmd, replyOp) was dispatched, the time-out
    // passed, or the device failed or closed. Caller holds mCmdLock. An ACK with NOT_READY
    // is a refusal, except for the scene transactions, which wait past it for ACK_READY.
    Answer AwaitReply(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t replyOp, std::uint32_t timeoutMs);
    // Reads and decodes the reports already waiting, without waiting for more, so that a
    // stale or late frame is never taken for the answer to the command written next.
    void DrainWaitingReports();
    // DrainWaitingReports, then SendCtrlCommand. Caller holds mCmdLock.
    bool WriteFresh(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype, const std::uint8_t* data,
                    std::uint8_t n);
    // Drops every queued command after the device left two in a row unanswered.
    void DropQueueAfterSilence();
    bool Enqueue(std::uint8_t cmd, std::uint8_t subcmd, std::uint8_t optype, const std::uint8_t* data,
                 std::uint8_t n);
    void CommandThreadBody();
    void LogItem(const CmdItem& item);

    // Handle guard: readers and writers borrow the handle; close waits for them.
    hid_device* AcquireHandle();
    void ReleaseHandle();
    enum class ReadOutcome { Data, Timeout, Failed };
    // `quiet`: no log lines unless something arrived (the drain before each write).
    ReadOutcome ReadReport(std::uint8_t* buffer, std::uint32_t timeoutMs, bool quiet = false);
    // Parses and decodes the ring, under the transport lock; `quiet`: the stream went quiet,
    // a frame half collected is given up and rescanned (FrameParser::Flush).
    void DrainRing(bool quiet = false);
    // The last report's bytes as "%02x " (or "%02X "), secret data bytes shown as "xx".
    std::wstring DumpLastRead(const std::uint8_t* buffer, int count, bool upper) const;
    std::uint64_t mLastReadSecret = 0;  // bit i: byte i of the last report is password or login data

    // One command and its answer at a time (recursive: ReadHIDData takes it too, so a
    // bare read never drains the ring under another thread's pair).
    TransportLock mCmdLock;
    std::condition_variable mIdleCv;  // with mEnqueueLock: mPending reached 0
    std::uint32_t mSilentInRow = 0;   // command thread only: queued commands left unanswered in a row
    std::mutex mEnqueueLock;      // one producer at a time; also guards mPending
    std::uint32_t mPending = 0;   // queued and not yet answered
    std::atomic<std::uint32_t> mGeneration{0};
    std::atomic<bool> mHandleFailed{false};

    std::mutex mWriteLock;
    std::condition_variable mWriteCv;

    std::mutex mHandleLock;
    std::condition_variable mHandleCv;
    std::int32_t mHandleUsers = 0;
    std::atomic<bool> mClosing{false};

    // The answer an awaiting command looks for; set and read under mCmdLock.
    std::uint8_t mAwaitCmd = 0, mAwaitSub = 0, mAwaitOp = 0;
    bool mAwaiting = false, mAwaitMatched = false, mAwaitRefused = false;
    bool mAwaitPastNotReady = false;  // a scene transaction: NOT_READY is not its answer yet
    bool mFrameRejected = false;      // set by a decoder that dropped the frame it was given

    // Login user and password as typed (set by the login window and the remembered
    // login, read by it); never logged.
    std::wstring mLoginUser;
    std::wstring mLoginPassword;

    FrameTap mFrameTap = nullptr;
    void* mFrameTapContext = nullptr;
};
