// The suite needs a QApplication, a private config folder, a private temporary folder
// for the downloads, and no proxy between it and its local servers.
#include "app/AppSuiteMain.h"

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) ::unsetenv(v);
    ::unsetenv("ZANDRI_UPDATE_SERVER");
    char tmpl[] = "/tmp/zandri-settings-XXXXXX";
    const char* temp = ::mkdtemp(tmpl);
    if (temp) ::setenv("TMPDIR", temp, 1);
    const int rc = RunAppSuite(argc, argv);
    if (temp) {
        std::error_code ec;
        std::filesystem::remove_all(temp, ec);
    }
    return rc;
}
