/*
 * Runs a loopback web service for tests. The constructor's Start makes the certificates, writes
 * the trust files, opens an HTTPS and an HTTP listener and starts a polling acceptor thread. Each
 * accepted connection gets a worker thread that runs Serve: it reads one request, logs it through
 * Answer and writes back an answer chosen by path, query code and the secure flag. The test's
 * setters and the worker threads share the settings under one mutex, and its condition variable
 * wakes both WaitForRequests and replies held by HoldReplies. The destructor sets stop, wakes held
 * replies and joins every thread before it closes the sockets and frees the TLS context.
 */
#include "vendor/FakeVendor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "vendor/VendorCertificates.h"

namespace vendor {

namespace {

// Becomes the organizational unit of the client authority's subject, so the client certificate is
// issued under an authority carrying it.
constexpr const char* kUnit = "3-D Secure Compliance TestFacility";

// Undoes form encoding: each %XX with two hex digits becomes one byte and a literal '+' becomes a
// space, so "a%20b+c" gives "a b c", while "%zz" or a '%' near the end is kept as is.
std::string Decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // The bound checks that two characters follow the '%': for "%4" (size 2), 0 + 2 < 2 fails and
    // the '%' is copied literally.
    if (s[i] == '%' && i + 2 < s.size()) {
      const std::string hex = s.substr(i + 1, 2);
      char* end = nullptr;
      const long v = std::strtol(hex.c_str(), &end, 16);
      // strtol must have consumed both characters; for "%4z" it stops at 'z', so the three
      // characters pass through unchanged.
      if (hex.size() == 2 && end == hex.c_str() + 2) {
        out += static_cast<char>(v);
        // Together with the loop's ++i, this skips the two hex digits just used.
        i += 2;
        continue;
      }
    }
    out += s[i] == '+' ? ' ' : s[i];
  }
  return out;
}

int Listen(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 32) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads the port the socket is really bound to, which is how a requested 0 becomes the number the
// tests and WriteDeployment use.
int PortOf(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// Builds a whole HTTP/1.1 answer, head and body, with Content-Length taken from the body and
// Connection: close, since each connection carries exactly one request.
std::string Response(int status, const char* reason, const char* type, const std::string& body) {
  char head[256];
  std::snprintf(head, sizeof head,
                "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n", status,
                reason, type, body.size());
  return head + body;
}

// An XML answer of a query with its status: a server's error page keeps the body it is given.
std::string QueryResponse(int status, const std::string& body) {
  // Only the reason phrase follows the status: 200 to 299 give OK and anything else, such as 500,
  // gives Internal Server Error; the body goes out unchanged.
  return Response(status, status / 100 == 2 ? "OK" : "Internal Server Error", "text/xml", body);
}

}  // namespace

// Hashes the password with MD5 through EVP_Digest and writes each of the 16 bytes as two
// lower-case hex digits, giving 32 characters. AccountAnswer compares this against the "pass"
// query value, so accounts keep the plain password.
std::string PasswordDigestOf(const std::string& password) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(password.data(), password.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < length; ++i) {
    // two holds two digits and the terminating NUL.
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// Scans the text after the first '?' pair by pair and decodes the value of the first pair whose
// name matches exactly. A pair without '=' is skipped, and no '?' or no match gives "". For
// example, "/p?a=1&b=x%2By" with key "b" gives "x+y". Names are not decoded, so "lo%67in" never
// matches "login".
std::string LoggedRequest::Query(const std::string& key) const {
  const size_t q = target.find('?');
  if (q == std::string::npos) return {};
  const std::string query = target.substr(q + 1);
  // The loop ends once end + 1 passes the size after the last pair; an empty query runs once, on
  // an empty pair.
  for (size_t at = 0; at <= query.size();) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(at, end - at);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == key) return Decode(pair.substr(eq + 1));
    at = end + 1;
  }
  return {};
}

