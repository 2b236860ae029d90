/*
 * Lists the device's scenes and loads, saves or deletes the selected one, depending on the mode. A
 * button or double click reaches Act, which calls the operation for that mode; the operation posts
 * the busy window and starts a controller thread. The outcome returns as window messages: an
 * acknowledgement sets mAcked, and WM_CLOSE_LOADING then lets FinishPending keep or roll back the
 * changed name. The name table and current scene number belong to the controller and are shared
 * with it. Rows count from 0 and scenes from 1, so scene s is row s - 1.
 */
#include "dialogs/SceneWnd.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

#include "controller/EqualizerManager.h"
#include "dialogs/base/MsgWnd.h"
#include "dialogs/base/NameMsgWnd.h"
#include "frame/DebugLog.h"
#include "kit/Container.h"
#include "kit/Language.h"
#include "kit/Render.h"
#include "kit/controls/List.h"
#include "link/Messages.h"
#include "platform/Text.h"

namespace {

// The row count also bounds the index into the controller's mSceneNames, and the skin's rows are
// looked up as listitem0 to listitem9.
constexpr int kRows = 10;
constexpr kit::Color kRowText = 0xFFE6E9ED;     // text
constexpr kit::Color kRowTextOnCurrent = 0xFF101418;  // bg, on the amber row
constexpr kit::Color kSelectedBk = 0xFF2E3640;  // pressed
constexpr kit::Color kAccent = 0xFFE0A040;

// One row of the list: a horizontal layout whose labels let the pointer through, so that
// a press selects the row and a double click activates it, as a list element does.
class SceneRow : public kit::HorizontalLayout {
public:
    std::string_view GetClass() const override { return "SceneRow"; }
    void* GetInterface(std::string_view name) override {
        if (kit::EqualsNoCase(name, "SceneRow") || kit::EqualsNoCase(name, "ListElement")) return this;
        return kit::HorizontalLayout::GetInterface(name);
    }
    void DoEvent(kit::Event& event) override {
        // Outside a list, or while disabled, the row behaves as a plain layout.
        auto* list = GetParent() ? static_cast<kit::List*>(GetParent()->GetInterface("List")) : nullptr;
        if (list && IsEnabled()) {
            if (event.type == kit::EventType::ButtonDown) {
                SendNotify("itemclick");
                // The event ends here once the row is selected, so the layout's own handling does
                // not see the press.
                list->SelectItem(list->GetItemIndex(this), false, true);
                return;
            }
            if (event.type == kit::EventType::DoubleClick) {
                // The dialog's Notify picks this up and runs Act on the list's current selection.
                SendNotify("itemactivate");
                return;
            }
        }
        kit::HorizontalLayout::DoEvent(event);
    }
    void PaintBkColor(QPainter& painter) override {
        const bool selected = (GetState() & kit::kStateSelected) != 0;
        // A colour of its own wins over selection, and selection over hover. UpdateCurrentScene
        // gives such a colour to the current scene's row, so selecting that row does not hide the
        // mark.
        kit::Color bk = GetBkColor();
        if (!bk && selected) bk = kSelectedBk;
        else if (!bk && IsHot()) bk = 0xFF242B33;
        if (bk) kit::FillRect(painter, GetPos(), bk);
        if (selected) {
            // The selection keeps its accent bar also on the current scene's row.
            const kit::Rect r = GetPos();
            // The bar is at least 2 pixels wide at any scale, and turns dark on a row with its own
            // colour so that it stays visible there.
            kit::FillRect(painter, {r.left, r.top, r.left + std::max(2, Scale(2)), r.bottom},
                          GetBkColor() ? kRowTextOnCurrent : kAccent);
        }
    }
};

std::u16string NameOf(const char16_t (&slot)[8]) {
    // A slot may use all 8 characters without a terminator. The copy always has one after its end,
    // so the length search cannot run past the slot; anything behind an earlier zero is cut off.
    std::u16string s(slot, slot + 8);
    s.resize(std::char_traits<char16_t>::length(s.c_str()));
    return s;
}

// The names are taken by value because they are folded in place. Only ASCII letters are folded:
// "Rock" equals "ROCK", but an accented capital differs from its small letter.
bool SameNameNoCase(std::u16string a, std::u16string b) {
    auto fold = [](std::u16string& s) {
        for (char16_t& c : s)
            if (c < 0x80) c = static_cast<char16_t>(platform::AsciiLower(static_cast<char>(c)));
    };
    fold(a);
    fold(b);
    return a == b;
}

int Run(kit::WindowHandle owner, EqualizerManager& manager, int mode) {
    CSceneWnd window(manager, mode);
    // Prepare needs the window handle and the controls, so it is passed to RunModal rather than
    // called before the window exists.
    return RunModal(window, owner, CSceneWnd::kWindowName, [&] { window.Prepare(); });
}

}  // namespace

