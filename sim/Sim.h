#pragma once
// Control API of the device simulator: emulated DSP devices that answer behind the hidapi
// C functions of this library (sim/Hidapi.cpp). A test links `sim` in place of the real
// hidapi, plugs one or more devices here, and then talks to them through hid_open_path,
// hid_write and hid_read_timeout exactly as the program does with the hardware.
//
// Contract in brief:
// - Every function here is thread-safe; hidapi calls may run on other threads meanwhile.
// - Time is the clock in force (platform/Clock.h). A reply becomes readable at the time of
//   the request's hid_write plus the device's latency (default 1 ms, as a full-speed
//   interrupt endpoint polled every millisecond; 0 makes it readable at once). Under a
//   platform::FakeClock, hid_read_timeout passes time with platform::SleepMs, so nothing
//   waits for real time; under the system clock it blocks without spinning.
// - One frame per 64-byte input report, at offset 0, zero-filled (faults aside). Each open handle has its
//   own FIFO of input reports, emptied at open.
// - Unplugging makes hid_write and hid_read_timeout of every handle of that device return -1
//   (a blocked read returns at once); hid_close still releases the handle. A new
//   hid_open_path is needed after a replug, as with hidraw.
// - hid_close waits until a read in progress on another thread has returned (that read then
//   returns -1), and then releases the handle.
// - Scheduled events (restart after an upgrade, reboot, a timed unplug or replug) happen
//   when their time has come and any hidapi call or Poll() looks; PlugListener is told.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim {

constexpr std::uint16_t kVendorId = 0x0483;
constexpr std::uint16_t kProductId = 0x5750;
constexpr std::uint8_t kModelId = 95;  // the hardware model id of the model this tool is built for

// Packet types, optypes and acknowledgement codes on the wire.
enum : std::uint8_t {
    kCmdDsp = 1, kCmdFlash = 2, kCmdMcu = 3, kCmdDspDwrite = 4, kCmdKtv = 7,
    kOpSet = 0xBB, kOpGet = 0x66, kOpUpdate = 0xDD, kOpAck = 0xEE,
    kAckReady = 0x0A, kNotReady = 0x60,
};

// ---- frames ---------------------------------------------------------------------------
// A frame as it travels: AA 55 LEN CMD SUB OP data CHK (LEN = data length + 3).
struct Frame {
    std::uint8_t cmd = 0, sub = 0, op = 0;
    std::vector<std::uint8_t> data;
};
// Two's complement of the 8-bit sum of LEN, CMD, SUB, OP and data.
std::uint8_t Checksum(std::uint8_t len, std::uint8_t cmd, std::uint8_t sub, std::uint8_t op,
                      const std::uint8_t* data, std::size_t n);
// The frame's bytes from AA to CHK (no report id, no fill).
std::vector<std::uint8_t> EncodeFrame(const Frame& f);
// The 65-byte output report the host writes for `f` (report id 0, then the frame, zero fill).
std::vector<std::uint8_t> HostReport(const Frame& f);
// Parses a frame that starts at bytes[0]; false for a bad sync, LEN or checksum.
bool DecodeFrame(const std::uint8_t* bytes, std::size_t n, Frame* out);

// ---- firmware images ------------------------------------------------------------------
// Images the simulated device accepts. File layout: part, model id, 4 head bytes, data,
// 4 tail bytes, checksum (32-bit big-endian sum of every byte before it). The device gets
// only the head and the data, so its own check rides in the head: head[0] is the model id
// the image is made for, head[1..3] the low 24 bits of the sum of the data bytes (big-endian).
// Zero padding of the last controller chunk adds nothing to that sum.
enum class ImagePart : std::uint8_t { Controller = 1, Dsp = 2 };
std::vector<std::uint8_t> MakeFirmwareImage(ImagePart part, std::uint8_t modelId,
                                            const std::vector<std::uint8_t>& data);
// A merged image ("UPG_FW.bin"): 0x73, 0x73, 2 parts, two 32-bit big-endian sizes, the parts.
std::vector<std::uint8_t> MakeMergedImage(const std::vector<std::uint8_t>& controllerImage,
                                          const std::vector<std::uint8_t>& dspImage);
// The head bytes MakeFirmwareImage writes for `data`.
std::vector<std::uint8_t> ImageHead(std::uint8_t modelId, const std::vector<std::uint8_t>& data);

