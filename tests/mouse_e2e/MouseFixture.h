#pragma once
// The fixture of the suites that drive the real main window with the emulated mouse:
// the shared window fixture with the mouse plugged, its sync thread running and its
// lighting panel at hand.
#include "app/AppTestSupport.h"
#include "app/MainWnd.h"
#include "devices/objects/MouseDevice.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "panels/LightControlUI.h"
#include "platform/AtomicFile.h"
#include "platform/system_settings/RecordingSystemSettings.h"
#include "support/FamilyWindowFixture.h"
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

class MouseE2E : public familytest::FamilyE2E<COstrivanMouseDevice> {
protected:
    void SetUp() override {
        // What the desktop heard before the window: the tests count from here.
        ASSERT_TRUE(COstrivanMouseDevice::SystemSettings().WaitIdle(2000));
        settingsBeforeWindow = g_recordedSettings->Calls().size();
        Start(emu::MakeMouse());
        if (HasFatalFailure()) return;
        mouse = device;
        ASSERT_TRUE(WaitFor([&] { return mouse->SyncRunning(); }));
        light = mouse->LightPanel();
        ASSERT_NE(light, nullptr);
    }

    // Waits until the queued config write has gone out.
    bool Written() {
        return WaitFor([&] { return !mouse->ConfigWritePending(); }, 4000);
    }
    std::vector<uint8_t> Block() { return model->Config(0, kBlockLength); }
    size_t ConfigWrites() { return model->Requests(emu::cmd::kWriteBlock).size(); }

    COstrivanMouseDevice* mouse = nullptr;
    panels::CLightControlUI* light = nullptr;
    size_t settingsBeforeWindow = 0;
};

} // namespace mousetest
