/*
 * Reads and writes JSON files and gives tolerant access to parsed values. ReadJson parses under a
 * nesting limit, remembers each file's stat stamp and top-level type, and converts strings from a
 * legacy code page to UTF-8. Every write goes through WriteJson, which uses that memory to decide,
 * often without reparsing, whether the file it replaces is damaged and must first be copied to
 * ".bak". The accessors turn a value of the wrong type into a default, a shared null or a
 * thread-local scratch value instead of touching the document.
 */
#include "profiles/JsonFile.h"

#include "platform/AtomicFile.h"
#include "platform/Debug.h"
#include "platform/FileNotices.h"

#include <iconv.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace profiles {

namespace {

// Empty means no conversion; guarded because SetLegacyCodePage and ReadJson may run on different
// threads.
std::mutex g_codePageMutex;
std::string g_legacyCodePage;

std::string Format(const char* fmt, int value) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

// Encodes one code point as 1 to 4 bytes; U+00E9 gives C3 A9.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Value of the "\uXXXX" escape at s[i] (s[i] == '\\'), or -1.
long EscapeAt(const std::string& s, size_t i) {
    // All six characters must be in range; a single non-hex digit gives -1.
    if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
    long v = 0;
    for (size_t k = 2; k < 6; ++k) {
        int d = HexDigit(s[i + k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// The library's styled writer escapes every non-ASCII character; turn those
// escapes back into UTF-8 so names stay readable. Control escapes stay.
std::string UnescapeNonAscii(const std::string& s) {
    if (s.find("\\u") == std::string::npos) return s;
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        long cp = EscapeAt(s, i);
        if (cp < 0x80) { // not a \u escape, or an ASCII control escape: copy the pair
            out += s[i];
            out += s[i + 1];
            ++i;
            continue;
        }
        size_t used = 6;
        uint32_t code = static_cast<uint32_t>(cp);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            long low = EscapeAt(s, i + 6);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((static_cast<uint32_t>(cp) - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
                used = 12;
            } else {
                // A lone high surrogate becomes U+FFFD and only its own six characters are
                // consumed, so the escape after it is decoded on its own.
                code = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            code = 0xFFFD;
        }
        AppendUtf8(out, code);
        i += used - 1;
    }
    return out;
}

std::string ConvertFromCodePage(const std::string& text, const std::string& codePage) {
    iconv_t cd = iconv_open("UTF-8", codePage.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // Any failure, including an unknown code page, returns the original bytes rather than a
    // partial conversion.
    if (rc == static_cast<size_t>(-1)) return text;
    out.resize(out.size() - outLeft);
    return out;
}

void ConvertLegacyStrings(Json::Value& v, const std::string& codePage) {
    if (v.isString()) {
        std::string s = v.asString();
        // Only strings that are not already valid UTF-8 are converted; object member names are
        // left as they are.
        if (!IsValidUtf8(s)) v = ConvertFromCodePage(s, codePage);
    } else if (v.isArray()) {
        for (Json::ArrayIndex i = 0; i < v.size(); ++i) ConvertLegacyStrings(v[i], codePage);
    } else if (v.isObject()) {
        for (const auto& name : v.getMemberNames()) ConvertLegacyStrings(v[name], codePage);
    }
}

// True when text parses and its top-level value is of the given kind.
bool ParsesAs(const std::string& text, Json::ValueType type) {
    Json::Value root;
    return ParseJsonLimited(text, root) && root.type() == type;
}

// Identity of a file's current content as far as stat() can tell.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// mtime is folded into nanoseconds, so a change within the same second can still be told apart.
bool StampOf(const std::string& path, FileStamp& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    out = {st.st_dev, st.st_ino, st.st_size,
           static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
    return true;
}

// Files this process last saw parse (read or written by us), with the kind of their
// top-level value. Rewriting one of them needs no second parse to decide about a ".bak" copy.
struct KnownFile {
    FileStamp stamp;
    Json::ValueType type = Json::nullValue;
};
std::mutex g_stampMutex;
std::unordered_map<std::string, KnownFile> g_knownGood;

void RememberGood(const std::string& path, Json::ValueType type) {
    FileStamp stamp;
    std::lock_guard<std::mutex> lock(g_stampMutex);
    // A file that cannot be stat'ed is forgotten, so no old stamp can match it later.
    if (StampOf(path, stamp)) g_knownGood[path] = {stamp, type};
    else g_knownGood.erase(path);
}

bool KnownType(const std::string& path, Json::ValueType& type) {
    FileStamp stamp;
    if (!StampOf(path, stamp)) return false;
    std::lock_guard<std::mutex> lock(g_stampMutex);
    auto it = g_knownGood.find(path);
    // A match needs device, inode, size and mtime all equal to what was recorded.
    if (it == g_knownGood.end() || !(it->second.stamp == stamp)) return false;
    type = it->second.type;
    return true;
}

std::string ErrorText(int err) { return std::strerror(err ? err : EIO); }

// Writes value over path. A damaged file (one that does not parse, holds another kind of
// value than the one written over it, or that the caller found damaged) may hold the
// user's only copy of a list or a profile name: it is kept as path + ".bak" first, and
// the user is told once. When that copy cannot be made the damaged file stays as it is.
int WriteJson(const std::string& path, const Json::Value& value, bool damaged, bool behind) {
    std::optional<std::string> old;
    if (!damaged) {
        Json::ValueType type;
        // A remembered, unchanged file is judged by its recorded type alone, so an array file
        // written over with an object counts as damaged; otherwise the file is read and parsed,
        // and a missing or empty one never counts.
        if (KnownType(path, type)) {
            damaged = type != value.type();
        } else if ((old = platform::ReadWholeFile(path)) && !old->empty()) {
            damaged = !ParsesAs(*old, value.type());
        }
    }
    std::string backup;
    if (damaged) {
        if (!old) old = platform::ReadWholeFile(path);
        // An empty or unreadable damaged file has nothing worth keeping, so no backup is made and
        // the write goes ahead.
        if (old && !old->empty()) {
            backup = path + ".bak";
            if (!platform::WriteFileAtomic(backup, *old)) {
                const int err = errno;
                platform::ReportFileNotice({platform::FileNoticeKind::NotWritable, backup, {}, ErrorText(err)});
                platform::DebugOut(Format("wirtejsonFile 错误吗：：%d\n", err ? err : EIO));
                // Returning here leaves the damaged original in place, since its copy could not be
                // made.
                return 1;
            }
        }
    }
    // A write that made a backup is always done here, so the DamagedReplaced notice follows a
    // finished write; this path records no stamp, so the next write of that file parses it again.
    if (behind && backup.empty()) {
        // The file-writer thread writes it and raises the notice should that fail.
        platform::WriteFileBehind(path, StyledText(value));
        return 0;
    }
    // Cleared so a failure that sets no errno is reported as EIO rather than an older error.
    errno = 0;
    const bool ok = platform::WriteFileAtomic(path, StyledText(value));
    const int err = ok ? 0 : (errno ? errno : EIO);
    if (ok) {
        RememberGood(path, value.type());
        if (!backup.empty()) platform::ReportFileNotice({platform::FileNoticeKind::DamagedReplaced, path, backup, {}});
    } else {
        platform::ReportFileNotice({platform::FileNoticeKind::NotWritable, path, {}, ErrorText(err)});
    }
    platform::DebugOut(Format("wirtejsonFile 错误吗：：%d\n", err));
    return ok ? 0 : 1;
}

Json::Value& ReadScratch() {
    // Per-thread placeholder that Touch and TouchAt hand out when the target cannot take the key;
    // it belongs to no document.
    thread_local Json::Value scratch;
    return scratch;
}

Json::Value& WriteSink() {
    thread_local Json::Value sink;
    // Reset on every call, so whatever a previous Put wrote into it is gone.
    sink = Json::Value();
    return sink;
}

} // namespace

void SetLegacyCodePage(const std::string& codePage) {
    std::lock_guard<std::mutex> lock(g_codePageMutex);
    g_legacyCodePage = codePage;
}

std::string LegacyCodePage() {
    std::lock_guard<std::mutex> lock(g_codePageMutex);
    return g_legacyCodePage;
}

// Rejects bad lead bytes, truncated sequences, overlong forms, surrogates and values past
// U+10FFFF; C0 80, an overlong NUL, decodes to 0 with len 2 and is refused.
bool IsValidUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else return false;
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

int JsonNestingDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Brackets inside strings do not count; a backslash skips the next character so \" does
        // not end the string.
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Counting stops once past limit; "[[{}]]" gives 3.
            if (deepest > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

bool ParseJsonLimited(std::string_view text, Json::Value& out, std::string* errors, bool keepComments) {
    // Cleared first so a rejected text always leaves out null.
    out = Json::Value();
    if (JsonNestingDepth(text) > kMaxJsonDepth) {
        if (errors) *errors = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["collectComments"] = keepComments;
    // A second bound in case the count above and the library ever disagree.
    builder["stackLimit"] = kMaxJsonDepth * 2 + 8;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string why;
    bool ok = false;
    try {
        ok = reader->parse(text.data(), text.data() + text.size(), &out, &why);
    } catch (const std::exception& e) {
        // Reader exceptions, such as exceeding stackLimit, become an ordinary false with the
        // message in errors.
        why = e.what();
    }
    if (!ok) out = Json::Value();
    if (errors) *errors = why;
    return ok;
}

std::string readjsonFile(const std::string& path) {
    // Cleared so the debug line shows this read's errno; a missing or unreadable file comes back
    // as an empty string.
    errno = 0;
    auto content = platform::ReadWholeFile(path);
    platform::DebugOut(Format("readjsonFile 错误吗：：%d\n", content ? 0 : errno));
    return content ? std::move(*content) : std::string();
}

Json::Value ReadJson(const std::string& path) {
    std::string content = readjsonFile(path);
    if (content.empty()) {
        platform::DebugOut(path);
        return Json::Value();
    }
    Json::Value root;
    if (!ParseJsonLimited(content, root, nullptr, true)) return Json::Value();
    // Recorded before the code-page conversion, which changes strings only, so the stamp and type
    // match the file on disk.
    RememberGood(path, root.type());
    const std::string codePage = LegacyCodePage();
    if (!codePage.empty()) ConvertLegacyStrings(root, codePage);
    return root;
}

std::string StyledText(const Json::Value& value) {
    Json::StyledWriter writer;
    return UnescapeNonAscii(writer.write(value));
}

int wirtejsonFile(const std::string& path, const Json::Value& value) { return WriteJson(path, value, false, false); }

int WriteJsonBehind(const std::string& path, const Json::Value& value) { return WriteJson(path, value, false, true); }

int WriteJsonOverDamaged(const std::string& path, const Json::Value& value) {
    return WriteJson(path, value, true, false);
}

// ---- Accessors ------------------------------------------------------------

int32_t JsonInt(const Json::Value& v) {
    switch (v.type()) {
    case Json::intValue: {
        // Keeps the low 32 bits: 4294967297 becomes 1 and 2147483648 becomes -2147483648, while -1
        // stays -1.
        const Json::Int64 x = v.asInt64();
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x)));
    }
    case Json::uintValue: return static_cast<int32_t>(static_cast<uint32_t>(v.asUInt64()));
    case Json::realValue: {
        const double d = v.asDouble();
        // Infinite, NaN or out-of-int32 values give 0; otherwise the fraction is dropped toward
        // zero, so -2.9 gives -2.
        if (!std::isfinite(d) || d >= 2147483648.0 || d < -2147483648.0) return 0;
        return static_cast<int32_t>(d);
    }
    case Json::booleanValue: return v.asBool() ? 1 : 0;
    default: return 0;
    }
}

bool JsonBool(const Json::Value& v) {
    switch (v.type()) {
    case Json::booleanValue: return v.asBool();
    // Numbers are true when non-zero; strings, null, arrays and objects are false.
    case Json::intValue: return v.asInt64() != 0;
    case Json::uintValue: return v.asUInt64() != 0;
    case Json::realValue: return v.asDouble() != 0.0;
    default: return false;
    }
}

std::string JsonString(const Json::Value& v) { return v.isString() ? v.asString() : std::string(); }

unsigned JsonArraySize(const Json::Value& v) { return v.isArray() ? v.size() : 0u; }

const Json::Value& Get(const Json::Value& v, const char* key) {
    if (!v.isObject()) return Json::Value::nullSingleton();
    // find adds no member, so reading a missing key leaves v unchanged and yields the shared null
    // value.
    const Json::Value* found = v.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : Json::Value::nullSingleton();
}

const Json::Value& GetAt(const Json::Value& v, int index) {
    if (!v.isArray() || index < 0 || static_cast<unsigned>(index) >= v.size()) return Json::Value::nullSingleton();
    return v[static_cast<Json::ArrayIndex>(index)];
}

Json::Value& Touch(Json::Value& v, const char* key) {
    Json::Value& scratch = ReadScratch();
    // Once a chain has reached scratch, each further Touch returns it again reset to null, so
    // nested Touch calls under a number read null at every step.
    if (&v == &scratch || !(v.isNull() || v.isObject())) {
        scratch = Json::Value();
        return scratch;
    }
    // On a null v, operator[] turns it into an object and adds the key with a null value.
    return v[key];
}

Json::Value& TouchAt(Json::Value& v, int index) {
    Json::Value& scratch = ReadScratch();
    if (&v == &scratch || !(v.isNull() || v.isArray()) || index < 0 || index > kMaxJsonIndex) {
        scratch = Json::Value();
        return scratch;
    }
    // A null v becomes an array, and indexing past the end grows it with nulls: index 5 on an
    // empty array gives size 6.
    return v[static_cast<Json::ArrayIndex>(index)];
}

Json::Value& Put(Json::Value& v, const char* key) {
    if (&v == &ReadScratch()) return WriteSink();
    // Unlike Touch, any value that is not an object is replaced, and its old content is lost.
    if (!v.isObject()) v = Json::Value(Json::objectValue);
    return v[key];
}

Json::Value& PutAt(Json::Value& v, int index) {
    // Negative indices, ones past kMaxJsonIndex and writes under the scratch value all go to the
    // sink and are discarded.
    if (&v == &ReadScratch() || index < 0 || index > kMaxJsonIndex) return WriteSink();
    if (!v.isArray()) v = Json::Value(Json::arrayValue);
    return v[static_cast<Json::ArrayIndex>(index)];
}

} // namespace profiles
