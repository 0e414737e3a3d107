// The SMTP exchange: connection, replies, TLS and the logins.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <memory>

#include "foundation/Base64.h"
#include "services/smtp/Md5.h"
#include "services/smtp/SmtpClient.h"
#include "services/smtp/SmtpText.h"

namespace {

constexpr int kConnectTimeout = 180;     // seconds, also each handshake wait
constexpr size_t kMaxReply = 64 * 1024;  // a reply that never ends is refused, not collected forever
// Largest single recv in ReadSocket, and the cap on the text kept in m_receive.
constexpr size_t kReadMax = CSmtpClient::kBufferSize - 1;

// clang-format off
const SmtpCommandEntry kCommands[] = {
    {SMTP_GREETING, 0, 300, 220, 402},
    {SMTP_EHLO, 300, 300, 250, 301},
    {SMTP_AUTH_PLAIN, 300, 300, 334, 302},
    {SMTP_AUTH_LOGIN, 300, 300, 334, 303},
    {SMTP_AUTH_CRAM_MD5, 300, 300, 334, 304},
    {SMTP_AUTH_DIGEST_MD5, 300, 300, 334, 306},
    {SMTP_AUTH_USER, 300, 300, 334, 407},
    {SMTP_AUTH_PASSWORD, 300, 300, 235, 406},
    {SMTP_MAIL_FROM, 300, 300, 250, 300},
    {SMTP_RCPT_TO, 300, 300, 250, 309},
    {SMTP_DATA, 300, 120, 354, 307},
    {SMTP_DATA_BLOCK, 180, 0, 0, 0},
    {SMTP_DATA_END, 180, 600, 250, 310},
    {SMTP_QUIT, 300, 300, 221, 308},
    {SMTP_STARTTLS, 300, 300, 220, 413},
};
// clang-format on

std::atomic<CSmtpClient::DebugOutput> g_debugOutput{nullptr};

// The output pointer is loaded atomically, so SetDebugOutput may change it from another thread.
// The std::string copy supplies the NUL that a string_view lacks.
void DebugText(std::string_view text) {
  if (auto out = g_debugOutput.load()) out(std::string(text).c_str());
}

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE when the server has gone; this one sends
// with MSG_NOSIGNAL.
int BioSocketWrite(BIO* bio, const char* data, int length) {
  BIO_clear_retry_flags(bio);
  // The descriptor travels in the BIO's data pointer, which StartSsl sets. A temporary failure
  // sets the retry flag, so SSL_write reports WANT_WRITE to WriteSsl, which then polls. Other
  // errors are fatal to the TLS connection.
  int fd = int(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
  ssize_t sent = ::send(fd, data, size_t(length), MSG_NOSIGNAL);
  if (sent < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) BIO_set_retry_write(bio);
    return -1;
  }
  return int(sent);
}

// Works the same way as the write side. A return of 0 at end of stream lets OpenSSL see that the
// peer closed.
int BioSocketRead(BIO* bio, char* data, int length) {
  BIO_clear_retry_flags(bio);
  int fd = int(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
  ssize_t got = ::recv(fd, data, size_t(length), 0);
  if (got < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) BIO_set_retry_read(bio);
    return -1;
  }
  return int(got);
}

// Only flush succeeds; every other control request returns 0.
long BioSocketCtrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

// Marks the BIO ready at creation; the descriptor is attached later by StartSsl.
int BioSocketCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

// Built once, on first use, and kept for the life of the process. A null result makes StartSsl
// fail with 414.
BIO_METHOD* SocketBioMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "smtp socket");
    if (m) {
      BIO_meth_set_write(m, BioSocketWrite);
      BIO_meth_set_read(m, BioSocketRead);
      BIO_meth_set_ctrl(m, BioSocketCtrl);
      BIO_meth_set_create(m, BioSocketCreate);
    }
    return m;
  }();
  return method;
}

