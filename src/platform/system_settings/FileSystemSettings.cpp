/*
 * Reads and rewrites a small ini file one line at a time. ParseLines splits the text into
 * classified lines, each marked with whether it lies inside a [SystemSettings] section. Stored
 * looks a key up there, and Store rebuilds the file with only that key's line changed. Both take
 * the mutex and reread the whole file on every call, so no parsed state is kept between calls.
 */
#include "platform/system_settings/FileSystemSettings.h"

#include "platform/AtomicFile.h"
#include "platform/FileNotices.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr const char* kSection = "SystemSettings";

enum class LineKind { Blank, Comment, Section, Entry, Unreadable };

// One line of the file; raw is what Store writes back for every line it leaves alone.
struct Line {
    std::string raw; // as in the file, without its line end
    LineKind kind = LineKind::Blank;
    std::string name; // Section: its name; Entry: the key
    std::string value; // Entry only
    bool ours = false; // inside a [SystemSettings] section
};

// Strips spaces, tabs and the CR of a CRLF line; an all-blank string gives "".
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::vector<Line> ParseLines(const std::string& text) {
    std::vector<Line> lines;
    bool ours = false;
    size_t pos = 0;
    // Text ending in a newline yields no extra empty line, since the loop stops once pos reaches
    // the end; empty text yields no lines at all.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        Line line;
        line.raw = text.substr(pos, end - pos);
        pos = end + 1;
        const std::string t = Trim(line.raw);
        const size_t eq = t.find('=');
        if (t.empty()) {
            line.kind = LineKind::Blank;
        } else if (t[0] == ';' || t[0] == '#') {
            line.kind = LineKind::Comment;
        } else if (t[0] == '[' && t.back() == ']') {
            line.kind = LineKind::Section;
            line.name = Trim(t.substr(1, t.size() - 2));
            // Each later line inherits this flag until the next header, so a second
            // [SystemSettings] section also counts as ours.
            ours = line.name == kSection;
        } else if (eq != std::string::npos && !Trim(t.substr(0, eq)).empty()) {
            line.kind = LineKind::Entry;
            line.name = Trim(t.substr(0, eq));
            line.value = Trim(t.substr(eq + 1));
        } else {
            line.kind = LineKind::Unreadable;
        }
        line.ours = ours;
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

std::optional<std::string> FileSystemSettings::Stored(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto text = ReadWholeFile(path_);
    if (!text) return std::nullopt;
    for (const Line& l : ParseLines(*text))
        if (l.ours && l.kind == LineKind::Entry && l.name == key) return l.value;
    return std::nullopt;
}

bool FileSystemSettings::Store(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::optional<std::string> old = ReadWholeFile(path_);
    // Only our own section is rewritten: other sections, comments and keys we do not know
    // stay as they are. A line of our section that reads as nothing is dropped, so the old
    // file is kept beside it and the user is told.
    std::vector<std::string> out;
    bool damaged = false;
    bool written = false;
    size_t insertAt = std::string::npos; // after the last setting of our first section
    bool inFirstOurs = false, firstOursSeen = false;
    for (const Line& l : ParseLines(old.value_or(""))) {
        if (l.kind == LineKind::Section) {
            inFirstOurs = l.ours && !firstOursSeen;
            if (l.ours && !firstOursSeen) {
                firstOursSeen = true;
                // The index the header gets once pushed below plus one, so a section with no
                // entries still takes the new key right after its header.
                insertAt = out.size() + 1;
            }
        }
        if (l.ours && l.kind == LineKind::Unreadable) {
            damaged = true;
            continue;
        }
        if (l.ours && l.kind == LineKind::Entry && l.name == key) {
            if (written) continue; // one line per setting
            out.push_back(key + "=" + value);
            written = true;
            if (inFirstOurs) insertAt = out.size();
            continue;
        }
        out.push_back(l.raw);
        // Only entries move the insertion point, so trailing comments and blanks stay below a new
        // key: with [A], x=1, [SystemSettings], K=2, ;c the point ends at 4 and Z=3 goes between
        // K=2 and ;c.
        if (inFirstOurs && l.kind == LineKind::Entry) insertAt = out.size();
    }
    if (!written) {
        // No section of ours at all, as with a missing or empty file: one is appended at the end
        // with the key under it.
        if (insertAt == std::string::npos) {
            out.push_back(std::string("[") + kSection + "]");
            insertAt = out.size();
        }
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(insertAt), key + "=" + value);
    }
    std::string text;
    for (const std::string& line : out) text += line + "\n";

    std::string backup;
    if (damaged) {
        backup = path_ + ".bak";
        // old is present here, since damaged can only be set from lines parsed out of an existing
        // file; the copy comes first so a failed backup leaves the file untouched.
        if (!WriteFileAtomic(backup, *old)) {
            ReportFileNotice({FileNoticeKind::NotWritable, backup, {}, std::strerror(errno ? errno : EIO)});
            return false;
        }
    }
    if (!WriteFileAtomic(path_, text)) {
        ReportFileNotice({FileNoticeKind::NotWritable, path_, {}, std::strerror(errno ? errno : EIO)});
        return false;
    }
    if (damaged) ReportFileNotice({FileNoticeKind::DamagedReplaced, path_, backup, {}});
    return true;
}

} // namespace platform
