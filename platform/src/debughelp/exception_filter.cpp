// The unhandled-exception filter over signal handlers, the threads' alternate signal stacks and the debugger
// output.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>

#include "debughelp/debughelp_internal.h"
#include "plat/debughelp.h"
#include "plat/debughelp_testing.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
// Room for the crash report's own work (formatting, ELF reading, libunwind) after a stack overflow.
constexpr size_t kAltStackSize = 256 * 1024;

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
std::atomic<bool> g_crashing{false};
std::atomic<pid_t> g_crashThread{0};
std::atomic<int> g_debugFd{STDERR_FILENO};

std::mutex g_installLock;  // guards the three below (never taken in a handler)
bool g_installed = false;
struct sigaction g_previous[kSignalCount];
std::terminate_handler g_previousTerminate = nullptr;

// The crashing thread's record, filled in the handler (only the first crashing thread gets there).
EXCEPTION_RECORD g_record;
CONTEXT g_context;

// Read in the handler: initial-exec TLS is a plain offset from the thread pointer, never allocated lazily.
__thread uint64_t t_stackLow __attribute__((tls_model("initial-exec"))) = 0;
__thread uint64_t t_stackHigh __attribute__((tls_model("initial-exec"))) = 0;

// Owns the calling thread's alternate stack; gives it back when the thread ends.
struct AltStack {
  void* memory = nullptr;
  size_t length = 0;
  ~AltStack() {
    if (!memory) return;
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    sigaltstack(&none, nullptr);
    munmap(memory, length);
  }
};
thread_local AltStack t_altStack;

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void RecordStackBounds() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &low, &size) == 0) {
    t_stackLow = reinterpret_cast<uint64_t>(low);
    t_stackHigh = t_stackLow + size;
  }
  pthread_attr_destroy(&attr);
}

// A fault at or just below the lowest usable stack address, or close under the stack pointer, is the stack
// running out.
bool IsStackOverflow(uint64_t address, uint64_t sp) {
  constexpr uint64_t kGuardReach = 1u << 20;
  if (t_stackLow != 0) return address < t_stackLow + 4096 && address + kGuardReach >= t_stackLow;
  return address < sp + 4096 && address + 65536 >= sp;
}

void FillRecord(int signo, const siginfo_t* info, const ucontext_t* uc) {
  plat::ContextFromSignal(uc, g_context);
  std::memset(&g_record, 0, sizeof g_record);
  const uint64_t address = reinterpret_cast<uint64_t>(info->si_addr);
  const bool write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
  const bool overflow = signo == SIGSEGV && info->si_code > 0 && IsStackOverflow(address, g_context.Rsp);
  g_record.ExceptionCode = plat::ExceptionCodeOfSignal(signo, info->si_code, write, overflow);
  g_record.ExceptionAddress = reinterpret_cast<PVOID>(g_context.Rip);
  if (info->si_code <= 0) {
    // Sent by a process: si_addr overlays the sender's process id, it is no address.
    g_record.ExceptionFlags = EXCEPTION_SENT_BY_PROCESS;
    g_record.NumberParameters = 1;
    g_record.ExceptionInformation[0] = static_cast<ULONG_PTR>(info->si_pid);
  } else if (g_record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
             g_record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) {
    g_record.NumberParameters = 2;
    g_record.ExceptionInformation[0] = write ? 1 : 0;
    g_record.ExceptionInformation[1] = address;
  }
}

// SA_NODEFER keeps them open, but a handler interposed before ours (ThreadSanitizer's) runs with every signal
// blocked: a fault inside a filter would then end the process by the kernel's hand instead of coming back here.
void UnblockFaultSignals() {
  sigset_t faults;
  sigemptyset(&faults);
  for (int signo : kSignals) sigaddset(&faults, signo);
  pthread_sigmask(SIG_UNBLOCK, &faults, nullptr);
}

void CrashSignal(int signo, siginfo_t* info, void* context) {
  const pid_t self = CurrentTid();
  pid_t expected = 0;
  if (!g_crashThread.compare_exchange_strong(expected, self)) {
    if (expected == self) _exit(255);  // a fault inside the filters
    for (;;) pause();                  // another thread reports the crash; the process ends with it
  }
  g_crashing.store(true);
  UnblockFaultSignals();
  FillRecord(signo, info, static_cast<const ucontext_t*>(context));
  EXCEPTION_POINTERS pointers{&g_record, &g_context};
  const LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load();
  const LONG result = filter ? filter(&pointers) : EXCEPTION_CONTINUE_SEARCH;
  if (result == EXCEPTION_CONTINUE_EXECUTION) {
    g_crashThread.store(0);
    return;
  }
  if (result == EXCEPTION_EXECUTE_HANDLER) _exit(255);
  // Nobody handled it: the signal's own default action ends the process.
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signo, &dfl, nullptr);
  raise(signo);
}

