// Commands of the controller (CMD_MCU), the device scenes and DSP flash (CMD_FLASH) and
// the karaoke effects (CMD_KTV). Values travel big-endian.
#include <algorithm>
#include <cstring>

#include "frame/DebugLog.h"
#include "link/DeviceLink.h"
#include "link/Frame.h"
#include "platform/Clock.h"

namespace {

// A one-byte field: values outside what a byte can carry are clamped, never wrapped.
std::uint8_t Byte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, -128, 255)); }
// The upper limit is 127 because a larger value would set the sign bit: 200 becomes 127 (0x7F)
// here, while Byte would send 0xC8, which reads as -56 in a signed byte. Negative values go out in
// two's complement, so -3 becomes 0xFD.
std::uint8_t SignedByte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, -128, 127)); }
using wire::PutBe16;

}  // namespace

// ---- Controller (CMD_MCU) ---------------------------------------------------------------

bool DeviceLink::MCU_Enter_Upg_Mode() {
    DebugLog(L"MCU_Enter_Upg_Mode\n");
    return SendCommand(CMD_MCU, 0x01, OP_SET, nullptr, 0, true);
}

// head must point to four readable bytes; the 4 in the parameter is not enforced by the language.
// The bytes go out in the order given, with no big-endian conversion here.
bool DeviceLink::MCU_Upg_Start(const std::uint8_t head[4]) {
    return SendCommand(CMD_MCU, 0x02, OP_SET, head, 4, true);
}

bool DeviceLink::Hand_Connect(std::uint32_t loginValue) {
    DebugLog(L"Hand_Connect\n");
    // The caller judges the handshake from these fields: an answer from an earlier
    // connection must not be taken for this one.
    mNormalMode = false;
    // These resets have to stay ahead of the send: the reply is decoded by mcu_ack_process, and a
    // reset placed after the exchange would wipe what it had stored.
    mHandshakeStatus = 0;
    mDeviceModel = -1;
    std::uint8_t data[5];
    // The login value fills bytes 0 to 3, high byte first, so 0x12345678 goes out as 12 34 56 78;
    // the fifth byte is a constant zero.
    wire::PutBe32(data, loginValue);
    data[4] = 0;
    // Sent as a write, answered with data rather than an acknowledgement.
    return SendCommand(CMD_MCU, 0x08, OP_SET, data, 5, true, REPLY_TIMEOUT_MS, OP_UPDATE);
}

// The version is not part of the return value. Its reply travels through packet_process to
// mcu_ack_process, which decodes it.
bool DeviceLink::Get_Flash_Version() {
    DebugLog(L"Get_Flash_Version\n");
    return SendCommand(CMD_MCU, 0x0B, OP_GET, nullptr, 0, true, SHORT_REPLY_TIMEOUT_MS);
}

bool DeviceLink::Get_Bootloader_Version() {
    DebugLog(L"Get_Bootloader_Version\n");
    return SendCommand(CMD_MCU, 0x0C, OP_GET, nullptr, 0, true, SHORT_REPLY_TIMEOUT_MS);
}

// Builds two length-prefixed strings in one payload, password first. Password "abc" with note "hi"
// gives 03 61 62 63 02 68 69, seven bytes in all. Only the two lengths are logged, so the text
// must not be added to that line.
bool DeviceLink::SetPWD(const std::string& password, const std::string& note) {
    DebugLog(L"SetPWD password length %d, note length %d\n", static_cast<int>(password.size()),
             static_cast<int>(note.size()));
    // The 2 stands for the two length bytes. This test must come before the copies, because it
    // alone keeps them inside data. Empty strings pass and leave just their zero length byte.
    if (password.size() + note.size() + 2 > MAX_CMD_DATA_LEN) return false;
    std::uint8_t data[MAX_CMD_DATA_LEN];
    std::size_t at = 0;
    data[at++] = static_cast<std::uint8_t>(password.size());
    std::memcpy(data + at, password.data(), password.size());
    at += password.size();
    data[at++] = static_cast<std::uint8_t>(note.size());
    std::memcpy(data + at, note.data(), note.size());
    at += note.size();
    const bool ok = SendCommand(CMD_MCU, 0x0D, OP_SET, data, static_cast<std::uint8_t>(at), true);
    std::memset(data, 0, sizeof(data));
    return ok;
}