// Chooses between matching the certificate against an IP address and matching a host name with
// SNI.
bool IsIpLiteral(const std::string& host) {
  in6_addr v6;
  in_addr v4;
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

// Port of the "mail" service from the services database, or 25 when there is no entry.
uint16_t MailPort() {
  servent entry;
  servent* found = nullptr;
  char buffer[1024];
  if (getservbyname_r("mail", "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found)
    return ntohs(uint16_t(found->s_port));
  return 25;
}

// A client context that verifies the server against the system's authorities and the configured file.
SkyvaneLib::SslCtxPtr MakeTlsContext(const std::string& caFile) {
  // Every failure here is 414, the same code as any later TLS failure. TLS below 1.2 is refused,
  // the peer certificate must verify, and a configured CA file adds to the system's default
  // authorities.
  SkyvaneLib::SslCtxPtr context(SSL_CTX_new(TLS_client_method()));
  if (!context) throw ESmtpClient(414);
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  // Lets a server that closes without close_notify end the stream normally instead of raising an
  // error.
  SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_set_default_verify_paths(context.get()) != 1) throw ESmtpClient(414);
  if (!caFile.empty() && SSL_CTX_load_verify_locations(context.get(), caFile.c_str(), nullptr) != 1)
    throw ESmtpClient(414);
  return context;
}

}  // namespace

// Linear search over the 15 rows, one for each command.
const SmtpCommandEntry& SmtpCommandRow(SmtpCommand command) {
  for (const SmtpCommandEntry& row : kCommands)
    if (row.command == command) return row;
  return kCommands[0];
}

void CSmtpClient::SetDebugOutput(DebugOutput output) { g_debugOutput = output; }

CSmtpClient::~CSmtpClient() {
  try {
    // CloseSession may throw, and a destructor must not let that out. It closes the socket before
    // rethrowing, so the CloseSocket that follows finds nothing left to release.
    CloseSession();
  } catch (const ESmtpClient&) {
  }
  CloseSocket();
  // OpenSSL's global state stays: other TLS users of the process still need it.
}

// Waits for the socket within a row's time-out; the revents, or 402 on time-out (or when told to stop) and 109
// on a failed wait.
short CSmtpClient::Wait(short events, int seconds) {
  // The row's seconds become milliseconds, shortened by the test cap when one is set. Example: a
  // 300-second row with a 50 ms cap waits at most 50 ms.
  int64_t limit = int64_t(seconds) * 1000;
  if (m_waitLimitMs > 0 && m_waitLimitMs < limit) limit = m_waitLimitMs;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit);
  for (;;) {
    // Both the stop flag and a passed deadline are reported as 402, the same code as a time-out.
    if (m_stop && m_stop->load()) throw ESmtpClient(402);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) throw ESmtpClient(402);
    // Looked at the stop flag a tenth of a second at most apart.
    const int64_t slice = m_stop ? std::min<int64_t>(left.count(), 100) : left.count();
    pollfd pfd{m_socket, events, 0};
    // Without a stop flag the whole remainder is one poll; with a flag, polls of up to 100 ms
    // repeat until the deadline.
    int n = ::poll(&pfd, 1, int(slice));
    if (n > 0) return pfd.revents;
    // A poll that returns 0 is a time-out only when it covered all the remaining time. A shorter
    // slice, or EINTR, just goes round again.
    if (n == 0 && slice == left.count()) throw ESmtpClient(402);
    if (n < 0 && errno != EINTR) throw ESmtpClient(109);
  }
}

