#include "update/TestServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace updatetest {

namespace {

EVP_PKEY* MakeKey() { return EVP_EC_gen("P-256"); }

void AddExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    if (!ext) throw std::runtime_error("extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// issuer null: self-signed (a CA).
X509* MakeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey) {
    // Shared across calls so each certificate in the process gets its own serial: 1 for the first
    // CA, 2 for the other CA, 3 for the server, in the order PkiHolder makes them.
    static long serial = 1;
    X509* cert = X509_new();
    // The value 2 means X.509 version 3, which the extensions added below require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // The certificate is valid from one hour before now to seven days after, so it is already
    // valid the moment it is written.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    // The context names the issuer so the key identifier extensions can be resolved; a self-signed
    // CA acts as its own issuer.
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    AddExtension(cert, &ctx, NID_subject_key_identifier, "hash");
    if (!issuer) {
        AddExtension(cert, &ctx, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // keyid:always copies the issuer's subject key identifier, which the CA received from the
        // hash extension above.
        AddExtension(cert, &ctx, NID_authority_key_identifier, "keyid:always");
        AddExtension(cert, &ctx, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert, &ctx, NID_key_usage, "critical,digitalSignature");
        AddExtension(cert, &ctx, NID_ext_key_usage, "serverAuth");
        // The server is reached by IP address, so the client's host check has to match this IP
        // entry.
        AddExtension(cert, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
    }
    // With no issuer key the certificate signs itself; otherwise the CA's key signs it.
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

void WriteCert(const std::string& path, X509* cert) {
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
}

void WriteKey(const std::string& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

struct PkiHolder {
    TestPki pki;
    PkiHolder() {
        char tmpl[] = "/tmp/zandri-pki-XXXXXX";
        pki.folder = mkdtemp(tmpl);
        pki.caFile = pki.folder + "/ca.pem";
        pki.otherCaFile = pki.folder + "/other-ca.pem";
        pki.certFile = pki.folder + "/server.pem";
        pki.keyFile = pki.folder + "/server.key";
        EVP_PKEY* caKey = MakeKey();
        X509* ca = MakeCert(caKey, "Zandri Test CA", nullptr, nullptr);
        EVP_PKEY* otherKey = MakeKey();
        X509* other = MakeCert(otherKey, "Somebody Else's CA", nullptr, nullptr);
        EVP_PKEY* serverKey = MakeKey();
        X509* server = MakeCert(serverKey, "127.0.0.1", ca, caKey);
        WriteCert(pki.caFile, ca);
        WriteCert(pki.otherCaFile, other);
        WriteCert(pki.certFile, server);
        WriteKey(pki.keyFile, serverKey);
        // These frees release only the in-memory objects; later users need only the files on disk.
        for (X509* c : {ca, other, server}) X509_free(c);
        for (EVP_PKEY* k : {caKey, otherKey, serverKey}) EVP_PKEY_free(k);
    }
    ~PkiHolder() {
        std::error_code ec;
        // The error_code overload keeps the removal at process exit from throwing.
        std::filesystem::remove_all(pki.folder, ec);
    }
};

} // namespace

const TestPki& Pki() {
    // A function-local static is built on the first call and destroyed at exit, which triggers the
    // folder removal in ~PkiHolder.
    static PkiHolder holder;
    return holder.pki;
}

// Calling Pki() here means the first TestServer creates the files before the SSL server loads
// them.
TestServer::TestServer() : server_(Pki().certFile.c_str(), Pki().keyFile.c_str()) {}

TestServer::~TestServer() {
    // Set before stop so any handler looping on releasing returns, which lets the listen thread
    // end and the join complete.
    releasing = true;
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

bool TestServer::Start() {
    if (!server_.is_valid()) return false;
    port_ = server_.bind_to_any_port("127.0.0.1");
    // A value of zero or below means no port could be bound.
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Polls up to 500 times at 2 ms, about one second, for the listen loop to start; if Start
    // returns false, the thread keeps running until the destructor stops it.
    for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return server_.is_running();
}

int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free port, and getsockname reads which one it chose; closing
    // the socket leaves that port with no listener.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

} // namespace updatetest