CSceneWnd::CSceneWnd(EqualizerManager& manager, int mode)
    : DialogFrame(SysClosePolicy::CloseDialog), mMode(mode), mManager(manager) {}

kit::Control* CSceneWnd::CreateControl(std::string_view tag) {
    if (kit::EqualsNoCase(tag, "SceneRow")) return new SceneRow;
    return nullptr;
}

void CSceneWnd::InitDialog() {
    mList = dynamic_cast<kit::List*>(FindControl("listview"));
    mListHeader = FindControl("list_header");
    // The kit scales skin units by the window's DPI: 25 units are 25 x DPI / 96 pixels.
    if (mListHeader) mListHeader->SetFixedHeight(kHeaderHeight);
}

void CSceneWnd::Prepare() {
    // A scene number of 0 or less means that no row is marked yet.
    if (mManager.mSceneId > 0) UpdateCurrentScene(mManager.mSceneId - 1);
    // The window is entered in the link before the scene number is requested, so that the answer
    // has somewhere to go.
    mManager.mDeviceLink.mSceneWnd = GetHandle();
    mManager.mDeviceLink.Get_Scene_ID();
    static const char* const kTitles[] = {"${load_scene}", "${save_as_scene}", "${delete_scene}"};
    static const char* const kConfirms[] = {"${load}", "${save}", "${delete}"};
    // The mode indexes both tables, so their order must follow the mode values; the clamp keeps an
    // unexpected mode inside them.
    const int m = std::clamp(mMode, 0, 2);
    SetControlText("MessageTitle", kTitles[m]);
    SetControlText("confirm_btn", kConfirms[m]);
    SetControlText("cancel_btn", "${exit}");
    FillList();
}

// Writes all names from the controller's table into the rows. Callers change the table first and
// then call this; a row missing from the skin is skipped.
void CSceneWnd::FillList() {
    for (int i = 0; i < kRows; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "listitem%d", i);
        kit::Control* row = FindControl(name);
        if (!row) continue;
        if (auto* c = dynamic_cast<kit::Container*>(row)) {
            for (int k = 0; k < c->GetCount(); ++k) {
                kit::Control* child = c->GetItemAt(k);
                if (child->GetName() == "value") child->SetText(platform::Utf16ToUtf8(NameOf(mManager.mSceneNames[i])));
            }
        }
    }
}

void CSceneWnd::UpdateCurrentScene(int row) {
    DebugLog(L"UpdateCurrentScene %d\n", row);
    // A row outside 0 to 9 becomes -1, which matches no row and so clears the mark everywhere.
    mCurrentRow = row >= 0 && row < kRows ? row : -1;
    for (int i = 0; i < kRows; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "listitem%d", i);
        kit::Control* r = FindControl(name);
        if (!r) continue;
        const bool current = i == mCurrentRow;
        // Zero takes the row's own colour away, and PaintBkColor falls back to the selection and
        // hover colours.
        r->SetBkColor(current ? kCurrentRowColor : 0);
        if (auto* c = dynamic_cast<kit::Container*>(r))
            for (int k = 0; k < c->GetCount(); ++k) c->GetItemAt(k)->SetTextColor(current ? kRowTextOnCurrent : kRowText);
        r->Invalidate();
    }
}

