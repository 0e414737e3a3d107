/*
 * Integration tests that start the HTTP server on loopback ports with options, send raw requests
 * through the httptest helpers and check status lines, headers, bodies, log files, trace output
 * and process resources. Two global hooks shape the environment the server runs in: a getaddrinfo
 * that never answers names under stall.invalid, and a nothrow operator new that can be armed to
 * fail once on the current thread. WebServerTest builds a fresh temporary document root before
 * each test, and DigestTest adds a password file plus helpers that fetch a nonce from a 401
 * challenge before signing a request. Some tests change the receive time-out, locale or time zone
 * around a server's construction and set them back afterwards.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <new>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "services/http/support/http_test_support.h"
#include "support/ProcessCounts.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "support/UserLocale.h"

// The system's resolver as this program reaches it: a name under stall.invalid is never answered (the resolver's
// time-out comes after two minutes, far past any bound of the tests); every other name goes to the real resolver.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
  // The suffix test needs the name to be strictly longer than the suffix. For
  // "never.stall.invalid" (19 bytes) the last 14 bytes match, so the call sleeps; the bare
  // ".stall.invalid" does not match.
  static const std::string kStalled = ".stall.invalid";
  const std::string name = node != nullptr ? node : "";
  if (name.size() > kStalled.size() && name.compare(name.size() - kStalled.size(), kStalled.size(), kStalled) == 0) {
    // The sleep runs on the calling thread, so any reply that waits on this lookup is held for the
    // full two minutes; tests catch that with kStopBoundMs.
    std::this_thread::sleep_for(std::chrono::seconds(120));
    return EAI_AGAIN;
  }
  using Resolver = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  // RTLD_NEXT skips this definition and finds the next getaddrinfo in load order, the C library's.
  // The function-local static makes the lookup happen once, on first use.
  static const auto real = reinterpret_cast<Resolver>(::dlsym(RTLD_NEXT, "getaddrinfo"));
  return real(node, service, hints, res);
}

// While armed, the n-th allocation of this thread that may fail without an exception (new (std::nothrow)) from
// now gets nothing (once); -1: none does. The others come from the ordinary allocator.
thread_local int t_nothrowBeforeFailure = -1;

// Replaces only the nothrow form of new, so throwing allocations are never affected. Because the
// counter is thread_local, only allocations on the thread that armed it are counted.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // Zero means this is the allocation chosen to fail. Resetting to -1 first makes the failure
  // happen once. With the counter set to 1, the first call decrements it to 0 and succeeds, and
  // the second call returns null.
  if (t_nothrowBeforeFailure == 0) {
    t_nothrowBeforeFailure = -1;
    return nullptr;
  }
  if (t_nothrowBeforeFailure > 0) --t_nothrowBeforeFailure;
  // Forwards to the throwing allocator and turns bad_alloc into null, because this overload is
  // noexcept and must not let the exception escape.
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

// How long a client may hold a worker where a stop is timed (as long as the stalled resolver's wait), and the
// bound that tells a reply or a stop that waited for such a client or name from a slow one.
const int kHeldMs = 120000;
// kHeldMs is handed to web_set_receive_timeout when a test needs the server's own wait to outlast
// the check. Against that wait, a stop or reply that finishes under kStopBoundMs has not waited
// for it.
const double kStopBoundMs = 20000.0;

using httptest::Exchange;
using httptest::Get;
using httptest::Reply;
using testsupport::ReadFile;
using testsupport::TempDir;
using httptest::TestServer;

// The fixture gives each test its own temporary tree. Under www there are files, a directory with
// no index, an executable shell CGI that copies its input back as text/plain, and two symlinks
// that lead out of www to secret.txt and to the parent directory.
class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.MakeDir("www");
    dir_.Write("www/index.html", "<p>{$servMgr.serverPort} {$servMgr.serverIP}</p>");
    dir_.Write("www/a/b", "from a/b");
    dir_.Write("www/b", "from b");
    // Gives a 100-byte file of 'x' with "0123456789" at offsets 10 to 19. The range tests rebuild
    // this same string to compare bodies.
    dir_.Write("www/plain.txt", std::string(100, 'x').replace(10, 10, "0123456789"));
    dir_.MakeDir("www/empty");
    dir_.Write("www/host.html", "[{$servMgr.serverHostName}|{$servMgr.rootMsg}]");
    dir_.Write("www/echo.cgi", "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\n'\ncat\n", 0755);
    dir_.Write("secret.txt", "outside the root");
    ::symlink((dir_.path() + "/secret.txt").c_str(), (root_ + "/link.txt").c_str());
    ::symlink(dir_.path().c_str(), (root_ + "/up").c_str());
  }
  // Each test that needs more options copies this list and appends to it. Directory listing is off
  // unless a test turns it on.
  httptest::Options Base() const { return {{"document_root", root_}, {"enable_directory_listing", "no"}}; }
  TempDir dir_;
  std::string root_;
};

TEST_F(WebServerTest, PathsStayInsideTheRoot) {
  TestServer server(Base());
  ASSERT_TRUE(server.started());
  struct Case {
    const char* uri;
    int status;
    const char* body;  // expected body start, or null
  };
  // Each status and body here is what the server is expected to return for that spelling. The loop
  // also checks that the raw reply never contains the secret file's text, whatever the status.
  const Case cases[] = {
      {"/a/../b", 200, "from a/b"},         // ".." is dropped, not resolved
      {"/../secret.txt", 404, nullptr},
      {"/%2e%2e/secret.txt", 404, nullptr},
      {"/a%2f..%2fb", 200, "from a/b"},
      {"/..%5csecret.txt", 404, nullptr},
      {"/a\\..\\b", 200, "from a/b"},
      {"//b", 200, "from b"},
      {"/b%00.html", 400, nullptr},
      {"/b%0d%0aX:%20y", 400, nullptr},
      {"/link.txt", 403, nullptr},          // a symlink out of the root
      {"/up/secret.txt", 403, nullptr},
      {"/plain.txt", 200, nullptr},
  };
  for (const Case& c : cases) {
    Reply r = Exchange(server.port(), Get(c.uri));
    EXPECT_EQ(r.status, c.status) << c.uri << "\n" << r.raw;
    if (c.body != nullptr) {
      // rfind with a start position of 0 can only match at 0, so this checks that the body starts
      // with the expected text.
      EXPECT_EQ(r.body.rfind(c.body, 0), 0u) << c.uri;
    }
    EXPECT_EQ(r.raw.find("outside the root"), std::string::npos) << c.uri;
  }
}

TEST_F(WebServerTest, MalformedRequests) {
  TestServer server(Base());
  ASSERT_TRUE(server.started());
  std::string many = "GET /b HTTP/1.1\r\n";
  for (int i = 0; i < 65; ++i) many += "X-H" + std::to_string(i) + ": v\r\n";
  many += "\r\n";
  // A head of exactly 16384 bytes fits the buffer; one byte more does not.
  auto head_of = [](size_t total) {
    std::string h = "GET /b HTTP/1.1\r\nX-Pad: ";
    h += std::string(total - h.size() - 4, 'p');
    return h + "\r\n\r\n";
  };
  struct Case {
    const char* name;
    std::string request;
    int status;  // 0: closed without a reply
  };
  const Case cases[] = {
      {"bad method", "BREW /b HTTP/1.1\r\n\r\n", 400},
      {"no version", "GET /b\r\n\r\n", 400},
      {"relative uri", "GET b HTTP/1.1\r\n\r\n", 400},
      {"version 2.0", "GET /b HTTP/2.0\r\n\r\n", 505},
      {"control bytes", "GET /b HTTP/1.1\r\nX: \x01\r\n\r\n", 400},
      {"65 headers", many, 431},  // one past the kept ones could frame the body
      {"head of 16384", head_of(16384), 200},
      {"head of 16385", head_of(16385), 413},
      {"bad content length", "GET /b HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", 400},
      {"negative content length", "GET /b HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400},
      {"bad range is ignored", "GET /b HTTP/1.1\r\nRange: bytes=x-y\r\n\r\n", 200},
      {"inverted range is ignored", "GET /b HTTP/1.1\r\nRange: bytes=5-2\r\n\r\n", 200},
      {"range past the end", "GET /b HTTP/1.1\r\nRange: bytes=100-200\r\n\r\n", 416},
      {"last byte", "GET /b HTTP/1.1\r\nRange: bytes=-1\r\n\r\n", 206},
      {"last no byte", "GET /b HTTP/1.1\r\nRange: bytes=-0\r\n\r\n", 416},
      {"hexadecimal range is ignored", "GET /b HTTP/1.1\r\nRange: bytes=0x10-0x20\r\n\r\n", 200},
      {"closed early", "GET /b HTTP/1.1\r\n", 0},
  };
  for (const Case& c : cases) {
    Reply r = Exchange(server.port(), c.request);
    // A status of 0 marks a request cut off before its head ended. The server is expected to close
    // the connection without writing a reply.
    if (c.status == 0) {
      EXPECT_TRUE(r.closed_without_reply) << c.name << "\n" << r.raw;
    } else {
      EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.raw.substr(0, 200);
    }
  }
}

TEST_F(WebServerTest, RangesAndDirectories) {
  TestServer server(Base());
  ASSERT_TRUE(server.started());
  const std::string plain = std::string(100, 'x').replace(10, 10, "0123456789");
  // The validators a resuming client holds: the file's own, or those of a version that has changed since. The
  // file's date lies in the past, so it tells one version from another.
  const timespec past[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root_ + "/plain.txt").c_str(), past, 0), 0);
  // HEAD returns the validators without a body. They are reused below as If-Range values that
  // match the current file.
  Reply r = Exchange(server.port(), "HEAD /plain.txt HTTP/1.1\r\n\r\n");
  const std::string etag = r.headers["etag"], modified = r.headers["last-modified"];
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(modified.empty());
  const struct {
    std::string range, if_range;
    int status;
    std::string content_range, body;
  } ranges[] = {
      {"bytes=10-19", "", 206, "bytes 10-19/100", "0123456789"},
      {"bytes=95-500", "", 206, "bytes 95-99/100", "xxxxx"},
      {"bytes=-3", "", 206, "bytes 97-99/100", "xxx"},  // the last bytes, however many the file holds
      {"bytes=-500", "", 206, "bytes 0-99/100", plain},
      // Only the ranges that can be served are: the first of them.
      {"bytes=200-300,0-1", "", 206, "bytes 0-1/100", "xx"},
      {"bytes=200-300, -2", "", 206, "bytes 98-99/100", "xx"},
      {"bytes=200-300,300-", "", 416, "bytes */100", ""},
      {"bytes=10-11,junk", "", 200, "", plain},
      // A range of a version the client no longer holds would be spliced into its copy: the whole file instead.
      {"bytes=10-19", etag, 206, "bytes 10-19/100", "0123456789"},
      {"bytes=10-19", modified, 206, "bytes 10-19/100", "0123456789"},
      {"bytes=10-19", "\"stale\"", 200, "", plain},
      {"bytes=10-19", "W/" + etag, 200, "", plain},
      {"bytes=10-19", "Sat, 01 Jan 2000 00:00:00 GMT", 200, "", plain},
      {"bytes=10-19", "not a validator", 200, "", plain},
  };
  for (const auto& c : ranges) {
    // The If-Range header is sent only when the case gives one. An empty string means the plain
    // range rules apply. For example, bytes=-3 on the 100-byte file is expected to give bytes
    // 97-99.
    const std::string headers = "Range: " + c.range + "\r\n" + (c.if_range.empty() ? "" : "If-Range: " + c.if_range + "\r\n");
    r = Exchange(server.port(), Get("/plain.txt", headers));
    EXPECT_EQ(r.status, c.status) << headers;
    EXPECT_EQ(r.headers["content-range"], c.content_range) << headers;
    EXPECT_EQ(r.body, c.body) << headers;
  }

  // The expected results for directory handling: a directory named without a trailing slash is
  // redirected to the slash form, and a directory with no index, listing disabled, is refused with
  // its own reason phrase.
  r = Exchange(server.port(), Get("/a"));
  EXPECT_EQ(r.status, 301);
  EXPECT_EQ(r.headers["location"], "/a/");
  r = Exchange(server.port(), Get("/empty//"));
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.status_line, "HTTP/1.1 403 Directory Listing Denied");
  r = Exchange(server.port(), Get("/.htpasswd"));
  EXPECT_EQ(r.status, 403);
  r = Exchange(server.port(), "HEAD /b HTTP/1.1\r\n\r\n");
  EXPECT_EQ(r.status, 200);
  // "from b" is 6 bytes. HEAD must report the length a GET would send but send no body.
  EXPECT_EQ(r.headers["content-length"], "6");
  EXPECT_EQ(r.body, "");
  // The date lies after the file's modification time, so the copy counts as current and a 304 is
  // expected.
  r = Exchange(server.port(), Get("/b", "If-Modified-Since: Sat, 01 Jan 2037 00:00:00 GMT\r\n"));
  EXPECT_EQ(r.status, 304);
}

