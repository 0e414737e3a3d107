// The report mail against a real SMTP server (aiosmtpd) on 127.0.0.1 over implicit TLS, with the relay, account
// and recipient read from a private deployment.ini: the zip arrives byte for byte, the body says what the crash
// log says (or "Unknown email"), and a relay that is down makes the send fail. And the report window's "Envoyer"
// against a relay that accepts and never greets.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plat/debughelp.h"
#include "plat/kernel.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "services/crash/CrashHandler.h"
#include "services/crash/CrashMail.h"
#include "services/crash/ExceptionFrameWnd.h"
#include "services/smtp/support/SmtpPeerProcess.h"
#include "support/Headless.h"
#include "support/TempDir.h"
#include "ui/core/UIControl.h"

using smtptest::SmtpPeer;
using smtptest::TestPki;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// A port on 127.0.0.1 where nothing listens.
uint16_t ClosedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

class CrashMailTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_pki = std::make_unique<TestPki>(); }
  static void TearDownTestSuite() { s_pki.reset(); }
  void SetUp() override {
    ASSERT_TRUE(s_pki && s_pki->ok) << "test certificates could not be made";
    SetReportFolder(report.path().c_str());
    for (const char* name : {"trace.log", "module.mdl", "process.proc", "dump.dmp"})
      report.Write(name, std::string("bytes of ") + name + std::string(3000, '\x01'));
  }
  void TearDown() override {
    SetDeploymentPath(nullptr);
    SetReportFolder("");
  }
  void Deploy(uint16_t port) {
    const std::string ini = "[CrashMail]\nRelay=127.0.0.1\nPort=" + std::to_string(port) +
                            "\nSecurity=TLS\nLogin=" + smtptest::kUser + "\nPassword=" + smtptest::kPassword +
                            "\nSender=studio@example.test\nRecipient=vendor@example.test\nCAFile=" +
                            s_pki->Path("ca.pem") + "\n";
    SetDeploymentPath(settings.Write("deployment.ini", ini, 0600).c_str());
  }
  std::string Zip() {
    const std::string zip = report.File("RapportCrash.zip");
    EXPECT_TRUE(ZipReport(zip.c_str()));
    return zip;
  }

  static std::unique_ptr<TestPki> s_pki;
  TempDir report, settings, received;
};

std::unique_ptr<TestPki> CrashMailTest::s_pki;

TEST_F(CrashMailTest, TheReportArrivesOverImplicitTlsWithTheZipByteForByte) {
  SmtpPeer peer(*s_pki, "smtps", "server", received.path(), {});
  ASSERT_NE(peer.port(), 0);
  Deploy(peer.port());
  report.Write("crash.log", "Exception code: C0000005 ACCESS_VIOLATION\r\n");
  const std::string zip = Zip();
  char* body = ReadReportFile("crash.log");
  ASSERT_TRUE(SendCrashMail(zip.c_str(), body));
  free(body);

  EXPECT_EQ(ReadFile(received.path() + "/att-RapportCrash.zip"), ReadFile(zip));
  const std::string text = ReadFile(received.path() + "/body.txt");
  EXPECT_EQ(text.rfind("Rapport de bug\r\n\r\nException code: C0000005 ACCESS_VIOLATION", 0), 0u) << text;
  const std::string headers = ReadFile(received.path() + "/report.txt");
  EXPECT_NE(headers.find("mail_from\tstudio@example.test\n"), std::string::npos) << headers;
  EXPECT_NE(headers.find("rcpt\tvendor@example.test\n"), std::string::npos);
  EXPECT_NE(headers.find("header\tSubject\tTessaly\n"), std::string::npos);
  EXPECT_NE(headers.find("header\tX-Mailer\tMailer Tessaly\n"), std::string::npos);
  EXPECT_NE(headers.find("webmaster"), std::string::npos);
  EXPECT_EQ(ReadFile(received.path() + "/auth.txt").find("bad"), std::string::npos);
}

TEST_F(CrashMailTest, AnEmptyCrashLogSendsUnknownEmail) {
  SmtpPeer peer(*s_pki, "smtps", "server", received.path(), {});
  ASSERT_NE(peer.port(), 0);
  Deploy(peer.port());
  const std::string zip = Zip();
  char* body = ReadReportFile("crash.log");  // no crash log: null
  ASSERT_TRUE(SendCrashMail(zip.c_str(), body));
  EXPECT_EQ(ReadFile(received.path() + "/body.txt").rfind("Rapport de bug\r\n\r\nUnknown email", 0), 0u);
}

TEST_F(CrashMailTest, ARelayThatIsDownFailsTheSend) {
  Deploy(ClosedPort());
  const std::string zip = Zip();
  EXPECT_FALSE(SendCrashMail(zip.c_str(), "text"));
}

