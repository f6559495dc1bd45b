// The HTTP client against a local HTTPS server with its own certificate authority:
// the bytes of a request, bounded answers, verified TLS, and downloads with their
// progress, failures and stop.
#include "platform/Event.h"
#include "update/HttpClient.h"
#include "update/TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

using update::DownloadFile;
using update::HttpRequest;
using update::HttpSettings;

namespace {

// Trusts only the test CA, so the local server's certificate verifies.
HttpSettings Trusting() {
    HttpSettings s;
    s.caFile = updatetest::Pki().caFile;
    return s;
}

// Deterministic filler that repeats the alphabet: Bytes(28) is a through z followed by ab. Tests
// compare downloaded files against the same call.
std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// Holds what the recording handlers last received; it is written on the server thread and read by
// the test under the mutex.
struct Seen {
    std::mutex mutex;
    int requests = 0;
    std::string method, path, body;
    httplib::Headers headers;
};

struct Calls {
    std::vector<std::pair<double, double>> list;
    // Progress callback in the form DownloadFile takes; self is the Calls object passed beside it.
    static void Record(double total, double received, void* self) {
        static_cast<Calls*>(self)->list.emplace_back(total, received);
    }
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the proxy variables so no proxy setting in the environment can route the loopback
        // requests elsewhere.
        for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) unsetenv(v);
        // Copies the request under the lock, because the handlers run on the server's threads.
        auto record = [this](const httplib::Request& req) {
            std::lock_guard lock(seen.mutex);
            ++seen.requests;
            seen.method = req.method;
            seen.path = req.path;
            seen.body = req.body;
            seen.headers = req.headers;
        };
        server.Http().Post("/api/updates", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(R"({"name":"Zandri","version":"0106"})", "application/json");
        });
        server.Http().Get("/big", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(Bytes(300), "application/json");
        });
        server.Http().Get("/file", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content(Bytes(2500), "application/octet-stream");
        });
        // Announces 2500 bytes, sends 1500 and drops the connection.
        server.Http().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(2500, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         // Only the first call writes. Once offset reaches 1500,
                                         // returning false ends the response with 1000 of the
                                         // announced 2500 bytes missing.
                                         if (offset >= 1500) return false;
                                         const std::string part = Bytes(1500);
                                         sink.write(part.data(), part.size());
                                         return true;
                                     });
        });
        // Sends one block, then holds the connection until the test lets go.
        server.Http().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Announces 1 MiB so the client keeps waiting after the first 1024-byte block.
            res.set_content_provider(1 << 20, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) {
                                             const std::string part = Bytes(1024);
                                             return sink.write(part.data(), part.size());
                                         }
                                         // Blocks this connection's server thread until the test
                                         // or the TestServer destructor sets releasing, and then
                                         // aborts the response.
                                         while (!server.releasing)
                                             std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                         return false;
                                     });
        });
        // The size looks right, but the download itself is an error page of that size.
        server.Http().Get("/error-page", [](const httplib::Request& req, httplib::Response& res) {
            // HEAD keeps the default status with a 2500-byte length, while GET gets 503. Only a
            // client that checks the status of the download itself notices.
            if (req.method != "HEAD") res.status = 503;
            res.set_content(Bytes(2500), "text/html");
        });
        // A redirect whose body looks like an answer.
        server.Http().Post("/moved", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "https://elsewhere.invalid/api/updates");
            // The body is valid JSON, so the test shows the refusal comes from the status and not
            // from the content.
            res.set_content(R"({"name":"Zandri","version":"9999"})", "application/json");
        });
        // No size is known before the body ends (chunked), so HEAD names none.
        server.Http().Get("/unsized", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                // Writes three bytes on the first call and signals the end on the next; chunked
                // output carries no Content-Length.
                if (offset == 0) sink.write("abc", 3);
                else sink.done();
                return true;
            });
        });
        ASSERT_TRUE(server.Start());
        // The fixture's address makes the file name unique for each test object within the shared
        // folder.
        file = updatetest::Pki().folder + "/download-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".bin";
        // Removes any leftover so the existence checks start clean.
        std::remove(file.c_str());
    }
    void TearDown() override { std::remove(file.c_str()); }

    int Requests() {
        std::lock_guard lock(seen.mutex);
        return seen.requests;
    }

    Seen seen;
    updatetest::TestServer server;
    std::string file;
};

