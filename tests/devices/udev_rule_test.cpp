// The shipped udev rule grants access to exactly the real identities of the table.
#include "devices/SupportedDevices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>

namespace {

using Id = std::pair<unsigned, unsigned>;

// The vendor and product of KERNELS=="0003:VVVV:PPPP.*" (the HID device above the node),
// or false. The kernel names HID devices in capital hex and udev compares text, so
// lower-case digits would never match.
bool HidKernelName(const std::string& line, unsigned& vid, unsigned& pid) {
    const std::string tag = "KERNELS==\"0003:";
    const size_t at = line.find(tag);
    if (at == std::string::npos) return false;
    const std::string rest = line.substr(at + tag.size());
    if (rest.size() < 12 || rest[4] != ':' || rest.compare(9, 3, ".*\"") != 0) return false;
    const std::string v = rest.substr(0, 4), p = rest.substr(5, 4);
    if ((v + p).find_first_not_of("0123456789ABCDEF") != std::string::npos) return false;
    vid = static_cast<unsigned>(std::stoul(v, nullptr, 16));
    pid = static_cast<unsigned>(std::stoul(p, nullptr, 16));
    return true;
}

std::set<Id> RuleIdentities(const std::string& file, int& rulesWithoutUaccess) {
    std::ifstream in(file);
    std::set<Id> ids;
    rulesWithoutUaccess = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        unsigned vid = 0, pid = 0;
        if (!HidKernelName(line, vid, pid)) {
            ++rulesWithoutUaccess; // a rule line we cannot read is a rule that grants nothing
            continue;
        }
        if (line.find(R"(SUBSYSTEM=="hidraw")") == std::string::npos ||
            line.find(R"(TAG+="uaccess")") == std::string::npos)
            ++rulesWithoutUaccess;
        ids.insert({vid, pid});
    }
    return ids;
}

} // namespace

TEST(UdevRule, ListsEveryRealIdentityOfTheSupportedTable) {
    int bad = -1;
    const auto rules = RuleIdentities(ZANDRI_UDEV_RULE_FILE, bad);
    ASSERT_FALSE(rules.empty()) << ZANDRI_UDEV_RULE_FILE;
    EXPECT_EQ(bad, 0) << "every rule must match hidraw and tag uaccess";

    std::set<Id> real;
    for (const auto& row : devices::SupportedDeviceTable)
        if (row.vendorId != devices::kNoDeviceId) real.insert({row.vendorId, row.productId});
    EXPECT_EQ(rules, real); // none missing, and no stray identities (the FFFF keyboard rows stay out)
    EXPECT_EQ(real.size(), 3u);
}
