#pragma once
// The Unix stream sockets the compositors' IPC speaks over (sway, Hyprland): connected
// without blocking, and read without waiting into a buffer the caller parses.
#include <string>

namespace autoswitch::ipc {

// A non-blocking connection to the socket at path; -1 when it cannot be reached.
int ConnectUnix(const std::string& path);
// Appends what fd has to buffer without waiting. False once the peer closed it or it failed.
bool DrainInto(int fd, std::string& buffer);

} // namespace autoswitch::ipc
