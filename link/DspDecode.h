#pragma once
// The DSP reply decoders: one function per sub-command family, found through a table by
// sub-command. Each turns a frame into zero or more posted records and changes nothing
// else. Internal to the link; dsp_ack_process is their one caller.
#include "link/DecodeCommon.h"
#include "link/DspSubCommands.h"

namespace dspdecode {

using namespace linkdecode;

// A DSP reply with what its decoder needs of the link, taken once per frame.
struct DspReply : Data {
    std::uint8_t sub = 0, op = 0;
    bool update = false;
    platform::WindowHandle notify = 0, autoCal = 0, mem = 0, noise = 0;
    int outputs = 0;  // outputs a record may name
    int mixInputCount = 0;
    int trimFraction = 0;
    bool eqQ16 = false;
};

using Decoder = void (*)(const DspReply&);
// The decoder of a sub-command; null for one the link does not decode.
Decoder DecoderFor(std::uint8_t sub);

void DecodeSourceConfig(const DspReply& r);
void DecodeSourceSwitch(const DspReply& r);
void DecodeVolume(const DspReply& r);
void DecodeSubwooferVolume(const DspReply& r);
void DecodeFilterSet(const DspReply& r);
void DecodeEqCh(const DspReply& r);
void DecodeDelayCh(const DspReply& r);
void DecodeTrimCh(const DspReply& r);
void DecodeMuteCh(const DspReply& r);
void DecodeMixCh(const DspReply& r);
void DecodeChLink(const DspReply& r);
void DecodeChLock(const DspReply& r);
void DecodeEqReset(const DspReply& r);
void DecodeIrcCtrl(const DspReply& r);
void DecodeIrcDistance(const DspReply& r);
void DecodeIrcTrim(const DspReply& r);
void DecodeIrcEq(const DspReply& r);
void DecodeIrcSpectrum(const DspReply& r);
void DecodeInputTrimCh(const DspReply& r);
void DecodeInputEqCh(const DspReply& r);
void DecodeInputMixChTrim(const DspReply& r);
void DecodeInputNoise(const DspReply& r);
void DecodeSelRemoteCh(const DspReply& r);
void DecodeSpkChConfig(const DspReply& r);
void DecodeMixType(const DspReply& r);
void DecodeHpfQFactMode(const DspReply& r);
void DecodeCompressorSetting(const DspReply& r);
void DecodeInputChDistort(const DspReply& r);
void DecodeMemData(const DspReply& r);
void DecodeSpkDist(const DspReply& r);
void DecodeRemOut(const DspReply& r);
void DecodeCrossSourceMix(const DspReply& r);
void DecodeCompressorSetting2(const DspReply& r);
void DecodeOuputBridge(const DspReply& r);
void DecodeNoiseGateDrcGain(const DspReply& r);

}  // namespace dspdecode