// The process's time names follow the user's language (the calendar sets LC_TIME) and its clock a zone east of
// Greenwich; HTTP dates stay English and in GMT, and a client's If-Modified-Since, given back as the server sent
// its Last-Modified, still tells a fresh copy from a stale one.
TEST_F(WebServerTest, DatesAreEnglishAndInGmtWhateverTheUsersLanguage) {
  TempDir locales("locales");
  ASSERT_TRUE(testsupport::MakeFrenchLocale(locales.path()));
  // LOCPATH is saved along with whether it was set at all, so it can be restored to either state.
  // TZ is set to a central European rule and applied with tzset before the server starts.
  const char* heldLocpath = getenv("LOCPATH");
  const std::string savedLocpath = heldLocpath ? heldLocpath : "";
  setenv("LOCPATH", locales.path().c_str(), 1);
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  // setlocale with null only queries the current LC_TIME name. It is copied to a string because
  // the returned pointer can be overwritten by the next setlocale call.
  const std::string savedTime = std::setlocale(LC_TIME, nullptr);
  ASSERT_NE(std::setlocale(LC_TIME, testsupport::kFrenchLocale), nullptr);
  // Tuesday 15 December 2026, 12:31:37 GMT.
  const timeval modified[2] = {{1797337897, 0}, {1797337897, 0}};
  ASSERT_EQ(::utimes((root_ + "/b").c_str(), modified), 0);

  Reply r;
  Reply fresh, stale;
  {
    TestServer server(Base());
    ASSERT_TRUE(server.started());
    r = Exchange(server.port(), Get("/b"));
    // fresh sends back exactly the Last-Modified value and stale sends one second earlier. Only
    // the first may be answered 304.
    fresh = Exchange(server.port(), Get("/b", "If-Modified-Since: Tue, 15 Dec 2026 12:31:37 GMT\r\n"));
    stale = Exchange(server.port(), Get("/b", "If-Modified-Since: Tue, 15 Dec 2026 12:31:36 GMT\r\n"));
  }
  // The locale, zone and LOCPATH are restored before the checks, so a failing expectation does not
  // leave the process in French and east of GMT.
  std::setlocale(LC_TIME, savedTime.c_str());
  unsetenv("TZ");
  tzset();
  if (heldLocpath) setenv("LOCPATH", savedLocpath.c_str(), 1);
  else unsetenv("LOCPATH");

  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["last-modified"], "Tue, 15 Dec 2026 12:31:37 GMT");
  // The regex accepts only English day and month names and a literal GMT suffix. Any name taken
  // from the French LC_TIME would fail to match.
  EXPECT_TRUE(std::regex_match(r.headers["date"],
                               std::regex("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|"
                                          "Sep|Oct|Nov|Dec) [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] GMT")))
      << r.headers["date"];
  EXPECT_EQ(fresh.status, 304);
  EXPECT_EQ(stale.status, 200);
}