[[noreturn]] void AbortOnTerminate() { abort(); }

void InstallHandlers() {
  struct sigaction action{};
  action.sa_sigaction = CrashSignal;
  // No deferral: a fault inside a filter enters the handler again, which ends the process.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  g_previousTerminate = std::set_terminate(AbortOnTerminate);
}

void RestoreHandlers() {
  for (int i = kSignalCount - 1; i >= 0; --i) sigaction(kSignals[i], &g_previous[i], nullptr);
  std::set_terminate(g_previousTerminate);
}

}  // namespace

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  std::lock_guard<std::mutex> hold(g_installLock);
  const LPTOP_LEVEL_EXCEPTION_FILTER previous = g_filter.exchange(filter);
  if (filter && !g_installed) {
    plat::TakeSystemSnapshot();
    plat::PrepareThreadSignalStack();
    InstallHandlers();
    g_installed = true;
  } else if (!filter && g_installed) {
    RestoreHandlers();
    g_installed = false;
  }
  return previous;
}

void OutputDebugStringA(LPCSTR text) {
  const int fd = g_debugFd.load();
  if (fd < 0 || !text) return;
  plat::debughelp::WriteAll(fd, text, strlen(text));
}

namespace plat {

void PrepareThreadSignalStack() {
  if (t_altStack.memory) return;
  RecordStackBounds();
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t length = kAltStackSize + page;
  void* memory = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return;
  mprotect(memory, page, PROT_NONE);  // a guard below, so an overflow of the handler itself faults cleanly
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(memory) + page;
  stack.ss_size = kAltStackSize;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, length);
    return;
  }
  t_altStack.memory = memory;
  t_altStack.length = length;
}

bool IsCrashing() { return g_crashing.load(std::memory_order_relaxed); }

namespace testing {
void SetCrashing(bool crashing) { g_crashing.store(crashing); }
}  // namespace testing

void SetDebugOutputFd(int fd) { g_debugFd.store(fd); }

void ContextFromSignal(const void* ucontext, CONTEXT& out) {
  const ucontext_t* uc = static_cast<const ucontext_t*>(ucontext);
  const greg_t* g = uc->uc_mcontext.gregs;
  std::memset(&out, 0, sizeof out);
  out.ContextFlags = CONTEXT_FULL | CONTEXT_SEGMENTS;
  out.Rax = g[REG_RAX], out.Rcx = g[REG_RCX], out.Rdx = g[REG_RDX], out.Rbx = g[REG_RBX];
  out.Rsp = g[REG_RSP], out.Rbp = g[REG_RBP], out.Rsi = g[REG_RSI], out.Rdi = g[REG_RDI];
  out.R8 = g[REG_R8], out.R9 = g[REG_R9], out.R10 = g[REG_R10], out.R11 = g[REG_R11];
  out.R12 = g[REG_R12], out.R13 = g[REG_R13], out.R14 = g[REG_R14], out.R15 = g[REG_R15];
  out.Rip = g[REG_RIP];
  out.EFlags = static_cast<DWORD>(g[REG_EFL]);
  const uint64_t csgsfs = static_cast<uint64_t>(g[REG_CSGSFS]);
  out.SegCs = static_cast<WORD>(csgsfs & 0xFFFF);
  out.SegGs = static_cast<WORD>((csgsfs >> 16) & 0xFFFF);
  out.SegFs = static_cast<WORD>((csgsfs >> 32) & 0xFFFF);
  out.SegSs = 0x2B;  // the user data segment of x86-64 Linux
  out.SegDs = out.SegEs = 0;
  if (uc->uc_mcontext.fpregs) {
    static_assert(sizeof(*uc->uc_mcontext.fpregs) == sizeof(out.FltSave), "FXSAVE area");
    std::memcpy(out.FltSave, uc->uc_mcontext.fpregs, sizeof out.FltSave);
    out.MxCsr = uc->uc_mcontext.fpregs->mxcsr;
  }
}

}  // namespace plat
