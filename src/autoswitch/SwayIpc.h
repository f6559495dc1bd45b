#pragma once
// sway's IPC messages ("i3-ipc", payload length and type in the machine's byte order, then
// JSON) and Hyprland's event lines, and what they say about the focused window. Pure: the
// sockets are in SwayFocus.cpp and HyprlandFocus.cpp.
#include "autoswitch/AutoRules.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Json {
class Value;
}

namespace autoswitch::sway {

inline constexpr uint32_t kSubscribe = 2;
inline constexpr uint32_t kGetTree = 4;
inline constexpr uint32_t kWorkspaceEvent = 0x80000000;
inline constexpr uint32_t kWindowEvent = 0x80000003;
// A whole tree of a busy desktop is a few hundred kilobytes; more is not a sway we can read.
inline constexpr uint32_t kMaxPayload = 16u << 20;

struct Message {
    uint32_t type = 0;
    std::string payload;
};

std::string Encode(uint32_t type, const std::string& payload);

enum class Decoded { Message, NeedMore, Bad };
// Takes the first whole message off the front of buffer. Bad: not the IPC's magic, or a
// length past kMaxPayload; the connection cannot be read further.
Decoded Decode(std::string& buffer, Message& out);

// The focus a container of the tree stands for (available, with no window for a workspace).
FocusInfo FocusOfContainer(const Json::Value& container);
// The focus after a tree reply or a window event; nullopt when the message does not change
// it (or is not JSON). focusedId: the focused container's id, kept between messages.
std::optional<FocusInfo> FocusOfMessage(const Message& m, int64_t& focusedId);

} // namespace autoswitch::sway

namespace autoswitch::hyprland {

// A line of Hyprland's event socket: the focused window's class when it is an
// "activewindow>>CLASS,TITLE" event ("" when no window has the focus), else nullopt.
std::optional<std::string> ActiveClassOfLine(const std::string& line);

} // namespace autoswitch::hyprland