// A relay that takes the connection and never says a word: it tells when the studio has connected and whether
// the studio closed the connection before `patience` ran out (then it closes it itself).
class SilentRelay {
 public:
  explicit SilentRelay(std::function<void()> connected, int patienceMs = 60000) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0)
      return;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, connected = std::move(connected), patienceMs] {
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      connected();
      pollfd p{client, POLLIN, 0};
      char byte;
      // Whatever the studio sends first (nothing, or a TLS hello) is read and left unanswered.
      while (poll(&p, 1, patienceMs) > 0 && !closedByStudio_) closedByStudio_ = recv(client, &byte, 1, 0) <= 0;
      close(client);
    });
  }
  ~SilentRelay() {
    shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  uint16_t port() const { return port_; }
  // Once the connection is over.
  bool ClosedByStudio() {
    if (thread_.joinable()) thread_.join();
    return closedByStudio_;
  }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> closedByStudio_{false};
};

std::vector<std::string> g_windowBoxes;

int RecordWindowBox(HWND, const char* text, const char*, UINT) {
  g_windowBoxes.push_back(text);
  return IDOK;
}

class ReportWindowSendTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    SetReportFolder(report.path().c_str());
    plat::SetDebugOutputFd(-1);
    plat::testing::SetMessageBoxHook(RecordWindowBox);
    g_windowBoxes.clear();
    SkyvaneLib::CPaintManagerUI::SetResourcePath(TESSALY_SKIN_DIR);
    for (const char* name : {"trace.log", "crash.log", "module.mdl", "process.proc", "dump.dmp"})
      report.Write(name, std::string("bytes of ") + name, 0600);
  }
  void TearDown() override {
    plat::testing::SetMessageBoxHook(nullptr);
    SetDeploymentPath(nullptr);
    SetReportFolder("");
    plat::SetDebugOutputFd(STDERR_FILENO);
    HeadlessTest::TearDown();
  }
  void Click(CExceptionFrameWnd& frame, const char* name, int* quit) {
    SkyvaneLib::CControlUI* control = frame.PaintManager().FindControl(name);
    ASSERT_NE(control, nullptr) << name;
    const RECT rc = control->GetPos();
    plat::testing::InjectClick((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    if (quit) plat::testing::PumpPending(quit);
  }

  TempDir report, settings;
};

// The relay accepts and never greets (the mail would wait five minutes for it): the window goes on handling its
// messages meanwhile, with its send and save buttons off, and closing it ends the wait at once, with no box.
TEST_F(ReportWindowSendTest, ClosingTheWindowEndsTheWaitForASilentRelay) {
  CExceptionFrameWnd frame;
  ASSERT_NE(frame.Create(nullptr, "Crash Rapport", WS_POPUP | WS_VISIBLE, 0, 0, 0, 800, 572), nullptr);
  plat::testing::PumpPending();
  struct Seen {
    bool ran = false, send = true, save = true, close = false, window = false;
  } seen;
  const DWORD ui = GetCurrentThreadId();
  SilentRelay relay([&] {
    // On the window's thread, once the studio has connected.
    plat::PostToThread(ui, [&] {
      auto enabled = [&](const char* name) { return frame.PaintManager().FindControl(name)->IsEnabled(); };
      seen = Seen{true, enabled("btnsend"), enabled("btnsave"), enabled("closebtn"),
                  IsWindowEnabled(frame.GetHWND()) != FALSE};
      Click(frame, "closebtn", nullptr);
    });
  });
  ASSERT_NE(relay.port(), 0);
  SetDeploymentPath(settings
                        .Write("deployment.ini",
                               "[CrashMail]\nRelay=127.0.0.1\nPort=" + std::to_string(relay.port()) +
                                   "\nSecurity=NONE\nSender=studio@example.test\nRecipient=vendor@example.test\n",
                               0600)
                        .c_str());
  int quit = -1;
  Click(frame, "btnsend", &quit);
  EXPECT_TRUE(relay.ClosedByStudio()) << "the relay had to end the wait itself";
  EXPECT_TRUE(seen.ran);
  EXPECT_FALSE(seen.send) << "the send button took clicks while the mail waited";
  EXPECT_FALSE(seen.save);
  EXPECT_TRUE(seen.close);
  EXPECT_TRUE(seen.window) << "the window is the reader's while the mail waits";
  plat::testing::PumpPending(&quit);
  EXPECT_EQ(quit, 0);
  EXPECT_FALSE(IsWindow(frame.GetHWND()));
  EXPECT_TRUE(g_windowBoxes.empty()) << g_windowBoxes.front();
}

}  // namespace
