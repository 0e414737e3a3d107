// The mail client against a real SMTP server (aiosmtpd) on 127.0.0.1, over implicit TLS and STARTTLS, with a
// test certificate authority made at test time. The server parses what it receives with Python's email package.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Base64.h"
#include "services/smtp/SmtpClient.h"
#include "services/smtp/support/SmtpPeerProcess.h"
#include "services/smtp/support/SmtpTestSupport.h"
#include "support/Programs.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

using smtptest::kPassword;
using smtptest::kUser;
using smtptest::SmtpPeer;
using smtptest::TestPki;

// Held by both CollectDebug and TakeDebug, so an append and the take-and-clear never interleave.
std::mutex g_debugLock;
std::string g_debug;  // what the client copied to the debugger output

// Registered as the client's debug output in SetUp; it appends each chunk so a test can search the
// whole exchange afterwards.
void CollectDebug(const char* text) {
  std::lock_guard<std::mutex> hold(g_debugLock);
  g_debug += text;
}

// The same seed always gives the same bytes, so a failing attachment comparison repeats exactly;
// char() keeps the low-order byte of each draw.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = char(generator());
  return bytes;
}

// The certificates are made once in SetUpTestSuite and shared by every test. Each test registers
// the debug collector in SetUp and removes it in TearDown, so no client writes into g_debug
// between tests.
class SmtpPeerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_pki = std::make_unique<TestPki>(); }
  static void TearDownTestSuite() { s_pki.reset(); }

  void SetUp() override {
    // Stops every test at once when the suite could not make its certificates, rather than letting
    // each fail later on a TLS error.
    ASSERT_TRUE(s_pki && s_pki->ok) << "test certificates could not be made";
    CSmtpClient::SetDebugOutput(CollectDebug);
  }
  void TearDown() override { CSmtpClient::SetDebugOutput(nullptr); }

  // Returns the collected text and leaves it empty, so each loop case of EachLoginMechanism
  // searches only its own session.
  static std::string TakeDebug() {
    std::lock_guard<std::mutex> hold(g_debugLock);
    return std::exchange(g_debug, std::string());
  }

  // Settings shared by all tests: the loopback server at the peer's port, the test authority's
  // ca.pem, and the kUser and kPassword credentials the peer accepts. One recipient and one body
  // line are added. Tests change these afterwards; RefusedSessions, for instance, replaces the CA
  // file and the password.
  static void Prepare(CSmtpClient& client, uint16_t port, SmtpSecurity security) {
    client.SetServerName("127.0.0.1");
    client.SetPort(port);
    client.SetSecurity(security);
    client.SetCAFile(s_pki->Path("ca.pem").c_str());
    client.SetWaitLimit(30000);
    client.SetLogin(kUser);
    client.SetPassword(kPassword);
    client.SetSenderMail("studio@example.test");
    client.AppendRecipient("vendor@example.test", "Vendor");
    client.AppendBodyLine("Rapport de bug");
  }

  // Turns a thrown ESmtpClient into its error code and returns 0 on success, so cases compare one
  // int. Exceptions of other types propagate and fail the test.
  static int Send(CSmtpClient& client) {
    try {
      client.SendMail();
    } catch (const ESmtpClient& e) {
      return e.GetErrorCode();
    }
    return 0;
  }

  static std::unique_ptr<TestPki> s_pki;
};

std::unique_ptr<TestPki> SmtpPeerTest::s_pki;