// Sends until every byte is gone, waiting for the socket to be writable before each send and
// dropping the prefix already sent. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the
// failure appears as 102 instead.
void CSmtpClient::WriteSocket(const SmtpCommandEntry& row, std::string_view text) {
  while (!text.empty()) {
    Wait(POLLOUT, row.sendTimeout);
    ssize_t sent = ::send(m_socket, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (sent <= 0) throw ESmtpClient(102);
    text.remove_prefix(size_t(sent));
  }
}

// Repeats SSL_write until all is written. When TLS must read first (WANT_READ), the next wait also
// watches POLLIN; any other error is 414. Each write is capped at 2^30 bytes because SSL_write
// takes an int length.
void CSmtpClient::WriteSsl(const SmtpCommandEntry& row, std::string_view text) {
  short events = POLLOUT;
  while (!text.empty()) {
    Wait(events, row.sendTimeout);
    events = POLLOUT;
    ERR_clear_error();
    int sent = SSL_write(m_ssl.get(), text.data(), int(std::min<size_t>(text.size(), 1 << 30)));
    if (sent > 0) {
      text.remove_prefix(size_t(sent));
      continue;
    }
    int error = SSL_get_error(m_ssl.get(), sent);
    if (error == SSL_ERROR_WANT_READ) events = POLLOUT | POLLIN;
    else if (error != SSL_ERROR_WANT_WRITE) throw ESmtpClient(414);
  }
}

// Returns after one successful recv with whatever arrived; ReadReply calls again until the reply
// is complete. A closed connection (0 bytes) is 400, a receive error 103.
void CSmtpClient::ReadSocket(const SmtpCommandEntry& row, std::string& collected) {
  char buffer[kBufferSize];
  for (;;) {
    Wait(POLLIN, row.receiveTimeout);
    ssize_t got = ::recv(m_socket, buffer, kReadMax, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (got < 0) throw ESmtpClient(103);
    if (got == 0) throw ESmtpClient(400);
    collected.append(buffer, size_t(got));
    return;
  }
}

// The first SSL_read happens without a wait, because OpenSSL may already hold decrypted bytes. It
// keeps reading while SSL_pending reports buffered data. WANT_READ after some data returns, so the
// caller can check for a complete reply before waiting again. More than kReadMax bytes in one call
// is 408.
void CSmtpClient::ReadSsl(const SmtpCommandEntry& row, std::string& collected) {
  char piece[1024];
  size_t read = 0;
  short events = 0;  // TLS may hold data already: try before waiting
  for (;;) {
    if (events) Wait(events, row.receiveTimeout);
    ERR_clear_error();
    int got = SSL_read(m_ssl.get(), piece, sizeof piece);
    if (got > 0) {
      read += size_t(got);
      if (read > kReadMax) throw ESmtpClient(408);
      collected.append(piece, size_t(got));
      if (SSL_pending(m_ssl.get()) > 0) {
        events = 0;
        continue;
      }
      return;
    }
    switch (SSL_get_error(m_ssl.get(), got)) {
      case SSL_ERROR_ZERO_RETURN:
        // A clean TLS close before any byte is 400, as with a closed socket. After some bytes,
        // what was read is kept.
        if (read == 0) throw ESmtpClient(400);
        return;
      case SSL_ERROR_WANT_READ:
        if (read > 0) return;
        events = POLLIN;
        break;
      case SSL_ERROR_WANT_WRITE: events = POLLIN | POLLOUT; break;
      default: throw ESmtpClient(414);
    }
  }
}

void CSmtpClient::ReadReply(const SmtpCommandEntry& row) {
  std::string collected;
  int code;
  // Reads until SmtpFinalReplyCode finds a complete final line; a negative result means more text
  // is needed.
  while ((code = SmtpFinalReplyCode(collected)) < 0) {
    if (m_ssl) ReadSsl(row, collected);
    else ReadSocket(row, collected);
    if (collected.size() > kMaxReply) throw ESmtpClient(408);
  }
  // The kept reply is cut to kReadMax bytes. A code other than the row's expected one throws the
  // row's error code. Example: EHLO answered with 500 throws 301.
  m_receive.assign(collected, 0, std::min(collected.size(), kReadMax));
  DebugText(m_receive);
  if (code != row.validReplyCode) throw ESmtpClient(row.errorCode);
}

// Credentials (secret) never reach the debugger output.
void CSmtpClient::Write(SmtpCommand command, std::string_view text, bool secret) {
  // Only the row's send time-out is used here.
  const SmtpCommandEntry& row = SmtpCommandRow(command);
  if (m_ssl) WriteSsl(row, text);
  else WriteSocket(row, text);
  if (!secret) DebugText(text);
}

void CSmtpClient::Exchange(SmtpCommand command, std::string_view text, bool secret) {
  Write(command, text, secret);
  // The reply is read with the same row, so its receive time-out and expected code apply.
  ReadReply(SmtpCommandRow(command));
}

// Resolves the name with either address family; port 0 means the mail service port. Sockets are
// non-blocking, so the connect and every later send and receive go through Wait with a time-out.
void CSmtpClient::Connect(const char* server, uint16_t port) {
  if (!server || !*server) throw ESmtpClient(105);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  const std::string service = std::to_string(port ? port : MailPort());
  // An empty server name and a failed resolution are both 105.
  if (getaddrinfo(server, service.c_str(), &hints, &addresses) != 0 || !addresses) throw ESmtpClient(105);
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(addresses, freeaddrinfo);

  int error = 106;
  // Each address in turn; the last failure is the one reported.
  for (addrinfo* a = addresses; a; a = a->ai_next) {
    m_socket = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (m_socket < 0) {
      error = 106;
      continue;
    }
    int flags = fcntl(m_socket, F_GETFL, 0);
    // Failure to make a socket non-blocking ends the whole attempt without trying further
    // addresses.
    if (flags < 0 || fcntl(m_socket, F_SETFL, flags | O_NONBLOCK) < 0) {
      CloseSocket();
      throw ESmtpClient(108);
    }
    // An immediate connect returns at once, leaving m_socket open.
    if (::connect(m_socket, a->ai_addr, a->ai_addrlen) == 0) return;
    if (errno != EINPROGRESS) {
      CloseSocket();
      error = 104;
      continue;
    }
    try {
      // A pending connect is done when the socket becomes writable, and SO_ERROR then tells
      // success from refusal. A time-out or stop (402) is reported as 403, so a slow connect
      // differs from a slow reply.
      short revents = Wait(POLLOUT, kConnectTimeout);
      int soError = 0;
      socklen_t length = sizeof soError;
      if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &soError, &length) == 0 && soError == 0 && (revents & POLLOUT))
        return;
      error = 109;
    } catch (const ESmtpClient& e) {
      error = e.GetErrorCode() == 402 ? 403 : e.GetErrorCode();
    }
    CloseSocket();
  }
  throw ESmtpClient(error);
}

