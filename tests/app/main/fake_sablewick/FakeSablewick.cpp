/*
 * Stands in for the RTSP library's CSablewick and lets tests drive it. Each constructor,
 * destructor, init_srv, start_srv and doloop_srv call bumps a process-wide count under one mutex.
 * doloop_srv blocks until its stop bytes ask it to stop and no hold is set. Tests reset the
 * counts, read them, hold and release loops, and wait for a number of loops to be entered.
 */
#include "app/main/fake_sablewick/FakeSablewick.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "outside/sablewick/Sablewick.h"

namespace fakesablewick {
namespace {

// One lock for the counts and the hold flag, so a test's controls and the fake's calls on other
// threads see one state.
std::mutex g_lock;  // guards everything below
std::condition_variable g_changed;
Counts g_counts{};
bool g_hold = false;

}  // namespace

void Reset() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_counts = Counts{};
  g_hold = false;
  // Wakes every waiter so it re-checks the cleared counts and hold at once.
  g_changed.notify_all();
}

Counts GetCounts() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_counts;
}

void HoldLoops() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_hold = true;
}

void ReleaseLoops() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_hold = false;
  g_changed.notify_all();
}

bool WaitLoopsEntered(int count) {
  std::unique_lock<std::mutex> lock(g_lock);
  // The predicate is re-checked on each wake-up, including the notify doloop_srv sends after
  // counting an entry. The result is false when 10 s pass with fewer loops entered.
  return g_changed.wait_for(lock, std::chrono::seconds(10), [&] { return g_counts.loopsEntered >= count; });
}

}  // namespace fakesablewick

namespace SablewickLib {

using namespace fakesablewick;

CSablewick::CSablewick() : m_pThread(nullptr), m_cLoopDone(1), m_cStop{}, m_own{} {
  std::lock_guard<std::mutex> lock(g_lock);
  ++g_counts.constructed;
}

CSablewick::~CSablewick() {
  std::lock_guard<std::mutex> lock(g_lock);
  ++g_counts.destroyed;
}

bool CSablewick::init_srv() {
  std::lock_guard<std::mutex> lock(g_lock);
  ++g_counts.init;
  return true;
}

bool CSablewick::start_srv() {
  std::lock_guard<std::mutex> lock(g_lock);
  ++g_counts.start;
  return true;
}

bool CSablewick::doloop_srv(char* stop) {
  std::unique_lock<std::mutex> lock(g_lock);
  ++g_counts.loopsEntered;
  // Lets WaitLoopsEntered see this entry without waiting for its timeout.
  g_changed.notify_all();
  // The stop bytes are plain stores of the program: looked at every millisecond.
  while (!(StopRequested(stop) && !g_hold)) g_changed.wait_for(lock, std::chrono::milliseconds(1));
  ++g_counts.loopsLeft;
  g_changed.notify_all();
  return true;
}

}  // namespace SablewickLib