// One session uses every header setter, recipients in To, Cc and Bcc, and three attachments. The
// peer writes auth.txt, report.txt, body.txt and one att-<name> file per attachment into out.
TEST_F(SmtpPeerTest, FullMessageOverImplicitTls) {
  TempDir out, files;
  SmtpPeer peer(*s_pki, "smtps", "server", out.path(), {});
  ASSERT_NE(peer.port(), 0);
  // The sizes leave remainders 1, 0 and 2 when divided by 3, so each base64 padding form is sent.
  const std::map<std::string, std::string> attachments = {
      {"hundred.bin", RandomBytes(100, 1)},
      {"hundred-eight.bin", RandomBytes(108, 2)},
      {"RapportCrash.zip", RandomBytes(70001, 3)},
  };
  {
    CSmtpClient client;
    Prepare(client, peer.port(), SECURITY_SSL);
    client.SetSenderName("Tessaly Studio");
    client.SetReplyTo("support@example.test");
    client.SetSubject("Rapport de crash");
    client.SetXMailer("Mailer Tessaly");
    client.SetPriority(2);
    client.AppendRecipient("second@example.test", "Second");
    client.AppendCCRecipient("copy@example.test");
    client.AppendBCCRecipient("blind@example.test", "Blind");
    // An empty line, a lone dot and a dot-led line test dot stuffing; the embedded "\n" splits
    // into two lines. The body check below shows they arrive unstuffed, with CR LF.
    client.AppendBodyLine("");
    client.AppendBodyLine(".");
    client.AppendBodyLine(".hidden\nlast line");
    for (const auto& [name, bytes] : attachments) client.AppendAttachment(files.Write(name, bytes).c_str());
    ASSERT_EQ(Send(client), 0);
  }
  // LOGIN is what the client picks when the peer offers every mechanism; compare the first case of
  // EachLoginMechanism.
  EXPECT_EQ(ReadFile(out.path() + "/auth.txt"), "LOGIN ok\n");

  std::vector<std::string> rcpts, parts;
  std::map<std::string, std::string> headers;
  std::istringstream report(ReadFile(out.path() + "/report.txt"));
  // Each report line is tab-separated: the kind, then a, then the rest of the line as b. Headers
  // are keyed by name, so a later duplicate overwrites an earlier one.
  for (std::string line; std::getline(report, line);) {
    std::istringstream fields(line);
    std::string kind, a, b;
    std::getline(fields, kind, '\t');
    std::getline(fields, a, '\t');
    std::getline(fields, b);
    if (kind == "rcpt") rcpts.push_back(a);
    if (kind == "header") headers[a] = b;
    if (kind == "part") parts.push_back(a + " " + b);
    if (kind == "mail_from") {
      EXPECT_EQ(a, "studio@example.test");
    }
  }
  // Envelope order is To in append order, then Cc, then Bcc. Bcc is in the envelope but absent
  // from the headers, as the Bcc count check confirms.
  EXPECT_EQ(rcpts, (std::vector<std::string>{"vendor@example.test", "second@example.test", "copy@example.test",
                                             "blind@example.test"}));
  EXPECT_EQ(headers["From"], "Tessaly Studio <studio@example.test>");
  // A name is followed directly by <address>, with commas and no spaces; a Cc entry without a name
  // becomes a bare <address>.
  EXPECT_EQ(headers["To"], "Vendor<vendor@example.test>,Second<second@example.test>");
  EXPECT_EQ(headers["Cc"], "<copy@example.test>");
  EXPECT_EQ(headers.count("Bcc"), 0u);
  EXPECT_EQ(headers["Subject"], "Rapport de crash");
  EXPECT_EQ(headers["Reply-To"], "support@example.test");
  EXPECT_EQ(headers["X-Mailer"], "Mailer Tessaly");
  EXPECT_EQ(headers["X-Priority"], "2 (High)");
  // The text body is the first part, followed by the three attachments.
  EXPECT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].rfind("text/plain", 0), 0u);

  std::string body = ReadFile(out.path() + "/body.txt");
  // Compares up to and including "last line" (the 9 added characters), ignoring whatever follows
  // the body text.
  EXPECT_EQ(body.substr(0, body.find("last line") + 9), "Rapport de bug\r\n\r\n.\r\n.hidden\r\nlast line");
  for (const auto& [name, bytes] : attachments) EXPECT_TRUE(ReadFile(out.path() + "/att-" + name) == bytes) << name;
}

