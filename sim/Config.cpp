// Device description files: what the preloaded library plugs when the program starts.
// One "key = value" per line, "#" starts a comment, "[device]" starts a further device;
// keys before any "[device]" line describe the first one. See sim/sample-device.conf.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Text.h"
#include "sim/Sim.h"

namespace sim {
namespace {

// Carriage returns count as blanks, so files with Windows line ends read the same. A text of
// blanks alone gives an empty string.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Base 0 takes decimal, 0x for hexadecimal and a leading 0 for octal, so "010" is 8. The whole
// text must be a number: "12ms" is refused. On failure `out` is left alone.
bool Number(const std::string& s, long long lo, long long hi, long long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 0);
    if (!end || *end != 0 || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The comma expressions store the value and then return true; any other word returns false and
// leaves `out` as it was.
bool Bool(const std::string& s, bool* out) {
    if (s == "1" || s == "true" || s == "yes" || s == "on") return *out = true, true;
    if (s == "0" || s == "false" || s == "no" || s == "off") return *out = false, true;
    return false;
}

// Dotted byte list: "1.29" or "1.0.0.5".
bool Bytes(const std::string& s, std::size_t count, std::uint8_t* out) {
    // Exactly `count` parts are needed: with a count of 2, "1.29" gives 1 and 29, while "1" and
    // "1.2.3" fail. The bound is tested before each write, but parts read before a failure are
    // already in `out`.
    std::stringstream in(s);
    std::string part;
    std::size_t i = 0;
    while (std::getline(in, part, '.')) {
        long long v;
        if (i >= count || !Number(Trim(part), 0, 255, &v)) return false;
        out[i++] = static_cast<std::uint8_t>(v);
    }
    return i == count;
}

bool Hex(const std::string& s, std::vector<std::uint8_t>* out) {
    // Two digits make one byte, so "0AFF" appends 10 and 255 and an odd length is refused. The
    // bytes are added to what the vector holds, and an empty text adds none.
    if (s.size() % 2) return false;
    for (std::size_t i = 0; i < s.size(); i += 2) {
        long long v;
        if (!Number("0x" + s.substr(i, 2), 0, 255, &v)) return false;
        out->push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

bool ParseFault(const std::string& text, FaultRule* r, std::string* err) {
    // The first word is the kind and the others are settings in any order, as in "delay cmd=2
    // delay=500". Settings not named keep the defaults of FaultRule, and the first bad word ends
    // the parse with a message.
    std::stringstream in(text);
    std::string kind;
    in >> kind;
    static const std::pair<const char*, FaultRule::Kind> kinds[] = {
        {"drop", FaultRule::Kind::Drop},
        {"delay", FaultRule::Kind::Delay},
        {"bad_checksum", FaultRule::Kind::BadChecksum},
        {"split", FaultRule::Kind::Split},
        {"garbage", FaultRule::Kind::Garbage},
        {"not_ready_then_ready", FaultRule::Kind::NotReadyThenReady},
        {"not_ready", FaultRule::Kind::NotReady},
        {"unplug", FaultRule::Kind::Unplug},
        {"extra", FaultRule::Kind::ExtraAck},
    };
    bool known = false;
    for (const auto& [name, k] : kinds)
        if (kind == name) {
            r->kind = k;
            known = true;
        }
    if (!known) return *err = "unknown fault '" + kind + "'", false;
    std::string word;
    while (in >> word) {
        // A word without "=" becomes a key with an empty value, which the number settings then
        // refuse.
        const auto eq = word.find('=');
        const std::string key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
        long long v = 0;
        bool ok = true;
        // The order of these tests matters. The words "set" and "get" and the hex bytes are not
        // plain numbers, so they are handled before the general number test; an operation given as
        // a number passes that test and is stored further down.
        if (key == "op" && value == "set")
            r->op = kOpSet;
        else if (key == "op" && value == "get")
            r->op = kOpGet;
        else if (key == "bytes")
            ok = Hex(value, &r->bytes);
        else if (!Number(value, -1, 0xFFFFFFFFll, &v))
            ok = false;
        else if (key == "cmd")
            r->cmd = static_cast<int>(v);
        else if (key == "sub")
            r->sub = static_cast<int>(v);
        else if (key == "op")
            r->op = static_cast<int>(v);
        else if (key == "skip")
            r->skip = static_cast<int>(v);
        else if (key == "count")
            r->count = static_cast<int>(v);
        else if (key == "delay")
            r->delayMs = static_cast<std::uint32_t>(v);
        else if (key == "split")
            r->splitAt = static_cast<std::size_t>(v);
        else
            ok = false;
        if (!ok) return *err = "bad fault setting '" + word + "'", false;
    }
    return true;
}

// What a device section says, including what has to wait until all lines are read: the login value
// needs both the user and the password, and the timers need the device to exist. A timer of -1
// means none was asked for, as 0 is a usable delay.
struct Described {
    DeviceConfig cfg;
    std::string user, password;
    bool hasUser = false;
    long long unplugAfter = -1, plugAfter = -1;
};

// Stores one setting. Many branches assign even when the value is refused, which does no harm
// because LoadConfigText gives up on false before it has added a device. A repeated key overwrites
// the earlier value, but each "fault" line adds another rule.
bool SetKey(Described& d, const std::string& key, const std::string& value, std::string* err) {
    DeviceConfig& c = d.cfg;
    long long n = 0;
    // Leaves the number in `n` for the assignment after the comma; on a refusal `n` is still 0.
    auto num = [&](long long lo, long long hi) { return Number(value, lo, hi, &n); };
    bool ok = true;
    if (key == "path") c.path = value, ok = !value.empty();
    else if (key == "vendor_id") ok = num(0, 0xFFFF), c.vendorId = static_cast<std::uint16_t>(n);
    else if (key == "product_id") ok = num(0, 0xFFFF), c.productId = static_cast<std::uint16_t>(n);
    else if (key == "release") ok = num(0, 0xFFFF), c.releaseNumber = static_cast<std::uint16_t>(n);
    else if (key == "manufacturer") c.manufacturer = platform::Utf8ToWide(value);
    else if (key == "product") c.product = platform::Utf8ToWide(value);
    else if (key == "serial") c.serial = platform::Utf8ToWide(value);
    else if (key == "indexed_string_fails") ok = Bool(value, &c.indexedStringFails);
    else if (key == "model_id") ok = num(0, 255), c.modelId = static_cast<std::uint8_t>(n);
    else if (key == "version") { std::uint8_t v[2]; ok = Bytes(value, 2, v); c.mainVersion = v[0]; c.subVersion = v[1]; }
    else if (key == "flash_version") ok = Bytes(value, 4, c.flashVersion);
    else if (key == "bootloader_version") ok = num(0, 255), c.bootloaderVersion = static_cast<std::uint8_t>(n);
    else if (key == "loader_mode") ok = Bool(value, &c.loaderMode);
    else if (key == "handshake_status") ok = num(0, 255), c.handshakeStatus = static_cast<std::uint8_t>(n);
    else if (key == "login_user") d.user = value, d.hasUser = true;
    else if (key == "login_password") d.password = value, d.hasUser = true;
    else if (key == "login_value") ok = num(0, 0xFFFFFFFFll), c.loginLocked = true, c.loginValue = static_cast<std::uint32_t>(n);
    else if (key == "latency_ms") ok = num(0, 60000), c.latencyMs = static_cast<std::uint32_t>(n);
    else if (key == "off_bus_delay_ms") ok = num(0, 600000), c.offBusDelayMs = static_cast<std::uint32_t>(n);
    else if (key == "restart_delay_ms") ok = num(0, 600000), c.restartDelayMs = static_cast<std::uint32_t>(n);
    else if (key == "erase_ms") ok = num(0, 600000), c.eraseMs = static_cast<std::uint32_t>(n);
    else if (key == "scene_write_ms") ok = num(0, 600000), c.sceneWriteMs = static_cast<std::uint32_t>(n);
    else if (key == "new_path_on_restart") ok = Bool(value, &c.newPathOnRestart);
    else if (key == "ack_pc_connect") ok = Bool(value, &c.ackPcConnect);
    else if (key == "ack_upgrade_finish") ok = Bool(value, &c.ackUpgradeFinish);
    else if (key == "reboot_after_mcu_finish") ok = Bool(value, &c.rebootAfterMcuFinish);
    else if (key == "reboot_after_factory_default") ok = Bool(value, &c.rebootAfterFactoryDefault);
    else if (key == "trim_reads_as_gain") ok = Bool(value, &c.trimReadsAsGain);
    else if (key == "main_volume_reads_as_shown") ok = Bool(value, &c.mainVolumeReadsAsShown);
    else if (key == "trim_fraction") ok = Bool(value, &c.trimFraction);
    else if (key == "eq_q16") ok = Bool(value, &c.eqQ16Bit);
    else if (key == "mix_inputs") ok = num(1, 32), c.mixInputCount = static_cast<int>(n);
    else if (key == "outputs") ok = num(1, 32), c.outputCount = static_cast<int>(n);
    else if (key == "verify_images") ok = Bool(value, &c.verifyImages);
    else if (key == "version_after_upgrade") ok = Bytes(value, 2, c.versionAfterUpgrade);
    else if (key == "flash_version_after_upgrade") ok = Bytes(value, 4, c.flashVersionAfterUpgrade);
    else if (key == "bootloader_version_after_upgrade") ok = num(0, 255), c.bootloaderVersionAfterUpgrade = static_cast<std::uint8_t>(n);
    else if (key == "calibration_polls") ok = num(1, 1000), c.calibrationPolls = static_cast<int>(n);
    else if (key == "calibration_fail") {
        // <status>:<reason>, e.g. "3:2": the run fails where it would report status 3.
        const auto colon = value.find(':');
        long long status = 0, reason = 0;
        // Both halves must be present and in range, and they are stored together or not at all.
        ok = colon != std::string::npos && Number(Trim(value.substr(0, colon)), 0, 12, &status) &&
             Number(Trim(value.substr(colon + 1)), 0, 255, &reason);
        if (ok) c.calibrationFailStatus = static_cast<int>(status), c.calibrationFailReason = static_cast<int>(reason);
    }
    else if (key == "unplug_after_ms") ok = num(0, 86400000), d.unplugAfter = n;
    else if (key == "plug_after_ms") ok = num(0, 86400000), d.plugAfter = n;
    else if (key == "fault") {
        FaultRule r;
        // ParseFault has written its own message, so this returns at once instead of falling
        // through to the general one, and no half-read rule is added.
        if (!ParseFault(value, &r, err)) return false;
        c.faults.push_back(r);
    } else
        return *err = "unknown key '" + key + "'", false;
    if (!ok) *err = "bad value for " + key + ": '" + value + "'";
    return ok;
}

}  // namespace

// Works in three passes: read every line into `devices`, look for clashing paths, then add the
// devices. A mistake in a line is therefore found before the simulator has changed.
bool Simulator::LoadConfigText(const std::string& text, std::string* error) {
    std::string scratch;
    // With a place to write in either case, the code below need not test for a null `error`.
    std::string& err = error ? *error : scratch;
    std::vector<Described> devices;
    std::string traceFile;
    std::stringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const auto hash = line.find('#');
        // The comment is cut before anything else is looked at, so a value such as a password
        // cannot contain "#".
        if (hash != std::string::npos) line.resize(hash);
        line = Trim(line);
        if (line.empty()) continue;
        if (line == "[device]") {
            devices.emplace_back();
            // Paths follow the position: the first section is "sim:0". If keys before it already
            // described a device, it is the second one and gets "sim:1". A "path" key replaces the
            // name.
            devices.back().cfg.path = "sim:" + std::to_string(devices.size() - 1);
            continue;
        }
        // Splits at the first "=", so "fault = drop cmd=2" keeps "drop cmd=2" whole as its value.
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            err = "line " + std::to_string(lineNo) + ": expected key = value";
            return false;
        }
        const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        // Belongs to the simulator and not to a device, so it creates no device, and it takes
        // effect only once the lines and the paths have been checked.
        if (key == "trace_file") {
            traceFile = value;
            continue;
        }
        if (devices.empty()) devices.emplace_back();
        std::string e;
        if (!SetKey(devices.back(), key, value, &e)) {
            err = "line " + std::to_string(lineNo) + ": " + e;
            return false;
        }
    }
    // Each device is compared with those before it and with the ones already in the simulator. The
    // first has none before it, so the inner loop does not run and the Find in the adding loop
    // covers it.
    for (std::size_t i = 0; i < devices.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (devices[i].cfg.path == devices[j].cfg.path || Find(devices[i].cfg.path)) {
                err = "two devices with the path " + devices[i].cfg.path;
                return false;
            }
    if (!traceFile.empty()) SetTraceFile(traceFile);
    for (auto& d : devices) {
        // A user or a password takes precedence over "login_value", whatever the order of the
        // lines. If only one was given, the other is passed as an empty string.
        if (d.hasUser) {
            d.cfg.loginLocked = true;
            d.cfg.loginValue = Device::LoginValue(d.user, d.password);
        }
        if (Find(d.cfg.path)) {
            err = "a device with the path " + d.cfg.path + " exists already";
            return false;
        }
        Device& dev = Add(d.cfg);
        if (d.unplugAfter >= 0) dev.UnplugAfter(static_cast<std::uint32_t>(d.unplugAfter));
        if (d.plugAfter >= 0) dev.PlugAfter(static_cast<std::uint32_t>(d.plugAfter));
    }
    return true;
}

// Reads the file whole and leaves the rest to LoadConfigText, so the messages give line numbers
// without the file name.
bool Simulator::LoadConfigFile(const std::string& file, std::string* error) {
    std::ifstream in(file);
    if (!in) {
        if (error) *error = "cannot read the file";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return LoadConfigText(ss.str(), error);
}

}  // namespace sim
