// Tones played into a real sound server (PulseAudio, and PipeWire with pipewire-pulse)
// light the emulated keyboard: a low tone its low columns, a high tone its high columns,
// silence nothing, seen in the frames the keyboard received.
#include "app/AppSuiteMain.h"
#include "app/AppTestSupport.h"
#include "app/MainWnd.h"
#include "devices/keyboard/KeyboardMusic.h"
#include "devices/objects/KeyboardDevice.h"
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "music/MusicListener.h"
#include "music/SoundServer.h"
#include "support/FamilyWindowFixture.h"
#include "ui/UIList.h"

#include <gtest/gtest.h>
#include <QDir>

#include <set>

namespace {

using apptest::WaitFor;
using devices::COstrivanKeyboardDevice;
using devices::keyboard::kColumnGrid;
using devices::keyboard::kGridColumns;
using devices::keyboard::kGridRows;
using devices::keyboard::kLedCount;
using devices::keyboard::MusicBandOfColumn;

// The keyboard model is plugged in under these ids and the catalog below maps the same pair to the
// keyboard, so both must stay in step.
constexpr uint16_t kVendor = 0x0C45, kProduct = 0x7710;

devices::DeviceCatalog KeyboardCatalog() { return familytest::CatalogWithKeyboardAs(kVendor, kProduct); }

// Parameterised by sound server kind, so each test runs once against PulseAudio and once against
// PipeWire.
class KeyboardMusicE2E : public ::testing::TestWithParam<musictest::ServerKind> {
protected:
    void SetUp() override {
        // When the server is missing the test is skipped before `server` is set, which is why
        // TearDown returns early on a null server.
        if (!musictest::SoundServer::Available(GetParam()))
            GTEST_SKIP() << musictest::KindName(GetParam()) << " is not installed";
        server = std::make_unique<musictest::SoundServer>(std::vector<std::string>{"zandri_a"}, GetParam());
        ASSERT_TRUE(server->Ready()) << server->Failure();
        // Wipes the XDG config directory so settings written by an earlier test cannot change this
        // one's start.
        QDir config(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
        config.removeRecursively();
        config.mkpath(".");
        app::SetAwake(true);
        // The virtual bus becomes the HID backend before the window exists, so the window finds
        // devices only through it.
        bus = std::make_shared<emu::VirtualHidBus>();
        hid::SetBackend(bus);
        wnd = new app::CMainWnd(KeyboardCatalog());
        ASSERT_TRUE(wnd->Create(nullptr, "Zandri Gaming Mouse"));
        ASSERT_TRUE(WaitFor([&] { return wnd->IsInitialised(); }));
        model = emu::MakeKeyboard(kVendor, kProduct);
        bus->Plug(model);
        // Passes only once the keyboard has connected exactly once, within 4000 ms.
        ASSERT_TRUE(WaitFor(
            [&] {
                auto all = apptest::DevicesOf<COstrivanKeyboardDevice>(*wnd);
                return !all.empty() && all[0]->ConnectCount() == 1;
            },
            4000));
        kb = apptest::DevicesOf<COstrivanKeyboardDevice>(*wnd)[0];
        ASSERT_TRUE(WaitFor([&] { return kb->LightingRunning(); }));
    }
    void TearDown() override {
        if (!server) return;
        // The window goes first, then its deferred deletes, then the backend and the listener.
        delete wnd;
        ui::FlushDeferredDeletes();
        hid::SetBackend(nullptr);
        music::Listener().Stop();
    }
    // An item of the lighting panel's effect combo, chosen as the user would; -1 the last
    // ("Music").
    void ChooseItem(int item) {
        auto* combo = ui::ControlCast<ui::CComboUI>(kb->FindSubControl("light_combo_modeSelect"), "Combo");
        ASSERT_NE(combo, nullptr);
        combo->SelectItem(item < 0 ? combo->GetCount() - 1 : item, false, true);
    }
    uint8_t BlockEffect() {
        // Waits for queued commands to drain so the model's configuration shows the last change,
        // then reads byte 1 of block (0, 2), which the test compares with effect numbers.
        EXPECT_TRUE(WaitFor([&] { return !kb->CommandsPending(); }, 4000));
        return model->Config(0, 2)[1];
    }
    // The bands of the columns that are lit in the frame the keyboard last received.
    std::set<size_t> LitBands() {
        const std::vector<uint8_t> wire = model->LedFrame();
        const auto leds = kb->GetKeyLeds();
        std::set<size_t> bands;
        // Each grid cell maps to an LED, the LED to a wire slot p, and the slot to three colour
        // bytes at 3p; any non-zero byte counts as lit.
        for (size_t c = 0; c < kGridColumns; ++c)
            for (size_t r = 0; r < kGridRows; ++r) {
                const uint8_t led = kColumnGrid[c][r];
                // A lit key in a column without a band is reported as kBands, so it breaks the
                // low-tone check that the highest lit band is at most 4.
                if (MusicBandOfColumn(c) == devices::keyboard::kNoMusicBand) {
                    // Never lit: a lit key there counts as a band past the highest.
                    if (led < kLedCount && leds[led] != devices::keyboard::kNoSlot) {
                        const size_t p = leds[led];
                        if (wire[3 * p] || wire[3 * p + 1] || wire[3 * p + 2]) bands.insert(music::kBands);
                    }
                    continue;
                }
                // Cells with no key, or keys with no slot in the frame, are skipped.
                if (led >= kLedCount || leds[led] == devices::keyboard::kNoSlot) continue;
                const size_t p = leds[led];
                if (wire[3 * p] || wire[3 * p + 1] || wire[3 * p + 2]) bands.insert(MusicBandOfColumn(c));
            }
        return bands;
    }
    bool AllDark() {
        const std::vector<uint8_t> wire = model->LedFrame();
        return std::all_of(wire.begin(), wire.end(), [](uint8_t b) { return b == 0; });
    }

    std::unique_ptr<musictest::SoundServer> server;
    std::shared_ptr<emu::VirtualHidBus> bus;
    std::shared_ptr<emu::DeviceModel> model;
    app::CMainWnd* wnd = nullptr;
    COstrivanKeyboardDevice* kb = nullptr;
};

TEST_P(KeyboardMusicE2E, LowToneLowColumnsHighToneHighColumnsSilenceDark) {
    musictest::TonePlayer player;
    ASSERT_TRUE(player.Playing());
    // Choosing effect 3 first makes the later switch to Music visible as a change of the block's
    // value from 3 to 0.
    ChooseItem(3); // static, so the block shows the change below
    ASSERT_EQ(BlockEffect(), 3);
    ChooseItem(-1);
    ASSERT_EQ(kb->GetLightInfoRecord().mode, lighting::kMusicEffect);
    // The device's own block never gets the program's effect number.
    EXPECT_EQ(BlockEffect(), 0);

    player.SetHz(100.0);
    // Requires some lit band, so a still dark frame cannot pass, and every lit band at 4 or below.
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::set<size_t> lit = LitBands();
            return !lit.empty() && *lit.rbegin() <= 4;
        },
        5000))
        << "100 Hz";
    const std::set<size_t> low = LitBands();
    EXPECT_TRUE(low.count(2)) << "100 Hz lies in band 2";

    player.SetHz(5000.0);
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::set<size_t> lit = LitBands();
            // Here the lowest lit band must be 10 or above, so light left over from the low tone
            // has to be gone.
            return !lit.empty() && *lit.begin() >= 10;
        },
        5000))
        << "5 kHz";
    EXPECT_TRUE(LitBands().count(12)) << "5 kHz lies in band 12";

    player.SetHz(0.0);
    // Waits for every byte of the last received frame to be zero.
    EXPECT_TRUE(WaitFor([&] { return AllDark(); }, 5000)) << "silence";
}

// Each instance is named after its server kind.
INSTANTIATE_TEST_SUITE_P(Servers, KeyboardMusicE2E,
                         ::testing::Values(musictest::ServerKind::PulseAudio, musictest::ServerKind::PipeWire),
                         [](const auto& info) { return std::string(musictest::KindName(info.param)); });

} // namespace

int main(int argc, char** argv) { return RunAppSuite(argc, argv); }
