/*
 * Keeps one device tuning in fixed-size arrays (routing masks, mixer levels, EQ bands, crossovers,
 * speaker types) and offers the operations that clear, copy and query it. Loop limits come from
 * CurModelCfg() on each call, clamped to the array sizes, so results follow whichever model is
 * current at that moment. The routing masks in mInputs are the source for mMonitorMap:
 * mix2monitorChIdxs rebuilds the map from them, and GetMonitorMappedChannel then reads it for the
 * selected input source. Construction fills the tables first and calls Reset last; copying and
 * assignment both go through CopyFrom.
 */
#include "model/Profile.h"

#include <algorithm>
#include <cstring>

#include "frame/DebugLog.h"
#include "frame/ModelCfg.h"
#include "model/SpeakerType.h"

namespace {

// Not in ascending order (200 is followed by 130), so a search must not assume sorting.
constexpr std::int32_t kFactoryCustomEqFreqs[kCustomEqBands] = {
    10, 13, 16, 17, 19, 21, 24, 27, 30, 33, 100, 150, 200, 130, 180, 230, 280, 1000, 1250, 1600};
constexpr float kFactoryCustomEqGains[kCustomEqBands] = {0, 11, 12, 1, 6, 8, 5, 4, 4, 3,
                                                         3, 3,  3,  3, 3, 2, 3, 0, 0, 0};

// Upper limit of ClampFilterFreq, the same for every model; the lower limit is the model's
// mEQ_FREQ_MIN.
constexpr std::int32_t kFilterFreqMax = 20000;
// Software model whose routing layout shows 11 bands on every output.
constexpr std::int32_t kElevenBandSwModel = 47;
// HasPairedOutputs splits the outputs into two halves at this output, whatever the model.
constexpr std::int32_t kPairHalf = 6;

// In-use counts of the current model, bounded by the arrays they index, so that a
// record of a test table (or a future model) can never lead past them.
std::int32_t OutCount() { return std::clamp(CurModelCfg().mOUT_CHANNEL_NUMBER, 0, kEqOutputs); }
// Clamps the sum, not its two parts, so monitor channels that no longer fit in kEqOutputs are cut
// off while the outputs keep their places. ChannelBands uses this wider range; routing and speaker
// checks use OutCount().
std::int32_t OutAndMonitorCount() {
    const ModelCfg& m = CurModelCfg();
    return std::clamp(m.mOUT_CHANNEL_NUMBER + m.mOUT_CHANNEL_MONITOR_NUMBER, 0, kEqOutputs);
}
std::int32_t MixInputCount() {
    const ModelCfg& m = CurModelCfg();
    return std::clamp(m.mMIXER_MAX_INPUT_CH + m.mSPLIT_CROSS_SOURCE_MIX_CH, 0, kMixInputs);
}
bool ValidSource(std::int32_t s) { return s >= 0 && s < kInputSources; }
bool ValidOutput(std::int32_t o) { return o >= 0 && o < kEqOutputs; }

// Taking both arrays by reference makes the compiler check that their sizes match. The overloads
// must stay in this order: each higher one calls the one below it, and for elements of built-in
// type only overloads declared earlier are found.
template <class T, std::size_t N>
void CopyArray(T (&dst)[N], const T (&src)[N]) {
    std::copy(std::begin(src), std::end(src), std::begin(dst));
}
template <class T, std::size_t N, std::size_t M>
void CopyArray(T (&dst)[N][M], const T (&src)[N][M]) {
    for (std::size_t i = 0; i < N; ++i) CopyArray(dst[i], src[i]);
}
template <class T, std::size_t N, std::size_t M, std::size_t K>
void CopyArray(T (&dst)[N][M][K], const T (&src)[N][M][K]) {
    for (std::size_t i = 0; i < N; ++i) CopyArray(dst[i], src[i]);
}

// Deep copy of a table of n elements; src must hold at least n, since a unique_ptr carries no
// length to check against. A null table stays null instead of becoming a table of zeros.
template <class T>
std::unique_ptr<T[]> CloneTable(const std::unique_ptr<T[]>& src, std::size_t n) {
    if (!src) return nullptr;
    auto t = std::make_unique<T[]>(n);
    std::copy(src.get(), src.get() + n, t.get());
    return t;
}

}  // namespace