// Each case removes mechanisms from the peer's offer with --exclude. Together they show the order
// the client prefers: LOGIN, then PLAIN, then CRAM-MD5, then DIGEST-MD5.
TEST_F(SmtpPeerTest, EachLoginMechanism) {
  struct Case {
    const char* mode;
    std::vector<std::string> exclude;
    SmtpSecurity security;
    const char* auth;
  };
  const Case cases[] = {
      {"starttls", {}, SECURITY_STARTTLS, "LOGIN ok\n"},
      {"starttls", {"LOGIN"}, SECURITY_STARTTLS, "PLAIN ok\n"},
      {"starttls", {"LOGIN", "PLAIN"}, SECURITY_STARTTLS, "CRAM-MD5 ok\n"},
      {"smtps", {"LOGIN", "PLAIN", "CRAM-MD5"}, SECURITY_SSL, "DIGEST-MD5 ok\n"},
  };
  for (const auto& c : cases) {
    TempDir out;
    SmtpPeer peer(*s_pki, c.mode, "server", out.path(), c.exclude);
    ASSERT_NE(peer.port(), 0);
    {
      CSmtpClient client;
      Prepare(client, peer.port(), c.security);
      EXPECT_EQ(Send(client), 0) << c.auth;
    }
    EXPECT_EQ(ReadFile(out.path() + "/auth.txt"), c.auth);
    EXPECT_NE(ReadFile(out.path() + "/report.txt").find("mail_from\tstudio@example.test"), std::string::npos) << c.auth;
    // The exchange is copied to the debugger output, the credentials never.
    const std::string debug = TakeDebug();
    EXPECT_NE(debug.find("MAIL FROM:<studio@example.test>"), std::string::npos);
    // The PLAIN credential is NUL, user, NUL, password. Its base64 form, the base64 of the user
    // and of the password, and the raw password must all be absent from the debug text.
    std::string plain = std::string(1, '\0') + kUser + '\0' + kPassword;
    for (const std::string& secret : {std::string(kPassword), SkyvaneLib::base64Encode(kPassword),
                                      SkyvaneLib::base64Encode(kUser), SkyvaneLib::base64Encode(plain)})
      EXPECT_EQ(debug.find(secret), std::string::npos) << c.auth << " shows " << secret;
  }
}

// No refused session may leave a report.txt. auth.txt stays empty whenever the session failed
// before any login reached the server.
TEST_F(SmtpPeerTest, RefusedSessions) {
  struct Case {
    const char* what;
    const char* mode;
    const char* cert;
    SmtpSecurity security;
    const char* caFile;
    const char* password;
    int code;
    const char* auth;  // what the server saw of the login
  };
  const Case cases[] = {
      {"wrong password", "smtps", "server", SECURITY_SSL, "ca.pem", "wrong", 406, "LOGIN bad\n"},
      {"untrusted authority", "smtps", "server", SECURITY_SSL, "otherca.pem", kPassword, 414, ""},
      {"certificate for another host", "smtps", "wronghost", SECURITY_SSL, "ca.pem", kPassword, 414, ""},
      {"untrusted authority after STARTTLS", "starttls", "server", SECURITY_STARTTLS, "otherca.pem", kPassword, 414,
       ""},
      // Without TLS only CRAM-MD5 may go, and this server wants STARTTLS first.
      {"no TLS asked", "starttls", "server", SECURITY_NONE, "ca.pem", kPassword, 304, ""},
  };
  for (const auto& c : cases) {
    TempDir out;
    SmtpPeer peer(*s_pki, c.mode, c.cert, out.path(), {});
    ASSERT_NE(peer.port(), 0);
    {
      CSmtpClient client;
      Prepare(client, peer.port(), c.security);
      // These replace what Prepare set, for this case only.
      client.SetCAFile(s_pki->Path(c.caFile).c_str());
      client.SetPassword(c.password);
      EXPECT_EQ(Send(client), c.code) << c.what;
    }
    EXPECT_EQ(ReadFile(out.path() + "/auth.txt"), c.auth) << c.what;
    EXPECT_FALSE(std::filesystem::exists(out.path() + "/report.txt")) << c.what;
  }
}

// Each session verifies with the settings of its own moment: an authority corrected after a refused mail is used.
TEST_F(SmtpPeerTest, AuthorityChangedBetweenMailsIsUsed) {
  TempDir out;
  SmtpPeer peer(*s_pki, "smtps", "server", out.path(), {});
  ASSERT_NE(peer.port(), 0);
  CSmtpClient client;
  Prepare(client, peer.port(), SECURITY_SSL);
  client.SetCAFile(s_pki->Path("otherca.pem").c_str());
  // The same client and the same peer are used for both sends; only the CA file changes between
  // them.
  EXPECT_EQ(Send(client), 414);
  client.SetCAFile(s_pki->Path("ca.pem").c_str());
  EXPECT_EQ(Send(client), 0);
  EXPECT_TRUE(std::filesystem::exists(out.path() + "/report.txt"));
}

}  // namespace
