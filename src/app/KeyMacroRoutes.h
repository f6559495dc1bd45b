#pragma once
// The notification rows of the key assignment panel, the macro editor, their recording
// and the macro action menu, for the selected device when its family takes them.
#include <string>

namespace app {

class CMainWnd;
class NotifyRoutes;

void AddKeyMacroRoutes(CMainWnd& wnd, NotifyRoutes& routes);

// A macro write's result for the user: -1 failed, a positive n that many steps must go.
void TellMacroWriteResult(CMainWnd& wnd, int result);

// An item of the macro action menu (a menu command that is not the tray menu's).
void OnMacroMenuItem(CMainWnd& wnd, const std::string& item);

} // namespace app
