// Waitable objects (events, mutexes, threads), files and CloseHandle.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "handles.h"
#include "plat/debughelp.h"
#include "plat/codepage.h"
#include "plat/kernel.h"

namespace plat {
// Defined in kernel_system.cpp: it maps an errno value to a Windows error code, and any errno
// outside its table becomes ERROR_INVALID_PARAMETER.
DWORD ErrnoToError(int err);  // kernel_system.cpp
// CloseHandle treats this result as the success of closing a file-mapping handle.
bool CloseFileMapping(uintptr_t handle);  // shm.cpp
}

namespace {

using plat::HandleKind;
using plat::HandleTable;

// One lock and one condition for the state of every waitable object: waits on several objects (wait-all
// included) see a consistent picture, and the objects here are few and lightly used.
// Never destroyed: a detached thread may still wait or signal while the process exits.
std::mutex& g_wait = *new std::mutex;
// Every change that can make an object signalled calls notify_all on this. Each woken waiter then
// re-checks its whole list under g_wait, so one condition is enough for every kind of object.
std::condition_variable& g_changed = *new std::condition_variable;

// Base of everything WaitForMultipleObjects can wait on. Signalled says whether thread tid could
// take the object now, and Acquire takes it. Both run in the same locked step, so no other thread
// can take the object between the two.
struct Waitable {
  virtual ~Waitable() = default;
  // Both under g_wait.
  virtual bool Signalled(DWORD tid) const = 0;
  // By default taking an object changes nothing. A finished thread therefore stays signalled for
  // every waiter.
  virtual void Acquire(DWORD tid) {}
  // Number of threads inside WaitForMultipleObjects listing this object, counted once per listing.
  // WaitersOn reads it.
  int waiters = 0;  // guarded by g_wait
};

// A manual event stays set after a wait. An auto event is cleared by the first waiter that takes
// it, so one SetEvent releases one waiter of an auto event.
struct Event : Waitable {
  bool manual = false;
  bool set = false;  // guarded by g_wait
  bool Signalled(DWORD) const override { return set; }
  void Acquire(DWORD) override {
    if (!manual) set = false;
  }
};

// Recursive mutex keyed by thread id: owner 0 means free and count is the depth of recursion. A
// gettid value is never 0, so 0 cannot clash with a real owner.
struct Mutex : Waitable {
  DWORD owner = 0;     // guarded by g_wait
  unsigned count = 0;  // guarded by g_wait
  int lockFd = -1;     // the single-instance flock; closing it frees the name for other processes
  ~Mutex() override {
    if (lockFd >= 0) close(lockFd);
  }
  // A free mutex, or one the caller already owns, can be taken, which is what makes it recursive.
  bool Signalled(DWORD tid) const override { return owner == 0 || owner == tid; }
  // Each successful wait adds one level, and ReleaseMutex must be called as many times before
  // owner returns to 0.
  void Acquire(DWORD tid) override {
    owner = tid;
    ++count;
  }
};

// Shared between the handle table and ThreadEntry through shared_ptr. The object therefore
// outlives a CloseHandle while its thread is still running.
struct Thread : Waitable {
  LPTHREAD_START_ROUTINE start = nullptr;
  void* parameter = nullptr;
  pthread_t pthread{};
  // All guarded by g_wait.
  DWORD tid = 0;
  // 1 when created with CREATE_SUSPENDED, else 0. Only ResumeThread lowers it.
  int gate = 0;             // start-gate count; the routine runs once it reaches 0
  bool cancelled = false;   // the handle was closed before the gate opened: the routine never runs
  bool finished = false;
  // Stays STILL_ACTIVE until ThreadEntry stores the routine's result. A cancelled thread stores 0.
  DWORD exitCode = STILL_ACTIVE;
  // The value last given to SetThreadPriority. GetThreadPriority returns this, not the system's
  // nice value.
  int priority = THREAD_PRIORITY_NORMAL;
  bool Signalled(DWORD) const override { return finished; }
};

// Owns its descriptor until the last shared reference drops. A ReadFile or WriteFile already
// holding the File keeps the descriptor open even after CloseHandle removes it from the table.
struct File {
  int fd = -1;
  ~File() {
    if (fd >= 0) close(fd);
  }
};

// Each table is built with its kind. FindWaitable and CloseHandle route a handle to a table by the
// kind that KindOf reads from its value.
HandleTable<Event>& g_events = *new HandleTable<Event>(HandleKind::Event);
HandleTable<Mutex>& g_mutexes = *new HandleTable<Mutex>(HandleKind::Mutex);
HandleTable<Thread>& g_threads = *new HandleTable<Thread>(HandleKind::Thread);
HandleTable<File>& g_files = *new HandleTable<File>(HandleKind::File);

// Names of this process only; another program can never open them.
std::mutex& g_namesMutex = *new std::mutex;  // guards g_eventNames and g_mutexNames
// Names hold weak_ptr, so a name lives only while some handle keeps its object. An expired entry
// is erased when a later create or open meets it.
std::map<std::string, std::weak_ptr<Event>>& g_eventNames = *new std::map<std::string, std::weak_ptr<Event>>;
std::map<std::string, std::weak_ptr<Mutex>>& g_mutexNames = *new std::map<std::string, std::weak_ptr<Mutex>>;

// Pseudo-handle -2 for the calling thread. It is never in a table, so GetThreadId and
// SetThreadPriority test for it before any lookup.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

// The kind is bits 24 to 31 of the handle value: for example 0x03000005 gives kind 3.
HandleKind KindOf(HANDLE h) {
  return static_cast<HandleKind>((plat::HandleValue(h) >> 24) & 0xFF);
}

HANDLE ToHandle(uintptr_t v) { return plat::MakeHandle<HANDLE>(v); }

// Files, file mappings and unknown kinds give nullptr. Waiting on them therefore fails with
// ERROR_INVALID_HANDLE.
std::shared_ptr<Waitable> FindWaitable(HANDLE h) {
  const uintptr_t v = plat::HandleValue(h);
  switch (KindOf(h)) {
    case HandleKind::Event: return g_events.Get(v);
    case HandleKind::Mutex: return g_mutexes.Get(v);
    case HandleKind::Thread: return g_threads.Get(v);
    default: return nullptr;
  }
}

// The thread's identifier is asked for on every trace line and lock: it is kept per thread, and asked anew in the
// child of a fork, whose thread has an identifier of its own.
std::atomic<unsigned> g_forkGeneration{0};
// The handler runs in the child after fork and bumps the generation. The const exists only so that
// registration happens at static initialisation.
const int g_forkWatch = pthread_atfork(nullptr, nullptr, [] { g_forkGeneration.fetch_add(1); });

// Cached per thread. Example: after a fork the child sees generation 1 against its cached 0, so it
// asks gettid again rather than reuse the parent thread's id.
pid_t CurrentTid() {
  static thread_local pid_t tid = 0;
  static thread_local unsigned generation = 0;
  const unsigned now = g_forkGeneration.load(std::memory_order_relaxed);
  if (tid == 0 || generation != now) {
    tid = static_cast<pid_t>(syscall(SYS_gettid));
    generation = now;
  }
  return tid;
}

// arg is the heap shared_ptr made by CreateThread. It is moved into self and deleted first, so
// this thread holds its own reference to the Thread for its whole run.
void* ThreadEntry(void* arg) {
  std::shared_ptr<Thread> self(std::move(*static_cast<std::shared_ptr<Thread>*>(arg)));
  delete static_cast<std::shared_ptr<Thread>*>(arg);
  bool run;
  {
    std::unique_lock<std::mutex> lock(g_wait);
    self->tid = static_cast<DWORD>(CurrentTid());
    // Wakes CreateThread, which waits for tid to become non-zero before returning the handle.
    g_changed.notify_all();
    // Waits here until ResumeThread opens the gate or CloseHandle cancels a thread that never
    // started.
    g_changed.wait(lock, [&] { return self->gate == 0 || self->cancelled; });
    run = !self->cancelled;
  }
  DWORD code = 0;
  if (run) {
    plat::PrepareThreadSignalStack();  // so that even a stack overflow on this thread reaches the crash report
    code = self->start(self->parameter);
  }
  {
    std::lock_guard<std::mutex> lock(g_wait);
    self->exitCode = code;
    self->finished = true;
  }
  g_changed.notify_all();
  return nullptr;
}

std::shared_ptr<Thread> FindThread(HANDLE h) { return g_threads.Get(plat::HandleValue(h)); }

// Nice value of the process when the layer loaded; thread priorities are set around it.
int BaseNice() {
  // Computed once. getpriority may legitimately return -1, so errno tells an error apart from a
  // value, and an error gives base 0.
  static const int base = [] {
    errno = 0;
    const int n = getpriority(PRIO_PROCESS, 0);
    return errno ? 0 : n;
  }();
  return base;
}

// Moves the base nice by 5 per priority step and clamps to the range -20 to 19. Example with base
// 0: priority 1 gives -5 and -2 gives 10; time-critical gives -20; idle gives 19. Values above 2
// but below time-critical count as 2.
int NiceFor(int priority) {
  int delta;
  if (priority >= THREAD_PRIORITY_TIME_CRITICAL) {
    delta = -20;
  } else if (priority <= THREAD_PRIORITY_IDLE) {
    delta = 19;
  } else {
    delta = -5 * std::max(-2, std::min(2, priority));
  }
  return std::max(-20, std::min(19, BaseNice() + delta));
}

// Strips a leading "Global\" and then "Local\", and writes every byte outside letters, digits,
// '_', '-' and '.' as %XX. Example: "Local\My App" becomes the fixed prefix, "My%20App" and
// ".lock". '/' can never reach the file name, and because '%' itself is escaped, distinct names
// give distinct files.
std::string MutexFileName(const std::string& name) {
  std::string n = name;
  for (const char* prefix : {"Global\\", "Local\\"}) {
    if (n.rfind(prefix, 0) == 0) n.erase(0, std::char_traits<char>::length(prefix));
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "tessaly-mutex-";
  for (unsigned char c : n) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
        c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out + ".lock";
}

// Takes the single-instance lock of a name. Returns the locked descriptor, -1 with *taken set when another
// holder has it, or -1 with an error code.
int TakeNameLock(const std::string& name, bool* taken, DWORD* error) {
  *taken = false;
  // No private lock folder could be found or made, so no name can be locked.
  const char* folder = plat::LockFolder();
  if (!folder) {
    *error = ERROR_ACCESS_DENIED;
    return -1;
  }
  const std::string path = std::string(folder) + "/" + MutexFileName(name);
  // O_NOFOLLOW refuses a link planted at the path. O_CREAT lets the first holder make the file.
  // Closing the descriptor frees the lock, but the file itself stays.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *error = plat::ErrnoToError(errno);
    return -1;
  }
  struct stat st;
  // Only a regular file owned by this user is accepted as a lock file.
  if (fstat(fd, &st) != 0 || st.st_uid != getuid() || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = ERROR_ACCESS_DENIED;
    return -1;
  }
  // Non-blocking exclusive lock, retried on EINTR. EWOULDBLOCK means another open of the file
  // already holds it, which sets *taken rather than an error.
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) {
      *taken = true;
      return -1;
    }
    *error = plat::ErrnoToError(err);
    return -1;
  }
  return fd;
}

}  // namespace

