// Reply decoders: every good frame from the device becomes zero or more posted messages,
// one per value, channel, band or point, each carrying a plain value (LParamValue) or a
// value-initialised record (ReplyRecords.h). The controller and flash decoders also move
// the link's handshake and upgrade state.
//
// The device is outside input: every scene, source, channel, band, point and count is
// checked before it indexes anything, and a frame too short for the range it announces
// is dropped whole, so a bad reply posts nothing.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "frame/DebugLog.h"
#include "link/DeviceLink.h"
#include "link/DspEncode.h"
#include "link/DspSubCommands.h"
#include "link/Frame.h"
#include "link/Messages.h"
#include "link/ReplyRecords.h"
#include "link/DecodeCommon.h"
#include "link/DspDecode.h"

namespace {

std::atomic<int> gDspAckCount{0};

}  // namespace

using namespace linkdecode;

// ---- DSP ------------------------------------------------------------------------------

void DeviceLink::dsp_ack_process(std::uint8_t len, const std::uint8_t* payload) {
    ReplyFrame f;
    if (!ReplyFrame::Of(len, payload, f)) return;
    const int count = ++gDspAckCount;
    if (const char* name = wire::DspSubCmdLogName(f.sub))
        DebugLog(L"dsp_ack_process %d, cmd(0x%08x), OP(%02x), %S\n", count, f.sub, f.op, name);
    else
        DebugLog(L"dsp_ack_process %d, cmd(0x%08x), OP(%02x), %d\n", count, f.sub, f.op, f.sub);
    const dspdecode::Decoder decode = dspdecode::DecoderFor(f.sub);
    if (!decode) {
        DebugLog(L"!!! NOT SUPPORT MSG\n");
        return;
    }
    dspdecode::DspReply r;
    r.d = f.d;
    r.n = f.n;
    r.sub = f.sub;
    r.op = f.op;
    r.update = f.update;
    r.notify = mNotifyWnd.load();
    r.autoCal = mAutoCalWnd.load();
    r.mem = mMemWnd.load();
    r.noise = mNoiseWnd.load();
    // Outputs a record may name: the model's count, within the records' 32 channels.
    r.outputs = (mOutputCount > 0 && mOutputCount < kReplyMaxChannels) ? mOutputCount : kReplyMaxChannels;
    r.mixInputCount = mMixInputCount;
    r.trimFraction = mTrimFraction;
    r.eqQ16 = mEqQ16Bit;
    decode(r);
}

// ---- Controller -----------------------------------------------------------------------

