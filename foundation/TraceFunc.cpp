#include "foundation/TraceFunc.h"

#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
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
// callback, the window's thread, the web server's workers) ever waits for the disk; a line that finds the ring full
// (the disk megabytes behind) is dropped, not waited for. In the ring a line is its length, then its bytes. A line
// gets its place in the file as it is written, right after the last whole line the file took: a line the disk
// refuses (full, failing) is dropped and leaves neither a hole nor a torn line. A note says how many were lost.
constexpr uint64_t kRingSize = 4u << 20;
constexpr uint64_t kLengthSize = sizeof(uint32_t);
// Lines handed to the system in one call; the crash handler's stack holds their list.
constexpr int kLinesPerWrite = 256;

struct TraceQueue {
  char* ring = nullptr;                 // allocated once, never freed: a crash handler may read it at any time
  std::atomic<uint64_t> placed{0};      // ring position after the last whole line; moved under the trace lock
  std::atomic<uint64_t> written{0};     // ring position of the first line the writer has not handled
  std::atomic<uint64_t> fileEnd{0};     // after the last whole line in the file: where `written`'s line goes
  std::atomic<uint64_t> diskLost{0};    // lines the file refused, not yet told by a note
  std::atomic<uint64_t> ringLost{0};    // lines that found the ring full, not yet told; under the trace lock
  std::atomic<uint32_t> signal{0};      // bumped to wake the writer
  std::atomic<uint32_t> rounds{0};      // bumped after each of the writer's rounds and when it ends
  std::atomic<bool> asleep{false};      // the writer waits on `signal`: a line must wake it
  std::atomic<bool> stopping{false};
  std::atomic<bool> crashed{false};     // the crash handler writes the rest: the writer touches the file no more
  std::atomic<bool> inFile{false};      // the writer saw no crash and has not finished its round's writes
  std::atomic<DWORD> writerThread{0};
  std::atomic<bool> writerHere{false};  // a writer thread of this process serves the open file
  std::atomic<int> fd{-1};
  std::thread* writer = nullptr;        // joined at close; dropped (never joined) in a forked child
  std::atomic<void (*)()> beforeWrite{nullptr};
  std::atomic<ssize_t (*)(int, const iovec*, int, off_t)> fileWrite{nullptr};
};

TraceQueue& Queue() {
  static TraceQueue* queue = new TraceQueue;  // never destroyed: threads may trace during the process's exit
  return *queue;
}

void CopyIntoRing(char* ring, uint64_t at, const void* bytes, size_t n) {
  const size_t offset = static_cast<size_t>(at % kRingSize);
  const size_t first = std::min<size_t>(n, kRingSize - offset);
  std::memcpy(ring + offset, bytes, first);
  std::memcpy(ring, static_cast<const char*>(bytes) + first, n - first);
}

// Calls `line(first, firstSize, second, secondSize)` for each line of the ring in [from, to), in one piece or in
// two (the ring's end, then its start). Stops at a length that is no line's: after a crash, memory may be damaged.
template <typename Line>
void ForEachLine(const char* ring, uint64_t from, uint64_t to, Line line) {
  while (to - from > kLengthSize) {
    unsigned char length[kLengthSize];
    for (uint64_t i = 0; i < kLengthSize; ++i) length[i] = static_cast<unsigned char>(ring[(from + i) % kRingSize]);
    uint32_t n;
    std::memcpy(&n, length, sizeof n);
    const uint64_t text = from + kLengthSize;
    if (n == 0 || n > to - text) return;
    const size_t offset = static_cast<size_t>(text % kRingSize);
    const size_t first = std::min<size_t>(n, kRingSize - offset);
    line(ring + offset, first, ring, n - first);
    from = text + n;
  }
}