namespace plat {

// Computed once. XDG_RUNTIME_DIR is used when it is absolute, a real directory rather than a link,
// and owned by this user. Otherwise a per-user folder under /tmp is made with mode 0700. nullptr
// means neither could be used.
const char* LockFolder() {
  static const std::string folder = []() -> std::string {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (xdg && xdg[0] == '/' && lstat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) return xdg;
    const std::string tmp = "/tmp/tessaly-" + std::to_string(getuid());
    // The result is ignored: an existing folder is as good as a new one, and the lstat right after
    // checks either.
    mkdir(tmp.c_str(), 0700);
    // Only a private folder of ours will do: not a link, not someone else's, not open to others.
    if (lstat(tmp.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return "";
    if ((st.st_mode & 077) != 0 && chmod(tmp.c_str(), 0700) != 0) return "";
    return tmp;
  }();
  return folder.empty() ? nullptr : folder.c_str();
}

// A snapshot that may change as soon as the lock is dropped. An unknown or non-waitable handle
// gives 0.
int WaitersOn(HANDLE object) {
  std::shared_ptr<Waitable> w = FindWaitable(object);
  if (!w) return 0;
  std::lock_guard<std::mutex> lock(g_wait);
  return w->waiters;
}

// Converts the path to UTF-8 and appends "e" to the mode, glibc's close-on-exec flag for fopen.
FILE* OpenFile(const char* cp1252Path, const char* mode) {
  if (!cp1252Path || !mode) return nullptr;
  const std::string m = std::string(mode) + "e";
  return std::fopen(Cp1252ToUtf8(cp1252Path).c_str(), m.c_str());
}

}  // namespace plat

// Security attributes are ignored. A stack size of 0 keeps the default, and a smaller non-zero
// size is raised to PTHREAD_STACK_MIN.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_shared<Thread>();
  thread->start = start;
  thread->parameter = parameter;
  thread->gate = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stackSize > 0) pthread_attr_setstacksize(&attr, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
  // ThreadEntry takes ownership of this heap copy. It is deleted here only when pthread_create
  // fails, since no thread then exists to take it.
  auto* arg = new std::shared_ptr<Thread>(thread);
  const int err = pthread_create(&thread->pthread, &attr, ThreadEntry, arg);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    delete arg;
    SetLastError(err == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : plat::ErrnoToError(err));
    return nullptr;
  }
  {
    // The identifier is known once the thread has started; it then waits at its gate.
    std::unique_lock<std::mutex> lock(g_wait);
    // Waiting for the id makes *threadId and GetThreadId valid at return. A thread created
    // suspended is already parked at its gate by then.
    g_changed.wait(lock, [&] { return thread->tid != 0; });
    if (threadId) *threadId = thread->tid;
  }
  SetLastError(ERROR_SUCCESS);
  return ToHandle(g_threads.Add(thread));
}

