#include "foundation/TraceFunc.h"

#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "plat/codepage.h"
#include "plat/debughelp.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

HANDLE UITraceFunc::trace_file_ = nullptr;
std::atomic<bool> UITraceFunc::open_{false};
UIMutex UITraceFunc::mutex_write;

namespace {

constexpr int kFormatBuffer = 500;
constexpr int kFormatLimit = 498;  // at most 497 characters and the terminator
constexpr size_t kMaxText = 497;

// Holds the trace lock for one scope, so that a line that fails half-way never leaves it taken.
class TraceLock {
 public:
  TraceLock() { UITraceFunc::mutex_write.InterLock(); }
  ~TraceLock() { UITraceFunc::mutex_write.InterUnLock(); }
  TraceLock(const TraceLock&) = delete;
  TraceLock& operator=(const TraceLock&) = delete;
};

// Lines wait in a ring for the trace's own writer thread, so that no thread that traces (the sound device's
// callback, the window's thread, the web server's workers) ever waits for the disk. Each line owns the file
// offsets it will be written at: the writer, a crash handler and a forked child's own writes all put a line at
// the same place, so writing a part twice is harmless and nothing is written out of order.
constexpr uint64_t kRingSize = 4u << 20;

struct TraceQueue {
  char* ring = nullptr;                 // allocated once, never freed: a crash handler may read it at any time
  uint64_t reserved = 0;                // file offset after the last line taken, under the trace lock
  std::atomic<uint64_t> placed{0};      // the lines before it are whole in the ring (or in the file)
  std::atomic<uint64_t> written{0};     // the lines before it are in the file
  std::atomic<uint32_t> signal{0};      // bumped to wake the writer
  std::atomic<bool> asleep{false};      // the writer waits on `signal`: a line must wake it
  std::atomic<bool> stopping{false};
  std::atomic<bool> crashed{false};      // the crash handler wrote the rest: nothing more is written
  std::atomic<bool> writerHere{false};  // a writer thread of this process serves the open file
  std::atomic<int> fd{-1};
  std::thread* writer = nullptr;        // joined at close; dropped (never joined) in a forked child
  std::atomic<void (*)()> beforeWrite{nullptr};
};

TraceQueue& Queue() {
  static TraceQueue* queue = new TraceQueue;  // never destroyed: threads may trace during the process's exit
  return *queue;
}

// Writes the bytes of [from, to) from the ring at their own file offsets.
void WriteRange(int fd, const char* ring, uint64_t from, uint64_t to) {
  while (from < to) {
    const uint64_t at = from % kRingSize;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(to - from, kRingSize - at));
    const ssize_t done = pwrite(fd, ring + at, n, static_cast<off_t>(from));
    if (done <= 0) {
      if (done < 0 && errno == EINTR) continue;
      return;  // a full or failed disk: the line is lost, as the trace never reports its own failures
    }
    from += static_cast<uint64_t>(done);
  }
}

