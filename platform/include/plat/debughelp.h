// Unhandled exceptions and what a crash report reads, on Linux.
//
// The unhandled-exception filter is reached through signal handlers (SEGV, BUS, FPE, ILL, ABRT, TRAP, SYS)
// that run on an alternate signal stack; the signal and its si_code become the Windows exception code, and
// the interrupted registers the AMD64 CONTEXT. A filter runs inside the signal handler: it may only do
// async-signal-safe work, which is what every plat:: call below marked "handler-safe" does (no allocation, no
// lock, preallocated buffers, plain system calls).
#pragma once

#include <ucontext.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "plat/wintypes.h"

// Exception codes the crash log names.
#define EXCEPTION_GUARD_PAGE 0x80000001u
#define EXCEPTION_DATATYPE_MISALIGNMENT 0x80000002u
#define EXCEPTION_BREAKPOINT 0x80000003u
#define EXCEPTION_SINGLE_STEP 0x80000004u
#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_IN_PAGE_ERROR 0xC0000006u
#define EXCEPTION_INVALID_HANDLE 0xC0000008u
#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_NONCONTINUABLE_EXCEPTION 0xC0000025u
#define EXCEPTION_INVALID_DISPOSITION 0xC0000026u
#define EXCEPTION_ARRAY_BOUNDS_EXCEEDED 0xC000008Cu
#define EXCEPTION_FLT_DENORMAL_OPERAND 0xC000008Du
#define EXCEPTION_FLT_DIVIDE_BY_ZERO 0xC000008Eu
#define EXCEPTION_FLT_INEXACT_RESULT 0xC000008Fu
#define EXCEPTION_FLT_INVALID_OPERATION 0xC0000090u
#define EXCEPTION_FLT_OVERFLOW 0xC0000091u
#define EXCEPTION_FLT_STACK_CHECK 0xC0000092u
#define EXCEPTION_FLT_UNDERFLOW 0xC0000093u
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_INT_OVERFLOW 0xC0000095u
#define EXCEPTION_PRIV_INSTRUCTION 0xC0000096u
#define EXCEPTION_STACK_OVERFLOW 0xC00000FDu
// Signals without a Windows counterpart (abort, bad system call): this base or'ed with the signal number.
#define EXCEPTION_SIGNAL_BASE 0xE0000000u
// In a record's flags: a signal that a process sent (kill, sigqueue, raise, abort) rather than a fault of the
// processor. The record then names no address: its one parameter is the sender's process id.
#define EXCEPTION_SENT_BY_PROCESS 0x10000000u

#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_CONTINUE_EXECUTION (-1)
#define EXCEPTION_MAXIMUM_PARAMETERS 15

#define CONTEXT_AMD64 0x00100000u
#define CONTEXT_CONTROL (CONTEXT_AMD64 | 0x1u)
#define CONTEXT_INTEGER (CONTEXT_AMD64 | 0x2u)
#define CONTEXT_SEGMENTS (CONTEXT_AMD64 | 0x4u)
#define CONTEXT_FLOATING_POINT (CONTEXT_AMD64 | 0x8u)
#define CONTEXT_FULL (CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_FLOATING_POINT)

typedef struct _EXCEPTION_RECORD {
  DWORD ExceptionCode;
  DWORD ExceptionFlags;
  struct _EXCEPTION_RECORD* ExceptionRecord;
  PVOID ExceptionAddress;
  DWORD NumberParameters;
  ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
} EXCEPTION_RECORD, *PEXCEPTION_RECORD;

typedef struct alignas(16) _M128A {
  ULONGLONG Low;
  LONGLONG High;
} M128A;