void CSmtpClient::CloseSocket() {
  // Each handle is released only when present, so further calls do nothing more. The session flags
  // are reset together with the socket.
  if (m_ssl) {
    SSL_shutdown(m_ssl.get());  // one try at close_notify; the socket closes anyway
    m_ssl.reset();
  }
  if (m_socket >= 0) {
    ::close(m_socket);
    m_socket = -1;
  }
  m_connected = false;
  m_inData = false;
}

// Needs m_ctx from MakeTlsContext and a connected m_socket. The BIO carries the socket descriptor
// and is handed to the SSL object for both directions, so it is freed together with m_ssl.
void CSmtpClient::StartSsl() {
  m_ssl.reset(SSL_new(m_ctx.get()));
  SkyvaneLib::BioPtr bio(SocketBioMethod() ? BIO_new(SocketBioMethod()) : nullptr);
  if (!m_ssl || !bio) throw ESmtpClient(414);
  BIO_set_data(bio.get(), reinterpret_cast<void*>(intptr_t(m_socket)));
  BIO* both = bio.release();  // the connection owns it from here, for reading and writing
  SSL_set_bio(m_ssl.get(), both, both);
  SSL_set_mode(m_ssl.get(), SSL_MODE_AUTO_RETRY);
  // The server's certificate must name the server we were told to reach.
  if (IsIpLiteral(m_serverName)) {
    // An IP literal is matched against the certificate's IP addresses. A name is sent as SNI and
    // matched against the certificate's host names.
    if (!X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl.get()), m_serverName.c_str())) throw ESmtpClient(414);
  } else {
    if (!SSL_set_tlsext_host_name(m_ssl.get(), m_serverName.c_str()) ||
        !SSL_set1_host(m_ssl.get(), m_serverName.c_str()))
      throw ESmtpClient(414);
  }
  // Drives the handshake on the non-blocking socket. Each WANT_READ or WANT_WRITE waits up to
  // kConnectTimeout, and any other result is 414.
  for (;;) {
    ERR_clear_error();
    int result = SSL_connect(m_ssl.get());
    if (result == 1) break;
    int error = SSL_get_error(m_ssl.get(), result);
    if (error == SSL_ERROR_WANT_READ) Wait(POLLIN, kConnectTimeout);
    else if (error == SSL_ERROR_WANT_WRITE) Wait(POLLOUT, kConnectTimeout);
    else throw ESmtpClient(414);
  }
  // The verify result reads OK when the server sent no certificate at all, so a certificate is
  // also required.
  if (SSL_get_verify_result(m_ssl.get()) != X509_V_OK || !SSL_get0_peer_certificate(m_ssl.get()))
    throw ESmtpClient(414);
}

