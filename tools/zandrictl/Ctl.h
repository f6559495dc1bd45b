#pragma once
// The commands of zandrictl as a function of their arguments, so the tool and its
// tests run the same code: the tests against an emulated bus in the same process.
#include <string>
#include <vector>

namespace zandrictl {

// Exit codes scripts can tell apart.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // no such profile or rule, a file that cannot be read or written
inline constexpr int kExitUsage = 2; // bad arguments
inline constexpr int kExitNoDevice = 3; // no such device attached
inline constexpr int kExitNoAnswer = 4; // the device did not answer, or refused the command
inline constexpr int kExitDenied = 5; // the device exists but this user may not open it

struct Result {
    int code = kExitOk;
    std::string out; // for stdout: text, or one JSON document with --json
    std::string err; // for stderr: one line per error
};

// args without the program name. "--simulate" is the caller's business (it
// chooses the HID backend) and is skipped here.
Result Run(const std::vector<std::string>& args);

std::string UsageText();

} // namespace zandrictl
