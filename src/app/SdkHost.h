#pragma once
// The lighting SDK server's view of the window's devices: each connected device is a
// controller ("Direct" plus its own effects, its LEDs as zones), client frames go to
// the device's lighting stream in place of its effect, and a client that leaves (or
// picks an effect) gives the device its own lighting back. Built and refreshed on the
// UI thread; the server's calls read a copy and post device work to the UI thread.
#include "sdkserver/LightingHost.h"
#include "sdkserver/SdkServer.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace devices {
class COstrivanFamilyDevice;
}

namespace app {

class CMainWnd;

class SdkHost : public sdk::LightingHost {
public:
    explicit SdkHost(CMainWnd& wnd);
    ~SdkHost() override;

    // The controllers again from the connected devices (UI thread); true when the list of
    // devices changed since the last time.
    bool Refresh();
    // Told whenever the client that has the lighting changes ("" when none has it), on the UI thread.
    void SetOnDriverChanged(std::function<void(const std::string&)> fn) { onDriver_ = std::move(fn); }
    // The name of the client driving a device now ("" when none does).
    std::string Driver() const;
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
    // A device's part in direct mode, under mutex_.
    void TakeLocked(devices::COstrivanFamilyDevice* d, sdk::ClientId client);
    void GiveBackLocked(devices::COstrivanFamilyDevice* d);
    // Runs fn on the UI thread later (dropped when the host is gone by then).
    void Post(std::function<void()> fn);
    void NoticeDriver();

    CMainWnd& wnd_;
    QObject ui_; // lives on the UI thread: posted work runs there and dies with the host
    std::function<void(const std::string&)> onDriver_;
    std::string shownDriver_; // UI thread
    bool dead_ = false; // UI thread: after Shutdown nothing posted reaches a device

    mutable std::mutex mutex_; // a leaf: device calls made under it never wait on another thread
    std::vector<sdk::Controller> controllers_;
    std::vector<devices::COstrivanFamilyDevice*> devices_; // same order as controllers_
    std::map<sdk::ClientId, std::string> names_;
    std::map<devices::COstrivanFamilyDevice*, sdk::ClientId> drivenBy_;
};

// The title bar's line under the name says which SDK client has the lighting ("" none).
void ShowSdkDriver(CMainWnd& wnd, const std::string& driver);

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
    // Where the settings window's switch listens (the last Start's, else 127.0.0.1:6742).
    void SetEndpoint(const std::string& address, uint16_t port) {
        address_ = address;
        port_ = port;
    }
    // On or off as the user asked in the settings window, kept for the next start; true
    // when the server now runs as asked.
    bool Switch(bool on);
    // Whether the user switched it on for every start.
    static bool StoredOn();
    void Stop();
    // Before the window's devices go (its destroy message): stopped for good.
    void Shutdown();
    bool Running() const { return server_.Running(); }
    uint16_t Port() const { return server_.Port(); }
    std::string Error() const { return server_.Error(); }
    SdkHost& Host() { return host_; }
    sdk::SdkServer& Server() { return server_; }

private:
    SdkHost host_;
    sdk::SdkServer server_{host_};
    QObject timerOwner_;
    bool shutdown_ = false;
    std::string address_ = "127.0.0.1";
    uint16_t port_ = sdk::kDefaultPort;
};

} // namespace app
