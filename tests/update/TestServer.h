#pragma once
// A local HTTPS update server for the tests: its own certificate authority made at run
// time, a server certificate for 127.0.0.1 signed by it, and a cpp-httplib server on an
// ephemeral port. Handlers are added before Start().
#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

namespace updatetest {

struct TestPki {
    std::string folder;
    std::string caFile; // the CA the client is told to trust
    std::string otherCaFile; // a CA that signed nothing the server shows
    std::string certFile;
    std::string keyFile;
};

// Made once per process, in a temporary folder removed at exit.
const TestPki& Pki();

class TestServer {
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    httplib::Server& Http() { return server_; }
    // Binds 127.0.0.1 on a free port and serves on a thread of its own.
    bool Start();
    int Port() const { return port_; }
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // Set at the end of a test (and by the destructor): handlers that hold a
    // connection open on purpose let go.
    std::atomic<bool> releasing{false};

private:
    httplib::SSLServer server_;
    std::thread thread_;
    int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

} // namespace updatetest
