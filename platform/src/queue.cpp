// One message queue per thread, retrieved in the Windows order: messages sent from other threads (served, not
// returned), posted messages, input, WM_QUIT, WM_PAINT, WM_TIMER. The wait is poll() on an eventfd (plus the
// backend's descriptor on the UI thread) with a timeout to the next timer or hover check.
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "user_internal.h"

namespace plat {
namespace {

std::mutex g_registryMutex;  // guards g_queues and g_uiQueue
// Never destroyed: any thread may post, or end, while the process ends.
auto& g_queues = *new std::unordered_map<DWORD, std::weak_ptr<Queue>>;
auto& g_uiQueue = *new std::weak_ptr<Queue>;  // the thread that owns the input

// Each thread's holder is destroyed at thread exit. The queue is marked dead under its own mutex
// before the registry mutex is taken, so this thread never holds both locks at once.
struct ThreadQueueHolder {
  std::shared_ptr<Queue> queue;
  ~ThreadQueueHolder() {
    if (!queue) return;
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
      std::lock_guard<std::mutex> lock(queue->mutex);
      // alive is cleared under the same mutex that SendMessageA and PostTo check. Once the swap is
      // done, no sender can add to sent, and no message can be posted.
      queue->alive = false;
      pending.swap(queue->sent);
    }
    // Senders waiting on this thread get 0 instead of waiting forever.
    for (auto& s : pending) {
      s->done = true;
      if (s->sender) s->sender->Wake();
    }
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_queues.erase(queue->threadId);
  }
};
thread_local ThreadQueueHolder t_queue;

// Both bounds zero means no range filter. Otherwise the range is inclusive: mn=0x100 with mx=0x108
// accepts 0x102 and 0x108, but not 0x109. With mn greater than mx, nothing matches.
bool MatchRange(UINT message, UINT mn, UINT mx) {
  if (mn == 0 && mx == 0) return true;
  return message >= mn && message <= mx;
}

struct Filter {
  HWND hwnd = nullptr;
  bool threadOnly = false;
  // The accepted list is a snapshot taken in MakeFilter. A child created after the filter was
  // built is not matched.
  std::vector<HWND> accepted;  // the window and its descendants
  UINT mn = 0, mx = 0;

