// The exchange against a scripted peer on 127.0.0.1: reply codes, the order of commands and what is never sent.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Base64.h"
#include "services/smtp/SmtpClient.h"
#include "services/smtp/SmtpText.h"
#include "services/smtp/support/SmtpTestSupport.h"

namespace {

using smtptest::kClose;
using smtptest::ScriptedSmtpServer;

// Canned peer replies. In kEhloPlain, "250-" lines continue the reply and the "250 " line ends it;
// it offers no AUTH.
const std::string kGreeting = "220 fake ESMTP\r\n";
const std::string kEhloPlain = "250-fake.test greets you\r\n250-SIZE 100000\r\n250 HELP\r\n";
const std::string kOk = "250 ok\r\n";
const std::string kBye = "221 bye\r\n";

// Written from the client's debug callback and read by the tests, so every access takes
// g_debugLock.
std::mutex g_debugLock;
std::string g_debug;  // everything the client copied to the debugger output

void CollectDebug(const char* text) {
  std::lock_guard<std::mutex> hold(g_debugLock);
  g_debug += text;
}

class SmtpExchange : public testing::Test {
 protected:
  // Clearing before each test keeps the leak checks on "secret" limited to this test's output.
  void SetUp() override {
    {
      std::lock_guard<std::mutex> hold(g_debugLock);
      g_debug.clear();
    }
    CSmtpClient::SetDebugOutput(CollectDebug);
  }
  // Unhooks the callback so clients outside this fixture no longer write into g_debug.
  void TearDown() override { CSmtpClient::SetDebugOutput(nullptr); }

  static std::string Debug() {
    std::lock_guard<std::mutex> hold(g_debugLock);
    return g_debug;
  }

  // Shared setup: the peer's port, a fixed clock, one sender and one recipient; the wait limit
  // keeps a stalled exchange from hanging the test.
  static void Prepare(CSmtpClient& client, const ScriptedSmtpServer& server) {
    client.SetServerName("127.0.0.1");
    client.SetPort(server.port());
    client.SetWaitLimit(10000);  // a broken exchange fails instead of waiting minutes
    client.SetLocalTimeSource(smtptest::FixedTime);
    client.SetSenderMail("studio@example.test");
    client.AppendRecipient("vendor@example.test", "Vendor");
  }

  // The lines the peer received, with the EHLO host name left out.
  static std::vector<std::string> Commands(ScriptedSmtpServer& server) {
    // rfind with start 0 is a prefix test; the EHLO host name depends on the machine, so it is
    // reduced to "EHLO".
    std::vector<std::string> lines = server.Lines();
    for (auto& line : lines)
      if (line.rfind("EHLO ", 0) == 0) line = "EHLO";
    return lines;
  }

