// The RTSP server library's interface as the program uses it: one server object, made and destroyed by the
// library, that the program initialises, starts and runs on a loop thread of its own until it sets the stop
// bytes. The program reads and writes the public fields at their fixed offsets; every such access is atomic
// (std::atomic_ref), because the loop thread and the program's thread meet only there.
#pragma once

#include <atomic>
#include <cstddef>

#define SABLEWICK_API __attribute__((visibility("default")))

namespace SablewickLib {

class SABLEWICK_API CSablewick {
 public:
  CSablewick();
  ~CSablewick();
  CSablewick(const CSablewick&) = delete;
  CSablewick& operator=(const CSablewick&) = delete;

  // Prepares the server (the back-end's settings and resources).
  bool init_srv();
  // Starts serving; viewers may connect once the loop runs.
  bool start_srv();
  // Runs the server on the calling thread until any of the ten bytes at `stop` is non-zero (read atomically at
  // least every 10 ms). The bytes must stay valid until it returns.
  bool doloop_srv(char* stop);

  enum { STOP_BYTES = 10, OWN_BYTES = 5 };

  // Written and read by the program only: the thread object that runs the loop.
  void* m_pThread;
  // 0 while the loop runs, 1 after it returned (the constructor sets 1: no loop runs yet). Written by the
  // program's loop thread, read by the program's thread.
  char m_cLoopDone;
  // The area handed to doloop_srv; the program sets all of them to 1 to ask the loop to stop.
  char m_cStop[STOP_BYTES];
  // The library's own: which back-end serves this object.
  unsigned char m_own[OWN_BYTES];
};

static_assert(sizeof(CSablewick) == 24, "the program allocates nothing, but reads 24 bytes of layout");
static_assert(offsetof(CSablewick, m_pThread) == 0);
static_assert(offsetof(CSablewick, m_cLoopDone) == 8);
static_assert(offsetof(CSablewick, m_cStop) == 9);
static_assert(offsetof(CSablewick, m_own) == 19);

// The fields as the program and the library touch them.
inline std::atomic_ref<void*> LoopThreadOf(CSablewick& s) { return std::atomic_ref<void*>(s.m_pThread); }
inline std::atomic_ref<char> LoopDoneOf(CSablewick& s) { return std::atomic_ref<char>(s.m_cLoopDone); }
inline std::atomic_ref<char> StopByte(char* stop, int i) { return std::atomic_ref<char>(stop[i]); }

// Whether any of the ten stop bytes at `stop` is set.
inline bool StopRequested(char* stop) {
  for (int i = 0; i < CSablewick::STOP_BYTES; ++i) {
    if (StopByte(stop, i).load(std::memory_order_acquire) != 0) return true;
  }
  return false;
}

}  // namespace SablewickLib