// ---- Crossover ----------------------------------------------------------------------

Crossover::Crossover(std::int32_t hpFs, std::int32_t hpType, std::int32_t hpSlope, std::int32_t lpFs,
                     std::int32_t lpType, std::int32_t lpSlope)
    : bpType((hpSlope != 0 ? 1 : 0) | (lpSlope != 0 ? 2 : 0)),
      hp(hpFs, hpType, hpSlope),
      lp(lpFs, lpType, lpSlope) {}

void Crossover::SetDefault() { *this = Crossover(); }

namespace {
// The lower limit is read at the time of the call, so a frequency stored under one model can be
// raised when it is set again under another.
std::int32_t ClampFilterFreq(std::int32_t hz) {
    const std::int32_t lo = CurModelCfg().mEQ_FREQ_MIN;
    if (hz < lo) return lo;
    // Above the top it is the top: mapping it to the minimum would turn a low-pass of
    // 20001 Hz into one at 20 Hz and silence the tweeter behind it.
    if (hz > kFilterFreqMax) return kFilterFreqMax;
    return hz;
}
// An unknown type becomes 1, not the nearest valid one: clamping 6 would give 5, the undamped
// design, whose curve peaks at +400 dB at its cut-off.
std::int32_t ClampFilterType(std::int32_t t) { return (t < PASS_BUTTERWORTH || t > PASS_UNDAMPED) ? 1 : t; }
// Keeps slope and bypass in step, bypass being true exactly when the slope is 0. An order of -3 is
// stored as slope 0 with bypass on, an order of 4 as slope 4 with bypass off. There is no upper
// limit here.
void SetFilterSlope(CrossoverFilter& f, std::int32_t order) {
    f.slope = order < 0 ? 0 : order;
    f.bypass = f.slope == 0;
}
}  // namespace

void Crossover::SetHpFs(std::int32_t hz) { hp.fs = ClampFilterFreq(hz); }
void Crossover::SetLpFs(std::int32_t hz) { lp.fs = ClampFilterFreq(hz); }
// The slope is also the filter's on/off switch: order 0 bypasses it, and a later positive order
// brings it back with its frequency and type unchanged.
void Crossover::SetHpSlope(std::int32_t order) { SetFilterSlope(hp, order); }
void Crossover::SetLpSlope(std::int32_t order) { SetFilterSlope(lp, order); }
void Crossover::SetHpType(std::int32_t type) { hp.type = ClampFilterType(type); }
void Crossover::SetLpType(std::int32_t type) { lp.type = ClampFilterType(type); }

// ---- CsAutoBlock --------------------------------------------------------------------

void CsAutoBlock::SetDefaults() {
    // The scene number is not among the defaults and keeps its value.
    std::fill(std::begin(switches), std::end(switches), std::uint8_t{1});
    std::fill(std::begin(levels), std::end(levels), 1.0f);
    mode = 0;
    front = 5;
    surround = 5;
    subwoofer = 5;
}

// Byte layout: scene at 0, the switches from 1, the levels as 4-byte floats from 12, then four
// single bytes at 48 to 51. The offsets are fixed numbers, so changing kSwitches or kLevels means
// moving them too. The caller provides all kSize bytes.
void CsAutoBlock::ToBytes(std::uint8_t out[kSize]) const {
    out[0] = scene;
    std::memcpy(out + 1, switches, kSwitches);
    for (int i = 0; i < kLevels; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &levels[i], sizeof bits);
        // Lowest byte first, whatever the byte order of the host. Level 0 at 1.0f has the bits
        // 0x3F800000, which gives 00 00 80 3F in bytes 12 to 15.
        for (int b = 0; b < 4; ++b) out[12 + 4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
    }
    out[48] = mode;
    out[49] = front;
    out[50] = surround;
    out[51] = subwoofer;
}

// ---- construction and copy ----------------------------------------------------------

