// The library's exports. Each hands over to the one simulated chip of the process.
#include "osconflib/Chip.h"

#include <algorithm>
#include <cstring>
#include <string>

#define OSCONF_EXPORT extern "C" __attribute__((visibility("default")))

OSCONF_EXPORT int ConfLibInit() { return osconf::TheChip().Init(); }
OSCONF_EXPORT int CreateDeviceList() { return osconf::TheChip().CreateDeviceList(); }
OSCONF_EXPORT int GetDeviceCount(int flow, int32_t* count) { return osconf::TheChip().DeviceCount(flow, count); }
#ifndef OSCONFLIB_LEAVE_OUT_GET_DEVICE_BY_ID
OSCONF_EXPORT int GetDeviceById(int flow, int index, osconf::DeviceRecord* out) {
    return osconf::TheChip().DeviceById(flow, index, out);
}
#endif
OSCONF_EXPORT int PropertyControl(osconf::DeviceRecord device, const char16_t* name, void** value, void* param,
                                  int set) {
    return osconf::TheChip().Property(device, name, value, param, set);
}
OSCONF_EXPORT int ConfLibUnInit() { return osconf::TheChip().UnInit(); }
// Change notifications: the simulated chip raises none, so a callback is kept and never called.
OSCONF_EXPORT int RegisterCallbackFunction(void* /*callback*/) { return osconf::kOk; }
// The test-sound and control-panel functions have no simulated counterpart.
OSCONF_EXPORT int ShowAsioPanel() { return osconf::kOk; }
OSCONF_EXPORT int PlayTestSound() { return osconf::kOk; }
OSCONF_EXPORT int StopTestSound() { return osconf::kOk; }
OSCONF_EXPORT int CloseTestSound() { return osconf::kOk; }

// Not one of the library's own exports: lets tests set up and inspect the simulated
// chip (endpoints, stored values, failures, the call log). The answer, if any, goes
// to out (cut to outSize - 1 bytes and terminated).
OSCONF_EXPORT int osConfLibTestControl(const char* command, char* out, int outSize) {
    std::string answer;
    const int r = osconf::TheChip().Control(command ? command : "", answer);
    if (out && outSize > 0) {
        const size_t n = std::min(answer.size(), static_cast<size_t>(outSize - 1));
        std::memcpy(out, answer.data(), n);
        out[n] = 0;
    }
    return r;
}
