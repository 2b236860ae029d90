/*
 * Plays a room calibration without measuring anything: starting a run builds the whole list of
 * statuses, and each status request moves through that list. The results are not stored but
 * computed on demand from RoomLevel, a fixed function of channel and frequency, so the spectrum,
 * the result bands and the bands written to the live EQ agree with each other. The run's state is
 * in DeviceState::irc, and its mask decides which channels have results.
 */
#include "sim/Calibration.h"

#include <algorithm>
#include <cmath>

#include "sim/DeviceModel.h"

namespace sim {
namespace {

constexpr int kOutputs = 16;  // the calibration mask has 16 bits
constexpr int kResultBands = 11;
constexpr int kResultHz[kResultBands] = {20, 40, 80, 160, 315, 630, 1250, 2500, 5000, 10000, 20000};
constexpr double kResultQ = 1.41;
constexpr double kMaxCorrection = 12.0;

enum : std::uint8_t {
    kStart = 0, kSpeakerSpectrum = 7, kEqData = 8, kComplete = 10, kFailed = 11, kExit = 12,
};

std::uint8_t At(const std::vector<std::uint8_t>& v, std::size_t i) { return i < v.size() ? v[i] : 0; }

std::vector<std::uint8_t> Status(int status, int channel, int progress, int reason = 0) {
    return {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(channel), 0,
            static_cast<std::uint8_t>(progress), static_cast<std::uint8_t>(reason)};
}

// The range check comes first, so a channel number from a request is not used as a shift beyond
// the mask. The mask is that of the last started run and outlives applying, cancelling and
// stopping.
bool Measured(const DeviceState& d, int channel) {
    return channel >= 0 && channel < kOutputs && ((d.irc.mask >> channel) & 1) != 0;
}

// The correction is the opposite of the room level, limited to 12 dB: a level of +14 gives -12, a
// level of -5 gives +5.
double ResultGain(int channel, int band) {
    return std::clamp(-RoomLevel(channel, kResultHz[band]), -kMaxCorrection, kMaxCorrection);
}

// One band as the EQ reads and writes it: frequency (2), trunc(Q), Q fraction (hundredths,
// or 16-bit thousandths), type * 32 + trunc(gain + 18), tenths of gain + 18.
std::vector<std::uint8_t> BandBytes(int hz, double q, double gain, bool q16) {
    std::vector<std::uint8_t> v{static_cast<std::uint8_t>(hz >> 8), static_cast<std::uint8_t>(hz),
                                static_cast<std::uint8_t>(q)};
    if (q16) {
        // A Q of 1.41 sends 1 as its whole part and then 410 thousandths, as the bytes 0x01 0x9A.
        const int thousandths = static_cast<int>(std::lround(q * 1000)) % 1000;
        v.push_back(static_cast<std::uint8_t>(thousandths >> 8));
        v.push_back(static_cast<std::uint8_t>(thousandths));
    } else {
        v.push_back(static_cast<std::uint8_t>(std::lround(q * 100) % 100));
    }
    // Rounding to tenths before the split keeps both bytes consistent: -3.2 dB gives 148, sent as
    // 14 and 8. Result gains reach at most 30 here, so the type bits from 32 up stay 0.
    const long tenths = std::lround((gain + 18.0) * 10.0);
    v.push_back(static_cast<std::uint8_t>(tenths / 10));
    v.push_back(static_cast<std::uint8_t>(tenths % 10));
    return v;
}

std::vector<std::vector<std::uint8_t>> Steps(const DeviceState& d, std::uint16_t mask) {
    std::vector<std::vector<std::uint8_t>> steps;
    if (mask == 0) {
        steps.push_back(Status(kFailed, 0, 0, 2));  // no speaker to measure
        return steps;
    }
    for (int s = kStart; s <= 5; ++s) steps.push_back(Status(s, 0, s * 10));
    std::vector<int> channels;
    for (int c = 0; c < kOutputs; ++c)
        if ((mask >> c) & 1) channels.push_back(c);
    // The EQ data steps appear only when the low bit of DSP setting 0x1E is set, read once as the
    // run starts.
    const bool eqModule = (At(GetSetting(d, {kCmdDsp, 0x1E, 0}), 0) & 1) != 0;
    const int n = static_cast<int>(channels.size());
    for (int i = 0; i < n; ++i) {
        // Spreads the channels over 60 to 90 percent: three channels report 60, 75 and 90. A
        // single channel would divide by zero, so it gets 60.
        const int progress = n > 1 ? 60 + 30 * i / (n - 1) : 60;
        steps.push_back(Status(6, 0, progress));
        steps.push_back(Status(kSpeakerSpectrum, channels[static_cast<std::size_t>(i)], progress));
        if (eqModule) steps.push_back(Status(kEqData, channels[static_cast<std::size_t>(i)], progress));
    }
    steps.push_back(Status(kComplete, 0, 100));
    // A configured failure replaces the first step of its status and ends the run there.
    if (d.cfg.calibrationFailStatus >= 0) {
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (steps[i][0] == d.cfg.calibrationFailStatus) {
                // The failure takes over the progress of the last step kept: failing at status 3
                // leaves 0, 1 and 2 and then reports 20 percent. With no step left it reports 0. A
                // status that is not in the list changes nothing.
                steps.resize(i);
                steps.push_back(Status(kFailed, 0, i ? steps.back()[3] : 0, d.cfg.calibrationFailReason));
                break;
            }
    }
    return steps;
}

}  // namespace

double SpectrumPointHz(int k) { return 20.0 * std::pow(1000.0, k / 120.0); }

double RoomLevel(int channel, double hz) {
    // The floor of 1 Hz keeps the logarithms and the divisions below defined for a frequency of 0.
    const double f = std::max(hz, 1.0);
    const double bass = 9.0 / (1.0 + (f / 70.0) * (f / 70.0));
    // The dip moves with the channel, from 220 Hz to 280 Hz in five positions, so neighbouring
    // outputs measure differently.
    const double dipHz = 250.0 * (1.0 + 0.06 * (channel % 5 - 2));
    const double octaves = std::log2(f / dipHz);
    const double dip = -7.0 * std::exp(-octaves * octaves / (2 * 0.3 * 0.3));
    const double top = -11.0 / (1.0 + (9000.0 / f) * (9000.0 / f));
    const double ripple = 1.5 * std::sin(channel + 3.0 * std::log10(f));
    const double offset = channel % 4 - 1.5;
    return std::clamp(bass + dip + top + ripple + offset, -15.0, 15.0);
}

void CalibrationControl(DeviceState& d, const std::vector<std::uint8_t>& data) {
    CalibrationRun& r = d.irc;
    const int op = At(data, 0);
    const std::uint16_t mask = static_cast<std::uint16_t>((At(data, 1) << 8) | At(data, 2));
    switch (op) {
        case 1:
            r.mask = mask;
            r.complete = false;
            r.steps = Steps(d, mask);
            // Zero makes the next status request take the first step at once.
            r.pollsLeft = 0;
            break;
        case 0:  // stop: whatever was measured is dropped
            r.steps.clear();
            // An unfinished run ends with the progress last reported; after a completed one, the
            // status and the flag stay as they are.
            if (!r.complete) r.current = Status(kExit, 0, r.current[3]);
            r.pollsLeft = 0;
            break;
        case 2:
            if (r.complete) {
                for (int c = 0; c < kOutputs; ++c) {
                    if (!Measured(d, c)) continue;
                    // Written to the live set in the Q format the EQ is configured for, whereas
                    // CalibrationEq has one fixed format.
                    for (int b = 0; b < kResultBands; ++b)
                        d.sets[0][ParamKey{0x06, 0, c, b}] = BandBytes(kResultHz[b], kResultQ, ResultGain(c, b), d.cfg.eqQ16Bit);
                }
            }
            r.complete = false;
            break;
        case 3:
            r.complete = false;
            break;
        default:
            break;
    }
}

std::vector<std::uint8_t> CalibrationStatus(DeviceState& d) {
    CalibrationRun& r = d.irc;
    // With 3 polls a step is taken on the first request and reported on that one and the next two.
    // When the list is empty the last status is repeated.
    if (r.pollsLeft <= 0 && !r.steps.empty()) {
        r.current = r.steps.front();
        r.steps.erase(r.steps.begin());
        r.pollsLeft = std::max(1, d.cfg.calibrationPolls);
        if (r.current[0] == kComplete) r.complete = true;
    }
    if (r.pollsLeft > 0) --r.pollsLeft;
    return r.current;
}

std::vector<std::uint8_t> CalibrationEq(const DeviceState& d, const std::vector<std::uint8_t>& req,
                                        std::size_t maxData) {
    const int ch = At(req, 0), first = At(req, 1), last = At(req, 2);
    // With 57 bytes, 9 bands fit after the 3 header bytes. A request for 0 to 10 returns 0 to 8,
    // and the third byte says 8.
    const int n = std::clamp(last - first + 1, 0, static_cast<int>((maxData - 3) / 6));
    std::vector<std::uint8_t> v{At(req, 0), At(req, 1), static_cast<std::uint8_t>(n > 0 ? first + n - 1 : last)};
    for (int b = first; b < first + n; ++b) {
        if (Measured(d, ch) && b < kResultBands) {
            const auto one = BandBytes(kResultHz[b], kResultQ, ResultGain(ch, b), false);
            v.insert(v.end(), one.begin(), one.end());
        } else {
            // Zeros hold the place of a band without a result, so the later bands keep their
            // offsets.
            v.resize(v.size() + 6, 0);
        }
    }
    return v;
}

std::vector<std::uint8_t> CalibrationSpectrum(const DeviceState& d, const std::vector<std::uint8_t>& req,
                                              std::size_t maxData) {
    const int ch = At(req, 0), first = At(req, 1), last = At(req, 2);
    const int n = std::clamp(last - first + 1, 0, static_cast<int>((maxData - 3) / 5));
    std::vector<std::uint8_t> v{At(req, 0), At(req, 1), static_cast<std::uint8_t>(n > 0 ? first + n - 1 : last)};
    for (int k = first; k < first + n; ++k) {
        if (!Measured(d, ch) || k > 120) {
            v.resize(v.size() + 5, 0);
            continue;
        }
        const double hz = SpectrumPointHz(k);
        // Point 60 is 632.46 Hz, sent as 0x02 0x78 and 46. The level is split toward zero, so both
        // parts carry the sign: -3.25 dB gives -3 and -25.
        const long centiHz = std::lround(hz * 100);
        const long centiDb = std::lround(RoomLevel(ch, hz) * 100);
        v.push_back(static_cast<std::uint8_t>((centiHz / 100) >> 8));
        v.push_back(static_cast<std::uint8_t>(centiHz / 100));
        v.push_back(static_cast<std::uint8_t>(centiHz % 100));
        v.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(centiDb / 100)));
        v.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(centiDb % 100)));
    }
    return v;
}

}  // namespace sim
