#pragma once
// Window message numbers of the main window and the registered (named) messages
// shared with other instances and other programs.
#include "platform/WindowMessages.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// The numbers themselves live with the platform layer, where every layer can reach them.
using platform::kPbtResume;
using platform::kPbtSuspend;
using platform::kScClose;
using platform::kScMaximize;
using platform::kScMinimize;
using platform::kScRestore;
using platform::kTileTimerConnected;
using platform::kTileTimerFrame;
using platform::kTileTimerPoll;
using platform::kTileTimerSpare3;
using platform::kTileTimerSpare4;
using platform::kTileTimerSync;
using platform::kTimerAutoRules;
using platform::kTimerFitToDesign;
using platform::kTimerProfileApply;
using platform::kTimerTrayMenu;
using platform::kWmActivate;
using platform::kWmActiveProfile;
using platform::kWmAutoFacts;
using platform::kWmClearUpdateBadge;
using platform::kWmClose;
using platform::kWmDestroy;
using platform::kWmDeviceArrival;
using platform::kWmDeviceRemoval;
using platform::kWmDisplayChange;
using platform::kWmDpiChanged;
using platform::kWmDpiDebug;
using platform::kWmExitShortcut;
using platform::kWmFileNotice;
using platform::kWmKeyHook;
using platform::kWmLanguageChosen;
using platform::kWmLButtonDblClk;
using platform::kWmLButtonUp;
using platform::kWmMenuCommand;
using platform::kWmMouseHover;
using platform::kWmMouseLeave;
using platform::kWmOpenSettings;
using platform::kWmPowerBroadcast;
using platform::kWmPowerStatus;
using platform::kWmRButtonUp;
using platform::kWmShowProgress;
using platform::kWmSyncEnrolment;
using platform::kWmSysCommand;
using platform::kWmTimer;
using platform::kWmTrayIcon;
using platform::kWmUser;

// Names of the registered messages.
inline constexpr std::string_view kInstanceMessageName = "Zandri Gaming Mouse";
inline constexpr std::string_view kForwardNoticeName = "{4695579F-999A-41d4-9FAF-EFFCE93EBF15}";
inline constexpr std::string_view kLightClaimName = "{4695579F-999A-41d4-9FAF-EFFCE93EBF16}";
inline constexpr std::string_view kLightRequestName = "{4695579F-999A-41d4-9FAF-EFFCE93EBF17}";

// Same name, same id, for the whole process (ids start at 0xC000 as the system's do).
unsigned RegisterWindowMessage(std::string_view name);

// The program's own registered message (WM_INSTANCE_MSG).
unsigned InstanceMessage();

} // namespace app
