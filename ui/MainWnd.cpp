#include "ui/MainWnd.h"

#include "frame/ModelCfg.h"
#include "frame/Screen.h"
#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Language.h"

void CMainWnd::InitWindow() {
    GetPaintManager().SetDPI(ChooseUiDpi());
    SetMainWindowHandle(GetHandle());
    // Until the language setting is read, the window speaks English.
    if (kit::Language::CurrentName().empty()) kit::Language::Load("lan/lan_en.xml", "en");
    if (kit::Control* title = FindControl("title_text")) title->SetText(GetTitle());
}

void CMainWnd::OnFinalMessage() {
    if (MainWindowHandle() == GetLastHandle()) SetMainWindowHandle(0);
    kit::PostQuitMessage(0);
}
