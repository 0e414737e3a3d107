/*
 * Tests the UICopyMemory reader/writer gate by opening its named events from outside and watching
 * who waits on them. Each gate is numbered by init, and each one creates three read events
 * numbered from the shared counter cmpSubReader and shares one event named "write".
 * beginRead/endRead and beginWrite/endWrite must pair up, and fini removes the events and gives
 * the counter back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CopyMemory.h"
#include "plat/kernel.h"

using SkyvaneLib::UICopyMemory;

namespace {

// For example, ReadName(5, 12) gives "read_5_12", which names the read event of gate 5 that took
// counter value 12.
std::string ReadName(int id, int n) { return "read_" + std::to_string(id) + "_" + std::to_string(n); }

// Blocks until some thread waits on the named event (the gate's events are reachable by name in this process).
void WaitForWaiter(const std::string& name) {
  HANDLE h = OpenEventA(SYNCHRONIZE, FALSE, name.c_str());
  ASSERT_NE(h, nullptr) << name;
  while (plat::WaitersOn(h) == 0) std::this_thread::yield();
  CloseHandle(h);
}

bool Exists(const std::string& name) {
  HANDLE h = OpenEventA(SYNCHRONIZE, FALSE, name.c_str());
  if (h) CloseHandle(h);
  return h != nullptr;
}

// Each end fails without a matching begin, and an end of the other kind also fails, so a read slot
// cannot be released by endWrite.
TEST(UICopyMemory, EndsWithoutBeginsFail) {
  UICopyMemory gate;
  EXPECT_FALSE(gate.beginRead());  // never initialised
  EXPECT_FALSE(gate.beginWrite());
  ASSERT_TRUE(gate.init(9));
  struct Case {
    const char* what;
    bool (UICopyMemory::*end)();
  };
  const Case cases[] = {{"endRead", &UICopyMemory::endRead}, {"endWrite", &UICopyMemory::endWrite}};
  for (const Case& c : cases) EXPECT_FALSE((gate.*c.end)()) << c.what;
  ASSERT_TRUE(gate.beginRead());
  EXPECT_FALSE(gate.endWrite());
  EXPECT_TRUE(gate.endRead());
  EXPECT_FALSE(gate.endRead());
  ASSERT_TRUE(gate.beginWrite());
  EXPECT_FALSE(gate.endRead());
  EXPECT_TRUE(gate.endWrite());
  EXPECT_FALSE(gate.endWrite());
  gate.fini();
}

TEST(UICopyMemory, GatesHaveTheirOwnReadEventsAndShareTheWriteToken) {
  // The counter is static, so the expected event names are taken relative to any gates made
  // earlier in the process.
  const int before = UICopyMemory::cmpSubReader;
  UICopyMemory screen, robot;
  ASSERT_TRUE(screen.init(2));
  ASSERT_TRUE(robot.init(1));
  // Screen was initialised first, so it took counter values before to before+2, and robot took
  // before+3 to before+5.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Exists(ReadName(2, before + i)));
    EXPECT_TRUE(Exists(ReadName(1, before + 3 + i)));
  }
  ASSERT_TRUE(screen.beginWrite());
  HANDLE write = OpenEventA(SYNCHRONIZE, FALSE, "write");
  ASSERT_NE(write, nullptr);
  // A zero timeout that returns WAIT_TIMEOUT shows the shared write event is held after
  // screen.beginWrite.
  EXPECT_EQ(WaitForSingleObject(write, 0), WAIT_TIMEOUT);  // the robot gate's writer would have to wait
  EXPECT_TRUE(screen.endWrite());
  CloseHandle(write);
  screen.fini();
  robot.fini();
  // After fini the counter is back to its old value and the named events no longer exist.
  EXPECT_EQ(UICopyMemory::cmpSubReader, before);
  EXPECT_FALSE(Exists(ReadName(2, before)));
  EXPECT_FALSE(Exists("write"));
}

TEST(UICopyMemory, AFourthReaderWaitsForAnEndOfRead) {
  const int first = UICopyMemory::cmpSubReader;
  UICopyMemory gate;
  ASSERT_TRUE(gate.init(5));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(gate.beginRead());
  std::atomic<bool> fourthIn{false};
  std::thread fourth([&] {
    gate.beginRead();
    fourthIn = true;
  });
  // The fourth reader blocks on the read event of the gate's first slot, so the test can wait on
  // that name.
  WaitForWaiter(ReadName(5, first));  // it is trying the slots, all taken
  EXPECT_FALSE(fourthIn);
  EXPECT_TRUE(gate.endRead());
  fourth.join();
  EXPECT_TRUE(fourthIn);
  EXPECT_TRUE(gate.endRead());
  gate.fini();
}

TEST(UICopyMemory, ReadersWaitWhileAWriterHoldsTheGate) {
  UICopyMemory gate;
  ASSERT_TRUE(gate.init(6));
  ASSERT_TRUE(gate.beginWrite());
  std::atomic<bool> readerIn{false};
  std::thread reader([&] {
    gate.beginRead();
    readerIn = true;
    gate.endRead();
  });
  // A reader blocks on the shared write event while a writer holds the gate.
  WaitForWaiter("write");
  EXPECT_FALSE(readerIn);
  EXPECT_TRUE(gate.endWrite());
  reader.join();
  EXPECT_TRUE(readerIn);
  gate.fini();
}

TEST(UICopyMemory, ReadersNeverSeeATornFrame) {
  constexpr size_t kFrame = 64 * 1024;
  constexpr int kReads = 300;
  std::vector<unsigned char> frame(kFrame, 0);
  UICopyMemory gate;
  ASSERT_TRUE(gate.init(7));
  std::atomic<bool> readerDone{false};
  std::atomic<int> torn{0};
  std::thread writer([&] {
    // The byte value wraps past 255, but every byte of one frame still gets the same value, so the
    // check stays valid.
    for (unsigned char value = 1; !readerDone; ++value) {
      if (!gate.beginWrite()) continue;
      for (size_t i = 0; i < kFrame; ++i) frame[i] = value;
      gate.endWrite();
      std::this_thread::yield();
    }
  });
  std::thread reader([&] {
    std::vector<unsigned char> copy(kFrame);
    for (int r = 0; r < kReads; ++r) {
      gate.beginRead();
      std::memcpy(copy.data(), frame.data(), kFrame);
      gate.endRead();
      // Any byte that differs from the first one shows a copy that overlapped a write.
      for (size_t i = 1; i < kFrame; ++i) {
        if (copy[i] != copy[0]) {
          ++torn;
          break;
        }
      }
    }
    readerDone = true;
  });
  reader.join();
  writer.join();
  EXPECT_EQ(torn, 0);
  gate.fini();
}

}  // namespace