bool DeviceLink::Get_PWD() { return SendCommand(CMD_MCU, 0x0D, OP_GET, nullptr, 0, true); }

// CloseHIDDevice builds the same 0x1F command with value 0 itself and hands it straight to
// SendCtrlCommand, so a change of the sub-command or its payload has to be made in both places.
bool DeviceLink::PC_Connect(std::uint8_t value) {
    DebugLog(L"PC_Connect = %d\n", value);
    return SendNoRead(CMD_MCU, 0x1F, OP_SET, &value, 1);
}

// Unlike the other reads in this group, which pass true, this one leaves the choice of immediate
// to its caller.
bool DeviceLink::Get_Mcu_41(bool immediate) { return SendCommand(CMD_MCU, 0x41, OP_GET, nullptr, 0, immediate); }

bool DeviceLink::MCU_Reboot_Ctrl() {
    DebugLog(L"MCU_Reboot_Ctrl\n");
    return SendCommand(CMD_MCU, 0x8F, OP_SET, nullptr, 0, true);
}

bool DeviceLink::Factory_Default_Ctrl() {
    return SendCommand(CMD_MCU, 0x90, OP_SET, nullptr, 0, true, FACTORY_REPLY_TIMEOUT_MS);
}

bool DeviceLink::Set_Power_Off_Time(std::int32_t ms, bool immediate) {
    DebugLog(L"Set_Power_Off_Time = %dms\n", ms);
    std::uint8_t data[2];
    // The delay takes two bytes, high byte first: 3000 ms is 0x0BB8 and goes out as 0B B8.
    PutBe16(data, ms);
    return SendCommand(CMD_MCU, 0x91, OP_SET, data, 2, immediate);
}

// Uses the same sub-command as Set_Power_Off_Time; only the operation tells a read from a write.
// packet_process therefore compares the operation as well as the sub-command when it looks for the
// awaited reply.
bool DeviceLink::Get_Delay_Power_Off_Time() {
    DebugLog(L"Get_Delay_Power_Off_Time\n");
    return SendCommand(CMD_MCU, 0x91, OP_GET, nullptr, 0, true, SHORT_REPLY_TIMEOUT_MS);
}

bool DeviceLink::Set_Acc(std::int32_t value, bool immediate) {
    DebugLog(L"Set_Acc delay:%d\n", value);
    // Values above 255 are sent as 255. Negative ones down to -128 keep their two's complement
    // byte, so -1 goes out as 0xFF, the same byte as 255.
    const std::uint8_t v = Byte(value);
    return SendCommand(CMD_MCU, 0x92, OP_SET, &v, 1, immediate);
}

bool DeviceLink::Get_Acc() {
    DebugLog(L"Get_Acc\n");
    return SendCommand(CMD_MCU, 0x92, OP_GET, nullptr, 0, true);
}

// Sends a ping only when the link has been quiet for at least PING_MIN_GAP_MS. A false result can
// also mean that the ping was skipped as needless, so it must not be read as a lost device.
bool DeviceLink::PingMsg() {
    const std::uint32_t now = static_cast<std::uint32_t>(platform::NowMs());
    // SendCtrlCommand stamps mLastWriteTick after each hid_write, so ordinary commands postpone
    // the ping too. Both ticks are unsigned 32-bit values, which keeps the difference right when
    // the counter wraps: a last write at 0xFFFFFFF0 and a present tick of 0x10 give 32 ms.
    if (now - mLastWriteTick.load() < PING_MIN_GAP_MS) {
        DebugLog(L"skip ping as no need\n");
        return false;
    }
    return SendNoRead(CMD_MCU, 0x93, OP_SET, nullptr, 0);
}

bool DeviceLink::Set_Usb_Power_Pin(std::int32_t value, bool immediate) {
    DebugLog(L"Set_Usb_Power_Pin value:%d\n", value);
    const std::uint8_t v = Byte(value);
    return SendCommand(CMD_MCU, 0x95, OP_SET, &v, 1, immediate);
}

