// The robot sockets without a peer: error texts, the socket library's start-up count, and hosts that are not
// looked up.
#include <gtest/gtest.h>

#include "media/robot/UISocketClient.h"
#include "support/TraceCapture.h"

using namespace SkyvaneLib;

namespace {

TEST(SocketTextTest, ErrorTextTable) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {10055, "Note  No buffer space is available. The socket cannot be connected."},
      {10061, "The attempt to connect was forcefully rejected."},
      {10035, "The socket is marked as nonblocking and the connection cannot be completed immediately."},
      {10049, "The remote address is not a valid address (such as INADDR_ANY or in6addr_any) ."},
      {0, "Uncknow Error"},
      {10054, "Uncknow Error"},
  };
  for (const Case& c : cases) EXPECT_EQ(UISocketR::GetTextError(c.code), CStdString(c.text)) << c.code;
  const CStdString address = UISocketR::GetTextError(10014);
  EXPECT_EQ(address.GetAt(address.GetLength() - 1), ' ');
}

TEST(SocketTextTest, ErrnoValuesMapToWinsockCodes) {
  struct Case {
    int error;
    int code;
  } cases[] = {{ECONNREFUSED, 10061}, {ETIMEDOUT, 10060}, {EHOSTUNREACH, 10065}, {ENETUNREACH, 10051},
               {EWOULDBLOCK, 10035}, {EINPROGRESS, 10036}, {EISCONN, 10056}, {ENOBUFS, 10055}, {EBADF, 10038}};
  for (const Case& c : cases) EXPECT_EQ(plat::WinsockCode(c.error), c.code) << c.error;
}

// A name that is no host name is refused before any lookup: no connection is tried.
TEST(SocketClientTest, MalformedHostFailsWithoutALookup) {
  testsupport::TraceCapture trace;
  std::atomic<int> quitFlag{0};
  UISocketClient client(CStdString("no such robot!"), 4000, &quitFlag);
  EXPECT_EQ(client.GetError(), 1);
  EXPECT_TRUE(trace.Has("Entered UISocketClient::find_host"));
  EXPECT_TRUE(trace.Contains("gethostbyname error : "));
  EXPECT_TRUE(trace.Has("find_host error"));
  EXPECT_FALSE(trace.Contains("WSA_SELECT"));
  EXPECT_FALSE(trace.Contains("Connect error"));
}

// The socket library is started with the first socket object and stopped with the last; a copy shares the
// socket and counts as an object, an assignment does not.
TEST(SocketClientTest, SocketLibraryFollowsTheLiveObjects) {
  ASSERT_EQ(plat::WinsockStartCount(), 0);
  {
    UISocketClient first(CStdString(""), 1, nullptr);
    EXPECT_EQ(plat::WinsockStartCount(), 1);
    EXPECT_EQ(UISocketR::GetSocketCount(), 1);
    {
      UISocketClient copy(first);
      EXPECT_EQ(UISocketR::GetSocketCount(), 2);
      EXPECT_EQ(copy.GetSocket(), first.GetSocket());
      UISocketClient other(CStdString(""), 1, nullptr);
      EXPECT_EQ(UISocketR::GetSocketCount(), 3);
      other = first;
      EXPECT_EQ(UISocketR::GetSocketCount(), 3);
      EXPECT_EQ(other.GetSocket(), first.GetSocket());
    }
    EXPECT_EQ(UISocketR::GetSocketCount(), 1);
    EXPECT_NE(first.GetSocket(), INVALID_SOCKET);  // the copies did not close it
  }
  EXPECT_EQ(UISocketR::GetSocketCount(), 0);
  EXPECT_EQ(plat::WinsockStartCount(), 0);
  UISocketClient again(CStdString(""), 1, nullptr);
  EXPECT_EQ(plat::WinsockStartCount(), 1);
}

}  // namespace