void DeviceLink::mcu_ack_process(std::uint8_t len, const std::uint8_t* payload) {
    ReplyFrame f;
    if (!ReplyFrame::Of(len, payload, f)) return;
    const std::uint8_t sub = f.sub, op = f.op;
    const std::uint8_t* d = f.d;
    const int n = f.n;
    const bool update = f.update, ack = f.ack;
    const platform::WindowHandle notify = mNotifyWnd.load();

    switch (sub) {
    case 0x08: {  // handshake: status, model, main version, sub version
        if (!update) return;
        if (n < 1) {
            mFrameRejected = true;
            return LogDropped(L"MCU_HANDSHAKE", sub);
        }
        DebugLog(L"MCU_HANDSHAKE\n");
        const std::uint8_t status = d[0];
        if (status == 0xF0 || status == 0xF2) {
            mHandshakeStatus = status;
            mNormalMode = false;
            PostBare(notify, status == 0xF0 ? WM_READ_MCU_UNNORMAL : WM_CONNECT_AUTH_FAIL);
            return;
        }
        // A normal reply without its model and versions would be judged from nothing: it is
        // no answer, and the handshake waits on for one.
        if (n < 4) {
            mFrameRejected = true;
            return LogDropped(L"MCU_HANDSHAKE", sub);
        }
        mHandshakeStatus = status;
        mNormalMode = true;
        mDeviceModel = d[1];
        DebugLog(L"model = %d, master verion = %d, slave verion = %d\n", d[1], d[2], d[3]);
        McuVersionRecord rec{};
        rec.deviceModel = d[1];
        rec.mainVersion = d[2];
        rec.subVersion = d[3];
        PostRecord(notify, WM_READ_MCU_VALUE, sub, rec);
        return;
    }
    case 0x0B: {
        if (!update || n < 4) return;
        DebugLog(L"MCU_GET_DSPFLASH_VER\n");
        DebugLog(L"flashver = %02d%02d%02d%02d\n", d[0], d[1], d[2], d[3]);
        McuFlashVersionRecord rec{};
        for (int i = 0; i < 4; ++i) rec.version[i] = d[i];
        PostRecord(notify, WM_READ_MCU_VALUE, sub, rec);
        return;
    }
    case 0x0C:
        if (!update || n < 1) return;
        mBootloaderVersion = d[0];
        DebugLog(L"MCU bootloader version = %d\n", d[0]);
        return;
    case 0x0D: {  // password length p, p bytes, note length r, r bytes; never logged
        if (!update || n < 2) return;
        const int p = d[0];
        if (1 + p + 1 > n) return LogDropped(L"MCU_PWD", sub);
        const int rlen = d[1 + p];
        if (2 + p + rlen > n) return LogDropped(L"MCU_PWD", sub);
        McuPasswordRecord rec{};
        rec.passwordLength = std::min(p, kReplyMaxPasswordBytes);
        std::memcpy(rec.password, d + 1, static_cast<std::size_t>(rec.passwordLength));
        rec.noteLength = std::min(rlen, kReplyMaxNoteBytes);
        std::memcpy(rec.note, d + 2 + p, static_cast<std::size_t>(rec.noteLength));
        PostRecord(notify, WM_READ_MCU_VALUE, sub, rec);
        return;
    }
    case 0x41: {
        if (!update || n < 1) return;
        if (1 + d[0] > n) return LogDropped(L"MCU 0x41", sub);
        Mcu41Record rec{};
        rec.length = static_cast<std::uint8_t>(std::min<int>(d[0], kReplyMaxMcu41Bytes));
        std::memcpy(rec.bytes, d + 1, rec.length);
        PostRecord(notify, WM_READ_MCU_VALUE, sub, rec);
        return;
    }
    case 0x60:
        DebugLog(L"MCU INIT\n");
        return;
    case 0x91:
        if (!update || n < 2) return;
        DebugLog(L"MCU power off delay = %d\n", U16(d));
        PostValue(notify, WM_READ_MCU_VALUE, sub, U16(d));
        return;
    case 0x92: case 0x95: case 0x97: {
        if (!update || n < 1) return;
        // The two delays are the one unsigned byte Set_Acc and Set_RemOutDelay write (0 to
        // 255); read as signed, 128 s and more came back negative.
        const int delay = d[0];
        if (sub == 0x92)
            DebugLog(L"MCU_ACC OP=0x%x, delay = %d\n", op, delay);
        else if (sub == 0x95)
            DebugLog(L"MCU_USB_POWER_PIN OP=0x%x, usb option = %d\n", op, S8(d[0]));
        else
            DebugLog(L"MCU_REM_OUT_DELAY OP=0x%x, delay = %d\n", op, delay);
        PostValue(notify, WM_READ_MCU_VALUE, sub, sub == 0x95 ? S8(d[0]) : delay);
        return;
    }
    case 0x93:
        if (!update) return;
        DebugLog(L"MCU_PING\n");
        mNormalMode = false;
        PostBare(notify, WM_READ_MCU_VALUE, sub);
        return;
    case 0x01: case 0xA0:
        if (ack) OnUpgradeAck(UpgAck::Enter, false, d[0]);
        return;
    case 0x02: case 0xA1:
        if (ack) OnUpgradeAck(UpgAck::Start, false, d[0]);
        return;
    case 0x03: case 0xA2:
        if (ack) OnUpgradeAck(UpgAck::Chunk, false, d[0]);
        return;
    case 0x04: case 0xA3:
        if (ack) OnUpgradeAck(UpgAck::Finish, false, d[0]);
        return;
    case 0x05: case 0x06: case 0x07: case 0x0A: case 0x1F: case 0x8F: case 0x90:
        return;
    default:
        DebugLog(L"!!! NOT SUPPORT MSG\n");
        return;
    }
}

// ---- Upgrade acknowledgements (controller and DSP flash alike) ---------------------------

void DeviceLink::OnUpgradeAck(UpgAck kind, bool dspFlash, std::uint8_t code) {
    const bool ready = code == ACK_READY;
    switch (kind) {
    case UpgAck::Enter:
        // From any state: a unit already in its loader answers without restarting.
        if (ready) SetUpgState(UpgState::Start);
        return;
    case UpgAck::Erase:
        if (ready && InUpgState(UpgState::Start)) {
            DebugLog(L"FLASH CHIP ERASE: ACK_READY\n");
            SetUpgState(UpgState::ChipErased);
        } else if (code == NOT_READY) {
            DebugLog(L"FLASH CHIP ERASE: ACK_NOT_READY\n");
            SetUpgState(UpgState::Failed);
        }
        return;
    case UpgAck::Start:
        // The controller's start fails on any other code; the DSP flash's on NOT_READY only,
        // and it is taken only after the enter command.
        if (ready && (!dspFlash || InUpgState(UpgState::Start))) {
            DebugLog(dspFlash ? L"FLASH UPG_START: ACK_READY\n" : L"MCU_UPG_START: ACK_READY\n");
            SetUpgState(UpgState::Ready);
        } else if (!ready && (!dspFlash || code == NOT_READY)) {
            DebugLog(dspFlash ? L"FLASH UPG_START: ACK_NOT_READY\n" : L"MCU_UPG_START: ACK_NOT_READY\n");
            SetUpgState(UpgState::Failed);
        }
        return;
    case UpgAck::Chunk:
        // NOT_READY leaves the state waiting: the transfer reads again for the next answer.
        if (!InUpgState(UpgState::WaitingBinDataAck)) return;
        if (ready) {
            DebugLog(dspFlash ? L"UPG_WAITING_BIN_DATA_ACK: ACK_READY\n" : L"MCU UPG_WAITING_BIN_DATA_ACK: ACK_READY\n");
            SetUpgState(UpgState::Ready);
        } else if (code == NOT_READY) {
            DebugLog(dspFlash ? L"!!!!! NOT_READY !!!!!!\n" : L"MCU !!!!! NOT_READY !!!!!!\n");
        }
        return;
    case UpgAck::Finish:
        if (ready && InUpgState(UpgState::Finish))
            DebugLog(dspFlash ? L"UPG_FINISH: ACK_READY\n" : L"MCU UPG_FINISH: ACK_READY\n");
        return;
    }
}

