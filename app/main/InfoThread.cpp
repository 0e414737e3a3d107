#include "app/main/InfoThread.h"

#include <new>

#include "app/main/RunSleep.h"
#include "foundation/TraceFunc.h"

using SkyvaneLib::CStdString;
using SkyvaneLib::UIThread;
using SkyvaneLib::UITraceFunc;

namespace {

constexpr int kTicksPerRefresh = 100;  // one refresh per 101 sleeps of 10 ms
constexpr DWORD kTickMs = 10;
// The stop looks often (the thread ends within its 10 ms tick): the quit waits no longer than it must, 1 s at most.
constexpr int kStopWaits = 200;
constexpr DWORD kStopWaitMs = 5;

void RunInfoLoop(InfoThreadState& state) {
  int i = 0;
  while (!state.stop.load()) {
    if (i == kTicksPerRefresh) {
      const short cpu = state.cpu ? state.cpu->GetUsage() : -1;
      if (state.publish) state.publish(cpu);
      i = 0;
    } else {
      ++i;
    }
    RunSleep(kTickMs);
  }
}

}  // namespace

DWORD WINAPI ThreadInfoCPU(LPVOID parameter) {
  auto* holder = static_cast<std::shared_ptr<InfoThreadState>*>(parameter);
  if (!holder) return 0;
  std::shared_ptr<InfoThreadState> state = std::move(*holder);
  delete holder;
  try {
    RunInfoLoop(*state);
  } catch (...) {
    UITraceFunc scope("ThreadInfoCPU");
    UITraceFunc::__Trace("catch exception ");
  }
  {
    UITraceFunc scope("ThreadInfoCPU");
    UITraceFunc::__Trace("Exit ThreadInfoCPU");
  }
  state->done = true;
  return 0;
}

bool StartInfoThread(UIThread*& thread, const std::shared_ptr<InfoThreadState>& state) {
  thread = new (std::nothrow) UIThread;
  if (!thread) return false;
  auto* holder = new std::shared_ptr<InfoThreadState>(state);
  if (thread->InitThread(&ThreadInfoCPU, THREAD_PRIORITY_LOWEST, holder, false) && thread->Run()) return true;
  // A thread left at its start gate never runs: the holder is still ours.
  delete thread;
  thread = nullptr;
  delete holder;
  return false;
}

void StopInfoThread(UIThread*& thread, std::shared_ptr<InfoThreadState>& state) {
  if (state) {
    state->stop = true;
    if (thread) {
      int waits = 0;
      while (!state->done.load() && waits < kStopWaits) {
        RunSleep(kStopWaitMs);
        ++waits;
      }
      if (waits >= kStopWaits) {
        UITraceFunc::__Trace("Wait error Sortie info CPU ");
        if (!state->done.load()) plat::NoteThreadLeftRunning();
      }
    }
  }
  // Frees the table slot; a thread still running goes on detached with its own reference to the state.
  delete thread;
  thread = nullptr;
  state.reset();
}

CStdString FormatInfoText(double fps, int cpu) {
  CStdString text;
  text.Format("{p}{c #2F6F95}FPS: %.02f - CPU: %d%%{/c}{y 10}{n}{/p}", fps, cpu);
  return text;
}
