#pragma once
// The lighting SDK server's view of the window's devices: each connected device is a
// controller ("Direct" plus its own effects, its LEDs as zones), client frames go to
// the device's lighting stream in place of its effect, and a client that leaves (or
// picks an effect) gives the device its own lighting back. Built and refreshed on the
// UI thread; the server's calls read a copy, write frames to the device's session and
// post the rest of the device work to the UI thread.
#include "sdkserver/LightingHost.h"
#include "sdkserver/SdkServer.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devices {
class COstrivanFamilyDevice;
class DeviceSession;
struct FamilyDescriptor;
} // namespace devices

namespace update {
class CSetWnd;
}

class QTimer;

namespace app {

class CMainWnd;

// A controller's LEDs as clients see them: zones in order, a name per LED, and which LED
// of the device each one is (controller LED i is the device's LED deviceLed[i]).
struct SdkLeds {
    std::vector<sdk::Zone> zones;
    std::vector<std::string> names;
    std::vector<int> deviceLed;
};
// From the family's descriptor: its LED groups, its key grid or its one strip.
SdkLeds DescribeLeds(const devices::FamilyDescriptor& family);

// Who has the lighting through the server: the client's name ("" none), and whether it
// waits because another program has the lighting of every device it drives.
struct SdkDriver {
    std::string client;
    bool waiting = false;
    bool operator==(const SdkDriver&) const = default;
};

class SdkHost : public sdk::LightingHost {
public:
    explicit SdkHost(CMainWnd& wnd);
    ~SdkHost() override;

    // The controllers again from the connected devices (UI thread); true when the list of
    // devices changed since the last time.
    bool Refresh();
    // Told whenever the client that has the lighting changes, on the UI thread.
    void SetOnDriverChanged(std::function<void(const SdkDriver&)> fn) { onDriver_ = std::move(fn); }
    SdkDriver Driver() const;
    // Looks again at who has the lighting (the window's claim may have changed) and tells
    // the window when it did, or always when `always` (the language changed). UI thread.
    void NoticeDriver(bool always = false);
    // The device behind controller `index` of the last refresh (null when there is none).
    devices::COstrivanFamilyDevice* DeviceAt(uint32_t index) const;
    // Every device an SDK client drove gets its own lighting back (server stopping).
    void ReleaseAll();
    // The window is going: the devices get their lighting back and are never reached again
    // (UI thread, with the server stopped first).
    void Shutdown();

    std::vector<sdk::Controller> Controllers() override;
    void DirectFrame(sdk::ClientId client, uint32_t index, std::vector<sdk::Colour> colours) override;
    void SetMode(sdk::ClientId client, uint32_t index, uint32_t mode, const sdk::Mode& settings, bool save) override;
    void Release(sdk::ClientId client) override;
    void ClientNamed(sdk::ClientId client, const std::string& name) override;

private:
    // One controller: the device's session (frames, the direct-mode flag), its family, and
    // its page, reached on the UI thread only for a change of its lighting record.
    struct Entry {
        devices::COstrivanFamilyDevice* page = nullptr;
        devices::DeviceSession* session = nullptr;
        const devices::FamilyDescriptor* family = nullptr;
        std::vector<int> deviceLed;
        bool operator==(const Entry& o) const { return page == o.page; }
    };
    // A device's part in direct mode, under mutex_.
    void TakeLocked(const Entry& e, sdk::ClientId client);
    void GiveBackLocked(devices::DeviceSession* s);
    // Runs fn on the UI thread later (dropped when the host is gone by then).
    void Post(std::function<void()> fn);

    CMainWnd& wnd_;
    QObject ui_; // lives on the UI thread: posted work runs there and dies with the host
    std::function<void(const SdkDriver&)> onDriver_;
    SdkDriver shownDriver_; // UI thread
    bool dead_ = false; // UI thread: after Shutdown nothing posted reaches a device

    mutable std::mutex mutex_; // a leaf: device calls made under it never wait on another thread
    std::vector<sdk::Controller> controllers_;
    std::vector<Entry> entries_; // same order as controllers_
    std::map<sdk::ClientId, std::string> names_;
    // Sessions in direct mode, the client driving each and its page (for the claim's state).
    struct Driven {
        sdk::ClientId client;
        devices::COstrivanFamilyDevice* page;
    };
    std::map<devices::DeviceSession*, Driven> drivenBy_;
};

// The title bar's line under the name says which SDK client has the lighting, in the
// window's language (its own subtitle when none has).
void ShowSdkDriver(CMainWnd& wnd, const SdkDriver& driver);

// A port as the user typed it (1..65535, digits only); nothing for anything else.
std::optional<uint16_t> ParsePort(const std::string& text);

// The server and its host as the program runs them: off by default, switched on by the
// settings window or `--sdk-server[=PORT]`, re-listing on hot-plug.
class SdkFront {
public:
    explicit SdkFront(CMainWnd& wnd);
    ~SdkFront();

    // The program's front while one exists (the settings window switches it).
    static SdkFront* Current();

    // False with Error() set when it cannot listen.
    bool Start(const std::string& address, uint16_t port);
    // Where the settings window's switch listens (the last Start's, else 127.0.0.1 and the
    // stored port).
    void SetEndpoint(const std::string& address, uint16_t port) {
        address_ = address;
        port_ = port;
    }
    // On or off as the user asked in the settings window, kept for the next start with the
    // port; true when the server now runs as asked. A running server on another port moves.
    bool Switch(bool on, uint16_t port);
    bool Switch(bool on) { return Switch(on, port_); }
    // Whether the user switched it on for every start, and on which port.
    static bool StoredOn();
    static uint16_t StoredPort();
    // The settings window's box drives this front (its switch, its port, its note).
    void OfferSwitch(update::CSetWnd& settings);
    void Stop();
    // Before the window's devices go (its destroy message): stopped for good.
    void Shutdown();
    bool Running() const { return server_.Running(); }
    uint16_t Port() const { return server_.Port(); }
    // The port the switch uses (the running server's, else the one asked for last).
    uint16_t EndpointPort() const { return port_; }
    const std::string& EndpointAddress() const { return address_; }
    std::string Error() const { return server_.Error(); }
    // The last start failed because another program listens on the port.
    bool PortBusy() const { return portBusy_; }
    SdkHost& Host() { return host_; }
    sdk::SdkServer& Server() { return server_; }

private:
    SdkHost host_;
    sdk::SdkServer server_{host_};
    QObject timerOwner_;
    QTimer* poll_ = nullptr; // owned by timerOwner_; runs only while the server does
    bool shutdown_ = false;
    bool portBusy_ = false;
    std::string address_ = "127.0.0.1";
    uint16_t port_ = StoredPort();
    std::string language_; // the language file the driver line was last written in
};

} // namespace app