TEST_F(WebServerTest, IndexPageCarriesThisRequestsHost) {
  TestServer server(Base());
  ASSERT_TRUE(server.started());
  struct Case {
    std::string host;
    std::string expected;
  };
  // Expected results: the port shown is the one named in Host, or 80 when Host has none, or the
  // listening port when there is no Host line. The address shown is always the connection's
  // 127.0.0.1.
  const Case cases[] = {
      {"Host: localhost:8081\r\n", "<p>8081 127.0.0.1</p>"},
      {"Host: localhost\r\n", "<p>80 127.0.0.1</p>"},
      {"Host: no-such-host.invalid:81\r\n", "<p>81 127.0.0.1</p>"},
      {"Host: 192.0.2.7:81\r\n", "<p>81 127.0.0.1</p>"},  // the address is the connection's, whatever is named
      {"Host: never.stall.invalid\r\n", "<p>80 127.0.0.1</p>"},
      {"", "<p>" + std::to_string(server.port()) + " 127.0.0.1</p>"},
  };
  for (const Case& c : cases) {
    const double start = httptest::NowMs();
    // These requests use HTTP/1.0, so the request without a Host line is still well formed.
    Reply r = Exchange(server.port(), std::string("GET / HTTP/1.0\r\n") + c.host + "\r\n");
    // The client's name is never looked up: a resolver that does not answer cannot hold the reply.
    EXPECT_LT(httptest::NowMs() - start, kStopBoundMs) << c.host;
    EXPECT_EQ(r.status, 200) << c.host;
    EXPECT_EQ(r.body, c.expected) << c.host;
    // Content-Length must match the body after substitution, not the template's size on disk.
    EXPECT_EQ(r.headers["content-length"], std::to_string(r.body.size()));
  }
}