// Everything behind the public class: the identities, the TLS context and listeners, the worker
// list, and the settings that the setters and worker threads share.
struct FakeVendor::Impl {
  VendorOptions options;
  // Made in Start: ca signs server and clientCa signs client, while signer and stranger are
  // self-signed code-signing identities that InstallerAnswer signs with.
  Identity ca, server, clientCa, client, signer, stranger;
  SSL_CTX* tls = nullptr;
  int httpsFd = -1, httpFd = -1;
  // Set by the destructor. Accept sees it within one 100 ms poll, and held replies see it when
  // changed is notified.
  std::atomic<bool> stop{false};
  std::thread acceptor;
  // The done flag is shared by pointer with the worker's lambda, which sets it after closing the
  // socket, so Accept can join finished workers without blocking.
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex threadsMutex;  // guards workers
  std::vector<Worker> workers;

  mutable std::mutex mutex;  // guards everything below
  // Notified when a request is logged (for WaitForRequests), when HoldReplies changes, and at
  // shutdown.
  mutable std::condition_variable changed;
  struct AccountEntry {
    std::string password;
    Account answer = Account::Refused;
    std::string etat;  // for Account::Stated
  };
  // Keyed by login name; a login that is missing, or has a wrong digest, is answered as Refused.
  std::map<std::string, AccountEntry> accounts;
  // The status of both the account answer and the update answer; event and installer answers do
  // not use it.
  int queryStatus = 200;
  std::vector<std::pair<std::string, std::string>> components;
  std::string link;
  bool holdReplies = false;
  int eventStatus = 200;
  std::string eventBody = "<reponse><etat>1</etat></reponse>";
  Installer installer = Installer::Signed;
  // The exact byte count the download is built to for every kind except Missing.
  size_t installerSize = 20000;
  std::string program = "#!/bin/sh\n# The Tessaly installer of the fake vendor service.\n"
                        "echo \"installer ran\" > \"${TMPDIR:-/tmp}/tessaly-installer-ran\"\n";
  // Holds every request whose head was read, in the order the workers logged them.
  std::vector<LoggedRequest> requests;

  void Start();
  void Accept();
  void Serve(int fd, bool secure);
  std::string Answer(LoggedRequest& request, bool& drop);
  std::string AccountAnswer(const LoggedRequest& request, bool& drop);
  std::string UpdateAnswer();
  std::string EventAnswer();
  std::string InstallerAnswer();
};