TEST_F(HttpClientTest, PostSendsItsHeaderLinesAndTheBodyAsItIs) {
    // Passing 26 below sends the zero byte inside the body.
    const char body[] = "app_key=KELTO_1_ALL_x_1&v"; // 25 bytes and its zero byte
    // Filled with 0x7f so the check below proves the client wrote a terminating zero right after
    // the answer.
    std::vector<char> buffer(1024, '\x7f');
    HttpSettings s = Trusting();
    const int n = HttpRequest("post", server.Base() + "/api/updates", body, 26, buffer.data(), buffer.size(), false, s);
    EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(n)), R"({"name":"Zandri","version":"0106"})");
    EXPECT_EQ(buffer[static_cast<size_t>(n)], '\0');
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/api/updates");
    EXPECT_EQ(seen.body, std::string(body, 26));
    auto header = [&](const char* name) {
        auto it = seen.headers.find(name);
        return it == seen.headers.end() ? std::string("<none>") : it->second;
    };
    EXPECT_EQ(header("Content-Length"), "26");
    EXPECT_EQ(header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(header("Accept"), "application/prs.Kelto.v1+json");
    EXPECT_EQ(header("User-Agent"), "WinHTTP Client/1.0");
    // Expect must be absent and Content-Length must appear exactly once.
    EXPECT_EQ(header("Expect"), "<none>");
    EXPECT_EQ(seen.headers.count("Content-Length"), 1u);
}

TEST_F(HttpClientTest, BadArgumentsAreRefusedBeforeAnythingIsSent) {
    char buffer[64];
    HttpSettings s = Trusting();
    // PUT is refused with -1; the test above passed "post" and the server saw POST, so method
    // names match regardless of case.
    EXPECT_EQ(HttpRequest("PUT", server.Base() + "/api/updates", "", 0, buffer, sizeof buffer, false, s), -1);
    EXPECT_EQ(s.lastError, update::kErrorBadMethod);
    EXPECT_EQ(HttpRequest("GET", "", "", 0, buffer, sizeof buffer, false, s), -1);
    EXPECT_EQ(s.lastError, update::kErrorEmptyUrl);
    // No recorded request shows that both refusals happen before any connection.
    EXPECT_EQ(Requests(), 0);
}

TEST_F(HttpClientTest, NoServerGivesNoLinkServer) {
    char buffer[64];
    std::memset(buffer, 'x', sizeof buffer);
    HttpSettings s = Trusting();
    const std::string url = "https://127.0.0.1:" + std::to_string(updatetest::ClosedPort()) + "/api/updates";
    // A refused connection returns 0 with NO_LINK_SERVER in the buffer rather than -1, and
    // lastError still records the failure.
    EXPECT_EQ(HttpRequest("POST", url, "a", 1, buffer, sizeof buffer, false, s), 0);
    EXPECT_STREQ(buffer, "NO_LINK_SERVER");
    EXPECT_NE(s.lastError, 0);
}

// The server's certificate must chain to a trusted authority: neither the system's
// store nor an unrelated authority vouches for it.
TEST_F(HttpClientTest, UntrustedCertificateIsRefused) {
    // The first pass leaves caFile empty and the second names the unrelated CA; both handshakes
    // must fail.
    for (const std::string& ca : {std::string(), updatetest::Pki().otherCaFile}) {
        char buffer[64];
        HttpSettings s;
        s.caFile = ca;
        EXPECT_EQ(HttpRequest("POST", server.Base() + "/api/updates", "a", 1, buffer, sizeof buffer, false, s), 0)
            << ca;
        EXPECT_STREQ(buffer, "NO_LINK_SERVER") << ca;
    }
    // No handler ran, so the refusal happened before any HTTP request was read.
    EXPECT_EQ(Requests(), 0);
    Calls calls;
    EXPECT_FALSE(DownloadFile(server.Base() + "/file", file, Calls::Record, &calls, HttpSettings{}));
    // A download refused at the handshake still reports once, with total 0 and nothing received.
    EXPECT_EQ(calls.list, (std::vector<std::pair<double, double>>{{0, 0}}));
    EXPECT_EQ(Requests(), 0);
}

// An answer longer than the buffer is never written past it, and never handed on cut.
TEST_F(HttpClientTest, AnswerBeyondTheBufferIsRefusedWithoutOverrun) {
    std::vector<char> memory(200, '#');
    HttpSettings s = Trusting();
    // Capacity 100 is given for a 200-byte vector. The 300-byte answer must leave bytes 100 to 199
    // untouched and only an empty string at the start.
    EXPECT_EQ(HttpRequest("GET", server.Base() + "/big", nullptr, 0, memory.data(), 100, false, s), -1);
    EXPECT_EQ(s.lastError, update::kErrorBufferTooSmall);
    EXPECT_EQ(memory[0], '\0');
    for (size_t i = 100; i < memory.size(); ++i) ASSERT_EQ(memory[i], '#') << i;
    // Exactly capacity - 1 bytes still fit.
    std::vector<char> fits(301, '#');
    // A 300-byte answer needs a capacity of 301 for its terminating zero.
    EXPECT_EQ(HttpRequest("GET", server.Base() + "/big", nullptr, 0, fits.data(), fits.size(), false, s), 300);
    EXPECT_EQ(fits[300], '\0');
}