  bool Window(HWND h) const {
    // A thread-only filter accepts only messages whose hwnd is null.
    if (threadOnly) return h == nullptr;
    if (!hwnd) return true;
    return std::find(accepted.begin(), accepted.end(), h) != accepted.end();
  }
  bool Match(const MSG& m) const { return Window(m.hwnd) && MatchRange(m.message, mn, mx); }
};

// The caller must hold UserLock. This recurses depth-first, so the window itself comes first in
// the list.
void CollectDescendantsLocked(HWND h, std::vector<HWND>& out) {
  out.push_back(h);
  if (Window* w = FindWindowLocked(h)) {
    for (HWND c : w->children) CollectDescendantsLocked(c, out);
  }
}

// The eventfd is non-blocking. The first read resets its counter, and the next read fails, which
// ends the loop.
void DrainWake(int fd) {
  uint64_t v;
  while (read(fd, &v, sizeof v) == sizeof v) {
  }
}

void FillMsg(MSG* out, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  out->hwnd = hwnd;
  out->message = message;
  out->wParam = wParam;
  out->lParam = lParam;
  // The time and cursor position are stamped when the message is built, not when it is retrieved.
  out->time = GetTickCount();
  out->pt = CursorPos();
}

// Picks a window to paint: one whose update region is set and none of whose ancestors still waits, so that
// parents paint before the children drawn over them.
HWND PickPaintWindow(const std::vector<HWND>& candidates, const Filter& f) {
  std::lock_guard<std::mutex> lock(UserLock());
  for (HWND h : candidates) {
    Window* w = FindWindowLocked(h);
    if (!w || !f.Window(h) || !MatchRange(WM_PAINT, f.mn, f.mx)) continue;
    if (!pixman_region32_not_empty(&w->update)) continue;
    bool ancestorWaits = false;
    // Every ancestor is visited, not only the candidates. A grandparent still waiting blocks a
    // grandchild even when the parent between them has nothing to paint.
    for (HWND p = w->parent; p; ) {
      if (std::find(candidates.begin(), candidates.end(), p) != candidates.end()) {
        Window* pw = FindWindowLocked(p);
        if (pw && pixman_region32_not_empty(&pw->update) && f.Window(p)) { ancestorWaits = true; break; }
      }
      Window* pw = FindWindowLocked(p);
      p = pw ? pw->parent : nullptr;
    }
    // Candidates are tried in queue order. nullptr, when all are filtered or blocked, sends
    // RetrieveOnce on to timers.
    if (!ancestorWaits) return h;
  }
  return nullptr;
}

enum class Got { None, Message, Quit };

// This loop only repeats after running a posted task. The priority is: served sent messages,
// posted, input, quit, paint, then timers. Only the first match is returned.
Got RetrieveOnce(Queue& q, MSG* out, const Filter& f, bool remove) {
  for (;;) {
    ServeSentMessages(q);
    // Only the UI queue pumps the backend, routes raw input and checks hover.
    const bool ui = UIQueue().get() == &q;
    if (ui) {
      CurrentBackend().Pump();
      RouteRawInput();
      CheckHover();
    }
    CheckCaretBlink();
    const int64_t now = NowUs();
    std::function<void()> task;
    std::vector<HWND> paint;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      for (Timer& t : q.timers) {
        if (t.dueUs <= now) {
          t.pending = true;
          t.dueUs += t.periodUs;
          // Example: dueUs=1000, period=100, now=1350. The first step gives 1100, which is still
          // due, so it becomes 1450. One pending tick is set.
          if (t.dueUs <= now) t.dueUs = now + t.periodUs;  // missed periods merge into one tick
        }
      }
      for (auto it = q.posted.begin(); it != q.posted.end();) {
        // Tasks ignore the filter. A task ahead of the first matching message runs first, even
        // under a window filter or a peek without removal.
        if (it->task) {
          task = std::move(it->task);
          // Erasing invalidates it, so the loop must break at once.
          q.posted.erase(it);
          break;
        }
        // Posted messages to destroyed windows are removed here, even when the filter would not
        // have matched them.
        if (it->msg.hwnd && !Windows().Valid(HandleValue(it->msg.hwnd))) {
          it = q.posted.erase(it);  // the window is gone: the message is dropped
          continue;
        }
        if (f.Match(it->msg)) {
          *out = it->msg;
          // A peek that does not remove the message leaves it first in line for the next
          // retrieval.
          if (remove) q.posted.erase(it);
          q.lastMsg = *out;
          return Got::Message;
        }
        ++it;
      }
      if (!task) {
        for (auto it = q.input.begin(); it != q.input.end(); ++it) {
          // Input for a destroyed window is skipped but stays in the deque.
          if (it->msg.hwnd && !Windows().Valid(HandleValue(it->msg.hwnd))) continue;
          if (!f.Match(it->msg)) continue;
          *out = it->msg;
          // Key state and the last character follow the retrieved input, even on a peek that does
          // not remove it.
          q.keys = it->keys;
          q.lastKeyChar = it->ch;
          q.lastMsg = *out;
          if (remove) q.input.erase(it);
          return Got::Message;
        }
        // Quit is a flag, not an entry. Repeated PostQuitMessage calls keep only the latest code,
        // and it comes after all posted and input messages.
        if (q.quit) {
          FillMsg(out, nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0);
          if (remove) q.quit = false;
          q.lastMsg = *out;
          return Got::Quit;
        }
        // The paint list is copied under the lock. PickPaintWindow then takes UserLock with
        // q.mutex released, keeping the order UserLock before queue mutex that DispatchMessageA
        // uses.
        paint = q.paint;
      }
    }
    if (task) {
      // The task runs without q.mutex, so it may post to this queue or send. The loop then
      // restarts from the sent messages.
      task();
      continue;
    }
    if (!paint.empty()) {
      if (HWND h = PickPaintWindow(paint, f)) {
        FillMsg(out, h, WM_PAINT, 0, 0);
        // WM_PAINT is never removed here. The window stays in paint until its update region is
        // validated.
        q.lastMsg = *out;
        return Got::Message;
      }
    }
    std::lock_guard<std::mutex> lock(q.mutex);
    for (Timer& t : q.timers) {
      if (!t.pending || !f.Window(t.hwnd) || !MatchRange(WM_TIMER, f.mn, f.mx)) continue;
      if (t.hwnd && !Windows().Valid(HandleValue(t.hwnd))) continue;
      // lParam carries the procedure so that DispatchMessageA can check it against the live timer.
      FillMsg(out, t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
      // Clearing pending consumes the tick. A peek that does not remove it leaves it for the next
      // retrieval.
      if (remove) t.pending = false;
      q.lastMsg = *out;
      return Got::Message;
    }
    return Got::None;
  }
}

// Sleeps until the wake eventfd, the backend descriptor on the UI thread, or extraFd is readable.
// The timeout runs to the earliest of the timer, hover and caret deadlines.
void Wait(Queue& q, int extraFd = -1) {
  int64_t due = INT64_MAX;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    for (const Timer& t : q.timers) due = std::min(due, t.dueUs);
  }
  const bool ui = UIQueue().get() == &q;
  if (ui) due = std::min(due, NextHoverDueUs());
  due = std::min(due, NextCaretBlinkUs());
  pollfd fds[3];
  fds[0] = {q.wakeFd, POLLIN, 0};
  int n = 1;
  if (ui && CurrentBackend().PollFd() >= 0) fds[n++] = {CurrentBackend().PollFd(), POLLIN, 0};
  if (extraFd >= 0) fds[n++] = {extraFd, POLLIN, 0};
  timespec ts;
  timespec* timeout = nullptr;
  // With a manual clock, or with nothing due, there is no timeout: only a wake ends the wait.
  // Example: 1,250,300 µs left gives tv_sec=1 and tv_nsec=250,300,000.
  if (due != INT64_MAX && !ClockIsManual()) {
    int64_t left = std::max<int64_t>(0, due - NowUs());
    ts.tv_sec = left / 1000000;
    ts.tv_nsec = (left % 1000000) * 1000;
    timeout = &ts;
  }
  ppoll(fds, n, timeout, nullptr);
  // The drain comes after the poll, so the next wait blocks again instead of returning on a stale
  // count.
  DrainWake(q.wakeFd);
}