// The steps run in order: folders, identities, files, TLS context, listeners, and the acceptor
// last, so Accept starts with the descriptors and context already set. A port of 0 is replaced by
// the bound one. A failed Listen leaves -1, which makes Running false, and poll ignores the
// negative entry.
void FakeVendor::Impl::Start() {
  // Failures here, such as a folder that already exists, are ignored.
  mkdir(options.folder.c_str(), 0700);
  mkdir((options.folder + "/certificates").c_str(), 0700);
  ca = MakeIdentity("Tessaly test authority", nullptr, Role::Authority, nullptr);
  server = MakeIdentity("127.0.0.1", nullptr, Role::Server, &ca);
  clientCa = MakeIdentity("Tessaly client authority", kUnit, Role::Authority, nullptr);
  client = MakeIdentity("Tessaly studio", nullptr, Role::Client, &clientCa);
  signer = MakeIdentity("Delvane Works code signing", nullptr, Role::CodeSigning, nullptr);
  stranger = MakeIdentity("Someone else", nullptr, Role::CodeSigning, nullptr);
  WriteFileMode(options.folder + "/vendor-ca.pem", CertificatePem(ca), 0644);
  WriteFileMode(options.folder + "/code-signing.pem", CertificatePem(signer), 0644);
  // Certificate and private key go into one file, which gets mode 0600 because it holds the key.
  WriteFileMode(options.folder + "/certificates/studio.pem", CertificatePem(client) + KeyPem(client), 0600);

  tls = SSL_CTX_new(TLS_server_method());
  SSL_CTX_set_min_proto_version(tls, TLS1_2_VERSION);
  SSL_CTX_use_certificate(tls, server.cert.get());
  SSL_CTX_use_PrivateKey(tls, server.key.get());
  // With the demand on, the handshake fails unless the client sends a certificate that chains to
  // clientCa. The CA list tells the client which issuer to choose its certificate by.
  if (options.demandClientCertificate) {
    X509_STORE_add_cert(SSL_CTX_get_cert_store(tls), clientCa.cert.get());
    // The name stack is handed to the context by SSL_CTX_set_client_CA_list, so it is not freed
    // here.
    STACK_OF(X509_NAME)* names = sk_X509_NAME_new_null();
    sk_X509_NAME_push(names, X509_NAME_dup(X509_get_subject_name(clientCa.cert.get())));
    SSL_CTX_set_client_CA_list(tls, names);
    SSL_CTX_set_verify(tls, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  }
  httpsFd = Listen(options.httpsPort);
  httpFd = Listen(options.httpPort);
  if (httpsFd >= 0) options.httpsPort = PortOf(httpsFd);
  if (httpFd >= 0) options.httpPort = PortOf(httpFd);
  acceptor = std::thread([this] { Accept(); });
}

// Polls both listeners every 100 ms until stop is set. Index 0 is the HTTPS listener, and that
// index sets the worker's secure flag.
void FakeVendor::Impl::Accept() {
  // A client that hangs up early must not end the program: writes then fail with EPIPE.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  while (!stop) {
    pollfd fds[2] = {{httpsFd, POLLIN, 0}, {httpFd, POLLIN, 0}};
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      const int c = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // Five-second read and write timeouts end a silent client's worker, so the destructor's
      // joins cannot wait forever.
      timeval tv{5, 0};
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      // Guards workers against the destructor, which swaps the list out under the same mutex.
      std::lock_guard<std::mutex> lock(threadsMutex);
      // Connections that ended are joined as new ones come, so a long run keeps few threads.
      for (auto it = workers.begin(); it != workers.end();) {
        if (*it->done) {
          it->thread.join();
          it = workers.erase(it);
        } else {
          ++it;
        }
      }
      auto done = std::make_shared<std::atomic<bool>>(false);
      // Each worker closes its own socket after Serve and only then sets done, so a joined worker
      // holds no descriptor.
      workers.push_back({std::thread([this, c, secure = i == 0, done] {
                           Serve(c, secure);
                           ::close(c);
                           *done = true;
                         }),
                         done});
    }
  }
}

