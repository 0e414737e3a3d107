/*
 * Runs each user action on its own worker thread in one of twenty slots, and queues any start made
 * while every slot is taken. StartAction, on the UI thread, fills a slot under m_lock and hands
 * the new worker a heap-held shared pointer to the pool. The worker copies its slot, runs m_work,
 * and then ReleaseSlot clears the slot and posts OnSlotFreed back to the UI thread. OnSlotFreed
 * replays queued starts through m_retry. m_live counts filled slots and is what ShutdownWait
 * polls, while m_stop is requested by RequestStop and bound to each running action's thread.
 */
#include "app/main/ActionPool.h"

#include <new>

#include "app/main/RunSleep.h"
#include "foundation/Thread.h"
#include "foundation/TraceFunc.h"
#include "plat/kernel.h"
#include "plat/thread_stop.h"
#include "plat/user.h"

using SkyvaneLib::UIThread;
using SkyvaneLib::UITraceFunc;

namespace {
// ShutdownWait polls LiveCount every 10 ms up to 10000 ms, so it makes at most 1000 polls.
constexpr DWORD kShutdownWaitMs = 10000;
constexpr DWORD kShutdownStepMs = 10;
}  // namespace

std::shared_ptr<CActionPool> CActionPool::Create(Work work, Retry retry) {
  // The constructor is private, so make_shared cannot reach it; the pool is owned by a shared_ptr
  // from its creation, which shared_from_this in StartAction requires.
  return std::shared_ptr<CActionPool>(new CActionPool(std::move(work), std::move(retry)));
}

CActionPool::CActionPool(Work work, Retry retry)
    : m_uiThread(GetCurrentThreadId()), m_work(std::move(work)), m_retry(std::move(retry)) {}

CActionPool::StartResult CActionPool::StartAction(int action, int arg1, int arg2,
                                                  std::shared_ptr<const SkyvaneLib::FriendListItemInfo> record) {
  return StartAction(ActionSlot{0, action, arg1, arg2, std::move(record)});
}

CActionPool::StartResult CActionPool::StartAction(ActionSlot request) {
  if (Stopping()) return StartResult::Refused;
  std::unique_lock<std::mutex> lock(m_lock);
  // The first free slot by index wins; a slot is free when its thread pointer is null.
  int slot = 0;
  while (slot < MAX_ACTIONS && m_threads[slot]) ++slot;
  if (slot == MAX_ACTIONS) {
    UITraceFunc::__Trace("Limite traitement atteint (idThreadActionUser)");
    // The id is written again by the StartAction that the retry makes.
    request.threadId = 0;
    m_queue.push_back(std::move(request));
    return StartResult::Queued;
  }
  // An allocation failure gives Refused rather than queueing the request.
  auto* thread = new (std::nothrow) UIThread;
  if (!thread) {
    UITraceFunc::__Trace("mp_ThreadActionUser null");
    return StartResult::Refused;
  }
  m_threads[slot] = thread;
  // A strong reference on the heap for the worker, which takes it over in ThreadActionUser and
  // keeps the pool alive for its whole run.
  auto* self = new std::shared_ptr<CActionPool>(shared_from_this());
  // The worker waits at its start gate until Run, so it finds its slot written.
  if (!thread->InitThread(&ThreadActionUser, THREAD_PRIORITY_HIGHEST, self, false)) {
    // On failure the slot is cleared under the lock, and the thread object and the reference are
    // freed after unlocking.
    m_threads[slot] = nullptr;
    lock.unlock();
    delete thread;
    delete self;
    return StartResult::Refused;
  }
  // m_lock is still held here: RunWorker blocks on it until this call returns, so the slot and its
  // id are in place when the worker looks for them.
  request.threadId = static_cast<int>(thread->GetIdentifiantThread());
  m_slots[slot] = std::move(request);
  ++m_live;
  if (!thread->Run()) {
    // Never ran: the slot and the worker's reference are still ours.
    m_slots[slot] = ActionSlot{};
    m_threads[slot] = nullptr;
    --m_live;
    lock.unlock();
    delete thread;
    delete self;
    return StartResult::Refused;
  }
  return StartResult::Started;
}

DWORD WINAPI CActionPool::ThreadActionUser(LPVOID parameter) {
  auto* holder = static_cast<std::shared_ptr<CActionPool>*>(parameter);
  if (!holder) return 0;
  // Moves the strong reference out of its heap holder, then frees the holder; a null parameter
  // ends the worker at once.
  std::shared_ptr<CActionPool> pool = std::move(*holder);
  delete holder;
  pool->RunWorker();
  return 0;
}

