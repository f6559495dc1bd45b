// The app suite's start, plus a recording back-end for the desktop's keyboard settings.
#include "app/AppSuiteMain.h"
#include "devices/objects/OstrivanUSBDevice.h"
#include "platform/system_settings/RecordingSystemSettings.h"

std::shared_ptr<platform::RecordingSystemSettings> g_recordedSettings;

int main(int argc, char** argv) {
    return RunAppSuite(
        argc, argv,
        [] {
            g_recordedSettings = std::make_shared<platform::RecordingSystemSettings>();
            devices::COstrivanUSBDevice::SetSystemSettings(g_recordedSettings);
        },
        [] { devices::COstrivanUSBDevice::SetSystemSettings(nullptr); });
}
