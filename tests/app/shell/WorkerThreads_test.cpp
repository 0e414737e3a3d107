// The small windows' workers: one past its deadline is left running, and the program's end spares what it uses.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/shell/UserRecord.h"
#include "app/shell/WorkerThreads.h"
#include "foundation/Thread.h"
#include "foundation/XMLFile.h"
#include "plat/kernel.h"
#include "support/EndWhileBusy.h"

using namespace SkyvaneLib;
using testsupport::ExpectCleanEndWhileBusy;
using testsupport::RequireInRun;

namespace {

std::atomic<bool> g_busy{false};

// As the login worker does before its request, again and again.
DWORD WINAPI ReadTheUserRecord(LPVOID) {
  for (;;) {
    UserRecord().m_pXmlLogin->Unload();
    g_busy = true;
    std::this_thread::yield();
  }
}

TEST(WorkerThreadsTest, AWorkerPastItsDeadlineIsLeftAndTheEndSparesWhatItUses) {
  ExpectCleanEndWhileBusy([] {
    UIThread* worker = StartWorker(&ReadTheUserRecord, &g_busy);
    RequireInRun(worker != nullptr, "the worker starts");
    while (!g_busy.load()) std::this_thread::yield();
    RequireInRun(!WaitForWorker(worker, 10), "the worker outlives its deadline");
    delete worker;
    RequireInRun(plat::ThreadLeftRunning(), "the worker is noted as left running");
    plat::EndProcess(0);
  });
}

}  // namespace