// Returns the gate count before the call: 1 for a thread created suspended and not yet resumed,
// else 0. A found handle never fails.
DWORD ResumeThread(HANDLE h) {
  std::shared_ptr<Thread> t = FindThread(h);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  DWORD previous;
  {
    std::lock_guard<std::mutex> lock(g_wait);
    previous = static_cast<DWORD>(t->gate);
    if (t->gate > 0) --t->gate;
  }
  // Lets a thread parked in ThreadEntry see the opened gate.
  g_changed.notify_all();
  return previous;
}

// Reads STILL_ACTIVE until the routine has returned. A null exitCode is reported as an invalid
// handle.
BOOL GetExitCodeThread(HANDLE h, LPDWORD exitCode) {
  std::shared_ptr<Thread> t = FindThread(h);
  if (!t || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_wait);
  *exitCode = t->exitCode;
  return TRUE;
}

// For a found handle tid is never 0, because CreateThread adds the handle only after the thread
// has published it.
DWORD GetThreadId(HANDLE h) {
  if (h == kCurrentThread) return GetCurrentThreadId();
  std::shared_ptr<Thread> t = FindThread(h);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> lock(g_wait);
  return t->tid;
}

// On Linux, PRIO_PROCESS with a thread id sets that one thread's nice value. For a finished thread
// only the recorded value changes.
BOOL SetThreadPriority(HANDLE h, int priority) {
  DWORD tid;
  std::shared_ptr<Thread> t;
  if (h == kCurrentThread) {
    tid = GetCurrentThreadId();
  } else {
    t = FindThread(h);
    if (!t) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_wait);
    if (t->finished) {
      t->priority = priority;
      return TRUE;
    }
    tid = t->tid;
  }
  const int nice = NiceFor(priority);
  // errno is cleared so the value read can be trusted. current serves only to tell a raise (a
  // lower nice) from a lowering.
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  if (setpriority(PRIO_PROCESS, tid, nice) != 0) {
    const int err = errno;
    // Unprivileged users may not raise a priority; the thread then simply keeps the one it has.
    const bool refusedRaise = (err == EACCES || err == EPERM) && nice < current;
    if (!refusedRaise) {
      SetLastError(plat::ErrnoToError(err));
      return FALSE;
    }
  }
  // Only a real handle records the value. The pseudo-handle has no Thread to keep it in.
  if (t) {
    std::lock_guard<std::mutex> lock(g_wait);
    t->priority = priority;
  }
  return TRUE;
}

