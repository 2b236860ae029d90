#pragma once
// Records that the reply decoders post to windows, one per value, channel, band or point.
// Each travels as the payload of its message (platform/Post.h) and is owned by it: the
// receiver borrows it while handling the message, the kit frees it afterwards, also when
// the window has gone. Decoders start every record value-initialised, so every field and
// every unused array slot is zero.
//
// Per-channel arrays are indexed by channel number (the value of channel c at index c);
// decoders post only records whose numbers fit the arrays and the model's counts.
#include <bit>
#include <cstdint>

inline constexpr int kReplyMaxChannels = 32;   // per-channel byte and distance arrays
inline constexpr int kReplyMaxNoiseInputs = 16;
inline constexpr int kReplyMaxLinkBytes = 16;
inline constexpr int kReplyMaxBridgeFlags = 32;
inline constexpr int kReplyMaxPasswordBytes = 12;
inline constexpr int kReplyMaxNoteBytes = 20;
inline constexpr int kReplyMaxMcu41Bytes = 16;
inline constexpr int kSceneNameBytes = 16;

// DSP 0x05: one channel's crossover.
struct DspFilterRecord {
    std::int32_t scene;
    std::int32_t channel;
    std::int32_t hpType;
    std::int32_t hpFreq;  // Hz
    std::int32_t hpSlope;
    std::int32_t lpType;
    std::int32_t lpFreq;  // Hz
    std::int32_t lpSlope;
};

// DSP 0x06 and 0x23 (input EQ; type left 0): one band.
struct DspEqBandRecord {
    std::int32_t scene;
    std::int32_t channel;
    std::int32_t band;
    std::int32_t freq;  // Hz
    float q;
    float gain;  // dB
    std::int32_t type;
};

// DSP 0x07, 0x08, 0x09, 0x0A, 0x0D, 0x12, 0x34, 0x49: one channel's value. Delay (ms) and
// trim (dB) travel as the bits of a float, the byte values as the unsigned byte.
struct DspChannelValueRecord {
    std::int32_t scene;
    std::int32_t channel;
    std::uint32_t value;

    float AsFloat() const { return std::bit_cast<float>(value); }
    void SetFloat(float v) { value = std::bit_cast<std::uint32_t>(v); }
};

// DSP 0x0B: the input mask of one output (bit i = input i).
struct DspMixRecord {
    std::int32_t scene;
    std::int32_t source;
    std::int32_t output;
    std::int32_t inputMask;
};

// DSP 0x0E, 0x30, 0x31: one byte per output pair, the two channels of a linked pair in the
// high and low nibble.
struct DspLinkRecord {
    std::int32_t scene;
    std::int32_t linkFlag;
    std::uint8_t pairs[kReplyMaxLinkBytes];
};

// DSP 0x0F.
struct DspLockRecord {
    std::int32_t scene;
    std::int32_t lock;
};

// DSP 0x20, 0x21, 0x22: input trim, mute or phase of the channels first..last.
struct DspInputByteRecord {
    std::int32_t scene;
    std::int32_t source;
    std::int32_t first;
    std::int32_t last;
    std::uint8_t values[kReplyMaxChannels];
};

// DSP 0x24: the mix trims of one input to the outputs first..last, in order from first.
struct DspInputMixTrimRecord {
    std::int32_t scene;
    std::int32_t source;
    std::int32_t input;
    std::int32_t first;
    std::int32_t last;
    std::int8_t trims[kReplyMaxChannels];
};

// DSP 0x27: input noise levels in dBu, by input number.
struct DspNoiseRecord {
    std::int32_t first;
    std::int32_t last;
    float levels[kReplyMaxNoiseInputs];
};

// DSP 0x37 (high-pass) and 0x38 (low-pass): Q-factor mode per channel.
struct DspQFactRecord {
    std::uint8_t scene;
    std::uint8_t source;
    std::uint8_t first;
    std::uint8_t last;
    std::uint8_t modes[kReplyMaxChannels];
};

// DSP 0x3E (all fields) and 0x4A (bypass, ratio and knee 0).
struct DspCompressorRecord {
    std::int32_t scene;
    std::int32_t channel;
    std::int32_t bypass;
    float threshold;  // dB
    float ratio;
    std::int32_t attack;   // ms
    std::int32_t release;  // ms
    float knee;            // dB
};

