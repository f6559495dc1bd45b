/*
 * Connects automatic profile switching to the main window. Start builds one Entry per device with
 * a profile panel, loading its rules file and file stamp, then runs a Watcher on a worker thread
 * and starts a game-mode watch. The watcher's callback stores the newest Facts under postedLock_
 * and posts kWmAutoFacts. OnFactsPosted then takes them, keeps its own game-mode value and runs
 * EvaluateAll, which applies the profile each device's evaluator chooses unless recording or
 * editing holds it back. SetRules, ProfileRenamed and ReloadChangedRules keep each Entry's set,
 * stamp and evaluator in step with its file.
 */
#include "app/AutoSwitch.h"

#include "app/AppMessages.h"
#include "app/AutoRulesWnd.h"
#include "app/MainWnd.h"
#include "app/ProfileRoutes.h"
#include "autoswitch/DesktopFocus.h"
#include "autoswitch/GameModeWatch.h"
#include "panels/DeviceProfileUI.h"
#include "platform/Debug.h"
#include "ui/UIResource.h"

#include <sys/stat.h>

#include <algorithm>

namespace app {

namespace {

// Replacements for the process scan, the focus source and the scan interval. Empty functions mean
// the real ones are used. Start reads them once, so they must be set before it runs.
struct TestSources {
    autoswitch::Watcher::Scan scan;
    std::function<std::unique_ptr<autoswitch::FocusSource>()> focus;
    int intervalMs = autoswitch::kScanIntervalMs;
};
TestSources& Sources() {
    static TestSources sources;
    return sources;
}

// The profile the device has now, as its list names it ("" when it has none).
std::string CurrentProfile(panels::CDeviceProfileUI& bar) {
    const auto& store = bar.Store();
    // An index outside the store, such as -1, gives "".
    const int i = store.GetSelectedIndex();
    return i >= 0 && i < store.Count() ? store.Names()[static_cast<size_t>(i)] : std::string();
}

// Change marker for a file: modification seconds, nanoseconds and size. For example, 12 s, 5 ns
// and 412 bytes give "12.5/412". It is empty when stat fails, so two looks at a missing file
// compare equal.
std::string Stamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "/" +
           std::to_string(st.st_size);
}

// Index of the first profile that SameName matches, or -1.
int IndexOf(panels::CDeviceProfileUI& bar, const std::string& name) {
    const auto& names = bar.Store().Names();
    for (size_t i = 0; i < names.size(); ++i)
        if (profiles::CProfileListStore::SameName(names[i], name)) return static_cast<int>(i);
    return -1;
}

} // namespace

void AutoSwitchFront::SetSourcesForTests(autoswitch::Watcher::Scan scan,
                                         std::function<std::unique_ptr<autoswitch::FocusSource>()> focus,
                                         int intervalMs) {
    Sources() = {std::move(scan), std::move(focus), intervalMs};
}

AutoSwitchFront::AutoSwitchFront(CMainWnd& wnd) : wnd_(wnd) {}

AutoSwitchFront::~AutoSwitchFront() { Shutdown(); }

// Runs only once. Devices without a profile panel get no Entry, so Rules returns nullptr for them
// and the editor will not open.
void AutoSwitchFront::Start() {
    if (started_) return;
    started_ = true;
    for (const FamilyDevice& fd : wnd_.Devices()) {
        if (!fd.device || !fd.device->ProfilePanel()) continue;
        Entry e;
        e.device = fd.device;
        e.path = fd.device->DeviceDataFolder() + autoswitch::kRulesFile;
        e.stamp = Stamp(e.path);
        e.loaded = autoswitch::LoadRules(e.path);
        if (!e.loaded.message.empty()) platform::DebugOut("自动配置规则: " + e.loaded.message);
        entries_.push_back(std::move(e));
    }
    const TestSources& src = Sources();
    // Without a test scan, the Scan function captures a shared ProcessScanner, so every copy of
    // the function keeps the same scanner alive.
    auto scan = src.scan ? src.scan
                         : autoswitch::Watcher::Scan(
                               [scanner = std::make_shared<autoswitch::ProcessScanner>()] { return scanner->Scan(); });
    watcher_ = std::make_unique<autoswitch::Watcher>(
        [this](const autoswitch::Facts& facts) {
            {
                // Only the newest facts are kept: a later callback overwrites posted_ before the
                // UI thread reads it, so several posts may deliver a single set.
                std::lock_guard lock(postedLock_);
                posted_ = facts;
            }
            // Posted outside the lock: the UI thread takes it when it handles the message.
            wnd_.Bridge().Post(kWmAutoFacts, 0, 0);
        },
        src.focus ? src.focus() : autoswitch::MakeDesktopFocusSource(), std::move(scan), src.intervalMs);
    // The watcher starts paused when no rule needs process or focus facts.
    PauseWatcherWhenIdle();
    if (!watcher_->Focus().Unavailable().empty())
        platform::DebugOut("自动配置: 焦点窗口条件不可用: " + watcher_->Focus().Unavailable());
    else platform::DebugOut("自动配置: 焦点窗口来源: " + watcher_->Focus().Name());
    // Game-mode changes update facts_ directly and then evaluate unless the front is paused.
    gameMode_ = std::make_unique<autoswitch::GameModeWatch>([this](std::optional<bool> active) {
        facts_.gameMode = active;
        if (!paused_) EvaluateAll();
    });
    // The thread holds only a raw pointer to the watcher.
    thread_.Start([w = watcher_.get()](const platform::Event& exit) { w->Run(exit); });
}

