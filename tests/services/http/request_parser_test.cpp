/*
 * Tests the HTTP server's parsing and checking helpers directly on buffers built in each test.
 * get_request_len finds where a head ends. web_parse_request parses a NUL-terminated head into a
 * WebRequestInfo whose header lookups ignore case. check_framing then uses that parse and the
 * count of header lines to decide whether a body follows and how long it is. Table-driven cases
 * also cover normalize_uri, match_extension, NonceCounts and make_nonce with check_nonce.
 */
#include "services/http/WebServerInternal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(RequestLengthTest, FindsTheEndOfTheHead) {
  struct Case {
    std::string buf;
    int expected;
  };
  // The result is the head's length including the blank line, 0 while it is incomplete, and -1 for
  // a control byte. For example, 14 + 2 + 2 = 18, and with bare LFs 14 + 1 + 1 = 16, excluding the
  // body. Byte 0xe9 and a tab are accepted: 5 + 1 + 9 + 2 + 4 + 2 + 2 = 25.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", 18},
      {"GET / HTTP/1.1\n\nbody", 16},
      {"GET / HTTP/1.1\r\nHost: x\r\n", 0},
      {"GET / HTTP/1.1\r\nHost: x\r\n\r", 0},
      {"GET /\x01 HTTP/1.1\r\n\r\n", -1},
      {"GET / HTTP/1.1\r\nX: \x7f\r\n\r\n", -1},
      {"GET /\xe9 HTTP/1.1\r\nX:\ta\r\n\r\n", 25},
  };
  for (const Case& c : cases)
    EXPECT_EQ(get_request_len(c.buf.data(), static_cast<int>(c.buf.size())), c.expected) << c.buf;
}

TEST(RequestParseTest, RequestLineAndHeaders) {
  // Leading and doubled blanks around the request line's parts and blanks after a colon are
  // dropped, and the version comes back without its HTTP/ prefix.
  std::string text = "  GET  /a?b=1  HTTP/1.1\r\nHost: studio:8081\r\nX-Empty:\r\nConnection:   keep-alive\r\n";
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  WebRequestInfo ri{};
  ASSERT_TRUE(web_parse_request(buf.data(), &ri));
  EXPECT_STREQ(ri.request_method, "GET");
  EXPECT_STREQ(ri.uri, "/a?b=1");
  EXPECT_STREQ(ri.http_version, "1.1");
  ASSERT_EQ(ri.num_headers, 3);
  EXPECT_STREQ(get_header(&ri, "host"), "studio:8081");
  // An empty value reads as "", and a missing header reads as nullptr.
  EXPECT_STREQ(get_header(&ri, "X-EMPTY"), "");
  EXPECT_STREQ(get_header(&ri, "Connection"), "keep-alive");
  EXPECT_EQ(get_header(&ri, "Missing"), nullptr);
}

TEST(RequestParseTest, RefusesBadRequestLines) {
  // Refused cases: an unknown method, a missing or non-HTTP version, a lowercase method and empty
  // text.
  const char* cases[] = {"BREW / HTTP/1.1\r\n", "GET / \r\n", "GET /\r\n", "GET / FTP/1.0\r\n", "get / HTTP/1.1\r\n", "",
                         // header lines without a name and a colon
                         "GET / HTTP/1.1\r\nBogus\r\n", "GET / HTTP/1.1\r\n: value\r\n",
                         "GET / HTTP/1.1\r\nHost: x\r\nno colon here\r\nContent-Length: 5\r\n"};
  for (const char* c : cases) {
    std::string text = c;
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    WebRequestInfo ri{};
    EXPECT_FALSE(web_parse_request(buf.data(), &ri)) << c;
  }
}

TEST(RequestParseTest, KeepsAtMost64Headers) {
  std::string text = "GET / HTTP/1.1\r\n";
  // 70 headers are sent; the parse still succeeds with the first 64, so index 63 is H63.
  for (int i = 0; i < 70; ++i) text += "H" + std::to_string(i) + ": v\r\n";
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  WebRequestInfo ri{};
  ASSERT_TRUE(web_parse_request(buf.data(), &ri));
  EXPECT_EQ(ri.num_headers, 64);
  EXPECT_STREQ(ri.http_headers[63].name, "H63");
}

// The framing decision for a head, by its header lines.
WebFraming Framing(const std::vector<std::string>& lines) {
  std::string text = "POST / HTTP/1.1\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  WebRequestInfo ri{};
  int header_lines = 0;
  // header_lines counts every line, including those beyond the 64 kept, for check_framing.
  EXPECT_TRUE(web_parse_request(buf.data(), &ri, &header_lines)) << text;
  return check_framing(&ri, header_lines);
}

TEST(FramingTest, OnlyOneSoundContentLengthFramesABody) {
  std::vector<std::string> many;
  for (int i = 0; i < 64; ++i) many.push_back("H" + std::to_string(i) + ": v");
  std::vector<std::string> too_many = many;
  too_many.push_back("Content-Length: 5");
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int status;
    int64_t length;
  };
  const Case cases[] = {
      {"no body", {"Host: x"}, 0, -1},
      {"a length", {"Content-Length: 12"}, 0, 12},
      {"the same length twice", {"Content-Length: 3", "content-length: 3"}, 0, 3},
      {"trailing blanks", {"Content-Length: 7  "}, 0, 7},
      {"64 headers", many, 0, -1},
      {"a length after the 64th header", too_many, 431, -1},
      {"two lengths", {"Content-Length: 5", "Content-Length: 6"}, 400, -1},
      {"blank before the colon", {"Content-Length : 5"}, 400, -1},
      {"tab before the colon", {"Content-Length\t: 5"}, 400, -1},
      {"folded line", {"X: a", " b: c"}, 400, -1},
      {"chunked", {"Transfer-Encoding: chunked"}, 501, -1},
      {"any transfer coding, any case", {"transfer-encoding: identity", "Content-Length: 3"}, 501, -1},
      {"signed length", {"Content-Length: +5"}, 400, -1},
      {"negative length", {"Content-Length: -5"}, 400, -1},
      {"length with text", {"Content-Length: 5x"}, 400, -1},
      {"empty length", {"Content-Length:"}, 400, -1},
      {"length too big", {"Content-Length: 99999999999999999999"}, 400, -1},
  };
  for (const Case& c : cases) {
    const WebFraming f = Framing(c.lines);
    EXPECT_EQ(f.status, c.status) << c.name;
    // The length is compared only for accepted heads.
    if (c.status == 0) {
      EXPECT_EQ(f.content_length, c.length) << c.name;
    }
  }
}

