// The uhid bridge against a stand-in for /dev/uhid: each open hands out one end of a
// SOCK_SEQPACKET pair (message boundaries as the character device keeps them) and the
// test plays the kernel on the other end.
#include "emulator/Models.h"
#include "emulator/uhid/UhidBridge.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using emu::uhid::Bridge;

struct FakeUhid {
    std::vector<int> kernelSide; // one per device the bridge created, in order
    bool refuse = false;

    ~FakeUhid() {
        for (int fd : kernelSide) ::close(fd);
    }
    emu::uhid::Opener Opener() {
        return [this]() -> int {
            if (refuse) {
                errno = EACCES;
                return -1;
            }
            int sv[2];
            if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return -1;
            ::fcntl(sv[0], F_SETFL, O_NONBLOCK);
            kernelSide.push_back(sv[1]);
            return sv[0];
        };
    }

    // The next event the bridge wrote to device k; type 0 when none arrives in time,
    // -1 when the bridge closed its end.
    std::unique_ptr<uhid_event> Next(size_t k, int timeoutMs = 2000) {
        auto ev = std::make_unique<uhid_event>();
        std::memset(ev.get(), 0, sizeof *ev);
        pollfd p{kernelSide.at(k), POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) != 1) return ev;
        const ssize_t n = ::recv(kernelSide[k], ev.get(), sizeof *ev, 0);
        if (n <= 0) ev->type = static_cast<uint32_t>(-1);
        return ev;
    }

    void Send(size_t k, const uhid_event& ev) {
        ASSERT_EQ(::send(kernelSide.at(k), &ev, sizeof ev, 0), static_cast<ssize_t>(sizeof ev));
    }

    void SendOutput(size_t k, const std::vector<uint8_t>& report) {
        auto ev = std::make_unique<uhid_event>();
        std::memset(ev.get(), 0, sizeof *ev);
        ev->type = UHID_OUTPUT;
        ev->u.output.size = static_cast<uint16_t>(report.size());
        ev->u.output.rtype = UHID_OUTPUT_REPORT;
        std::memcpy(ev->u.output.data, report.data(), report.size());
        Send(k, *ev);
    }
};

std::vector<uint8_t> Command(uint8_t code) {
    std::vector<uint8_t> r(emu::kCommandReportLength, 0);
    r[0] = emu::kCommandReportId;
    r[3] = code;
    emu::SealReport(r.data());
    return r;
}

// Serves until the fake kernel has something to read on device k (or a second passes).
void PollUntilReadable(Bridge& bridge, FakeUhid& fake, size_t k) {
    for (int i = 0; i < 100; ++i) {
        pollfd p{fake.kernelSide.at(k), POLLIN, 0};
        if (::poll(&p, 1, 0) == 1) return;
        (void)bridge.Poll(10);
    }
}

bool HasNote(const std::vector<std::string>& notes, const std::string& text) {
    for (const auto& n : notes)
        if (n.find(text) != std::string::npos) return true;
    return false;
}

} // namespace