// Serves one request per connection. For HTTPS it completes the handshake and records the client
// certificate's subject, then reads the head up to the blank line (at most 64 KiB) and the body up
// to Content-Length (at most 1 MiB). It answers unless Answer set drop. A failed handshake or an
// incomplete head is neither logged nor answered, so WaitForRequests does not count it.
void FakeVendor::Impl::Serve(int c, bool secure) {
  // Signal masks are per thread; this blocks SIGPIPE in the worker too, so a write to a peer that
  // hung up fails instead of ending the process.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  SSL* ssl = nullptr;
  LoggedRequest request;
  request.secure = secure;
  if (secure) {
    ssl = SSL_new(tls);
    SSL_set_fd(ssl, c);
    if (SSL_accept(ssl) != 1) {
      SSL_free(ssl);
      ERR_clear_error();
      return;
    }
    // The get1 call returns a new reference, freed once the one-line subject ("/O=.../CN=...", cut
    // at 255 characters) has been copied.
    if (X509* peer = SSL_get1_peer_certificate(ssl)) {
      char subject[256];
      X509_NAME_oneline(X509_get_subject_name(peer), subject, sizeof subject);
      request.clientSubject = subject;
      X509_free(peer);
    }
  }
  // Gives TLS and plain connections one read call; either returns 0 or less on close, error or
  // timeout.
  auto recv = [&](char* b, int n) { return ssl ? SSL_read(ssl, b, n) : static_cast<int>(::recv(c, b, n, 0)); };
  // Keeps writing after partial writes until everything is sent, and stops quietly on the first
  // failure.
  auto send = [&](const std::string& s) {
    for (size_t done = 0; done < s.size();) {
      const int n = ssl ? SSL_write(ssl, s.data() + done, static_cast<int>(s.size() - done))
                        : static_cast<int>(::send(c, s.data() + done, s.size() - done, MSG_NOSIGNAL));
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  };
  std::string data;
  char buf[4096];
  size_t headEnd;
  // Stops at the head terminator, at 64 KiB, or when a read fails or times out.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos && data.size() < 65536) {
    const int n = recv(buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  if (headEnd != std::string::npos) {
    const std::string head = data.substr(0, headEnd);
    // The request line is "METHOD TARGET VERSION": "GET /pro/x?a=1 HTTP/1.1" gives the method
    // "GET" and the target "/pro/x?a=1".
    const size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
    request.method = head.substr(0, sp1);
    request.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t length = 0;
    const size_t cl = head.find("Content-Length:");
    // The header name is matched case-sensitively, and the number is read after its 15 characters
    // (strtoul skips the space). Without the header the length stays 0, and the body is only what
    // arrived with the head.
    if (cl != std::string::npos) length = std::strtoul(head.c_str() + cl + 15, nullptr, 10);
    // Bytes read past the blank line already belong to the body.
    request.body = data.substr(headEnd + 4);
    while (request.body.size() < length && request.body.size() < (1u << 20)) {
      const int n = recv(buf, sizeof buf);
      if (n <= 0) break;
      request.body.append(buf, static_cast<size_t>(n));
    }
    bool drop = false;
    const std::string answer = Answer(request, drop);
    if (!drop) send(answer);
  }
  if (ssl) {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
}

// Logs the request and wakes waiters before it routes, so a held reply is already counted. On
// HTTPS, /pro/external_cmd.php goes to the event answer for POST and is otherwise routed by its
// code. On HTTP, the download path gives the installer and any other /pro/ path gives a fixed
// page, so an HTTP request to external_cmd.php gets that page. Everything else gets 404.
std::string FakeVendor::Impl::Answer(LoggedRequest& request, bool& drop) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    requests.push_back(request);
  }
  changed.notify_all();
  // find gives npos when there is no '?', and substr then keeps the whole target.
  const std::string path = request.target.substr(0, request.target.find('?'));
  if (request.secure && path == "/pro/external_cmd.php") {
    if (request.method == "POST") return EventAnswer();
    const std::string code = request.Query("code");
    // The login code is checked first, so if both codes were equal, a query that has a login would
    // get the account answer.
    if (code == options.loginCode && !request.Query("login").empty()) return AccountAnswer(request, drop);
    if (code == options.updateCode) return UpdateAnswer();
    return Response(403, "Forbidden", "text/plain", "");
  }
  if (!request.secure && path == "/pro/downloadexe.php") return InstallerAnswer();
  if (!request.secure && path.rfind("/pro/", 0) == 0)
    return Response(200, "OK", "text/html", "<html><body><h1>Tessaly</h1><p>Service de test.</p></body></html>");
  return Response(404, "Not Found", "text/plain", "");
}

// Ignores holdReplies and queryStatus. A 2xx status gives OK and text/xml; 403 and 404 get their
// own reasons and any other status gives "Error", all with text/plain and the stored body.
std::string FakeVendor::Impl::EventAnswer() {
  std::lock_guard<std::mutex> lock(mutex);
  const bool ok = eventStatus / 100 == 2;
  const char* reason = ok ? "OK" : eventStatus == 403 ? "Forbidden" : eventStatus == 404 ? "Not Found" : "Error";
  return Response(eventStatus, reason, ok ? "text/xml" : "text/plain", eventBody);
}

// Waits while replies are held, then looks up the login and requires the stored password's digest
// to equal "pass". For example, SetAccount("ann", "pw", NotValidated) with pass =
// PasswordDigestOf("pw") gives etat 0, and a wrong pass gives etat -1. The status is read under
// the same lock.
std::string FakeVendor::Impl::AccountAnswer(const LoggedRequest& request, bool& drop) {
  const std::string login = request.Query("login");
  Account answer = Account::Refused;
  std::string state = "-1";
  int status = 200;
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The stop check lets the destructor's notify release a held reply; without it, joining that
    // worker would hang.
    changed.wait(lock, [&] { return !holdReplies || stop; });
    auto it = accounts.find(login);
    if (it != accounts.end() && PasswordDigestOf(it->second.password) == request.Query("pass")) {
      answer = it->second.answer;
      state = it->second.etat;
    }
    status = queryStatus;
  }
  switch (answer) {
    // Serve sees drop and closes the connection without sending anything.
    case Account::Dropped: drop = true; return {};
    // These two kinds send their fixed bodies, ignoring the login, with the current status.
    case Account::Malformed: return QueryResponse(status, "<user><etat>1</user></etat");
    case Account::NoState: return QueryResponse(status, "<?xml version=\"1.0\"?><user><nom>Sans</nom></user>");
    case Account::Accepted: state = "1"; break;
    case Account::NotValidated: state = "0"; break;
    case Account::NewerVersion: state = "2"; break;
    case Account::Refused: state = "-1"; break;
    // Keeps the text given to SetAccountState, whatever it holds.
    case Account::Stated: break;
  }
  std::string body = "<?xml version=\"1.0\"?><user><etat>";
  body += state;
  // The login is copied into the profile exactly as it was given.
  body += "</etat><nom>Durand</nom><prenom>Marie</prenom><pseudo>" + login + "</pseudo><email>" + login +
          "@example.invalid</email><date>01/06/2012</date><url>https://127.0.0.1/</url><ville>Lyon</ville>"
          "<pays>France</pays></user>";
  return QueryResponse(status, body);
}