int GetThreadPriority(HANDLE h) {
  std::shared_ptr<Thread> t = FindThread(h);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard<std::mutex> lock(g_wait);
  return t->priority;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(CurrentTid()); }
HANDLE GetCurrentThread() { return kCurrentThread; }

// The names lock is held from lookup to registration, so two threads creating one name get the
// same object. An existing live name yields a new handle to it with ERROR_ALREADY_EXISTS, and
// manualReset and initialState are ignored. An empty name counts as no name.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  std::unique_lock<std::mutex> names(g_namesMutex, std::defer_lock);
  if (name && *name) {
    names.lock();
    auto it = g_eventNames.find(name);
    if (it != g_eventNames.end()) {
      if (std::shared_ptr<Event> existing = it->second.lock()) {
        HANDLE h = ToHandle(g_events.Add(existing));
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
      }
      g_eventNames.erase(it);
    }
  }
  auto event = std::make_shared<Event>();
  event->manual = manualReset != FALSE;
  event->set = initialState != FALSE;
  if (names.owns_lock()) g_eventNames[name] = event;
  SetLastError(ERROR_SUCCESS);
  return ToHandle(g_events.Add(event));
}

// Access and inheritance flags are ignored. Each success adds a new handle to the shared event.
HANDLE OpenEventA(DWORD, BOOL, LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> names(g_namesMutex);
  auto it = g_eventNames.find(name);
  std::shared_ptr<Event> existing = it == g_eventNames.end() ? nullptr : it->second.lock();
  if (!existing) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return ToHandle(g_events.Add(existing));
}