void CSceneWnd::ShowBox(const std::string& text) {
    static const char* const kCaptions[] = {"${confirm}"};
    ShowMsgWndButtons(GetHandle(), "${tips}", text, 1, kCaptions);
}

// Callers post WM_SHOW_LOADING beforehand, and save and delete also set their pending state. A
// refused start therefore ends through the same WM_CLOSE_LOADING path as a finished transfer,
// including the rollback of a name.
void CSceneWnd::StartThread(void (*thread)(void*)) {
    // Another transfer still running: the busy window goes again at once.
    if (!mManager.StartSceneThread(thread, GetHandle())) PostMessage(WM_CLOSE_LOADING);
}

// Takes a scene number from 1 to 10. Returns 0 when the user declines, with nothing changed, and 1
// once the load was handed to StartThread, which says nothing about its success.
int CSceneWnd::LoadSence(int s) {
    DebugLog(L"LoadSence\n");
    const std::u16string name = NameOf(mManager.mSceneNames[s - 1]);
    std::string text;
    if (!name.empty())
        text = kit::FormatChecked(kit::Language::Resolve("${load_scene_tips1}"), {static_cast<long long>(s), platform::Utf16ToUtf8(name)});
    else
        text = kit::FormatChecked(kit::Language::Resolve("${load_scene_tips2}"), {static_cast<long long>(s)});
    const std::u16string units = platform::Utf8ToUtf16(text);
    // The limit counts UTF-16 units, not UTF-8 bytes, hence the conversion there and back.
    if (units.size() > 1024) text = platform::Utf16ToUtf8(platform::Utf16Prefix(units, 1024));
    if (ShowMsgWnd(GetHandle(), "${tips}", text) != 1) return 0;
    PostMessage(WM_SHOW_LOADING);
    mManager.mSceneId = s;
    mManager.mDeviceLink.mSceneWnd = GetHandle();
    StartThread(&EqualizerManager::LoadSceneThread);
    return 1;
}

void CSceneWnd::DeleteSence(int s) {
    DebugLog(L"DeleteSence\n");
    PostMessage(WM_SHOW_LOADING);
    mManager.mSceneId = s;
    mManager.mDeviceLink.mSceneWnd = GetHandle();
    // The old name must be kept before the slot is cleared: FinishPending puts it back if the
    // device does not acknowledge.
    std::memcpy(mOldName, mManager.mSceneNames[s - 1], sizeof mOldName);
    std::fill(std::begin(mManager.mSceneNames[s - 1]), std::end(mManager.mSceneNames[s - 1]), u'\0');
    FillList();
    // The pending state is complete before the thread starts, so that an acknowledgement finds the
    // operation it belongs to.
    mPending = Pending::Delete;
    mPendingScene = s;
    mAcked = false;
    StartThread(&EqualizerManager::DeleteSenceThread);
}

