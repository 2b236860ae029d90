#include "frame/ModelCfg.h"

#include <cstring>
#include <string_view>

#include "frame/DebugLog.h"

constexpr ModelCfg gModelCfg[kModelCfgCount] = {{
    // Identity, names and skin
    95,  // mFwModelID
    161,  // mSwModelID
    true,  // mCheckID
    "Vantrel",  // mModelName
    "Vantrel",  // mShowName
    u"DSP audio",  // mProgramTitle
    u"skin\\KorvelPralin_skin2_Vantrel\\",  // mSkinPath
    u"IDR_Vantrel",  // mSkinZipIDR
    "Res\\Sorvane.ico",  // mAppIcon
    // Firmware files
    u"Vantrel_MCU_UPG.bin",  // mMCU_FILE
    u"Vantrel_FLASH_UPG.bin",  // mFLASH_FILE
    1,  // mINNER_FW_MAIN_VER
    29,  // mINNER_FW_SLAVE_VER
    // Channel counts
    16,  // mOUT_CHANNEL_NUMBER
    16,  // mOUT_LINK_NUMBER
    2,  // mOPT_INPUT_CHANNEL_NUMBER
    0,  // mCOAX_INPUT_CHANNEL_NUMBER
    2,  // mBT_INPUT_CHANNEL_NUMBER
    0,  // mAUX_INPUT_CHANNEL_NUMBER
    8,  // mLOW_INPUT_CHANNEL_NUMBER
    12,  // mHI_INPUT_CHANNEL_NUMBER
    2,  // mDMP_INPUT_CHANNEL_NUMBER
    0,  // mUDP_INPUT_CHANNEL_NUMBER
    0,  // mSCP_INPUT_CHANNEL_NUMBER
    0,  // mA2B_INPUT_CHANNEL_NUMBER
    12,  // mMAX_INPUT_CHANNEL_NUMBER
    16,  // mAUTO_CAL_CHANNEL_NUM
    0,  // mOUT_CHANNEL_MONITOR_NUMBER
    // Feature switches
    true,  // mENABLE_INPUT_MIXER
    false,  // mENABLE_MIXER_BUTTON
    false,  // mENABLE_CROSS_SOURCE_MIX
    false,  // mENABLE_AUTO_CALIBRATION
    true,  // mENABLE_NOISE_THRESHOLD
    false,  // mENABLE_POWEROFF_DELAY
    false,  // mENABLE_DETECT_SUBWOOFER
    true,  // mENABLE_DEFAULT_ENG
    false,  // mFORCE_LANGUAGE_ENG
    true,  // mENABLE_RUSSIA
    false,  // mENABLE_DEUTSCH
    false,  // mENABLE_BODER
    false,  // mENABLE_SOURCE_TICK
    false,  // mENABLE_KTV
    false,  // mENABLE_COMPRESSOR
    false,  // mENABLE_COMPRESSOR2
    false,  // mENABLE_COMPRESSOR_ON
    false,  // mENABLE_AUTO_ON
    false,  // mENABLE_CS_AUTO
    false,  // mENABLE_CUSTOM_EQ
    false,  // mENABLE_NOISE_SWITCH
    true,  // mENABLE_FORCE_UPDATE
    false,  // mENABLE_AUTO_RETURN
    true,  // mUPDATE_FLASH_FIRST
    false,  // mOnly12dBxPassFilter
    // Advanced features
    false,  // mHAS_LINK_GROUP
    true,  // mHAS_LINK_SEL_CH_BUTTON
    false,  // mHAS_DELAY_LINK_BUTTON
    false,  // mSHOW_PHASE
    false,  // mNO_BRIDGE_PHASE
    true,  // mSET_OUTPUT_TYPE_NULL_WHEN_UNBRIDGE
    true,  // mSET_PHASE_0_WHEN_UNBRIDGE
    true,  // mCLEAR_MIXER_WHEN_UNBRIDGE
    true,  // mRESET_OUTPUT_DISABLE_BRIDGE
    false,  // mDEFAULT_IS_EMPTIED
    false,  // mSUPPORT_USB_DEVICE_OPTION
    false,  // mSUPPORT_FLOAT_TRIM
    true,  // mSUPPORT_AUX_CROSS_SOURCE_MIXER
    false,  // mENABLE_FREQ_ADJUST_SMALL
    false,  // mENABLE_IRC_TARGET_CURVE
    false,  // mENABLE_FACTORY_TEST
    false,  // mENABLE_DETECT_SUBWOOFER_ONLY
    false,  // mENABLE_3POINT_SPK_IRC
    false,  // mENABLE_TARGET_EQ
    true,  // mENABLE_SPLIT_CROSS_SOURCE_MIX
    2,  // mSPLIT_CROSS_SOURCE_MIX_CH
    true,  // mMXIER_CMD_FORMAT_CS47048
    true,  // mFORCE_SPLIT_CROSS_SOURCE_MIX_SAME_SOURCE
    0,  // mFIRST_IN_CH_RUN_ON_DSP2
    10,  // mMIXER_HI_LEVEL_LIMIT_CH_NUM
    true,  // mMIXER_SUPPORT_CHANNEL_NAME_AREA_DIFF
    true,  // mSUPPORT_HI_LEVEL_CROSS_SOURCE_MIXER
    false,  // mENABLE_VERTICAL_SLIDER
    true,  // mNO_LIMIT_OUTPUT_TYPE_SELECTABLE
    // Special configuration
    5,  // mEQ_BANDS_COUNT_TYPE
    false,  // mVOLUME_MAP
    0,  // mCOMPANY_URL
    false,  // mEQ_TEXT_LINE_GRAY_CURVE_BLUE
    0u,  // mCRUVE_FORCE_COLOR
    false,  // mUSE_FULL_PASS_FILTER_NAME
    0,  // mJIELI_PLATFORM
    0,  // mHAS_MAIN_DLG_VERSION
    0,  // mHIDE_FORCE_UPDATE_BOX
    20,  // mEQ_FREQ_MIN
    31,  // mOUTPUT_EQ_NUMBER
    false,  // mEQ_4BANDS_NOT_AJUST
    true,  // mUSE_BREVIK_OUTPUT_TYPE
    true,  // mOUTPUT_VISIBLE
    // Mixer configuration
    false,  // mUSE_LESS_PERCENT_FOR_WOOFER
    100,  // mLESS_PERCENT
    4,  // mWOOFER_OFFSET
    true,  // mSUPPORT_LOW_LEVEL_CROSS_SOURCE_MIXER
    false,  // mMIXER_NO_EXTRA_COLUMN
    60,  // mMIXER_CH_WIDTH
    44,  // mMIXER_CH_HEIGHT
    12,  // mMIXER_MAX_INPUT_CH
    16,  // mMIXER_MAX_OUTPUT_CH
    12,  // mMIX_MAX_SHOW_INPUT_CHANNEL_NUMBER
    16,  // mMIX_MAX_SHOW_OUTPUT_CHANNEL_NUMBER
    // Link configuration
    false,  // mLINK_SUB_CH_VOL
    true,  // mLINK_LR_CH_VOL
    false,  // mSELECT_LINK_CHANNEL
    false,  // mLOCK_HIDE
    true,  // mLINK_LR_CH_DELAY
    true,  // mLINK_SEL_CH_DELAY
    true,  // mLINK_CH_VOL_WITH_DELTA
    true,  // mLINK_CH_DELAY_WITH_DELTA
    false,  // mLINK_SELECTED_CH_EQ_WITH_DELTA
    true,  // mONLY_COPY_SELECTED_EQ_POINT_WHEN_LINK
    false,  // mDEFAULT_LINK_PHASE
    false,  // mDEFAULT_LINK_MUTE
    12,  // mOUT_LINK_STAGE1_NUM
    // Volume configuration
    false,  // mVOLUME_SHOW_NO_DB
    false,  // mVOLUME_SHOW_NO_OFF
    6,  // mMAIN_VOLUME_SLIDER_MAX
    -60,  // mMAIN_VOLUME_SLIDER_MIN
    0,  // mMAIN_VOLUME_SLIDER_DEFAULT
    0,  // mMAIN_VOLUME_VALUE_DIFF_TO_UI
    6,  // mMAIN_VOLUME_MAX
    -60,  // mMAIN_VOLUME_MIN
    // Delay configuration
    15.0f,  // mMAX_DELAY_MS
    519.0f,  // mMAX_DELAY_CM
    204.0f,  // mMAX_DELAY_INCH
    false,  // mFLOAT_DELAY
    // EQ configuration
    2,  // mEQ_FACTOR_PRECISION
    9.0f,  // mEQ_FACTOR_MAX
    0.5f,  // mEQ_FACTOR_MIN
    0.05f,  // mEQ_FACTOR_STEP
    // Other configuration
    10,  // mChVolumeStep
    0.0f,  // mChVolumeEditDiff
    false,  // mAlignTrimTo5
    false,  // mMixerVol_ShowdB
    100,  // mMixerVol_Max
    0,  // mMixerVol_Min
    false,  // mSEND_TOGETHER
    false,  // mNO_MUTE_ON_MAIN_VOL
    false,  // mNOISE_GATE_HAS_TWO_LAYER
    false,  // mUNENABLE_INPUT_ZH
    true,  // mNO_OFF_FOR_ACC
    false,  // mPemrix_UI
    false,  // mNO_FW_NEWER_DIALOG
    -81,  // mMIN_NOISE_THRESHOLD
    6,  // mCROSS_SOURCE_MIX_MAX_GAIN
    0,  // mDEFAULT_MAIN_VOLUME
    // Colours
    0xFFFF0000,  // mDISCONNECT_BUTTON_COLOR
    true,  // mTitleBarSButtonNeedChangeColor
    // Fonts and pictures
    false,  // mNEED_NIMBUS_FONT
    false,  // mNEED_PER_CH_EQ_PIC
    false,  // mNEED_PER_CH_SPK_PIC
    // Window
    1536,  // mDEFAULT_WINDOW_WIDTH
    760,  // mDEFAULT_WINDOW_HEIGHT
    // EQ bands per output, and the tail
    {31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 11, 11, 11, 11, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31},  // mOUT_CH_EQ_BANDS
    u"end",  // mAlignStr
}};

