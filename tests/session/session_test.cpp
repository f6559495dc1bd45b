// The main window with the emulated mouse on a private session bus: another program
// asks for or claims the lighting, and a stand-in logind sends the machine to sleep.
#include "FakeLogind.h"
#include "MouseFixture.h"
#include "app/AppMessages.h"
#include "platform/session/SessionBroadcast.h"
#include "ui/UIResource.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using mousetest::MouseE2E;
using mousetest::Pump;
using mousetest::WaitFor;

// The label's texts in the language shown.
std::string LightText(bool on) {
    return ui::CResourceManager::GetInstance().GetText(on ? "light_control_on_text" : "light_control_off_text");
}

// Another program of the session, on a bus connection of its own.
struct Peer {
    std::vector<std::tuple<std::string, uint64_t, int64_t>> heard;
    platform::SessionBroadcast channel{
        [this](const std::string& name, uint64_t w, int64_t l) { heard.emplace_back(name, w, l); }, "peer"};
    bool Heard(std::string_view name, uint64_t w, int64_t l) const {
        for (const auto& [n, hw, hl] : heard)
            if (n == name && hw == w && hl == l) return true;
        return false;
    }
};

class SessionE2E : public MouseE2E {
protected:
    void SetUp() override {
        // The login manager is there before the program starts, as on a desktop.
        ASSERT_TRUE(logind.Start());
        MouseE2E::SetUp();
        ASSERT_TRUE(wnd->Broadcast() && wnd->Broadcast()->OnBus()) << "the handshake goes over the session bus";
    }
    ui::CControlUI* LabelControl() { return wnd->GetPaintManager().FindControl("control_light_status"); }
    std::string Label() { return LabelControl()->GetText(); }
    void ClickLabel() { wnd->GetPaintManager().SendNotify(LabelControl(), "click"); }
    // The mouse's lighting thread computes passes (it counts none while it idles).
    bool Animating() {
        const uint64_t passes = mouse->LightingPasses();
        Pump(300);
        return mouse->LightingPasses() > passes;
    }

    FakeLogind logind;
};

TEST_F(SessionE2E, RequestsOfAnotherProgramStopAndRestartTheLighting) {
    Peer other;
    ASSERT_TRUE(other.channel.OnBus());
    EXPECT_EQ(Label(), LightText(true));
    ASSERT_TRUE(Animating());

    other.channel.Send(std::string(app::kLightRequestName), 1, 0);
    ASSERT_TRUE(WaitFor([&] { return !wnd->IsLightControl(); }));
    EXPECT_EQ(Label(), LightText(false));
    EXPECT_FALSE(mouse->IsLightingOn());
    EXPECT_FALSE(Animating()) << "no software lighting while another program has it";

    // Only wParam 1 counts.
    other.channel.Send(std::string(app::kLightRequestName), 2, 1);
    Pump(200);
    EXPECT_FALSE(wnd->IsLightControl());

    other.channel.Send(std::string(app::kLightRequestName), 1, 1);
    ASSERT_TRUE(WaitFor([&] { return wnd->IsLightControl(); }));
    EXPECT_EQ(Label(), LightText(true));
    EXPECT_TRUE(mouse->IsLightingOn());
    EXPECT_TRUE(Animating());
}

TEST_F(SessionE2E, TwoProgramsHandTheClaimToEachOther) {
    Peer other;
    // The other program takes the lighting: this one lets go.
    other.channel.Send(std::string(app::kLightClaimName), 1, 1);
    ASSERT_TRUE(WaitFor([&] { return !wnd->IsLightControl(); }));
    EXPECT_EQ(Label(), LightText(false));
    EXPECT_FALSE(Animating());
    EXPECT_TRUE(other.heard.empty()) << "letting go on a claim is not announced again";

    // The user takes it back with the label: the other program hears the claim.
    ClickLabel();
    EXPECT_TRUE(wnd->IsLightControl());
    ASSERT_TRUE(WaitFor([&] { return other.Heard(app::kLightClaimName, 1, 1); }));
    EXPECT_TRUE(Animating());

    // And gives it up again: announced as (1, 0).
    ClickLabel();
    EXPECT_FALSE(wnd->IsLightControl());
    ASSERT_TRUE(WaitFor([&] { return other.Heard(app::kLightClaimName, 1, 0); }));
    EXPECT_EQ(Label(), LightText(false));
    // A program giving the lighting up is not a request to take it.
    other.channel.Send(std::string(app::kLightClaimName), 1, 0);
    Pump(200);
    EXPECT_FALSE(wnd->IsLightControl());
}

TEST_F(SessionE2E, SleepStopsTheLightingAndWakingUpRestoresIt) {
    // Awake, the program holds a delay lock so it can turn the lights off before sleeping.
    ASSERT_TRUE(WaitFor([&] { return logind.Inhibits() == 1 && wnd->Sleep()->HoldsDelay(); }));
    EXPECT_EQ(logind.lastWhat, "sleep");
    EXPECT_EQ(logind.lastMode, "delay");
    EXPECT_TRUE(logind.LockHeld(0));

    logind.Announce(true);
    ASSERT_TRUE(WaitFor([&] { return !app::IsAwake(); }));
    EXPECT_FALSE(mouse->IsLightingOn());
    EXPECT_FALSE(Animating());
    EXPECT_TRUE(WaitFor([&] { return !logind.LockHeld(0); })) << "the machine is let go once the lights are off";

    logind.Announce(false);
    ASSERT_TRUE(WaitFor([&] { return app::IsAwake(); }));
    EXPECT_TRUE(mouse->IsLightingOn());
    EXPECT_TRUE(Animating());
    ASSERT_TRUE(WaitFor([&] { return logind.Inhibits() == 2; })) << "a new lock for the next sleep";
    EXPECT_TRUE(WaitFor([&] { return wnd->Sleep()->HoldsDelay() && logind.LockHeld(1); }));
}

TEST_F(SessionE2E, WakingUpKeepsTheLightingWithTheProgramThatHasIt) {
    Peer other;
    other.channel.Send(std::string(app::kLightRequestName), 1, 0);
    ASSERT_TRUE(WaitFor([&] { return !wnd->IsLightControl(); }));
    logind.Announce(true);
    ASSERT_TRUE(WaitFor([&] { return !app::IsAwake(); }));
    logind.Announce(false);
    ASSERT_TRUE(WaitFor([&] { return app::IsAwake(); }));
    EXPECT_FALSE(mouse->IsLightingOn()) << "the other program still has the lighting";
    EXPECT_FALSE(Animating());
}

} // namespace