bool DeviceLink::Get_Usb_Power_Pin() {
    DebugLog(L"Get_Usb_Power_Pin\n");
    return SendCommand(CMD_MCU, 0x95, OP_GET, nullptr, 0, true);
}

bool DeviceLink::Set_RemOutDelay(std::int32_t value, bool immediate) {
    DebugLog(L"Set_RemOutDelay:%d\n", value);
    const std::uint8_t v = Byte(value);
    return SendCommand(CMD_MCU, 0x97, OP_SET, &v, 1, immediate);
}

bool DeviceLink::Get_RemOutDelay() {
    DebugLog(L"Get_RemOutDelay\n");
    return SendCommand(CMD_MCU, 0x97, OP_GET, nullptr, 0, true);
}

// This sub-command and 0xA1 below form a pair of their own with the same payloads as 0x01 and
// 0x02, so the two pairs are easy to confuse.
bool DeviceLink::MCU_Enter_BL_Upg_Mode() { return SendCommand(CMD_MCU, 0xA0, OP_SET, nullptr, 0, true); }

bool DeviceLink::MCU_BL_Upg_Start(const std::uint8_t head[4]) {
    return SendCommand(CMD_MCU, 0xA1, OP_SET, head, 4, true);
}

// ---- Device scenes and DSP flash (CMD_FLASH) ------------------------------------------

bool DeviceLink::Flash_Chip_Erase() { return SendCommand(CMD_FLASH, 0x02, OP_SET, nullptr, 0, true); }

bool DeviceLink::Flash_Upg_Start(const std::uint8_t head[4]) {
    return SendCommand(CMD_FLASH, 0x03, OP_SET, head, 4, true);
}

// Each block names its own target address, so this method keeps no position between calls and the
// caller has to advance the address. The payload is the address in four bytes, the count, then the
// data: address 0x00012000 with 50 bytes starts 00 01 20 00 32.
bool DeviceLink::Flash_Upg_Data(std::uint32_t address, const std::uint8_t* bytes, std::uint8_t n) {
    // 50 data bytes and the 5 bytes before them exactly fill the 55-byte array; raising this limit
    // alone would let the copy run past its end.
    if (n > 50) return false;
    std::uint8_t data[55];
    wire::PutBe32(data, address);
    data[4] = n;
    // With n of 0 the copy is skipped, so bytes may then be null; memcpy does not allow a null
    // source even for zero bytes.
    if (n) std::memcpy(data + 5, bytes, n);
    return SendNoRead(CMD_FLASH, 0x04, OP_SET, data, static_cast<std::uint8_t>(5 + n));
}

// immediately is a payload byte for the device. It is separate from the immediate argument of
// SendCommand, which is fixed at true here.
bool DeviceLink::SaveScene(std::int32_t scene, std::int32_t immediately) {
    DebugLog(L"SaveScene scene(%d) immediately=%d\n", scene, immediately);
    const std::uint8_t data[2] = {Byte(scene), Byte(immediately)};
    return SendCommand(CMD_FLASH, 0x08, OP_SET, data, 2, true, SCENE_REPLY_TIMEOUT_MS);
}

// The payload holds the source scene first and the target second; swapping them would reverse the
// request. Neither number is checked against a range of valid scenes, only clamped to a byte.
bool DeviceLink::ReadScene(std::int32_t fromScene, std::int32_t toScene) {
    DebugLog(L"ReadScene from scene(%d) to scene(%d)\n", fromScene, toScene);
    const std::uint8_t data[2] = {Byte(fromScene), Byte(toScene)};
    return SendCommand(CMD_FLASH, 0x09, OP_SET, data, 2, true, SCENE_REPLY_TIMEOUT_MS);
}

bool DeviceLink::DeleteScene(std::int32_t scene) {
    DebugLog(L"DeleteScene scene(%d)\n", scene);
    const std::uint8_t data[1] = {Byte(scene)};
    return SendCommand(CMD_FLASH, 0x0A, OP_SET, data, 1, true, SCENE_REPLY_TIMEOUT_MS);
}