void CActionPool::RunWorker() {
  // The worker finds its slot by matching its own thread id against the ids StartAction stored.
  const int me = static_cast<int>(GetCurrentThreadId());
  int slot = -1;
  ActionSlot copy;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    for (int i = 0; i < MAX_ACTIONS && slot < 0; ++i) {
      if (m_threads[i] && m_slots[i].threadId == me) slot = i;
    }
    // With no match the worker returns without releasing any slot.
    if (slot < 0) return;
    // Works on a copy, so the action runs without holding m_lock while SlotAt may read the slot.
    copy = m_slots[slot];
  }
  try {
    // The stop scope lasts only while the work runs, binding this thread's waits to the pool's
    // stop token.
    const plat::ThreadStopScope stop(m_stop.get_token());
    if (m_work) m_work(copy);
  } catch (...) {
    UITraceFunc scope("ThreadActionUser");
    UITraceFunc::__Trace("catch exception ");
  }
  // Reached after both a normal return and a caught exception, so every matched slot is released.
  ReleaseSlot(slot);
}

void CActionPool::ReleaseSlot(int slot) {
  UIThread* thread;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    thread = m_threads[slot];
    m_threads[slot] = nullptr;
    m_slots[slot] = ActionSlot{};
    --m_live;
  }
  // Our own thread object: deleting it closes our handle and frees its table entry.
  delete thread;
  // A weak reference goes into the posted call, so a pool destroyed before the UI thread runs it
  // is not touched.
  std::weak_ptr<CActionPool> weak = weak_from_this();
  try {
    plat::PostToThread(m_uiThread, [weak] {
      if (auto pool = weak.lock()) pool->OnSlotFreed();
    });
  } catch (const std::bad_alloc&) {
    // The worker ends all the same: a queued action then starts when another slot is freed.
  }
}

void CActionPool::OnSlotFreed() {
  for (;;) {
    ActionSlot next;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      // Stops replaying once stopping, when nothing is queued, or after Detach has cleared
      // m_retry.
      if (Stopping() || m_queue.empty() || !m_retry) return;
      int free = 0;
      for (int i = 0; i < MAX_ACTIONS; ++i) free += m_threads[i] ? 0 : 1;
      if (free == 0) return;
      next = m_queue.front();
      m_queue.pop_front();
    }
    // Called without the lock, because the retry goes back through StartAction, which takes it;
    // the loop goes on until the free slots or the queue run out.
    m_retry(next);
  }
}

void CActionPool::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.clear();
  }
  // Wakes the waits of the running actions, here on the UI thread: none of them needs it to answer.
  m_stop.request_stop();
}

bool CActionPool::ShutdownWait() {
  UITraceFunc::__Trace("Enter WaitForMultipleObjects UIThread");
  bool ended = true;
  if (LiveCount() > 0) {
    DWORD waited = 0;
    // Polls rather than waiting on thread handles; each worker that ends decrements m_live in
    // ReleaseSlot.
    while (LiveCount() > 0 && waited < kShutdownWaitMs) {
      RunSleep(kShutdownStepMs);
      waited += kShutdownStepMs;
    }
    if (LiveCount() == 0) {
      UITraceFunc::__Trace("Event was signaled");
    } else {
      ended = false;
      UITraceFunc::__Trace("Wait timed out");
      plat::NoteThreadLeftRunning();
      // No thread is killed: each one left ends on its own and frees its slot then.
      std::lock_guard<std::mutex> lock(m_lock);
      for (int i = 0; i < MAX_ACTIONS; ++i) {
        if (m_threads[i]) {
          UITraceFunc::__Trace2("Thread action (%d) toujours actif : laisse a sa fin", m_slots[i].action);
        }
      }
    }
  }
  UITraceFunc::__Trace("Leave WaitForMultipleObjects UIThread");
  return ended;
}

void CActionPool::Detach() {
  // Cleared before the queue, so a later OnSlotFreed returns without calling it.
  m_retry = nullptr;
  std::lock_guard<std::mutex> lock(m_lock);
  m_queue.clear();
}

int CActionPool::LiveCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_live;
}

int CActionPool::QueuedCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return static_cast<int>(m_queue.size());
}

bool CActionPool::SlotInUse(int slot) const {
  std::lock_guard<std::mutex> lock(m_lock);
  // Out-of-range slots read as unused instead of indexing past the arrays.
  return slot >= 0 && slot < MAX_ACTIONS && m_threads[slot] != nullptr;
}

ActionSlot CActionPool::SlotAt(int slot) const {
  std::lock_guard<std::mutex> lock(m_lock);
  // Out of range gives a default slot with thread id and action 0.
  return slot >= 0 && slot < MAX_ACTIONS ? m_slots[slot] : ActionSlot{};
}
