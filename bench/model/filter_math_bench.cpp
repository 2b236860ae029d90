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
#include "PlainResponse.h"

namespace {

using plainresp::ChannelSetup;
using plainresp::MakeChannel;
using plainresp::PlainChannel;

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