int CSceneWnd::SaveSence(int s) {
    DebugLog(L"SaveSence\n");
    std::memset(mManager.mSceneNameToSave, 0, sizeof mManager.mSceneNameToSave);
    // The name is edited in a copy, so cancelling the name box leaves the slot as it was. The last
    // place is kept for the terminator, which leaves 7 characters.
    char16_t buffer[8];
    std::memcpy(buffer, mManager.mSceneNames[s - 1], sizeof buffer);
    buffer[7] = u'\0';
    // Only a slot that has a name asks before it is overwritten.
    if (!NameOf(mManager.mSceneNames[s - 1]).empty()) {
        const std::string text =
            kit::FormatChecked(kit::Language::Resolve("${save_scene_overwrite}"), {static_cast<long long>(s)});
        if (ShowMsgWnd(GetHandle(), "${tips}", text) != 1) return 0;
    }
    if (ShowNameMsgWnd(GetHandle(), buffer) != 1) return 0;
    const std::u16string name = NameOf(buffer);
    // The check comes before the slot changes, so that a refusal keeps the old name.
    if (!name.empty()) {
        // The slot being saved is left out, so a scene can keep its own name. Saving "Rock" to
        // scene 3 is refused while scene 5 is called "ROCK". An empty name skips the check, so
        // several scenes may be unnamed.
        for (int t = 1; t <= kRows; ++t) {
            if (t == s || !SameNameNoCase(NameOf(mManager.mSceneNames[t - 1]), name)) continue;
            ShowBox(kit::FormatChecked(kit::Language::Resolve("${same_name_tips}"),
                                       {platform::Utf16ToUtf8(name), static_cast<long long>(t),
                                        platform::Utf16ToUtf8(NameOf(mManager.mSceneNames[t - 1]))}));
            return 0;
        }
    }
    // Seven characters always fit the 16 bytes: Windows-1252 has one byte per character.
    platform::WideToAnsi(buffer, mManager.mSceneNameToSave, sizeof mManager.mSceneNameToSave);
    // From here on the save goes ahead: the old name is set aside for a rollback, and the list
    // shows the new one before the device has answered.
    std::memcpy(mOldName, mManager.mSceneNames[s - 1], sizeof mOldName);
    std::memcpy(mManager.mSceneNames[s - 1], buffer, sizeof buffer);
    FillList();
    PostMessage(WM_SHOW_LOADING);
    mManager.mSceneId = s;
    mManager.mDeviceLink.mSceneWnd = GetHandle();
    mPending = Pending::Save;
    mPendingScene = s;
    mAcked = false;
    StartThread(&EqualizerManager::SaveSenceThread);
    return 1;
}

// Settles a save or delete when the busy window closes. An acknowledged operation keeps its new
// name; otherwise the old one returns to the table and the list.
void CSceneWnd::FinishPending() {
    const Pending done = mPending;
    // Cleared first, so that a further WM_CLOSE_LOADING finds nothing pending and cannot roll back
    // or report twice.
    mPending = Pending::None;
    if (done == Pending::None || mAcked) return;
    // Not stored (or not erased) in the device: the list shows what the device holds.
    std::memcpy(mManager.mSceneNames[mPendingScene - 1], mOldName, sizeof mOldName);
    FillList();
    // A mark on the row whose save failed is removed, since that scene was not stored.
    if (done == Pending::Save && mCurrentRow == mPendingScene - 1) UpdateCurrentScene(-1);
    ShowBox(done == Pending::Save ? "${save_scene_fail}" : "${delete_scene_fail}");
}

// activated is true for a double click on a row and false for the confirm button.
void CSceneWnd::Act(bool activated) {
    // GetCurSel is the only source of the row, for the button and the double click alike; without
    // a list it counts as no selection.
    const int i = mList ? mList->GetCurSel() : -1;
    if (i < 0 || i >= kRows) {
        if (activated && mMode != kDelete) UpdateCurrentScene(i);
        return;
    }
    switch (mMode) {
    case kSaveAs:
        DebugLog(L"SENCE_SAVE id = %d\n", i + 1);
        SaveSence(i + 1);
        break;
    case kLoad:
        DebugLog(L"SENCE_LOAD id = %d\n", i + 1);
        if (LoadSence(i + 1) == 1 || activated) UpdateCurrentScene(i);
        break;
    default:
        DebugLog(L"SENCE_DELETE id = %d\n", i + 1);
        DeleteSence(i + 1);
        break;
    }
}

void CSceneWnd::OnClick(kit::NotifyMsg& msg) {
    const std::string name = msg.sender ? msg.sender->GetName() : std::string();
    if (kit::EqualsNoCase(name, "cancel_btn")) DebugLog(L"Click cancel_btn\n");
    // The confirm button runs the operation and leaves the dialog open, so that several scenes can
    // be handled in one visit.
    if (kit::EqualsNoCase(name, "confirm_btn")) {
        DebugLog(L"Click confirm_btn\n");
        Act(false);
        return;
    }
    DialogFrame::OnClick(msg);
}

