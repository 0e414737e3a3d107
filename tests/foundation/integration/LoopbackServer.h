// A small HTTP/1.1 server on 127.0.0.1 (optionally TLS) that integration tests start and stop themselves, and the
// certificates its TLS tests need, made at test time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cctype>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace loopback {

// One parsed request: head is the request line plus the headers up to and including the last
// header's CRLF, and body is what followed the blank line.
struct Request {
    std::string method, target, head, body;
    std::string Header(const std::string& name) const {  // value of a header, "" when absent
        // Lowering keeps every offset, so a match found in the lowered copy is sliced from the
        // original head and the value keeps its case. The key starts with CRLF, so it matches only
        // at the start of a header line, never inside another value; the request line's own CRLF
        // precedes the first header. Only the first match is returned, and only leading spaces are
        // removed: "Content-Length:  12" yields "12".
        std::string lower = Lower(head), key = "\r\n" + Lower(name) + ":";
        size_t p = lower.find(key);
        if (p == std::string::npos) return "";
        p += key.size();
        size_t e = head.find("\r\n", p);
        std::string v = head.substr(p, e == std::string::npos ? std::string::npos : e - p);
        while (!v.empty() && v.front() == ' ') v.erase(v.begin());
        return v;
    }
    bool HasHeader(const std::string& name) const {
        return Lower(head).find("\r\n" + Lower(name) + ":") != std::string::npos;
    }
    // Takes its argument by value so the caller's string is untouched; the unsigned char cast
    // keeps tolower defined for bytes above 127.
    static std::string Lower(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
};

class Server {
public:
    // tls: a server context (the server keeps no reference beyond its own lifetime); null for plain HTTP.
    explicit Server(SSL_CTX* tls = nullptr) : tls_(tls) {
        // A proxy from the environment must not stand between the clients and this server.
        setenv("no_proxy", "127.0.0.1", 1);
        // Set in both spellings because tools differ in which one they read.
        setenv("NO_PROXY", "127.0.0.1", 1);
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, which getsockname then reports, so servers in
        // parallel runs do not collide.
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // The accept thread starts last, after port_ is known and every member it reads has been
        // initialised.
        thread_ = std::thread([this] { Loop(); });
    }
    ~Server() {
        // Setting stop_ and shutting the socket down end the loop. Joining before close keeps the
        // thread from polling a closed or reused descriptor. A connection still being served
        // finishes first, bounded by its 5 s socket timeouts.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    int Port() const { return port_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Applies to every request served after the call, because Serve copies the status and body
    // under the lock for each request.
    void SetReply(int status, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        body_ = body;
    }
    // Returns a copy so the test can inspect it while the server thread keeps appending.
    std::vector<Request> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // Counts TLS handshakes that failed in SSL_accept or that showed up as a failed first read.
    int FailedHandshakes() const { return failedHandshakes_; }

private:
    void Loop() {
        // A client that hangs up early must not end the test program: writes then fail with EPIPE.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // Blocks SIGPIPE only in this thread; MSG_NOSIGNAL covers plain sends, but SSL_write
        // writes to the socket without that flag.
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        // Bounded by the stop flag: the poll wakes at least every 100 ms.
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            // Five-second send and receive timeouts keep a silent client from blocking the loop,
            // and with it the destructor, forever.
            timeval tv{5, 0};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            // Connections are handled one at a time on this thread; each gets a single response
            // and is then closed.
            Serve(c);
            ::close(c);
        }
    }

    void Serve(int c) {
        SSL* ssl = nullptr;
        if (tls_) {
            ssl = SSL_new(tls_);
            SSL_set_fd(ssl, c);
            // A refused handshake is counted and the connection is dropped without a reply.
            if (SSL_accept(ssl) != 1) {
                ++failedHandshakes_;
                SSL_free(ssl);
                ERR_clear_error();
                return;
            }
        }
        auto recv = [&](char* b, int n) { return ssl ? SSL_read(ssl, b, n) : static_cast<int>(::recv(c, b, n, 0)); };
        // Loops because one write may take only part of the string; on an error it gives up
        // silently, since the client may already have gone.
        auto send = [&](const std::string& s) {
            size_t done = 0;
            while (done < s.size()) {
                int n = ssl ? SSL_write(ssl, s.data() + done, static_cast<int>(s.size() - done))
                            : static_cast<int>(::send(c, s.data() + done, s.size() - done, MSG_NOSIGNAL));
                if (n <= 0) return;
                done += static_cast<size_t>(n);
            }
        };

        std::string data;
        char buf[4096];
        size_t headEnd;
        // Reads until the blank line that ends the headers; body bytes arriving in the same reads
        // stay in data.
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            int n = recv(buf, sizeof buf);
            if (n <= 0) {
                if (ssl) {
                    // A client certificate the server refuses shows up on the first read with TLS 1.3.
                    ++failedHandshakes_;
                    SSL_free(ssl);
                    ERR_clear_error();
                }
                return;
            }
            data.append(buf, n);
        }
        Request r;
        // Keeping the final CRLF lets Header find where the last header's value ends.
        r.head = data.substr(0, headEnd + 2);
        // The request line is "METHOD TARGET VERSION": for "GET /x HTTP/1.1", method is "GET" and
        // target is "/x".
        size_t sp1 = r.head.find(' '), sp2 = r.head.find(' ', sp1 + 1);
        r.method = r.head.substr(0, sp1);
        r.target = r.head.substr(sp1 + 1, sp2 - sp1 - 1);
        // A missing header gives an empty string, which strtoul reads as 0, so no further body is
        // awaited.
        size_t length = std::strtoul(r.Header("Content-Length").c_str(), nullptr, 10);
        // A client that sends Expect waits for this interim reply before sending its body, so the
        // reply must go out before the body is read.
        if (!r.Header("Expect").empty()) send("HTTP/1.1 100 Continue\r\n\r\n");
        r.body = data.substr(headEnd + 4);
        // Reads the rest of the body: with Content-Length 5 and "ab" already read past the
        // headers, it waits for 3 more bytes, stopping early at end of stream or on timeout.
        while (r.body.size() < length) {
            int n = recv(buf, sizeof buf);
            if (n <= 0) break;
            r.body.append(buf, n);
        }
        int status;
        std::string body;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The request is recorded before the reply is sent, so a client that has received its
            // response already finds the request in Requests().
            requests_.push_back(r);
            status = status_;
            body = body_;
        }
        // The reason phrase is always "Status" whatever the code; Content-Length and Connection:
        // close tell the client where the body ends.
        send("HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Type: text/plain\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
    }

