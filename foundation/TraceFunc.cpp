#include "foundation/TraceFunc.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "plat/codepage.h"
#include "plat/debughelp.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

HANDLE UITraceFunc::trace_file_ = nullptr;
std::atomic<bool> UITraceFunc::open_{false};
std::atomic<int> UITraceFunc::raw_fd_{-1};
std::atomic<bool> UITraceFunc::closed_by_crash_{false};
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
  // A link at the log's name is replaced, never written through: what it names may be any file of the user's.
  const std::string fsPath = plat::Cp1252ToUtf8(path.GetData());
  struct stat st;
  if (lstat(fsPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(fsPath.c_str());
  HANDLE file = CreateFileA(path.GetData(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_WRITE_THROUGH | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) file = nullptr;
  // It holds what the vendor's service tells of the user.
  if (file) plat::KeepPrivate(plat::FileDescriptor(file));
  HANDLE previous;
  {
    TraceLock lock;
    previous = trace_file_;
    trace_file_ = file;
    open_.store(file != nullptr, std::memory_order_relaxed);
    raw_fd_.store(file ? plat::FileDescriptor(file) : -1);
  }
  if (previous) CloseHandle(previous);
}

bool UITraceFunc::IsOpen() { return open_.load(std::memory_order_relaxed); }

void UITraceFunc::Flush_() {
  TraceLock lock;
  if (trace_file_) FlushFileBuffers(trace_file_);
}

void UITraceFunc::CloseTrace_() {
  HANDLE file;
  {
    TraceLock lock;
    file = trace_file_;
    trace_file_ = nullptr;
    open_.store(false, std::memory_order_relaxed);
    raw_fd_.store(-1);
  }
  if (file) {
    FlushFileBuffers(file);
    CloseHandle(file);
  }
}

void UITraceFunc::WriteLine(const char* text, size_t length) {
  if (closed_by_crash_.load(std::memory_order_relaxed)) return;
  try {
    // The line is built in storage of our own, before the lock is taken, and written at once: the file is
    // write-through, so each write waits for the disk.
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
    if (!trace_file_) return;
    DWORD written = 0;
    WriteFile(trace_file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  } catch (...) {
    // The trace log never reports its own failures.
  }
}

void UITraceFunc::TraceFromHandler(const char* const* texts, int count) {
  if (closed_by_crash_.exchange(true)) return;
  open_.store(false, std::memory_order_relaxed);
  const int fd = raw_fd_.load();
  if (fd < 0 || !texts) return;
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
    ssize_t ignored = write(fd, line, static_cast<size_t>(n));
    (void)ignored;
  }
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