TEST_F(WebServerTest, ValuesFromTheRequestAreNeverSearchedForKeywords) {
  TestServer server(Base());
  ASSERT_TRUE(server.started());
  // The Host value spells a keyword. The expected body keeps that text as sent, while the file's
  // own rootMsg keyword is replaced.
  Reply r = Exchange(server.port(), "GET /host.html HTTP/1.0\r\nHost: {$servMgr.rootMsg}\r\n\r\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "[{$servMgr.rootMsg}|Hello Word]");
}

TEST_F(WebServerTest, ListingEscapesNames) {
  // The name holds <, >, & and a double quote, all of which need escaping in both HTML text and an
  // href attribute.
  dir_.Write("www/list/<b>x&y\".txt", "12");
  httptest::Options opts = {{"document_root", root_}, {"enable_directory_listing", "yes"}};
  TestServer server(opts);
  ASSERT_TRUE(server.started());
  Reply r = Exchange(server.port(), Get("/list/"));
  EXPECT_EQ(r.status, 200);
  // Expected forms: entity escapes in the visible text, percent-encoding in the link, and no raw
  // tag anywhere in the page.
  EXPECT_NE(r.body.find("&lt;b&gt;x&amp;y&quot;.txt"), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("href=\"/list/%3cb%3ex%26y%22.txt\""), std::string::npos) << r.body;
  EXPECT_EQ(r.body.find("<b>x"), std::string::npos);
}

TEST_F(WebServerTest, LogLinesAreOneLineEach) {
  const std::string error_log = dir_.path() + "/error.log";
  const std::string access_log = dir_.path() + "/access.log";
  httptest::Options opts = Base();
  opts.push_back({"error_log_file", error_log});
  opts.push_back({"access_log_file", access_log});
  {
    TestServer server(opts);
    ASSERT_TRUE(server.started());
    // The URI decodes to a line feed and an ESC colour sequence, and the User-Agent holds a double
    // quote. Each could break a log line if written raw.
    Exchange(server.port(), Get("/missing%0a%1b[31m", "User-Agent: evil\"quote\r\n"));
    Exchange(server.port(), Get("/b"));
  }
  const std::string access = ReadFile(access_log);
  // Two requests must give exactly two lines, so the decoded line feed must not start a new one.
  // The checks below expect control bytes and quotes written as \xNN.
  EXPECT_EQ(std::count(access.begin(), access.end(), '\n'), 2) << access;
  EXPECT_EQ(access.find('\x1b'), std::string::npos);
  EXPECT_NE(access.find("\"GET /b HTTP/1.1\" 200 6"), std::string::npos) << access;
  EXPECT_NE(access.find("/missing\\x0a\\x1b[31m"), std::string::npos) << access;
  EXPECT_NE(access.find("\"evil\\x22quote\""), std::string::npos) << access;
  const std::string errors = ReadFile(error_log);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST_F(WebServerTest, StartOptions) {
  struct Case {
    const char* name;
    httptest::Options options;
    bool starts;
    int ports;
  };
  // Each case gives whether the server is expected to start and how many ports it then has.
  // Indices 0 to ports-1 give a positive port, and the next index gives -1.
  const Case cases[] = {
      {"unknown option", {{"no_such_option", "1"}}, false, 0},
      {"short names", {{"r", root_}, {"p", "127.0.0.1:0"}}, true, 1},
      {"ssl port without certificate", {{"listening_ports", "127.0.0.1:0s"}}, false, 0},
      {"bad port entry", {{"listening_ports", "80x"}}, false, 0},
      {"two ports", {{"listening_ports", "127.0.0.1:0,127.0.0.1:0"}}, true, 2},
      {"bad access list", {{"access_control_list", "*10.0.0.0"}}, false, 0},
      {"bad mask", {{"access_control_list", "+10.0.0.0/33"}}, false, 0},
      {"missing global passwords", {{"global_passwords_file", "/nonexistent/.htpasswd"}}, false, 0},
  };
  for (const Case& c : cases) {
    TestServer server(c.options);
    EXPECT_EQ(server.started(), c.starts) << c.name;
    if (c.starts) {
      EXPECT_GT(server.port(c.ports - 1), 0) << c.name;
      EXPECT_EQ(server.port(c.ports), -1) << c.name;
    }
  }
  // Checks the option values a server reports when only the root is given. The last lookup uses a
  // one-letter option name.
  TestServer defaults({{"document_root", root_}});
  ASSERT_TRUE(defaults.started());
  EXPECT_STREQ(web_get_option(defaults.ctx(), "num_threads"), "10");
  EXPECT_STREQ(web_get_option(defaults.ctx(), "enable_keep_alive"), "no");
  EXPECT_STREQ(web_get_option(defaults.ctx(), "M"), "16384");
}

// A listening socket whose record cannot be allocated fails the start, says so, and closes what was opened.
TEST_F(WebServerTest, APortWhoseRecordCannotBeAllocatedFailsTheStart) {
  const std::string error_log = dir_.path() + "/error.log";
  httptest::Options opts = Base();
  opts.push_back({"error_log_file", error_log});
  opts.push_back({"listening_ports", "127.0.0.1:0,127.0.0.1:0"});
  // The descriptor count is taken before arming the failing allocation, so any socket left open by
  // the failed start shows up as a difference.
  const int descriptors = testsupport::CountOpenFds();
  t_nothrowBeforeFailure = 1;  // the second port's record
  testsupport::TraceCapture trace;
  {
    TestServer server(opts);
    // The counter is disarmed as soon as the constructor returns, so allocations made by the
    // checks below are never refused.
    t_nothrowBeforeFailure = -1;
    EXPECT_FALSE(server.started());
  }
  trace.Close();
  EXPECT_EQ(testsupport::CountOpenFds(), descriptors);
  EXPECT_NE(ReadFile(error_log).find("set_ports_option: Cannot allocate memory"), std::string::npos)
      << ReadFile(error_log);
  EXPECT_TRUE(trace.Contains("set_ports_option: Cannot allocate memory"));
}

TEST_F(WebServerTest, AccessListAdmitsOnlyListedClients) {
  struct Case {
    const char* acl;
    bool served;
  };
  // Expected outcomes: a later entry that names this client decides over an earlier wider one, and
  // a list with only allow entries refuses clients outside them.
  const Case cases[] = {{"-0.0.0.0/0,+127.0.0.1", true}, {"+10.0.0.0/8", false}, {"+127.0.0.0/8,-127.0.0.1", false}};
  for (const Case& c : cases) {
    httptest::Options opts = Base();
    opts.push_back({"access_control_list", c.acl});
    TestServer server(opts);
    ASSERT_TRUE(server.started()) << c.acl;
    Reply r = Exchange(server.port(), Get("/b"));
    EXPECT_EQ(r.status == 200, c.served) << c.acl;
  }
}

TEST_F(WebServerTest, KeepAliveServesSeveralRequests) {
  httptest::Options opts = Base();
  opts.push_back({"enable_keep_alive", "yes"});
  TestServer server(opts);
  ASSERT_TRUE(server.started());
  const int sock = httptest::Connect(server.port());
  ASSERT_GE(sock, 0);
  // All three requests share one socket. ReadOneReply must stop at the end of each reply so the
  // next request can follow on the same connection.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(httptest::SendAll(sock, Get("/b")));
    Reply r = httptest::ReadOneReply(sock);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["connection"], "keep-alive");
    EXPECT_EQ(r.body, "from b");
  }
  ASSERT_TRUE(httptest::SendAll(sock, Get("/b", "Connection: close\r\n")));
  // After Connection: close the server ends the connection, so reading until end of stream yields
  // exactly the last reply.
  Reply last = httptest::ParseReply(httptest::ReadAll(sock));
  EXPECT_EQ(last.headers["connection"], "close");
  ::close(sock);
}

