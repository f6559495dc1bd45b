// The focused window from Hyprland's IPC, for a Hyprland without the foreign-toplevel
// protocol: "j/activewindow" on the request socket once, then the "activewindow>>CLASS,TITLE"
// lines of the event socket. The socket folder is $XDG_RUNTIME_DIR/hypr/<instance> (older
// versions: /tmp/hypr/<instance>).
#include "autoswitch/IpcSocket.h"
#include "autoswitch/SwayIpc.h"
#include "autoswitch/Watcher.h"

#include <json/json.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace autoswitch {

namespace hyprland {

// A line of the event socket: the focused window's class when it is an "activewindow" event.
std::optional<std::string> ActiveClassOfLine(const std::string& line) {
    static const std::string kEvent = "activewindow>>";
    if (line.rfind(kEvent, 0) != 0) return std::nullopt;
    const std::string data = line.substr(kEvent.size());
    return data.substr(0, data.find(',')); // the title after the comma may hold commas itself
}

} // namespace hyprland

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr size_t kMaxLine = 64 * 1024;

// The answer of one request on the request socket (Hyprland closes it after answering).
std::optional<std::string> Ask(const std::string& path, const std::string& request) {
    const int fd = ipc::ConnectUnix(path);
    if (fd < 0) return std::nullopt;
    std::string out;
    bool ok = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
    while (ok) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) ok = false;
        if (!ok) break;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0) break;
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n < 0 || out.size() > kMaxLine) ok = false;
        else out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok ? std::optional<std::string>(out) : std::nullopt;
}

class HyprlandFocus : public FocusSource {
public:
    ~HyprlandFocus() override {
        if (fd_ >= 0) ::close(fd_);
    }

    static std::unique_ptr<HyprlandFocus> Connect(std::string& why, const std::string& folder) {
        auto self = std::unique_ptr<HyprlandFocus>(new HyprlandFocus);
        const auto answer = Ask(folder + "/.socket.sock", "j/activewindow");
        if (!answer) return why = "Hyprland does not answer on its IPC socket", nullptr;
        Json::Value v;
        Json::CharReaderBuilder builder;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (reader->parse(answer->data(), answer->data() + answer->size(), &v, &errors) && v.isObject()) {
            if (v["class"].isString()) self->focus_.windowClass = v["class"].asString();
            if (v["pid"].isInt() && v["pid"].asInt() > 0) self->focus_.pid = v["pid"].asInt();
        }
        self->fd_ = ipc::ConnectUnix(folder + "/.socket2.sock");
        if (self->fd_ < 0) return why = "Hyprland's event socket cannot be reached", nullptr;
        return self;
    }

    FocusInfo Query(const platform::Event*) override {
        ReadEvents();
        return fd_ >= 0 ? focus_ : FocusInfo{};
    }
    std::string Unavailable() const override { return closed_ ? "Hyprland closed its IPC socket" : ""; }
    std::string Name() const override { return "Hyprland IPC"; }
    int EventFd() const override { return fd_; }
    bool ReadEvents() override {
        if (fd_ < 0) return false;
        if (!ipc::DrainInto(fd_, buffer_)) return Close();
        bool changed = false;
        for (size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
            const std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            const auto cls = hyprland::ActiveClassOfLine(line);
            if (!cls || *cls == focus_.windowClass) continue;
            focus_.windowClass = *cls;
            focus_.pid = 0; // the event names no pid, and the one before belongs to another window
            changed = true;
        }
        if (buffer_.size() > kMaxLine) return Close(); // no line end in sight: not Hyprland
        return changed;
    }

private:
    HyprlandFocus() { focus_.available = true; }
    bool Close() {
        ::close(fd_);
        fd_ = -1;
        closed_ = true;
        return true;
    }

    int fd_ = -1;
    std::string buffer_;
    FocusInfo focus_;
    std::atomic<bool> closed_{false};
};

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

} // namespace

std::unique_ptr<FocusSource> MakeHyprlandFocusSource(std::string& why) {
    const std::string instance = Env("HYPRLAND_INSTANCE_SIGNATURE");
    if (instance.empty() || instance.find('/') != std::string::npos) return why = "no Hyprland instance", nullptr;
    std::string folder = Env("XDG_RUNTIME_DIR") + "/hypr/" + instance;
    if (::access((folder + "/.socket2.sock").c_str(), F_OK) != 0) folder = "/tmp/hypr/" + instance;
    return HyprlandFocus::Connect(why, folder);
}

} // namespace autoswitch
