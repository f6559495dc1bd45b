// The focused window from sway's IPC socket ($SWAYSOCK), for a sway without the
// foreign-toplevel protocol: the tree once, then the "window" events sway pushes. It also
// gives the window's pid, and the X11 class of XWayland windows.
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
#include <cstdint>
#include <cstring>
#include <memory>

namespace autoswitch::sway {

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr size_t kHeader = sizeof kMagic + 8;

std::string Text(const Json::Value& v, const char* key) {
    const Json::Value& x = v[key];
    return x.isString() ? x.asString() : std::string();
}

// The focused node of a tree, searched depth first (sway marks exactly one).
const Json::Value* FindFocused(const Json::Value& node, int depth = 0) {
    if (!node.isObject() || depth > 64) return nullptr;
    if (node["focused"].isBool() && node["focused"].asBool()) return &node;
    for (const char* list : {"nodes", "floating_nodes"}) {
        const Json::Value& children = node[list];
        if (!children.isArray()) continue;
        for (const Json::Value& c : children)
            if (const Json::Value* f = FindFocused(c, depth + 1)) return f;
    }
    return nullptr;
}

} // namespace

std::string Encode(uint32_t type, const std::string& payload) {
    std::string out(kMagic, sizeof kMagic);
    const auto length = static_cast<uint32_t>(payload.size());
    out.append(reinterpret_cast<const char*>(&length), 4);
    out.append(reinterpret_cast<const char*>(&type), 4);
    return out + payload;
}

Decoded Decode(std::string& buffer, Message& out) {
    if (buffer.size() < kHeader) return Decoded::NeedMore;
    if (std::memcmp(buffer.data(), kMagic, sizeof kMagic) != 0) return Decoded::Bad;
    uint32_t length = 0, type = 0;
    std::memcpy(&length, buffer.data() + sizeof kMagic, 4);
    std::memcpy(&type, buffer.data() + sizeof kMagic + 4, 4);
    if (length > kMaxPayload) return Decoded::Bad;
    if (buffer.size() < kHeader + length) return Decoded::NeedMore;
    out.type = type;
    out.payload.assign(buffer, kHeader, length);
    buffer.erase(0, kHeader + length);
    return Decoded::Message;
}

FocusInfo FocusOfContainer(const Json::Value& c) {
    FocusInfo info;
    info.available = true;
    if (!c.isObject()) return info;
    // A workspace or an output can hold the focus too: then no window has it.
    const std::string type = Text(c, "type");
    if (type != "con" && type != "floating_con") return info;
    const Json::Value& x11 = c["window_properties"];
    if (x11.isObject()) {
        const std::string instance = Text(x11, "instance"), cls = Text(x11, "class");
        info.windowClass = instance.empty() ? cls : cls.empty() ? instance : instance + "\n" + cls;
    } else {
        info.windowClass = Text(c, "app_id");
    }
    if (c["pid"].isInt() && c["pid"].asInt() > 0) info.pid = c["pid"].asInt();
    return info;
}

std::optional<FocusInfo> FocusOfMessage(const Message& m, int64_t& focusedId) {
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(m.payload.data(), m.payload.data() + m.payload.size(), &root, &errors) || !root.isObject())
        return std::nullopt;
    auto idOf = [](const Json::Value& c) { return c.isObject() && c["id"].isInt64() ? c["id"].asInt64() : -1; };
    if (m.type == kGetTree) {
        const Json::Value* f = FindFocused(root);
        focusedId = f ? idOf(*f) : -1;
        return f ? FocusOfContainer(*f) : FocusInfo{true, {}, 0};
    }
    if (m.type == kWorkspaceEvent) {
        // An empty workspace took the focus: no window has it. One with windows is followed
        // by the window event of the window it focuses.
        const Json::Value& ws = root["current"];
        if (Text(root, "change") != "focus" || !ws.isObject()) return std::nullopt;
        auto empty = [&](const char* list) { return !ws[list].isArray() || ws[list].empty(); };
        if (!empty("nodes") || !empty("floating_nodes")) return std::nullopt;
        focusedId = -1;
        return FocusInfo{true, {}, 0};
    }
    if (m.type != kWindowEvent) return std::nullopt;
    const std::string change = Text(root, "change");
    const Json::Value& c = root["container"];
    if (change == "focus") {
        focusedId = idOf(c);
        return FocusOfContainer(c);
    }
    // The focused window closed: until sway names the next one, nothing has the focus.
    if (change == "close" && idOf(c) == focusedId && focusedId >= 0) {
        focusedId = -1;
        return FocusInfo{true, {}, 0};
    }
    // A window that changes its app id or class while it has the focus.
    if ((change == "title" || change == "urgent" || change == "mark") && idOf(c) == focusedId && focusedId >= 0)
        return FocusOfContainer(c);
    return std::nullopt;
}

} // namespace autoswitch::sway