void WriterLoop() {
  TraceQueue& q = Queue();
  for (;;) {
    const uint32_t seen = q.signal.load();
    const uint64_t from = q.written.load();
    const uint64_t to = q.placed.load();
    if (from == to) {
      if (q.stopping.load()) return;
      q.asleep.store(true);
      if (q.placed.load() == from && !q.stopping.load()) q.signal.wait(seen);
      q.asleep.store(false);
      continue;
    }
    if (void (*hook)() = q.beforeWrite.load()) hook();
    // After a crash the handler writes what is left, then its own lines after it.
    if (!q.crashed.load()) WriteRange(q.fd.load(), q.ring, from, to);
    q.written.store(to);
    q.written.notify_all();
    // Lines that come meanwhile are written together: a busy web server's lines cost one write a millisecond,
    // not one each.
    if (!q.stopping.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ForgetWriterInChild() {
  // The writer thread is not copied by fork: the child writes its own lines itself.
  Queue().writerHere.store(false);
  Queue().writer = nullptr;
}

void CloseAtExit() { UITraceFunc::CloseTrace_(); }

struct MessageName {
  unsigned int message;
  const char* name;
};

const MessageName kMessages[] = {
    {0x0001, "WM_CREATE"},         {0x0002, "WM_DESTROY"},         {0x0003, "WM_MOVE"},
    {0x0005, "WM_SIZE"},           {0x0006, "WM_ACTIVATE"},        {0x0007, "WM_SETFOCUS"},
    {0x0008, "WM_KILLFOCUS"},      {0x000D, "WM_GETTEXT"},         {0x000E, "WM_GETTEXTLENGTH"},
    {0x000F, "WM_PAINT"},          {0x0010, "WM_CLOSE"},           {0x0014, "WM_ERASEBKGND"},
    {0x0018, "WM_SHOWWINDOW"},     {0x001C, "WM_ACTIVATEAPP"},     {0x0020, "WM_SETCURSOR"},
    {0x0024, "WM_GETMINMAXINFO"},  {0x002B, "WM_DRAWITEM"},        {0x002C, "WM_MEASUREITEM"},
    {0x0046, "WM_WINDOWPOSCHANGING"}, {0x0047, "WM_WINDOWPOSCHANGED"}, {0x004E, "WM_NOTIFY"},
    {0x007F, "WM_GETICON"},        {0x0081, "WM_NCCREATE"},        {0x0082, "WM_NCDESTROY"},
    {0x0083, "WM_NCCALCSIZE"},     {0x0084, "WM_NCHITTEST"},       {0x0085, "WM_NCPAINT"},
    {0x0086, "WM_NCACTIVATE"},     {0x00A0, "WM_NCMOUSEMOVE"},     {0x0100, "WM_KEYDOWN"},
    {0x0101, "WM_KEYUP"},          {0x0102, "WM_CHAR"},            {0x0104, "WM_SYSKEYDOWN"},
    {0x0105, "WM_SYSKEYUP"},       {0x0106, "WM_SYSCHAR"},         {0x0111, "WM_COMMAND"},
    {0x0112, "WM_SYSCOMMAND"},     {0x0113, "WM_TIMER"},           {0x0114, "WM_HSCROLL"},
    {0x0115, "WM_VSCROLL"},        {0x0200, "WM_MOUSEMOVE"},       {0x0201, "WM_LBUTTONDOWN"},
    {0x0202, "WM_LBUTTONUP"},      {0x0203, "WM_LBUTTONDBLCLK"},   {0x0204, "WM_RBUTTONDOWN"},
    {0x0205, "WM_RBUTTONUP"},      {0x0206, "WM_RBUTTONDBLCLK"},   {0x0210, "WM_PARENTNOTIFY"},
    {0x0214, "WM_SIZING"},         {0x0215, "WM_CAPTURECHANGED"},  {0x0216, "WM_MOVING"},
    {0x02A1, "WM_MOUSEHOVER"},     {0x02A3, "WM_MOUSELEAVE"},
};

}  // namespace

CStdString UITraceFunc::GetTracePath() {
  const std::string folder = plat::ProgramFolder();
  return folder.empty() ? CStdString() : CStdString((folder + "report/trace.log").c_str());
}

UITraceFunc::UITraceFunc(CStdString name) : m_sName(name) { TraceLine("Entered ", m_sName); }

UITraceFunc::UITraceFunc(CStdString name, CStdString detail) : m_sName(name) {
  TraceLine("Entered ", m_sName, " [", detail, "]");
}

UITraceFunc::~UITraceFunc() {
  try {
    TraceLine("Leaving ", m_sName);
  } catch (...) {
  }
}

void UITraceFunc::StartTrace_(CStdString path) {
  CloseTrace_();
  // A link at the log's name is replaced, never written through: what it names may be any file of the user's.
  const std::string fsPath = plat::Cp1252ToUtf8(path.GetData());
  struct stat st;
  if (lstat(fsPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(fsPath.c_str());
  HANDLE file = CreateFileA(path.GetData(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) file = nullptr;
  if (!file) return;
  // It holds what the vendor's service tells of the user.
  plat::KeepPrivate(plat::FileDescriptor(file));
  TraceQueue& q = Queue();
  static std::once_flag once;
  std::call_once(once, [] {
    pthread_atfork(nullptr, nullptr, ForgetWriterInChild);
    std::atexit(CloseAtExit);  // lines still waiting for the writer reach the file at a normal exit
  });
  if (!q.ring) q.ring = new char[kRingSize];
  TraceLock lock;
  q.reserved = 0;
  q.placed.store(0);
  q.written.store(0);
  q.stopping.store(false);
  q.fd.store(plat::FileDescriptor(file));
  try {
    q.writer = new std::thread(WriterLoop);
    q.writerHere.store(true);
  } catch (...) {
    q.writerHere.store(false);  // no thread to be had: each line is written by its own writer
  }
  trace_file_ = file;
  open_.store(true, std::memory_order_relaxed);
}

bool UITraceFunc::IsOpen() { return open_.load(std::memory_order_relaxed); }

void UITraceFunc::Flush_() {
  // Every line taken so far is handed to the system; the disk is not waited for.
  TraceQueue& q = Queue();
  uint64_t target;
  {
    TraceLock lock;
    if (!trace_file_ || !q.writerHere.load()) return;
    target = q.placed.load();
  }
  for (uint64_t w = q.written.load(); w < target && !q.crashed.load(); w = q.written.load()) q.written.wait(w);
}

void UITraceFunc::CloseTrace_() {
  TraceQueue& q = Queue();
  HANDLE file;
  {
    TraceLock lock;
    file = trace_file_;
    trace_file_ = nullptr;
    open_.store(false, std::memory_order_relaxed);
  }
  if (!file) return;
  // The writer writes out all it holds before it ends.
  q.stopping.store(true);
  q.signal.fetch_add(1);
  q.signal.notify_all();
  if (std::thread* writer = q.writer) {
    q.writer = nullptr;
    if (q.writerHere.exchange(false)) writer->join();
    else writer->detach();  // copied by a fork: no thread of this process behind it
    delete writer;
  }
  q.fd.store(-1);
  CloseHandle(file);
}

void UITraceFunc::WriteLine(const char* text, size_t length) {
  TraceQueue& q = Queue();
  if (q.crashed.load(std::memory_order_relaxed)) return;
  try {
    // The line is built in storage of our own before the lock is taken; under the lock it is only copied.
    SYSTEMTIME now;
    GetLocalTime(&now);
    char prefix[80];
    const int n = std::snprintf(prefix, sizeof(prefix), "%02d/%02d/%02d %02d:%02d:%02d.%hu %d ", now.wDay,
                                now.wMonth, now.wYear % 100, now.wHour, now.wMinute, now.wSecond,
                                now.wMilliseconds, static_cast<int>(GetCurrentThreadId()));
    if (n <= 0) return;
    std::string line;
    line.reserve(static_cast<size_t>(n) + length + 2);
    line.append(prefix, static_cast<size_t>(n)).append(text, length).append("\r\n", 2);
    TraceLock lock;
    if (!trace_file_ || q.crashed.load()) return;
    const uint64_t at = q.reserved;
    if (line.size() > kRingSize) line.replace(kRingSize - 2, std::string::npos, "\r\n");  // megabytes: cut
    const uint64_t end = at + line.size();
    if (!q.writerHere.load()) {
      // No writer to hand it to (a child of a fork): written here, in its place.
      const ssize_t ignored = pwrite(q.fd.load(), line.data(), line.size(), static_cast<off_t>(at));
      (void)ignored;
      q.reserved = end;
      q.placed.store(end);
      q.written.store(end);
      return;
    }
    // Room in the ring: only a disk that took megabytes behind keeps a writer waiting here.
    for (uint64_t w = q.written.load(); end - w > kRingSize; w = q.written.load()) q.written.wait(w);
    const uint64_t ringAt = at % kRingSize;
    const size_t first = static_cast<size_t>(std::min<uint64_t>(line.size(), kRingSize - ringAt));
    std::memcpy(q.ring + ringAt, line.data(), first);
    if (first < line.size()) std::memcpy(q.ring, line.data() + first, line.size() - first);
    q.reserved = end;
    q.placed.store(end);
    if (q.asleep.load()) {
      q.signal.fetch_add(1);
      q.signal.notify_one();
    }
  } catch (...) {
    // The trace log never reports its own failures.
  }
}

void UITraceFunc::TraceFromHandler(const char* const* texts, int count) {
  TraceQueue& q = Queue();
  if (q.crashed.exchange(true)) return;
  open_.store(false, std::memory_order_relaxed);
  const int fd = q.fd.load();
  if (fd < 0) return;
  // What the writer had not written yet goes first, in its place; the handler's own lines follow it.
  uint64_t at = q.placed.load();
  const uint64_t from = q.written.load();
  if (q.ring && at - from <= kRingSize) WriteRange(fd, q.ring, from, at);
  if (!texts) return;
  for (int i = 0; i < count; i++) {
    if (!texts[i]) continue;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    SYSTEMTIME t;
    plat::LocalTimeOf(now.tv_sec, t);
    char line[600];
    const int n = plat::SafeFormatF(line, sizeof line, "%02d/%02d/%02d %02d:%02d:%02d.%d %d %s\r\n", t.wDay,
                                    t.wMonth, t.wYear % 100, t.wHour, t.wMinute, t.wSecond,
                                    static_cast<int>(now.tv_nsec / 1000000), static_cast<int>(GetCurrentThreadId()),
                                    texts[i]);
    if (n <= 0) continue;
    if (pwrite(fd, line, static_cast<size_t>(n), static_cast<off_t>(at)) == n) at += static_cast<uint64_t>(n);
  }
}

void UITraceFunc::SetBeforeWriteForTest(void (*hook)()) { Queue().beforeWrite.store(hook); }

void UITraceFunc::__Trace2(const char* format, ...) {
  if (!format) return;
  char buffer[kFormatBuffer] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, kFormatLimit, format, args);
  va_end(args);
  WriteLine(buffer, std::strlen(buffer));
}

void UITraceFunc::__Trace(const char* text) {
  if (!text) return;
  WriteLine(text, strnlen(text, kMaxText));
}

void UITraceFunc::TraceAt(const char* name, int line, const char* format, ...) {
  char buffer[512] = {};
  int n = std::snprintf(buffer, sizeof(buffer), "%s.%d: ", name ? name : "", line);
  if (n < 0) n = 0;
  if (n < static_cast<int>(sizeof(buffer)) && format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer + n, sizeof(buffer) - n, format, args);
    va_end(args);
  }
  __Trace(buffer);
}

const char* UITraceFunc::__TraceMsg(unsigned int message) {
  for (const MessageName& m : kMessages) {
    if (m.message == message) return m.name;
  }
  // One buffer per thread: two threads naming unknown messages at once do not share it.
  static thread_local char unknown[16];
  std::snprintf(unknown, sizeof(unknown), "0x%04X", message);
  return unknown;
}

}  // namespace SkyvaneLib