// Whole lines at the file's end, handed to the system kLinesPerWrite at a time. What the file took of a line in
// part is cut off again; once the file refuses a line, it and the lines after it are dropped. The trace never
// reports its own failures. System calls only, no allocation: the crash handler uses it.
class LineWriter {
 public:
  LineWriter(int fd, uint64_t end) : fd_(fd), end_(end) {}
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // A line, CR LF included, in one or two pieces; they must stay until Write.
  void Add(const char* first, size_t firstSize, const char* second = nullptr, size_t secondSize = 0) {
    if (lines_ == kLinesPerWrite) Write();
    if (refused_) {
      lost_++;
      return;
    }
    parts_[partCount_++] = iovec{const_cast<char*>(first), firstSize};
    if (secondSize) parts_[partCount_++] = iovec{const_cast<char*>(second), secondSize};
    sizes_[lines_++] = firstSize + secondSize;
  }

  // Hands the lines added so far to the file.
  void Write() {
    if (lines_ == 0) return;
    const size_t took = WriteAll();
    size_t whole = 0;
    int kept = 0;
    while (kept < lines_ && whole + sizes_[kept] <= took) whole += sizes_[kept++];
    if (took > whole) {
      const int ignored = ftruncate(fd_, static_cast<off_t>(end_ + whole));  // a line taken in part goes
      (void)ignored;
    }
    if (kept < lines_) refused_ = true;
    end_ += whole;
    taken_ += static_cast<uint64_t>(kept);
    lost_ += static_cast<uint64_t>(lines_ - kept);
    lines_ = partCount_ = 0;
  }

  uint64_t end() const { return end_; }
  uint64_t taken() const { return taken_; }
  uint64_t lost() const { return lost_; }

 private:
  // The bytes the file took, the rest of a short write asked for again.
  size_t WriteAll() {
    size_t done = 0;
    iovec* part = parts_;
    int count = partCount_;
    ssize_t (*hook)(int, const iovec*, int, off_t) = Queue().fileWrite.load();
    while (count > 0) {
      const off_t at = static_cast<off_t>(end_ + done);
      const ssize_t n = hook ? hook(fd_, part, count, at) : pwritev(fd_, part, count, at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // full or failing
      done += static_cast<size_t>(n);
      for (size_t left = static_cast<size_t>(n); count > 0 && left > 0;) {
        if (left < part->iov_len) {
          part->iov_base = static_cast<char*>(part->iov_base) + left;
          part->iov_len -= left;
          break;
        }
        left -= part->iov_len;
        part++;
        count--;
      }
    }
    return done;
  }

  int fd_;
  uint64_t end_;
  iovec parts_[2 * kLinesPerWrite];
  size_t sizes_[kLinesPerWrite];
  int partCount_ = 0, lines_ = 0;
  uint64_t taken_ = 0, lost_ = 0;
  bool refused_ = false;
};

void AddRingLines(LineWriter& out, const char* ring, uint64_t from, uint64_t to) {
  ForEachLine(ring, from, to, [&out](const char* first, size_t firstSize, const char* second, size_t secondSize) {
    out.Add(first, firstSize, second, secondSize);
  });
}

// A line's date, time and thread, each followed by a blank; its length. A crash handler reads the clock in the
// handler-safe way.
int FormatPrefix(char* out, size_t size, bool inHandler) {
  SYSTEMTIME t;
  if (inHandler) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    plat::LocalTimeOf(now.tv_sec, t);
    t.wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
  } else {
    GetLocalTime(&t);
  }
  return plat::SafeFormatF(out, size, "%02d/%02d/%02d %02d:%02d:%02d.%d %d ", t.wDay, t.wMonth, t.wYear % 100,
                           t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, static_cast<int>(GetCurrentThreadId()));
}

// A whole line into `out`: `prefix` (FormatPrefix's), `text` and CR LF, cut to fit; its length. Handler-safe.
size_t FormatLine(char* out, size_t size, const char* prefix, const char* text) {
  const int n = plat::SafeFormatF(out, size - 2, "%s%s", prefix, text);
  out[n] = '\r';
  out[n + 1] = '\n';
  return static_cast<size_t>(n) + 2;
}

constexpr size_t kPrefixSize = 80;
constexpr size_t kNoteSize = 160;