// ---- Device scenes and DSP flash ------------------------------------------------------

void DeviceLink::flash_ack_process(std::uint8_t len, const std::uint8_t* payload) {
    ReplyFrame f;
    if (!ReplyFrame::Of(len, payload, f)) return;
    const std::uint8_t sub = f.sub;
    const std::uint8_t* d = f.d;
    const int n = f.n;
    const bool update = f.update, ack = f.ack;

    switch (sub) {
    case 0x02:
        if (ack) OnUpgradeAck(UpgAck::Erase, true, d[0]);
        return;
    case 0x03:
        if (ack) OnUpgradeAck(UpgAck::Start, true, d[0]);
        return;
    case 0x04:
        if (ack) OnUpgradeAck(UpgAck::Chunk, true, d[0]);
        return;
    case 0x05:
        if (ack) OnUpgradeAck(UpgAck::Finish, true, d[0]);
        return;
    case 0x08: case 0x0A:  // scene saved or deleted: d1 is the scene number
        if (!ack || d[0] != ACK_READY || n < 2) return;
        if (d[1] > kMaxScene) return LogDropped(L"FLASH scene", sub);
        PostBare(mSceneWnd.load(), sub == 0x08 ? WM_SAVE_SENCE : WM_DELETE_SENCE, d[1]);
        return;
    case 0x0B: {  // scene name: scene number, 16 name bytes
        if (!update || n < 1 + kSceneNameBytes) return;
        if (d[0] < 1 || d[0] > kMaxScene) return LogDropped(L"FLASH scene name", sub);
        SceneNameRecord rec{};
        rec.index = d[0] - 1;
        // Erased flash reads 0xFF; a name of at most 7 characters never has bit 0 set in all 16.
        bool erased = true;
        for (int i = 0; i < kSceneNameBytes; ++i) erased = erased && (d[1 + i] & 1);
        if (!erased) std::memcpy(rec.name, d + 1, kSceneNameBytes);
        std::wstring hex;
        for (int i = 0; i < kSceneNameBytes; ++i) hex += wire::HexByte(rec.name[i], L"");
        DebugLog(L"scene_name->index(%d), name -->> %s\n", rec.index, hex);
        PostRecord(mNotifyWnd.load(), WM_SAVE_SENCE, 11, rec);
        return;
    }
    case 0x0E:
        if (!update || n < 1) return;
        DebugLog(L"FLASH_SCENE_ID current scene id = %d\n", d[0]);
        if (d[0] > kMaxScene) return LogDropped(L"FLASH_SCENE_ID", sub);
        PostValue(mSceneWnd.load(), WM_FLASH_SCENE_ID, 14, d[0]);
        return;
    case 0x0F: {
        if (!update || n < 2) return;
        SceneValidRecord rec{};
        rec.mask = d[0] * 256 + d[1];
        DebugLog(L"FLASH_SCENE_VALID valid scene = %d\n", rec.mask);
        PostRecord(mNotifyWnd.load(), WM_SAVE_SENCE, 15, rec);
        return;
    }
    case 0x09:
        return;
    default:
        DebugLog(L"!!! NOT SUPPORT MSG\n");
        return;
    }
}

// ---- Karaoke --------------------------------------------------------------------------

void DeviceLink::ktv_ack_process(std::uint8_t len, const std::uint8_t* payload) {
    ReplyFrame f;
    if (!ReplyFrame::Of(len, payload, f) || !f.update) return;
    const std::uint8_t sub = f.sub;
    const std::uint8_t* d = f.d;
    const int n = f.n;
    std::intptr_t value = 0;
    switch (sub) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x06: case 0x07: case 0x08:
        if (n < 1) return;
        value = d[0];
        break;
    case 0x05:
        if (n < 2) return;
        value = d[0] * 256 + d[1];
        break;
    case 0x09: case 0x0A:
        if (n < 1) return;
        value = S8(d[0]);
        break;
    default:
        DebugLog(L"!!! NOT SUPPORT MSG\n");
        return;
    }
    if (sub == 0x09)
        DebugLog(L"KTV_BASS_GAIN  low freq gain=%d\n", static_cast<int>(value));
    else if (sub == 0x0A)
        DebugLog(L"KTV_TREBLE_GAIN treble gain=%d\n", static_cast<int>(value));
    else
        DebugLog(L"KTV 0x%02x OP=0x%x, value=%d\n", sub, payload[1], static_cast<int>(value));
    PostValue(mNotifyWnd.load(), WM_READ_KTV_VALUE, sub, value);
}
