#pragma once
// CMixerWnd: the input-to-output mixer of one source. Every cell (input row, output) has
// an enable option, a level slider and an edit; each input a phase option and a clip
// lamp; each output pair a bridge option; cross-source rows a feed selector and a gain.
// Every change goes to the live Profile and out as a queued command at once; closing
// with any code keeps it. The system close closes the dialog.
#include <optional>
#include <cstdint>
#include <string>

#include "dialogs/base/DialogFrame.h"

class DeviceLink;
class EqualizerManager;
class Profile;
namespace kit {
class Combo;
class Slider;
}

class CMixerWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "MixerWnd";
    static constexpr const char* kWindowName = "MixerWnd";
    static constexpr std::uintptr_t STATUS_READ_TIMER = 0x2001;
    static constexpr std::uint32_t kStatusReadMs = 1000;
    static constexpr int kMaxRows = 34;
    static constexpr int kMaxOuts = 34;

    CMixerWnd();
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_MIXER"; }

    // Before Create.
    void SetInputs(int source, EqualizerManager* em, DeviceLink* link, Profile* profile);

    // Source key of the language ("source_low" ...), "" outside 0..9.
    static const char* SourceKeyName(int source);
    static int PercentToRaw(int level);
    static int RawToPercent(int raw);
    int MapInputIndex(int row) const;
    bool IsMixEnabled(int row, int out) const;
    int MixVolume(int row, int out, bool enabled) const;
    int CellVolume(int row, int out) const;
    bool RowShown(int row) const;
    int InputCount() const { return mInputCount; }
    bool HasMixerSource() const { return mHasMixerSource; }

    // `keepFocus`: the change came from the enable option or from the edit losing the
    // focus, so the focus stays where the user put it.
    void OnVolChanged(int row, int out, int level, bool keepFocus);
    void OnEnableBtnClick(int row, int out);
    void OnVolSliderChanged(int row, int out);
    void OnVolEditChanged(int row, int out, int step, bool leaving = false);
    void OnVolEditUpDown(int row, int out, int step);
    // The level the cell's edit box asks for, plus step, within the cell's range; none without a box.
    std::optional<int> GetVol_uEdit(int row, int out, int step);
    void MoveEditFocus(int row, int out, bool right);
    void ClearMix();
    void OnBridge(int pair);
    void OnInputPhase(int row);
    void BlockSelect(int n);
    void SetCSMViceSourceCombox(int row);
    void SetCSMViceGainEdit(int row, int step, bool commit);
    bool SelectComboByTag(kit::Combo* combo, int source, int channel);
    void RefreshCell(int row, int out);
    void RefreshColumn(int out);
    void OnStatusReadTimer();

    void Notify(kit::NotifyMsg& msg) override;
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override;
    void OnFinalMessage() override;

protected:
    void InitDialog() override;

private:
    struct Cell {
        kit::Control* frame = nullptr;
        kit::Control* enable = nullptr;
        kit::Slider* slider = nullptr;
        kit::Control* edit = nullptr;
    };
    void BuildMatrix();
    void ResizeToMatrix();
    void SetVol_u(int row, int out, int level);
    void SendMixTrim(int row, int out, int level);
    void SendMixMask(int out);
    void mixEnable(int row, int out, bool on);
    void StoreLevel(int row, int out, int level);
    void LinkMonitorChannel(int row, int out);
    void CopyMix_v(int row, int out);
    void SetLinkToDsp2(int row, int out, int level);
    void ShowLamp(kit::Control* lamp, std::int32_t state);
    int Rows() const;
    int Outs() const;
    Cell* CellAt(int row, int out);

    int mSource = 0;
    int mInputCount = 0;
    bool mInitDone = false;
    bool mHasMixerSource = false;
    bool mTimerOn = false;
    EqualizerManager* m_pEqualizerManager = nullptr;
    DeviceLink* m_pDeviceLink = nullptr;
    Profile* m_pProfile = nullptr;
    Cell mCells[kMaxOuts][kMaxRows] = {};
    kit::Control* mInLamps[kMaxRows] = {};
    kit::Control* mOutLamps[kMaxOuts] = {};
    kit::Control* mPhase[kMaxRows] = {};
    kit::Combo* mViceSource[kMaxRows] = {};
    kit::Control* mViceGain[kMaxRows] = {};
};

// The program-wide guard of CMixerWnd::OnVolChanged.
extern bool g_MixerVolReentry;

// Runs the mixer of `source` over `owner` for the controller's live Profile and link;
// the window is published in g_MixerWnd while it runs. Returns the close code.
int OpenMixerWnd(kit::WindowHandle owner, int source, EqualizerManager& em);
