#include "update/HttpClient.h"

#include "platform/Event.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

namespace update {

namespace {

constexpr long kBlock = 1024;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Easy {
    CURL* h = nullptr;
    Easy() : h(curl_easy_init()) {}
    ~Easy() {
        if (h) curl_easy_cleanup(h);
    }
    Easy(const Easy&) = delete;
    Easy& operator=(const Easy&) = delete;
};

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool Add(const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (!next) return false;
        list = next;
        return true;
    }
};

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Runs the transfer; with a stop event the wait for the network also watches the
// event's descriptor, so a stop ends it at once instead of at the next progress tick.
CURLcode Perform(CURL* easy, const platform::Event* stop) {
    if (!stop) return curl_easy_perform(easy);
    if (stop->IsSet()) return CURLE_ABORTED_BY_CALLBACK;
    CURLM* multi = curl_multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        bool done = false;
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
            if (m->msg == CURLMSG_DONE && m->easy_handle == easy) {
                result = m->data.result;
                done = true;
            }
        }
        if (done) break;
        if (running == 0) {
            result = CURLE_RECV_ERROR;
            break;
        }
        curl_waitfd wake{stop->Fd(), CURL_WAIT_POLLIN, 0};
        if (curl_multi_poll(multi, &wake, 1, 1000, nullptr) != CURLM_OK || stop->IsSet()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

// Settings every transfer shares: verified TLS, time-outs, no signals (we run on threads).
void ApplyTransferSettings(CURL* h, const HttpSettings& s, const char* protocols) {
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, s.caFile.c_str());
    if (s.connectTimeoutMs > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeoutMs));
    // Send and receive time-outs: a transfer that moves nothing for that long ends.
    const int idleMs = std::max(s.sendTimeoutMs, s.receiveTimeoutMs);
    if (idleMs > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1, idleMs / 1000)));
    }
}

long ResponseCode(CURL* h) {
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

bool Is2xx(long code) { return code >= 200 && code <= 299; }
bool Is3xx(long code) { return code >= 300 && code <= 399; }

struct BoundedSink {
    char* buffer;
    size_t capacity; // the last byte is kept for the terminating zero
    size_t used = 0;
    bool overflow = false;
};

size_t WriteBounded(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BoundedSink*>(user);
    const size_t length = size * count;
    if (length > sink->capacity - 1 - sink->used) {
        sink->overflow = true;
        return 0; // ends the transfer with a write error
    }
    std::memcpy(sink->buffer + sink->used, data, length);
    sink->used += length;
    sink->buffer[sink->used] = '\0';
    return length;
}

void StoreText(char* buffer, size_t capacity, std::string_view text) {
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

struct FileSink {
    CURL* easy = nullptr;
    std::FILE* file = nullptr;
    curl_off_t total = 0;
    curl_off_t received = 0;
    curl_off_t nextMark = kBlock;
    bool refused = false; // error status, or more bytes than announced, or a failed write
    DownloadProgress callback = nullptr;
    void* context = nullptr;
};

size_t WriteFile(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<FileSink*>(user);
    const size_t length = size * count;
    // An error page must never end up as the file that is started later.
    if (!Is2xx(ResponseCode(sink->easy)) || static_cast<curl_off_t>(length) > sink->total - sink->received ||
        std::fwrite(data, 1, length, sink->file) != length) {
        sink->refused = true;
        return 0;
    }
    sink->received += static_cast<curl_off_t>(length);
    // One report per full 1024-byte block; the last one follows once the file is closed.
    while (sink->nextMark <= sink->received && sink->nextMark < sink->total) {
        if (sink->callback)
            sink->callback(static_cast<double>(sink->total), static_cast<double>(sink->nextMark), sink->context);
        sink->nextMark += kBlock;
    }
    return length;
}

} // namespace

bool IsHttpsUrl(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() <= kScheme.size()) return false;
    for (size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
    // "https:///" and the like name no server at all (libcurl would take a path word for the
    // host); libcurl's own parser then says what the host is.
    const std::string_view authority =
        url.substr(kScheme.size(), url.find_first_of("/?#", kScheme.size()) - kScheme.size());
    if (authority.empty()) return false;
    CURLU* parsed = curl_url();
    if (!parsed) return false;
    char* host = nullptr;
    const std::string text(url);
    const bool ok = curl_url_set(parsed, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
                    curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
    curl_free(host);
    curl_url_cleanup(parsed);
    return ok;
}

int HttpRequest(std::string_view method, std::string_view url, const void* body, size_t bodyLength, char* response,
                size_t capacity, bool useConfiguredProxy, HttpSettings& settings) {
    settings.lastError = 0;
    const std::string verb = Upper(method);
    if (verb != "GET" && verb != "POST") {
        settings.lastError = kErrorBadMethod;
        return -1;
    }
    if (url.empty()) {
        settings.lastError = kErrorEmptyUrl;
        return -1;
    }
    if (!response || capacity == 0) {
        settings.lastError = kErrorBufferTooSmall;
        return -1;
    }
    response[0] = '\0';
    GlobalInit();
    Easy easy;
    if (!easy.h) {
        settings.lastError = CURLE_FAILED_INIT;
        return -1;
    }
    CURL* h = easy.h;
    const std::string target(url);
    curl_easy_setopt(h, CURLOPT_URL, target.c_str());
    ApplyTransferSettings(h, settings, "http,https");
    curl_easy_setopt(h, CURLOPT_USERAGENT, settings.userAgent.c_str());

    // Exactly these three lines; "Expect:" only keeps libcurl from adding a line of its own.
    HeaderList headers;
    if (!headers.Add("Content-Length: " + std::to_string(bodyLength)) ||
        !headers.Add("Content-Type: application/x-www-form-urlencoded") ||
        !headers.Add("Accept:application/prs.Kelto.v1+json") || !headers.Add("Expect:")) {
        settings.lastError = CURLE_OUT_OF_MEMORY;
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
    static const char kEmpty[] = "";
    if (verb == "POST" || bodyLength > 0) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, bodyLength > 0 ? body : kEmpty);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bodyLength));
        if (verb == "GET") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    if (useConfiguredProxy && !settings.proxyServer.empty()) {
        curl_easy_setopt(h, CURLOPT_PROXY, settings.proxyServer.c_str());
        if (!settings.proxyUser.empty()) {
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, settings.proxyUser.c_str());
            if (!settings.proxyPassword.empty())
                curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, settings.proxyPassword.c_str());
        }
    }

    BoundedSink sink{response, capacity};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBounded);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

    const CURLcode rc = Perform(h, settings.stop);
    // Redirects are not followed, and what a redirect carries is not the server's answer.
    if (rc == CURLE_OK && Is3xx(ResponseCode(h))) {
        settings.lastError = kErrorRedirected;
        response[0] = '\0';
        return -1;
    }
    if (rc == CURLE_OK && sink.used <= static_cast<size_t>(std::numeric_limits<int>::max()))
        return static_cast<int>(sink.used);
    if (sink.overflow) {
        settings.lastError = kErrorBufferTooSmall;
        response[0] = '\0';
        return -1;
    }
    settings.lastError = rc == CURLE_OK ? kErrorBufferTooSmall : static_cast<int>(rc);
    if (ResponseCode(h) > 0 && rc != CURLE_ABORTED_BY_CALLBACK) {
        // The server answered but the body broke off: a cut answer is never handed on.
        response[0] = '\0';
        return -1;
    }
    StoreText(response, capacity, kNoLinkServer);
    return 0;
}