Profile::Profile()
    : mBandCounts(std::make_unique<std::int32_t[]>(kEqOutputs)),
      mFactoryCustomEqFreqs(std::make_unique<std::int32_t[]>(kCustomEqBands)),
      mFactoryCustomEqGains(std::make_unique<float[]>(kCustomEqBands)) {
    const ModelCfg& m = CurModelCfg();
    mOutChannelCount = m.mOUT_CHANNEL_NUMBER;
    // Reset sets only the model's mixer inputs; the rest say "none" too.
    for (auto& source : mCsmViceSource) std::fill(std::begin(source), std::end(source), kNoViceSource);
    // Copies the model's whole band table, so that table may not be longer than the kEqOutputs
    // entries allocated above.
    std::copy(std::begin(m.mOUT_CH_EQ_BANDS), std::end(m.mOUT_CH_EQ_BANDS), mBandCounts.get());
    std::copy(std::begin(kFactoryCustomEqFreqs), std::end(kFactoryCustomEqFreqs), mFactoryCustomEqFreqs.get());
    std::copy(std::begin(kFactoryCustomEqGains), std::end(kFactoryCustomEqGains), mFactoryCustomEqGains.get());
    // Has to come after the vice-source fill: run earlier, the mixer inputs it sets would be
    // overwritten with kNoViceSource.
    Reset();
}

// The unique_ptr tables rule out a defaulted copy. Members that CopyFrom leaves out start at their
// initial values here, but keep the target's own values in an assignment.
Profile::Profile(const Profile& other) { CopyFrom(other); }

Profile& Profile::operator=(const Profile& other) {
    // Needed because std::copy does not allow a destination that begins inside its source range,
    // which is what copying a profile onto itself would do.
    if (this != &other) CopyFrom(other);
    return *this;
}

Profile::~Profile() = default;

// Every member but mActiveOutCount, mRemOutDelay, mCustomBandRef and mCurveWork.
void Profile::CopyFrom(const Profile& o) {
    // The list is kept by hand: a member added to the class but not here still compiles, and
    // assignment then silently leaves the target's old value in place.
    mDevModelId = o.mDevModelId;
    mDevMcuMainVer = o.mDevMcuMainVer;
    mDevMcuSlaveVer = o.mDevMcuSlaveVer;
    CopyArray(mDevFlashVer, o.mDevFlashVer);
    mInputSource = o.mInputSource;
    mMainVolume = o.mMainVolume;
    mAccDelay = o.mAccDelay;
    mSubVolume = o.mSubVolume;
    mSceneNo = o.mSceneNo;
    mMainMute = o.mMainMute;
    mAmpOn = o.mAmpOn;
    mRemOut1On = o.mRemOut1On;
    mRemOut2On = o.mRemOut2On;
    mSpk2Ohm = o.mSpk2Ohm;
    mSpk2Ohm13 = o.mSpk2Ohm13;
    mSpk2Ohm21 = o.mSpk2Ohm21;
    mNoiseGateOn = o.mNoiseGateOn;
    mNoiseGateThreshold = o.mNoiseGateThreshold;
    mNoiseGateDrcGain = o.mNoiseGateDrcGain;
    mAutoEffectOn = o.mAutoEffectOn;
    mOutChannelCount = o.mOutChannelCount;
    CopyArray(mBridge, o.mBridge);
    CopyArray(mChannels, o.mChannels);
    mSoloChannel = o.mSoloChannel;
    CopyArray(mInputs, o.mInputs);
    CopyArray(mInputMixVolume, o.mInputMixVolume);
    CopyArray(mMixMatrix2, o.mMixMatrix2);
    CopyArray(mInMixPhase, o.mInMixPhase);
    CopyArray(mInDistort, o.mInDistort);
    CopyArray(mOutDistort, o.mOutDistort);
    CopyArray(mCsmViceSource, o.mCsmViceSource);
    CopyArray(mCsmViceCh, o.mCsmViceCh);
    CopyArray(mCsmViceGain, o.mCsmViceGain);
    CopyArray(mOutputs, o.mOutputs);
    CopyArray(mOutputsBk, o.mOutputsBk);
    CopyArray(mLinkPartner, o.mLinkPartner);
    CopyArray(mShowOutChEqualizer, o.mShowOutChEqualizer);
    mCurChannel = o.mCurChannel;
    mLinkMode = o.mLinkMode;
    mLockMode = o.mLockMode;
    CopyArray(mLinkGroup, o.mLinkGroup);
    CopyArray(mDelayLinkGroup, o.mDelayLinkGroup);
    CopyArray(mMonitorMap, o.mMonitorMap);
    mInputThreshold = o.mInputThreshold;
    mPowerOffDelay = o.mPowerOffDelay;
    mKtvHowling = o.mKtvHowling;
    mKtvMicVol = o.mKtvMicVol;
    mKtvMusicVol = o.mKtvMusicVol;
    mKtvVoiceChanger = o.mKtvVoiceChanger;
    mKtvEchoLevel = o.mKtvEchoLevel;
    mKtvEchoDelay = o.mKtvEchoDelay;
    mKtvReverbLevel = o.mKtvReverbLevel;
    mKtvReverbTime = o.mKtvReverbTime;
    mKtvBassGain = o.mKtvBassGain;
    mKtvTrebleGain = o.mKtvTrebleGain;
    CopyArray(mCompBypass, o.mCompBypass);
    CopyArray(mCompThreshold, o.mCompThreshold);
    CopyArray(mCompRatio, o.mCompRatio);
    CopyArray(mCompAttack, o.mCompAttack);
    CopyArray(mCompRelease, o.mCompRelease);
    CopyArray(mCompKnee, o.mCompKnee);
    // Each profile gets its own tables. Assignment frees the previous ones, so a raw pointer taken
    // from a table before it is no longer valid.
    mBandCounts = CloneTable(o.mBandCounts, kEqOutputs);
    CopyArray(mEqBands, o.mEqBands);
    mFactoryCustomEqFreqs = CloneTable(o.mFactoryCustomEqFreqs, kCustomEqBands);
    mFactoryCustomEqGains = CloneTable(o.mFactoryCustomEqGains, kCustomEqBands);
}

