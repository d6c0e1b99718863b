#pragma once
// The program's window messages. Pages, the keypad emulation, the parameter model, the transfer
// progress window and the remote server talk to each other with these codes; wParam and lParam
// carry what each code documents beside it.
#include "platform/WindowMessage.h"

#include <cstdint>

using torvo::WM_APP;

// posted by a page to the main window; wParam the PageExit it leaves by, lParam 0
inline constexpr uint32_t WM_SWITCH_PAGE = WM_APP + 0x100;
// sent by the keypad emulation to the keypad target; wParam KeypadKey 1..18
inline constexpr uint32_t WM_KEYPAD_KEY = WM_APP + 0x101;
// sent by a parameter to its bound window; wParam parameter number
inline constexpr uint32_t WM_PARAM_VALUE = WM_APP + 0x102;
inline constexpr uint32_t WM_PARAM_STEP = WM_APP + 0x103;
inline constexpr uint32_t WM_PARAM_STATE = WM_APP + 0x104;
// sent by the classic panel's menu strip to the classic panel
inline constexpr uint32_t WM_MENU_CELL_SELECTED = WM_APP + 0x10C;
// posted by the A-scan display and the DAC dialog to their parent
inline constexpr uint32_t WM_PANEL_CLOSE = WM_APP + 0x124;
// posted by a page that lost the instrument to the main window; wParam the page's serial
inline constexpr uint32_t WM_BACK_TO_MENU = WM_APP + 0x126;
// posted by the link to the progress window during long transfers; wParam percent done
inline constexpr uint32_t WM_TRANSFER_PROGRESS = WM_APP + 0x127;
inline constexpr uint32_t WM_TRANSFER_DONE = WM_APP + 0x128;
// posted or sent by the progress window to the data-logger and unit pages
inline constexpr uint32_t WM_PROGRESS_DONE = WM_APP + 0x129;
// remote-control server: listener to main window, main window to itself, main window to page
inline constexpr uint32_t WM_REMOTE_ACCEPT = WM_APP + 0x131;
inline constexpr uint32_t WM_REMOTE_SOCKET = WM_APP + 0x132;
inline constexpr uint32_t WM_REMOTE_SETTINGS_LOADED = WM_APP + 0x133;
inline constexpr uint32_t WM_REMOTE_EXIT = WM_APP + 0x134;
// posted by the A-scan display to the measurement screen; wParam 1 half screen on, 0 off
inline constexpr uint32_t WM_HALF_SCREEN = WM_APP + 0x135;
// sent by the small button to its parent; wParam control identifier
inline constexpr uint32_t WM_REPEAT_END = WM_APP + 0x136;
inline constexpr uint32_t WM_BUTTON_RELEASED = WM_APP + 0x137;