    // Not freed here, so the context must outlive the server.
    SSL_CTX* tls_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    // Atomic because the test thread reads it while the server thread increments it.
    std::atomic<int> failedHandshakes_{0};
    std::thread thread_;
    std::mutex mutex_;  // guards the reply and the recorded requests
    int status_ = 200;
    std::string body_;
    std::vector<Request> requests_;
};

// ---------------------------------------------------------------- certificates made at test time

struct KeyAndCert {
    // Owns the key and certificate and frees them; copying is deleted so the two are never freed
    // twice.
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    KeyAndCert() = default;
    KeyAndCert(const KeyAndCert&) = delete;
    KeyAndCert& operator=(const KeyAndCert&) = delete;
    ~KeyAndCert() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

// A certificate for subject (CN, OU), signed by issuer (itself when null). san: "IP:127.0.0.1" and the like.
inline void MakeCert(KeyAndCert& out, const char* cn, const char* ou, const KeyAndCert* issuer, bool ca,
                     const char* san) {
    out.key = EVP_EC_gen("P-256");
    out.cert = X509_new();
    // The value 2 means an X.509 v3 certificate, which is needed to carry extensions.
    X509_set_version(out.cert, 2);
    // A process-wide counter gives each certificate made in a run its own serial number, so
    // certificates from one issuer never share one.
    static long serial = 1;
    ASN1_INTEGER_set(X509_get_serialNumber(out.cert), serial++);
    // Valid from an hour ago until a day ahead, so the certificate can be used as soon as it is
    // made.
    X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(out.cert), 86400);
    X509_set_pubkey(out.cert, out.key);
    X509_NAME* name = X509_get_subject_name(out.cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Tessaly Tests"), -1,
                               -1, 0);
    if (ou) X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(ou), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // With no issuer, the subject name is also the issuer name, which makes the certificate
    // self-signed.
    X509_set_issuer_name(out.cert, issuer ? X509_get_subject_name(issuer->cert) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context names the issuing certificate and the subject, so that extensions such as the
    // key identifier hash can be computed.
    X509V3_set_ctx(&ctx, issuer ? issuer->cert : out.cert, out.cert, nullptr, nullptr, 0);
    auto add = [&](int nid, const char* value) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(out.cert, ext, -1);
        X509_EXTENSION_free(ext);
    };
    // A CA gets critical CA:TRUE and key usage for signing certificates and CRLs; a leaf is marked
    // CA:FALSE so it cannot sign others.
    add(NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
    if (ca) add(NID_key_usage, "critical,keyCertSign,cRLSign");
    add(NID_subject_key_identifier, "hash");
    if (san) add(NID_subject_alt_name, san);
    // Signed last, after every field and extension is set, because later changes would not be
    // covered by the signature.
    X509_sign(out.cert, issuer ? issuer->key : out.key, EVP_sha256());
}

// A file holding a key is the owner's alone (0600), as a client certificate's must be to be offered.
inline bool WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    // The mode is narrowed before any key bytes are written to the file.
    if (key) fchmod(fileno(f), 0600);
    // When both are given, the file holds the certificate followed by the key.
    if (cert) PEM_write_X509(f, cert);
    if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    return true;
}

// A TLS server context presenting cert; when clientCa is given, a client certificate from it is demanded.
inline SSL_CTX* MakeServerContext(const KeyAndCert& cert, const KeyAndCert* clientCa) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    // Refuses anything older than TLS 1.2, so handshakes run TLS 1.2 or 1.3.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_use_certificate(ctx, cert.cert);
    SSL_CTX_use_PrivateKey(ctx, cert.key);
    if (clientCa) {
        // The CA goes into the trust store for verifying client certificates, and its name goes
        // into the list sent to clients so they offer a certificate it issued. The context takes
        // ownership of that name list.
        X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), clientCa->cert);
        STACK_OF(X509_NAME)* names = sk_X509_NAME_new_null();
        sk_X509_NAME_push(names, X509_NAME_dup(X509_get_subject_name(clientCa->cert)));
        SSL_CTX_set_client_CA_list(ctx, names);
        // A client with no certificate, or with one that does not chain to clientCa, fails the
        // handshake.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    // The caller owns the context and frees it with SSL_CTX_free.
    return ctx;
}

}  // namespace loopback
