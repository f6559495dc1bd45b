/*
 * Rewrites command-line file arguments into absolute paths and escapes text before it reaches a
 * terminal. AbsoluteArgPaths splits words from options the same way Ctl.cpp's ParseOptions does,
 * so the word it rewrites is the one the command handler later reads as its file.
 */
#include "ctl/ArgText.h"

#include "profiles/JsonFile.h"

#include <unistd.h>

namespace zandrictl {

namespace {
// getcwd fills a 4096-byte buffer. When the folder is longer, or the call fails, the result is
// empty and AbsoluteArgPaths leaves the argument relative.
std::string WorkingFolder() {
    std::string buf(4096, '\0');
    if (!::getcwd(buf.data(), buf.size())) return {};
    buf.resize(buf.find('\0'));
    return buf;
}
} // namespace

std::vector<std::string> AbsoluteArgPaths(const std::vector<std::string>& args, std::string folder) {
    // Positions of the command's words: options are "--json", "--simulate" or "--name value".
    std::vector<size_t> words;
    // Each "--name" option other than the two flags takes the next argument as its value, so that
    // value is never counted as a word. For example, in "profile export --family mouse out.json"
    // the words sit at positions 0, 1 and 4.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json" || a == "--simulate") continue;
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            ++i;
            continue;
        }
        words.push_back(i);
    }
    auto word = [&](size_t n) -> const std::string& {
        static const std::string none;
        return n < words.size() ? args[words[n]] : none;
    };
    size_t fileWord = 0; // 0: no file argument
    const std::string& cmd = word(0);
    const std::string& verb = word(1);
    // In "profile export [P] FILE" the file is the last word: the third of 3 words, or the fourth
    // of 4 words.
    if (cmd == "profile" && verb == "export" && (words.size() == 3 || words.size() == 4)) fileWord = words.size() - 1;
    if (cmd == "profile" && verb == "import" && words.size() == 3) fileWord = 2;
    if (cmd == "macro" && verb == "export" && words.size() == 4) fileWord = 3;
    if (cmd == "macro" && verb == "import" && words.size() == 3) fileWord = 2;

    std::vector<std::string> out = args;
    if (fileWord == 0) return out;
    std::string& file = out[words[fileWord]];
    if (file.empty() || file[0] == '/') return out;
    if (folder.empty()) folder = WorkingFolder();
    if (folder.empty()) return out;
    if (folder.back() != '/') folder += '/';
    // A leading "./" is dropped, so "./a.json" in "/home/x" becomes "/home/x/a.json" and not
    // "/home/x/./a.json".
    file = folder + (file.rfind("./", 0) == 0 ? file.substr(2) : file);
    return out;
}

std::string PrintableText(const std::string& text, bool keepLineBreaks) {
    static const char kHex[] = "0123456789abcdef";
    auto escape = [](std::string& out, unsigned char b) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (keepLineBreaks && (c == '\n' || c == '\t')) {
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            escape(out, c);
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            // The lead byte gives the sequence length: 110xxxxx is 2 bytes, 1110xxxx is 3 and
            // 11110xxx is 4. A continuation byte, or a sequence cut off at the end of the text,
            // gives no sequence.
            const size_t len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
            const std::string seq = len && i + len <= text.size() ? text.substr(i, len) : std::string();
            // U+0080..U+009F are the C1 controls (0xC2 0x80..0x9F).
            const bool c1 = len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
            if (!seq.empty() && !c1 && profiles::IsValidUtf8(seq)) {
                out += seq;
                i += len;
            } else {
                // A bad sequence escapes only its first byte, and the scan starts again at the
                // next byte. A C1 control escapes both of its bytes, so 0xC2 0x85 becomes
                // "\xc2\x85".
                for (size_t k = 0; k < (c1 ? 2u : 1u); ++k) escape(out, static_cast<unsigned char>(text[i + k]));
                i += c1 ? 2 : 1;
            }
        }
    }
    return out;
}

} // namespace zandrictl