bool DownloadFile(std::string_view url, const std::string& filePath, DownloadProgress callback, void* context,
                  const HttpSettings& settings) {
    auto fail = [&](curl_off_t received) {
        if (callback) callback(0, static_cast<double>(received), context);
        return false;
    };
    // Only a verified TLS connection may deliver something that is started afterwards.
    if (!IsHttpsUrl(url)) return fail(0);
    GlobalInit();
    const std::string target(url);

    curl_off_t total = -1;
    {
        Easy head;
        if (!head.h) return fail(0);
        curl_easy_setopt(head.h, CURLOPT_URL, target.c_str());
        ApplyTransferSettings(head.h, settings, "https");
        curl_easy_setopt(head.h, CURLOPT_PROXY, "");
        curl_easy_setopt(head.h, CURLOPT_NOBODY, 1L);
        if (Perform(head.h, settings.stop) != CURLE_OK || !Is2xx(ResponseCode(head.h))) return fail(0);
        curl_easy_getinfo(head.h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    }
    if (total <= 0 || total > std::numeric_limits<int32_t>::max()) return fail(0);

    // Never through a link someone placed there: the file is started later.
    const int fd = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file) {
        if (fd >= 0) ::close(fd);
        return fail(0);
    }
    Easy get;
    if (!get.h) {
        std::fclose(file);
        return fail(0);
    }
    FileSink sink;
    sink.easy = get.h;
    sink.file = file;
    sink.total = total;
    sink.callback = callback;
    sink.context = context;
    curl_easy_setopt(get.h, CURLOPT_URL, target.c_str());
    ApplyTransferSettings(get.h, settings, "https");
    curl_easy_setopt(get.h, CURLOPT_PROXY, "");
    curl_easy_setopt(get.h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(get.h, CURLOPT_WRITEFUNCTION, WriteFile);
    curl_easy_setopt(get.h, CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = Perform(get.h, settings.stop);
    const bool closed = std::fclose(file) == 0;
    if (rc != CURLE_OK || sink.refused || !closed || sink.received != total || !Is2xx(ResponseCode(get.h))) {
        // Half a program, or an error page, must not lie where a finished download would.
        ::unlink(filePath.c_str());
        return fail(sink.received);
    }
    if (callback) callback(static_cast<double>(total), static_cast<double>(total), context);
    return true;
}

} // namespace update
