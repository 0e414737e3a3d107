#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "services/http/support/http_test_support.h"
#include "support/TempDir.h"

namespace {

using httptest::Get;
using httptest::Reply;
using testsupport::TempDir;
using httptest::TestServer;

// Every reply on a connection, in order: sends the bytes in one piece and reads until the server closes.
// A reply to HEAD is a head alone, whatever its Content-Length says.
std::vector<Reply> Replies(int port, const std::string& bytes, const std::vector<bool>& head_only = {}) {
  const int sock = httptest::Connect(port);
  EXPECT_GE(sock, 0);
  httptest::SendAll(sock, bytes);
  const std::string raw = httptest::ReadAll(sock);
  ::close(sock);
  std::vector<Reply> replies;
  size_t pos = 0;
  while (pos < raw.size()) {
    const size_t end = raw.find("\r\n\r\n", pos);
    if (end == std::string::npos) {
      replies.push_back(httptest::ParseReply(raw.substr(pos)));
      break;
    }
    Reply head = httptest::ParseReply(raw.substr(pos, end + 4 - pos));
    size_t body = 0;
    const bool is_head = replies.size() < head_only.size() && head_only[replies.size()];
    if (!is_head && head.headers.count("content-length")) body = std::stoul(head.headers["content-length"]);
    else if (!is_head) body = raw.size() - end - 4;
    replies.push_back(httptest::ParseReply(raw.substr(pos, end + 4 + body - pos)));
    pos = end + 4 + body;
  }
  return replies;
}

class FramingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.MakeDir("www");
    dir_.Write("www/b", "from b");
    dir_.Write("www/c", "from c");
  }
  httptest::Options KeepAlive() const {
    return {{"document_root", root_}, {"enable_keep_alive", "yes"}, {"enable_directory_listing", "no"}};
  }
  TempDir dir_;
  std::string root_;
};

TEST_F(FramingTest, PipelinedRequestsAreAnsweredInOrder) {
  TestServer server(KeepAlive());
  ASSERT_TRUE(server.started());
  // A body the handler never reads is skipped, not taken for the next request.
  const std::string bytes = Get("/b") + "GET /c HTTP/1.1\r\nContent-Length: 15\r\n\r\nGET /b HTTP/1.1" +
                            Get("/missing") + Get("/b", "Connection: close\r\n");
  std::vector<Reply> replies = Replies(server.port(), bytes);
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0].body, "from b");
  EXPECT_EQ(replies[1].body, "from c");
  EXPECT_EQ(replies[2].status, 404);
  EXPECT_EQ(replies[3].body, "from b");
  EXPECT_EQ(replies[3].headers["connection"], "close");
}

// A kept-alive client's next head, sent as soon as the reply came, arriving in pieces: the first piece right away
// (the worker that served it may still be waiting for the head), the rest after it has given up.
TEST_F(FramingTest, ANextHeadInPiecesIsAnsweredOnAKeptAliveConnection) {
  TestServer server(KeepAlive());
  ASSERT_TRUE(server.started());
  const int sock = httptest::Connect(server.port());
  ASSERT_GE(sock, 0);
  const std::string head = Get("/b");
  for (const size_t split : {size_t{0}, size_t{1}, size_t{9}, head.size() - 1}) {
    ASSERT_TRUE(httptest::SendAll(sock, Get("/c")));
    EXPECT_EQ(httptest::ReadOneReply(sock).body, "from c") << split;
    if (split > 0) ASSERT_TRUE(httptest::SendAll(sock, head.substr(0, split)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(httptest::SendAll(sock, head.substr(split)));
    EXPECT_EQ(httptest::ReadOneReply(sock).body, "from b") << split;
  }
  ::close(sock);
}

TEST_F(FramingTest, HeadsThatCouldHideABodyEndTheConnection) {
  TestServer server(KeepAlive());
  ASSERT_TRUE(server.started());
  std::string many = "GET /b HTTP/1.1\r\n";
  for (int i = 0; i < 64; ++i) many += "X-H" + std::to_string(i) + ": v\r\n";
  many += "Content-Length: 15\r\n\r\n";
  struct Case {
    const char* name;
    std::string request;  // its body, if any, is a request of its own that must never be answered
    int status;
  };
  const Case cases[] = {
      {"chunked", "POST /b HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string("f\r\nGET /c HTTP/1.1\r\n0\r\n\r\n"),
       501},
      {"length after the 64th header", many + "GET /c HTTP/1.1", 431},
      {"blank before the colon", "GET /b HTTP/1.1\r\nContent-Length : 15\r\n\r\nGET /c HTTP/1.1", 400},
      {"two lengths", "GET /b HTTP/1.1\r\nContent-Length: 15\r\nContent-Length: 0\r\n\r\nGET /c HTTP/1.1", 400},
      {"line without a colon", "GET /b HTTP/1.1\r\nContent-Length\r\n\r\n", 400},
  };
  for (const Case& c : cases) {
    std::vector<Reply> replies = Replies(server.port(), c.request + "\r\n\r\n" + Get("/c"));
    ASSERT_EQ(replies.size(), 1u) << c.name;
    EXPECT_EQ(replies[0].status, c.status) << c.name;
    EXPECT_EQ(replies[0].headers["connection"], "close") << c.name;
  }
  // The same length twice frames its body soundly.
  std::vector<Reply> same = Replies(
      server.port(), "GET /b HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nxyz" + Get("/c", "Connection: close\r\n"));
  ASSERT_EQ(same.size(), 2u);
  EXPECT_EQ(same[1].body, "from c");
}

TEST_F(FramingTest, ReplyToHeadNeverCarriesABody) {
  dir_.MakeDir("www/dir");
  TestServer server(KeepAlive());
  ASSERT_TRUE(server.started());
  const std::string bytes = "HEAD /missing HTTP/1.1\r\n\r\nHEAD /b HTTP/1.1\r\n\r\nHEAD /b HTTP/1.1\r\nRange: bytes=100-\r\n\r\n"
                            "HEAD /dir/ HTTP/1.1\r\n\r\n" + Get("/c", "Connection: close\r\n");
  std::vector<Reply> replies = Replies(server.port(), bytes, {true, true, true, true});
  ASSERT_EQ(replies.size(), 5u);
  const int statuses[] = {404, 200, 416, 403, 200};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(replies[i].status, statuses[i]) << i;
    EXPECT_EQ(replies[i].body, "") << i;
  }
  EXPECT_NE(replies[0].headers["content-length"], "0");  // the length of the body a GET would get
  EXPECT_EQ(replies[4].body, "from c");
}

}  // namespace
