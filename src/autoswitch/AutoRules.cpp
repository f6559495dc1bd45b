/*
 * Decides which profile should be active from rules that match a running process, the focused
 * window or game mode, and reads and writes those rules as JSON. Evaluate turns one rule plus a
 * snapshot of facts into a state. Evaluator::Update runs it over the whole set and remembers which
 * rules held last time. It returns a profile only when that pattern changes and the result differs
 * from the current profile. LoadRules keeps every usable rule and gathers all problems into one
 * message; SaveRules copies an unreadable old file to ".bak" before replacing it.
 */
#include "autoswitch/AutoRules.h"

#include "platform/AtomicFile.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileList.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

namespace autoswitch {

namespace {

constexpr size_t kCommLength = 15; // TASK_COMM_LEN less the terminating zero

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameText(const std::string& a, const std::string& b) { return profiles::CProfileListStore::SameName(a, b); }

// The profile of that name as the list spells it, or nothing.
const std::string* FindProfile(const std::vector<std::string>& profiles, const std::string& name) {
    // An empty name never matches, so a rule or fallback with no profile finds nothing.
    if (name.empty()) return nullptr;
    for (const std::string& p : profiles)
        if (SameText(p, name)) return &p;
    return nullptr;
}

bool FocusMatches(const FocusInfo& focus, const std::vector<ProcessInfo>& processes, const std::string& match) {
    // WM_CLASS holds the instance and the class name; either names the application.
    std::istringstream halves(focus.windowClass);
    for (std::string half; std::getline(halves, half);)
        if (!half.empty() && SameText(half, match)) return true;
    // Without a class match, a known pid lets the focused window's process be matched as a Process
    // rule would be. A pid that is not in the list does not match.
    if (focus.pid <= 0) return false;
    for (const ProcessInfo& p : processes)
        if (p.pid == focus.pid) return ProcessMatches(p, match);
    return false;
}

} // namespace

namespace {
constexpr const char* kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// text with every run of bytes that are not UTF-8 (a name the kernel cut mid-character) and
// every run of U+FFFD (what a text widget shows for them) as one U+FFFD.
std::string ReplacedForm(const std::string& text) {
    std::string out;
    bool inRun = false;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx
        // gives 3 and 11110xxx gives 4. A continuation byte or any other byte gives 0.
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        const std::string seq = len && i + len <= text.size() ? text.substr(i, len) : std::string();
        const bool valid = !seq.empty() && profiles::IsValidUtf8(seq);
        // A literal U+FFFD falls through like a bad byte, so both forms collapse into the same
        // run.
        if (valid && seq != kReplacement) {
            out += seq;
            inRun = false;
            i += len;
            continue;
        }
        if (!inRun) out += kReplacement;
        inRun = true;
        // An invalid byte advances by one, so the next byte can start a valid character.
        i += valid ? len : 1;
    }
    return out;
}

// A rule picked from the running programs names a kernel name that is not UTF-8 as the
// window showed it: with U+FFFD where the bytes were, or without the cut character.
bool CutNameMatches(const std::string& name, const std::string& match) {
    if (profiles::IsValidUtf8(name)) return false;
    const std::string shown = ReplacedForm(name);
    const std::string wanted = ReplacedForm(match);
    // For example, "ab" followed by a bad byte becomes "ab" plus U+FFFD and equals a rule typed
    // that way.
    if (shown == wanted) return true;
    const size_t r = std::strlen(kReplacement);
    // The rule may also lack the cut character: "ab" plus U+FFFD matches the rule "ab", but a bare
    // U+FFFD never matches an empty rule.
    return shown.size() > r && shown.compare(shown.size() - r, r, kReplacement) == 0 &&
           shown.compare(0, shown.size() - r, wanted) == 0 && !wanted.empty();
}
} // namespace

bool ProcessMatches(const ProcessInfo& process, const std::string& match) {
    if (match.empty()) return false;
    // A rule that contains '/' is a full path. It matches only that exact executable path, with no
    // fallback to names.
    if (match.find('/') != std::string::npos) return !process.exe.empty() && process.exe == match;
    if (!process.exe.empty() && BaseName(process.exe) == match) return true;
    if (process.name == match) return true;
    // A long name shows only its first 15 bytes in the kernel's process name.
    if (match.size() > kCommLength && process.name.size() == kCommLength &&
        match.compare(0, kCommLength, process.name) == 0)
        return true;
    return CutNameMatches(process.name, match);
}

