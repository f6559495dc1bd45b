#pragma once
// The fixture of the suites that reach the four emulated devices without a window: a
// private config and runtime folder, and all four plugged into a fresh virtual bus.
#include "emulator/VirtualHidBus.h"
#include "hid/HidBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace testing_util {

class EmulatedBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zandri-bus-XXXXXX";
        config = ::mkdtemp(pattern);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", config.c_str(), 1);
        bus = std::make_shared<emu::VirtualHidBus>();
        four = bus->PlugAllFour();
        hid::SetBackend(bus);
    }
    void TearDown() override {
        hid::SetBackend(nullptr);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
        std::system(("rm -rf '" + config + "'").c_str());
    }

    std::string config;
    std::shared_ptr<emu::VirtualHidBus> bus;
    emu::VirtualHidBus::AllFour four;
};

} // namespace testing_util
