#pragma once
// Profiles that switch by themselves, in the main window: every family's rules, the watcher
// thread that gathers the facts, the gamemode daemon's state, and the switch itself, which
// applies a profile as choosing it in the profile combo does. The watcher only posts; the
// rules are evaluated and applied on the UI thread.
#include "autoswitch/AutoRules.h"
#include "autoswitch/Watcher.h"
#include "platform/WorkerThread.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devices {
class COstrivanUSBDevice;
}
namespace autoswitch {
class GameModeWatch;
}

namespace app {

class CMainWnd;

// How often the rules files are looked at for edits made outside the program (zandrictl).
inline constexpr unsigned kAutoRulesCheckMs = 2000;

class AutoSwitchFront {
public:
    explicit AutoSwitchFront(CMainWnd& wnd);
    ~AutoSwitchFront();
    AutoSwitchFront(const AutoSwitchFront&) = delete;
    AutoSwitchFront& operator=(const AutoSwitchFront&) = delete;

    // After the devices were built: reads every family's rules and starts watching.
    void Start();
    // Stops the watcher thread and the gamemode watch; nothing switches afterwards.
    void Shutdown();
    // Paused while another program has the lighting or the machine sleeps: no scans, no
    // switches. On resume the facts of that moment are tested against the rules.
    void SetPaused(bool paused);
    bool Paused() const { return paused_; }
    // The watcher's posted message: the latest facts are tested against every family's rules.
    void OnFactsPosted();
    // The user finished editing (no assignment waits to be saved, no macro is recorded):
    // a switch held back meanwhile happens now.
    void OnEditingDone();

    // --- the rules of one device -------------------------------------------------------
    const autoswitch::RuleSet* Rules(const devices::COstrivanUSBDevice* device) const;
    const autoswitch::LoadResult* Loaded(const devices::COstrivanUSBDevice* device) const;
    // Saves the device's new rules and tests them at once against the current facts.
    bool SetRules(devices::COstrivanUSBDevice* device, const autoswitch::RuleSet& set);
    // A profile of the device was renamed: its rules and fallback follow the new name.
    void ProfileRenamed(devices::COstrivanUSBDevice* device, const std::string& from, const std::string& to);
    // Reads again the rules files another program changed since they were read.
    void ReloadChangedRules();
    // The state of each of the device's rules now.
    std::vector<autoswitch::RuleState> States(const devices::COstrivanUSBDevice* device) const;
    // The rule that chose the device's profile (-1 the fallback), nullopt when none did.
    std::optional<int> ChosenBy(devices::COstrivanUSBDevice* device) const;
    // Shows on the device's page which rule chose its profile (after any profile change).
    void ShowChoice(devices::COstrivanUSBDevice* device);
    // Why the focused window cannot be known ("" when it can).
    std::string FocusUnavailable() const;
    // What tells the focused window ("sway IPC", "X11", ...; "" when nothing does).
    std::string FocusSourceName() const;
    const autoswitch::Facts& Facts() const { return facts_; }
    // Profile switches made by the rules so far.
    int Switches() const { return switches_; }

    // Test seam: the process table and the focus source the next Start() uses.
    static void SetSourcesForTests(autoswitch::Watcher::Scan scan,
                                   std::function<std::unique_ptr<autoswitch::FocusSource>()> focus,
                                   int intervalMs = autoswitch::kScanIntervalMs);

private:
    struct Entry {
        devices::COstrivanUSBDevice* device = nullptr;
        std::string path; // the family's rules file
        autoswitch::LoadResult loaded;
        std::string stamp; // modification time and size of the file when it was read
        autoswitch::Evaluator evaluator;
    };
    Entry* Find(const devices::COstrivanUSBDevice* device);
    const Entry* Find(const devices::COstrivanUSBDevice* device) const;
    void EvaluateAll();
    // The watcher scans only while some rule needs the process table or the focus.
    void PauseWatcherWhenIdle();
    void Evaluate(Entry& e);

    CMainWnd& wnd_;
    std::vector<Entry> entries_;
    autoswitch::Facts facts_; // UI thread only
    std::unique_ptr<autoswitch::Watcher> watcher_;
    std::unique_ptr<autoswitch::GameModeWatch> gameMode_;
    platform::WorkerThread thread_;
    std::mutex postedLock_; // guards posted_ (the watcher's thread writes it); a leaf
    std::optional<autoswitch::Facts> posted_;
    bool paused_ = false;
    bool heldBack_ = false; // facts arrived while the user was editing
    bool started_ = false;
    int switches_ = 0;
};

} // namespace app