// ---- trace ----------------------------------------------------------------------------
enum class Direction { HostToDevice, DeviceToHost };
struct TraceEntry {
    std::uint64_t timeMs = 0;             // host to device: the write; device to host: when readable
    std::string path;                     // the device's path
    Direction dir = Direction::HostToDevice;
    std::vector<std::uint8_t> bytes;      // host to device: the 64 report bytes after the report id,
                                          // trimmed after the frame; device to host: the report as sent,
                                          // trimmed of trailing zero fill
    std::string note;                     // "", or what a fault did ("dropped", "bad checksum", ...)
    bool secret = false;                  // part of a password reply that does not start with its header
};
// One line per entry: "<ms> <path> PC>DEV|DEV>PC aa 55 ... [note]". With maskSecrets the
// bytes after the optype of login and password frames (MCU 0x08 from the host, MCU 0x0D
// both ways), wherever the frame starts in its report, and every byte of a `secret` entry
// are shown as "**"; trace files are always written so.
std::string FormatTrace(const std::vector<TraceEntry>& entries, bool maskSecrets = false);

// ---- faults ---------------------------------------------------------------------------
// A rule applies to host requests that match cmd, sub and op (-1 matches any): the first
// `skip` matching requests pass untouched, then it acts on the next `count` (-1: all).
struct FaultRule {
    enum class Kind {
        Drop,               // no reply at all
        Delay,              // the reply comes `delayMs` later than its latency
        BadChecksum,        // the reply's CHK byte is off by one
        Split,              // the reply's first `splitAt` bytes (0: half) end a full report whose
                            // earlier bytes are `bytes` repeated (zeros when empty); the rest opens the next
        Garbage,            // `bytes` precede the reply frame in its report; what no longer fits
                            // the report opens the next one
        NotReadyThenReady,  // an ACK NOT_READY first, then ACK_READY `delayMs` later
        NotReady,           // ACK NOT_READY in place of the normal reply (a refusal)
        Unplug,             // the device leaves the bus when the request arrives (no reply)
        ExtraAck,           // a second copy of the reply follows (a stale frame for the next read)
    };
    Kind kind = Kind::Drop;
    int cmd = -1, sub = -1, op = -1;
    int skip = 0;
    int count = 1;
    std::uint32_t delayMs = 0;
    std::size_t splitAt = 0;
    std::vector<std::uint8_t> bytes;
};

// ---- device description ---------------------------------------------------------------
struct DeviceConfig {
    // USB identity as hid_enumerate reports it.
    std::string path = "sim:0";
    std::uint16_t vendorId = kVendorId, productId = kProductId;
    std::uint16_t releaseNumber = 0x0100;
    std::wstring manufacturer = L"Korvel Simulator";
    std::wstring product = L"DSP Simulator";  // trimmed, the device name the program shows
    std::wstring serial = L"SIM0001";
    bool indexedStringFails = true;  // hidraw cannot read indexed strings: hid_get_indexed_string fails

    // Identity reported by the handshake and the version requests.
    std::uint8_t modelId = kModelId;
    std::uint8_t mainVersion = 1, subVersion = 29;
    std::uint8_t flashVersion[4] = {1, 0, 0, 5};
    std::uint8_t bootloaderVersion = 3;
    bool loaderMode = false;          // handshake answers 0xF0 and no settings are kept
    std::uint8_t handshakeStatus = 0x00;  // status of a normal handshake (not 0xF0 or 0xF2)

    // Login: open accepts every login value, 0 included; locked accepts only loginValue and,
    // until that handshake in the current connection (bus session), answers nothing but the
    // handshake, the version requests and the ping.
    bool loginLocked = false;
    std::uint32_t loginValue = 0;

    // Timing (ms on the clock in force).
    std::uint32_t latencyMs = 1;
    std::uint32_t offBusDelayMs = 50;     // after the ACK of a restart, reboot or factory default
    std::uint32_t restartDelayMs = 3000;  // off the bus until it re-enumerates
    std::uint32_t eraseMs = 100;          // DSP flash erase before its ACK
    std::uint32_t sceneWriteMs = 0;       // scene save or delete before its ACK
    bool newPathOnRestart = false;        // re-enumerate under "<path>-<n>" as hidraw numbers may move

