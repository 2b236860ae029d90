#pragma once
// CSceneWnd: the ten scenes in the device's flash, to load one into the live scene, save
// the live scene into one under a name, or delete one. While open it is the link's scene
// window: the device's save and delete acknowledgements and the current scene number
// arrive here. It runs its own busy window while a scene thread works.
//
// A save or delete counts only on the device's acknowledgement, which always arrives
// before the thread's WM_CLOSE_LOADING; without it the failure is said and the slot's
// old name comes back.
#include <cstdint>
#include <string>

#include "dialogs/base/DialogFrame.h"
#include "dialogs/base/LoadingWnd.h"

class EqualizerManager;
namespace kit {
class List;
}

class CSceneWnd : public DialogFrame {
public:
    static constexpr const char* kClassName = "MsgWnd";
    static constexpr const char* kWindowName = "scenewnd";
    static constexpr std::uint32_t kCurrentRowColor = 0xFFF6CE1D;
    static constexpr int kHeaderHeight = 25;  // skin units: 25 x DPI / 96 pixels
    enum Mode { kLoad = 0, kSaveAs = 1, kDelete = 2 };

    CSceneWnd(EqualizerManager& manager, int mode);
    std::string GetWindowClassName() const override { return kClassName; }
    std::string GetSkinFile() override { return "XML_SENCE_PROFILE"; }
    kit::Control* CreateControl(std::string_view tag) override;

    void Notify(kit::NotifyMsg& msg) override;
    std::intptr_t HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                      platform::Payload* payload, bool& handled) override;
    void OnFinalMessage() override;

    // Opening steps 2 to 4 (after Create): highlight, registration and Get_Scene_ID, texts.
    void Prepare();
    // Row r (0..9) gets the current-scene colour, the others none; any other r clears all.
    void UpdateCurrentScene(int row);
    int CurrentRow() const { return mCurrentRow; }
    void FillList();
    int LoadSence(int scene);
    int SaveSence(int scene);
    void DeleteSence(int scene);

protected:
    void InitDialog() override;
    void OnClick(kit::NotifyMsg& msg) override;

private:
    void Act(bool activated);
    void StartThread(void (*thread)(void*));
    void ShowBox(const std::string& text);
    void FinishPending();

    kit::List* mList = nullptr;
    kit::Control* mListHeader = nullptr;
    int mMode = kLoad;
    EqualizerManager& mManager;
    BusyWindowHolder mBusy;
    int mCurrentRow = -1;
    // The transaction a busy window waits for.
    enum class Pending { None, Save, Delete } mPending = Pending::None;
    int mPendingScene = 0;
    bool mAcked = false;
    char16_t mOldName[8] = {};
};

int ShowLoad(kit::WindowHandle owner, EqualizerManager& manager);
int ShowSaveAs(kit::WindowHandle owner, EqualizerManager& manager);
int ShowDelete(kit::WindowHandle owner, EqualizerManager& manager);
// Points the controller's scene-dialog opener at the three above.
void InstallSceneWndOpener(EqualizerManager& manager);
