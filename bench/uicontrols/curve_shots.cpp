// Pictures of the curve editor for a look at the graph: PEQ mode, a selected point with
// its Q handles, the phase curves on, 16 outputs shown. Usage: curve_shots <folder>
// writes curve_96.png and curve_144.png there.
#include <QImage>
#include <cstdio>
#include <string>

#include "bench/uicontrols/CurveFixture.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    curvebench::LoadSkin();
    static Profile p;
    // A car install: fronts, mids and tweeters with their crossovers, a few gentle bands
    // each, and the subwoofers low-passed.
    static const int iso[31] = {20,   25,   31,   40,   50,   63,   80,   100,  125,  160,  200,
                                250,  315,  400,  500,  630,  800,  1000, 1250, 1600, 2000, 2500,
                                3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
    for (int ch = 0; ch < 16; ++ch) {
        OutputChannel& oc = p.mChannels[ch];
        oc.eqSize = 31;
        const int role = ch % 4;  // 0 woofer, 1 mid, 2 tweeter, 3 sub
        const int hp[] = {60, 250, 3000, 20}, lp[] = {300, 3500, 20000, 80};
        const int hs[] = {4, 4, 2, 0}, ls[] = {4, 4, 0, 4};
        oc.crossover = Crossover(hp[role] + ch * 3, 2, hs[role], lp[role] + ch * 20, 2, ls[role]);
        for (int b = 0; b < 31; ++b) {
            const float g = (b * 5 + ch * 7) % 9 == 0 ? static_cast<float>(((b + ch) % 7) - 3) * 1.5f : 0.0f;
            p.mEqBands[ch][b] = EqBand(g, 2.5f + static_cast<float>((b + ch) % 4), iso[b], true, 0);
        }
        p.mShowOutChEqualizer[ch] = true;
    }
    // The current output (2, a tweeter) with a selected band at 5 kHz and an all-pass.
    p.mEqBands[2][24] = EqBand(4.5f, 1.2f, 5000, true, 0);
    p.mEqBands[2][27] = EqBand(0.0f, 2.0f, 10000, true, EQ_BAND_ALLPASS);
    for (int dpi : {96, 144}) {
        curvebench::Graph g;
        g.Open(dpi);
        g.eq->SetDragAllDirection(true);
        g.eq->SetShowPhaseCurve(true);
        g.Show(p, 16, 2, 24);
        const std::string file = std::string(argv[1]) + "/curve_" + std::to_string(dpi) + ".png";
        if (!g.driver->Grab().save(QString::fromStdString(file))) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        std::printf("%s\n", file.c_str());
    }
    return 0;
}