// The count is stored before Reset, as in the constructor. The routing and speaker loops below do
// not look at it; they go by OutCount().
void Profile::SetChannelCount(bool six) {
    mOutChannelCount = six ? 6 : 8;
    Reset();
}

// ---- channel and mixer operations ---------------------------------------------------

std::int32_t Profile::BandCount(std::int32_t output) const {
    // Tested before the range check, so on this model even an output number outside the arrays
    // reports 11.
    if (CurModelCfg().mSwModelID == kElevenBandSwModel) return 11;
    if (output < 0 || output >= kProfileChannels) return 0;
    // The stored size is returned unclamped; CopyOutConfig limits its own reading of it to
    // kEqBandsPerOutput before indexing a band row.
    return mChannels[output].eqSize;
}

// Returns a pointer into this profile's own storage, or null when the number is outside the
// outputs and monitor channels in use. Assigning another profile overwrites the bands in place, so
// the pointer then shows the new values.
EqBand* Profile::ChannelBands(std::int32_t output) {
    if (output < 0 || output >= OutAndMonitorCount()) return nullptr;
    return mEqBands[output];
}

const EqBand* Profile::ChannelBands(std::int32_t output) const {
    // The cast lets both overloads share one range check; the non-const one modifies nothing.
    return const_cast<Profile*>(this)->ChannelBands(output);
}

// An unknown source has 0 inputs, so a loop over its inputs simply does not run.
std::int32_t Profile::SourceInputCount(std::int32_t source) const {
    const ModelCfg& m = CurModelCfg();
    switch (source) {
    case SOURCE_OPTICAL: return m.mOPT_INPUT_CHANNEL_NUMBER;
    case SOURCE_COAXIAL: return m.mCOAX_INPUT_CHANNEL_NUMBER;
    case SOURCE_BLUETOOTH: return m.mBT_INPUT_CHANNEL_NUMBER;
    case SOURCE_AUX: return m.mAUX_INPUT_CHANNEL_NUMBER;
    case SOURCE_LOW_LEVEL: return m.mLOW_INPUT_CHANNEL_NUMBER;
    case SOURCE_HIGH_LEVEL: return m.mHI_INPUT_CHANNEL_NUMBER;
    case SOURCE_DMP: return m.mDMP_INPUT_CHANNEL_NUMBER;
    case SOURCE_UDP: return m.mUDP_INPUT_CHANNEL_NUMBER;
    case SOURCE_SCP: return m.mSCP_INPUT_CHANNEL_NUMBER;
    case SOURCE_A2B: return m.mA2B_INPUT_CHANNEL_NUMBER;
    default: return 0;
    }
}