TEST(UhidBridge, CreatesAUsbDeviceWithTheModelsIdentityAndAnswersItsCommands) {
    FakeUhid fake;
    Bridge bridge(fake.Opener());
    std::string error;
    auto mouse = emu::MakeMouse();
    ASSERT_TRUE(bridge.Add("mouse", mouse, error)) << error;
    EXPECT_FALSE(bridge.Add("mouse", emu::MakeMouse(), error)); // a name is one device

    auto create = fake.Next(0);
    ASSERT_EQ(create->type, UHID_CREATE2);
    const auto& c = create->u.create2;
    EXPECT_EQ(c.bus, BUS_USB);
    EXPECT_EQ(c.vendor, 0x0C45u);
    EXPECT_EQ(c.product, 0x7643u);
    EXPECT_EQ(c.version, 0x0104u);
    const auto& rd = mouse->Interface().descriptor;
    ASSERT_EQ(c.rd_size, rd.size());
    EXPECT_EQ(std::vector<uint8_t>(c.rd_data, c.rd_data + c.rd_size), rd);
    const std::string phys(reinterpret_cast<const char*>(c.phys));
    EXPECT_EQ(phys.substr(phys.size() - 7), "/input1") << phys; // the interface number, as usbhid writes it

    // A command written to the hidraw node comes back as the device's reply.
    fake.SendOutput(0, Command(emu::cmd::kReadDeviceInfo));
    PollUntilReadable(bridge, fake, 0);
    auto reply = fake.Next(0);
    ASSERT_EQ(reply->type, UHID_INPUT2);
    ASSERT_EQ(reply->u.input2.size, emu::kCommandReportLength);
    EXPECT_EQ(reply->u.input2.data[0], emu::kCommandReportId);
    EXPECT_EQ(reply->u.input2.data[3], emu::cmd::kReadDeviceInfo);
    EXPECT_EQ(reply->u.input2.data[7], emu::kStatusOk);
    EXPECT_EQ(mouse->Requests(emu::cmd::kReadDeviceInfo).size(), 1u);

    // Input the device raises by itself (a profile switched on the mouse) reaches the kernel too.
    mouse->InjectProfileSwitch(2);
    PollUntilReadable(bridge, fake, 0);
    auto sync = fake.Next(0);
    ASSERT_EQ(sync->type, UHID_INPUT2);
    EXPECT_EQ(sync->u.input2.data[0], emu::kSyncReportId);

    // A kernel GET_REPORT is refused at once rather than left to the kernel's time-out.
    auto get = std::make_unique<uhid_event>();
    std::memset(get.get(), 0, sizeof *get);
    get->type = UHID_GET_REPORT;
    get->u.get_report.id = 77;
    get->u.get_report.rnum = 4;
    get->u.get_report.rtype = UHID_FEATURE_REPORT;
    fake.Send(0, *get);
    PollUntilReadable(bridge, fake, 0);
    auto refused = fake.Next(0);
    ASSERT_EQ(refused->type, UHID_GET_REPORT_REPLY);
    EXPECT_EQ(refused->u.get_report_reply.id, 77u);
    EXPECT_NE(refused->u.get_report_reply.err, 0);
}

TEST(UhidBridge, HeadsetChipReportsReachTheChipAndLateRepliesKeepTheirOrder) {
    FakeUhid fake;
    Bridge bridge(fake.Opener());
    std::string error;
    auto headset = emu::MakeHeadset();
    ASSERT_TRUE(bridge.Add("hd", headset, error)) << error;
    ASSERT_EQ(fake.Next(0)->type, UHID_CREATE2);

    std::vector<uint8_t> chip(emu::kChipLedReportLength, 0);
    chip[0] = emu::kChipLedReportId;
    chip[1] = 0x22; // driver
    chip[2] = 0xAA; // register
    chip[3] = 0x11;
    fake.SendOutput(0, chip);
    for (int i = 0; i < 20 && headset->ChipReports() == 0; ++i) (void)bridge.Poll(10);
    EXPECT_EQ(headset->ChipReports(), 1);

    // The first reply is late; the second must not overtake it.
    headset->InjectLateReply(150);
    fake.SendOutput(0, Command(emu::cmd::kReadDeviceInfo));
    fake.SendOutput(0, Command(emu::cmd::kProbeOnline));
    PollUntilReadable(bridge, fake, 0);
    auto first = fake.Next(0);
    PollUntilReadable(bridge, fake, 0);
    auto second = fake.Next(0);
    ASSERT_EQ(first->type, UHID_INPUT2);
    ASSERT_EQ(second->type, UHID_INPUT2);
    EXPECT_EQ(first->u.input2.data[3], emu::cmd::kReadDeviceInfo);
    EXPECT_EQ(second->u.input2.data[3], emu::cmd::kProbeOnline);
}