bool DeviceLink::SetSceneName(std::int32_t scene, const std::uint8_t* name, std::uint8_t len) {
    // Two bytes are kept for the scene number and the length, so a longer name is refused whole
    // rather than cut.
    if (len > MAX_CMD_DATA_LEN - 2) return false;
    std::string shown(reinterpret_cast<const char*>(name), len);
    // strlen runs on the copy, whose own terminator stops it even if name has none. The shortening
    // affects the log alone: a name of "Hall" and two zero bytes is logged as Hall, yet all six
    // bytes are sent.
    shown.resize(std::strlen(shown.c_str()));  // the name up to its terminator
    DebugLog(L"SetSceneName scene(%d), len(%d), (name)%S\n", scene, len, shown);
    std::uint8_t data[MAX_CMD_DATA_LEN];
    data[0] = Byte(scene);
    data[1] = len;
    if (len) std::memcpy(data + 2, name, len);
    return SendCommand(CMD_FLASH, 0x0B, OP_SET, data, static_cast<std::uint8_t>(2 + len), true);
}

bool DeviceLink::Get_Scene_Name(std::int32_t scene) {
    const std::uint8_t data[1] = {Byte(scene)};
    return SendCommand(CMD_FLASH, 0x0B, OP_GET, data, 1, true);
}

// Writes n bytes of a scene's profile from position start. The header is the scene, start in two
// bytes and n: scene 2, start 300 and 16 bytes give 02 01 2C 10, then the data, 20 bytes in all.
bool DeviceLink::SetSceneProfile(std::int32_t scene, std::uint16_t start, const std::uint8_t* bytes, std::uint8_t n) {
    DebugLog(L"SetSceneProfile scene(%d)\n", scene);
    // The 4 is the header in front of the data; without this test the copy could overrun the
    // array.
    if (n > MAX_CMD_DATA_LEN - 4) return false;
    std::uint8_t data[MAX_CMD_DATA_LEN];
    data[0] = Byte(scene);
    PutBe16(data + 1, start);
    data[3] = n;
    if (n) std::memcpy(data + 4, bytes, n);
    return SendCommand(CMD_FLASH, 0x0C, OP_SET, data, static_cast<std::uint8_t>(4 + n), true,
                       SCENE_REPLY_TIMEOUT_MS);
}

// Sends the same four-byte header as SetSceneProfile, but here the last byte is the number of
// bytes asked for. No data follows, so len needs no check against the payload size.
bool DeviceLink::GetSceneProfile(std::int32_t scene, std::uint16_t start, std::uint8_t len) {
    DebugLog(L"GetSceneProfile scene(%d), start = %d, data_len = %d\n", scene, start, len);
    std::uint8_t data[4];
    data[0] = Byte(scene);
    PutBe16(data + 1, start);
    data[3] = len;
    return SendCommand(CMD_FLASH, 0x0C, OP_GET, data, 4, true, SCENE_REPLY_TIMEOUT_MS);
}

bool DeviceLink::Get_Flash_0D(std::uint8_t value) { return SendCommand(CMD_FLASH, 0x0D, OP_GET, &value, 1, true); }

bool DeviceLink::Get_Scene_ID() { return SendCommand(CMD_FLASH, 0x0E, OP_GET, nullptr, 0, true); }

bool DeviceLink::Get_Scene_Valid() { return SendCommand(CMD_FLASH, 0x0F, OP_GET, nullptr, 0, true); }

// ---- Karaoke (CMD_KTV) ------------------------------------------------------------------