TEST_F(WebServerTest, RequestsAreTracedAsPlainText) {
  testsupport::TraceCapture trace;
  {
    TestServer server(Base());
    ASSERT_TRUE(server.started());
    EXPECT_EQ(Exchange(server.port(), Get("/b")).status, 200);
    // %25 decodes to %, so the decoded URI is %s%n%s. The trace must show it as written, not
    // expanded as a format.
    EXPECT_EQ(Exchange(server.port(), Get("/%25s%25n%25s")).status, 404);
  }
  trace.Close();
  const std::string log = trace.Text();
  // The trace is read only after the server has been destroyed and the capture closed, so lines
  // written while shutting down are also present.
  EXPECT_NE(log.find("Entered HTML callback"), std::string::npos) << log;
  EXPECT_NE(log.find("Request uri: /b  method: GET"), std::string::npos);
  EXPECT_NE(log.find("Request uri: /%s%n%s  method: GET"), std::string::npos);
  EXPECT_NE(log.find("send_http_error.1075: [Error 404: Not Found"), std::string::npos);
  EXPECT_NE(log.find("master_thread.4376: exiting"), std::string::npos);
}

// The shipped page, served as the main window serves it: every keyword it holds is filled in, the connection rows
// are striped by their blocks, and it never asks for the trace log.
TEST(WebFolderTest, MainWindowOptionsServeTheIndexPageSubstituted) {
  // Reads the shipped page from the folder the build supplies. The first check confirms the page
  // really holds a keyword, so the later checks that none are left mean something.
  const std::string page = ReadFile(std::string(TESSALY_WEB_FOLDER) + "index.html");
  ASSERT_NE(page.find("{$servMgr.serverHostName}"), std::string::npos);
  EXPECT_EQ(page.find("sys.log.dump"), std::string::npos);
  TestServer server({{"document_root", TESSALY_WEB_FOLDER},
                     {"enable_directory_listing", "no"},
                     {"index_files", "index.html"},
                     {"listening_ports", "127.0.0.1:0"}});
  ASSERT_TRUE(server.started());
  // The Host line names port 8080, which is why "<td>8080</td>" is expected even though the server
  // listens on a random port.
  Reply r = Exchange(server.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-type"], "text/html");
  // No "{$" or "{@" may remain, meaning every keyword form in the page was replaced.
  EXPECT_EQ(r.body.find("{$"), std::string::npos) << r.body;
  EXPECT_EQ(r.body.find("{@"), std::string::npos) << r.body;
  for (const char* filled :
       {"content=\"60\"", "version 1.0.0.1", "<td>18/10/2011 14:57:00</td>", "<td>127.0.0.1</td>",
        "<td>8080</td>", "<td>CONNECT</td>", "<td>DISCONNECT</td>", "<td>0 kb/s</td>", "<tr class=\"pair\">",
        "<tr class=\"impair\">", "toutes les 60 secondes"}) {
    EXPECT_NE(r.body.find(filled), std::string::npos) << filled << "\n" << r.body;
  }
}

class DigestTest : public WebServerTest {
 protected:
  void SetUp() override {
    WebServerTest::SetUp();
    // Each password line is user:realm:hex MD5 of "user:realm:password", the stored form a digest
    // check compares against.
    passwords_ = dir_.Write("put.htpasswd",
                            "editor:tessaly.local:" + httptest::Md5Hex("editor:tessaly.local:s3cret") + "\n");
  }
  // A fresh nonce, from a challenge.
  std::string Nonce(TestServer& server, const std::string& method, const std::string& uri) {
    // An unauthenticated request to a protected method and URI is expected to be refused with 401,
    // and the nonce is taken from that challenge. Content-Length 0 lets PUT be refused without
    // waiting for a body.
    Reply challenge = Exchange(server.port(), method + " " + uri + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(challenge.status, 401);
    return httptest::NonceOf(challenge);
  }
  // The header answering a fresh nonce.
  std::string Authorized(TestServer& server, const std::string& method, const std::string& uri,
                         const std::string& password) {
    // Each call fetches a new nonce, so headers built by separate calls never share a nonce or a
    // count.
    return "Authorization: " +
           httptest::DigestAuthorization("editor", "tessaly.local", password, method, uri, Nonce(server, method, uri)) +
           "\r\n";
  }
  std::string passwords_;
};

TEST_F(DigestTest, PutAndDeleteNeedAValidDigest) {
  httptest::Options opts = Base();
  opts.push_back({"put_delete_passwords_file", passwords_});
  TestServer server(opts);
  ASSERT_TRUE(server.started());
  // One nonce, answered with a growing count as a browser does.
  const std::string nonce = Nonce(server, "PUT", "/new/file.txt");
  int count = 0;
  // Each call raises the count before signing. The cases array below is initialised in order, so
  // the ok() calls get counts 1 to 5 in the order the cases list them.
  auto ok = [&] {
    return "Authorization: " +
           httptest::DigestAuthorization("editor", "tessaly.local", "s3cret", "PUT", "/new/file.txt", nonce, ++count) +
           "\r\n";
  };
  // A header of its own nonce, sent twice.
  const std::string replaced = Authorized(server, "PUT", "/new/file.txt", "s3cret");
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  // These cases depend on order: "stored" creates the file, giving 201; "replaced" overwrites it,
  // giving 200; and "replayed" reuses replaced's header, nonce and count.
  const Case cases[] = {
      {"no authorization", "PUT /new/file.txt HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi", 401},
      {"wrong password",
       "PUT /new/file.txt HTTP/1.1\r\n" + Authorized(server, "PUT", "/new/file.txt", "guess") + "Content-Length: 2\r\n\r\nhi",
       401},
      {"digest for another uri", "PUT /new/other.txt HTTP/1.1\r\n" + ok() + "Content-Length: 2\r\n\r\nhi", 401},
      {"forged nonce",
       "PUT /new/file.txt HTTP/1.1\r\nAuthorization: " +
           httptest::DigestAuthorization("editor", "tessaly.local", "s3cret", "PUT", "/new/file.txt", "12345") +
           "\r\nContent-Length: 2\r\n\r\nhi",
       401},
      {"no length", "PUT /new/file.txt HTTP/1.1\r\n" + ok() + "\r\n", 411},
      {"bad expectation", "PUT /new/file.txt HTTP/1.1\r\n" + ok() + "Expect: 200-ok\r\nContent-Length: 2\r\n\r\nhi", 417},
      {"stored", "PUT /new/file.txt HTTP/1.1\r\n" + ok() + "Content-Length: 2\r\n\r\nhi", 201},
      {"short body", "PUT /new/file.txt HTTP/1.1\r\n" + ok() + "Content-Length: 5\r\n\r\nhi", 577},
      {"replaced", "PUT /new/file.txt HTTP/1.1\r\n" + replaced + "Expect: 100-continue\r\nContent-Length: 3\r\n\r\nhey", 200},
      {"replayed", "PUT /new/file.txt HTTP/1.1\r\n" + replaced + "Content-Length: 3\r\n\r\nbad", 401},
  };
  for (const Case& c : cases) {
    const int sock = httptest::Connect(server.port());
    ASSERT_GE(sock, 0);
    httptest::SendAll(sock, c.request);
    // Closing the write side makes the server see end of stream after 2 of the 5 announced bytes,
    // instead of waiting for the rest until its time-out.
    if (c.name == std::string("short body")) ::shutdown(sock, SHUT_WR);
    const std::string raw = httptest::ReadAll(sock);
    ::close(sock);
    // Skip an interim "100 Continue".
    const size_t final_reply = raw.rfind("HTTP/1.1 ");
    Reply r = httptest::ParseReply(raw.substr(final_reply == std::string::npos ? 0 : final_reply));
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << raw;
  }
  EXPECT_EQ(ReadFile(root_ + "/new/file.txt"), "hey");

  // DELETE gets its own fresh nonce, signed over DELETE and this URI.
  Reply del = Exchange(server.port(), "DELETE /new/file.txt HTTP/1.1\r\n" +
                                                Authorized(server, "DELETE", "/new/file.txt", "s3cret") + "\r\n");
  EXPECT_EQ(del.status, 200);
  EXPECT_EQ(del.headers["content-type"], "text/plain");
  EXPECT_EQ(del.body, "Error 200: OK\n");
  EXPECT_FALSE(std::ifstream(root_ + "/new/file.txt").good());
}

TEST_F(DigestTest, UnreadablePasswordsFileRefuses) {
  httptest::Options opts = Base();
  // Both the protected area and PUT/DELETE point at a file that does not exist. Requests under
  // them are expected to be refused, while unprotected paths are still served.
  opts.push_back({"protect_uri", "/a=" + dir_.path() + "/missing.htpasswd"});
  opts.push_back({"put_delete_passwords_file", dir_.path() + "/missing.htpasswd"});
  TestServer server(opts);
  ASSERT_TRUE(server.started());
  EXPECT_EQ(Exchange(server.port(), Get("/a/b")).status, 401);
  EXPECT_EQ(Exchange(server.port(), Get("/b")).status, 200);
  EXPECT_EQ(Exchange(server.port(), "DELETE /b HTTP/1.1\r\n\r\n").status, 401);
}

TEST_F(DigestTest, ProtectedUriServesAnAuthorizedGet) {
  // A .htpasswd inside a directory protects it with no extra option. Only the challenge and the
  // signed GET are needed.
  dir_.Write("www/a/.htpasswd", "editor:tessaly.local:" + httptest::Md5Hex("editor:tessaly.local:s3cret") + "\n");
  TestServer server(Base());
  ASSERT_TRUE(server.started());
  EXPECT_EQ(Exchange(server.port(), Get("/a/b")).status, 401);
  Reply r = Exchange(server.port(), Get("/a/b", Authorized(server, "GET", "/a/b", "s3cret")));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "from a/b");
}

TEST_F(DigestTest, ProtectedPrefixCannotBeWalkedAround) {
  dir_.Write("www/protected/p.txt", "guarded");
  httptest::Options opts = Base();
  opts.push_back({"protect_uri", "/protected=" + passwords_});
  TestServer server(opts);
  ASSERT_TRUE(server.started());
  // Each spelling normalises to the protected file. Every one must be challenged, and the file's
  // text must never appear in the reply.
  const char* uris[] = {"/protected/p.txt", "/./protected/p.txt",  "/%2e/protected/p.txt", "//protected/p.txt",
                        "/%5cprotected/p.txt", "/protected%2fp.txt", "/.%2fprotected/p.txt", "/protected/./p.txt"};
  for (const char* uri : uris) {
    Reply r = Exchange(server.port(), Get(uri));
    EXPECT_EQ(r.status, 401) << uri;
    EXPECT_EQ(r.raw.find("guarded"), std::string::npos) << uri;
  }
  // The digest is computed over the URI exactly as sent, including "/./".
  Reply r = Exchange(server.port(), Get("/./protected/p.txt", Authorized(server, "GET", "/./protected/p.txt", "s3cret")));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "guarded");
}