TEST(UhidBridge, UnplugDestroysTheKernelDevicePlugCreatesItAgainAndAVanishingDeviceGoesToo) {
    FakeUhid fake;
    Bridge bridge(fake.Opener());
    std::string error;
    auto pad = emu::MakeMousePad();
    ASSERT_TRUE(bridge.Add("pad", pad, error)) << error;
    ASSERT_EQ(fake.Next(0)->type, UHID_CREATE2);

    ASSERT_TRUE(bridge.Unplug("pad", error)) << error;
    EXPECT_FALSE(bridge.IsPlugged("pad"));
    EXPECT_FALSE(bridge.Unplug("pad", error));
    EXPECT_EQ(fake.Next(0)->type, UHID_DESTROY);
    EXPECT_EQ(fake.Next(0)->type, static_cast<uint32_t>(-1)); // and the device is closed

    ASSERT_TRUE(bridge.Plug("pad", error)) << error;
    EXPECT_TRUE(bridge.IsPlugged("pad"));
    ASSERT_EQ(fake.kernelSide.size(), 2u);
    EXPECT_EQ(fake.Next(1)->type, UHID_CREATE2);

    // The device serves one more report, then vanishes in the middle of the next command:
    // that command gets no reply and the kernel device is destroyed.
    pad->UnplugAfterReports(1);
    fake.SendOutput(1, Command(emu::cmd::kReadDeviceInfo));
    fake.SendOutput(1, Command(emu::cmd::kReadDeviceInfo));
    PollUntilReadable(bridge, fake, 1);
    EXPECT_EQ(fake.Next(1)->type, UHID_INPUT2);
    for (int i = 0; i < 50 && bridge.IsPlugged("pad"); ++i) (void)bridge.Poll(10);
    EXPECT_FALSE(bridge.IsPlugged("pad"));
    EXPECT_EQ(fake.Next(1)->type, UHID_DESTROY);
    EXPECT_TRUE(HasNote(bridge.TakeNotes(), "unplugged pad: device vanished"));
    EXPECT_EQ(pad->Requests(emu::cmd::kReadDeviceInfo).size(), 1u);

    // Without /dev/uhid access the bridge says so and keeps nothing.
    fake.refuse = true;
    EXPECT_FALSE(bridge.Plug("pad", error));
    EXPECT_NE(error.find("/dev/uhid"), std::string::npos) << error;
    EXPECT_FALSE(bridge.IsPlugged("pad"));
}

TEST(UhidBridge, TimetableUnplugsAndReplugsAndRefusesWhatItCannotRead) {
    std::vector<emu::uhid::TimetableStep> steps;
    EXPECT_TRUE(emu::uhid::ParseTimetable("", steps));
    EXPECT_TRUE(steps.empty());
    ASSERT_TRUE(emu::uhid::ParseTimetable("500:unplug:mouse;1500:plug:mouse;", steps));
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].ms, 1500);
    EXPECT_TRUE(steps[1].plug);
    EXPECT_EQ(steps[1].name, "mouse");
    for (const char* bad : {"500:unplug", "x:plug:mouse", "-1:plug:mouse", "5:yank:mouse", "5:plug:", "5ms:plug:a",
                            "99999999999:plug:a"}) {
        EXPECT_FALSE(emu::uhid::ParseTimetable(bad, steps)) << bad;
        EXPECT_TRUE(steps.empty()) << bad;
    }

    FakeUhid fake;
    Bridge bridge(fake.Opener());
    std::string error;
    ASSERT_TRUE(bridge.Add("mouse", emu::MakeMouse(), error)) << error;
    ASSERT_EQ(fake.Next(0)->type, UHID_CREATE2);
    EXPECT_FALSE(bridge.Schedule({{0, false, "keyboard"}}, error)); // not bridged
    ASSERT_TRUE(bridge.Schedule({{40, true, "mouse"}, {0, false, "mouse"}}, error)) << error;
    for (int i = 0; i < 100 && fake.kernelSide.size() < 2; ++i) (void)bridge.Poll(20);
    EXPECT_EQ(fake.Next(0)->type, UHID_DESTROY);
    ASSERT_EQ(fake.kernelSide.size(), 2u);
    EXPECT_EQ(fake.Next(1)->type, UHID_CREATE2);
    EXPECT_TRUE(bridge.IsPlugged("mouse"));
}
