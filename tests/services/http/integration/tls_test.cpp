/*
 * Runs the server with TLS and proxy listening ports and checks it with an OpenSSL client in the
 * same process. MakeCertificate writes a self-signed P-256 certificate and its key into one PEM
 * file, which each test hands to the server as ssl_certificate. TlsGet reads a reply until the
 * connection ends. ReadTlsReply stops at the Content-Length, so a kept-alive connection can carry
 * another request. The tests cover refusing protocol versions, a reader slower than its socket,
 * proxy forwarding and a start that fails.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <string>

#include "services/http/support/http_test_support.h"
#include "support/TempDir.h"

namespace {

using testsupport::TempDir;
using httptest::TestServer;

// A self-signed certificate and its key in one PEM file, made for this run.
bool MakeCertificate(const std::string& path) {
  // A null key or certificate returns false before anything is written.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (key == nullptr || cert == nullptr) return false;
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // The certificate is valid from now for 3600 seconds, which is enough for one run.
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // The issuer is the subject's own name, which with signing by its own key makes the certificate
  // self-signed.
  X509_set_issuer_name(cert, name);
  // ok carries the signing result through the writes, so the certificate and key are freed on
  // every path past the null check.
  bool ok = X509_sign(cert, key, EVP_sha256()) > 0;
  FILE* f = std::fopen(path.c_str(), "w");
  // The certificate is written before the key, into the same file.
  ok = ok && f != nullptr && PEM_write_X509(f, cert) == 1 &&
       PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  if (f != nullptr) std::fclose(f);
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

// Handshakes with exactly the given protocol version; on success sends a GET and returns the reply.
bool TlsGet(int port, int version, std::string* reply) {
  // Setting the minimum and maximum to one value pins the client to exactly that version, so the
  // handshake fails if the server will not speak it.
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(ctx, version);
  SSL_CTX_set_max_proto_version(ctx, version);
  // Let this client offer old protocols at all, so that it is the server that refuses them.
  SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
  const int sock = httptest::Connect(port);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, sock);
  // The result reflects only the handshake; the write and the reads are not checked.
  bool ok = SSL_connect(ssl) == 1;
  if (ok) {
    const std::string req = "GET /hello.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    SSL_write(ssl, req.data(), static_cast<int>(req.size()));
    char buf[4096];
    // Reading goes on until SSL_read returns no data, so the reply is whole only if the server
    // ends the connection after it.
    int n;
    while ((n = SSL_read(ssl, buf, sizeof buf)) > 0) reply->append(buf, static_cast<size_t>(n));
  }
  // The SSL object is freed before its socket is closed, and the context last.
  SSL_free(ssl);
  ::close(sock);
  SSL_CTX_free(ctx);
  return ok;
}

TEST(TlsPortTest, ServesOverTls12AndRefusesOlderProtocols) {
  TempDir dir;
  const std::string root = dir.MakeDir("www");
  dir.Write("www/hello.txt", "secure hello");
  const std::string pem = dir.path() + "/server.pem";
  ASSERT_TRUE(MakeCertificate(pem));
  // The trailing s on the port marks the listener as TLS; port 0 lets the system pick a free port.
  TestServer server({{"document_root", root}, {"ssl_certificate", pem}, {"listening_ports", "127.0.0.1:0s"}});
  ASSERT_TRUE(server.started());

  struct Case {
    const char* name;
    int version;
    bool accepted;
  };
  // TLS 1.0 and 1.1 must fail the handshake, while 1.2 and 1.3 must be served.
  const Case cases[] = {
      {"TLS 1.0", TLS1_VERSION, false},
      {"TLS 1.1", TLS1_1_VERSION, false},
      {"TLS 1.2", TLS1_2_VERSION, true},
      {"TLS 1.3", TLS1_3_VERSION, true},
  };
  for (const Case& c : cases) {
    std::string raw;
    // For a refused version only the handshake result is compared, and raw stays empty.
    EXPECT_EQ(TlsGet(server.port(), c.version, &raw), c.accepted) << c.name;
    if (c.accepted) {
      const httptest::Reply r = httptest::ParseReply(raw);
      EXPECT_EQ(r.status, 200) << c.name;
      EXPECT_EQ(r.body, "secure hello") << c.name;
    }
  }
}

// Reads one reply (by its Content-Length) from a TLS connection.
std::string ReadTlsReply(SSL* ssl) {
  std::string raw;
  // want stays npos until the head's blank line arrives. It then becomes the head size plus
  // Content-Length, for example 104 + 12582912 for a head ending at offset 100.
  size_t want = std::string::npos;
  char buf[16384];
  while (want == std::string::npos || raw.size() < want) {
    const int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) break;
    raw.append(buf, static_cast<size_t>(n));
    const size_t end = raw.find("\r\n\r\n");
    if (want == std::string::npos && end != std::string::npos) {
      // Only the head is parsed here, so ParseReply sees no partial body.
      const httptest::Reply head = httptest::ParseReply(raw.substr(0, end + 4));
      const auto it = head.headers.find("content-length");
      // Without a Content-Length, want is the head alone and no body is read.
      want = end + 4 + (it != head.headers.end() ? std::stoul(it->second) : 0);
    }
  }
  return raw;
}

TEST(TlsPortTest, AReaderTooSlowForTheSocketStillGetsTheWholeFile) {
  TempDir dir;
  const std::string root = dir.MakeDir("www");
  // 12 << 20 bytes, far beyond the 16384-byte receive buffer set below.
  std::string big(12 << 20, '\0');
  // The byte pattern shifts with each 4096-byte block, so a lost or repeated block changes the
  // body.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  dir.Write("www/big.bin", big);
  const std::string pem = dir.path() + "/server.pem";
  ASSERT_TRUE(MakeCertificate(pem));
  // Keep-alive lets both rounds use the one connection.
  TestServer server({{"document_root", root},
                     {"ssl_certificate", pem},
                     {"enable_keep_alive", "yes"},
                     {"listening_ports", "127.0.0.1:0s"}});
  ASSERT_TRUE(server.started());
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  // A small receive buffer, set before the connection so that the window is small from the start.
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int small = 16384;
  ::setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(server.port()));
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&sin), sizeof sin), 0);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, sock);
  ASSERT_EQ(SSL_connect(ssl), 1);
  // The reply waits in the server for this reader; the connection then serves the next request.
  for (int round = 0; round < 2; ++round) {
    const std::string req = "GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(SSL_write(ssl, req.data(), static_cast<int>(req.size())), static_cast<int>(req.size()));
    // The 200 ms pause lets the server fill the socket, so it must wait for this reader before
    // sending the rest.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const httptest::Reply r = httptest::ParseReply(ReadTlsReply(ssl));
    EXPECT_EQ(r.status, 200) << round;
    // EXPECT_TRUE keeps a failure from printing 12 MiB; the size is printed instead.
    EXPECT_TRUE(r.body == big) << round << ": " << r.body.size() << " bytes";
  }
  SSL_free(ssl);
  ::close(sock);
  SSL_CTX_free(ctx);
}

TEST(ProxyPortTest, ForwardsAbsoluteUrisAndVerifiesTlsUpstreams) {
  TempDir dir;
  const std::string root = dir.MakeDir("www");
  dir.Write("www/hello.txt", "secure hello");
  const std::string pem = dir.path() + "/server.pem";
  ASSERT_TRUE(MakeCertificate(pem));
  // Opened in order, listed most recent first: proxy, TLS, plain.
  TestServer server({{"document_root", root},
                     {"ssl_certificate", pem},
                     {"listening_ports", "127.0.0.1:0,127.0.0.1:0s,127.0.0.1:0p"}});
  ASSERT_TRUE(server.started());
  const int proxy = server.port(0), tls = server.port(1), plain = server.port(2);

  // The absolute URI names the plain port, and HTTP/1.0 makes the reply end with the connection.
  httptest::Reply r = httptest::Exchange(
      proxy, "GET http://127.0.0.1:" + std::to_string(plain) + "/hello.txt HTTP/1.0\r\nHost: x\r\n\r\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "secure hello");

  // A path-only request to the proxy port gets no reply.
  r = httptest::Exchange(proxy, "GET /hello.txt HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(r.closed_without_reply) << "a local path is not proxied";

  // The TLS upstream's certificate is self-signed, so the proxy refuses to talk to it.
  r = httptest::Exchange(proxy, "CONNECT 127.0.0.1:" + std::to_string(tls) + " HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(r.closed_without_reply) << r.raw;
}

TEST(TlsPortTest, UnreadableCertificateFailsTheStart) {
  TempDir dir;
  // The certificate path does not exist.
  TestServer server({{"ssl_certificate", dir.path() + "/none.pem"}, {"listening_ports", "127.0.0.1:0s"}});
  EXPECT_FALSE(server.started());
}

}  // namespace
