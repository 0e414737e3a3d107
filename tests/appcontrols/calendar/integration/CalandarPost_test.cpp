// The event post against a TLS server on 127.0.0.1: the request the service receives, byte for byte, and the
// real result when the post cannot be made.
#include <gtest/gtest.h>

#include <memory>

#include "appcontrols/calendar/Calandar.h"
#include "foundation/SslConnection.h"
#include "foundation/integration/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

using namespace SkyvaneLib;

namespace {

// Builds a throwaway root and a server certificate once for the whole suite, then points the
// process-wide CSslConnection CA file and client-certificate folder at them, so each test's
// connection checks the loopback server against that root.
class CalendarPost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir("calendar-post");
    ca_ = new loopback::KeyAndCert;
    loopback::MakeCert(*ca_, "Test Root", "Test Root Unit", nullptr, true, nullptr);
    server_ = new loopback::KeyAndCert;
    loopback::MakeCert(*server_, "127.0.0.1", nullptr, ca_, false, "IP:127.0.0.1");
    loopback::WritePem(dir_->File("ca.pem"), ca_->cert, nullptr);
    CSslConnection::SetCAFile(dir_->File("ca.pem").c_str());
    // Nothing in the suite writes into this folder.
    CSslConnection::SetClientCertificateFolder(dir_->File("no-certificates").c_str());
  }
  static void TearDownTestSuite() {
    // Both process-wide settings are reset before the directory they name is deleted, so later
    // suites never read files that are gone.
    CSslConnection::SetCAFile("");
    CSslConnection::SetClientCertificateFolder("");
    delete server_;
    delete ca_;
    delete dir_;
  }
  static testsupport::TempDir* dir_;
  static loopback::KeyAndCert* ca_;
  static loopback::KeyAndCert* server_;
};
testsupport::TempDir* CalendarPost::dir_ = nullptr;
loopback::KeyAndCert* CalendarPost::ca_ = nullptr;
loopback::KeyAndCert* CalendarPost::server_ = nullptr;

TEST_F(CalendarPost, TheServiceReceivesTheEventForm) {
  // The context is freed only after the inner block ends, so the server is destroyed before its
  // context.
  SSL_CTX* context = loopback::MakeServerContext(*server_, nullptr);
  {
    loopback::Server server(context);
    server.SetReply(200, "<reponse><etat>1</etat></reponse>");
    testsupport::TraceCapture trace;
    CCalandarUI calendar;
    CStdString host("127.0.0.1");
    calendar.SetServerDiffusion(host);
    calendar.SetServerPort(server.Port());
    CSslConnection connection;
    EXPECT_TRUE(CCalandarUI::SetEvent(calendar.GetEventTarget(), connection));
    // The capture is closed before it is queried, so Has sees every line SetEvent traced.
    trace.Close();
    const std::vector<loopback::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/pro/external_cmd.php");
    // The body is the single field event holding an empty evenement document, sent exactly as
    // shown with nothing escaped.
    EXPECT_EQ(requests[0].body, "event=<?xml version=\"1.0\"?><evenement></evenement>");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Delvane Works");
    EXPECT_TRUE(trace.Has("Entered CCalandarUI::SetEvent"));
    EXPECT_TRUE(trace.Has("POST EVENT : <reponse><etat>1</etat></reponse>"));
  }
  SSL_CTX_free(context);
}

TEST_F(CalendarPost, APostThatCannotBeMadeIsFalseAndTraced) {
  int closedPort = 0;
  SSL_CTX* context = loopback::MakeServerContext(*server_, nullptr);
  {
    loopback::Server server(context);
    // The port comes from a server destroyed at the end of this block, so nothing listens on it
    // when the cases run.
    closedPort = server.Port();
  }
  SSL_CTX_free(context);
  struct Case {
    const char* host;
    int port;
  } cases[] = {{"", 443}, {"127.0.0.1", closedPort}};
  for (const Case& c : cases) {
    testsupport::TraceCapture trace;
    CCalandarUI calendar;
    CStdString host(c.host);
    calendar.SetServerDiffusion(host);
    calendar.SetServerPort(c.port);
    CSslConnection connection;
    EXPECT_FALSE(CCalandarUI::SetEvent(calendar.GetEventTarget(), connection)) << c.host;
    trace.Close();
    // A failed post leaves an "Error : " trace and never the "POST EVENT" line a successful post
    // writes.
    EXPECT_TRUE(trace.Contains("Error : ")) << c.host;
    EXPECT_FALSE(trace.Contains("POST EVENT")) << c.host;
  }
}

}  // namespace