  // Returns 0 on success or the ESmtpClient code; any other exception propagates.
  static int SendAndCatch(CSmtpClient& client) {
    try {
      client.SendMail();
    } catch (const ESmtpClient& e) {
      return e.GetErrorCode();
    }
    return 0;
  }
};

// A login is set but EHLO offers no AUTH, so no AUTH command may appear. The script answers in
// order: greeting, EHLO, MAIL FROM, three RCPT TO, 354 for DATA, 250 for the message and 221 for
// QUIT.
TEST_F(SmtpExchange, PlainMailWithoutAuthEvenWithALogin) {
  ScriptedSmtpServer server({kGreeting, kEhloPlain, kOk, kOk, kOk, kOk, "354 go ahead\r\n", "250 queued\r\n", kBye});
  std::string expected;
  {
    CSmtpClient client;
    Prepare(client, server);
    client.SetLogin("user");
    client.SetPassword("secret");
    client.AppendCCRecipient("copy@example.test");
    client.AppendBCCRecipient("blind@example.test", "Blind");
    client.SetSubject("Report");
    client.AppendBodyLine("Rapport de bug");
    client.AppendBodyLine(".");  // would end the data early unless doubled
    // The embedded newlines split this into three lines, each "." line is doubled, and the "QUIT"
    // and "RSET" lines travel as message text, not commands.
    client.AppendBodyLine("QUIT\n.\nRSET");
    client.ComposeMessage([&](std::string_view piece) { expected += piece; });
    ASSERT_EQ(SendAndCatch(client), 0);
    // The connection is still open after SendMail; QUIT only shows up in the peer's lines once the
    // client is destroyed at the end of this block.
    EXPECT_TRUE(client.IsConnected());
    EXPECT_FALSE(client.GetLocalHostName().empty());
  }
  EXPECT_EQ(Commands(server),
            (std::vector<std::string>{"EHLO", "MAIL FROM:<studio@example.test>", "RCPT TO:<vendor@example.test>",
                                      "RCPT TO:<copy@example.test>", "RCPT TO:<blind@example.test>", "DATA", "QUIT"}));
  const std::string message = server.Message();
  // The peer receives exactly the composed text plus one CRLF, so SendMail sends the bytes that
  // ComposeMessage yields.
  EXPECT_EQ(message, expected + "\r\n");
  EXPECT_NE(message.find("Rapport de bug\r\n..\r\nQUIT\r\n..\r\nRSET\r\n"), std::string::npos);
  // The Bcc address gets an RCPT TO but never appears in the message text.
  EXPECT_EQ(message.find("blind@"), std::string::npos);  // Bcc stays in the envelope
  EXPECT_TRUE(server.PeerClosed());
}

// Each case gives the peer's script, an optional setup, the expected error code and the exact
// commands the peer must see. In the 2500 case, the expected commands show the reply is read on to
// "250 last" before MAIL FROM is sent. After a refused command the client still sends QUIT, except
// when the peer has closed.
TEST_F(SmtpExchange, ReplyCodes) {
  const std::string ehloLoginPlain = "250-fake.test\r\n250-AUTH LOGIN PLAIN\r\n250 HELP\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> script;
    std::function<void(CSmtpClient&)> setup;
    int code;
    std::vector<std::string> commands;
  };
  const std::vector<Case> cases = {
      {"greeting other than 220", {"554 go away\r\n"}, nullptr, 402, {}},
      {"closed before greeting", {kClose}, nullptr, 400, {}},
      {"EHLO refused", {kGreeting, "500 what\r\n"}, nullptr, 301, {"EHLO"}},
      {"continuation lines and a 2500 line",
       {kGreeting, "250-first\r\n2500 odd\r\n250 last\r\n", kOk, kOk, "354 go\r\n", kOk, kBye},
       nullptr,
       0,
       {"EHLO", "MAIL FROM:<studio@example.test>", "RCPT TO:<vendor@example.test>", "DATA", "QUIT"}},
      {"MAIL FROM refused",
       {kGreeting, kEhloPlain, "553 no\r\n", kBye},
       nullptr,
       300,
       {"EHLO", "MAIL FROM:<studio@example.test>", "QUIT"}},
      {"RCPT TO refused",
       {kGreeting, kEhloPlain, kOk, "550 no such user\r\n", kBye},
       nullptr,
       309,
       {"EHLO", "MAIL FROM:<studio@example.test>", "RCPT TO:<vendor@example.test>", "QUIT"}},
      {"DATA refused",
       {kGreeting, kEhloPlain, kOk, kOk, "451 later\r\n", kBye},
       nullptr,
       307,
       {"EHLO", "MAIL FROM:<studio@example.test>", "RCPT TO:<vendor@example.test>", "DATA", "QUIT"}},
      {"message refused",
       {kGreeting, kEhloPlain, kOk, kOk, "354 go\r\n", "554 spam\r\n", kBye},
       nullptr,
       310,
       {"EHLO", "MAIL FROM:<studio@example.test>", "RCPT TO:<vendor@example.test>", "DATA", "QUIT"}},
      {"closed after MAIL FROM",
       {kGreeting, kEhloPlain, kClose},
       nullptr,
       400,
       {"EHLO", "MAIL FROM:<studio@example.test>"}},
      {"AUTH without login", {kGreeting, ehloLoginPlain, kBye}, nullptr, 204, {"EHLO", "QUIT"}},
      {"AUTH without password",
       {kGreeting, ehloLoginPlain, kBye},
       [](CSmtpClient& c) { c.SetLogin("user"); },
       205,
       {"EHLO", "QUIT"}},
      // LOGIN and PLAIN would show the password to anyone on the path: refused without TLS.
      {"only clear-text logins without TLS",
       {kGreeting, ehloLoginPlain, kBye},
       [](CSmtpClient& c) { c.SetLogin("user"), c.SetPassword("secret"); },
       417,
       {"EHLO", "QUIT"}},
      {"no known login",
       {kGreeting, "250-fake.test\r\n250 AUTH=XOAUTH2 GSSAPI\r\n", kBye},
       [](CSmtpClient& c) { c.SetLogin("user"), c.SetPassword("secret"); },
       417,
       {"EHLO", "QUIT"}},
      {"STARTTLS asked, not offered",
       {kGreeting, ehloLoginPlain, kBye},
       [](CSmtpClient& c) { c.SetLogin("user"), c.SetPassword("secret"), c.SetSecurity(SECURITY_STARTTLS); },
       416,
       {"EHLO", "QUIT"}},
      {"STARTTLS refused",
       {kGreeting, "250-fake.test\r\n250 STARTTLS\r\n", "454 not now\r\n", kBye},
       [](CSmtpClient& c) { c.SetSecurity(SECURITY_STARTTLS); },
       413,
       {"EHLO", "STARTTLS", "QUIT"}},
      {"no sender", {kGreeting, kEhloPlain, kBye}, [](CSmtpClient& c) { c.SetSenderMail(""); }, 201, {"EHLO", "QUIT"}},
      {"missing attachment before the envelope",
       {kGreeting, kEhloPlain, kBye},
       [](CSmtpClient& c) { c.AppendAttachment("/nonexistent/smtp-test/none.zip"); },
       404,
       {"EHLO", "QUIT"}},
  };
  // The client lives in an inner scope so its destructor has finished the session before the
  // peer's lines are checked.
  for (const auto& c : cases) {
    ScriptedSmtpServer server(c.script);
    {
      CSmtpClient client;
      Prepare(client, server);
      if (c.setup) c.setup(client);
      EXPECT_EQ(SendAndCatch(client), c.code) << c.what;
    }
    EXPECT_EQ(Commands(server), c.commands) << c.what;
    EXPECT_TRUE(server.PeerClosed()) << c.what;
    // g_debug is only cleared in SetUp, so this check covers the output of every earlier case too.
    EXPECT_EQ(Debug().find("secret"), std::string::npos) << c.what;
  }
}

