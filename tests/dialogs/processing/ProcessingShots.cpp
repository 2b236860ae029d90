// Screenshots of the mixer, noise gate and noise threshold dialogs with values filled
// in: each at DPI 96 and 144 in every language, as PNG files in the folder given as the
// first argument. Run offscreen (QT_QPA_PLATFORM=offscreen).
#include <cstdio>
#include <functional>
#include <string>

#include <QImage>

#include "controller/EqualizerManager.h"
#include "dialogs/CompressorWnd.h"
#include "dialogs/CompressorsOnWnd.h"
#include "dialogs/CustomEqWnd.h"
#include "dialogs/MixerWnd.h"
#include "dialogs/NoiseGateWnd.h"
#include "dialogs/NoiseThresholdWnd.h"
#include "frame/Screen.h"
#include "kit/Application.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"

namespace {

// Draws each dialog once for every language and display size and saves the picture as a PNG. The
// main function loads the skin and the languages, fills one shared profile, and hands each window
// its data before Shoot creates it, lets its messages run, grabs it and destroys it again. A
// failed picture is counted and the run goes on with the next one; the count becomes the exit
// code.
bool Shoot(DialogFrame& w, const std::string& path, const std::function<void()>& fill) {
    if (w.Create(nullptr, "shot", kit::kStylePopup | kit::kStyleToolWindow) == 0) return false;
    kit::TestDriver d(w);
    d.Open(0);
    if (fill) fill();
    // Pending messages must run first, or the grab could miss changes that were just made.
    d.Pump();
    // The result is kept instead of returned here, so the window is destroyed even when saving
    // fails.
    const bool ok = d.Grab().save(QString::fromStdString(path));
    w.DestroyWindow();
    return ok;
}

}  // namespace

// Exit codes are 2 without a folder, 1 if the skin can't be loaded, and otherwise the number of
// failed pictures. At 4 languages, 2 sizes and 9 pictures that is at most 72, which fits in an
// exit code.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    kit::TestDriver::EnsureApplication();
    // The order matters: the archive must be set before the resource list inside it can be read,
    // and both before a window is created.
    const auto zip = kit::FindResource("ZIPRES", "IDR_Vantrel");
    if (zip.empty() || !kit::Skin::SetZip(zip, kit::EmbeddedPassword("IDR_Vantrel")) ||
        !kit::Skin::LoadResourceList("xml\\res.xml"))
        return 1;
    const char* const languages[][2] = {{"en", "lan/lan_en.xml"}, {"de", "lan/lan_de.xml"},
                                        {"ru", "lan/lan_ru.xml"}, {"cn_zh", "lan/lan_cn.xml"}};
    for (const auto& l : languages) kit::Language::Load(l[1], l[0]);
    EqualizerManager em;
    Profile& p = em.mCurProfile;
    // The mixer values go under first index 4, the same number that mInputSource gets below.
    p.mInputs[4][0] = 0x3;
    p.mInputs[4][1] = 0x2;
    p.mInputMixVolume[4][1][0] = 45;
    p.mInMixPhase[4][2] = 1;
    p.mBridge[1] = 1;
    p.mInDistort[4][3] = 1;
    p.mOutDistort[4][6] = 1;
    p.mNoiseGateThreshold = -49.5f;
    p.mNoiseGateDrcGain = 4.0f;
    p.mInputSource = 4;
    p.mInputThreshold = -62;
    p.mCurChannel = 2;
    if (EqBand* b = p.ChannelBands(2)) {
        // Fills bands 11 to 30: every fourth gets 4.5, the others -2, and the third argument runs
        // from 20 to 17120. Band 18 (i = 7) gets false where the others get true.
        for (int i = 0; i < 20; ++i) b[11 + i] = EqBand(i % 4 == 0 ? 4.5f : -2.0f, 5.8f, 20 + i * 900, i != 7, 0);
    }
    for (int c = 0; c < 16; ++c) {
        p.mCompThreshold[c] = -12.5f;
        p.mCompAttack[c] = 10;
        p.mCompRelease[c] = 1300;
        p.mCompRatio[c] = 4.0f;
        p.mCompKnee[c] = 2.5f;
        // Channels 0, 3, 6, 9, 12 and 15 are on, so the pictures show both states.
        p.mChannels[c].compressorOn = c % 3 == 0;
    }
    int failures = 0;
    for (const auto& l : languages) {
        kit::Language::Select(l[0]);
        const std::string lang = l[0];
        for (int dpi : {96, 144}) {
            // The two runs differ only in the reported screen. The number is captured by value
            // because the callback can outlive this pass of the loop.
            SetDisplaySurvey([dpi] {
                return dpi == 96 ? DisplayLayout{{0, 0, 1600, 900}, {}} : DisplayLayout{{0, 0, 2560, 1440}, {}};
            });
            // Gives names such as noise_gate_de_144.png in the output folder.
            auto name = [&](const char* what) { return out + "/" + what + "_" + lang + "_" + std::to_string(dpi) + ".png"; };
            for (int source : {4, 5, 0}) {
                CMixerWnd w;
                w.SetInputs(source, &em, nullptr, &p);
                const std::string what = "mixer_src" + std::to_string(source);
                // A failed picture adds 1 and the run continues.
                failures += !Shoot(w, name(what.c_str()), {});
            }
            {
                CNoiseGateWnd w;
                // The switch is turned on in a copy, so p keeps its own value for the
                // noise_gate_off picture below.
                Profile on = p;
                on.mNoiseGateOn = 1;
                w.SetInputs(&em, nullptr, on);
                failures += !Shoot(w, name("noise_gate"), {});
            }
            {
                CNoiseGateWnd w;
                w.SetInputs(&em, nullptr, p);
                failures += !Shoot(w, name("noise_gate_off"), {});
            }
            {
                CCompressorsOnWnd w;
                w.SetInputs(&em, &p, nullptr);
                failures += !Shoot(w, name("compressors_on"), {});
            }
            {
                CCompressorWnd w;
                w.SetManager(&em, nullptr);
                failures += !Shoot(w, name("compressor"), {});
            }
            {
                CCustomEqWnd w;
                w.SetManager(&em, nullptr);
                failures += !Shoot(w, name("custom_eq"), {});
            }
            {
                CNoiseThresholdWnd w;
                w.SetManager(&em);
                failures += !Shoot(w, name("noise_threshold"), {});
            }
        }
    }
    return failures;
}
