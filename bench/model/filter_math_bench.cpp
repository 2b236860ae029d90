// Curve math on every drag of an EQ point: one band, one channel (31 bands plus an
// 8th-order high-pass and low-pass) and all 16 channels of the model, each beside a plain
// evaluation of the formulas (one complex division, log10 and atan2 per section and
// point, the axis made again per channel). The fast path must match the plain one within
// 1e-6 dB and 1e-9 rad; the counters "max_db_err" and "max_rad_err" show how close it is.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "frame/ModelCfg.h"
#include "model/FilterMath.h"

namespace {

struct ChannelSetup {
    PassParams hp, lp;
    std::vector<BandParams> bands;
};

ChannelSetup MakeChannel(int ch, int bandCount) {
    static const double centres[] = {20,   25,   31,   40,   50,   63,   80,   100,  125,  160,  200,
                                     250,  315,  400,  500,  630,  800,  1000, 1250, 1600, 2000, 2500,
                                     3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
    ChannelSetup s;
    s.hp = {true, 40.0 + 10.0 * ch, 1 + ch % 3, 8};
    s.lp = {true, 2000.0 + 500.0 * ch, 1 + (ch + 1) % 3, 8};
    for (int b = 0; b < bandCount; ++b) {
        const double f = bandCount == 31 ? centres[b] : centres[b * 3];
        const double gain = ((b * 7 + ch * 3) % 31) - 18.0 + 0.25;
        s.bands.push_back({f, gain, 0.5 + 0.3 * ((b + ch) % 28), b % 10 == 9 ? 1 : 0});
    }
    return s;
}

// ---- plain evaluation --------------------------------------------------------------

void PlainSection(const Biquad& s, const std::vector<double>& axis, std::vector<double>& mag,
                  std::vector<double>& phase) {
    const double nyquist = axis[axis.size() - 2];
    for (std::size_t i = 0; i < axis.size(); ++i) {
        const double w = std::numbers::pi * axis[i] / nyquist;
        const std::complex<double> z1 = std::exp(std::complex<double>(0.0, -w));
        const std::complex<double> z2 = std::exp(std::complex<double>(0.0, -2.0 * w));
        const std::complex<double> h = (s.b[0] + s.b[1] * z1 + s.b[2] * z2) / (1.0 + s.a[1] * z1 + s.a[2] * z2);
        const double p = std::norm(h);
        if (p > 1e-8) {
            mag[i] += 10.0 * std::log10(p);
            phase[i] += std::atan2(h.imag(), h.real());
        } else {
            mag[i] += 10.0 * std::log10(1e-40);
        }
    }
}

void PlainChannel(const ChannelSetup& c, std::vector<double>& mag, std::vector<double>& phase) {
    const std::vector<double> axis = MakeLogFreqAxis(48000.0, 512);
    mag.assign(axis.size(), 0.0);
    phase.assign(axis.size(), 0.0);
    for (const PassParams* p : {&c.hp, &c.lp}) {
        if (!p->on) continue;
        const int kind = p == &c.lp ? kPassLow : kPassHigh;
        for (const PassSection& s : DesignPassFilter(kind, p->freq, p->type, p->slope).sections)
            if (s.kind != SectionKind::None) PlainSection(PassSectionBiquad(s, kind), axis, mag, phase);
    }
    for (const BandParams& b : c.bands) {
        const Biquad s = b.type == 1 ? AllPassBiquad(48000.0, b.freq, b.q) : PeakingBiquad(48000.0, b.freq, b.gainDb, b.q);
        PlainSection(s, axis, mag, phase);
    }
}

std::vector<ChannelSetup> Channels(int count) {
    const ModelCfg& m = CurModelCfg();
    std::vector<ChannelSetup> all;
    for (int ch = 0; ch < count; ++ch) all.push_back(MakeChannel(ch, count == 1 ? 31 : m.mOUT_CH_EQ_BANDS[ch]));
    return all;
}

std::vector<ChannelSetup> OneBand() {
    ChannelSetup s;
    s.bands.push_back({1000.0, 6.0, 2.0, 0});
    return {s};
}

void ReportError(benchmark::State& state, const std::vector<ChannelSetup>& chans) {
    const ResponseAxis axis;
    double dbErr = 0, radErr = 0;
    std::vector<double> pm, pp, fm(512), fp(512);
    for (const ChannelSetup& c : chans) {
        PlainChannel(c, pm, pp);
        ChannelResponse(axis, c.hp, c.lp, c.bands, fm, fp);
        for (std::size_t i = 0; i < 512; ++i) {
            dbErr = std::max(dbErr, std::fabs(pm[i] - fm[i]));
            radErr = std::max(radErr, std::fabs(pp[i] - fp[i]));
        }
    }
    state.counters["max_db_err"] = dbErr;
    state.counters["max_rad_err"] = radErr;
    if (dbErr > 1e-6 || radErr > 1e-9) state.SkipWithError("fast curves differ from the plain evaluation");
}

void RunPlain(benchmark::State& state, const std::vector<ChannelSetup>& chans) {
    std::vector<double> mag, phase;
    for (auto _ : state) {
        for (const ChannelSetup& c : chans) {
            PlainChannel(c, mag, phase);
            benchmark::DoNotOptimize(mag.data());
            benchmark::DoNotOptimize(phase.data());
        }
    }
}

void RunFast(benchmark::State& state, const std::vector<ChannelSetup>& chans) {
    ReportError(state, chans);
    static const ResponseAxis axis;
    std::vector<double> mag(512), phase(512);
    for (auto _ : state) {
        for (const ChannelSetup& c : chans) {
            ChannelResponse(axis, c.hp, c.lp, c.bands, mag, phase);
            benchmark::DoNotOptimize(mag.data());
            benchmark::DoNotOptimize(phase.data());
        }
    }
}

void BM_OneBand_Plain(benchmark::State& s) { RunPlain(s, OneBand()); }
void BM_OneBand_Fast(benchmark::State& s) { RunFast(s, OneBand()); }
void BM_OneChannel_Plain(benchmark::State& s) { RunPlain(s, Channels(1)); }
void BM_OneChannel_Fast(benchmark::State& s) { RunFast(s, Channels(1)); }
void BM_AllChannels_Plain(benchmark::State& s) { RunPlain(s, Channels(CurModelCfg().mOUT_CHANNEL_NUMBER)); }
void BM_AllChannels_Fast(benchmark::State& s) { RunFast(s, Channels(CurModelCfg().mOUT_CHANNEL_NUMBER)); }

BENCHMARK(BM_OneBand_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneBand_Fast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneChannel_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneChannel_Fast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllChannels_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllChannels_Fast)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