// The script sends nothing, so the greeting never comes; with a wait limit of 50 the code is 402,
// the same as a wrong greeting, and the client ends disconnected.
TEST_F(SmtpExchange, SilentServerTimesOut) {
  ScriptedSmtpServer server({""});
  CSmtpClient client;
  Prepare(client, server);
  client.SetWaitLimit(50);
  EXPECT_EQ(SendAndCatch(client), 402);
  EXPECT_FALSE(client.IsConnected());
}

// The script answers QUIT with 500: CloseSession throws 308 yet still drops the connection.
TEST_F(SmtpExchange, QuitRefusedOnClose) {
  ScriptedSmtpServer server({kGreeting, kEhloPlain, "500 no\r\n"});
  CSmtpClient client;
  Prepare(client, server);
  ASSERT_TRUE(client.OpenSession("127.0.0.1", server.port()));
  try {
    client.CloseSession();
    ADD_FAILURE() << "QUIT refused must throw";
  } catch (const ESmtpClient& e) {
    EXPECT_EQ(e.GetErrorCode(), 308);
  }
  EXPECT_FALSE(client.IsConnected());
  EXPECT_TRUE(server.PeerClosed());
}

// CRAM-MD5 is chosen over LOGIN and PLAIN on a connection without TLS. The AUTH command may be
// logged, but the answer line must never reach the debug output.
TEST_F(SmtpExchange, CramMd5OverPlainConnection) {
  // RFC 2195's example: LOGIN and PLAIN are offered first but passed over without TLS.
  ScriptedSmtpServer server({kGreeting, "250-fake.test\r\n250 AUTH LOGIN PLAIN CRAM-MD5\r\n",
                             "334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n", "235 welcome\r\n",
                             kBye});
  {
    CSmtpClient client;
    Prepare(client, server);
    client.SetLogin("tim");
    client.SetPassword("tanstaaftanstaaf");
    ASSERT_TRUE(client.OpenSession("127.0.0.1", server.port()));
  }
  EXPECT_EQ(Commands(server), (std::vector<std::string>{"EHLO", "AUTH CRAM-MD5",
                                                        "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw", "QUIT"}));
  const std::string debug = Debug();
  EXPECT_NE(debug.find("AUTH CRAM-MD5"), std::string::npos);
  EXPECT_EQ(debug.find("dGltIGI5MTNh"), std::string::npos);  // the answer is a credential
}

