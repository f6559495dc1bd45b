// The mouse pad end to end: the real main window, the shared lighting routes and
// the pad's device object, asserted on the emulated pad's memory and wire log.
#include "app/AppMessages.h"
#include "app/Language.h"
#include "devices/objects/MousePadDevice.h"
#include "devices/pad/PadBlock.h"
#include "panels/LightControlUI.h"
#include "panels/MpDevicePowerUI.h"
#include "support/FamilyWindowFixture.h"
#include "ui/UIContainer.h"
#include "ui/UICustomWidgets.h"

#include <QTest>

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

// The pad's LEDs are a picture of the effect it runs, not something to pick: no text of the
// pad's page asks to pick them, in any language; neither a click on an LED nor a band drawn
// over the picture marks one; and the picture shows the colours the pad shows.
TEST_F(PadE2E, ThePadPictureShowsTheEffectAndNothingAsksToPickItsLeds) {
    // The hint the page once gave, in each language: a promise the picture does not keep.
    const std::vector<std::string> pickHints = {"Pick LEDs", "选择左侧的灯光", "選擇左側的燈光"};
    const size_t languages = app::ReadLanguageList().size();
    ASSERT_EQ(languages, 3u);
    for (size_t lang = 0; lang < languages; ++lang) {
        wnd->SendMessage(app::kWmLanguageChosen, lang);
        std::vector<ui::CControlUI*> stack{device};
        int texts = 0;
        while (!stack.empty()) {
            ui::CControlUI* c = stack.back();
            stack.pop_back();
            const std::string text = c->GetText();
            texts += !text.empty();
            for (const std::string& hint : pickHints)
                EXPECT_EQ(text.find(hint), std::string::npos) << lang << " " << c->GetName() << ": " << text;
            if (auto* box = ui::ControlCast<ui::CContainerUI>(c, "Container"))
                for (int i = 0; i < box->GetCount(); ++i) stack.push_back(box->GetItemAt(i));
        }
        EXPECT_GT(texts, 20) << "the walk reached the page's texts";
    }

    std::vector<ui::CDeviceKeyButtonUI*> leds;
    for (int i = 0; i < 15; ++i) {
        leds.push_back(Ctl<ui::CDeviceKeyButtonUI>("pad_led_" + std::to_string(i), "DeviceKeyButton"));
        ASSERT_NE(leds.back(), nullptr) << i;
    }
    QWidget* led = leds[3]->GetWidget();
    QTest::mouseClick(led, Qt::LeftButton, {}, led->rect().center());
    QWidget* picture = Ctl("mousepad_key_light")->GetWidget();
    ASSERT_GT(picture->width(), 100);
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(picture, QPoint(picture->width() - 2, picture->height() - 2));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(picture->width() - 2, picture->height() - 2));
    familytest::Pump(10);
    for (int i = 0; i < 15; ++i) EXPECT_FALSE(leds[i]->IsSelected()) << "LED " << i << " looks picked";

    // A static colour: every LED of the picture takes it.
    device->LightPanel()->SelectMode(3);
    Raise("light_combo_modeSelect", "itemselect");
    const profiles::LightSetting light = device->GetLightInfoRecord();
    const uint32_t rgb = uint32_t(light.red) << 16 | uint32_t(light.green) << 8 | light.blue;
    ASSERT_NE(rgb, 0u);
    EXPECT_TRUE(familytest::WaitFor([&] {
        for (ui::CDeviceKeyButtonUI* b : leds)
            if ((b->GetBkColor() & 0xFFFFFFu) != rgb) return false;
        return true;
    })) << std::hex
        << (leds[0]->GetBkColor() & 0xFFFFFFu) << " shown for " << rgb;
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
