#include "app/main/RtspServer.h"

#include <new>

#include "app/main/RunSleep.h"
#include "foundation/Thread.h"
#include "foundation/TraceFunc.h"

using SkyvaneLib::UIThread;
using SkyvaneLib::UITraceFunc;
using namespace SablewickLib;

namespace {

// The end looks often for the loop's return: the quit waits no longer than it must, 500 ms at most.
constexpr int kExitWaits = 50;
constexpr DWORD kExitWaitMs = 10;

bool LoopEnded(CSablewick& server) { return LoopDoneOf(server).load(std::memory_order_acquire) == 1; }

}  // namespace

CSablewick* StartRtspServer() {
  auto* server = new (std::nothrow) CSablewick;
  if (!server) {
    UITraceFunc::__Trace("m_pSablewick null");
    return nullptr;
  }
  LoopThreadOf(*server).store(nullptr);
  for (int i = 0; i < CSablewick::STOP_BYTES; ++i) StopByte(server->m_cStop, i).store(0);
  server->init_srv();
  auto* loop = new (std::nothrow) UIThread;
  LoopThreadOf(*server).store(loop);
  if (!loop || !loop->InitThread(&ThreadDoloopSrv, THREAD_PRIORITY_LOWEST, server, false)) {
    UITraceFunc::__Trace("init_srv RTSP ko");
  }
  server->start_srv();
  // Marked running before the thread starts: a stop that came before the thread's first step would otherwise
  // see the constructor's "done" and free the object the thread is about to use.
  LoopDoneOf(*server).store(0, std::memory_order_release);
  if (!loop || !loop->Run()) {
    LoopDoneOf(*server).store(1, std::memory_order_release);
    UITraceFunc::__Trace("start_srv RTSP ko");
  }
  return server;
}

DWORD WINAPI ThreadDoloopSrv(LPVOID parameter) {
  auto* server = static_cast<CSablewick*>(parameter);
  if (!server) return 0;
  LoopDoneOf(*server).store(0, std::memory_order_release);
  server->doloop_srv(server->m_cStop);
  LoopDoneOf(*server).store(1, std::memory_order_release);
  return 0;
}

bool exit_srv(CSablewick* server) {
  UITraceFunc scope("Sablewick::~exit_srv");
  if (!server) return true;
  for (int i = 0; i < CSablewick::STOP_BYTES; ++i) StopByte(server->m_cStop, i).store(1, std::memory_order_release);
  int waits = 0;
  while (!LoopEnded(*server) && waits < kExitWaits) {
    RunSleep(kExitWaitMs);
    ++waits;
  }
  // A loop seen ended only after the last wait still counts as a miss.
  if (LoopEnded(*server) && waits < kExitWaits) {
    UITraceFunc::__Trace("Exit fonction exit_srv ok");
  } else {
    // No thread is killed: the loop goes on detached and keeps its objects (ReleaseRtspServer).
    UITraceFunc::__Trace("Error exit_srv cmp == 5");
  }
  return true;
}

void ReleaseRtspServer(CSablewick*& server) {
  if (!server) return;
  // The thread object is not used by the loop: freeing it detaches a thread that still runs.
  delete static_cast<UIThread*>(LoopThreadOf(*server).exchange(nullptr));
  if (LoopEnded(*server)) {
    delete server;
  } else {
    UITraceFunc::__Trace("Sablewick : boucle encore active, objet conserve");
    plat::NoteThreadLeftRunning();
  }
  server = nullptr;
}