namespace autoswitch {

namespace {

constexpr int kConnectTimeoutMs = 1000;

class SwayFocus : public FocusSource {
public:
    ~SwayFocus() override {
        if (fd_ >= 0) ::close(fd_);
    }

    static std::unique_ptr<SwayFocus> Connect(std::string& why, const std::string& path) {
        if (path.empty()) return why = "no sway IPC socket", nullptr;
        auto self = std::unique_ptr<SwayFocus>(new SwayFocus);
        self->fd_ = ipc::ConnectUnix(path);
        if (self->fd_ < 0) return why = "the sway IPC socket cannot be reached", nullptr;
        // The tree first, then the events: what changes after the tree was made still arrives.
        if (!self->Send(sway::kGetTree, "") || !self->Send(sway::kSubscribe, R"(["window","workspace"])"))
            return why = "the sway IPC socket cannot be written", nullptr;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
        while (!self->haveTree_ && self->fd_ >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            pollfd p{self->fd_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            self->ReadEvents();
        }
        if (!self->haveTree_) return why = "sway does not answer on its IPC socket", nullptr;
        return self;
    }

    FocusInfo Query(const platform::Event*) override {
        ReadEvents();
        return fd_ >= 0 ? focus_ : FocusInfo{};
    }
    // Asked from the UI thread while the watcher's thread reads: broken_ is written once,
    // before closed_ says so.
    std::string Unavailable() const override { return closed_ ? broken_ : ""; }
    std::string Name() const override { return "sway IPC"; }
    int EventFd() const override { return fd_; }
    bool ReadEvents() override {
        if (fd_ < 0) return false;
        if (!ipc::DrainInto(fd_, buffer_)) return Close("sway closed its IPC socket");
        bool changed = false;
        sway::Message m;
        for (;;) {
            const sway::Decoded d = sway::Decode(buffer_, m);
            if (d == sway::Decoded::NeedMore) break;
            if (d == sway::Decoded::Bad) return Close("sway sent a message that cannot be read");
            if (m.type == sway::kGetTree) haveTree_ = true;
            if (auto f = sway::FocusOfMessage(m, focusedId_)) {
                changed |= f->windowClass != focus_.windowClass || f->pid != focus_.pid;
                focus_ = std::move(*f);
            }
        }
        return changed;
    }

private:
    SwayFocus() { focus_.available = true; }

    bool Send(uint32_t type, const std::string& payload) {
        const std::string m = sway::Encode(type, payload);
        // Small requests on a fresh socket: the buffer takes them whole.
        return ::send(fd_, m.data(), m.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(m.size());
    }
    // The socket is closed and the focus unknown from now on; true: that changed the facts.
    bool Close(const char* why) {
        ::close(fd_);
        fd_ = -1;
        broken_ = why;
        closed_ = true;
        buffer_.clear();
        return true;
    }

    int fd_ = -1;
    std::string buffer_;
    std::string broken_;
    std::atomic<bool> closed_{false};
    FocusInfo focus_;
    int64_t focusedId_ = -1;
    bool haveTree_ = false;
};

} // namespace

std::unique_ptr<FocusSource> MakeSwayFocusSource(std::string& why, const std::string& socketPath) {
    return SwayFocus::Connect(why, socketPath);
}

} // namespace autoswitch