// DSP 0x40: input distortion flags (the reply carries no scene).
struct DspInDistortRecord {
    std::int32_t source;
    std::int32_t first;
    std::int32_t last;
    std::uint8_t flags[kReplyMaxChannels];
};

// DSP 0x41: output distortion flags.
struct DspOutDistortRecord {
    std::int32_t reserved;  // 0
    std::int32_t source;
    std::int32_t first;
    std::int32_t last;
    std::uint8_t flags[kReplyMaxChannels];
};

// DSP 0x43: speaker distances in hundredths.
struct DspSpkDistRecord {
    std::uint8_t scene;
    std::uint8_t source;
    std::uint8_t first;
    std::uint8_t last;
    std::uint16_t distances[kReplyMaxChannels];
};

// DSP 0x45 (remote outputs 1 and 2) and 0x51 (impedance of outputs 13 and 21).
struct DspBytePairRecord {
    std::uint8_t first;
    std::uint8_t second;
};

// DSP 0x47 as received; 0x4D reordered into this order with gain 0.
struct DspCrossSourceRecord {
    std::uint8_t scene;
    std::uint8_t source;
    std::uint8_t channel;
    std::uint8_t source2;
    std::uint8_t channel2;
    std::uint8_t gain2;
};

// DSP 0x4C: one bridge flag per output pair.
struct DspBridgeRecord {
    std::uint8_t scene;
    std::uint8_t source;
    std::uint8_t count;
    std::uint8_t flags[kReplyMaxBridgeFlags];
};

// DSP 0x36 and 0x83.
struct DspMixTypeRecord {
    std::int32_t scene;
    std::int32_t source;
    std::int32_t mixType;
};

// DSP 0x35.
struct DspSpkConfigRecord {
    std::int32_t config;
};

// Calibration results 0x15 (trim, float bits), 0x17, 0x18, 0x19, 0x1B (the byte).
struct IrcValueRecord {
    std::int32_t channel;
    std::uint32_t value;

    float AsFloat() const { return std::bit_cast<float>(value); }
    void SetFloat(float v) { value = std::bit_cast<std::uint32_t>(v); }
};

// Calibration 0x14.
struct IrcDistanceRecord {
    std::int32_t channel;
    float distance;
};

// Calibration 0x16.
struct IrcEqBandRecord {
    std::int32_t channel;
    std::int32_t band;
    std::int32_t freq;  // Hz
    float q;
    float gain;  // dB
};

// Calibration 0x1A: one point of the measured spectrum.
struct IrcSpectrumRecord {
    std::int32_t channel;
    std::int32_t point;
    float freq;   // Hz
    float level;  // dB
};

// DSP 0x42, posted to the memory window.
struct DspMemDataRecord {
    std::uint32_t address;
    std::uint32_t data;
};

// MCU 0x08: a normal handshake reply.
struct McuVersionRecord {
    std::int32_t reserved;  // 0
    std::int32_t deviceModel;
    std::int32_t mainVersion;
    std::int32_t subVersion;
};

// MCU 0x0B: the DSP flash version bytes.
struct McuFlashVersionRecord {
    std::int32_t reserved[4];  // 0
    std::int32_t version[4];
};

// MCU 0x0D: the stored password and its note. Never logged.
struct McuPasswordRecord {
    std::int32_t passwordLength;
    std::uint8_t password[kReplyMaxPasswordBytes];
    std::int32_t noteLength;
    std::uint8_t note[kReplyMaxNoteBytes];
};

// MCU 0x41.
struct Mcu41Record {
    std::uint8_t length;
    std::uint8_t bytes[kReplyMaxMcu41Bytes];
};

// FLASH 0x0B: a scene's name, index = scene number - 1 (0..9). An erased name is all zero.
struct SceneNameRecord {
    std::int32_t reserved;  // 0
    std::int32_t index;
    std::uint8_t name[kSceneNameBytes];
};

// FLASH 0x0F: bit s - 1 set when device scene s holds data.
struct SceneValidRecord {
    std::int32_t mask;
};