bool DeviceLink::KTV_Mic_Vol_Ctrl(std::int32_t volume, bool immediate) {
    const std::uint8_t v = Byte(volume);
    return SendCommand(CMD_KTV, 0x01, OP_SET, &v, 1, immediate);
}
bool DeviceLink::KTV_Music_Vol_Ctrl(std::int32_t volume, bool immediate) {
    const std::uint8_t v = Byte(volume);
    return SendCommand(CMD_KTV, 0x02, OP_SET, &v, 1, immediate);
}
bool DeviceLink::KTV_Howling_Ctrl(std::int32_t on, bool immediate) {
    // Any non-zero value means on, so 2 and -1 both go out as 1; Byte would have sent them as 0x02
    // and 0xFF.
    const std::uint8_t v = on ? 1 : 0;
    return SendCommand(CMD_KTV, 0x03, OP_SET, &v, 1, immediate);
}
bool DeviceLink::KTV_Echo_Level_Ctrl(std::int32_t level, bool immediate) {
    const std::uint8_t v = Byte(level);
    return SendCommand(CMD_KTV, 0x04, OP_SET, &v, 1, immediate);
}
bool DeviceLink::KTV_Echo_Delay_Ctrl(std::int32_t ms, bool immediate) {
    std::uint8_t data[2];
    // A delay can exceed what one byte holds, hence two bytes here: 500 ms goes out as 01 F4.
    PutBe16(data, ms);
    return SendCommand(CMD_KTV, 0x05, OP_SET, data, 2, immediate);
}
bool DeviceLink::KTV_Reverb_Level_Ctrl(std::int32_t level, bool immediate) {
    const std::uint8_t v = Byte(level);
    return SendCommand(CMD_KTV, 0x06, OP_SET, &v, 1, immediate);
}
bool DeviceLink::KTV_Reverb_Time_Ctrl(std::int32_t time, bool immediate) {
    const std::uint8_t v = Byte(time);
    return SendCommand(CMD_KTV, 0x07, OP_SET, &v, 1, immediate);
}
bool DeviceLink::KTV_Voice_Changer_Ctrl(std::int32_t setting, bool immediate) {
    const std::uint8_t v = Byte(setting);
    return SendCommand(CMD_KTV, 0x08, OP_SET, &v, 1, immediate);
}
bool DeviceLink::KTV_Bass_Gain_Ctrl(std::int32_t gain, bool immediate) {
    // Gains can be negative, so they use SignedByte: -6 goes out as 0xFA, and anything above 127
    // is held at 127.
    const std::uint8_t v = SignedByte(gain);
    return SendCommand(CMD_KTV, 0x09, OP_SET, &v, 1, immediate);
}
bool DeviceLink::KTV_Treble_Gain_Ctrl(std::int32_t gain, bool immediate) {
    const std::uint8_t v = SignedByte(gain);
    return SendCommand(CMD_KTV, 0x0A, OP_SET, &v, 1, immediate);
}

// This getter and the nine below reuse the sub-command of the matching setter, with OP_GET and no
// payload; the two unnamed arguments do not influence the request. The value arrives through
// ktv_ack_process, not through the return value.
bool DeviceLink::Get_KTV_Mic_Vol(std::int32_t, std::int32_t) { return SendCommand(CMD_KTV, 0x01, OP_GET, nullptr, 0, true); }
bool DeviceLink::Get_KTV_Music_Vol(std::int32_t, std::int32_t) { return SendCommand(CMD_KTV, 0x02, OP_GET, nullptr, 0, true); }
bool DeviceLink::Get_KTV_Howling(std::int32_t, std::int32_t) { return SendCommand(CMD_KTV, 0x03, OP_GET, nullptr, 0, true); }
bool DeviceLink::Get_KTV_Echo_Level(std::int32_t, std::int32_t) { return SendCommand(CMD_KTV, 0x04, OP_GET, nullptr, 0, true); }
bool DeviceLink::Get_KTV_Echo_Delay(std::int32_t, std::int32_t) { return SendCommand(CMD_KTV, 0x05, OP_GET, nullptr, 0, true); }
bool DeviceLink::Get_KTV_Reverb_Level(std::int32_t, std::int32_t) { return SendCommand(CMD_KTV, 0x06, OP_GET, nullptr, 0, true); }
bool DeviceLink::Get_KTV_Reverb_Time(std::int32_t, std::int32_t) { return SendCommand(CMD_KTV, 0x07, OP_GET, nullptr, 0, true); }
bool DeviceLink::Get_KTV_Voice_Changer(std::int32_t, std::int32_t) { return SendCommand(CMD_KTV, 0x08, OP_GET, nullptr, 0, true); }
bool DeviceLink::Get_KTV_Bass_Gain(std::int32_t, std::int32_t) { return SendCommand(CMD_KTV, 0x09, OP_GET, nullptr, 0, true); }
bool DeviceLink::Get_KTV_Treble_Gain(std::int32_t, std::int32_t) { return SendCommand(CMD_KTV, 0x0A, OP_GET, nullptr, 0, true); }
