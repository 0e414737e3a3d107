/*
 * Drives the HTTP server's CGI and server-side include handling with small shell programs and
 * pages that SetUp writes into a fresh document root. Each test starts a TestServer on that root,
 * sends raw requests through Exchange, and checks the parsed Reply. Some tests also read the error
 * log or count leftover child processes after the server has stopped.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "services/http/support/http_test_support.h"
#include "support/ProcessCounts.h"
#include "support/TempDir.h"

namespace {

using httptest::Exchange;
using httptest::Reply;
using testsupport::TempDir;
using httptest::TestServer;

// secret.txt is written one level above the root, so includes that climb out of it can be seen to
// fail.
class CgiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.MakeDir("www");
    // `${HTTP_PROXY-unset}` prints "unset" when the variable is absent, which shows whether a
    // Proxy request header reached the program's environment.
    dir_.Write("www/hello.cgi",
               "#!/bin/sh\n"
               "printf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
               "printf 'method=%s query=%s proxy=%s agent=%s' \"$REQUEST_METHOD\" \"$QUERY_STRING\" "
               "\"${HTTP_PROXY-unset}\" \"$HTTP_USER_AGENT\"\n",
               0755);
    dir_.Write("www/missing.cgi", "#!/bin/sh\nprintf 'Status: 404\\r\\nContent-Type: text/plain\\r\\n\\r\\ngone'\n", 0755);
    dir_.Write("www/echo.cgi", "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\n'\ncat\n", 0755);
    // Writes 2000 'x' and never ends a head, so the server has no valid headers to relay.
    dir_.Write("www/noisy.cgi", "#!/bin/sh\nhead -c 2000 /dev/zero | tr '\\0' x\n", 0755);
    // exec replaces the shell with the sleep, so after "start" the reply can only end when the
    // server's timeout ends the program.
    dir_.Write("www/slow.cgi", "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\nstart'\nexec sleep 600\n", 0755);
    // Never reads its standard input.
    dir_.Write("www/deaf.cgi", "#!/bin/sh\nexec sleep 600\n", 0755);
    // Mixes a plain comment, an include inside the root, an unknown #echo command, an include of
    // an absolute path, and an include that climbs out of the root; only the comment and PART
    // survive.
    dir_.Write("www/page.shtml",
               "<html><!-- plain comment --><b>x</b><!--#include virtual=\"part.txt\" -->"
               "<!--#echo var=\"DATE\" --><!--#include file=\"/etc/passwd\" --><!--#include virtual=\"../secret.txt\" -->"
               "</html>");
    dir_.Write("secret.txt", "SECRET");
    dir_.Write("www/part.txt", "PART");
    dir_.Write("www/self.shtml", "[<!--#include virtual=\"self.shtml\" -->]");
    // Mode 0644 leaves out the executable bit.
    dir_.Write("www/unmarked.cgi", "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\nran'\n", 0644);
  }
  httptest::Options Base() const { return {{"document_root", root_}}; }
  TempDir dir_;
  std::string root_;
};

TEST_F(CgiTest, RunsTheProgramAndRelaysItsOutput) {
  const std::string error_log = dir_.path() + "/error.log";
  httptest::Options opts = Base();
  opts.push_back({"error_log_file", error_log});
  TestServer server(opts);
  ASSERT_TRUE(server.started());
  Reply r = Exchange(server.port(), "GET /hello.cgi?x=1 HTTP/1.1\r\nProxy: http://evil:1\r\nUser-Agent: t\r\n\r\n");
  EXPECT_EQ(r.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(r.body, "method=GET query=x=1 proxy=unset agent=t");

  r = Exchange(server.port(), "GET /missing.cgi HTTP/1.1\r\n\r\n");
  // The code comes from the program's Status header, while the reason text stays "OK".
  EXPECT_EQ(r.status_line, "HTTP/1.1 404 OK");
  EXPECT_EQ(r.headers["status"], "404");
  EXPECT_EQ(r.body, "gone");

  // The request body is fed to the program's standard input, and cat echoes it back.
  r = Exchange(server.port(), "POST /echo.cgi HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcde");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "abcde");

  r = Exchange(server.port(), "HEAD /hello.cgi HTTP/1.1\r\n\r\n");
  EXPECT_EQ(r.status, 501);

  r = Exchange(server.port(), "GET /noisy.cgi HTTP/1.1\r\n\r\n");
  EXPECT_EQ(r.status, 500);
  // The 500 body quotes the start of the bad head.
  EXPECT_NE(r.body.find("CGI program sent malformed HTTP headers: [xxx"), std::string::npos);
  server.Stop();
  // Once stopped, the server has left no child process behind.
  EXPECT_EQ(testsupport::CountChildren(true), 0);
}

TEST_F(CgiTest, ProgramsAndPagesAreKnownByTheirFileSystemName) {
  TestServer server(Base());
  ASSERT_TRUE(server.started());
  struct Case {
    const char* uri;
    int status;
  };
  // Only the exact file name runs: a trailing slash, an encoded slash or backslash, or a dot
  // segment after the name gives 404, while "." and "%2e" before it resolve to the same file. No
  // reply may show a script's text, an include directive, or a program's output.
  const Case cases[] = {
      {"/hello.cgi/", 404},   {"/hello.cgi%2f", 404},   {"/hello.cgi%5c", 404}, {"/hello.cgi//", 404},
      {"/hello.cgi/.", 404},  {"/page.shtml/", 404},    {"/page.shtml%2F", 404},
      {"/./hello.cgi", 200},  {"/%2e/hello.cgi", 200},  {"/x/../hello.cgi", 404},
      {"/unmarked.cgi", 403},  // a program without its executable bit never runs, nor shows its text
  };
  for (const Case& c : cases) {
    Reply r = Exchange(server.port(), std::string("GET ") + c.uri + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(r.status, c.status) << c.uri << "\n" << r.raw;
    EXPECT_EQ(r.raw.find("#!/bin/sh"), std::string::npos) << c.uri;
    EXPECT_EQ(r.raw.find("<!--#"), std::string::npos) << c.uri;
    EXPECT_EQ(r.raw.find("ran"), std::string::npos) << c.uri;
  }
  // Unlike HEAD to a CGI program (501), HEAD to a page answers 200 with an empty body.
  Reply head = Exchange(server.port(), "HEAD /page.shtml HTTP/1.1\r\n\r\n");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.body, "");
}

TEST_F(CgiTest, TimeOutEndsTheProgramsGroup) {
  const auto serve = [&](int ms) {
    // The timeout set here is the one the new server runs with; it is set back to 30000 right
    // after, so later servers get 30000.
    web_set_cgi_timeout(ms);
    auto server = std::make_unique<TestServer>(Base());
    web_set_cgi_timeout(30000);
    return server;
  };
  // The program's time counts from its spawn: a shell that had not written its head when the time ran out (a busy
  // machine) answers 500, and the program is tried again with ten times the time.
  Reply r;
  for (const int ms : {300, 3000, 30000}) {
    const auto server = serve(ms);
    ASSERT_TRUE(server->started());
    r = Exchange(server->port(), "GET /slow.cgi HTTP/1.1\r\n\r\n");
    // Stops at the first answer that is not 500.
    if (r.status != 500) break;
  }
  EXPECT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body, "start");
  // A program that never reads a body larger than a pipe holds does not hold the worker either.
  const auto server = serve(300);
  ASSERT_TRUE(server->started());
  // 150000 bytes is more than a pipe holds, so the program never reading them must not stall the
  // worker past the 300 ms timeout.
  r = Exchange(server->port(), "POST /deaf.cgi HTTP/1.1\r\nContent-Length: 150000\r\n\r\n" + std::string(150000, 'b'));
  EXPECT_EQ(r.status, 577);
  EXPECT_EQ(testsupport::CountChildren(true), 0);
}

TEST_F(CgiTest, ServerSideIncludes) {
  const std::string error_log = dir_.path() + "/error.log";
  httptest::Options opts = Base();
  opts.push_back({"error_log_file", error_log});
  TestServer server(opts);
  ASSERT_TRUE(server.started());
  Reply r = Exchange(server.port(), "GET /page.shtml HTTP/1.1\r\n\r\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "<html><!-- plain comment --><b>x</b>PART</html>");

  r = Exchange(server.port(), "GET /self.shtml HTTP/1.1\r\n\r\n");
  // The page is nested inside itself a fixed number of levels, and then the deepest include is
  // dropped.
  EXPECT_EQ(r.body, "[[[[[[[[[[[]]]]]]]]]]]");
  server.Stop();
  const std::string log = testsupport::ReadFile(error_log);
  // Logged for the #echo command, for the self-include depth, and for the absolute file include
  // respectively.
  EXPECT_NE(log.find("unknown SSI command"), std::string::npos);
  EXPECT_NE(log.find("SSI #include level is too deep"), std::string::npos);
  EXPECT_NE(log.find("Cannot open SSI #include"), std::string::npos) << "file= outside the root";
}

}  // namespace
