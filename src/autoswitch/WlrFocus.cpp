// The focused window on wlroots compositors (sway, labwc, river, Wayfire, Hyprland): the
// foreign-toplevel protocol announces every toplevel with its app id and states, and the
// one whose state holds "activated" has the focus. The compositor pushes every change, so
// the watcher waits on the display's descriptor and nothing is polled. The protocol gives
// no pid: rules match the app id.
#include "autoswitch/Watcher.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace autoswitch {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr uint32_t kProtocolVersion = 3;

class WlrFocus : public FocusSource {
public:
    ~WlrFocus() override {
        for (auto& t : tops_) zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
        if (manager_) zwlr_foreign_toplevel_manager_v1_destroy(manager_);
        if (registry_) wl_registry_destroy(registry_);
        if (display_) wl_display_disconnect(display_);
    }

    // Connects and learns the toplevels there are; null with why when this compositor
    // does not offer the protocol or cannot be reached.
    static std::unique_ptr<WlrFocus> Connect(std::string& why) {
        auto self = std::unique_ptr<WlrFocus>(new WlrFocus);
        self->display_ = wl_display_connect(nullptr);
        if (!self->display_) return why = "the Wayland display cannot be reached", nullptr;
        self->registry_ = wl_display_get_registry(self->display_);
        wl_registry_add_listener(self->registry_, &kRegistryListener, self.get());
        if (!self->Roundtrip()) return why = "the Wayland display does not answer", nullptr;
        if (!self->manager_) return why = "the compositor offers no foreign-toplevel list", nullptr;
        // The second round trip brings the toplevels that are open now.
        if (!self->Roundtrip()) return why = "the Wayland display does not answer", nullptr;
        return self;
    }

    FocusInfo Query(const platform::Event*) override {
        ReadEvents();
        FocusInfo info;
        if (!Alive()) return info;
        info.available = true;
        for (const auto& t : tops_)
            if (t->activated) {
                info.windowClass = t->appId;
                break;
            }
        return info;
    }
    std::string Unavailable() const override { return Alive() ? "" : "the Wayland compositor closed the connection"; }
    std::string Name() const override { return "wlroots foreign-toplevel"; }
    int EventFd() const override { return Alive() ? wl_display_get_fd(display_) : -1; }
    bool ReadEvents() override {
        if (!Alive()) return false;
        changed_ = false;
        Pump(0);
        return changed_ || !Alive(); // a connection that just failed changes the facts too
    }

private:
    struct Toplevel {
        WlrFocus* owner = nullptr;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        std::string appId, pendingAppId;
        bool activated = false, pendingActivated = false;
    };

    WlrFocus() = default;

    bool Alive() const { return display_ && !finished_ && wl_display_get_error(display_) == 0; }

    // Reads and dispatches what the compositor sent, waiting at most timeoutMs for it.
    // False when the connection failed or nothing came in time.
    bool Pump(int timeoutMs) {
        while (wl_display_prepare_read(display_) != 0)
            if (wl_display_dispatch_pending(display_) < 0) return false;
        // A flush that fails (the compositor went away) is not the end yet: the read below
        // meets the closed socket and marks the display as failed.
        wl_display_flush(display_);
        pollfd p{wl_display_get_fd(display_), POLLIN, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r <= 0) {
            wl_display_cancel_read(display_);
            return false;
        }
        if (wl_display_read_events(display_) < 0) return false;
        return wl_display_dispatch_pending(display_) >= 0;
    }

    // A round trip bounded in time, so a compositor that hangs does not hang the caller.
    bool Roundtrip() {
        bool done = false;
        wl_callback* cb = wl_display_sync(display_);
        wl_callback_add_listener(cb, &kSyncListener, &done);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
        while (!done && Alive()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            Pump(static_cast<int>(left));
        }
        wl_callback_destroy(cb);
        return done;
    }

    // --- listeners: every event of the bound versions has an entry -----------------------
    static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* self = static_cast<WlrFocus*>(data);
        if (self->manager_ || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0) return;
        self->manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kProtocolVersion)));
        zwlr_foreign_toplevel_manager_v1_add_listener(self->manager_, &kManagerListener, self);
    }
    static void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
    static constexpr wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

    static void OnSyncDone(void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }
    static constexpr wl_callback_listener kSyncListener{OnSyncDone};

    static void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* self = static_cast<WlrFocus*>(data);
        auto t = std::make_unique<Toplevel>();
        t->owner = self;
        t->handle = handle;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, t.get());
        self->tops_.push_back(std::move(t));
    }
    static void OnFinished(void* data, zwlr_foreign_toplevel_manager_v1*) {
        auto* self = static_cast<WlrFocus*>(data);
        // The protocol destroys the manager with this event.
        zwlr_foreign_toplevel_manager_v1_destroy(self->manager_);
        self->manager_ = nullptr;
        self->finished_ = true;
        self->changed_ = true;
    }
    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener{OnToplevel, OnFinished};

    static void OnTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void OnAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
        static_cast<Toplevel*>(data)->pendingAppId = appId ? appId : "";
    }
    static void OnOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void OnState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        auto* t = static_cast<Toplevel*>(data);
        t->pendingActivated = false;
        const size_t count = states ? states->size / sizeof(uint32_t) : 0;
        for (size_t i = 0; i < count; ++i) {
            uint32_t s = 0;
            std::memcpy(&s, static_cast<const char*>(states->data) + i * sizeof s, sizeof s);
            if (s == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) t->pendingActivated = true;
        }
    }
    // The changes before "done" belong together: a window's new app id and state are seen at once.
    static void OnDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* t = static_cast<Toplevel*>(data);
        if (t->appId == t->pendingAppId && t->activated == t->pendingActivated) return;
        t->appId = t->pendingAppId;
        t->activated = t->pendingActivated;
        t->owner->changed_ = true;
    }
    static void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* t = static_cast<Toplevel*>(data);
        WlrFocus* self = t->owner;
        if (t->activated) self->changed_ = true;
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        std::erase_if(self->tops_, [t](const std::unique_ptr<Toplevel>& x) { return x.get() == t; });
    }
    static void OnParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kHandleListener{OnTitle, OnAppId, OnOutput, OnOutput,
                                                                              OnState, OnDone,  OnClosed, OnParent};

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::vector<std::unique_ptr<Toplevel>> tops_;
    std::atomic<bool> finished_{false}; // read by Unavailable() on the UI thread
    bool changed_ = false;
};

} // namespace

std::unique_ptr<FocusSource> MakeWlrFocusSource(std::string& why) { return WlrFocus::Connect(why); }

} // namespace autoswitch