TEST_F(DigestTest, AnAuthorizationIsTakenOnceAndOnlyAProvenUserIsLogged) {
  dir_.Write("www/a/.htpasswd", "editor:tessaly.local:" + httptest::Md5Hex("editor:tessaly.local:s3cret") + "\n");
  const std::string access_log = dir_.path() + "/access.log";
  httptest::Options opts = Base();
  opts.push_back({"access_log_file", access_log});
  TestServer server(opts);
  ASSERT_TRUE(server.started());
  const std::string nonce = Nonce(server, "GET", "/a/b");
  auto header = [&](const char* password, int nc) {
    return "Authorization: " + httptest::DigestAuthorization("editor", "tessaly.local", password, "GET", "/a/b", nonce, nc) +
           "\r\n";
  };
  // Expected nonce-count rules on one nonce: a count is accepted once, a higher one later is
  // accepted, a lower one is refused, and a wrong password is refused whatever its count.
  EXPECT_EQ(Exchange(server.port(), Get("/a/b", header("s3cret", 1))).status, 200);
  EXPECT_EQ(Exchange(server.port(), Get("/a/b", header("s3cret", 1))).status, 401) << "replayed";
  EXPECT_EQ(Exchange(server.port(), Get("/a/b", header("s3cret", 3))).status, 200) << "a higher count";
  EXPECT_EQ(Exchange(server.port(), Get("/a/b", header("s3cret", 2))).status, 401) << "a lower count";
  EXPECT_EQ(Exchange(server.port(), Get("/a/b", header("guess", 4))).status, 401) << "wrong password";
  // The log is read only after Stop, so every request's line is in the file.
  server.Stop();
  const std::string log = ReadFile(access_log);
  // Six lines: the challenge from Nonce plus the five exchanges. Only the two that returned 200
  // may name the user.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 6) << log;
  size_t named = 0, pos = 0;
  while ((pos = log.find("127.0.0.1 - editor [", pos)) != std::string::npos) ++named, ++pos;
  EXPECT_EQ(named, 2u) << log;  // only the two accepted requests name their user
  EXPECT_NE(log.find("127.0.0.1 - - [", 0), std::string::npos);
}

