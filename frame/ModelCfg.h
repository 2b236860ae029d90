#pragma once
// The built-in model configuration table. One record per device model this program
// serves; the record at modelIndex is the current model, read wherever a count, limit or
// switch depends on the model. The records never change at run time, only the index does.
#include <atomic>
#include <cstdint>
#include <span>

#include "platform/Post.h"

// Field order, spelling and types are part of the table's initialiser layout: keep them.
// text[n] fields are NUL-terminated ASCII, char16_t[n] fields NUL-terminated UTF-16.
struct ModelCfg {
    // Identity, names and skin
    std::int32_t mFwModelID;
    std::int32_t mSwModelID;
    bool mCheckID;
    char mModelName[32];
    char mShowName[32];
    char16_t mProgramTitle[64];
    char16_t mSkinPath[128];
    char16_t mSkinZipIDR[128];
    char mAppIcon[64];

    // Firmware files
    char16_t mMCU_FILE[128];
    char16_t mFLASH_FILE[128];
    std::int32_t mINNER_FW_MAIN_VER;
    std::int32_t mINNER_FW_SLAVE_VER;

    // Channel counts
    std::int32_t mOUT_CHANNEL_NUMBER;
    std::int32_t mOUT_LINK_NUMBER;
    std::int32_t mOPT_INPUT_CHANNEL_NUMBER;
    std::int32_t mCOAX_INPUT_CHANNEL_NUMBER;
    std::int32_t mBT_INPUT_CHANNEL_NUMBER;
    std::int32_t mAUX_INPUT_CHANNEL_NUMBER;
    std::int32_t mLOW_INPUT_CHANNEL_NUMBER;
    std::int32_t mHI_INPUT_CHANNEL_NUMBER;
    std::int32_t mDMP_INPUT_CHANNEL_NUMBER;
    std::int32_t mUDP_INPUT_CHANNEL_NUMBER;
    std::int32_t mSCP_INPUT_CHANNEL_NUMBER;
    std::int32_t mA2B_INPUT_CHANNEL_NUMBER;
    std::int32_t mMAX_INPUT_CHANNEL_NUMBER;
    std::int32_t mAUTO_CAL_CHANNEL_NUM;
    std::int32_t mOUT_CHANNEL_MONITOR_NUMBER;

    // Feature switches
    bool mENABLE_INPUT_MIXER;
    bool mENABLE_MIXER_BUTTON;
    bool mENABLE_CROSS_SOURCE_MIX;
    bool mENABLE_AUTO_CALIBRATION;
    bool mENABLE_NOISE_THRESHOLD;
    bool mENABLE_POWEROFF_DELAY;
    bool mENABLE_DETECT_SUBWOOFER;
    bool mENABLE_DEFAULT_ENG;
    bool mFORCE_LANGUAGE_ENG;
    bool mENABLE_RUSSIA;
    bool mENABLE_DEUTSCH;
    bool mENABLE_BODER;
    bool mENABLE_SOURCE_TICK;
    bool mENABLE_KTV;
    bool mENABLE_COMPRESSOR;
    bool mENABLE_COMPRESSOR2;
    bool mENABLE_COMPRESSOR_ON;
    bool mENABLE_AUTO_ON;
    bool mENABLE_CS_AUTO;
    bool mENABLE_CUSTOM_EQ;
    bool mENABLE_NOISE_SWITCH;
    bool mENABLE_FORCE_UPDATE;
    bool mENABLE_AUTO_RETURN;
    bool mUPDATE_FLASH_FIRST;
    bool mOnly12dBxPassFilter;

