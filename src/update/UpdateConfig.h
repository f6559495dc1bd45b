#pragma once
// Where the update server is. Nothing is built in: the address comes from the
// environment (ZANDRI_UPDATE_SERVER, with an optional ZANDRI_UPDATE_CA naming the CA
// bundle to trust instead of the system's) or from "update.json" beside the program:
//   {"server": "https://updates.example.com:8443", "ca_file": "/etc/zandri/ca.pem"}
// Without one the program behaves as with no connection.
#include <string>

namespace update {

struct UpdateServer {
    enum class Problem { None, NotConfigured, NotHttps };
    std::string base; // "https://host[:port]"; empty unless usable
    std::string caFile; // empty: the system's CA store
    Problem problem = Problem::NotConfigured;
    bool Usable() const { return problem == Problem::None; }
};

// Reads the environment first, then the file beside the executable.
UpdateServer LoadUpdateServer();
// The same from explicit values (an address that is not https is refused: the answer
// names the installer that is started later).
UpdateServer MakeUpdateServer(const std::string& address, const std::string& caFile);

} // namespace update