    // Device behaviour where the protocol leaves a choice.
    bool ackPcConnect = false;        // the connect notice (MCU 0x1F) is not answered
    bool ackUpgradeFinish = false;    // finish commands (MCU 0x04, 0xA3, FLASH 0x05) are not answered
    bool rebootAfterMcuFinish = true;     // the controller restarts into its new application by itself
    bool rebootAfterFactoryDefault = true;
    bool trimReadsAsGain = true;      // one-byte trim reads back as the signed gain (-attenuation)
    bool mainVolumeReadsAsShown = true;  // main volume reads back as 6 - the value written
    bool trimFraction = false;        // trims travel as whole dB and hundredths (2 bytes)
    bool eqQ16Bit = false;            // the EQ Q fraction travels as 16-bit thousandths
    int mixInputCount = 14;           // width of mixer masks: <=8 1 byte, <=16 2, <=24 3, else 4
    int outputCount = 16;
    // Automatic calibration: each status of a run is reported for this many status
    // requests; with a fail status set, the run reports status 11 with the reason in
    // place of the first step of that status.
    int calibrationPolls = 1;
    int calibrationFailStatus = -1;
    int calibrationFailReason = 0;
    // Off (the default): any image the link accepts is taken as good, as the image head
    // carries no meaning the program could rely on. On, a fault option: the model id in the
    // head when the transfer starts (NOT_READY otherwise), completeness and the data sum at
    // the finish are checked.
    bool verifyImages = false;

    // What a good upgrade leaves behind (the image carries no version the device could read).
    std::uint8_t versionAfterUpgrade[2] = {1, 29};
    std::uint8_t flashVersionAfterUpgrade[4] = {1, 0, 0, 5};
    std::uint8_t bootloaderVersionAfterUpgrade = 3;

    std::vector<FaultRule> faults;
};

// ---- upgrade record -------------------------------------------------------------------
enum class UpgradeTarget { None, Controller, BootLoader, DspFlash };
struct UpgradeRecord {
    UpgradeTarget target = UpgradeTarget::None;
    std::vector<std::uint8_t> head;      // the 4 head bytes of the start command
    std::vector<std::uint8_t> image;     // the data as received (controller: up to the last 32-byte chunk)
    std::size_t chunks = 0;
    bool finished = false;               // the finish command arrived
    bool accepted = false;               // the checks passed and the new firmware is in force
    std::string reason;                  // why it was refused ("" when accepted or unfinished)
};

enum class Mode { Application, Loader };

class World;
struct DeviceState;

// One simulated device. Obtained from Simulator::Add; lives until Simulator::Remove or Reset.
class Device {
public:
    const std::string& OriginalPath() const { return mOriginalPath; }
    std::string Path() const;          // current path (changes on restart with newPathOnRestart)
    bool OnBus() const;

    // Plugging.
    void Unplug();
    void Plug();
    void UnplugAfter(std::uint32_t ms);  // on the clock in force, from now
    void PlugAfter(std::uint32_t ms);

    // Configuration (takes effect for the next request).
    DeviceConfig Config() const;
    void SetConfig(const DeviceConfig& cfg);  // identity, timing and behaviour; keeps the stored state
    void SetLatencyMs(std::uint32_t ms);
    void SetVersion(std::uint8_t mainVersion, std::uint8_t subVersion);
    void SetModelId(std::uint8_t id);
    void SetLoaderMode(bool loader);
    void SetLoginOpen();
    void SetLoginLocked(std::uint32_t value);
    // CRC-32 (zlib) of the name's bytes followed by the password's, as the program's login sends it.
    static std::uint32_t LoginValue(const std::string& user, const std::string& password);

    // Faults.
    void AddFault(const FaultRule& rule);
    void ClearFaults();
    // An unsolicited frame, readable `delayMs` from now (for example DSP 0x46 status or MCU 0x60).
    void InjectFrame(const Frame& f, std::uint32_t delayMs = 0);
    // A raw input report (up to 64 bytes, zero-filled), readable `delayMs` from now.
    void InjectReport(const std::vector<std::uint8_t>& bytes, std::uint32_t delayMs = 0);