Filter MakeFilter(HWND hwnd, UINT mn, UINT mx) {
  Filter f;
  f.mn = mn;
  f.mx = mx;
  // An hwnd of -1 asks for thread messages only, and null asks for everything.
  if (hwnd == reinterpret_cast<HWND>(-1)) {
    f.threadOnly = true;
  } else if (hwnd) {
    f.hwnd = hwnd;
    std::lock_guard<std::mutex> lock(UserLock());
    CollectDescendantsLocked(hwnd, f.accepted);
  }
  return f;
}

BOOL PostTo(const std::shared_ptr<Queue>& q, PostedMessage&& m) {
  const bool self = q->threadId == CurrentThreadId();
  {
    std::lock_guard<std::mutex> lock(q->mutex);
    // A dead queue rejects the post with FALSE and leaves m unused.
    if (!q->alive) return FALSE;
    q->posted.push_back(std::move(m));
  }
  // The owning thread is not woken for its own posts, since it will scan posted on its next
  // retrieval.
  if (!self) q->Wake();
  return TRUE;
}

}  // namespace

// The counter is non-blocking so that DrainWake cannot stall. On failure wakeFd is -1, and Wake's
// write then fails silently.
Queue::Queue() { wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
Queue::~Queue() {
  if (wakeFd >= 0) close(wakeFd);
}
void Queue::Wake() {
  uint64_t one = 1;
  ssize_t r = write(wakeFd, &one, sizeof one);
  (void)r;
}

DWORD CurrentThreadId() {
  // gettid is asked once per thread and cached.
  static thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
  return tid;
}

std::shared_ptr<Queue> ThisQueuePtr() {
  // The queue is created lazily on first use and registered by thread id. The holder keeps it
  // alive until the thread exits.
  if (!t_queue.queue) {
    auto q = std::make_shared<Queue>();
    q->threadId = CurrentThreadId();
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_queues[q->threadId] = q;
    t_queue.queue = q;
  }
  return t_queue.queue;
}

Queue& ThisQueue() {
  // The fast path avoids the registry lock once this thread has a queue.
  if (t_queue.queue) return *t_queue.queue;
  return *ThisQueuePtr();
}

std::shared_ptr<Queue> QueueOfThread(DWORD threadId) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  auto it = g_queues.find(threadId);
  // Null when the thread never made a queue, or when its queue has already been destroyed.
  return it == g_queues.end() ? nullptr : it->second.lock();
}