void AutoSwitchFront::Shutdown() {
    // The thread is stopped before watcher_ is reset, because the running thread uses that raw
    // pointer.
    thread_.Stop(platform::StopLines::MainWindow);
    gameMode_.reset();
    watcher_.reset();
    entries_.clear();
}

void AutoSwitchFront::SetPaused(bool paused) {
    paused_ = paused;
    PauseWatcherWhenIdle();
}

void AutoSwitchFront::PauseWatcherWhenIdle() {
    if (!watcher_) return;
    // needed is true when any device has a rule other than GameMode. For example, a single
    // GameMode rule gives false, so the watcher is paused. SetPaused is called only when the state
    // changes.
    const bool needed = std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) {
        return std::any_of(e.loaded.set.rules.begin(), e.loaded.set.rules.end(),
                           [](const autoswitch::Rule& r) { return r.when != autoswitch::Condition::GameMode; });
    });
    const bool pause = paused_ || !needed;
    if (pause != watcher_->Paused()) watcher_->SetPaused(pause);
}

void AutoSwitchFront::OnFactsPosted() {
    std::optional<autoswitch::Facts> facts;
    {
        std::lock_guard lock(postedLock_);
        // The swap empties posted_, so a later post for the same facts finds nothing.
        facts.swap(posted_);
    }
    if (!facts || paused_ || !watcher_) return; // an older post already took them
    // The watcher's facts replace facts_ except gameMode, which only the game-mode watch sets.
    const std::optional<bool> gameMode = facts_.gameMode;
    facts_ = std::move(*facts);
    facts_.gameMode = gameMode;
    EvaluateAll();
}

void AutoSwitchFront::OnEditingDone() {
    // Reruns only an evaluation that EvaluateAll held back.
    if (heldBack_ && !paused_) EvaluateAll();
}

void AutoSwitchFront::EvaluateAll() {
    // A switch reloads the page: an assignment not yet saved or a macro being recorded would be lost.
    heldBack_ = wnd_.IsRecording() || wnd_.GetEditState() == 0;
    if (heldBack_) return;
    for (Entry& e : entries_) Evaluate(e);
    // An open editor refreshes its rule states.
    if (CAutoRulesWnd* rules = CAutoRulesWnd::Current()) rules->ShowStates();
}

void AutoSwitchFront::Evaluate(Entry& e) {
    panels::CDeviceProfileUI* bar = e.device->ProfilePanel();
    if (!bar) return;
    const std::optional<autoswitch::Choice> choice =
        e.evaluator.Update(e.loaded.set, facts_, bar->Store().Names(), CurrentProfile(*bar));
    const int index = choice ? IndexOf(*bar, choice->profile) : -1;
    if (index >= 0) {
        platform::DebugOut("自动切换配置: " + choice->profile);
        ApplyProfile(wnd_, *e.device, index);
        ++switches_;
    }
    ShowChoice(e.device);
}

AutoSwitchFront::Entry* AutoSwitchFront::Find(const devices::COstrivanUSBDevice* device) {
    for (Entry& e : entries_)
        if (e.device == device) return &e;
    return nullptr;
}

const AutoSwitchFront::Entry* AutoSwitchFront::Find(const devices::COstrivanUSBDevice* device) const {
    for (const Entry& e : entries_)
        if (e.device == device) return &e;
    return nullptr;
}

const autoswitch::RuleSet* AutoSwitchFront::Rules(const devices::COstrivanUSBDevice* device) const {
    const Entry* e = Find(device);
    return e ? &e->loaded.set : nullptr;
}

const autoswitch::LoadResult* AutoSwitchFront::Loaded(const devices::COstrivanUSBDevice* device) const {
    const Entry* e = Find(device);
    return e ? &e->loaded : nullptr;
}

