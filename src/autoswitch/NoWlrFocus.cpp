// Built without the Wayland client library: wlroots compositors are reached through their
// IPC sockets only.
#include "autoswitch/Watcher.h"

namespace autoswitch {

std::unique_ptr<FocusSource> MakeWlrFocusSource(std::string& why) {
    why = "built without Wayland support";
    return nullptr;
}

} // namespace autoswitch
