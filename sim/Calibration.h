#pragma once
// The simulated device's automatic room calibration: a run started by the calibration
// control (DSP 0x13 set, operation 1) walks through the device's statuses, one step per
// `calibrationPolls` status requests, and leaves a measured spectrum (121 points) and
// 11 result EQ bands per calibrated output. Applying (operation 2) writes the bands into
// the live EQ; cancelling (3) drops them; stopping (0) ends the run with status 12.
// No clock, no threads: the device model calls these while it answers a request.
#include <cstdint>
#include <vector>

namespace sim {

struct DeviceState;

struct CalibrationRun {
    std::vector<std::vector<std::uint8_t>> steps;  // 5-byte statuses still to report
    std::vector<std::uint8_t> current{0, 0, 0, 0, 0};
    int pollsLeft = 0;        // requests the current status is still reported for
    std::uint16_t mask = 0;   // outputs of the last started run
    bool complete = false;    // status 10 was reached; a result waits to be applied
    bool scripted = false;    // a test's script answers the status requests instead
};

// DSP 0x13 set: operation, 16-bit mask, EQ mode.
void CalibrationControl(DeviceState& d, const std::vector<std::uint8_t>& data);
// DSP 0x13 get: the 5-byte status (status, channel, 0, progress, reason).
std::vector<std::uint8_t> CalibrationStatus(DeviceState& d);
// DSP 0x16 / 0x1A get: the reply data for (channel, first, last), `maxData` bytes at most.
std::vector<std::uint8_t> CalibrationEq(const DeviceState& d, const std::vector<std::uint8_t>& req,
                                        std::size_t maxData);
std::vector<std::uint8_t> CalibrationSpectrum(const DeviceState& d, const std::vector<std::uint8_t>& req,
                                              std::size_t maxData);

// The room every simulated output measures in, dB at `hz` (within +-15).
double RoomLevel(int channel, double hz);
// The frequency of spectrum point k (0..120): 20 * 1000^(k/120) Hz.
double SpectrumPointHz(int k);

}  // namespace sim