    // Advanced features
    bool mHAS_LINK_GROUP;
    bool mHAS_LINK_SEL_CH_BUTTON;
    bool mHAS_DELAY_LINK_BUTTON;
    bool mSHOW_PHASE;
    bool mNO_BRIDGE_PHASE;
    bool mSET_OUTPUT_TYPE_NULL_WHEN_UNBRIDGE;
    bool mSET_PHASE_0_WHEN_UNBRIDGE;
    bool mCLEAR_MIXER_WHEN_UNBRIDGE;
    bool mRESET_OUTPUT_DISABLE_BRIDGE;
    bool mDEFAULT_IS_EMPTIED;
    bool mSUPPORT_USB_DEVICE_OPTION;
    bool mSUPPORT_FLOAT_TRIM;
    bool mSUPPORT_AUX_CROSS_SOURCE_MIXER;
    bool mENABLE_FREQ_ADJUST_SMALL;
    bool mENABLE_IRC_TARGET_CURVE;
    bool mENABLE_FACTORY_TEST;
    bool mENABLE_DETECT_SUBWOOFER_ONLY;
    bool mENABLE_3POINT_SPK_IRC;
    bool mENABLE_TARGET_EQ;
    bool mENABLE_SPLIT_CROSS_SOURCE_MIX;
    std::int32_t mSPLIT_CROSS_SOURCE_MIX_CH;
    bool mMXIER_CMD_FORMAT_CS47048;
    bool mFORCE_SPLIT_CROSS_SOURCE_MIX_SAME_SOURCE;
    std::int32_t mFIRST_IN_CH_RUN_ON_DSP2;
    std::int32_t mMIXER_HI_LEVEL_LIMIT_CH_NUM;
    bool mMIXER_SUPPORT_CHANNEL_NAME_AREA_DIFF;
    bool mSUPPORT_HI_LEVEL_CROSS_SOURCE_MIXER;
    bool mENABLE_VERTICAL_SLIDER;
    bool mNO_LIMIT_OUTPUT_TYPE_SELECTABLE;

    // Special configuration
    std::int32_t mEQ_BANDS_COUNT_TYPE;
    bool mVOLUME_MAP;
    std::int32_t mCOMPANY_URL;
    bool mEQ_TEXT_LINE_GRAY_CURVE_BLUE;
    std::uint32_t mCRUVE_FORCE_COLOR;
    bool mUSE_FULL_PASS_FILTER_NAME;
    std::int32_t mJIELI_PLATFORM;
    std::int32_t mHAS_MAIN_DLG_VERSION;
    std::int32_t mHIDE_FORCE_UPDATE_BOX;
    std::int32_t mEQ_FREQ_MIN;
    std::int32_t mOUTPUT_EQ_NUMBER;
    bool mEQ_4BANDS_NOT_AJUST;
    bool mUSE_BREVIK_OUTPUT_TYPE;
    bool mOUTPUT_VISIBLE;

    // Mixer configuration
    bool mUSE_LESS_PERCENT_FOR_WOOFER;
    std::int32_t mLESS_PERCENT;
    std::int32_t mWOOFER_OFFSET;
    bool mSUPPORT_LOW_LEVEL_CROSS_SOURCE_MIXER;
    bool mMIXER_NO_EXTRA_COLUMN;
    std::int32_t mMIXER_CH_WIDTH;
    std::int32_t mMIXER_CH_HEIGHT;
    std::int32_t mMIXER_MAX_INPUT_CH;
    std::int32_t mMIXER_MAX_OUTPUT_CH;
    std::int32_t mMIX_MAX_SHOW_INPUT_CHANNEL_NUMBER;
    std::int32_t mMIX_MAX_SHOW_OUTPUT_CHANNEL_NUMBER;

    // Link configuration
    bool mLINK_SUB_CH_VOL;
    bool mLINK_LR_CH_VOL;
    bool mSELECT_LINK_CHANNEL;
    bool mLOCK_HIDE;
    bool mLINK_LR_CH_DELAY;
    bool mLINK_SEL_CH_DELAY;
    bool mLINK_CH_VOL_WITH_DELTA;
    bool mLINK_CH_DELAY_WITH_DELTA;
    bool mLINK_SELECTED_CH_EQ_WITH_DELTA;
    bool mONLY_COPY_SELECTED_EQ_POINT_WHEN_LINK;
    bool mDEFAULT_LINK_PHASE;
    bool mDEFAULT_LINK_MUTE;
    std::int32_t mOUT_LINK_STAGE1_NUM;

