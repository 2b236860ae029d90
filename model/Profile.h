#pragma once
// One device scene's complete parameter set, plus the read-back state of the device that
// belongs to it. Every array has the size of the largest model; the current ModelCfg
// record says how much of each is in use (CurModelCfg()). A plain record with member
// functions: no virtual functions, no base class, everything runs on the caller's thread
// and nothing inside is guarded (the owner guards shared Profiles).
#include <cstdint>
#include <memory>

// ---- Array bounds -------------------------------------------------------------------

inline constexpr int kProfileChannels = 34;  // output-channel records (outputs + monitors)
inline constexpr int kEqOutputs = 32;        // outputs with EQ bands
inline constexpr int kEqBandsPerOutput = 31;
inline constexpr int kInputSources = 10;  // 0 optical .. 9 A2B
inline constexpr int kMixInputs = 34;     // mixer inputs per source
inline constexpr int kBridgePairs = 16;   // pair k = outputs 2k and 2k+1
inline constexpr int kMonitorSlots = 2;   // inputs of a source that run on the second DSP
inline constexpr int kCustomEqBands = 20;
inline constexpr int kCustomEqFirstBand = 11;  // the custom EQ works on bands 12..31
inline constexpr int kCurvePoints = 512;
inline constexpr std::int32_t kNoViceSource = 10;  // mCsmViceSource: no source mixed in
// A channel's gain in dB: the channel volume slider runs from -600 to 0 tenths of a dB
// (the device takes it as an attenuation of 0 or more).
inline constexpr float kMinChannelGainDb = -60.0f;
inline constexpr float kMaxChannelGainDb = 0.0f;

// Input sources, the first index of every per-source table.
enum InputSource : std::int32_t {
    SOURCE_OPTICAL = 0,
    SOURCE_COAXIAL = 1,
    SOURCE_BLUETOOTH = 2,
    SOURCE_AUX = 3,
    SOURCE_LOW_LEVEL = 4,
    SOURCE_HIGH_LEVEL = 5,
    SOURCE_DMP = 6,
    SOURCE_UDP = 7,
    SOURCE_SCP = 8,
    SOURCE_A2B = 9,
};

// CrossoverFilter::type.
enum PassFilterType : std::int32_t {
    PASS_BUTTERWORTH = 1,
    PASS_LINKWITZ_RILEY = 2,
    PASS_BESSEL = 3,
    PASS_FIXED_TABLE = 4,
    PASS_UNDAMPED = 5,
};

// EqBand::type.
enum EqBandType : std::uint8_t {
    EQ_BAND_PEAKING = 0,
    EQ_BAND_ALLPASS = 1,  // second-order all-pass
};

// ---- Sub-records --------------------------------------------------------------------

// One EQ band point, 16 bytes.
struct EqBand {
    float gain = 0.0f;  // dB, -18..+12
    float Q = 5.8f;
    std::int32_t freq = 12500;  // Hz
    bool enable = true;
    std::uint8_t type = EQ_BAND_PEAKING;  // never saved in profile files

    EqBand() = default;
    EqBand(float gainDb, float q, std::int32_t hz, bool on, std::uint8_t bandType)
        : gain(gainDb), Q(q), freq(hz), enable(on), type(bandType) {}
    bool operator==(const EqBand&) const = default;
};
static_assert(sizeof(EqBand) == 16);

// One crossover filter. bypass is true exactly when slope is 0 (kept so by the Crossover
// setters and the value constructor).
struct CrossoverFilter {
    std::int32_t fs = 0;    // corner frequency, Hz
    std::int32_t type = 1;  // PassFilterType
    std::int32_t slope = 0;  // filter order, 0 = off, up to 8
    bool bypass = false;

    CrossoverFilter() = default;
    CrossoverFilter(std::int32_t hz, std::int32_t filterType, std::int32_t order)
        : fs(hz), type(filterType), slope(order), bypass(order == 0) {}
    bool operator==(const CrossoverFilter&) const = default;
};

// The high-pass and low-pass filter of an output.
struct Crossover {
    std::int32_t bpType = 0;  // 0 none, 1 high-pass only, 2 low-pass only, 3 both
    CrossoverFilter hp{20, PASS_BUTTERWORTH, 0};
    CrossoverFilter lp{20000, PASS_BUTTERWORTH, 0};

    Crossover() = default;  // the SetDefault values
    // bpType follows from the slopes.
    Crossover(std::int32_t hpFs, std::int32_t hpType, std::int32_t hpSlope, std::int32_t lpFs,
              std::int32_t lpType, std::int32_t lpSlope);

    // Both filters off: 20 Hz and 20000 Hz, Butterworth, order 0, bpType 0.
    void SetDefault();

    std::int32_t HpFs() const { return hp.fs; }
    std::int32_t HpType() const { return hp.type; }
    std::int32_t HpSlope() const { return hp.slope; }
    bool HpBypass() const { return hp.bypass; }
    std::int32_t LpFs() const { return lp.fs; }
    std::int32_t LpType() const { return lp.type; }
    std::int32_t LpSlope() const { return lp.slope; }
    bool LpBypass() const { return lp.bypass; }

