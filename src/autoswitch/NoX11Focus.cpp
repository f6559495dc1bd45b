// Built without the X11 client library: the focused window is never known on X11.
#include "autoswitch/Watcher.h"

namespace autoswitch {

std::unique_ptr<FocusSource> MakeX11FocusSource(std::string& why) {
    why = "built without X11 support";
    return nullptr;
}

} // namespace autoswitch
