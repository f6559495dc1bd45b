#pragma once
// Automatic profile switching, the pure part: a device family's rules ("when <condition>,
// use profile <name>", first rule first), the profile to return to when none holds, the
// facts the rules are tested against, and the evaluator that decides when to switch.
// No I/O here except the rules file routines at the end.
#include <optional>
#include <string>
#include <vector>

namespace autoswitch {

enum class Condition {
    Process, // a process of this name (or executable path, when the text holds a "/") runs
    Focus, // the focused window belongs to this application (window class or process name)
    GameMode // the gamemode daemon reports at least one game
};

struct Rule {
    Condition when = Condition::Process;
    std::string match; // unused for GameMode
    std::string profile; // a profile name of the family's list
    bool operator==(const Rule&) const = default;
};

struct RuleSet {
    std::vector<Rule> rules; // priority order: the first rule that holds wins
    // Profile shown when no rule holds any more; empty: the profile the device had before
    // the rules took over.
    std::string fallback;
    bool operator==(const RuleSet&) const = default;
};

struct ProcessInfo {
    int pid = 0;
    std::string name; // /proc/<pid>/comm: at most 15 bytes, the kernel cuts longer names
    std::string exe; // target of /proc/<pid>/exe; empty when it cannot be read
};

struct FocusInfo {
    bool available = false; // false where the desktop does not tell (Wayland)
    std::string windowClass; // both halves of WM_CLASS, "instance\nclass"
    int pid = 0;
};

struct Facts {
    std::vector<ProcessInfo> processes;
    FocusInfo focus;
    std::optional<bool> gameMode; // nullopt: no gamemode daemon on the bus
};

// Whether a process matches a rule's text: a text with "/" is an executable path; otherwise
// the name is compared with the executable's file name and with the kernel's process name,
// which holds only the first 15 bytes.
bool ProcessMatches(const ProcessInfo& process, const std::string& match);

enum class RuleState {
    Holds,
    Idle, // its condition does not hold
    Broken, // its profile is not in the list any more: never applied
    Unavailable // the condition cannot be known here (no focus on Wayland, no gamemode daemon)
};

// The state of one rule for the given facts and the family's profile names.
RuleState Evaluate(const Rule& rule, const Facts& facts, const std::vector<std::string>& profiles);

// What the device should show: the profile and the rule that chose it (-1: the fallback).
struct Choice {
    std::string profile;
    int rule = -1;
    bool operator==(const Choice&) const = default;
};

// Decides when a device switches. It acts only when the set of holding rules changes, so a
// profile the user picks by hand stays until one of the conditions changes again.
class Evaluator {
public:
    // The profile to apply now, or nothing. current: the device's profile name now.
    std::optional<Choice> Update(const RuleSet& set, const Facts& facts, const std::vector<std::string>& profiles,
                                 const std::string& current);
    // Rules were edited: they are taken as all idle again, so a rule that holds switches.
    void Reset() { holding_.clear(); }
    // A profile was renamed: what the evaluator remembers follows it.
    void Renamed(const std::string& from, const std::string& to);
    // The rule that chose the device's profile, -1 for the fallback, nullopt when the
    // profile was not chosen by the rules (or was changed by hand since).
    std::optional<int> ChosenBy(const std::string& current) const;

private:
    std::vector<bool> holding_; // per rule at the last update
    std::optional<Choice> applied_; // what the evaluator switched to last
    std::string before_; // the device's profile before the rules took over
};

// ---- The rules file: "AutoProfiles.json" in the family's data folder ----------------

inline constexpr const char* kRulesFile = "AutoProfiles.json";

enum class LoadStatus {
    Ok,
    Missing, // no file yet: no rules
    Unreadable, // the file is there but cannot be read
    NotJson, // it does not parse, or is not valid UTF-8
    BadContent // it parses, but a member has the wrong kind of value; valid rules are kept
};

struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    RuleSet set;
    std::string message; // what was wrong, for the user; empty when nothing was
};

LoadResult LoadRules(const std::string& path);
// UTF-8 JSON written through a temporary file and a rename. A file that did not load
// cleanly is kept as path + ".bak" first. False when it could not be written, or when a
// text is not valid UTF-8.
bool SaveRules(const std::string& path, const RuleSet& set);

const char* ConditionName(Condition c); // "process", "focus", "gamemode"
std::optional<Condition> ConditionFromName(const std::string& name);

} // namespace autoswitch