    // State. Parameters are kept as the bytes written. `scene` 0 is the live set, 1..10 the
    // scene buffers addressed by scene-numbered writes and reads. The key (a, b, c) per DSP
    // sub-command: ranged per-channel values (0x07..0x0D, 0x12, 0x20..0x22, 0x34, 0x37, 0x38,
    // 0x43, 0x49, 0x4A): (source, channel, 0); filter 0x05: (0, channel, 0) holding 8 bytes
    // HP type, HP freq (2), HP slope, LP type, LP freq (2), LP slope; EQ 0x06 and input EQ 0x23:
    // (source, channel, band); input mix trim 0x24 (and 0x28): (source, input, output);
    // compressor 0x3E: (source, channel, 0) holding the 11 bytes from the bypass flag on;
    // 0x47: (source, channel, 0) holding second source, second channel, gain; 0x4D:
    // (source, channel, 0) holding second source, second channel; 0x0E/0x30/0x31 (link flag,
    // pair count, pairs as written), 0x0F and 0x10: (0, 0, 0) holding the bytes after the scene;
    // 0x36, 0x83 and 0x4C (count, flags): (source, 0, 0) holding the bytes after scene and
    // source. A key never written reads as the factory value.
    std::vector<std::uint8_t> Param(int scene, std::uint8_t sub, int a, int b = 0, int c = 0) const;
    void SetParam(int scene, std::uint8_t sub, int a, int b, int c, const std::vector<std::uint8_t>& bytes);
    // Device-wide values without scene: DSP 0x01..0x04, 0x13 (index 0: the calibration status
    // read back, 5 bytes; index 1: the last calibration control written),
    // 0x1D, 0x1E, 0x26, 0x27 (per input: Setting(kCmdDsp, 0x27, input)), 0x32, 0x33, 0x35,
    // 0x39..0x3D, 0x3F, 0x40 and 0x41 (clip flags, index = source * 64 + channel), 0x44, 0x45, 0x4B, 0x4E,
    // 0x4F, 0x50, 0x51; MCU 0x0D (password record), 0x41, 0x91, 0x92, 0x95, 0x97; KTV 0x01..0x0A.
    std::vector<std::uint8_t> Setting(std::uint8_t cmd, std::uint8_t sub, int index = 0) const;
    void SetSetting(std::uint8_t cmd, std::uint8_t sub, const std::vector<std::uint8_t>& bytes, int index = 0);
    // Calibration run: each status request (DSP 0x13 get) takes the next 5-byte status
    // (status, channel, 0, progress, reason); the last one repeats once the list is used up.
    // A script replaces the statuses of the device's own run (sim/Calibration.h: started
    // by the calibration control, measured spectra and result bands for its outputs); an
    // empty script gives the status requests back to that run.
    void SetCalibrationScript(const std::vector<std::vector<std::uint8_t>>& statuses);
    std::uint32_t MemWord(std::uint32_t addr) const;
    void SetMemWord(std::uint32_t addr, std::uint32_t word);

    // Flash scenes.
    std::vector<std::uint8_t> SceneName(int slot) const;  // 16 bytes; 0xFF x 16 when erased
    std::uint16_t ValidMask() const;                      // bit s-1: slot s holds a scene
    int CurrentScene() const;                             // 0: none
    bool SlotEqualsLive(int slot) const;                  // the slot's parameters equal the live set

    // Identity and upgrades.
    Mode CurrentMode() const;
    std::uint8_t MainVersion() const;
    std::uint8_t SubVersion() const;
    UpgradeRecord LastUpgrade() const;

    // Counters.
    std::size_t RequestCount() const;   // good host frames received
    std::size_t ReplyCount() const;     // reports queued for the host

    // Back to factory state (parameters, scenes, names, settings); identity and faults stay.
    void FactoryReset();

private:
    friend class World;
    Device(World* w, std::shared_ptr<DeviceState> s, std::string path);
    World* mWorld;
    std::shared_ptr<DeviceState> mState;
    std::string mOriginalPath;
};

// The process-wide simulator behind the hidapi functions.
class Simulator {
public:
    // Plugs a new device; the path must be unique. The reference stays valid until Remove/Reset.
    static Device& Add(const DeviceConfig& cfg);
    static Device* Find(const std::string& path);  // by current or original path
    static void Remove(const std::string& path);   // unplugs and forgets it
    static void Reset();                           // forgets every device, trace and listener
    static std::vector<std::string> Paths();       // devices on the bus

    static void Poll();  // runs scheduled events whose time has come

    // hid_read_timeout calls now blocked on any handle.
    static std::size_t ReadsInProgress();
    // hid_close calls made while another thread was still reading that handle: the handle
    // is kept until the read ends here, but hidraw would free it under the reader.
    static std::size_t ClosesDuringRead();

    using PlugListener = std::function<void(const std::string& path, std::uint16_t vid, std::uint16_t pid, bool arrived)>;
    // Called (outside the simulator's lock) for every arrival and removal; nullptr to stop.
    static void SetPlugListener(PlugListener listener);

    static std::vector<TraceEntry> Trace();
    static void ClearTrace();
    static bool WriteTrace(const std::string& file);  // FormatTrace of everything so far
    static void SetTraceFile(const std::string& file);  // also append each entry as it happens; "" stops

    // Reads a device description (see sim/sample-device.conf) and plugs what it describes.
    static bool LoadConfigFile(const std::string& file, std::string* error);
    static bool LoadConfigText(const std::string& text, std::string* error);
    // The environment variable naming the description file the preloaded library reads.
    static constexpr const char* kConfigEnv = "KORVEL_SIM_CONFIG";
};

}  // namespace sim