// The last byte is forced to NUL because gethostname may leave a truncated name unterminated, and
// an empty name is sent as "domain". The EHLO reply is kept in m_lastEhlo because later replies
// overwrite m_receive; the STARTTLS check and Authenticate read the offered extensions from it.
void CSmtpClient::SayHello() {
  char host[256] = {};
  if (gethostname(host, 255) != 0) throw ESmtpClient(107);
  host[254] = '\0';
  m_localHostName = host;
  std::string command = "EHLO " + (m_localHostName.empty() ? std::string("domain") : m_localHostName) + "\r\n";
  Exchange(SMTP_EHLO, command);
  m_lastEhlo = m_receive;
  m_connected = true;
}

// Text form of the connected server's address, used in the DIGEST-MD5 "smtp/<address>" URI. Both
// address families are handled; a failure is 208.
std::string CSmtpClient::PeerAddress() {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  char text[INET6_ADDRSTRLEN] = {};
  if (getpeername(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) throw ESmtpClient(208);
  const void* raw = address.ss_family == AF_INET6
                        ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr)
                        : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&address)->sin_addr);
  if (!inet_ntop(address.ss_family, raw, text, sizeof text)) throw ESmtpClient(208);
  return text;
}

// Login is skipped when the server offers no AUTH; otherwise a login and a password are required
// (204, 205). Methods are chosen in a fixed order: LOGIN, PLAIN, CRAM-MD5, DIGEST-MD5. A server
// offering none that can be used here gives 417.
void CSmtpClient::Authenticate() {
  const std::string& ehlo = m_lastEhlo;
  if (!SmtpReplyOffers(ehlo, "AUTH")) return;
  if (m_login.empty()) throw ESmtpClient(204);
  if (m_password.empty()) throw ESmtpClient(205);

  // LOGIN and PLAIN carry the password itself: only over TLS.
  const bool tls = m_ssl != nullptr;
  if (tls && SmtpReplyOffers(ehlo, "LOGIN")) {
    Exchange(SMTP_AUTH_LOGIN, "AUTH LOGIN\r\n");
    Exchange(SMTP_AUTH_USER, SkyvaneLib::base64Encode(m_login) + "\r\n", true);
    Exchange(SMTP_AUTH_PASSWORD, SkyvaneLib::base64Encode(m_password) + "\r\n", true);
  } else if (tls && SmtpReplyOffers(ehlo, "PLAIN")) {
    Exchange(SMTP_AUTH_PLAIN, "AUTH PLAIN\r\n");
    // PLAIN sends "\0login\0password" as one Base64 string, with an empty authorization identity.
    std::string message;
    message += '\0';
    message += m_login;
    message += '\0';
    message += m_password;
    Exchange(SMTP_AUTH_PASSWORD, SkyvaneLib::base64Encode(message) + "\r\n", true);
  } else if (SmtpReplyOffers(ehlo, "CRAM-MD5")) {
    Exchange(SMTP_AUTH_CRAM_MD5, "AUTH CRAM-MD5\r\n");
    // The challenge follows the "334 " prefix of the reply, so the first four characters are
    // dropped before decoding.
    std::string challenge = SkyvaneLib::base64Decode(m_receive.size() > 4 ? m_receive.substr(4) : std::string());
    Exchange(SMTP_AUTH_PASSWORD, SkyvaneLib::base64Encode(CramMd5Answer(m_login, m_password, challenge)) + "\r\n",
             true);
  } else if (SmtpReplyOffers(ehlo, "DIGEST-MD5")) {
    Exchange(SMTP_AUTH_DIGEST_MD5, "AUTH DIGEST-MD5\r\n");
    std::string challenge = SkyvaneLib::base64Decode(m_receive.size() > 4 ? m_receive.substr(4) : std::string());
    // A fresh random 16-byte client nonce, sent as 32 hexadecimal characters.
    unsigned char random[16];
    if (RAND_bytes(random, sizeof random) != 1) throw ESmtpClient(414);
    const std::string cnonce = HexLower(random, sizeof random);
    auto answer = DigestMd5Answer(m_login, m_password, challenge, cnonce, "smtp/" + PeerAddress());
    // A challenge that DigestMd5Answer cannot answer is 207.
    if (!answer) throw ESmtpClient(207);
    Exchange(SMTP_AUTH_DIGEST_MD5, SkyvaneLib::base64Encode(*answer) + "\r\n", true);
    // The server answers the response with another 334. This empty line replies to it, and the
    // final reply must be 235.
    Exchange(SMTP_AUTH_PASSWORD, "\r\n", true);
  } else {
    throw ESmtpClient(417);
  }
}