// Only setting notifies, because clearing an event cannot make any waiter able to go on.
static BOOL SetEventState(HANDLE h, bool state) {
  std::shared_ptr<Event> e = g_events.Get(plat::HandleValue(h));
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(g_wait);
    e->set = state;
  }
  if (state) g_changed.notify_all();
  return TRUE;
}

BOOL SetEvent(HANDLE h) { return SetEventState(h, true); }
BOOL ResetEvent(HANDLE h) { return SetEventState(h, false); }

// A live name in this process yields a new handle with initialOwner ignored. Otherwise the file
// lock decides. If another holder has it, the mutex is still made, without a lock descriptor and
// without ownership, and ERROR_ALREADY_EXISTS is reported: a single-instance check.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  std::unique_lock<std::mutex> names(g_namesMutex, std::defer_lock);
  bool alreadyExists = false;
  int lockFd = -1;
  if (name && *name) {
    names.lock();
    auto it = g_mutexNames.find(name);
    if (it != g_mutexNames.end()) {
      if (std::shared_ptr<Mutex> existing = it->second.lock()) {
        HANDLE h = ToHandle(g_mutexes.Add(existing));
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
      }
      g_mutexNames.erase(it);
    }
    DWORD error = ERROR_SUCCESS;
    lockFd = TakeNameLock(name, &alreadyExists, &error);
    if (lockFd < 0 && !alreadyExists) {
      SetLastError(error);
      return nullptr;
    }
  }
  auto mutex = std::make_shared<Mutex>();
  mutex->lockFd = lockFd;
  if (initialOwner && !alreadyExists) {
    mutex->owner = GetCurrentThreadId();
    mutex->count = 1;
  }
  // Registered even when another holder has the lock, so later creates in this process find this
  // object.
  if (names.owns_lock()) g_mutexNames[name] = mutex;
  SetLastError(alreadyExists ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return ToHandle(g_mutexes.Add(mutex));
}