void CSceneWnd::Notify(kit::NotifyMsg& msg) {
    // rfind with position 0 tests for the prefix, which listitem0 to listitem9 share. The sender
    // only passes this test; Act relies on the press having selected the row already.
    if (msg.type == "itemactivate" && msg.sender && msg.sender->GetName().rfind("listitem", 0) == 0) Act(true);
    DialogFrame::Notify(msg);
}

std::intptr_t CSceneWnd::HandleCustomMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                                             platform::Payload* payload, bool& handled) {
    switch (msg) {
    case WM_DELETE_SENCE:
        handled = true;
        // An acknowledgement counts only for the kind of operation that is pending, so a stray one
        // cannot confirm a save.
        if (mPending == Pending::Delete) mAcked = true;
        PostMessage(WM_CLOSE_LOADING);
        return 0;
    case WM_SAVE_SENCE:
        handled = true;
        // Names and the valid mask travel as WM_SAVE_SENCE to the main window; here it is
        // the acknowledgement of a save.
        if (mPending != Pending::Save) return 0;
        mAcked = true;
        // The scene just saved becomes the current one in the list.
        UpdateCurrentScene(mPendingScene - 1);
        PostMessage(WM_CLOSE_LOADING);
        ShowBox("${save_scene_ok}");
        return 0;
    case WM_FLASH_SCENE_ID: {
        handled = true;
        std::int32_t id = 0;
        // The scene number comes from the payload when there is one and otherwise from lParam.
        if (const auto* v = platform::PayloadAs<LParamValue>(payload)) id = static_cast<std::int32_t>(v->value);
        else id = static_cast<std::int32_t>(lParam);
        mManager.mSceneId = id;
        DebugLog(L"FLASH_SCENE_ID/mSceneId %d\n", id);
        // A number of 0 or less is stored in the controller but leaves the marked row as it is.
        if (id > 0) UpdateCurrentScene(id - 1);
        return 0;
    }
    case WM_SHOW_LOADING:
        handled = true;
        mBusy.Show(GetHandle());
        return 0;
    case WM_CLOSE_LOADING:
        handled = true;
        // The thread's close: the acknowledgement (if any) came before it.
        if (mBusy.Current() != 0) mBusy.Close();
        // The acknowledgement and the thread may each post a close. The first one with wParam 0
        // settles the operation, and later ones find nothing pending.
        if (wParam == 0) FinishPending();
        return 0;
    default:
        return DialogFrame::HandleCustomMessage(msg, wParam, lParam, payload, handled);
    }
}

void CSceneWnd::OnFinalMessage() {
    platform::WindowHandle mine = GetLastHandle();
    // The entry is cleared only if it still names this window, so a scene window registered since
    // then keeps receiving its messages.
    mManager.mDeviceLink.mSceneWnd.compare_exchange_strong(mine, 0);
    DialogFrame::OnFinalMessage();
}

int ShowLoad(kit::WindowHandle owner, EqualizerManager& manager) { return Run(owner, manager, CSceneWnd::kLoad); }
int ShowSaveAs(kit::WindowHandle owner, EqualizerManager& manager) { return Run(owner, manager, CSceneWnd::kSaveAs); }
int ShowDelete(kit::WindowHandle owner, EqualizerManager& manager) { return Run(owner, manager, CSceneWnd::kDelete); }

void InstallSceneWndOpener(EqualizerManager& manager) {
    // The lambda captures nothing and gets the controller as an argument, so it holds no reference
    // that could outlive it. A mode other than save or delete opens the load dialog.
    manager.mSceneWndOpener = [](EqualizerManager& m, int mode) {
        switch (mode) {
        case CSceneWnd::kSaveAs: return ShowSaveAs(m.GetMainWnd(), m);
        case CSceneWnd::kDelete: return ShowDelete(m.GetMainWnd(), m);
        default: return ShowLoad(m.GetMainWnd(), m);
        }
    };
}