// True when both outputs lie on the same side of the model's stage boundary. With a boundary of 4,
// outputs 4 and 7 match but 3 and 4 do not; with 0, all non-negative outputs match.
bool Profile::SameLinkStage(std::int32_t a, std::int32_t b) const {
    const std::int32_t stage = CurModelCfg().mOUT_LINK_STAGE1_NUM;
    return (a < stage) == (b < stage);
}

// A null list counts as empty, and so does n of 0 or less. Otherwise n may not exceed the list's
// length.
bool ValueInList(std::int32_t value, const std::int32_t* list, std::int32_t n) {
    if (!list) return false;
    for (std::int32_t i = 0; i < n; ++i)
        if (list[i] == value) return true;
    return false;
}

void Profile::ClearMixConfig(std::int32_t output) {
    DebugLog(L"clear mix config of %d\n", output);
    if (output < 0 || output >= kProfileChannels) return;
    // Only the mixer inputs the model uses are cleared; entries beyond them keep their values.
    const std::int32_t inputs = MixInputCount();
    for (int s = 0; s < kInputSources; ++s) {
        // This is a bit mask with one bit per input, so 0 disconnects them all. mMonitorMap is
        // derived from these masks but not updated here; it changes when mix2monitorChIdxs runs.
        mInputs[s][output] = 0;
        for (int i = 0; i < inputs; ++i) {
            mInputMixVolume[s][i][output] = 0;
            mMixMatrix2[s][i][output] = 0;
        }
    }
}

void Profile::CopyMixConfig(std::int32_t from, std::int32_t to) {
    DebugLog(L"copy mix config from %d to %d\n", from, to);
    if (from < 0 || from >= kProfileChannels || to < 0 || to >= kProfileChannels) return;
    const std::int32_t inputs = MixInputCount();
    for (int s = 0; s < kInputSources; ++s) {
        // Copies the routing for every source, not just the selected one. As with clearing,
        // mMonitorMap keeps its old entries until it is rebuilt.
        mInputs[s][to] = mInputs[s][from];
        for (int i = 0; i < inputs; ++i) {
            mInputMixVolume[s][i][to] = mInputMixVolume[s][i][from];
            mMixMatrix2[s][i][to] = mMixMatrix2[s][i][from];
        }
    }
}

void Profile::CopyOutConfig(std::int32_t from, std::int32_t to, bool copyDelay) {
    DebugLog(L"copy out config from %d to %d\n", from, to);
    if (!ValidOutput(from) || !ValidOutput(to)) return;
    // eqSize comes from the device or a file; never walk past the 31-band row.
    const std::int32_t bands = std::clamp(mChannels[to].eqSize, 0, kEqBandsPerOutput);
    // The target's band count decides how many bands are copied, and eqSize itself is not changed.
    // Bands of the target beyond that count stay as they were.
    for (std::int32_t b = 0; b < bands; ++b) mEqBands[to][b] = mEqBands[from][b];

    const Crossover& src = mChannels[from].crossover;
    Crossover& dst = mChannels[to].crossover;
    // Going through the setters checks the source's values again: a type out of range becomes 1, a
    // frequency is brought within the current model's limits, and each bypass flag follows from
    // its slope.
    dst.SetHpType(src.HpType());
    dst.SetLpType(src.LpType());
    dst.SetHpFs(src.HpFs());
    dst.SetLpFs(src.LpFs());
    dst.SetHpSlope(src.HpSlope());
    dst.SetLpSlope(src.LpSlope());

    mChannels[to].bypass = mChannels[from].bypass;
    const ModelCfg& m = CurModelCfg();
    // On a model that links with a delta, the target keeps its own delay or gain, so an offset
    // between two linked channels survives the copy. copyDelay governs the delay only.
    if (copyDelay && !m.mLINK_CH_DELAY_WITH_DELTA) mChannels[to].delay = mChannels[from].delay;
    if (!m.mLINK_CH_VOL_WITH_DELTA) mChannels[to].gain = mChannels[from].gain;
}