// The bounds the fixed arrays of the profile record rely on.
consteval bool RecordFitsProfile(const ModelCfg& m) {
    if (m.mOUT_CHANNEL_NUMBER + m.mOUT_CHANNEL_MONITOR_NUMBER > 32) return false;
    if (m.mOUT_CHANNEL_MONITOR_NUMBER > 2) return false;
    const std::int32_t inputs[] = {m.mOPT_INPUT_CHANNEL_NUMBER, m.mCOAX_INPUT_CHANNEL_NUMBER,
        m.mBT_INPUT_CHANNEL_NUMBER, m.mAUX_INPUT_CHANNEL_NUMBER, m.mLOW_INPUT_CHANNEL_NUMBER,
        m.mHI_INPUT_CHANNEL_NUMBER, m.mDMP_INPUT_CHANNEL_NUMBER, m.mUDP_INPUT_CHANNEL_NUMBER,
        m.mSCP_INPUT_CHANNEL_NUMBER, m.mA2B_INPUT_CHANNEL_NUMBER, m.mMAX_INPUT_CHANNEL_NUMBER};
    for (std::int32_t n : inputs)
        if (n < 0 || n > 32) return false;
    if (m.mMIXER_MAX_INPUT_CH + m.mSPLIT_CROSS_SOURCE_MIX_CH > 32) return false;
    if (m.mOUTPUT_EQ_NUMBER > 31) return false;
    for (std::int32_t n : m.mOUT_CH_EQ_BANDS)
        if (n < 0 || n > 31) return false;
    return true;
}
static_assert(RecordFitsProfile(gModelCfg[0]));