    // The setters clamp and leave bpType alone.
    // Frequency: clamped to mEQ_FREQ_MIN..20000 Hz.
    void SetHpFs(std::int32_t hz);
    void SetLpFs(std::int32_t hz);
    // Order: a negative order becomes 0; bypass = (order == 0).
    void SetHpSlope(std::int32_t order);
    void SetLpSlope(std::int32_t order);
    // Type: anything outside 1..5 becomes 1 (Butterworth).
    void SetHpType(std::int32_t type);
    void SetLpType(std::int32_t type);

    bool operator==(const Crossover&) const = default;
};

// Per-output channel record.
struct OutputChannel {
    std::int32_t eqSize = 0;  // EQ bands in use on this output
    float gain = 0.0f;        // dB, kMinChannelGainDb..kMaxChannelGainDb
    bool mute = false;
    float delay = 0.0f;  // ms
    bool phase = true;   // inverted; Profile::Reset sets false
    std::int32_t solo = 0;
    bool bypass = false;  // EQ bypassed
    bool compressorOn = false;
    Crossover crossover;

    bool operator==(const OutputChannel&) const = default;
};

// The cross-source automatic-switching block, sent to the device byte for byte. The
// holders fill it (SetDefaults for the set-up and the dialog's restore).
struct CsAutoBlock {
    static constexpr int kSwitches = 11;
    static constexpr int kLevels = 9;
    static constexpr int kSize = 52;

    std::uint8_t scene = 0;  // mSceneNo of the live Profile, filled in before sending
    std::uint8_t switches[kSwitches] = {};  // 0 or 1
    float levels[kLevels] = {};              // shown with three decimals
    std::uint8_t mode = 0;                   // index of the mode combo
    std::uint8_t front = 0;
    std::uint8_t surround = 0;
    std::uint8_t subwoofer = 0;

    // Every switch 1, every level 1.0, mode 0, front, surround and subwoofer 5.
    void SetDefaults();
    // The 52 bytes as sent: scene, switches, levels as little-endian float32, then the
    // four choice bytes.
    void ToBytes(std::uint8_t out[kSize]) const;
};

// Response-curve work buffers of the live Profile, filled by the curve computation.
struct CurveWork {
    double hpMag[kCurvePoints];
    double lpMag[kCurvePoints];
    double hpPhase[kCurvePoints];
    double lpPhase[kCurvePoints];
    double freq[kEqOutputs][kCurvePoints];   // Hz
    double mag[kEqOutputs][kCurvePoints];    // dB
    double phase[kEqOutputs][kCurvePoints];  // display units (±12 range)
};

// Which bands the custom EQ edits: bands kCustomEqFirstBand.. of one output of the live
// Profile. Not owned data: copies never take it over.
struct CustomBandRef {
    std::int32_t output = -1;  // -1 none
    bool operator==(const CustomBandRef&) const = default;
};

// ---- Profile ------------------------------------------------------------------------

class Profile {
public:
    Profile();
    // Copy every member except mActiveOutCount, mRemOutDelay, mCustomBandRef and the curve
    // buffers: a copy starts those at 0, 0, none and no buffers; an assignment keeps the
    // target's own. The heap tables are copied deeply.
    Profile(const Profile& other);
    Profile& operator=(const Profile& other);
    ~Profile();

    // mOutChannelCount = 6 when `six`, else 8; then Reset.
    void SetChannelCount(bool six);
    // Restores the model's defaults; see ProfileDefaults.cpp for the order.
    void Reset();

    // ---- channel and mixer operations (indexes are int32) ----
    // The output's eqSize; 11 on software model 47; 0 for an output out of range.
    std::int32_t BandCount(std::int32_t output) const;
    // The output's row of 31 bands, or nullptr outside 0..outputs+monitors-1.
    EqBand* ChannelBands(std::int32_t output);
    const EqBand* ChannelBands(std::int32_t output) const;
    // The model's input count of a source; 0 for any other value.
    std::int32_t SourceInputCount(std::int32_t source) const;
    // Both outputs below mOUT_LINK_STAGE1_NUM, or both at or above it.
    bool SameLinkStage(std::int32_t a, std::int32_t b) const;
    void ClearMixConfig(std::int32_t output);
    void CopyMixConfig(std::int32_t from, std::int32_t to);
    // Bands (up to the target's eqSize), crossover through the clamping setters, EQ bypass,
    // and delay and gain unless the model links them with a delta.
    void CopyOutConfig(std::int32_t from, std::int32_t to, bool copyDelay);
    // Monitor channel index of an input that runs on the second DSP, or -1.
    std::int32_t MixInputIndex(std::int32_t input) const;
    void mix2monitorChIdx(std::int32_t source, std::int32_t input, std::int32_t output);
    void mix2monitorChIdxs();
    std::int32_t GetMonitorMappedChannel(std::int32_t slot, std::int32_t output) const;

    // ---- speaker types ----
    bool IsSpeakerTypeUsed(std::int32_t type) const;
    bool CanAssignSpeakerType(std::int32_t type, std::int32_t output) const;
    bool HasPairedOutputs() const;

