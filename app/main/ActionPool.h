// The pool of user-action workers: at most 20 actions run at once, each in a slot from its start until its
// worker ends. A start beyond that waits in a queue, without holding the UI thread, and starts again (from the
// caller's first step) as soon as a worker frees a slot.
//
// Threads: the pool is made on the UI thread, which alone starts actions, runs the queue and shuts the pool
// down; each worker releases its own slot and then posts the queue's turn to the UI thread. Workers and queued
// calls hold the pool by shared ownership, so a worker left running past the shutdown wait still finds it. Each
// worker runs its action with the pool's stop as its thread's (plat/thread_stop.h): at the shutdown every wait an
// action makes (on the message loop, a dialog program, a peer) ends at once, so the workers end within the wait.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

#include "plat/wintypes.h"

namespace SkyvaneLib {
class UIThread;
struct FriendListItemInfo;
struct DiagramSave;
}  // namespace SkyvaneLib

struct ActionSlot {
  int threadId = 0;
  int action = 0;
  int arg1 = 0;
  int arg2 = 0;
  // The media record a load works on, copied on the UI thread when it was asked for: the records may change
  // before the worker runs. Null for the other actions.
  std::shared_ptr<const SkyvaneLib::FriendListItemInfo> record;
  // A loop's replay: the picture slot it plays in and that slot's count of source changes when it was asked for
  // (the replay yields to any change since). -1 for every other action.
  int replaySlot = -1;
  unsigned replayChanges = 0;
  // A video's pause or stop: the picture slot whose clip it acts on (-1: the one selected when it runs).
  int slot = -1;
  // A load that "Lecture" asked for: the position ticks leave the file's end alone until it is over.
  bool play = false;
  // An image the slideshow picked, not the operator: one that cannot be shown says nothing.
  bool slideshow = false;
  // A diagram save: the bytes made on the UI thread, which its worker writes. Null for the other actions.
  std::shared_ptr<const SkyvaneLib::DiagramSave> diagramSave;
};

class CActionPool : public std::enable_shared_from_this<CActionPool> {
 public:
  enum { MAX_ACTIONS = 20 };
  enum class StartResult { Started, Queued, Refused };
  // Runs an action on its worker.
  using Work = std::function<void(const ActionSlot&)>;
  // A queued start (the slot as it was asked for), made again on the UI thread.
  using Retry = std::function<void(const ActionSlot& queued)>;

  static std::shared_ptr<CActionPool> Create(Work work, Retry retry);
  CActionPool(const CActionPool&) = delete;
  CActionPool& operator=(const CActionPool&) = delete;

  // UI thread. Starts the action in the first free slot at the highest priority; with every slot in use the
  // start is queued ("Limite traitement atteint"); once stopping, it is refused.
  StartResult StartAction(int action, int arg1, int arg2,
                          std::shared_ptr<const SkyvaneLib::FriendListItemInfo> record = nullptr);
  // The same with every field of the request (its thread id is the pool's to set).
  StartResult StartAction(ActionSlot request);

  // UI thread, at shutdown: no queued start runs any more, and the running actions are told to stop: their
  // waits end, and browses stop between files.
  void RequestStop();
  bool Stopping() const { return m_stop.stop_requested(); }
  // UI thread: waits up to 10000 ms (in steps of RunSleep) for the running workers, with the shutdown's trace
  // lines. Workers still running after it are left to end on their own; false then.
  bool ShutdownWait();
  // UI thread: the owner goes; queued calls and retries reach it no more.
  void Detach();

  int LiveCount() const;
  int QueuedCount() const;
  bool SlotInUse(int slot) const;
  ActionSlot SlotAt(int slot) const;

 private:
  CActionPool(Work work, Retry retry);
  static DWORD WINAPI ThreadActionUser(LPVOID parameter);
  void RunWorker();
  void ReleaseSlot(int slot);
  void OnSlotFreed();

  const DWORD m_uiThread;
  Work m_work;
  Retry m_retry;  // UI thread only
  std::stop_source m_stop;

  mutable std::mutex m_lock;  // guards the slots, their thread objects, the live count and the queue
  ActionSlot m_slots[MAX_ACTIONS];
  SkyvaneLib::UIThread* m_threads[MAX_ACTIONS] = {};
  int m_live = 0;
  std::deque<ActionSlot> m_queue;
};