RuleState Evaluate(const Rule& rule, const Facts& facts, const std::vector<std::string>& profiles) {
    // A rule whose profile is not in the list is Broken, whatever its condition.
    if (!FindProfile(profiles, rule.profile)) return RuleState::Broken;
    switch (rule.when) {
    case Condition::Process:
        return std::any_of(facts.processes.begin(), facts.processes.end(),
                           [&](const ProcessInfo& p) { return ProcessMatches(p, rule.match); })
                   ? RuleState::Holds
                   : RuleState::Idle;
    case Condition::Focus:
        if (!facts.focus.available) return RuleState::Unavailable;
        return FocusMatches(facts.focus, facts.processes, rule.match) ? RuleState::Holds : RuleState::Idle;
    case Condition::GameMode:
        if (!facts.gameMode) return RuleState::Unavailable;
        return *facts.gameMode ? RuleState::Holds : RuleState::Idle;
    }
    return RuleState::Idle;
}

std::optional<Choice> Evaluator::Update(const RuleSet& set, const Facts& facts,
                                        const std::vector<std::string>& profiles, const std::string& current) {
    std::vector<bool> holding(set.rules.size());
    for (size_t i = 0; i < set.rules.size(); ++i)
        holding[i] = Evaluate(set.rules[i], facts, profiles) == RuleState::Holds;
    // When the number of rules changes, the remembered pattern resets to all false. So a rule that
    // holds right after an edit counts as a change.
    if (holding_.size() != holding.size()) holding_.assign(holding.size(), false);
    if (holding == holding_) return std::nullopt; // nothing changed: whatever the device shows stays
    const bool noneHeld = std::none_of(holding_.begin(), holding_.end(), [](bool b) { return b; });
    holding_ = holding;

    std::optional<Choice> target;
    for (size_t i = 0; i < holding.size() && !target; ++i)
        if (holding[i]) target = Choice{*FindProfile(profiles, set.rules[i].profile), static_cast<int>(i)};
    // current is remembered only on the step from no rule holding to some rule holding. So moving
    // between two rules keeps the profile that was in use before either.
    if (target && noneHeld) before_ = current;
    if (!target) {
        // When no rule holds, the fallback comes first, then the remembered earlier profile. If
        // neither is in the list, nothing is sent.
        const std::string* back = FindProfile(profiles, set.fallback);
        if (!back) back = FindProfile(profiles, before_);
        if (!back) return std::nullopt;
        target = Choice{*back, -1};
    }
    // Set even when no switch is needed, so that ChosenBy can still credit the current profile to
    // its rule, or -1 for the fallback.
    applied_ = target;
    if (SameText(target->profile, current)) return std::nullopt; // already there: nothing to send
    return target;
}

void Evaluator::Renamed(const std::string& from, const std::string& to) {
    // Keeps applied_ and before_ on the new name, so that ChosenBy and the return to the earlier
    // profile still work after a rename.
    if (applied_ && SameText(applied_->profile, from)) applied_->profile = to;
    if (SameText(before_, from)) before_ = to;
}

std::optional<int> Evaluator::ChosenBy(const std::string& current) const {
    if (applied_ && SameText(applied_->profile, current)) return applied_->rule;
    return std::nullopt;
}

// ---- The rules file -----------------------------------------------------------------

const char* ConditionName(Condition c) {
    switch (c) {
    case Condition::Process: return "process";
    case Condition::Focus: return "focus";
    case Condition::GameMode: return "gamemode";
    }
    return "process";
}

std::optional<Condition> ConditionFromName(const std::string& name) {
    for (Condition c : {Condition::Process, Condition::Focus, Condition::GameMode})
        if (name == ConditionName(c)) return c;
    return std::nullopt;
}