// ---- monitor map --------------------------------------------------------------------

std::int32_t Profile::MixInputIndex(std::int32_t input) const {
    const ModelCfg& m = CurModelCfg();
    const std::int32_t first = m.mFIRST_IN_CH_RUN_ON_DSP2;
    if (first < 1 || input < first || input >= m.mMAX_INPUT_CHANNEL_NUMBER) return -1;
    // Inputs from `first` on are numbered directly after the outputs. With first = 8 and 10
    // outputs, input 8 gives 10 and input 9 gives 11. A model with first below 1 has no such
    // inputs and gets -1.
    return input + m.mOUT_CHANNEL_NUMBER - first;
}

void Profile::mix2monitorChIdx(std::int32_t source, std::int32_t input, std::int32_t output) {
    DebugLog(L"%s %d\n", L"Profile::mix2monitorChIdx", 82);
    const ModelCfg& m = CurModelCfg();
    const std::int32_t first = m.mFIRST_IN_CH_RUN_ON_DSP2;
    if (first < 1 || input < first || input >= m.mMAX_INPUT_CHANNEL_NUMBER || input - first >= kMonitorSlots)
        return;
    if (!ValidSource(source) || !ValidOutput(output)) return;
    std::int32_t* row = mMonitorMap[source][input - first];
    // A slot feeds at most one output. Clearing the row first means that a second call for the
    // same input moves it to the new output instead of adding one.
    std::fill(row, row + kEqOutputs, -1);
    const std::int32_t index = MixInputIndex(input);
    row[output] = index;
    DebugLog(L"=======================> source:%d in_ch:%d out_ch:%d with %d\n", source, input, output, index);
}

void Profile::mix2monitorChIdxs() {
    DebugLog(L"%s %d\n", L"Profile::mix2monitorChIdxs", 59);
    const ModelCfg& m = CurModelCfg();
    const std::int32_t first = m.mFIRST_IN_CH_RUN_ON_DSP2;
    if (first < 1) return;
    // Wipes the rows of every source although only two are refilled below, so entries made by
    // mix2monitorChIdx for other sources are lost.
    for (auto& source : mMonitorMap)
        for (auto& slot : source) std::fill(std::begin(slot), std::end(slot), -1);
    const std::int32_t outputs = OutCount();
    // The end is limited by both the model's inputs and the slots in the map, since input - first
    // is the slot index.
    const std::int32_t lastInput = std::min(m.mMAX_INPUT_CHANNEL_NUMBER, first + kMonitorSlots);
    for (std::int32_t source : {SOURCE_LOW_LEVEL, SOURCE_HIGH_LEVEL}) {
        for (std::int32_t input = first; input < lastInput; ++input) {
            // Masks are int32: an input past bit 31 can route nowhere.
            if (input >= 32) break;
            for (std::int32_t out = 0; out < outputs; ++out) {
                // The unsigned cast and 1u keep the test well defined up to bit 31. A mask of
                // 0x300 contains inputs 8 and 9.
                if (!(static_cast<std::uint32_t>(mInputs[source][out]) & (1u << input))) continue;
                const std::int32_t index = MixInputIndex(input);
                mMonitorMap[source][input - first][out] = index;
                DebugLog(L"=======================> source:%d in_ch:%d out_ch:%d with %d\n", source, input, out,
                         index);
                // The lowest output carrying the input wins, which keeps one entry per row: an
                // input routed to outputs 2 and 5 is recorded under 2 only.
                break;
            }
        }
    }
}

// Takes a slot, not an input number: slot 0 is the first input counted from
// mFIRST_IN_CH_RUN_ON_DSP2. The answer is for the selected source, and -1 means either no mapping
// or an argument out of range.
std::int32_t Profile::GetMonitorMappedChannel(std::int32_t slot, std::int32_t output) const {
    const ModelCfg& m = CurModelCfg();
    if (m.mFIRST_IN_CH_RUN_ON_DSP2 < 1) return -1;
    if (slot < 0 || slot >= m.mOUT_CHANNEL_MONITOR_NUMBER || slot >= kMonitorSlots) return -1;
    if (output < 0 || output >= OutCount()) return -1;
    if (!ValidSource(mInputSource)) return -1;
    return mMonitorMap[mInputSource][slot][output];
}

