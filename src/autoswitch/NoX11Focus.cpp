// Built without the X11 client library: the focused window is never known.
#include "autoswitch/Watcher.h"

namespace autoswitch {

std::unique_ptr<FocusSource> MakeFocusSource() { return MakeNoFocusSource("built without X11 support"); }

} // namespace autoswitch