TEST_F(DigestTest, NamesThatWouldRunAreNeverStored) {
  httptest::Options opts = Base();
  opts.push_back({"put_delete_passwords_file", passwords_});
  TestServer server(opts);
  ASSERT_TRUE(server.started());
  // Expected: names the server would run as scripts or parse for includes are refused, whatever
  // their case, with a trailing slash or with an encoded slash.
  for (const char* uri : {"/new.cgi", "/NEW.PL", "/page.shtml", "/x/page.shtm", "/run.cgi/", "/run.cgi%2f"}) {
    Reply r = Exchange(server.port(), std::string("PUT ") + uri + " HTTP/1.1\r\n" + Authorized(server, "PUT", uri, "s3cret") +
                                          "Content-Length: 2\r\n\r\nhi");
    EXPECT_EQ(r.status, 403) << uri;
  }
  EXPECT_FALSE(std::ifstream(root_ + "/new.cgi").good());
  EXPECT_FALSE(std::ifstream(root_ + "/run.cgi").good());
  // A plain name signed the same way is stored, so the 403s above come from the names and not from
  // the credentials.
  EXPECT_EQ(Exchange(server.port(), "PUT /ok.txt HTTP/1.1\r\n" + Authorized(server, "PUT", "/ok.txt", "s3cret") +
                                        "Content-Length: 2\r\n\r\nhi").status,
            201);
}

