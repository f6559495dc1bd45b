#pragma once
// The program's whole use of the network: a one-shot GET or POST into a caller's
// buffer, and a file download with progress. Both block the calling worker thread;
// a stop event cuts any wait at once. TLS is always verified.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class Event;
}

namespace update {

// What the buffer holds after a request that never reached a server.
inline constexpr std::string_view kNoLinkServer = "NO_LINK_SERVER";

// Error numbers HttpRequest leaves in lastError besides libcurl's own codes.
inline constexpr int kErrorBadMethod = 87;
inline constexpr int kErrorEmptyUrl = 3;
inline constexpr int kErrorBufferTooSmall = 122;
inline constexpr int kErrorRedirected = 300; // the server answered 3xx

// The settings of one request; every request takes its own copy, so two threads
// asking at the same time never see each other's values.
struct HttpSettings {
    std::string userAgent = "WinHTTP Client/1.0";
    // Used only when a request asks for the configured proxy; otherwise the
    // environment's proxy (http_proxy, https_proxy, no_proxy) applies.
    std::string proxyServer;
    std::string proxyUser;
    std::string proxyPassword;
    int resolveTimeoutMs = 0; // 0: no limit of its own (the connect time-out covers it)
    int connectTimeoutMs = 60000;
    int sendTimeoutMs = 30000;
    int receiveTimeoutMs = 30000;
    // Trust anchors in PEM; empty uses the system's CA store.
    std::string caFile;
    // Cuts the transfer when signalled (a worker's exit event).
    const platform::Event* stop = nullptr;
    // Out: the last error seen (87 bad method, 3 empty URL, 122 body beyond the
    // buffer, else a libcurl code; 0 when none).
    int lastError = 0;
};

// method "GET" or "POST" (any case); body of bodyLength bytes, sent as is, announced by
// the header lines "Content-Length: N", "Content-Type: application/x-www-form-urlencoded"
// and "Accept:application/prs.Kelto.v1+json".
// Returns the number of response body bytes stored at the start of response (a zero
// byte follows them), whatever the status code but 3xx (-1, kErrorRedirected: a redirect
// is not followed and its body is no answer). When no server answered (no connection,
// TLS refused, stopped) response holds "NO_LINK_SERVER" and its zero byte and the result
// is 0. -1 for a bad method or URL, for a body that does not fit in capacity - 1 bytes and
// for a body that broke off after the server answered (response is then left empty: a
// cut answer is never handed on).
int HttpRequest(std::string_view method, std::string_view url, const void* body, size_t bodyLength, char* response,
                size_t capacity, bool useConfiguredProxy, HttpSettings& settings);

// Called as callback(total, received, context): after every 1024-byte block of the file
// and once more with received == total when the whole file is on disk and closed;
// callback(0, received, context) when the download failed.
using DownloadProgress = void (*)(double total, double received, void* context);

// Fetches an https URL into filePath (created or replaced). The size comes from a HEAD
// request; the GET must answer 2xx with exactly that many bytes. A URL of another
// scheme, a missing or zero size, an error status, a short or long body, a refused
// certificate or a stop all end in callback(0, received), and no file is left at filePath.
// True when the file is complete.
bool DownloadFile(std::string_view url, const std::string& filePath, DownloadProgress callback, void* context,
                  const HttpSettings& settings);

// "https://host..." (scheme compared without case); false without a host.
bool IsHttpsUrl(std::string_view url);

} // namespace update