// Held like the account answer. It adds a lien element only when link is non-empty and one
// composant per component, in the order given, with the lock kept while the body is built.
std::string FakeVendor::Impl::UpdateAnswer() {
  std::unique_lock<std::mutex> lock(mutex);
  changed.wait(lock, [&] { return !holdReplies || stop; });
  std::string body = "<?xml version=\"1.0\"?><update>";
  if (!link.empty()) body += "<lien>" + link + "</lien>";
  for (const auto& [name, version] : components)
    body += "<composant><nom_file>" + name + "</nom_file><version_file>" + version + "</version_file></composant>";
  body += "</update>";
  return QueryResponse(queryStatus, body);
}

// Copies the settings under the lock and builds the package outside it, since signing is slow. If
// SignedPackageOfSize cannot reach the size, the body is empty but the status is still 200.
std::string FakeVendor::Impl::InstallerAnswer() {
  Installer kind;
  size_t size;
  std::string content;
  {
    std::lock_guard<std::mutex> lock(mutex);
    kind = installer;
    size = installerSize;
    content = program;
  }
  switch (kind) {
    case Installer::Missing: return Response(404, "Not Found", "text/plain", "");
    // resize pads with newlines, and it also cuts the program when size is smaller than it.
    case Installer::Unsigned: content.resize(size, '\n'); break;
    case Installer::Signed: content = SignedPackageOfSize(signer, content, size); break;
    case Installer::WrongSigner: content = SignedPackageOfSize(stranger, content, size); break;
  }
  return Response(200, "OK", "application/octet-stream", content);
}

FakeVendor::FakeVendor(VendorOptions options) : impl_(std::make_unique<Impl>()) {
  // A proxy from the environment must not stand between the studio and this service.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  // Both spellings are set for the whole process, replacing any earlier values, before any client
  // is started.
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  impl_->options = std::move(options);
  impl_->Start();
}