// ---- speaker types ------------------------------------------------------------------

bool Profile::IsSpeakerTypeUsed(std::int32_t type) const {
    // A type still stored for an output the model does not have is not counted as used.
    const std::int32_t outputs = OutCount();
    for (std::int32_t o = 0; o < outputs; ++o)
        if (mOutputs[o] == type) return true;
    return false;
}

// A type is refused when another output on the same side already holds one whose band mask shares
// a bit with it. Models without the limit accept everything.
bool Profile::CanAssignSpeakerType(std::int32_t type, std::int32_t output) const {
    const ModelCfg& m = CurModelCfg();
    if (m.mNO_LIMIT_OUTPUT_TYPE_SELECTABLE) return true;
    const bool extended = m.mUSE_BREVIK_OUTPUT_TYPE;
    if (extended && (type == 27 || type == 28)) return true;

    int side = -1;
    // Each branch relies on the ones before it having failed, so their order matters: 7 to 12 is
    // front right, 13 to 15 rear left, 16 to 18 rear right. Types 25 and 26 join the rear sides
    // only on extended models.
    if (type >= 0 && type <= 6) side = SIDE_FRONT_LEFT;
    else if (type >= 0 && type <= 12) side = SIDE_FRONT_RIGHT;
    else if ((type >= 0 && type <= 15) || (extended && type == 25)) side = SIDE_REAR_LEFT;
    else if ((type >= 0 && type <= 18) || (extended && type == 26)) side = SIDE_REAR_RIGHT;
    else if (type >= 0 && type <= 21) side = SIDE_CENTER;
    else if (type >= 0 && type <= 24) side = SIDE_SUBWOOFER;
    // Types that belong to no side, negative ones included, are not restricted.
    if (side < 0) return true;

    const SpeakerSideGroup& list = gSpeakerSideGroups[side];
    const std::int32_t mask = SpeakerTypeBandMask(type);
    const std::int32_t outputs = OutCount();
    for (std::int32_t o = 0; o < outputs; ++o) {
        // The output being assigned is left out, so its present type cannot block the new one.
        if (o == output) continue;
        if (!ValueInList(mOutputs[o], list.types, list.count)) continue;
        // Masks 3 and 6 share bit 1 and conflict; 1 and 6 share none and can coexist.
        if (SpeakerTypeBandMask(mOutputs[o]) & mask) return false;
    }
    return true;
}

// Looks for two outputs that hold partner types and sit in the same half. Outputs 0 and 1 qualify,
// while 5 and 6 lie on either side of kPairHalf and do not.
bool Profile::HasPairedOutputs() const {
    const std::int32_t outputs = OutCount();
    for (std::int32_t i = 0; i < outputs; ++i) {
        const std::int32_t partner = SpeakerTypePartner(mOutputs[i]);
        if (partner < 0) continue;
        for (std::int32_t j = 0; j < outputs; ++j) {
            if (j == i || mOutputs[j] != partner) continue;
            if ((i < kPairHalf) == (j < kPairHalf)) return true;
            break;  // only the first output holding the partner counts
        }
    }
    return false;
}

// ---- custom-band reference and curve buffers ----------------------------------------

void Profile::SetCustomBandRef(std::int32_t output) {
    // Stores an output number, not a pointer, and turns an invalid one into -1, for which
    // CustomBands returns null.
    mCustomBandRef.output = ValidOutput(output) ? output : -1;
}

EqBand* Profile::CustomBands() {
    if (!ValidOutput(mCustomBandRef.output)) return nullptr;
    // Worked out on each call from this profile's own bands, so the result never points into a
    // profile it was copied from.
    return &mEqBands[mCustomBandRef.output][kCustomEqFirstBand];
}

CurveWork& Profile::Curves() {
    // Created on first use, so a profile whose curves are never asked for does not carry the
    // buffers. Assignment leaves them alone, and a returned reference stays valid for the life of
    // the profile.
    if (!mCurveWork) mCurveWork = std::make_unique<CurveWork>();
    return *mCurveWork;
}
