#pragma once
// The emulated mouse pad or headset on a private virtual bus, with its command
// channel opened the way the device object opens it.
#include "emulator/Models.h"
#include "emulator/VirtualHidBus.h"
#include "hid/HidBackend.h"
#include "hid/HidChannel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace testing_util {

struct EmulatedPad {
    std::shared_ptr<emu::VirtualHidBus> bus = std::make_shared<emu::VirtualHidBus>();
    std::shared_ptr<emu::DeviceModel> model;

    explicit EmulatedPad(std::shared_ptr<emu::DeviceModel> m) : model(std::move(m)) {
        bus->Plug(model);
        hid::SetBackend(bus);
    }
    ~EmulatedPad() { hid::SetBackend(nullptr); }
    EmulatedPad(const EmulatedPad&) = delete;
    EmulatedPad& operator=(const EmulatedPad&) = delete;

    bool OpenCommand(CHidChannel& ch) {
        if (!ch.hid.OpenHidDevice(bus->PathOf(*model, model->CommandCollection()), hid::kOpenReadWrite)) return false;
        ch.opened = true;
        return true;
    }
    // Command codes of the requests on the wire, in order.
    std::vector<uint8_t> Commands() const {
        std::vector<uint8_t> out;
        for (const auto& r : model->Requests()) out.push_back(r[3]);
        return out;
    }
};

} // namespace testing_util
