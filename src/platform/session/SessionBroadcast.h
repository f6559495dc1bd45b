#pragma once
// Named messages shared with the other programs of the user's session, such as the
// lighting-control handshake: a D-Bus signal on the session bus when one is there,
// otherwise delivered only between the channels of this process.
//
// On the bus every message is the signal
//   path "/com/zandri/GamingMouse", interface "com.zandri.GamingMouse.Broadcast",
//   member "Message", arguments (s name, t wParam, x lParam)
// which any program of the session may send or listen to. A channel never hears its own
// messages.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

inline constexpr const char* kBroadcastPath = "/com/zandri/GamingMouse";
inline constexpr const char* kBroadcastInterface = "com.zandri.GamingMouse.Broadcast";
inline constexpr const char* kBroadcastMember = "Message";

class SessionBroadcast {
public:
    using Receiver = std::function<void(const std::string& name, uint64_t wParam, int64_t lParam)>;

    // Make it on a thread with a Qt event loop: the receiver runs there. connection
    // empty: the session bus the program shares with the desktop; a name opens a
    // connection of its own (another program, as far as the bus can tell).
    explicit SessionBroadcast(Receiver receiver, const std::string& connection = {});
    ~SessionBroadcast();
    SessionBroadcast(const SessionBroadcast&) = delete;
    SessionBroadcast& operator=(const SessionBroadcast&) = delete;

    // True when the messages go over a session bus.
    bool OnBus() const;
    void Send(const std::string& name, uint64_t wParam, int64_t lParam);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Whether a session bus can be reached without starting one (its address is set, or the
// per-user bus socket exists).
bool SessionBusAvailable();

} // namespace platform
