#include "services/http/WebServerInternal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RequestLengthTest, FindsTheEndOfTheHead) {
  struct Case {
    std::string buf;
    int expected;
  };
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
  EXPECT_STREQ(get_header(&ri, "X-EMPTY"), "");
  EXPECT_STREQ(get_header(&ri, "Connection"), "keep-alive");
  EXPECT_EQ(get_header(&ri, "Missing"), nullptr);
}

TEST(RequestParseTest, RefusesBadRequestLines) {
  const char* cases[] = {"BREW / HTTP/1.1\r\n", "GET / \r\n", "GET /\r\n", "GET / FTP/1.0\r\n", "get / HTTP/1.1\r\n", ""};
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
  for (int i = 0; i < 70; ++i) text += "H" + std::to_string(i) + ": v\r\n";
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  WebRequestInfo ri{};
  ASSERT_TRUE(web_parse_request(buf.data(), &ri));
  EXPECT_EQ(ri.num_headers, 64);
  EXPECT_STREQ(ri.http_headers[63].name, "H63");
}

TEST(ExtensionMatchTest, MatchesListEntries) {
  struct Case {
    const char* path;
    const char* list;
    bool expected;
  };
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
  EXPECT_TRUE(check_nonce(key, nonce.c_str(), 1300));
  EXPECT_FALSE(check_nonce(key, nonce.c_str(), 1301)) << "expired";
  EXPECT_FALSE(check_nonce(key, nonce.c_str(), 999)) << "from the future";
  EXPECT_FALSE(check_nonce(other, nonce.c_str(), 1000)) << "another server's";
  EXPECT_FALSE(check_nonce(key, "1000", 1000)) << "bare time stamp";
  std::string forged = "1200" + nonce.substr(nonce.find('-'));
  EXPECT_FALSE(check_nonce(key, forged.c_str(), 1200)) << "time changed";
}

}  // namespace
