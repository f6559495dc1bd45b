/*
 * Turns a server address and a CA file name, taken from the environment or from update.json, into
 * an UpdateServer, and refuses any address that is not https or that holds whitespace.
 */
#include "update/UpdateConfig.h"

#include "platform/Folders.h"
#include "profiles/JsonFile.h"
#include "update/HttpClient.h"

#include <cctype>
#include <cstdlib>

namespace update {

namespace {
// Trims whitespace at both ends; an all-space text becomes empty.
std::string Trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// An unset variable and one holding only spaces both give empty text.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? Trimmed(v) : std::string();
}
} // namespace

UpdateServer MakeUpdateServer(const std::string& address, const std::string& caFile) {
    UpdateServer server;
    const std::string base = Trimmed(address);
    // An empty address keeps the default problem, NotConfigured.
    if (base.empty()) return server;
    // A refused address leaves base empty, so Usable stays false.
    if (!IsHttpsUrl(base) || base.find_first_of(" \t\r\n") != std::string::npos) {
        server.problem = UpdateServer::Problem::NotHttps;
        return server;
    }
    server.base = base;
    server.caFile = Trimmed(caFile);
    server.problem = UpdateServer::Problem::None;
    return server;
}

UpdateServer LoadUpdateServer() {
    // A set server variable decides alone: the CA then comes only from the environment, and
    // update.json is not read.
    if (const std::string env = Env("ZANDRI_UPDATE_SERVER"); !env.empty())
        return MakeUpdateServer(env, Env("ZANDRI_UPDATE_CA"));
    const Json::Value file = profiles::ReadJson(platform::ExecutableFolder() + "update.json");
    return MakeUpdateServer(profiles::JsonString(profiles::Get(file, "server")),
                            profiles::JsonString(profiles::Get(file, "ca_file")));
}

} // namespace update
