#pragma once
// The lighting SDK server: a TCP listener on a thread of its own that speaks the
// protocol of SdkProtocol.h to at most kMaxClients clients and hands what they ask
// for to a LightingHost. Bad input never reaches the host: a request that does not
// fit is skipped, a stream that cannot be followed (wrong magic, a size over
// kMaxPayload) costs that client its connection, and the others are served on.
#include "sdkserver/LightingHost.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace sdk {

class SdkServer {
public:
    static constexpr int kMaxClients = 16;

    explicit SdkServer(LightingHost& host);
    ~SdkServer();
    SdkServer(const SdkServer&) = delete;
    SdkServer& operator=(const SdkServer&) = delete;

    // Listens on address:port (port 0: a free one); false, with Error() saying why, when it
    // cannot. A running server is stopped first.
    bool Start(const std::string& address = "127.0.0.1", uint16_t port = kDefaultPort);
    // Closes every connection (the host hears Release for each client) and ends the thread.
    void Stop();
    bool Running() const;
    uint16_t Port() const;
    std::string Error() const;
    // The last Start failed because something else listens on that address and port.
    bool PortInUse() const;

    // The host's controllers changed (hot-plug): clients are told to list them again. Any thread.
    void ControllersChanged();

    struct Stats {
        uint64_t clients = 0; // connected now
        uint64_t refused = 0; // connections turned away at the cap
        uint64_t dropped = 0; // clients cut off for a stream that could not be followed
        uint64_t skipped = 0; // requests that did not fit and were left unanswered
        uint64_t frames = 0; // LED updates handed to the host
    };
    Stats GetStats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace sdk
