#pragma once
// Numbers of the program's custom window messages, shared by the device link, the
// controller, the main window and the dialogs. No Qt here.
//
// A message that carries a plain value (the lParam of the Windows design) carries it as a
// payload of type LParamValue: platform::MakePayload(LParamValue{v}), read back with
// platform::PayloadAs<LParamValue>(payload). Messages with a record carry the record.
#include <cstdint>

#include "platform/Post.h"

struct LParamValue {
    std::intptr_t value = 0;
};

inline constexpr std::uint32_t WM_MENU_COMMAND = platform::WM_USER + 3;
inline constexpr std::uint32_t WM_READ_DSP_VALUE = platform::WM_USER + 210;
inline constexpr std::uint32_t WM_READ_MCU_VALUE = platform::WM_USER + 211;
inline constexpr std::uint32_t WM_SAVE_SENCE = platform::WM_USER + 213;
inline constexpr std::uint32_t WM_DELETE_SENCE = platform::WM_USER + 214;
inline constexpr std::uint32_t WM_READ_MCU_UNNORMAL = platform::WM_USER + 215;
inline constexpr std::uint32_t WM_MCU_REBOOT = platform::WM_USER + 216;
inline constexpr std::uint32_t WM_READ_IRC_VALUE = platform::WM_USER + 217;
inline constexpr std::uint32_t WM_SHOW_CONNECT_FAIL = platform::WM_USER + 218;
inline constexpr std::uint32_t WM_DSP_CONNECTED = platform::WM_USER + 219;
inline constexpr std::uint32_t WM_DSP_DISCONNECTED = platform::WM_USER + 221;
inline constexpr std::uint32_t WM_READ_KTV_VALUE = platform::WM_USER + 222;
inline constexpr std::uint32_t WM_NEED_FORCE_UPDATE = platform::WM_USER + 224;
inline constexpr std::uint32_t WM_READ_DSP_MEMORY = platform::WM_USER + 225;
inline constexpr std::uint32_t WM_FLASH_SCENE_ID = platform::WM_USER + 226;
inline constexpr std::uint32_t WM_DSP_FW_NEW = platform::WM_USER + 227;
inline constexpr std::uint32_t WM_CONNECT_AUTH_FAIL = platform::WM_USER + 228;
// The firmware windows use WM_USER + 231 to + 239 among themselves.
inline constexpr std::uint32_t WM_AUTOCAL_PROGRESS = platform::WM_USER + 244;
inline constexpr std::uint32_t WM_SHOW_LOADING = platform::WM_USER + 250;
inline constexpr std::uint32_t WM_CLOSE_LOADING = platform::WM_USER + 251;
inline constexpr std::uint32_t WM_HIDE_DEVICE_NAME_EDIT = platform::WM_USER + 252;
