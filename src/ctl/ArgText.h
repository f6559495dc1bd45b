#pragma once
// zandrictl's text in and out: file names on its command line mean files beside the shell
// that ran it, not beside the running program that carries the command out; names read
// from files reach the terminal with their control characters escaped.
#include <string>
#include <vector>

namespace zandrictl {

// args with the file arguments of "profile export/import" and "macro export/import"
// made absolute against folder (the working folder when empty). Everything else as it is.
std::vector<std::string> AbsoluteArgPaths(const std::vector<std::string>& args, std::string folder = {});

// text with control characters (C0, DEL, C1) and bytes that are not UTF-8 written as
// "\xNN", so a name cannot drive the terminal. With keepLineBreaks, "\n" and "\t" stay.
std::string PrintableText(const std::string& text, bool keepLineBreaks = false);

} // namespace zandrictl
