/*
 * Sets up the curve editor for the benchmarks and the picture tool, which can run without a
 * display. LoadSkin comes first, because Graph::Open builds a window from the skin resources it
 * loads. FillProfile writes channel setups into a Profile, and Graph::Show calculates the curves
 * into that profile's own CurveWork and passes its arrays to the control. Open must run before
 * Show, which works on the control that Open looked up.
 */
#pragma once
// A window with the curve editor on the test skin (a 600 x 300 plot in skin units), and a
// live Profile whose 16 outputs carry 31 bands and 8th-order high-pass and low-pass filters.
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/model/PlainResponse.h"
#include "frame/ModelCfg.h"
#include "kit/Application.h"
#include "kit/Language.h"
#include "kit/Resources.h"
#include "kit/TestDriver.h"
#include "kit/Window.h"
#include "model/ChannelCurves.h"
#include "model/Profile.h"
#include "ui/controls/UIEqualizer.h"

namespace curvebench {

class CurveWindow : public kit::WindowBase {
public:
    std::string GetWindowClassName() const override { return "CurveBenchWnd"; }
    std::string GetSkinFile() override { return "XML_CURVE"; }
    // Supplies the control for the skin's "Curve" tag; other tags yield nullptr.
    kit::Control* CreateControl(std::string_view tag) override {
        return kit::EqualsNoCase(tag, "Curve") ? new UIEqualizer : nullptr;
    }
};

inline void LoadSkin() {
    // Qt reads these variables as the application starts, so they are set before
    // EnsureApplication. The 0 keeps a platform the caller has chosen, while the 1 forces scaling
    // off.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    kit::TestDriver::EnsureApplication();
    kit::Skin::Reset();
    kit::Skin::SetResourcePath(std::string(KORVEL_SOURCE_DIR) + "/tests/ui/controls/skin");
    kit::Skin::LoadResourceList("xml\\res.xml");
    kit::Language::Clear();
    kit::Language::Load("lan/lan_en.xml", "en");
}

// Outputs 0..15 as the filter-math benchmark sets them up.
inline void FillProfile(Profile& p, int outputs = 16) {
    for (int ch = 0; ch < outputs; ++ch) {
        const plainresp::ChannelSetup s = plainresp::MakeChannel(ch, 31);
        OutputChannel& oc = p.mChannels[ch];
        oc.eqSize = static_cast<int>(s.bands.size());
        oc.bypass = false;
        oc.crossover = Crossover(static_cast<int>(s.hp.freq), s.hp.type, s.hp.slope, static_cast<int>(s.lp.freq),
                                 s.lp.type, s.lp.slope);
        for (int b = 0; b < oc.eqSize; ++b) {
            const BandParams& bp = s.bands[b];
            // Gain is capped from above only: 14 dB becomes 12, while -20 dB stays.
            p.mEqBands[ch][b] = EqBand(static_cast<float>(std::min(bp.gainDb, 12.0)), static_cast<float>(bp.q),
                                       static_cast<int>(bp.freq), true, static_cast<std::uint8_t>(bp.type));
        }
        p.mShowOutChEqualizer[ch] = true;
    }
}

// The window at `dpi`, the control filled with the points of channel `cur` and all curves.
struct Graph {
    std::unique_ptr<CurveWindow> window;
    // Refers to *window, and being declared after it is destroyed before it.
    std::unique_ptr<kit::TestDriver> driver;
    UIEqualizer* eq = nullptr;

    void Open(int dpi) {
        window = std::make_unique<CurveWindow>();
        window->Create(nullptr, "curvebench", kit::kStyleOverlapped);
        driver = std::make_unique<kit::TestDriver>(*window);
        driver->Open(dpi);
        eq = dynamic_cast<UIEqualizer*>(window->FindControl("equalizer"));
    }
    // Curves are calculated for channels 0 to outputs - 1, so cur belongs in that range.
    void Show(Profile& p, int outputs, int cur, int sel) {
        for (int ch = 0; ch < outputs; ++ch) CalcChannelCurves(p, ch, p.mChannels[ch].bypass);
        eq->SetEqPoints(p.mEqBands[cur], p.mChannels[cur].eqSize, sel);
        eq->setCurEqHpLp(p.mChannels[cur].crossover.HpFs(), p.mChannels[cur].crossover.LpFs());
        std::uint8_t shown[32];
        for (int ch = 0; ch < 32; ++ch) shown[ch] = p.mShowOutChEqualizer[ch];
        CurveWork& w = p.Curves();
        eq->SetResponseCurves(w.freq, w.mag, w.phase, outputs, cur, shown);
    }
};

}  // namespace curvebench
