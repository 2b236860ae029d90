// Screenshots of the room calibration dialog (not a test): before a run, in the middle of
// one and after it, against the simulated device, at DPI 96 and 144 in English, German and
// Russian, as PNG files in the folder given as the first argument. Run offscreen.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include <QImage>

#include "dialogs/AutoCalWnd.h"
#include "frame/ModelCfg.h"
#include "kit/Application.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "kit/controls/Button.h"
#include "kit/controls/Slider.h"
#include "link/DeviceLink.h"
#include "model/Profile.h"
#include "model/ProfileDefaults.h"
#include "platform/Clock.h"
#include "sim/Sim.h"

// Draws the calibration dialog in three stages of a run for each pairing of language and DPI and
// saves every picture. Skin, languages, model table, simulated device and one shared link are set
// up once; each pass creates its own dialog, runs it and destroys it. It returns 2 without a
// folder, 1 when the set-up or any picture fails, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    kit::TestDriver::EnsureApplication();
    const auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");
    if (zip.empty() || !kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel")) ||
        !kit::Skin::LoadResourceList("xml\\res.xml"))
        return 1;
    const char* const languages[][2] = {{"en", "lan/lan_en.xml"}, {"de", "lan/lan_de.xml"}, {"ru", "lan/lan_ru.xml"}};
    for (const auto& l : languages) kit::Language::Load(l[1], l[0]);

    // A copy of the first model with the calibration features switched on. The table is built on
    // this variable, which therefore stays in scope until the table is withdrawn at the end.
    ModelCfg model = gModelCfg[0];
    model.mENABLE_AUTO_CALIBRATION = true;
    model.mENABLE_IRC_TARGET_CURVE = true;
    model.mENABLE_TARGET_EQ = true;
    SetModelTableForTest({&model, 1});
    platform::ScopedFakeClock clock;
    sim::Simulator::Reset();
    sim::DeviceConfig cfg;
    cfg.calibrationPolls = 1;
    sim::Simulator::Add(cfg);
    DeviceLink link;
    link.SetModelConfig(95, 16, 14, 0, false);
    link.OpenHIDDevice("sim:0");
    if (!link.IsDeviceOpen()) return 1;
    Profile live;
    for (int c = 0; c < 16; ++c) live.mOutputs[c] = OutputTypeDefaults(16, c);
    live.mBridge[3] = 1;  // outputs 7 and 8 bridged

    // Counts pictures that could not be saved; the remaining ones are still made, and the exit
    // code tells of it.
    int failures = 0;
    for (const auto& l : languages) {
        kit::Language::Select(l[0]);
        for (int dpi : {96, 144}) {
            // Builds names such as autocal_before_en_96.png, unique for each stage, language and
            // DPI.
            auto name = [&](const char* what) {
                return out + "/autocal_" + what + "_" + l[0] + "_" + std::to_string(dpi) + ".png";
            };
            CAutoCalWnd w;
            // The scene and the link have to be there before Create, which sets up the output
            // boxes from them.
            w.SetInputs(nullptr, &live, &link);
            if (w.Create(nullptr, CAutoCalWnd::kWindowName, kit::kStylePopup | kit::kStyleToolWindow) == 0) return 1;
            kit::TestDriver d(w);
            d.Open(dpi);
            failures += !d.Grab().save(QString::fromStdString(name("before")));
            // Outputs 1..4 only, so the run ends soon.
            for (int n = 4; n < 16; ++n)
                if (auto* box = dynamic_cast<kit::Option*>(w.FindControl("ch_checkbox_" + std::to_string(n))))
                    box->Selected(false, true);
            d.Click("start_auto_cal");
            auto* progress = dynamic_cast<kit::Progress*>(w.FindControl("progress"));
            // Also ends when the run is over, so a run that never shows 70 does not leave the loop
            // waiting.
            kit::RunLoopUntil([&] { return !w.IsRunning() || (progress && progress->GetValue() >= 70); });
            d.Pump();
            failures += !d.Grab().save(QString::fromStdString(name("running")));
            kit::RunLoopUntil([&] { return !w.IsRunning(); });
            // The worker may still post its last messages after the run counts as ended. Joining
            // first and pumping afterwards gets them all into the picture.
            w.JoinWorker();
            d.Pump();
            failures += !d.Grab().save(QString::fromStdString(name("complete")));
            w.DestroyWindow();
            kit::TestDriver::PumpAll();
        }
    }
    link.CloseHIDDevice(false);
    sim::Simulator::Reset();
    SetModelTableForTest({});
    return failures ? 1 : 0;
}
