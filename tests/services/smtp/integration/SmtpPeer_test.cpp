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
#include "services/smtp/support/SmtpTestSupport.h"
#include "support/Programs.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

const char* const kUser = "crash-reporter";
const char* const kPassword = "s3cret-pass";

int Run(std::vector<std::string> args) { return testsupport::RunProgram(std::move(args), testsupport::Output::Quiet); }

// A certificate authority and server certificates signed by it, in one folder.
class TestPki {
 public:
  TestPki() {
    const std::string d = dir.path();
    ok = MakeCa("ca") && MakeCa("otherca") && MakeServer("server", "ca", "IP:127.0.0.1") &&
         MakeServer("wronghost", "ca", "DNS:other.test");
  }
  std::string Path(const std::string& name) const { return dir.path() + "/" + name; }
  bool ok = false;

 private:
  bool MakeCa(const std::string& name) {
    return Run({"openssl",
                "req",
                "-x509",
                "-newkey",
                "ec",
                "-pkeyopt",
                "ec_paramgen_curve:P-256",
                "-nodes",
                "-keyout",
                Path(name + ".key"),
                "-out",
                Path(name + ".pem"),
                "-days",
                "2",
                "-subj",
                "/CN=Tessaly Test " + name,
                "-addext",
                "basicConstraints=critical,CA:TRUE",
                "-addext",
                "keyUsage=critical,keyCertSign,cRLSign"}) == 0;
  }
  bool MakeServer(const std::string& name, const std::string& ca, const std::string& altName) {
    std::ofstream(Path(name + ".ext")) << "subjectAltName=" << altName
                                       << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    return Run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                Path(name + ".key"), "-out", Path(name + ".csr"), "-subj", "/CN=" + name}) == 0 &&
           Run({"openssl", "x509", "-req", "-in", Path(name + ".csr"), "-CA", Path(ca + ".pem"), "-CAkey",
                Path(ca + ".key"), "-CAcreateserial", "-out", Path(name + ".pem"), "-days", "2", "-extfile",
                Path(name + ".ext")}) == 0;
  }
  TempDir dir;
};

// The Python peer: started here, stopped by closing its input.
class SmtpPeer {
 public:
  SmtpPeer(const TestPki& pki, const std::string& mode, const std::string& cert, const std::string& outDir,
           const std::vector<std::string>& exclude) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]), ::close(in[1]);
      return;
    }
    std::vector<std::string> args = {"/usr/bin/python3",
                                     SMTP_PEER_SCRIPT,
                                     "--mode",
                                     mode,
                                     "--cert",
                                     pki.Path(cert + ".pem"),
                                     "--key",
                                     pki.Path(cert + ".key"),
                                     "--out",
                                     outDir,
                                     "--user",
                                     kUser,
                                     "--password",
                                     kPassword};
    for (const auto& m : exclude) args.insert(args.end(), {"--exclude", m});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_input = in[1];
    // "PORT <n>" once it listens.
    std::string text;
    for (int round = 0; m_pid > 0 && round < 300 && text.find('\n') == std::string::npos; ++round) {
      pollfd pfd{out[0], POLLIN, 0};
      if (::poll(&pfd, 1, 100) <= 0) continue;
      char buffer[256];
      ssize_t got = ::read(out[0], buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, size_t(got));
    }
    ::close(out[0]);
    if (text.rfind("PORT ", 0) == 0) m_port = uint16_t(std::stoi(text.substr(5)));
  }

  ~SmtpPeer() {
    if (m_input >= 0) ::close(m_input);
    if (m_pid <= 0) return;
    for (int round = 0; round < 200; ++round) {
      if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, 50);
    }
    ::kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }

  uint16_t port() const { return m_port; }

 private:
  pid_t m_pid = -1;
  int m_input = -1;
  uint16_t m_port = 0;
};

std::mutex g_debugLock;
std::string g_debug;  // what the client copied to the debugger output

void CollectDebug(const char* text) {
  std::lock_guard<std::mutex> hold(g_debugLock);
  g_debug += text;
}

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = char(generator());
  return bytes;
}

class SmtpPeerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_pki = std::make_unique<TestPki>(); }
  static void TearDownTestSuite() { s_pki.reset(); }

  void SetUp() override {
    ASSERT_TRUE(s_pki && s_pki->ok) << "test certificates could not be made";
    CSmtpClient::SetDebugOutput(CollectDebug);
  }
  void TearDown() override { CSmtpClient::SetDebugOutput(nullptr); }

  static std::string TakeDebug() {
    std::lock_guard<std::mutex> hold(g_debugLock);
    return std::exchange(g_debug, std::string());
  }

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

TEST_F(SmtpPeerTest, FullMessageOverImplicitTls) {
  TempDir out, files;
  SmtpPeer peer(*s_pki, "smtps", "server", out.path(), {});
  ASSERT_NE(peer.port(), 0);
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
    client.AppendBodyLine("");
    client.AppendBodyLine(".");
    client.AppendBodyLine(".hidden\nlast line");
    for (const auto& [name, bytes] : attachments) client.AppendAttachment(files.Write(name, bytes).c_str());
    ASSERT_EQ(Send(client), 0);
  }
  EXPECT_EQ(ReadFile(out.path() + "/auth.txt"), "LOGIN ok\n");

  std::vector<std::string> rcpts, parts;
  std::map<std::string, std::string> headers;
  std::istringstream report(ReadFile(out.path() + "/report.txt"));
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
  EXPECT_EQ(rcpts, (std::vector<std::string>{"vendor@example.test", "second@example.test", "copy@example.test",
                                             "blind@example.test"}));
  EXPECT_EQ(headers["From"], "Tessaly Studio <studio@example.test>");
  EXPECT_EQ(headers["To"], "Vendor<vendor@example.test>,Second<second@example.test>");
  EXPECT_EQ(headers["Cc"], "<copy@example.test>");
  EXPECT_EQ(headers.count("Bcc"), 0u);
  EXPECT_EQ(headers["Subject"], "Rapport de crash");
  EXPECT_EQ(headers["Reply-To"], "support@example.test");
  EXPECT_EQ(headers["X-Mailer"], "Mailer Tessaly");
  EXPECT_EQ(headers["X-Priority"], "2 (High)");
  EXPECT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].rfind("text/plain", 0), 0u);

  std::string body = ReadFile(out.path() + "/body.txt");
  EXPECT_EQ(body.substr(0, body.find("last line") + 9), "Rapport de bug\r\n\r\n.\r\n.hidden\r\nlast line");
  for (const auto& [name, bytes] : attachments) EXPECT_TRUE(ReadFile(out.path() + "/att-" + name) == bytes) << name;
}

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
    std::string plain = std::string(1, '\0') + kUser + '\0' + kPassword;
    for (const std::string& secret : {std::string(kPassword), SkyvaneLib::base64Encode(kPassword),
                                      SkyvaneLib::base64Encode(kUser), SkyvaneLib::base64Encode(plain)})
      EXPECT_EQ(debug.find(secret), std::string::npos) << c.auth << " shows " << secret;
  }
}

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
      client.SetCAFile(s_pki->Path(c.caFile).c_str());
      client.SetPassword(c.password);
      EXPECT_EQ(Send(client), c.code) << c.what;
    }
    EXPECT_EQ(ReadFile(out.path() + "/auth.txt"), c.auth) << c.what;
    EXPECT_FALSE(std::filesystem::exists(out.path() + "/report.txt")) << c.what;
  }
}

}  // namespace
