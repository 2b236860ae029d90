// Screenshots of the dialog layouts, for looking at them: every layout at DPI 96 and 144
// in each language, as PNG files in the folder given as the first argument. Run offscreen
// (QT_QPA_PLATFORM=offscreen).
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QImage>

#include "DeviceShots.h"
#include "SceneShots.h"
#include "dialogs/MemWrWnd.h"
#include "frame/Screen.h"
#include "dialogs/base/LoadingWnd.h"
#include "dialogs/base/MsgCheckBoxWnd.h"
#include "dialogs/base/MsgLinkSelWnd.h"
#include "dialogs/base/MsgWnd.h"
#include "dialogs/base/NameMsgWnd.h"
#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "kit/controls/Button.h"

// Creates, opens, fills, grabs and destroys one window, in that order. Returns false if the window
// can't be created or the picture can't be saved, so callers add the negated result to their
// failure count.
bool Shoot(DialogFrame& w, const std::string& path, int dpi, const std::function<void()>& fill) {
    if (w.Create(nullptr, "shot", kit::kStylePopup | kit::kStyleToolWindow) == 0) return false;
    kit::TestDriver d(w);
    d.Open(dpi);
    // Filling comes after Open, when the window already has its DPI, and before Pump, so that the
    // picture shows the filled state. An empty function skips the step.
    if (fill) fill();
    d.Pump();
    const bool ok = d.Grab().save(QString::fromStdString(path));
    w.DestroyWindow();
    return ok;
}

// Exit codes are 0 when every picture was saved, 1 when the resources don't load or a picture
// failed, and 2 without an output folder.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    kit::TestDriver::EnsureApplication();
    const auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");
    // The order matters: the archive has to be set before the resource list is loaded, and the
    // short circuit stops at the first step that fails.
    if (zip.empty() || !kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel")) ||
        !kit::Skin::LoadResourceList("xml\\res.xml"))
        return 1;
    const char* const languages[][2] = {{"en", "lan/lan_en.xml"}, {"de", "lan/lan_de.xml"},
                                        {"ru", "lan/lan_ru.xml"}, {"cn_zh", "lan/lan_cn.xml"}};
    // All four languages are loaded once up front; the loop below then just selects one by its
    // short name.
    for (const auto& l : languages) kit::Language::Load(l[1], l[0]);
    int failures = 0;
    // One object serves all languages and both DPIs, so it lives outside the loops.
    DeviceShots device;
    for (const auto& l : languages) {
        kit::Language::Select(l[0]);
        const std::string lang = l[0];
        // A question long enough to need several lines in every language.
        const std::string question = kit::Language::GetText("dlg_link_sel_text") + " " +
                                     kit::Language::GetText("dlg_busy_text");
        for (int dpi : {96, 144}) {
            // The screen the dialogs choose this DPI for, so that a size they compute at
            // opening (the auto-switching dialog's growth) is made for it.
            SetDisplaySurvey([dpi] {
                // The DPI is captured by value, so the survey doesn't depend on a loop variable
                // that is gone after the pass.
                return dpi == 96 ? DisplayLayout{{0, 0, 1600, 900}, {}} : DisplayLayout{{0, 0, 2560, 1440}, {}};
            });
            // With the folder "shots", "msg" in German at 144 becomes shots/msg_de_144.png.
            auto name = [&](const char* what) { return out + "/" + what + "_" + lang + "_" + std::to_string(dpi) + ".png"; };
            // This call returns a count, whereas Shoot returns success, hence no negation here.
            failures += ShootSceneWindows(lang, dpi, out);
            {
                CMsgWnd w;
                const char* const caps[] = {"${confirm}", "${cancel}", "${dlg_third}"};
                failures += !Shoot(w, name("msg"), dpi, [&] {
                    w.SetMessageText(question);
                    w.SetButtons(caps, 3);
                });
            }
            {
                CMsgWnd w;
                failures += !Shoot(w, name("msg_short"), dpi, [&] { w.SetMessageText("${dlg_mem_hint}"); });
            }
            {
                CLoadingWnd w;
                failures += !Shoot(w, name("loading"), dpi, [&] { w.FitText(); });
            }
            failures += device.ShootAll(lang, dpi, out);
            {
                CMemWrWnd w;
                // The empty braces make an empty function, so the window is pictured as its layout
                // builds it.
                failures += !Shoot(w, name("memwr"), dpi, {});
            }
            {
                CMsgCheckBoxWnd w;
                failures += !Shoot(w, name("checkbox"), dpi, [&] {
                    w.SetMessageText(question);
                    // The cast gives null if the control is missing or of another type; the
                    // picture is then still taken, without the tick.
                    if (auto* o = dynamic_cast<kit::Option*>(w.FindControl("check_box_0"))) o->Selected(true, false);
                });
            }
            {
                CMsgLinkSelWnd w;
                failures += !Shoot(w, name("linksel"), dpi, [&] {
                    if (auto* o = dynamic_cast<kit::Option*>(w.FindControl("check_box_0"))) o->Selected(true, false);
                });
            }
            {
                CNameMsgWnd w;
                failures += !Shoot(w, name("name"), dpi, [&] {
                    if (kit::Control* e = w.FindControl("name_edt")) e->SetText("Scene 1");
                    w.FocusName();
                });
            }
        }
    }
    // The count is reduced to 1 because a process status may keep just its low eight bits, where
    // 256 failures would read as 0.
    return failures == 0 ? 0 : 1;
}
