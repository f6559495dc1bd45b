#pragma once
// The notification rows of the key assignment panel, the macro editor, their recording
// and the macro action menu, for the selected device when its family takes them.
#include "devices/session/DeviceSession.h"

#include <string>

namespace app {

class CMainWnd;
class NotifyRoutes;

void AddKeyMacroRoutes(CMainWnd& wnd, NotifyRoutes& routes);

// How a write of macros and keys ended, for the user: saved, refused, not there, or too large.
void TellMacroWriteResult(CMainWnd& wnd, devices::KeysWriteResult result);

// An item of the macro action menu (a menu command that is not the tray menu's).
void OnMacroMenuItem(CMainWnd& wnd, const std::string& item);

} // namespace app
