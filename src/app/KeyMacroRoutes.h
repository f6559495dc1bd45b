#pragma once
// The notification rows of the key assignment panel, the macro editor, their recording
// and the macro action menu, for the selected device when its family takes them.
#include "devices/session/DeviceSession.h"

#include <string>
#include <string_view>

namespace devices {
class COstrivanUSBDevice;
}

namespace app {

class CMainWnd;
class NotifyRoutes;

void AddKeyMacroRoutes(CMainWnd& wnd, NotifyRoutes& routes);

// How a write of macros and keys ended, for the user: saved, refused, not there, or too large.
// deviceNameKey: the family's display-name key, so the notice names the device it went to.
void TellMacroWriteResult(CMainWnd& wnd, const std::string& deviceNameKey, devices::KeysWriteResult result);

// The display-name key of the device's family ("unknow_device_name_text" without a family).
std::string DeviceNameKey(devices::COstrivanUSBDevice& device);
// The key of a device's name inside a sentence ("the mouse" beside the tile's "Mouse"):
// "ms_device_name_text" -> "ms_device_name_inline_text".
std::string InSentenceNameKey(std::string_view displayNameKey);
// The language's text of noticeKey with its "%s" replaced by the device's name in a sentence.
std::string DeviceNotice(const std::string& noticeKey, const std::string& deviceNameKey);

// An item of the macro action menu (a menu command that is not the tray menu's).
void OnMacroMenuItem(CMainWnd& wnd, const std::string& item);

} // namespace app