void WakeAllQueues() {
  std::vector<std::shared_ptr<Queue>> all;
  {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    for (auto& [id, wq] : g_queues) {
      // Queues are collected under the lock and woken after it is released, so Wake never runs
      // under the registry mutex.
      if (auto q = wq.lock()) all.push_back(q);
    }
  }
  for (auto& q : all) q->Wake();
}

std::shared_ptr<Queue> UIQueue() {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  return g_uiQueue.lock();
}

void MarkUIThread(bool shown) {
  // The first thread that shows a top-level window owns the input; until one does, the first that creates one.
  static bool confirmed = false;  // guarded by g_registryMutex
  // ThisQueuePtr takes g_registryMutex itself, so it must run before the lock below.
  auto q = ThisQueuePtr();
  std::lock_guard<std::mutex> lock(g_registryMutex);
  // Once a shown window has fixed the owner, it stays fixed while that queue lives. If that
  // thread's queue is gone, the next caller can claim ownership.
  if (confirmed && g_uiQueue.lock()) return;
  if (shown) {
    confirmed = true;
    g_uiQueue = q;
  } else if (!g_uiQueue.lock()) {
    g_uiQueue = q;
  }
}

DWORD UIThreadId() {
  auto q = UIQueue();
  // 0 when no thread owns input.
  return q ? q->threadId : 0;
}

bool PostToThread(DWORD threadId, std::function<void()> fn) {
  auto q = QueueOfThread(threadId);
  // A null function is rejected, because RetrieveOnce tells tasks from messages by task being set.
  if (!q || !fn) return false;
  PostedMessage m{};
  m.task = std::move(fn);
  return PostTo(q, std::move(m)) != FALSE;
}

bool PostToUIThread(std::function<void()> fn) {
  auto q = UIQueue();
  if (!q || !fn) return false;
  PostedMessage m{};
  m.task = std::move(fn);
  return PostTo(q, std::move(m)) != FALSE;
}

void ForgetWindowInQueue(Queue& q, HWND hwnd) {
  std::lock_guard<std::mutex> lock(q.mutex);
  // Posted tasks are kept, since they belong to no window. Pending sent messages are not touched.
  q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(),
                                [&](const PostedMessage& m) { return !m.task && m.msg.hwnd == hwnd; }),
                 q.posted.end());
  q.input.erase(std::remove_if(q.input.begin(), q.input.end(),
                               [&](const InputMessage& m) { return m.msg.hwnd == hwnd; }),
                q.input.end());
  q.paint.erase(std::remove(q.paint.begin(), q.paint.end(), hwnd), q.paint.end());
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                 q.timers.end());
}

void AddPaintLocked(Window* w) {
  Queue& q = *w->queue;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    // A window is listed at most once, so repeated invalidations add one WM_PAINT, not several.
    if (std::find(q.paint.begin(), q.paint.end(), w->hwnd) == q.paint.end()) {
      q.paint.push_back(w->hwnd);
      wake = q.threadId != CurrentThreadId();
    }
  }
  if (wake) q.Wake();
}