FakeVendor::~FakeVendor() {
  // The order matters: stop and notify release held replies, joining the acceptor ends the
  // creation of new workers, and only then are the workers swapped out and joined, before the
  // listeners and the context they use are freed.
  impl_->stop = true;
  impl_->changed.notify_all();
  if (impl_->acceptor.joinable()) impl_->acceptor.join();
  std::vector<Impl::Worker> workers;
  {
    std::lock_guard<std::mutex> lock(impl_->threadsMutex);
    workers.swap(impl_->workers);
  }
  for (Impl::Worker& w : workers) w.thread.join();
  if (impl_->httpsFd >= 0) ::close(impl_->httpsFd);
  if (impl_->httpFd >= 0) ::close(impl_->httpFd);
  SSL_CTX_free(impl_->tls);
}

// True only when both listeners opened; either failing alone makes it false.
bool FakeVendor::Running() const { return impl_->httpsFd >= 0 && impl_->httpFd >= 0; }
int FakeVendor::HttpsPort() const { return impl_->options.httpsPort; }
int FakeVendor::HttpPort() const { return impl_->options.httpPort; }
const VendorOptions& FakeVendor::Options() const { return impl_->options; }
std::string FakeVendor::CAFile() const { return impl_->options.folder + "/vendor-ca.pem"; }
std::string FakeVendor::CodeSigningCertificate() const { return impl_->options.folder + "/code-signing.pem"; }
std::string FakeVendor::ClientCertificateFolder() const { return impl_->options.folder + "/certificates"; }

// Writes the real bound ports, both codes, the guest name and the three file paths as an ini file,
// through WriteFileMode with mode 0600.
bool FakeVendor::WriteDeployment(const std::string& path, const std::string& guest) const {
  const VendorOptions& o = impl_->options;
  std::string ini = "; Made by the fake vendor service.\n[Vendor]\nHost=127.0.0.1\n";
  ini += "HttpsPort=" + std::to_string(o.httpsPort) + "\nHttpPort=" + std::to_string(o.httpPort) + "\n";
  ini += "LoginCode=" + o.loginCode + "\nUpdateCode=" + o.updateCode + "\nGuestAccount=" + guest + "\n";
  ini += "CodeSigningCertificate=" + CodeSigningCertificate() + "\nClientCertificateFolder=" +
         ClientCertificateFolder() + "\nCAFile=" + CAFile() + "\n";
  return WriteFileMode(path, ini, 0600);
}

void FakeVendor::SetAccount(const std::string& login, const std::string& password, Account answer) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Replaces any entry for the same login; etat stays empty because the answer decides the state.
  impl_->accounts[login] = {password, answer, ""};
}

void FakeVendor::SetAccountState(const std::string& login, const std::string& password, const std::string& etat) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->accounts[login] = {password, Account::Stated, etat};
}

void FakeVendor::SetQueryStatus(int status) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->queryStatus = status;
}

void FakeVendor::SetComponents(std::vector<std::pair<std::string, std::string>> components, const std::string& link) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->components = std::move(components);
  impl_->link = link;
}

// The notify comes after the lock is released; releasing lets every waiting account and update
// reply continue.
void FakeVendor::HoldReplies(bool hold) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->holdReplies = hold;
  }
  impl_->changed.notify_all();
}

void FakeVendor::SetEventAnswer(int status, const std::string& body) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->eventStatus = status;
  impl_->eventBody = body;
}

void FakeVendor::SetInstaller(Installer kind, size_t size) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->installer = kind;
  impl_->installerSize = size;
}

void FakeVendor::SetInstallerProgram(const std::string& program) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->program = program;
}

std::vector<LoggedRequest> FakeVendor::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

// Counts every request logged since start, not only new ones: it returns true at once if count
// were already reached and false after ms milliseconds otherwise.
bool FakeVendor::WaitForRequests(size_t count, int ms) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return impl_->requests.size() >= count; });
}

}  // namespace vendor