// The AMD64 register record, with the public layout that minidumps carry.
typedef struct alignas(16) _CONTEXT {
  DWORD64 P1Home, P2Home, P3Home, P4Home, P5Home, P6Home;
  DWORD ContextFlags;
  DWORD MxCsr;
  WORD SegCs, SegDs, SegEs, SegFs, SegGs, SegSs;
  DWORD EFlags;
  DWORD64 Dr0, Dr1, Dr2, Dr3, Dr6, Dr7;
  DWORD64 Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi, R8, R9, R10, R11, R12, R13, R14, R15;
  DWORD64 Rip;
  BYTE FltSave[512];  // the FXSAVE area
  M128A VectorRegister[26];
  DWORD64 VectorControl;
  DWORD64 DebugControl, LastBranchToRip, LastBranchFromRip, LastExceptionToRip, LastExceptionFromRip;
} CONTEXT, *PCONTEXT;
static_assert(sizeof(CONTEXT) == 1232, "CONTEXT has its AMD64 size");
static_assert(offsetof(CONTEXT, Rip) == 0xF8, "CONTEXT keeps its AMD64 layout");

typedef struct _EXCEPTION_POINTERS {
  PEXCEPTION_RECORD ExceptionRecord;
  PCONTEXT ContextRecord;
} EXCEPTION_POINTERS, *PEXCEPTION_POINTERS;

typedef LONG(WINAPI* LPTOP_LEVEL_EXCEPTION_FILTER)(PEXCEPTION_POINTERS);

namespace plat {
// The CONTEXT of a signal's saved registers (a ucontext_t).
void ContextFromSignal(const void* ucontext, CONTEXT& out);
}  // namespace plat

// The caller's own registers, as at the point of the call: a macro, so that the frame it describes is the
// caller's own and stays live.
#define RtlCaptureContext(context)              \
  do {                                          \
    ucontext_t captured_;                       \
    getcontext(&captured_);                     \
    plat::ContextFromSignal(&captured_, *(context)); \
  } while (0)

// Makes the filter the process's unhandled-exception filter and returns the one it replaces. The first non-null
// filter installs the signal handlers (and a terminate handler that aborts, so an uncaught C++ exception reaches
// the filter); setting null again puts the actions that were there before back. The calling thread gets its
// alternate signal stack. A filter that answers EXCEPTION_CONTINUE_SEARCH lets the signal's default action
// end the process; a fault inside a filter ends the process at once with _exit(255); a second thread that
// faults while a filter runs waits for the process to end.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// The debugger output: standard error (or the descriptor plat::SetDebugOutputFd chose). Handler-safe.
void OutputDebugStringA(LPCSTR text);

