#pragma once
// The read-back of a scene: one read request per parameter block, in the order the device
// is asked. Built from the model record and the Profile's band and input counts; issued
// one after another, each waiting for its reply. No kit here.
#include <cstdint>
#include <vector>

struct ModelCfg;
class Profile;
class DeviceLink;

enum class ReadKind : std::uint8_t {
    Source, MainVolume, Acc, RemOutDelay, UsbPowerPin, SubwooferVolume, Mute, AmpMute, RemOut,
    SpkOhm, SpkOhm13_21, NoiseGate, NoiseGateGain, NoiseGateThreshold, SpeakerConfig, SceneValid,
    Delay, ChType, ChSolo, ChLink, ChLock, Filter, Compressor, CompressorChOn, Compressor2, AutoOn,
    PeqBypass, Eq, Trim, MuteCh, Phase, MixCh, InputMixTrim, MixSource2CS47048, MixSource2,
    InputThreshold, PowerOffDelay, KtvHowling, KtvMicVol, KtvMusicVol, KtvVoiceChanger,
    KtvEchoLevel, KtvEchoDelay, KtvReverbLevel, KtvReverbTime, SceneName, OutputBridge,
};

// Arguments as the command takes them: ranged reads (scene, source, first, last), the EQ
// (scene, source, channel, first band, last band), input-mix trims (scene, source, input,
// first output, last output), cross-source reads (scene, source, input), scene names
// (scene), the bridge (scene, source, pair count).
struct ReadRequest {
    ReadKind kind;
    std::int32_t a = 0, b = 0, c = 0, d = 0, e = 0;
    bool operator==(const ReadRequest&) const = default;
};

// The live-scene read-back for `cfg`, with band and input counts from `profile`.
std::vector<ReadRequest> BuildLiveReadBack(const ModelCfg& cfg, const Profile& profile);

// Sends one request and waits for its reply. True when the reply came.
bool IssueReadRequest(DeviceLink& link, const ReadRequest& r);

// Issues `table` in order. A request left without an answer (lost, or with a checksum that
// did not match) is asked once more, so that no value stays shown that the device does not
// hold; when the second asking goes unanswered too, the device has gone silent and the run
// stops there: false.
bool RunReadBack(DeviceLink& link, const std::vector<ReadRequest>& table);

// -1 device older than the carried version, 0 equal, 1 newer.
int CompareVersions(std::int32_t deviceMain, std::int32_t deviceSub, std::int32_t carriedMain,
                    std::int32_t carriedSub);
