// The studio's end after its shutdown left threads running past their waits: it ends while they are at work,
// and nothing they use is freed under them.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/main/ActionPool.h"
#include "app/main/InfoThread.h"
#include "app/main/RtspServer.h"
#include "app/main/RunSleep.h"
#include "app/main/fake_sablewick/FakeSablewick.h"
#include "app/shell/UserRecord.h"
#include "foundation/TraceFunc.h"
#include "foundation/XMLFile.h"
#include "plat/kernel.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "support/EndWhileBusy.h"

using testsupport::ExpectCleanEndWhileBusy;
using testsupport::RequireInRun;

namespace {

// What a late worker does, for as long as it runs: it traces, posts its results to the UI thread and, for an
// action, reads the program's records (the logged-in user's).
[[noreturn]] void WorkForever(DWORD uiThread, std::atomic<bool>* busy, bool action) {
  for (;;) {
    SkyvaneLib::UITraceFunc::__Trace("encore au travail");
    plat::PostToThread(uiThread, [] {});
    if (action) SkyvaneLib::UserRecord().m_pXmlLogin->Unload();
    busy->store(true);
    std::this_thread::yield();
  }
}

// Runs the shutdown's waits at once, and ends as the program does.
void EndAsTheStudio(std::atomic<bool>& busy) {
  while (!busy.load()) std::this_thread::yield();
  RequireInRun(plat::ThreadLeftRunning(), "the wait left the thread running");
  plat::EndProcess(0);
}

class ThreadsAtEnd : public ::testing::Test {
 protected:
  // The UI thread's queue, and waits of the shutdown that take no time.
  static DWORD Prepare() {
    plat::testing::PumpPending();
    SetRunSleep([](DWORD) {});
    return GetCurrentThreadId();
  }
};

TEST_F(ThreadsAtEnd, ActionWorkerStillRunning) {
  ExpectCleanEndWhileBusy([] {
    const DWORD ui = Prepare();
    static std::atomic<bool> busy{false};
    static auto pool = CActionPool::Create([ui](const ActionSlot&) { WorkForever(ui, &busy, true); }, nullptr);
    RequireInRun(pool->StartAction(5, 0, 0) == CActionPool::StartResult::Started, "the action starts");
    while (!busy.load()) std::this_thread::yield();
    pool->RequestStop();
    RequireInRun(!pool->ShutdownWait(), "the worker outlives the wait");
    EndAsTheStudio(busy);
  });
}

TEST_F(ThreadsAtEnd, InformationThreadStillRunning) {
  ExpectCleanEndWhileBusy([] {
    const DWORD ui = Prepare();
    static std::atomic<bool> busy{false};
    auto state = std::make_shared<InfoThreadState>();
    state->publish = [ui](short) { WorkForever(ui, &busy, false); };
    SkyvaneLib::UIThread* thread = nullptr;
    RequireInRun(StartInfoThread(thread, state), "the thread starts");
    while (!busy.load()) std::this_thread::yield();
    StopInfoThread(thread, state);
    EndAsTheStudio(busy);
  });
}

TEST_F(ThreadsAtEnd, RtspLoopStillRunning) {
  ExpectCleanEndWhileBusy([] {
    Prepare();
    fakesablewick::Reset();
    fakesablewick::HoldLoops();
    CSablewick* server = StartRtspServer();
    RequireInRun(server && fakesablewick::WaitLoopsEntered(1), "the loop runs");
    exit_srv(server);
    ReleaseRtspServer(server);
    std::atomic<bool> busy{true};  // the fake loop looks at its stop bytes every millisecond
    EndAsTheStudio(busy);
  });
}

}  // namespace
