// The report mail against a real SMTP server (aiosmtpd) on 127.0.0.1 over implicit TLS, with the relay, account
// and recipient read from a private deployment.ini: the zip arrives byte for byte, the body says what the crash
// log says (or "Unknown email"), and a relay that is down makes the send fail.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "services/crash/CrashHandler.h"
#include "services/crash/CrashMail.h"
#include "services/smtp/support/SmtpPeerProcess.h"
#include "support/TempDir.h"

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

}  // namespace