TEST_F(HttpClientTest, DownloadReportsEachBlockAndTheEnd) {
    Calls calls;
    ASSERT_TRUE(DownloadFile(server.Base() + "/file", file, Calls::Record, &calls, Trusting()));
    // Progress arrives for each 1024-byte block, with the partial last block reported at 2500, and
    // every call carries the total.
    EXPECT_EQ(calls.list, (std::vector<std::pair<double, double>>{{2500, 1024}, {2500, 2048}, {2500, 2500}}));
    EXPECT_EQ(ReadFile(file), Bytes(2500));
}

TEST_F(HttpClientTest, BrokenConnectionEndsWithZeroTotal) {
    Calls calls;
    EXPECT_FALSE(DownloadFile(server.Base() + "/broken", file, Calls::Record, &calls, Trusting()));
    // A total of 0 in the last call signals the failure, while received stays at the 1500 bytes
    // that arrived before the drop.
    EXPECT_EQ(calls.list, (std::vector<std::pair<double, double>>{{2500, 1024}, {0, 1500}}));
    EXPECT_FALSE(std::filesystem::exists(file)) << "the partial file is removed";
}

TEST_F(HttpClientTest, ARedirectIsNoAnswer) {
    char buffer[256];
    std::memset(buffer, '#', sizeof buffer);
    HttpSettings s = Trusting();
    EXPECT_EQ(HttpRequest("POST", server.Base() + "/moved", "a", 1, buffer, sizeof buffer, false, s), -1);
    EXPECT_EQ(s.lastError, update::kErrorRedirected);
    // The redirect's JSON body is never handed on; only an empty string is left.
    EXPECT_EQ(buffer[0], '\0');
}

TEST(HttpsUrl, NeedsAServer) {
    // The scheme matches regardless of case and a bracketed IPv6 host counts; an empty host, a
    // missing // or plain http fails.
    EXPECT_TRUE(update::IsHttpsUrl("https://updates.example.com"));
    EXPECT_TRUE(update::IsHttpsUrl("HTTPS://127.0.0.1:8443/x"));
    EXPECT_TRUE(update::IsHttpsUrl("https://[::1]:8443"));
    for (const char* bad : {"https:///", "https:///api", "https://:8443/", "https://", "http://host", "https:host"})
        EXPECT_FALSE(update::IsHttpsUrl(bad)) << bad;
}

// Nothing but a complete 2xx https download of a known size counts as done.
TEST_F(HttpClientTest, DownloadsThatMustNotBeStartedFail) {
    // The plain http case points at the HTTPS server's own port, so only the client's scheme check
    // keeps it from connecting.
    const std::string port = std::to_string(server.Port());
    const struct {
        const char* what;
        std::string url;
    } cases[] = {
        {"plain http", "http://127.0.0.1:" + port + "/file"},
        {"not found", server.Base() + "/missing"},
        {"no size", server.Base() + "/unsized"},
        {"error page", server.Base() + "/error-page"},
    };
    for (const auto& c : cases) {
        Calls calls;
        EXPECT_FALSE(DownloadFile(c.url, file, Calls::Record, &calls, Trusting())) << c.what;
        EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
        ASSERT_FALSE(calls.list.empty()) << c.what;
        // Each refused download ends with a total-0 call, and no earlier call may look complete,
        // with total equal to received.
        EXPECT_EQ(calls.list.back().first, 0) << c.what;
        for (const auto& call : calls.list) EXPECT_FALSE(call.first > 0 && call.first == call.second) << c.what;
    }
    EXPECT_EQ(Requests(), 0); // the http:// URL never reached the server
}

TEST_F(HttpClientTest, StopEndsASlowDownloadAtOnce) {
    platform::Event stop(true, false);
    HttpSettings s = Trusting();
    s.stop = &stop;
    struct Watch {
        std::atomic<int> blocks{0};
        std::atomic<bool> failed{false};
        // Calls with a non-zero total count as blocks, and a zero total marks the failure report.
        static void On(double total, double, void* self) {
            auto* w = static_cast<Watch*>(self);
            if (total == 0) w->failed = true;
            else ++w->blocks;
        }
    } watch;
    std::atomic<bool> returned{false};
    std::chrono::steady_clock::time_point stoppedAt;
    std::thread worker([&] {
        DownloadFile(server.Base() + "/slow", file, Watch::On, &watch, s);
        returned = true;
    });
    // Waits up to about four seconds for the first block.
    for (int i = 0; i < 2000 && watch.blocks == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(watch.blocks, 1);
    // The extra 50 ms shows the server is still holding the download open and it has not finished
    // on its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned); // held by the server until now
    stoppedAt = std::chrono::steady_clock::now();
    stop.Set();
    // Polls for up to five seconds so an ignored stop fails the timing check instead of hanging
    // the test.
    while (!returned && std::chrono::steady_clock::now() - stoppedAt < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto took = std::chrono::steady_clock::now() - stoppedAt;
    // Lets the server's handler return so its thread ends, and the worker can then be joined.
    server.releasing = true;
    worker.join();
    // The download must end within one second of Set even though the server still holds the
    // connection.
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_TRUE(watch.failed);
}

} // namespace
