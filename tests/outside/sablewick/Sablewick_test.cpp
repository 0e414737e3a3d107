// The RTSP library stand-in with its null back-end, as the program drives it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>
#include <thread>

#include "outside/sablewick/Sablewick.h"

using SablewickLib::CSablewick;

namespace {

// The entry points are driven with the null back-end even when the program runs outside CTest, which sets it too:
// no test here listens on the real port.
const bool kNullBackEnd = setenv("TESSALY_RTSP", "null", 1) == 0;

TEST(Sablewick, NewObjectRunsNoLoopAndInitialisesAndStarts) {
  ASSERT_TRUE(kNullBackEnd);
  CSablewick server;
  EXPECT_EQ(server.m_pThread, nullptr);
  EXPECT_EQ(SablewickLib::LoopDoneOf(server).load(), 1);
  EXPECT_FALSE(SablewickLib::StopRequested(server.m_cStop));
  EXPECT_TRUE(server.init_srv());
  EXPECT_TRUE(server.start_srv());
}

// Any one of the ten bytes stops the loop, whichever it is.
TEST(Sablewick, LoopRunsUntilAnyStopByteIsSet) {
  for (int byte : {0, 4, 9}) {
    CSablewick server;
    ASSERT_TRUE(server.init_srv());
    ASSERT_TRUE(server.start_srv());
    std::promise<bool> result;
    std::thread loop([&] { result.set_value(server.doloop_srv(server.m_cStop)); });
    auto ended = result.get_future();
    EXPECT_EQ(ended.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout) << byte;
    SablewickLib::StopByte(server.m_cStop, byte).store(1);
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready) << byte;
    EXPECT_TRUE(ended.get());
    loop.join();
  }
}

TEST(Sablewick, LoopWithoutStopAreaRefuses) {
  CSablewick server;
  EXPECT_FALSE(server.doloop_srv(nullptr));
}

// Objects are independent: stopping one loop leaves the other running.
TEST(Sablewick, TwoObjectsHaveTheirOwnLoops) {
  CSablewick first, second;
  std::promise<void> firstDone, secondDone;
  std::thread a([&] { first.doloop_srv(first.m_cStop); firstDone.set_value(); });
  std::thread b([&] { second.doloop_srv(second.m_cStop); secondDone.set_value(); });
  SablewickLib::StopByte(first.m_cStop, 0).store(1);
  EXPECT_EQ(firstDone.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto other = secondDone.get_future();
  EXPECT_EQ(other.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
  SablewickLib::StopByte(second.m_cStop, 0).store(1);
  EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  a.join();
  b.join();
}

}  // namespace
