#pragma once
// The emulated device itself: its stored state and how it answers one request frame.
// No threads, no clock and no transport here; sim/World.cpp delivers the answers.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "sim/Calibration.h"
#include "sim/Sim.h"

namespace sim {

struct ParamKey {
    std::uint8_t sub = 0;
    int a = 0, b = 0, c = 0;
    auto operator<=>(const ParamKey&) const = default;
};
using ParamSet = std::map<ParamKey, std::vector<std::uint8_t>>;
using SettingKey = std::tuple<std::uint8_t, std::uint8_t, int>;  // cmd, sub, index

struct FaultState {
    FaultRule rule;
    int seen = 0;
    int applied = 0;
};

struct DeviceState {
    DeviceConfig cfg;
    std::string path;
    bool onBus = false;
    std::uint64_t session = 0;  // bumped at every arrival; older handles are dead
    int restarts = 0;
    Mode mode = Mode::Application;
    bool controllerValid = true;  // a failed controller or DSP transfer leaves the device in its loader
    bool dspValid = true;

    std::array<ParamSet, 11> sets;   // 0 live, 1..10 scene buffers
    std::array<ParamSet, 11> flash;  // slots 1..10
    std::array<std::array<std::uint8_t, 16>, 11> names{};
    std::uint16_t valid = 0;
    int current = 0;
    std::map<SettingKey, std::vector<std::uint8_t>> settings;
    std::map<std::uint32_t, std::uint32_t> mem;

    std::vector<std::vector<std::uint8_t>> calibration;  // scripted 0x13 statuses still to come
    CalibrationRun irc;               // the run the calibration control started (sim/Calibration.h)
    bool loggedIn = false;            // a locked device's good handshake in this bus session
    bool blUpgradeMode = false;       // after MCU 0xA0 until the boot-loader transfer ends
    UpgradeRecord upg;
    std::vector<bool> covered;        // per 32-byte chunk (controller) or per byte (DSP)

    std::vector<FaultState> faults;
    std::size_t requests = 0, replies = 0;

    explicit DeviceState(const DeviceConfig& c);
    void ResetToFactory();
};

// What answering one request leads to.
struct Outcome {
    struct Reply {
        Frame frame;
        std::uint32_t extraDelayMs = 0;
    };
    std::vector<Reply> replies;
    bool restart = false;  // leave the bus after offBusDelayMs, come back after restartDelayMs
    Mode restartMode = Mode::Application;
};

// Answers `req` and updates the state. Replies carry at most 57 data bytes (one report).
Outcome Answer(DeviceState& d, const Frame& req);

// Factory value of a parameter and of a device-wide setting.
std::vector<std::uint8_t> DefaultParam(const DeviceState& d, const ParamKey& k);
std::vector<std::uint8_t> DefaultSetting(const DeviceState& d, const SettingKey& k);
std::vector<std::uint8_t> GetParam(const DeviceState& d, int scene, const ParamKey& k);
std::vector<std::uint8_t> GetSetting(const DeviceState& d, const SettingKey& k);

}  // namespace sim