    // ---- custom-band reference and curve buffers ----
    void SetCustomBandRef(std::int32_t output);
    // The 20 bands from band 12 of the referenced output, or nullptr when none is set.
    EqBand* CustomBands();
    // The curve buffers, allocated on first use; a copy of this Profile has none. The
    // owner of the live Profile makes the first call before worker threads share it.
    CurveWork& Curves();
    bool HasCurves() const { return mCurveWork != nullptr; }

    // ---- members, in record order ----
    std::int32_t mDevModelId = -1;
    std::int32_t mDevMcuMainVer = -1;
    std::int32_t mDevMcuSlaveVer = -1;
    std::int32_t mDevFlashVer[4] = {};
    std::int32_t mActiveOutCount = 0;
    std::int32_t mInputSource = 0;
    std::int32_t mMainVolume = 0;
    std::int32_t mAccDelay = 0;
    std::int32_t mRemOutDelay = 0;
    std::int32_t mSubVolume = 0;
    std::int32_t mSceneNo = 0;
    bool mMainMute = false;
    std::int32_t mAmpOn = 1;
    std::int32_t mRemOut1On = 1;
    std::int32_t mRemOut2On = 1;
    std::int32_t mSpk2Ohm = 1;
    std::int32_t mSpk2Ohm13 = 1;
    std::int32_t mSpk2Ohm21 = 1;
    std::int32_t mNoiseGateOn = 0;
    float mNoiseGateThreshold = -30.0f;
    float mNoiseGateDrcGain = 0.0f;
    std::int32_t mAutoEffectOn = 0;
    std::int32_t mOutChannelCount = 0;
    std::int32_t mBridge[kBridgePairs] = {};
    OutputChannel mChannels[kProfileChannels];
    std::int32_t mSoloChannel = -1;
    std::int32_t mInputs[kInputSources][kProfileChannels] = {};
    std::int32_t mInputMixVolume[kInputSources][kMixInputs][kProfileChannels] = {};
    std::int32_t mMixMatrix2[kInputSources][kMixInputs][kProfileChannels] = {};
    std::int32_t mInMixPhase[kInputSources][kMixInputs] = {};
    std::int32_t mInDistort[kInputSources][kMixInputs] = {};
    std::int32_t mOutDistort[kInputSources][kEqOutputs] = {};
    std::int32_t mCsmViceSource[kInputSources][kMixInputs] = {};
    std::int32_t mCsmViceCh[kInputSources][kMixInputs] = {};
    std::int32_t mCsmViceGain[kInputSources][kMixInputs] = {};
    std::int32_t mOutputs[kProfileChannels] = {};
    std::int32_t mOutputsBk[kEqOutputs] = {};
    std::int32_t mLinkPartner[kEqOutputs] = {};
    bool mShowOutChEqualizer[kEqOutputs] = {};
    std::int32_t mCurChannel = 0;
    bool mLinkMode = false;
    bool mLockMode = false;
    std::int32_t mLinkGroup[kEqOutputs] = {};
    std::int32_t mDelayLinkGroup[kEqOutputs] = {};
    std::int32_t mMonitorMap[kInputSources][kMonitorSlots][kEqOutputs] = {};
    std::int32_t mInputThreshold = -60;
    std::int32_t mPowerOffDelay = 0;
    std::int32_t mKtvHowling = 0;
    std::int32_t mKtvMicVol = 60;
    std::int32_t mKtvMusicVol = 60;
    std::int32_t mKtvVoiceChanger = 0;
    std::int32_t mKtvEchoLevel = 0;
    std::int32_t mKtvEchoDelay = 0;
    std::int32_t mKtvReverbLevel = 0;
    std::int32_t mKtvReverbTime = 0;
    std::int32_t mKtvBassGain = 0;
    std::int32_t mKtvTrebleGain = 0;
    std::int32_t mCompBypass[kEqOutputs] = {};
    float mCompThreshold[kEqOutputs] = {};
    float mCompRatio[kEqOutputs] = {};
    std::int32_t mCompAttack[kEqOutputs] = {};
    std::int32_t mCompRelease[kEqOutputs] = {};
    float mCompKnee[kEqOutputs] = {};
    // Live Profile only: copies start without buffers (about 400 KB each).
    std::unique_ptr<CurveWork> mCurveWork;
    // Owned heap tables, present in every Profile.
    std::unique_ptr<std::int32_t[]> mBandCounts;  // [kEqOutputs], from mOUT_CH_EQ_BANDS
    CustomBandRef mCustomBandRef;
    EqBand mEqBands[kEqOutputs][kEqBandsPerOutput];
    std::unique_ptr<std::int32_t[]> mFactoryCustomEqFreqs;  // [kCustomEqBands], Hz
    std::unique_ptr<float[]> mFactoryCustomEqGains;         // [kCustomEqBands], dB

private:
    void CopyFrom(const Profile& other);
};

// True when `value` is among the first n entries of `list`.
bool ValueInList(std::int32_t value, const std::int32_t* list, std::int32_t n);