TEST(UriNormalTest, DotSegmentsAndRepeatedSeparatorsGo) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Dot and dot-dot segments, including three dots, are dropped without removing a parent, so
  // /a/../b gives /a/b. Backslashes become slashes, and repeated separators collapse. Names that
  // only start or end with a dot stay.
  const Case cases[] = {
      {"/a/b", "/a/b"},           {"/./protected/p", "/protected/p"}, {"/a/./b/.", "/a/b/"},
      {"/.", "/"},                {"//a//b", "/a/b"},                 {"/a\\b", "/a/b"},
      {"/a/../b", "/a/b"},        {"/../../x", "/x"},                 {"/.../x", "/x"},
      {"/.hidden", "/.hidden"},   {"/a.b/c.", "/a.b/c."},             {"/a/.\\b", "/a/b"},
      {"/..\\.\\x", "/x"},
  };
  for (const Case& c : cases) {
    // The copy includes the NUL because normalize_uri rewrites the string in place.
    std::vector<char> buf(c.in, c.in + std::strlen(c.in) + 1);
    normalize_uri(buf.data());
    EXPECT_STREQ(buf.data(), c.out) << c.in;
  }
}

TEST(NonceCountTest, EachNonceTakesEveryCountOnceAndOnlyGrowing) {
  NonceCounts counts;
  // Per nonce, a count is accepted only if it is above the last accepted one: 1, then 1 is
  // refused, 5 is accepted and 4 is refused. n2 keeps its own run.
  EXPECT_TRUE(counts.Accept("n1", 1, 1000, 1000));
  EXPECT_FALSE(counts.Accept("n1", 1, 1000, 1001)) << "replayed";
  EXPECT_TRUE(counts.Accept("n1", 5, 1000, 1002)) << "counts may skip";
  EXPECT_FALSE(counts.Accept("n1", 4, 1000, 1003)) << "but not go back";
  EXPECT_TRUE(counts.Accept("n2", 1, 1000, 1003)) << "another nonce has its own run";
}

TEST(NonceTest, EveryChallengeHasItsOwnNonce) {
  unsigned char key[32] = {4};
  const std::string a = make_nonce(key, 1000);
  const std::string b = make_nonce(key, 1000);
  EXPECT_NE(a, b);
  EXPECT_TRUE(check_nonce(key, a.c_str(), 1000));
  EXPECT_TRUE(check_nonce(key, b.c_str(), 1000));
  // This splices b's middle part between a's first and last parts. check_nonce refuses the result,
  // so the parts are checked together rather than one by one.
  std::string other_serial = a.substr(0, a.find('-') + 1) + b.substr(b.find('-') + 1, 16) + a.substr(a.rfind('-'));
  EXPECT_FALSE(check_nonce(key, other_serial.c_str(), 1000)) << other_serial;
}

TEST(ExtensionMatchTest, MatchesListEntries) {
  struct Case {
    const char* path;
    const char* list;
    bool expected;
  };
  // Matching is by the path's ending, ignoring case. A path equal to the extension does not match,
  // and an empty list entry matches any path, such as /w/a.txt.
  const Case cases[] = {
      {"/w/a.cgi", ".cgi,.pl,.php", true},  {"/w/A.PL", ".cgi,.pl,.php", true}, {"/w/a.cgix", ".cgi,.pl", false},
      {".cgi", ".cgi", false},               {"/w/a.txt", ".cgi,,.pl", true},  {"/w/page.shtml", ".shtml,.shtm", true},
  };
  for (const Case& c : cases) EXPECT_EQ(match_extension(c.path, c.list), c.expected) << c.path << " " << c.list;
}

TEST(NonceTest, OnlyOurOwnFreshNoncesPass) {
  unsigned char key[32] = {1, 2, 3};
  unsigned char other[32] = {9};
  const std::string nonce = make_nonce(key, 1000);
  EXPECT_TRUE(check_nonce(key, nonce.c_str(), 1000));
  // A nonce made at 1000 passes from 1000 through 1300. It fails at 1301 and, being from the
  // future, at 999.
  EXPECT_TRUE(check_nonce(key, nonce.c_str(), 1300));
  EXPECT_FALSE(check_nonce(key, nonce.c_str(), 1301)) << "expired";
  EXPECT_FALSE(check_nonce(key, nonce.c_str(), 999)) << "from the future";
  EXPECT_FALSE(check_nonce(other, nonce.c_str(), 1000)) << "another server's";
  EXPECT_FALSE(check_nonce(key, "1000", 1000)) << "bare time stamp";
  // Only the leading time before the first '-' is changed to 1200, and the nonce fails even when
  // checked at 1200.
  std::string forged = "1200" + nonce.substr(nonce.find('-'));
  EXPECT_FALSE(check_nonce(key, forged.c_str(), 1200)) << "time changed";
}

}  // namespace
