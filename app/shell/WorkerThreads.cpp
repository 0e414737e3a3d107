/*
 * Starts worker threads at the lowest priority and waits for them with a deadline, never ending
 * them from outside.
 */
#include "app/shell/WorkerThreads.h"

#include "foundation/Thread.h"

namespace SkyvaneLib {

UIThread* StartWorker(LPTHREAD_START_ROUTINE procedure, void* parameter) {
  auto* thread = new UIThread;
  // A thread that fails to initialise or to run is deleted here, so the caller only ever sees a
  // running thread or null.
  if (!thread->InitThread(procedure, THREAD_PRIORITY_LOWEST, parameter, false) || !thread->Run()) {
    delete thread;
    return nullptr;
  }
  return thread;
}

bool WaitForWorker(UIThread* thread, DWORD milliseconds) {
  if (!thread) return true;
  HANDLE handle = UIThread::GetHandleThreadById(thread->GetNumThread());
  // A missing handle counts as ended; only a timeout or a failed wait is noted and reported as
  // false.
  if (!handle || WaitForSingleObject(handle, milliseconds) == WAIT_OBJECT_0) return true;
  plat::NoteThreadLeftRunning();
  return false;
}

}  // namespace SkyvaneLib
