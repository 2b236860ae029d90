#include "ui/MainWnd.h"

#include "frame/ModelCfg.h"
#include "frame/Screen.h"
#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Builder.h"
#include "kit/Container.h"
#include "kit/Language.h"
#include "kit/Types.h"
#include "ui/controls/CircleProgress.h"
#include "ui/controls/SButton.h"
#include "ui/controls/UIEqualizer.h"
#include "ui/controls/UIEqualizerAc.h"

void CMainWnd::InitWindow() {
    GetPaintManager().SetDPI(ChooseUiDpi());
    SetMainWindowHandle(GetHandle());
    // Until the language setting is read, the window speaks English.
    if (kit::Language::CurrentName().empty()) kit::Language::Load("lan/lan_en.xml", "en");
    if (kit::Control* title = FindControl("title_text")) title->SetText(GetTitle());
    if (auto* box = dynamic_cast<kit::Container*>(FindControl("channel_settings")))
        kit::Builder::Build("xml/channel_settings_6in_mixer.xml", this, &GetPaintManager(), box);
}

kit::Control* CMainWnd::CreateControl(std::string_view tag) {
    if (kit::EqualsNoCase(tag, "SButton")) return new CSButtonUI;
    if (kit::EqualsNoCase(tag, "CircleProgress")) return new CCircleProgressUI;
    if (kit::EqualsNoCase(tag, "Curve")) return new UIEqualizer;
    if (kit::EqualsNoCase(tag, "CurveAc")) return new UIEqualizerAc;
    return nullptr;
}

void CMainWnd::OnFinalMessage() {
    if (MainWindowHandle() == GetLastHandle()) SetMainWindowHandle(0);
    kit::PostQuitMessage(0);
}