bool CSmtpClient::OpenSession(const char* server, uint16_t port) {
  // The copy is skipped when the caller passes m_serverName's own text, as SendMail does.
  if (server != m_serverName.c_str()) m_serverName = server ? server : "";
  if (m_socket >= 0) {  // a session still open is ended, not leaked
    try {
      CloseSession();
    } catch (const ESmtpClient&) {
    }
  }
  Connect(m_serverName.c_str(), port);
  try {
    // With SSL, the handshake comes before the greeting. With STARTTLS, the greeting and EHLO are
    // plain, then come STARTTLS, the handshake and a second EHLO whose offers replace the first.
    if (m_security == SECURITY_STARTTLS || m_security == SECURITY_SSL) {
      m_ctx = MakeTlsContext(m_caFile);
      if (m_security == SECURITY_SSL) StartSsl();
    }
    ReadReply(SmtpCommandRow(SMTP_GREETING));
    SayHello();
    if (m_security == SECURITY_STARTTLS) {
      // A server that does not offer STARTTLS is 416; the session never continues in plain text.
      if (!SmtpReplyOffers(m_lastEhlo, "STARTTLS")) throw ESmtpClient(416);
      Exchange(SMTP_STARTTLS, "STARTTLS\r\n");
      StartSsl();
      SayHello();
    }
    Authenticate();
  } catch (const ESmtpClient&) {
    // Any failure closes the session before the error is rethrown, so no half-open socket is left
    // behind.
    try {
      CloseSession();
    } catch (const ESmtpClient&) {
    }
    throw;
  }
  // The result is always true; failure is reported only by throwing.
  return true;
}

void CSmtpClient::CloseSession() {
  // Inside DATA a QUIT would only become message text: just drop the connection then.
  if (m_connected && !m_inData && m_socket >= 0) {
    try {
      Exchange(SMTP_QUIT, "QUIT\r\n");
    } catch (const ESmtpClient&) {
      CloseSocket();
      throw;
    }
  }
  CloseSocket();
}

// Opens a session with the stored server and port when no socket is open. Any failure after that
// ends the session and rethrows. On success the session stays open for further mail.
void CSmtpClient::SendMail() {
  if (m_socket < 0) OpenSession(m_serverName.c_str(), m_port);
  try {
    CheckMessage();
    // Attachments are checked before the envelope, so a missing or oversized file never cuts DATA short.
    uint64_t total = 0;
    // Each file is opened at its end so that tellg gives its size. A file that cannot be opened is
    // 404, and a total over 5120 KiB is 405. Example: two 3 MiB files make 6144 KiB and fail.
    for (const std::string& path : m_attachments) {
      std::ifstream file(path, std::ios::binary | std::ios::ate);
      const std::streamoff size = file ? std::streamoff(file.tellg()) : -1;
      if (size < 0) throw ESmtpClient(404);
      total += uint64_t(size);
      if (total / 1024 > 5120) throw ESmtpClient(405);
    }
    Exchange(SMTP_MAIL_FROM, "MAIL FROM:<" + m_senderMail + ">\r\n");
    // Bcc addresses get RCPT TO like the others. Each recipient must be accepted with 250, or the
    // send fails with 309.
    for (const Recipients* list : {&m_to, &m_cc, &m_bcc})
      for (const auto& recipient : *list) Exchange(SMTP_RCPT_TO, "RCPT TO:<" + recipient.second + ">\r\n");
    Exchange(SMTP_DATA, "DATA\r\n");
    // Set once DATA is accepted, so a failure while the body is sent drops the connection instead
    // of saying QUIT.
    m_inData = true;
    ComposeMessage([this](std::string_view piece) { Write(SMTP_DATA_BLOCK, piece); });
    // The line starts with CRLF so that the dot stands on a line of its own however the body
    // ended.
    Write(SMTP_DATA_END, "\r\n.\r\n");
    m_inData = false;  // the server answers the end of data, and QUIT after it
    // A 250 here means the server took the message; this reply may take up to 600 seconds.
    ReadReply(SmtpCommandRow(SMTP_DATA_END));
  } catch (const ESmtpClient&) {
    try {
      CloseSession();
    } catch (const ESmtpClient&) {
    }
    throw;
  }
}