// Only the owning thread may release. Each call removes one level, and the last level frees the
// mutex and wakes waiters.
BOOL ReleaseMutex(HANDLE h) {
  std::shared_ptr<Mutex> m = g_mutexes.Get(plat::HandleValue(h));
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(g_wait);
    if (m->owner != GetCurrentThreadId() || m->count == 0) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--m->count == 0) m->owner = 0;
  }
  g_changed.notify_all();
  return TRUE;
}

// Every handle is resolved before any waiting, and one bad handle fails the whole call. A timeout
// of 0 looks once. A timed wait loops through wakeups that come early or without cause until its
// deadline.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !objects) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Waitable>> items;
  items.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<Waitable> w = FindWaitable(objects[i]);
    if (!w) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    items.push_back(std::move(w));
  }
  const DWORD tid = GetCurrentThreadId();
  // Not used when the timeout is INFINITE.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lock(g_wait);
  for (auto& w : items) ++w->waiters;
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    if (waitAll) {
      bool all = true;
      for (auto& w : items) all = all && w->Signalled(tid);
      if (all) {
        // All objects are taken in one locked step, so no other waiter can take some of them in
        // between.
        for (auto& w : items) w->Acquire(tid);
        result = WAIT_OBJECT_0;
        break;
      }
    } else {
      bool done = false;
      // The lowest signalled index wins. Example: if items 0 and 1 are both signalled, item 0 is
      // taken and WAIT_OBJECT_0 is returned.
      for (DWORD i = 0; i < count && !done; ++i) {
        if (items[i]->Signalled(tid)) {
          items[i]->Acquire(tid);
          result = WAIT_OBJECT_0 + i;
          done = true;
        }
      }
      if (done) break;
    }
    if (milliseconds == 0) break;
    if (milliseconds == INFINITE) {
      g_changed.wait(lock);
    } else if (g_changed.wait_until(lock, deadline) == std::cv_status::timeout &&
               std::chrono::steady_clock::now() >= deadline) {
      milliseconds = 0;  // one last look, then time out
    }
  }
  // Done under the lock, so WaitersOn never sees a count that this wait has already left.
  for (auto& w : items) --w->waiters;
  lock.unlock();
  // An acquired object may leave others signalled (a manual event, a recursive mutex): let waiters look again.
  if (result != WAIT_TIMEOUT) g_changed.notify_all();
  return result;
}

// A single wait is a wait-any over one object, returning WAIT_OBJECT_0, WAIT_TIMEOUT or
// WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

// Share mode, security and template are ignored. Access with neither read nor write opens the file
// read-only. Mode 0666 is narrowed by the umask.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                   HANDLE) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  int oflags = O_CLOEXEC;
  const bool r = access & GENERIC_READ, w = access & GENERIC_WRITE;
  oflags |= (r && w) ? O_RDWR : w ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: oflags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: oflags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: oflags |= O_CREAT; break;
    case TRUNCATE_EXISTING: oflags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  if (flags & FILE_FLAG_WRITE_THROUGH) oflags |= O_DSYNC;
  if (flags & FILE_FLAG_OPEN_REPARSE_POINT) oflags |= O_NOFOLLOW;
  const std::string path = plat::Cp1252ToUtf8(name);
  struct stat st;
  // Taken before open, only so that CREATE_ALWAYS and OPEN_ALWAYS can report whether the file
  // already existed.
  const bool existed = stat(path.c_str(), &st) == 0;
  const int fd = open(path.c_str(), oflags, 0666);
  if (fd < 0) {
    SetLastError(plat::ErrnoToError(errno));
    return INVALID_HANDLE_VALUE;
  }
  auto file = std::make_shared<File>();
  file->fd = fd;
  // Example: OPEN_ALWAYS on an existing file returns a valid handle with ERROR_ALREADY_EXISTS.
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                      : ERROR_SUCCESS);
  return ToHandle(g_files.Add(file));
}