std::atomic<std::int32_t> modelIndex{0};
std::atomic<bool> gNeedReload{false};

namespace {
constexpr std::uint32_t kWmClose = 0x0010;  // WM_CLOSE; wParam 1 marks a model change
std::atomic<const ModelCfg*> gTableData{gModelCfg};
std::atomic<std::size_t> gTableSize{kModelCfgCount};
std::atomic<platform::WindowHandle> gMainWnd{0};
}  // namespace

std::span<const ModelCfg> ModelTable() { return {gTableData.load(), gTableSize.load()}; }

const ModelCfg& CurModelCfg() { return ModelTable()[static_cast<std::size_t>(modelIndex.load())]; }

std::int32_t findModel(std::int32_t fwModelId) {
    auto table = ModelTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        DebugLog(L"gModelCfg[%d].MODEL_ID = %d\n", static_cast<int>(i), table[i].mFwModelID);
        if (table[i].mFwModelID == fwModelId) return static_cast<std::int32_t>(i);
    }
    return -1;
}

bool changeModel(std::int32_t index, platform::WindowHandle mainWnd) {
    auto table = ModelTable();
    if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return false;
    const std::int32_t current = modelIndex.load();
    if (index == current) return false;
    DebugLog(L"changeModel %d => %d\n", current, index);
    const std::u16string_view oldSkin = table[static_cast<std::size_t>(current)].mSkinPath;
    const std::u16string_view newSkin = table[static_cast<std::size_t>(index)].mSkinPath;
    if (oldSkin == newSkin) {
        modelIndex.store(index);
        return false;
    }
    DebugLog(L"PostMessage WM_CLOSE with 1\n");
    // The close can be handled on the user-interface thread the moment it is posted, and
    // the build loop then reads both values: store them first.
    modelIndex.store(index);
    gNeedReload.store(true);
    platform::PostMessageTo(mainWnd, kWmClose, 1);
    return true;
}

bool changeModel(std::int32_t index) { return changeModel(index, gMainWnd.load()); }

void onLoadModel() {}

void SetMainWindowHandle(platform::WindowHandle wnd) { gMainWnd.store(wnd); }
platform::WindowHandle MainWindowHandle() { return gMainWnd.load(); }

void SetModelTableForTest(std::span<const ModelCfg> table) {
    if (table.empty()) table = std::span<const ModelCfg>(gModelCfg, kModelCfgCount);
    gTableSize.store(0);
    gTableData.store(table.data());
    gTableSize.store(table.size());
    modelIndex.store(0);
    gNeedReload.store(false);
}