// The line that tells `lost` lines, into `out` (kNoteSize bytes); its length. Handler-safe.
size_t FormatNote(char* out, const char* prefix, uint64_t lost) {
  char text[64];
  plat::SafeFormatF(text, sizeof text, "Trace: %llu lines lost, the disk did not take them",
                    static_cast<unsigned long long>(lost));
  return FormatLine(out, kNoteSize, prefix, text);
}

// Under the trace lock: the ring's room for lines of these sizes.
bool RingHasRoom(const TraceQueue& q, size_t bytes, int lines) {
  return q.placed.load() + bytes + lines * kLengthSize - q.written.load() <= kRingSize;
}

// Under the trace lock, with room.
void PlaceInRing(TraceQueue& q, const char* line, size_t size) {
  const uint64_t at = q.placed.load();
  const uint32_t length = static_cast<uint32_t>(size);
  CopyIntoRing(q.ring, at, &length, kLengthSize);
  CopyIntoRing(q.ring, at + kLengthSize, line, size);
  q.placed.store(at + kLengthSize + size);
}

// One round of the writer: the note of the `lost` lines before (when there are), then the lines of [from, to), at
// the file's end.
void WriteRound(TraceQueue& q, uint64_t from, uint64_t to, const char* note, size_t noteSize, uint64_t lost) {
  LineWriter out(q.fd.load(), q.fileEnd.load());
  if (lost) out.Add(note, noteSize);
  AddRingLines(out, q.ring, from, to);
  out.Write();
  // A note the file refused is still owed.
  q.diskLost.store(lost && out.taken() == 0 ? lost + out.lost() - 1 : out.lost());
  q.fileEnd.store(out.end());
  q.written.store(to);
}

void EndRound(TraceQueue& q) {
  q.rounds.fetch_add(1);
  q.rounds.notify_all();
}

