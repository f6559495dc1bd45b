// The mouse pad end to end: the real main window, the shared lighting routes and
// the pad's device object, asserted on the emulated pad's memory and wire log.
#include "devices/objects/MousePadDevice.h"
#include "devices/pad/PadBlock.h"
#include "panels/LightControlUI.h"
#include "panels/MpDevicePowerUI.h"
#include "support/FamilyWindowFixture.h"

using devices::COstrivanMousePadDevice;
namespace pad = devices::pad;

namespace {

class PadE2E : public familytest::FamilyE2E<COstrivanMousePadDevice> {
protected:
    void SetUp() override { Start(emu::MakeMousePad()); }
    bool Written() {
        return familytest::WaitFor([&] { return !device->CommandsPending(); }, 4000);
    }
};

TEST_F(PadE2E, ALightingChangeWritesTheBlockAndTheFramesFollow) {
    panels::CLightControlUI* light = device->LightPanel();
    ASSERT_NE(light, nullptr);
    light->SelectMode(3); // static
    Raise("light_combo_modeSelect", "itemselect");
    light->SetSpeed(1);
    Raise("deng_speed_slider", "valuechanged");
    ASSERT_TRUE(Written());
    // Profile 0 goes to offset 0, its speed stored as 4 - speed, inside the bracket.
    const auto writes = model->Requests(emu::cmd::kWriteBlock);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back()[4], pad::kBlockSize);
    const std::vector<uint8_t> block = model->Config(0, pad::kBlockSize);
    EXPECT_EQ(block[pad::byte::kEffect], 3);
    EXPECT_EQ(block[pad::byte::kSpeed], 3);
    EXPECT_EQ(block[pad::byte::kRed], device->GetLightInfoRecord().red);
    EXPECT_EQ(device->BlockMirror()[pad::byte::kSpeed], 1) << "the mirror keeps the speed itself";
    EXPECT_FALSE(model->BracketOpen());
    EXPECT_EQ(ProfileOnDisk()["LightInfo"]["SelectItem"].asInt(), 3);

    // The pad shows the static colour on all 15 LEDs, streamed with command 0x12.
    const uint8_t red = lighting::Scale(device->GetLightInfoRecord().red, 255);
    ASSERT_TRUE(familytest::WaitFor([&] {
        const std::vector<uint8_t> f = model->LedFrame(45);
        for (size_t i = 0; i < 15; ++i)
            if (f[3 * i] != red) return false;
        return true;
    }));
    EXPECT_GT(model->FrameChunks(), 0);
}

TEST_F(PadE2E, TheDeviceSwitchingProfileIsReadBackAt25PerProfile) {
    std::vector<uint8_t> block(pad::kReadLength, 0);
    block[pad::byte::kEffect] = 6;
    block[pad::byte::kSpeed] = 0; // speed 4
    model->SetConfig(2 * pad::kReadStride, block);
    model->ClearWireLog();
    model->InjectProfileSwitch(2);
    ASSERT_TRUE(familytest::WaitFor([&] { return device->LastActiveProfile() == 2; }, 4000));
    EXPECT_EQ(device->BlockMirror()[pad::byte::kEffect], 6);
    EXPECT_EQ(device->BlockMirror()[pad::byte::kSpeed], 4);
    const auto reads = model->Requests(emu::cmd::kReadBlock);
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads.back()[5] | reads.back()[6] << 8, 50);
    // The profile keeps its own record: the pad's read-back stays in its mirror.
    EXPECT_NE(ProfileOnDisk()["LightInfo"]["SelectItem"].asInt(), 6);
}

// A catalog whose pad row shows power, as a pad with a phone charger would.
devices::DeviceCatalog PowerCatalog() {
    devices::DeviceCatalog c = devices::BuiltInCatalog();
    for (devices::FamilyTraits& f : c.families)
        if (f.familyName == "MousePad") f.family.powerDisplay = 1;
    return c;
}

class PadPowerE2E : public PadE2E {
protected:
    void SetUp() override { Start(emu::MakeMousePad(), PowerCatalog()); }
};

TEST_F(PadPowerE2E, ThePowerTileShowsThePadsChargerAndAClosedChannelReadsNothing) {
    auto* tile = ui::ControlCast<panels::CMpDevicePowerUI>(device->GetPowerTile(), "MpDevicePower");
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->FindSubControl("device_power_Layout")->IsOwnVisible());
    EXPECT_EQ(tile->GetPowerKind(), devices::kKindMousePad);
    model->SetPowerStatus({42, 1, 0, 0, 9, 2});
    device->OnPeriodicPoll();
    ASSERT_TRUE(familytest::WaitFor([&] { return tile->FindSubControl("device_power_value")->GetText() == "42%"; }));
    EXPECT_EQ(tile->FindSubControl("device_phone_type")->GetBkImage(), "file='power/Phone_type_samsung.png'");
    EXPECT_EQ(tile->FindSubControl("device_power_status")->GetBkImage(), "file='power/powering.png'");

    // Unplugged: the poll sends nothing and the tile keeps what it showed.
    bus->Unplug(model);
    ASSERT_TRUE(familytest::WaitFor([&] { return !device->IsConnected(); }));
    model->ClearWireLog();
    device->OnPeriodicPoll();
    familytest::Pump(50);
    EXPECT_TRUE(model->Requests(emu::cmd::kReadBytes).empty());
    EXPECT_EQ(tile->FindSubControl("device_power_value")->GetText(), "42%");
}

} // namespace
