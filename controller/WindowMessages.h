#pragma once
// Numbers of the program's custom window messages, as the controller and the main window
// share them. The device link's own list (link/Messages.h) is the source of the numbers it
// posts; this header adds the firmware windows' range and is what ui/ and dialogs/ include.
// No Qt here.
#include <cstdint>

#include "link/Messages.h"
#include "platform/Post.h"

// Posted by the link and the controller (numbers from link/Messages.h):
//   WM_MENU_COMMAND           WM_USER + 3    menu choice (item name and user data)
//   WM_READ_DSP_VALUE         WM_USER + 210  wParam DSP sub-command, payload value or record
//   WM_READ_MCU_VALUE         WM_USER + 211  wParam MCU sub-command
//   WM_SAVE_SENCE             WM_USER + 213  scene names, valid mask, save acknowledgement
//   WM_DELETE_SENCE           WM_USER + 214
//   WM_READ_MCU_UNNORMAL      WM_USER + 215  handshake status 0xF0
//   WM_MCU_REBOOT             WM_USER + 216
//   WM_READ_IRC_VALUE         WM_USER + 217
//   WM_SHOW_CONNECT_FAIL      WM_USER + 218
//   WM_DSP_CONNECTED          WM_USER + 219
//   WM_DSP_DISCONNECTED       WM_USER + 221
//   WM_READ_KTV_VALUE         WM_USER + 222
//   WM_NEED_FORCE_UPDATE      WM_USER + 224
//   WM_READ_DSP_MEMORY        WM_USER + 225
//   WM_FLASH_SCENE_ID         WM_USER + 226
//   WM_DSP_FW_NEW             WM_USER + 227
//   WM_CONNECT_AUTH_FAIL      WM_USER + 228  handshake status 0xF2
//   WM_AUTOCAL_PROGRESS       WM_USER + 244
//   WM_SHOW_LOADING           WM_USER + 250
//   WM_CLOSE_LOADING          WM_USER + 251
//   WM_HIDE_DEVICE_NAME_EDIT  WM_USER + 252

// The firmware-update windows among themselves (WM_USER + 231 .. + 239).
inline constexpr std::uint32_t WM_FW_PROGRESS = platform::WM_USER + 231;        // wParam percent 0..100
inline constexpr std::uint32_t WM_FW_SUCCESS = platform::WM_USER + 232;
inline constexpr std::uint32_t WM_FW_FAIL = platform::WM_USER + 233;
inline constexpr std::uint32_t WM_FW_LOAD_FAIL = platform::WM_USER + 234;
inline constexpr std::uint32_t WM_FW_START_MCU = platform::WM_USER + 235;
inline constexpr std::uint32_t WM_FW_START_FLASH = platform::WM_USER + 236;
inline constexpr std::uint32_t WM_FW_REPLUG = platform::WM_USER + 237;
inline constexpr std::uint32_t WM_FW_RESET_PROGRESS = platform::WM_USER + 239;

// wParam of WM_DSP_CONNECTED, WM_DSP_DISCONNECTED and WM_SHOW_CONNECT_FAIL posted by a
// connection thread: this bit with the connection's number in the bits below it. The
// link's own WM_SHOW_CONNECT_FAIL (LINK_FAIL_QUEUE_SILENT) stays below the bit.
inline constexpr std::uintptr_t CONNECTION_MESSAGE_TAG = std::uintptr_t{1} << 30;

// Main-window timers the controller stops or starts.
inline constexpr std::uintptr_t GET_MAIN_VOLUME_TIMER = 0x1012;
// Flush ticks of the throttled channel and main volume (100 ms after the last throttled
// change); the main window's tick calls FlushChVolumes / FlushMainVolume.
inline constexpr std::uintptr_t CACHE_CH_VOLUME_TIMER = 7699;
inline constexpr std::uintptr_t CACHE_MAIN_VOLUME_TIMER = 7700;
