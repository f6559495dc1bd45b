// The app suite's start on the session bus the runner gave us; logind is looked for there.
#include "app/AppSuiteMain.h"
#include "devices/objects/MouseDevice.h"
#include "platform/session/SleepSignals.h"
#include "platform/system_settings/RecordingSystemSettings.h"

std::shared_ptr<platform::RecordingSystemSettings> g_recordedSettings;

int main(int argc, char** argv) {
    return RunAppSuite(
        argc, argv,
        [] {
            g_recordedSettings = std::make_shared<platform::RecordingSystemSettings>();
            devices::COstrivanMouseDevice::SetSystemSettings(g_recordedSettings);
            platform::SleepSignals::SetDefaultBus(platform::SleepSignals::Bus::Session);
        },
        [] { devices::COstrivanMouseDevice::SetSystemSettings(nullptr); });
}