namespace plat {
// Gives -1 for any handle that is not a file. The descriptor stays owned by the File.
int FileDescriptor(HANDLE h) {
  std::shared_ptr<File> f = g_files.Get(plat::HandleValue(h));
  return f ? f->fd : -1;
}

// Acts only on a file owned by the effective user. Mask 07700 keeps the owner bits and the special
// bits and drops the group and other bits: for example 0644 becomes 0600. A file that is already
// private returns true at once.
bool KeepPrivate(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != geteuid()) return false;
  return (st.st_mode & 077) == 0 || fchmod(fd, st.st_mode & 07700) == 0;
}

// An existing folder is accepted. O_NOFOLLOW refuses a link as the last part of the path. The
// result of KeepPrivate does not change the return value.
bool MakePrivateFolder(const std::string& cp1252Path) {
  const std::string path = Cp1252ToUtf8(cp1252Path);
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  KeepPrivate(fd);
  close(fd);
  return true;
}
}  // namespace plat

// Writes until every byte is out, retrying on EINTR. On an error *written holds the bytes already
// written. A null buffer is accepted only with a count of 0. The overlapped argument is ignored.
BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD count, LPDWORD written, void*) {
  if (written) *written = 0;
  std::shared_ptr<File> f = g_files.Get(plat::HandleValue(h));
  if (!f || (!buffer && count)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const char* p = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < count) {
    const ssize_t n = write(f->fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(plat::ErrnoToError(errno));
      if (written) *written = done;
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

// One read, retried only on EINTR. It may return fewer than count bytes, and 0 with TRUE at end of
// file.
BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD count, LPDWORD read, void*) {
  if (read) *read = 0;
  std::shared_ptr<File> f = g_files.Get(plat::HandleValue(h));
  if (!f || (!buffer && count)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ssize_t n;
  do {
    n = ::read(f->fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    SetLastError(plat::ErrnoToError(errno));
    return FALSE;
  }
  if (read) *read = static_cast<DWORD>(n);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE h) {
  std::shared_ptr<File> f = g_files.Get(plat::HandleValue(h));
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (fsync(f->fd) != 0) {
    SetLastError(plat::ErrnoToError(errno));
    return FALSE;
  }
  return TRUE;
}

// The handle's kind picks the table. A handle that no table holds fails with ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE h) {
  const uintptr_t v = plat::HandleValue(h);
  bool ok = false;
  switch (KindOf(h)) {
    case HandleKind::Event: ok = g_events.Remove(v) != nullptr; break;
    case HandleKind::Mutex: {
      std::shared_ptr<Mutex> m = g_mutexes.Remove(v);
      ok = m != nullptr;
      if (m) {
        // A closed handle of the owning thread gives the mutex up, as the end of its owner would.
        bool freed = false;
        {
          std::lock_guard<std::mutex> lock(g_wait);
          // use_count 1 means no other handle and no wait in progress holds this mutex. Destroying
          // it then also closes its lock descriptor and lets its name expire.
          if (m.use_count() == 1 && m->owner != 0) {
            m->owner = 0;
            m->count = 0;
            freed = true;
          }
        }
        if (freed) g_changed.notify_all();
      }
      break;
    }
    case HandleKind::File: ok = g_files.Remove(v) != nullptr; break;
    case HandleKind::FileMapping: ok = plat::CloseFileMapping(v); break;
    case HandleKind::Thread: {
      std::shared_ptr<Thread> t = g_threads.Remove(v);
      ok = t != nullptr;
      if (t) {
        bool finished;
        {
          std::lock_guard<std::mutex> lock(g_wait);
          // Only a thread still held at its gate is cancelled. One already running is left to
          // finish.
          if (t->gate > 0) t->cancelled = true;  // never started: let it leave without running
          finished = t->finished;
        }
        // Wakes a thread parked at its gate so it can see the cancellation.
        g_changed.notify_all();
        // Nothing ever kills a thread: a finished one is joined, a running one goes on, detached.
        if (finished) {
          // The routine has already returned, so the join ends as soon as the thread leaves
          // ThreadEntry.
          pthread_join(t->pthread, nullptr);
        } else {
          pthread_detach(t->pthread);
        }
      }
      break;
    }
    default: break;
  }
  if (!ok) SetLastError(ERROR_INVALID_HANDLE);
  return ok ? TRUE : FALSE;
}