void PostInput(Queue& q, InputMessage&& m) {
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    // Mouse moves merge: only the latest position of a run of moves to one window is kept.
    if (m.msg.message == WM_MOUSEMOVE && !q.input.empty()) {
      InputMessage& last = q.input.back();
      // Moves merge only when the last queued input is a move to the same window with the same
      // wParam. A move with a different button state is queued separately.
      if (last.msg.message == WM_MOUSEMOVE && last.msg.hwnd == m.msg.hwnd && last.msg.wParam == m.msg.wParam) {
        last = m;
        return;
      }
    }
    q.input.push_back(std::move(m));
  }
  if (q.threadId != CurrentThreadId()) q.Wake();
}

void ServeSentMessages(Queue& q) {
  for (;;) {
    std::shared_ptr<SentMessage> s;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.sent.empty()) return;
      s = q.sent.front();
      q.sent.pop_front();
    }
    // inSend is only touched and read by the owning thread, which is why it has no lock.
    ++q.inSend;
    try {
      s->result = CallWindowProcedure(s->hwnd, s->msg, s->wParam, s->lParam);
    } catch (...) {
      s->result = 0;
    }
    --q.inSend;
    s->done = true;
    if (s->sender) s->sender->Wake();
  }
}

}  // namespace plat

using namespace plat;

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  // -1 is returned for a null msg and for a window that does not exist. Thread-only (-1) and null
  // filters are not validated.
  if (!msg) return -1;
  if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  Queue& q = ThisQueue();
  const Filter f = MakeFilter(hwnd, filterMin, filterMax);
  for (;;) {
    switch (RetrieveOnce(q, msg, f, true)) {
      case Got::Message: return msg->message == WM_QUIT ? FALSE : TRUE;  // a posted WM_QUIT ends the loop too
      case Got::Quit: return FALSE;
      // Wait returns on any wake, including for messages the filter rejects. The loop then
      // retrieves again.
      case Got::None: Wait(q); break;
    }
  }
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  Queue& q = ThisQueue();
  const Filter f = MakeFilter(hwnd, filterMin, filterMax);
  // No hwnd validation is done. A window that no longer exists yields a filter matching only that
  // handle.
  return RetrieveOnce(q, msg, f, (removeFlags & PM_REMOVE) != 0) != Got::None;
}

void plat::WaitMessageOrReadable(int fd) {
  Queue& q = ThisQueue();
  MSG m;
  // The empty filter sees everything. Nothing is removed, so a pending message ends the call
  // without being consumed.
  if (RetrieveOnce(q, &m, Filter{}, false) != Got::None) return;
  Wait(q, fd);
}

