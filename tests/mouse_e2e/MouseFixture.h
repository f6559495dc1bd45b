#pragma once
// The fixture of the suites that drive the real main window with the emulated mouse:
// a fresh config folder, the virtual bus, the window, and the mouse connected with its
// lighting and sync threads running.
#include "app/AppTestSupport.h"
#include "app/MainWnd.h"
#include "devices/objects/MouseDevice.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "panels/LightControlUI.h"
#include "platform/AtomicFile.h"
#include "platform/system_settings/RecordingSystemSettings.h"
#include "ui/UICommonControls.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <QDir>

#include <fstream>
#include <memory>

extern std::shared_ptr<platform::RecordingSystemSettings> g_recordedSettings;

namespace mousetest {

using apptest::Pump;
using apptest::WaitFor;
using devices::COstrivanMouseDevice;

constexpr size_t kBlockLength = 75;

class MouseE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test starts from the default profile.
        QDir config(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
        ASSERT_FALSE(config.path().isEmpty());
        config.removeRecursively();
        config.mkpath(".");
        app::SetAwake(true);
        bus = std::make_shared<emu::VirtualHidBus>();
        hid::SetBackend(bus);
        ASSERT_TRUE(COstrivanMouseDevice::SystemSettings().WaitIdle(2000));
        settingsBeforeWindow = g_recordedSettings->Calls().size();
        wnd = new app::CMainWnd;
        ASSERT_TRUE(wnd->Create(nullptr, "Zandri Gaming Mouse"));
        ASSERT_TRUE(WaitFor([&] { return wnd->IsInitialised(); }));
        model = emu::MakeMouse();
        bus->Plug(model);
        ASSERT_TRUE(WaitFor(
            [&] {
                return !apptest::DevicesOf<COstrivanMouseDevice>(*wnd).empty() &&
                       apptest::DevicesOf<COstrivanMouseDevice>(*wnd)[0]->ConnectCount() == 1;
            },
            4000));
        mouse = apptest::DevicesOf<COstrivanMouseDevice>(*wnd)[0];
        ASSERT_EQ(wnd->GetSelectedDevice(), mouse);
        ASSERT_TRUE(WaitFor([&] { return mouse->LightingRunning() && mouse->SyncRunning(); }));
        light = mouse->LightPanel();
        ASSERT_NE(light, nullptr);
    }
    void TearDown() override {
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
    }

    ui::CControlUI* Ctl(const std::string& name) { return mouse->FindSubControl(name); }
    template <class T>
    T* Ctl(const std::string& name, const char* iface) {
        return ui::ControlCast<T>(Ctl(name), iface);
    }
    void Raise(const std::string& name, const char* type) {
        ui::CControlUI* c = Ctl(name);
        ASSERT_NE(c, nullptr) << name;
        wnd->GetPaintManager().SendNotify(c, type);
    }
    // Waits until the queued config write has gone out.
    bool Written() {
        return WaitFor([&] { return !mouse->ConfigWritePending(); }, 4000);
    }
    std::vector<uint8_t> Block() { return model->Config(0, kBlockLength); }
    Json::Value ProfileOnDisk() {
        // Saves reach the disk through the file-writer thread.
        EXPECT_TRUE(platform::FlushFileWrites(4000));
        std::ifstream in(mouse->GetProfilePath());
        Json::Value v;
        in >> v;
        return v["Device"][0];
    }
    size_t ConfigWrites() { return model->Requests(emu::cmd::kWriteBlock).size(); }

    std::shared_ptr<emu::VirtualHidBus> bus;
    std::shared_ptr<emu::DeviceModel> model;
    app::CMainWnd* wnd = nullptr;
    COstrivanMouseDevice* mouse = nullptr;
    panels::CLightControlUI* light = nullptr;
    size_t settingsBeforeWindow = 0;
};

} // namespace mousetest