namespace {

// One rule element, or the reason it cannot be used.
std::optional<Rule> ReadRule(const Json::Value& v, std::string& why) {
    if (!v.isObject()) return why = "is not an object", std::nullopt;
    const Json::Value& when = v["when"];
    const Json::Value& match = v["match"];
    const Json::Value& profile = v["profile"];
    // A "when" that is missing, not text or unknown rejects the rule.
    const std::optional<Condition> c = when.isString() ? ConditionFromName(when.asString()) : std::nullopt;
    if (!c) return why = "has no known \"when\"", std::nullopt;
    if (!profile.isString() || profile.asString().empty()) return why = "names no profile", std::nullopt;
    Rule rule{*c, {}, profile.asString()};
    // Game-mode rules need no match, and any match they carry is dropped.
    if (*c != Condition::GameMode) {
        if (!match.isString() || match.asString().empty()) return why = "has no \"match\"", std::nullopt;
        rule.match = match.asString();
    }
    return rule;
}

} // namespace

LoadResult LoadRules(const std::string& path) {
    LoadResult result;
    std::error_code ec;
    // A missing file, or one whose existence cannot be checked, gives the default result with no
    // rules and no message.
    if (!std::filesystem::exists(path, ec)) return result; // Missing: no rules yet
    const std::optional<std::string> bytes = platform::ReadWholeFile(path);
    if (!bytes) {
        result.status = LoadStatus::Unreadable;
        result.message = path + " cannot be read";
        return result;
    }
    if (!profiles::IsValidUtf8(*bytes)) {
        result.status = LoadStatus::NotJson;
        result.message = path + " is not UTF-8 text";
        return result;
    }
    Json::Value root;
    std::string errors;
    if (!profiles::ParseJsonLimited(*bytes, root, &errors)) {
        result.status = LoadStatus::NotJson;
        result.message = path + " is not JSON: " + errors;
        return result;
    }
    result.status = LoadStatus::Ok;
    // Each problem sets BadContent and is appended after "; ". The usable rules and the fallback
    // are still returned.
    auto bad = [&](const std::string& what) {
        result.status = LoadStatus::BadContent;
        if (!result.message.empty()) result.message += "; ";
        result.message += what;
    };
    if (!root.isObject()) {
        bad(path + " does not hold an object");
        return result;
    }
    const Json::Value& fallback = root["fallback"];
    if (fallback.isString()) result.set.fallback = fallback.asString();
    else if (!fallback.isNull()) bad("\"fallback\" is not text");
    const Json::Value& rules = root["rules"];
    if (!rules.isNull() && !rules.isArray()) {
        bad("\"rules\" is not a list");
        return result;
    }
    // A null "rules" has size 0, so a file without rules loads with none. Rules are numbered from
    // 1 in messages.
    for (Json::ArrayIndex i = 0; i < rules.size(); ++i) {
        std::string why;
        if (std::optional<Rule> rule = ReadRule(rules[i], why)) result.set.rules.push_back(std::move(*rule));
        else bad("rule " + std::to_string(i + 1) + " " + why);
    }
    return result;
}

bool SaveRules(const std::string& path, const RuleSet& set) {
    auto utf8 = [](const std::string& s) { return profiles::IsValidUtf8(s); };
    // Any text that is not UTF-8 refuses the whole save before the file is touched.
    if (!utf8(set.fallback)) return false;
    Json::Value root(Json::objectValue);
    root["fallback"] = set.fallback;
    Json::Value& rules = root["rules"] = Json::Value(Json::arrayValue);
    for (const Rule& r : set.rules) {
        if (!utf8(r.match) || !utf8(r.profile)) return false;
        Json::Value v(Json::objectValue);
        v["when"] = ConditionName(r.when);
        if (r.when != Condition::GameMode) v["match"] = r.match;
        v["profile"] = r.profile;
        rules.append(v);
    }
    // Whatever the user had in a file we could not read is kept beside it.
    const LoadStatus old = LoadRules(path).status;
    // For any status other than Ok or Missing, the old bytes must first be copied to path +
    // ".bak"; if that copy fails, the save is refused.
    if (old != LoadStatus::Ok && old != LoadStatus::Missing) {
        const std::optional<std::string> bytes = platform::ReadWholeFile(path);
        if (!bytes || !platform::WriteFileAtomic(path + ".bak", *bytes)) return false;
    }
    return platform::WriteFileAtomic(path, profiles::StyledText(root));
}

} // namespace autoswitch
