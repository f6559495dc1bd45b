#pragma once
// The fixture of the suites that drive the real main window with the emulated mouse
// pad or headset: a fresh config folder, the virtual bus, the window, and the device
// connected with its lighting running. The stand-in audio library starts from a
// fresh chip for every test.
#include "app/AppTestSupport.h"
#include "app/MainWnd.h"
#include "audio/AudioLibrary.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "platform/AtomicFile.h"
#include "ui/UICommonControls.h"
#include "ui/UIManager.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <QDir>

#include <fstream>
#include <memory>
#include <string>

namespace familytest {

using apptest::Pump;
using apptest::WaitFor;

using ChipControlFn = int (*)(const char*, char*, int);

// A command to the stand-in chip of the process; its answer.
inline std::string Chip(const std::string& command) {
    static auto control = reinterpret_cast<ChipControlFn>(audio::SharedLibrary().Symbol("osConfLibTestControl"));
    if (!control) return "(no library)";
    char out[16384] = {};
    control(command.c_str(), out, sizeof out);
    return out;
}

// The built-in families, with the keyboard's interfaces answering to another vendor/product pair
// (the emulated keyboard of a test).
inline devices::DeviceCatalog CatalogWithKeyboardAs(uint16_t vendorId, uint16_t productId) {
    devices::DeviceCatalog c = devices::BuiltInCatalog();
    for (auto& row : c.interfaces)
        if (row.kind == devices::kKindKeyboard) {
            row.vendorId = vendorId;
            row.productId = productId;
        }
    for (auto& f : c.families)
        if (f.Serves(devices::kKindKeyboard)) {
            f.option.vendorId = vendorId;
            f.option.productId = productId;
        }
    return c;
}

template <class Device>
class FamilyE2E : public ::testing::Test {
protected:
    // catalog: the window's families (tests may change a row); model: the device to plug.
    void Start(std::shared_ptr<emu::DeviceModel> m, const devices::DeviceCatalog& catalog = devices::BuiltInCatalog()) {
        QDir config(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
        ASSERT_FALSE(config.path().isEmpty());
        config.removeRecursively();
        config.mkpath(".");
        app::SetAwake(true);
        Chip("reset");
        bus = std::make_shared<emu::VirtualHidBus>();
        hid::SetBackend(bus);
        wnd = new app::CMainWnd(catalog);
        ASSERT_TRUE(wnd->Create(nullptr, "Zandri Gaming Mouse"));
        ASSERT_TRUE(WaitFor([&] { return wnd->IsInitialised(); }));
        model = std::move(m);
        bus->Plug(model);
        ASSERT_TRUE(WaitFor(
            [&] {
                auto found = apptest::DevicesOf<Device>(*wnd);
                return !found.empty() && found[0]->ConnectCount() == 1;
            },
            4000));
        device = apptest::DevicesOf<Device>(*wnd)[0];
        ASSERT_EQ(wnd->GetSelectedDevice(), device);
        ASSERT_TRUE(WaitFor([&] { return device->LightingRunning(); }));
    }
    void TearDown() override {
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
    }

    ui::CControlUI* Ctl(const std::string& name) { return device->FindSubControl(name); }
    template <class T>
    T* Ctl(const std::string& name, const char* iface) {
        return ui::ControlCast<T>(Ctl(name), iface);
    }
    void Raise(const std::string& name, const char* type) {
        ui::CControlUI* c = Ctl(name);
        ASSERT_NE(c, nullptr) << name;
        wnd->GetPaintManager().SendNotify(c, type);
    }
    // An option chosen by the user: selected, then its notification.
    void Choose(const std::string& name) {
        auto* o = Ctl<ui::COptionUI>(name, "Option");
        ASSERT_NE(o, nullptr) << name;
        o->Selected(true, false);
        Raise(name, "selectchanged");
    }
    Json::Value ProfileOnDisk() {
        EXPECT_TRUE(platform::FlushFileWrites(4000));
        std::ifstream in(device->GetProfilePath());
        Json::Value v;
        in >> v;
        return v["Device"][0];
    }

    std::shared_ptr<emu::VirtualHidBus> bus;
    std::shared_ptr<emu::DeviceModel> model;
    app::CMainWnd* wnd = nullptr;
    Device* device = nullptr;
};

} // namespace familytest
