// A device session on the emulated bus: opened without any window, it reads what the
// device tells and writes each family's lighting block and the keyboard's key map.
#include "devices/FamilyViews.h"
#include "devices/session/DeviceSession.h"
#include "emulator/DeviceModel.h"
#include "emulator/VirtualHidBus.h"
#include "hid/HidBackend.h"
#include "platform/Folders.h"
#include "support/EmulatedBusFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>

namespace {

class DeviceSessionTest : public testing_util::EmulatedBusTest {
protected:
    // This is the bus path of the model's command collection, which is what a session opens.
    std::string CommandPath(const emu::DeviceModel& m) { return bus->PathOf(m, m.CommandCollection()); }
};

TEST_F(DeviceSessionTest, EveryFamilyTakesItsLightingBlockWithoutAWindow) {
    const struct {
        const devices::FamilyDescriptor* family;
        std::shared_ptr<emu::DeviceModel> model;
    } kCases[] = {{&devices::mouse::kFamily, four.mouse},
                  {&devices::keyboard::kFamily, four.keyboard},
                  {&devices::pad::kFamily, four.mousePad},
                  {&devices::headset::kFamily, four.headset}};
    // Each of the four emulated devices gets its own session, and a fresh profile whose mode and
    // colour override the family's defaults.
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.family->name));
        devices::DeviceSession session(c.family);
        ASSERT_TRUE(session.Open(CommandPath(*c.model), false));
        auto profile = devices::DeviceSession::MakeProfileData(*c.family);
        profile->SetDefaultDataPath(platform::DefaultDataFolder() + std::string(c.family->name) + ".Json");
        profile->Load(config + "/none.Json"); // the family's defaults
        profiles::LightSetting l = profile->GetLightInfo();
        l.mode = 2;
        l.red = 0x12;
        l.green = 0x34;
        l.blue = 0x56;
        profile->SetLightInfo(l);
        ASSERT_EQ(session.WriteLightBlock(*profile), hid::kCmdOk);
        // The device's stored block holds the written mode at byte 1, and red and blue at bytes 6
        // and 8.
        const auto block = c.model->Config(0, 9);
        EXPECT_EQ(block[1], 2);
        EXPECT_EQ(block[6], 0x12);
        EXPECT_EQ(block[8], 0x56);
        session.Close();
        EXPECT_FALSE(session.IsOpen());
    }
    // No widget application was made for any of it.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

TEST_F(DeviceSessionTest, AnUnpluggedDeviceAnswersNothingAndIsToldSo) {
    devices::DeviceSession session(&devices::mouse::kFamily);
    ASSERT_TRUE(session.Open(CommandPath(*four.mouse), false));
    // Info is read while the device is plugged in. The step of 100 comes from the emulated mouse.
    ASSERT_EQ(session.ReadInfo(), hid::kCmdOk);
    EXPECT_EQ(session.Info().dpiStep(), 100);
    // After unplugging, the still-open session reports some failure code for both writes and
    // reads.
    bus->Unplug(four.mouse);
    profiles::CMouseProfiledata p;
    EXPECT_NE(session.WriteLightBlock(p), hid::kCmdOk);
    EXPECT_NE(session.ReadInfo(), hid::kCmdOk);
    // A path the bus never offered cannot be opened at all.
    EXPECT_FALSE(devices::DeviceSession(&devices::mouse::kFamily).Open("\\\\?\\hid#nothing", false));
}

TEST(DeviceSessionDpi, TheTypedRangeIsTheMouseOwn) {
    hid::proto::DeviceInfo info{};
    // Bytes 13 and 14 hold the minimum, little-endian: 0x0190 = 400. The 5000 ceiling in the
    // message below is not set by these bytes.
    info.bytes[13] = 0x90; // minimum 400
    info.bytes[14] = 0x01;
    const struct {
        int dpi;
        bool refused;
    } kCases[] = {{400, false}, {399, true}, {5000, false}, {5001, true}, {12000, true}, {-1, true}};
    // CheckTypedDpi converts to true when it refuses. Both ends, 400 and 5000, are accepted.
    for (const auto& c : kCases) EXPECT_EQ(static_cast<bool>(devices::CheckTypedDpi(c.dpi, info)), c.refused) << c.dpi;
    EXPECT_EQ(devices::CheckTypedDpi(12000, info).why, "a DPI of this mouse is 400 to 5000");
    EXPECT_EQ(devices::TypedDpiRange(hid::proto::DeviceInfo{}).low, 200) << "never below the slider's first step";
}

} // namespace