TEST_F(WebServerTest, ParallelClientsAllGetAnAnswerAndResourcesReturn) {
  const int fds_before = testsupport::CountOpenFds();
  const int threads_before = testsupport::CountThreads();
  {
    TestServer server(Base());
    ASSERT_TRUE(server.started());
    // refused counts both failed connects and connections closed without a reply. broken counts
    // any other outcome, such as a partial body or another status.
    std::atomic<int> full{0}, refused{0}, broken{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 200; ++i) {
      // Each thread makes its own connection, so up to 200 connections may be open at the same
      // moment against the server's workers.
      clients.emplace_back([&] {
        const int sock = httptest::Connect(server.port());
        if (sock < 0) {
          refused++;
          return;
        }
        httptest::SendAll(sock, Get("/plain.txt"));
        Reply r = httptest::ParseReply(httptest::ReadAll(sock));
        ::close(sock);
        if (r.status == 200 && r.body.size() == 100) full++;
        else if (r.closed_without_reply) refused++;
        else broken++;
      });
    }
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(full + refused, 200);
    EXPECT_EQ(broken, 0);
    EXPECT_GT(full, 0);
  }
  // These counts are checked after the server's scope ends. Every socket and thread it opened must
  // be gone by then, which would fail if one leaked per connection.
  EXPECT_EQ(testsupport::CountOpenFds(), fds_before);
  EXPECT_EQ(testsupport::CountThreads(), threads_before);
}

TEST_F(WebServerTest, HalfSentHeadsAreDroppedAndStopIsBounded) {
  // The time-out is changed only around the constructor and restored right after, so this server
  // gets 300 ms while later servers get 10000.
  web_set_receive_timeout(300);
  TestServer quick(Base());
  web_set_receive_timeout(10000);
  ASSERT_TRUE(quick.started());
  const char half[] = "GET /b HTTP/1.1\r\nHost: x";
  // Ten connections each send a head with no blank line and then go quiet.
  std::vector<int> stalled = httptest::OpenClients(quick.port(), 10, half);
  ASSERT_EQ(stalled.size(), 10u);
  // No worker waits for a half-sent head: this request is served at once.
  EXPECT_EQ(Exchange(quick.port(), Get("/b")).status, 200);
  for (int sock : stalled) {
    // Reading until end of stream waits for the 300 ms head time-out. Each stalled client must
    // then get a 408 and a closed connection.
    Reply late = httptest::ParseReply(httptest::ReadAll(sock));  // after the head time-out
    EXPECT_EQ(late.status, 408);
    EXPECT_EQ(late.headers["connection"], "close");
    ::close(sock);
  }

  // A stop with half-sent heads still open does not wait for their time-out.
  web_set_receive_timeout(kHeldMs);
  TestServer server(Base());
  web_set_receive_timeout(10000);
  ASSERT_TRUE(server.started());
  stalled = httptest::OpenClients(server.port(), 10, half);
  ASSERT_EQ(stalled.size(), 10u);
  EXPECT_EQ(Exchange(server.port(), Get("/b")).status, 200);
  const double start = httptest::NowMs();
  server.Stop();
  EXPECT_LT(httptest::NowMs() - start, kStopBoundMs);
  for (int sock : stalled) ::close(sock);
}

TEST_F(WebServerTest, StopWakesWorkersBlockedOnClients) {
  web_set_receive_timeout(kHeldMs);
  TestServer server(Base());
  web_set_receive_timeout(10000);
  ASSERT_TRUE(server.started());
  // Ten bodies that stop coming hold the ten workers (each relays to a CGI program); twenty-five half-sent
  // heads wait in the reader.
  std::vector<int> clients =
      httptest::OpenClients(server.port(), 10, "POST /echo.cgi HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc");
  const std::vector<int> heads = httptest::OpenClients(server.port(), 25, "GET /b HTTP/1.1\r\n");
  clients.insert(clients.end(), heads.begin(), heads.end());
  ASSERT_EQ(clients.size(), 35u);
  // Polls every 10 ms for up to 30 s until all ten CGI children exist, so the stop is measured
  // only once every worker is busy.
  for (int i = 0; i < 3000 && testsupport::CountChildren() < 10; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(testsupport::CountChildren(), 10) << "every worker is in the middle of a body";
  // The wait for the rest of each body is still pending; the stop does not wait for it.
  const double start = httptest::NowMs();
  server.Stop();
  EXPECT_LT(httptest::NowMs() - start, kStopBoundMs);
  // After Stop returns, no CGI child may remain.
  EXPECT_EQ(testsupport::CountChildren(), 0);
  for (int sock : clients) ::close(sock);
}

}  // namespace
