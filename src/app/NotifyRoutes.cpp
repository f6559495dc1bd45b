/*
 * Routes control notifications to actions by matching the sender's name against rows of a table
 * chosen by event type. NotifyRoutes looks up the RouteTable for the message's sType. RouteTable
 * tries indexed prefixes first, then named rows, then matcher tests, and stops at the first hit.
 * Handles runs the same search without calling any action.
 */
#include "app/NotifyRoutes.h"

#include "ui/UIControl.h"

#include <array>
#include <cstdlib>

namespace app {

namespace {
constexpr std::array<std::string_view, 5> kExactNames = {"profile_fun_spread_btn", "macro_inset_moveleftkey_btn",
                                                         "macro_inset_moverightkey_btn", "macro_inset_moveupkey_btn",
                                                         "macro_inset_movedownkey_btn"};
}

// Any name with an underscore counts as indexed, whatever follows it: "device_add_btn" splits into
// prefix "device_add_" and index atoi("btn") = 0. An empty name, or one without "_", stays not
// indexed.
IndexedName SplitIndexedName(std::string_view name) {
    IndexedName out;
    const auto pos = name.rfind('_');
    if (pos == std::string_view::npos) return out;
    out.prefix = std::string(name.substr(0, pos + 1));
    out.index = std::atoi(std::string(name.substr(pos + 1)).c_str());
    out.indexed = true;
    return out;
}

bool IsExactMatchName(std::string_view name) {
    for (auto n : kExactNames)
        if (n == name) return true;
    return false;
}

// Only the route's own name is checked against the exact list. A route named
// "PROFILE_FUN_SPREAD_BTN" is not on that list, so it still matches without regard to case.
bool NameMatches(std::string_view routeName, std::string_view controlName) {
    if (IsExactMatchName(routeName)) return routeName == controlName;
    return ui::EqualsNoCase(routeName, controlName);
}

void RouteTable::Add(std::string name, Action action) { named_.emplace_back(std::move(name), std::move(action)); }

void RouteTable::AddIndexed(std::string prefix, Action action) {
    indexed_.emplace_back(std::move(prefix), std::move(action));
}

void RouteTable::AddMatcher(Matcher match, Action action) {
    matchers_.emplace_back(std::move(match), std::move(action));
}

// A message without a sender is matched under the empty name. Rows are tried in the order they
// were added, so a second row for the same name never runs. Every route that is not indexed gets
// -1 as its index.
bool RouteTable::Dispatch(ui::TNotifyUI& msg) const {
    const std::string name = msg.pSender ? msg.pSender->GetName() : std::string();
    // Indexed rows come first, so a named control whose split prefix equals an indexed row's
    // prefix is caught by that indexed row.
    if (!indexed_.empty()) {
        const IndexedName split = SplitIndexedName(name);
        if (split.indexed) {
            for (const auto& [prefix, action] : indexed_) {
                if (ui::EqualsNoCase(prefix, split.prefix)) {
                    action(msg, split.index);
                    return true;
                }
            }
        }
    }
    for (const auto& [route, action] : named_) {
        if (NameMatches(route, name)) {
            action(msg, -1);
            return true;
        }
    }
    for (const auto& [match, action] : matchers_) {
        if (match(msg)) {
            action(msg, -1);
            return true;
        }
    }
    return false;
}

bool RouteTable::Handles(const ui::TNotifyUI& msg) const {
    const std::string name = msg.pSender ? msg.pSender->GetName() : std::string();
    const IndexedName split = SplitIndexedName(name);
    if (split.indexed)
        for (const auto& row : indexed_)
            if (ui::EqualsNoCase(row.first, split.prefix)) return true;
    for (const auto& row : named_)
        if (NameMatches(row.first, name)) return true;
    for (const auto& row : matchers_)
        if (row.first(msg)) return true;
    return false;
}

bool NotifyRoutes::Handles(const ui::TNotifyUI& msg) const {
    auto it = tables_.find(msg.sType);
    return it != tables_.end() && it->second.Handles(msg);
}

bool NotifyRoutes::Dispatch(ui::TNotifyUI& msg) const {
    auto it = tables_.find(msg.sType);
    return it != tables_.end() && it->second.Dispatch(msg);
}

} // namespace app
