#pragma once
// Window message and timer numbers shared by every layer. They keep the numbers
// the system's messages have on the desktop the program was first written for,
// so tests can inject them and lower layers never copy a number of their own.
#include <cstdint>

namespace platform {

// System messages.
inline constexpr unsigned kWmDestroy = 0x0002;
inline constexpr unsigned kWmActivate = 0x0006;
inline constexpr unsigned kWmClose = 0x0010;
inline constexpr unsigned kWmDisplayChange = 0x007E;
inline constexpr unsigned kWmSysCommand = 0x0112;
inline constexpr unsigned kWmTimer = 0x0113;
inline constexpr unsigned kWmLButtonUp = 0x0202; // 514
inline constexpr unsigned kWmLButtonDblClk = 0x0203;
inline constexpr unsigned kWmRButtonUp = 0x0205; // 517
inline constexpr unsigned kWmPowerBroadcast = 0x0218;
inline constexpr unsigned kWmMouseHover = 0x02A1;
inline constexpr unsigned kWmMouseLeave = 0x02A3;
inline constexpr unsigned kWmDpiChanged = 0x02E0;
inline constexpr unsigned kWmUser = 0x0400;
inline constexpr uintptr_t kPbtSuspend = 4;
inline constexpr uintptr_t kPbtResume = 18;
inline constexpr uintptr_t kScMinimize = 0xF020;
inline constexpr uintptr_t kScMaximize = 0xF030;
inline constexpr uintptr_t kScClose = 0xF060;
inline constexpr uintptr_t kScRestore = 0xF120;

// Private messages of the main window.
inline constexpr unsigned kWmTrayIcon = kWmUser + 1; // 1025
inline constexpr unsigned kWmKeyHook = kWmUser + 30; // 1054, wParam 0 off / 1 on
inline constexpr unsigned kWmMenuCommand = 1145; // menu item clicked
inline constexpr unsigned kWmDpiDebug = 1224;
inline constexpr unsigned kWmShowProgress = 3072; // 0x0C00
inline constexpr unsigned kWmLanguageChosen = 3089; // 0x0C11
inline constexpr unsigned kWmDeviceArrival = 3090; // 0x0C12, wParam = slot index
inline constexpr unsigned kWmDeviceRemoval = 3091; // 0x0C13, wParam = slot index
inline constexpr unsigned kWmOpenSettings = 3093; // 0x0C15
inline constexpr unsigned kWmClearUpdateBadge = 3094; // 0x0C16
inline constexpr unsigned kWmActiveProfile = 3328; // active profile read from a device
inline constexpr unsigned kWmPowerStatus = 3329; // power status, wParam = charge byte
inline constexpr unsigned kWmFileNotice = 3400; // a file problem to tell the user about
inline constexpr unsigned kWmExitShortcut = 3401; // Ctrl+Q: leave as the tray menu's exit does
inline constexpr unsigned kWmAutoFacts = 3402; // the profile rules' watcher has new facts
inline constexpr unsigned kWmSyncEnrolment = 3403; // a device joined or left the shared effect

// Main-window timers (one-shot).
inline constexpr unsigned kTimerFitToDesign = 1011;
inline constexpr unsigned kTimerTrayMenu = 1032;
inline constexpr unsigned kTimerProfileApply = 1055;
inline constexpr unsigned kTimerAutoRules = 1060; // every 2 s: rules files changed by another program

// Timers of a device's tile in the device list.
inline constexpr unsigned kTileTimerFrame = 1000; // every 5 ms: show (and stream) the frame
inline constexpr unsigned kTileTimerConnected = 1001; // 500 ms after an arrival
inline constexpr unsigned kTileTimerSync = 1002; // the device switched profile by itself
inline constexpr unsigned kTileTimerSpare3 = 1003;
inline constexpr unsigned kTileTimerSpare4 = 1004;
inline constexpr unsigned kTileTimerPoll = 1005; // power poll, every 5000 ms

} // namespace platform
