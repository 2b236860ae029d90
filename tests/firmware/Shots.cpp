// Screenshots of the two firmware windows (not a test): idle and in the middle of a
// transfer, at DPI 96 and 144, in each language, as PNG files in the folder given as the
// first argument. Run offscreen (QT_QPA_PLATFORM=offscreen).
#include <cstdio>
#include <functional>
#include <string>

#include <QImage>

#include "dialogs/ForceUpdateWnd.h"
#include "dialogs/UpdateFwWnd.h"
#include "frame/Screen.h"
#include "kit/Application.h"
#include "kit/Control.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "kit/controls/Slider.h"

namespace {

// Returns false when the window can't be created or the picture can't be saved. The order matters:
// fill changes the controls of the opened window, and Pump runs before Grab so that those changes
// are in the picture.
bool Shoot(DialogFrame& w, const std::string& path, int dpi, const std::function<void()>& fill) {
    if (w.Create(nullptr, "shot", kit::kStylePopup | kit::kStyleToolWindow) == 0) return false;
    kit::TestDriver d(w);
    d.Open(dpi);
    // Calling an empty std::function would throw, and the manual_idle picture passes one.
    if (fill) fill();
    d.Pump();
    // The image format follows from the .png ending of the path. The result is kept so that the
    // window is destroyed after a failed save too.
    const bool ok = d.Grab().save(QString::fromStdString(path));
    w.DestroyWindow();
    return ok;
}

// A name that isn't found, or that belongs to a control of another type, gives a null pointer and
// is passed over. A renamed control therefore shows up as a wrong picture, not as a failure.
void SetBar(DialogFrame& w, const char* name, int value) {
    if (auto* p = dynamic_cast<kit::Progress*>(w.FindControl(name))) p->SetValue(value);
}
void Disable(DialogFrame& w, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (kit::Control* c = w.FindControl(n)) c->SetEnabled(false);
}

}  // namespace

// Makes 40 pictures: 4 languages, 2 DPI values, 5 window states. Exit code 2 means a missing
// argument, 1 a failed resource load or at least one failed picture.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // The folder must already exist: it isn't created here, and saving into a missing one fails.
    const std::string out = argv[1];
    kit::TestDriver::EnsureApplication();
    // Checked from left to right: SetZip isn't tried with an empty archive, and the resource list
    // is loaded only after SetZip has succeeded.
    const auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");
    if (zip.empty() || !kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel")) ||
        !kit::Skin::LoadResourceList("xml\\res.xml"))
        return 1;
    // Language name first, then its file; Load takes them the other way round. The name also
    // becomes part of the picture's file name.
    const char* const languages[][2] = {{"en", "lan/lan_en.xml"}, {"de", "lan/lan_de.xml"},
                                        {"ru", "lan/lan_ru.xml"}, {"cn_zh", "lan/lan_cn.xml"}};
    for (const auto& l : languages) kit::Language::Load(l[1], l[0]);
    const std::u16string dir = u"/tmp/korvel-fw-Ab3dE9/skin/";
    int failures = 0;
    for (const auto& l : languages) {
        kit::Language::Select(l[0]);
        const std::string lang = l[0];
        // Must follow Select, as the text is fetched in the current language. Its 42 matches the
        // value given to the bar below.
        const std::string progress =
            kit::FormatChecked(kit::Language::GetText("update_progress_flash"), {static_cast<long long>(42)});
        for (int dpi : {96, 144}) {
            // Set before the windows of this pass are created. The lambda holds its own copy of
            // dpi, so it doesn't depend on the loop variable.
            SetDisplaySurvey([dpi] {
                return dpi == 96 ? DisplayLayout{{0, 0, 1600, 900}, {}} : DisplayLayout{{0, 0, 2560, 1440}, {}};
            });
            // For example "force_idle" in English at 96 gives <out>/force_idle_en_96.png.
            auto name = [&](const char* what) { return out + "/" + what + "_" + lang + "_" + std::to_string(dpi) + ".png"; };
            {
                CForceUpdateWnd w;
                // A failed picture adds 1 and the run goes on, so one bad state doesn't stop the
                // others.
                failures += !Shoot(w, name("force_idle"), dpi, [&] {
                    w.SetPaths(dir + u"Vantrel_MCU_UPG.bin", dir + u"Vantrel_MCU_UPG.bin", dir + u"Vantrel_FLASH_UPG.bin");
                });
            }
            {
                // A new window for each state, so nothing set for the previous picture carries
                // over. No transfer runs; the lambda only sets the controls as they should look.
                CForceUpdateWnd w;
                failures += !Shoot(w, name("force_transfer"), dpi, [&] {
                    w.SetPaths(dir + u"Vantrel_MCU_UPG.bin", dir + u"Vantrel_MCU_UPG.bin", dir + u"Vantrel_FLASH_UPG.bin");
                    if (kit::Control* t = w.FindControl("update_tips")) t->SetText(progress);
                    SetBar(w, "flash_progress", 42);
                    Disable(w, {"update_btn", "cancel_btn", "closebtn"});
                });
            }
            {
                CUpdateFwWnd w;
                failures += !Shoot(w, name("manual_idle"), dpi, {});
            }
            {
                CUpdateFwWnd w;
                failures += !Shoot(w, name("manual_transfer"), dpi, [&] {
                    if (kit::Control* e = w.FindControl("file_path_edt"))
                        e->SetText("/home/user/Downloads/firmware/Vantrel_FLASH_UPG.bin");
                    if (kit::Control* t = w.FindControl("update_tips")) t->SetText("42%");
                    SetBar(w, "progress", 42);
                    Disable(w, {"update_btn", "cancel_btn", "closebtn", "file_btn", "file_path_edt"});
                });
            }
            {
                CUpdateFwWnd w;
                // Nothing is disabled here, unlike in the transfer picture.
                failures += !Shoot(w, name("manual_fail"), dpi, [&] {
                    if (kit::Control* e = w.FindControl("file_path_edt")) e->SetText("/home/user/broken_FLASH_UPG.bin");
                    if (kit::Control* t = w.FindControl("update_tips")) t->SetText("${load_fw_fail}");
                });
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