namespace plat {

// Gives the calling thread an alternate signal stack, freed when the thread ends; does nothing the second
// time. Every thread the system starts calls it first (the layer's CreateThread does it), so that even a
// stack overflow reaches the filter.
void PrepareThreadSignalStack();

// True once a filter has started on a crash: the live picture stops being published.
bool IsCrashing();

// Where OutputDebugStringA writes: a descriptor, or -1 for nowhere.
void SetDebugOutputFd(int fd);

// The Windows exception code of a signal and its si_code. `write` tells a write fault from a read fault,
// `stackOverflow` that the fault address lies in the faulting thread's stack guard.
DWORD ExceptionCodeOfSignal(int signo, int code, bool write, bool stackOverflow);

// printf-style formatting into out (always terminated, cut at size - 1): flags - and 0, a width, the length
// modifiers h, l, ll and z, and the conversions d i u x X c s p %. Returns the length written. Handler-safe.
int SafeFormat(char* out, size_t size, const char* format, va_list args);
int SafeFormatF(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// ---- What the crash report reads (all handler-safe) ----

// System information read when the first filter was installed: the system's description (distribution,
// kernel release and version, word size), the processor count and the offset of local time.
struct SystemSnapshot {
  char description[256];
  DWORD processors;
  DWORD processorType;  // 8664 on x86-64
  long utcOffsetSeconds;
};
const SystemSnapshot& GetSystemSnapshot();
// Takes the snapshot again (start-up and tests).
void TakeSystemSnapshot();

// Memory as the system reports it now (bytes).
struct MemoryStatus {
  DWORD memoryLoad;  // percent of physical memory in use
  uint64_t totalPhys, availPhys, totalPageFile, availPageFile, totalVirtual, availVirtual;
};
bool GetMemoryStatus(MemoryStatus& status);

// Local broken-down time of a Unix time, with the snapshot's offset.
void LocalTimeOf(int64_t unixSeconds, SYSTEMTIME& out);

// One loaded ELF file: the address range of its mappings, and its path.
struct ModuleEntry {
  uint64_t base;  // the lowest address mapped from the file (its offset 0)
  uint64_t end;
  char path[512];
};
// The files mapped into this process whose first mapping starts at offset 0, in address order (the program
// first), read from /proc/self/maps. Returns the count (at most max).
int ReadModuleList(ModuleEntry* out, int max);
// The module whose range holds the address (from a list of ReadModuleList); null when none.
const ModuleEntry* FindModule(const ModuleEntry* list, int count, uint64_t address);
// The first readable mapping of /proc/self/maps that ends above the address and starts at most `reach` bytes
// above it (a stack pointer in a guard page finds the stack above); false when none does.
bool FindReadableMapping(uint64_t address, uint64_t reach, uint64_t& start, uint64_t& end);

// An ELF file mapped for reading; every offset is checked against its size.
class ElfImage {
 public:
  ElfImage() = default;
  ~ElfImage();
  ElfImage(const ElfImage&) = delete;
  ElfImage& operator=(const ElfImage&) = delete;

  bool Open(const char* path);
  void Close();
  bool IsOpen() const { return data_ != nullptr; }
  uint64_t FileSize() const { return size_; }
  int64_t ModifiedTime() const { return mtime_; }
  // What a module's load address must be shifted by to give link-time addresses (base - first segment).
  uint64_t LinkBias(uint64_t base) const;
  // The section (numbered as in the file, so from 1) holding the link-time address and the offset in it; 0
  // when none does.
  int SectionOf(uint64_t linkAddress, uint64_t& offset) const;
  // The function or object symbol holding the link-time address (.symtab, else .dynsym); its name stays valid
  // while the image is open.
  bool SymbolOf(uint64_t linkAddress, const char*& name, uint64_t& displacement) const;
  // The GNU build id; its length, 0 when there is none.
  size_t BuildId(uint8_t* out, size_t max) const;
  // The version note our build writes into our binaries: the 52-byte fixed record, then key/value texts.
  bool VersionNote(const uint8_t*& block, size_t& size) const;

 private:
  const uint8_t* At(uint64_t offset, uint64_t length) const;
  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  int64_t mtime_ = 0;
};

// The version record of a module: the fixed parts and three of its texts, empty when it has none.
struct ModuleVersion {
  WORD fileVersion[4];
  WORD productVersion[4];
  char company[200];
  char product[200];
  char description[200];
};
bool ReadModuleVersion(const ElfImage& image, ModuleVersion& out);

// The call stack from a signal's saved registers (the exception's CONTEXT), through libunwind: program
// counters and frame addresses (the frame's stack pointer), at most max frames. Returns the count.
struct StackFrame {
  uint64_t pc;
  uint64_t frame;
};
int WalkStack(const CONTEXT& context, StackFrame* out, int max);

// One process of the system, from /proc.
struct ProcessEntry {
  char name[64];
  int pid;
  int parent;
  int threads;
};
// Calls visit for every process; false when /proc cannot be read.
bool ForEachProcess(void (*visit)(const ProcessEntry& entry, void* data), void* data);

// Writes a minidump of the crashing thread into the open descriptor: system information, the exception with
// its code and context, the thread with its stack (up to 64 KB above the stack pointer), that stack's memory
// and the module list with GNU build ids.
bool WriteMiniDump(int fd, const EXCEPTION_POINTERS& pointers, DWORD threadId);

// Runs a program with its arguments (a helper process) and waits for it; its exit status, -1 when it could
// not be started. Handler-safe (no fork handlers run).
int RunAndWait(const char* program, const char* const argv[]);

}  // namespace plat