bool AutoSwitchFront::SetRules(devices::COstrivanUSBDevice* device, const autoswitch::RuleSet& set) {
    Entry* e = Find(device);
    // Saves first, so nothing in memory changes when SaveRules fails. Refreshing the stamp keeps
    // ReloadChangedRules from reloading this write, and resetting the evaluator judges the new
    // rules fresh.
    if (!e || !autoswitch::SaveRules(e->path, set)) return false;
    e->loaded = {autoswitch::LoadStatus::Ok, set, {}};
    e->stamp = Stamp(e->path);
    PauseWatcherWhenIdle();
    e->evaluator.Reset();
    if (!paused_) Evaluate(*e);
    return true;
}

void AutoSwitchFront::ProfileRenamed(devices::COstrivanUSBDevice* device, const std::string& from,
                                     const std::string& to) {
    Entry* e = Find(device);
    // Ignores an empty old name and a rename that SameName treats as the same name. The file is
    // rewritten only when a rule or the fallback named the old profile. A failed save leaves the
    // old names in memory.
    if (!e || from.empty() || profiles::CProfileListStore::SameName(from, to)) return;
    e->evaluator.Renamed(from, to);
    ShowChoice(device);
    autoswitch::RuleSet set = e->loaded.set;
    bool changed = false;
    auto follow = [&](std::string& name) {
        if (!profiles::CProfileListStore::SameName(name, from)) return;
        name = to;
        changed = true;
    };
    for (autoswitch::Rule& r : set.rules) follow(r.profile);
    follow(set.fallback);
    if (!changed) return;
    // Saved without testing the facts again: nothing but a name changed.
    if (autoswitch::SaveRules(e->path, set)) {
        e->loaded = {autoswitch::LoadStatus::Ok, set, {}};
        e->stamp = Stamp(e->path);
    }
}

void AutoSwitchFront::ReloadChangedRules() {
    for (Entry& e : entries_) {
        std::string stamp = Stamp(e.path);
        // A file edited elsewhere or removed changes the stamp (a removed file gives an empty
        // stamp) and is reloaded.
        if (stamp == e.stamp) continue;
        e.stamp = std::move(stamp);
        e.loaded = autoswitch::LoadRules(e.path);
        if (!e.loaded.message.empty()) platform::DebugOut("自动配置规则: " + e.loaded.message);
        e.evaluator.Reset();
        if (!paused_) Evaluate(e);
    }
    PauseWatcherWhenIdle();
}

std::vector<autoswitch::RuleState> AutoSwitchFront::States(const devices::COstrivanUSBDevice* device) const {
    std::vector<autoswitch::RuleState> out;
    const Entry* e = Find(device);
    // One state per rule, in rule order; empty when the device has no Entry or no profile panel.
    if (!e || !e->device->ProfilePanel()) return out;
    for (const autoswitch::Rule& r : e->loaded.set.rules)
        out.push_back(autoswitch::Evaluate(r, facts_, e->device->ProfilePanel()->Store().Names()));
    return out;
}

std::optional<int> AutoSwitchFront::ChosenBy(devices::COstrivanUSBDevice* device) const {
    const Entry* e = Find(device);
    panels::CDeviceProfileUI* bar = device ? device->ProfilePanel() : nullptr;
    if (!e || !bar) return std::nullopt;
    // nullopt when the evaluator did not choose the current profile. A negative value means the
    // fallback; otherwise it is the rule index.
    return e->evaluator.ChosenBy(CurrentProfile(*bar));
}

void AutoSwitchFront::ShowChoice(devices::COstrivanUSBDevice* device) {
    ui::CControlUI* label = device ? device->FindSubControl("auto_profile_reason") : nullptr;
    const Entry* e = Find(device);
    if (!label || !e) return;
    const std::optional<int> rule = ChosenBy(device);
    if (!rule) return label->SetText(""); // the label also keeps the bar's free space
    auto& texts = ui::CResourceManager::GetInstance();
    std::string text;
    if (*rule < 0) {
        text = texts.GetText("auto_profile_fallback_text");
    } else {
        const autoswitch::Rule& r = e->loaded.set.rules[static_cast<size_t>(*rule)];
        // Rules are numbered from 1 on screen.
        text = texts.GetTextWithNumber("auto_profile_rule_text", *rule + 1) + " · " +
               (r.when == autoswitch::Condition::GameMode ? texts.GetText("auto_when_gamemode_text") : r.match);
    }
    label->SetText(text);
    label->SetToolTip(text);
}

// Empty before Start and after Shutdown, while watcher_ is null.
std::string AutoSwitchFront::FocusUnavailable() const { return watcher_ ? watcher_->Focus().Unavailable() : ""; }

std::string AutoSwitchFront::FocusSourceName() const { return watcher_ ? watcher_->Focus().Name() : ""; }

} // namespace app