void WriterLoop() {
  TraceQueue& q = Queue();
  q.writerThread.store(GetCurrentThreadId());
  for (;;) {
    const uint32_t seen = q.signal.load();
    const bool stopping = q.stopping.load();  // before `placed`: once it is seen, no line comes after
    const uint64_t from = q.written.load();
    const uint64_t to = q.placed.load();
    const bool last = stopping && from == to;
    if (from == to && !(last && (q.diskLost.load() || q.ringLost.load()))) {
      if (stopping) break;
      q.asleep.store(true);
      if (q.placed.load() == from && !q.stopping.load()) q.signal.wait(seen);
      q.asleep.store(false);
      continue;
    }
    if (void (*hook)() = q.beforeWrite.load()) hook();
    // The last round also tells the lines that found the ring full at the end.
    const uint64_t lost = q.diskLost.load() + (last ? q.ringLost.load() : 0);
    char note[kNoteSize];
    size_t noteSize = 0;
    if (lost) {
      char prefix[kPrefixSize];
      FormatPrefix(prefix, sizeof prefix, false);
      noteSize = FormatNote(note, prefix, lost);
    }
    // Either the crash handler sees this round under way and lets it end, or the round sees the crash and leaves
    // the file to the handler, which writes what is left, then its own lines after it. The round makes system
    // calls only, so a crash cannot leave it waiting for a lock.
    q.inFile.store(true);
    if (q.crashed.load()) {
      q.inFile.store(false);
      break;
    }
    if (last) q.ringLost.store(0);
    WriteRound(q, from, to, note, noteSize, lost);
    q.inFile.store(false);
    if (last) break;
    EndRound(q);
    // Lines that come meanwhile are written together: a busy web server's lines cost one write a millisecond,
    // not one each.
    if (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EndRound(q);
}

void ForgetWriterInChild() {
  // The writer thread is not copied by fork: the child writes its own lines itself, after the lines the parent's
  // writer still holds (that writer writes them); what the parent lost is the parent's to tell.
  TraceQueue& q = Queue();
  q.writerHere.store(false);
  q.writer = nullptr;
  q.inFile.store(false);
  uint64_t end = q.fileEnd.load();
  if (q.ring) {
    ForEachLine(q.ring, q.written.load(), q.placed.load(),
                [&end](const char*, size_t first, const char*, size_t second) { end += first + second; });
  }
  q.fileEnd.store(end);
  q.written.store(q.placed.load());
  q.diskLost.store(0);
  q.ringLost.store(0);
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
  q.placed.store(0);
  q.written.store(0);
  q.fileEnd.store(0);
  q.diskLost.store(0);
  q.ringLost.store(0);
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
  for (;;) {
    const uint32_t round = q.rounds.load();
    if (q.written.load() >= target || q.crashed.load()) return;
    q.rounds.wait(round);
  }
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
    char prefix[kPrefixSize];
    const int n = FormatPrefix(prefix, sizeof prefix, false);
    std::string line;
    line.reserve(static_cast<size_t>(n) + length + 2);
    line.append(prefix, static_cast<size_t>(n)).append(text, length).append("\r\n", 2);
    TraceLock lock;
    if (!trace_file_ || q.crashed.load()) return;
    if (line.size() > kRingSize - kLengthSize) line.replace(kRingSize - kLengthSize - 2, std::string::npos, "\r\n");
    if (!q.writerHere.load()) {
      // No writer to hand it to (a child of a fork): written here, at the file's end.
      LineWriter out(q.fd.load(), q.fileEnd.load());
      out.Add(line.data(), line.size());
      out.Write();
      q.fileEnd.store(out.end());
      return;
    }
    // A full ring: the disk is megabytes behind, and the line is dropped rather than waited for. The next line
    // that finds room tells how many were.
    if (const uint64_t lost = q.ringLost.load()) {
      char note[kNoteSize];
      const size_t size = FormatNote(note, prefix, lost);
      if (!RingHasRoom(q, size + line.size(), 2)) {
        q.ringLost.store(lost + 1);
        return;
      }
      PlaceInRing(q, note, size);
      q.ringLost.store(0);
    } else if (!RingHasRoom(q, line.size(), 1)) {
      q.ringLost.store(1);
      return;
    }
    PlaceInRing(q, line.data(), line.size());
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
  // The writer may be in a round, writing or cutting off a line the file took in part: the round ends before the
  // file is looked at here, and no other starts. It waits on system calls only, which a full disk answers at once.
  // On the writer's own thread there is no round to wait for.
  if (q.writerThread.load() != GetCurrentThreadId()) {
    while (q.inFile.load()) {
      const timespec pause{0, 1000000};
      nanosleep(&pause, nullptr);
    }
  }
  // `written` before `placed`: the lines between them are whole in the ring, and the file's end is theirs.
  const uint64_t from = q.written.load();
  const uint64_t to = q.placed.load();
  LineWriter out(fd, q.fileEnd.load());
  // What the writer had not told or written yet goes first, then what found the ring full, then the handler's own.
  char prefix[kPrefixSize], lostOnDisk[kNoteSize], lostInRing[kNoteSize];
  FormatPrefix(prefix, sizeof prefix, true);
  if (const uint64_t lost = q.diskLost.load()) out.Add(lostOnDisk, FormatNote(lostOnDisk, prefix, lost));
  if (q.ring && to - from <= kRingSize) AddRingLines(out, q.ring, from, to);
  if (const uint64_t lost = q.ringLost.load()) out.Add(lostInRing, FormatNote(lostInRing, prefix, lost));
  out.Write();
  for (int i = 0; texts && i < count; i++) {
    if (!texts[i]) continue;
    FormatPrefix(prefix, sizeof prefix, true);
    char line[600];
    out.Add(line, FormatLine(line, sizeof line, prefix, texts[i]));
    out.Write();
  }
}

void UITraceFunc::SetBeforeWriteForTest(void (*hook)()) { Queue().beforeWrite.store(hook); }

void UITraceFunc::SetFileWriteForTest(ssize_t (*write)(int, const iovec*, int, off_t)) {
  Queue().fileWrite.store(write);
}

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