BOOL WaitMessage() {
  Queue& q = ThisQueue();
  MSG m;
  if (RetrieveOnce(q, &m, Filter{}, false) != Got::None) return TRUE;
  Wait(q);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a procedure of a live timer of this thread is called: a stale or forged message calls nothing.
    Queue& q = ThisQueue();
    TIMERPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      for (const Timer& t : q.timers) {
        if (t.hwnd == msg->hwnd && t.id == msg->wParam) {
          proc = t.proc;
          break;
        }
      }
    }
    if (proc && proc == reinterpret_cast<TIMERPROC>(msg->lParam)) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  uint64_t before = 0;
  {
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(msg->hwnd);
    // A window belonging to another thread's queue is not dispatched here.
    if (!w || w->queue.get() != &ThisQueue()) return 0;
    // The invalidation count is read before the call, so any invalidation made by the procedure
    // can be detected.
    before = w->invalidations;
  }
  LRESULT r = CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_PAINT) {
    // A procedure that neither painted nor invalidated again would get WM_PAINT forever: validate for it.
    std::lock_guard<std::mutex> lock(UserLock());
    Window* w = FindWindowLocked(msg->hwnd);
    if (w && w->invalidations == before && pixman_region32_not_empty(&w->update)) {
      pixman_region32_clear(&w->update);
      w->updateErase = false;
      // The queue mutex is taken inside UserLock, the same order that AddPaintLocked's callers
      // follow.
      std::lock_guard<std::mutex> qlock(w->queue->mutex);
      auto& p = w->queue->paint;
      p.erase(std::remove(p.begin(), p.end(), msg->hwnd), p.end());
    }
  }
  return r;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostThreadMessageA(CurrentThreadId(), msg, wParam, lParam);
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> tops;
    {
      std::lock_guard<std::mutex> lock(UserLock());
      tops = TopLevels();
    }
    // Top-level windows are copied under UserLock and posted to outside it. TRUE is returned even
    // if some posts fail.
    for (HWND h : tops) PostMessageA(h, msg, wParam, lParam);
    return TRUE;
  }
  std::shared_ptr<Window> w = Windows().Get(HandleValue(hwnd));
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  PostedMessage m{};
  FillMsg(&m.msg, hwnd, msg, wParam, lParam);
  return PostTo(w->queue, std::move(m));
}

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The current thread gets a queue on demand. Another thread must already have one, or
  // ERROR_INVALID_THREAD_ID is set.
  auto q = threadId == CurrentThreadId() ? ThisQueuePtr() : QueueOfThread(threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  PostedMessage m{};
  FillMsg(&m.msg, nullptr, msg, wParam, lParam);
  return PostTo(q, std::move(m));
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> target;
  {
    std::shared_ptr<Window> w = Windows().Get(HandleValue(hwnd));
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    target = w->queue;
  }
  // A same-thread send calls the procedure directly, without the queue, so inSend stays unchanged.
  if (target->threadId == CurrentThreadId()) return CallWindowProcedure(hwnd, msg, wParam, lParam);
  // Another thread's window: the message runs on that thread; meanwhile this thread serves what is sent to it.
  auto self = ThisQueuePtr();
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hwnd;
  s->msg = msg;
  s->wParam = wParam;
  s->lParam = lParam;
  s->sender = self;
  {
    std::lock_guard<std::mutex> lock(target->mutex);
    // A target whose thread has ended yields 0 without setting an error.
    if (!target->alive) return 0;
    target->sent.push_back(s);
  }
  target->Wake();
  while (!s->done) {
    // While waiting, this thread serves messages sent to it, so a target that sends back to this
    // thread does not deadlock.
    ServeSentMessages(*self);
    if (s->done) break;
    pollfd fd{self->wakeFd, POLLIN, 0};
    // There is no timeout. The wake comes from the target on completion, from the holder
    // destructor on thread exit, or from a send to this thread.
    poll(&fd, 1, -1);
    DrainWake(self->wakeFd);
  }
  return s->result;
}

void PostQuitMessage(int exitCode) {
  Queue& q = ThisQueue();
  std::lock_guard<std::mutex> lock(q.mutex);
  // No wake is needed, as only the calling thread's own queue is changed.
  q.quit = true;
  q.quitCode = exitCode;
}

BOOL InSendMessage() { return ThisQueue().inSend > 0; }
LONG GetMessageTime() { return static_cast<LONG>(ThisQueue().lastMsg.time); }
DWORD GetMessagePos() {
  const POINT pt = ThisQueue().lastMsg.pt;
  // x goes in the low word and y in the high word. For example, x=10 and y=20 give 0x0014000A.
  return static_cast<DWORD>(MAKELONG(pt.x, pt.y));
}

// Names compare without case, so "Foo" and "FOO" share one id. Ids are 0xC000 plus the list index:
// the first name gets 0xC000 and the second 0xC001. A null or empty name yields 0.
UINT RegisterWindowMessageA(LPCSTR name) {
  static std::mutex mutex;  // guards names
  static std::vector<std::string> names;
  if (!name || !*name) return 0;
  std::lock_guard<std::mutex> lock(mutex);
  for (size_t i = 0; i < names.size(); ++i) {
    if (strcasecmp(names[i].c_str(), name) == 0) return static_cast<UINT>(0xC000 + i);
  }
  // The 0x3FFF names allowed keep the highest id at 0xFFFE. Any name beyond them yields 0.
  if (names.size() >= 0x3FFF) return 0;
  names.emplace_back(name);
  return static_cast<UINT>(0xC000 + names.size() - 1);
}