    // Volume configuration
    bool mVOLUME_SHOW_NO_DB;
    bool mVOLUME_SHOW_NO_OFF;
    std::int32_t mMAIN_VOLUME_SLIDER_MAX;
    std::int32_t mMAIN_VOLUME_SLIDER_MIN;
    std::int32_t mMAIN_VOLUME_SLIDER_DEFAULT;
    std::int32_t mMAIN_VOLUME_VALUE_DIFF_TO_UI;
    std::int32_t mMAIN_VOLUME_MAX;
    std::int32_t mMAIN_VOLUME_MIN;

    // Delay configuration
    float mMAX_DELAY_MS;
    float mMAX_DELAY_CM;
    float mMAX_DELAY_INCH;
    bool mFLOAT_DELAY;

    // EQ configuration
    std::int32_t mEQ_FACTOR_PRECISION;
    float mEQ_FACTOR_MAX;
    float mEQ_FACTOR_MIN;
    float mEQ_FACTOR_STEP;

    // Other configuration
    std::int32_t mChVolumeStep;
    float mChVolumeEditDiff;
    bool mAlignTrimTo5;
    bool mMixerVol_ShowdB;
    std::int32_t mMixerVol_Max;
    std::int32_t mMixerVol_Min;
    bool mSEND_TOGETHER;
    bool mNO_MUTE_ON_MAIN_VOL;
    bool mNOISE_GATE_HAS_TWO_LAYER;
    bool mUNENABLE_INPUT_ZH;
    bool mNO_OFF_FOR_ACC;
    bool mPemrix_UI;
    bool mNO_FW_NEWER_DIALOG;
    std::int32_t mMIN_NOISE_THRESHOLD;
    std::int32_t mCROSS_SOURCE_MIX_MAX_GAIN;
    std::int32_t mDEFAULT_MAIN_VOLUME;

    // Colours
    std::uint32_t mDISCONNECT_BUTTON_COLOR;
    bool mTitleBarSButtonNeedChangeColor;

    // Fonts and pictures
    bool mNEED_NIMBUS_FONT;
    bool mNEED_PER_CH_EQ_PIC;
    bool mNEED_PER_CH_SPK_PIC;

    // Window
    std::int32_t mDEFAULT_WINDOW_WIDTH;
    std::int32_t mDEFAULT_WINDOW_HEIGHT;

    // EQ bands per output, and the tail
    std::int32_t mOUT_CH_EQ_BANDS[32];
    char16_t mAlignStr[64];
};

// Records in the built-in table; the bound of findModel and changeModel.
constexpr std::int32_t kModelCfgCount = 1;
extern const ModelCfg gModelCfg[kModelCfgCount];

// Index of the current record in the active table; written only by changeModel.
extern std::atomic<std::int32_t> modelIndex;
// Set by changeModel when the user interface must be built again for a new skin;
// cleared by the build loop after the main window's message loop has ended.
extern std::atomic<bool> gNeedReload;

// The table in force: gModelCfg unless a test installed another.
std::span<const ModelCfg> ModelTable();
// The current record: ModelTable()[modelIndex].
const ModelCfg& CurModelCfg();

// Index of the first record whose mFwModelID is `fwModelId`, or -1. Logs each probe.
std::int32_t findModel(std::int32_t fwModelId);
// Switches the current model. Returns true when the new record has another skin folder:
// then modelIndex is stored, gNeedReload set and WM_CLOSE (wParam 1) posted to `mainWnd`,
// in that order, so the build loop that wakes on the close sees both.
// Returns false for an index out of range, the current index, or the same skin folder.
bool changeModel(std::int32_t index, platform::WindowHandle mainWnd);
// Same, posting to the main window handle registered with SetMainWindowHandle.
bool changeModel(std::int32_t index);
// Per-model hook the build loop calls before each build of the main window.
void onLoadModel();

// The main window registers its handle here; 0 when there is none.
void SetMainWindowHandle(platform::WindowHandle wnd);
platform::WindowHandle MainWindowHandle();


// Test hook: makes `table` the active table (not copied; must outlive its use) and resets
// modelIndex to 0 and gNeedReload to false. An empty span restores gModelCfg.
void SetModelTableForTest(std::span<const ModelCfg> table);
