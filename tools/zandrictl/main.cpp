// zandrictl: the scripting side of the suite. It reads and changes the devices'
// settings through the same cores, backend and profile store as the program;
// --simulate serves the four emulated devices instead of the machine's hidraw nodes.
#include "emulator/VirtualHidBus.h"
#include "hid/HidBackend.h"
#include "tools/zandrictl/Ctl.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args) {
        if (a == "-h" || a == "--help") {
            std::fputs(zandrictl::UsageText().c_str(), stdout);
            return zandrictl::kExitOk;
        }
        if (a == "--simulate") {
            auto bus = std::make_shared<emu::VirtualHidBus>();
            bus->PlugAllFour();
            hid::SetBackend(bus);
        }
    }
    const zandrictl::Result r = zandrictl::Run(args);
    std::fputs(r.out.c_str(), stdout);
    std::fputs(r.err.c_str(), stderr);
    return r.code;
}