TEST_F(SmtpExchange, DigestMd5OverPlainConnection) {
  const std::string challenge = "realm=\"fake.test\",nonce=\"OA6MG9tEQGm2hh\",qop=\"auth\",charset=utf-8";
  std::vector<std::string> cnonces;
  for (int run = 0; run < 2; ++run) {
    ScriptedSmtpServer server({kGreeting, "250-fake.test\r\n250 AUTH DIGEST-MD5\r\n",
                               "334 " + SkyvaneLib::base64Encode(challenge) + "\r\n",
                               "334 " + SkyvaneLib::base64Encode("rspauth=ignored") + "\r\n", "235 welcome\r\n", kBye});
    {
      CSmtpClient client;
      Prepare(client, server);
      client.SetLogin("chris");
      client.SetPassword("secret");
      ASSERT_TRUE(client.OpenSession("127.0.0.1", server.port()));
    }
    const auto lines = Commands(server);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "AUTH DIGEST-MD5");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "QUIT");
    const std::string answer = SkyvaneLib::base64Decode(lines[2]);
    const std::string key = ",cnonce=\"";
    const size_t at = answer.find(key);
    ASSERT_NE(at, std::string::npos) << answer;
    // Takes the text from just after ,cnonce=" up to the next quote.
    const std::string cnonce = answer.substr(at + key.size(), answer.find('"', at + key.size()) - at - key.size());
    EXPECT_EQ(cnonce.size(), 32u);  // random bytes, not the clock
    cnonces.push_back(cnonce);
    EXPECT_EQ(answer, DigestMd5Answer("chris", "secret", challenge, cnonce, "smtp/127.0.0.1").value_or(""));
  }
  EXPECT_NE(cnonces[0], cnonces[1]);
}

// A loopback port that was just free: nothing listens there.
uint16_t UnusedPort() {
  // Binds to port 0 so the system picks a free port, reads it back, then closes the socket so
  // nothing listens there.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// An empty server name must fail with 105; a closed loopback port may give 104 or 109, depending
// on when the refusal is seen. Without a closed port the default port 25 is used.
TEST_F(SmtpExchange, UnresolvableAndRefusedServers) {
  struct Case {
    const char* server;
    bool closedPort;
    std::vector<int> codes;  // any of these
  };
  const Case cases[] = {
      {"", false, {105}}, {"127.0.0.1", true, {104, 109}},  // connection refused, at once or once the connect completes
  };
  for (const auto& c : cases) {
    uint16_t port = 0;
    if (c.closedPort) port = UnusedPort();
    CSmtpClient client;
    client.SetWaitLimit(5000);
    int code = 0;
    try {
      client.OpenSession(c.server, port ? port : 25);
    } catch (const ESmtpClient& e) {
      code = e.GetErrorCode();
    }
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), code), c.codes.end()) << c.server << " " << code;
  }
}

}  // namespace
