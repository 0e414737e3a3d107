// The layer's pieces of a crash report: handler-safe formatting, the signal-to-exception table, our ELF reader,
// the module and process lists, the stack walk and local times.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "plat/debughelp.h"

namespace {

// Feeds its arguments to plat::SafeFormat through a 256-byte stack buffer. The format attribute
// lets the compiler check the arguments against the format, and Reference does the same through
// vsnprintf so the two outputs can be compared.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char out[256];
  va_list args;
  va_start(args, format);
  plat::SafeFormat(out, sizeof out, format, args);
  va_end(args);
  return out;
}

std::string Reference(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Reference(const char* format, ...) {
  char out[256];
  va_list args;
  va_start(args, format);
  vsnprintf(out, sizeof out, format, args);
  va_end(args);
  return out;
}

// Each pair formats the same arguments both ways, covering zero-padded widths, upper- and
// lower-case hex, left justification, %%, %hs, %zu, %c and the smallest long long.
TEST(SafeFormat, AgreesWithPrintfOnTheFormatsTheReportUses) {
  const unsigned long long address = 0x00007F12AB34CD56ull;
  EXPECT_EQ(Format("%016llX", address), Reference("%016llX", address));
  EXPECT_EQ(Format("%016llx", address), Reference("%016llx", address));
  EXPECT_EQ(Format("%02d/%02d/%04d %02d:%02d:%02d", 5, 3, 2026, 9, 7, 4),
            Reference("%02d/%02d/%04d %02d:%02d:%02d", 5, 3, 2026, 9, 7, 4));
  EXPECT_EQ(Format("%08X %s", 0xC0000005u, "ACCESS_VIOLATION"), Reference("%08X %s", 0xC0000005u, "ACCESS_VIOLATION"));
  EXPECT_EQ(Format("%04X:%08X %s", 3u, 0x1234u, "/lib/x.so"), Reference("%04X:%08X %s", 3u, 0x1234u, "/lib/x.so"));
  EXPECT_EQ(Format("%-10d octets", 4096), Reference("%-10d octets", 4096));
  EXPECT_EQ(Format("%d%% memory, %d, %u, %hs+%X", -42, 0, 4000000000u, "main", 0x1Cu),
            Reference("%d%% memory, %d, %u, %hs+%X", -42, 0, 4000000000u, "main", 0x1Cu));
  EXPECT_EQ(Format("%lld %zu %c", -9223372036854775807LL - 1, size_t{7}, 'x'),
            Reference("%lld %zu %c", -9223372036854775807LL - 1, size_t{7}, 'x'));
  // Compared with a literal rather than vsnprintf, which gives no defined output for a null %s.
  EXPECT_EQ(Format("%s", static_cast<const char*>(nullptr)), "(null)");
}

TEST(SafeFormat, CutsAtTheBufferAndAlwaysTerminates) {
  char out[8];
  // With 8 bytes, 7 characters fit plus the terminator, and the count returned is what was written
  // (7), not the full length of 10 as snprintf would return; a 1-byte buffer holds only the
  // terminator and gives 0.
  EXPECT_EQ(plat::SafeFormatF(out, sizeof out, "%s", "0123456789"), 7);
  EXPECT_STREQ(out, "0123456");
  EXPECT_EQ(plat::SafeFormatF(out, 1, "%d", 12345), 0);
  EXPECT_STREQ(out, "");
}

TEST(ExceptionCodes, SignalsMapToTheWindowsCodes) {
  struct Case {
    int signo, code;
    bool write, overflow;
    DWORD expected;
  };
  // The write and overflow flags are set only on SIGSEGV rows: the write flag alone leaves an
  // access violation, while overflow turns it into a stack overflow.
  const Case cases[] = {
      {SIGSEGV, SEGV_MAPERR, false, false, EXCEPTION_ACCESS_VIOLATION},
      {SIGSEGV, SEGV_ACCERR, true, false, EXCEPTION_ACCESS_VIOLATION},
      {SIGSEGV, SEGV_MAPERR, true, true, EXCEPTION_STACK_OVERFLOW},
      {SIGFPE, FPE_INTDIV, false, false, EXCEPTION_INT_DIVIDE_BY_ZERO},
      {SIGFPE, FPE_INTOVF, false, false, EXCEPTION_INT_OVERFLOW},
      {SIGFPE, FPE_FLTDIV, false, false, EXCEPTION_FLT_DIVIDE_BY_ZERO},
      {SIGFPE, FPE_FLTOVF, false, false, EXCEPTION_FLT_OVERFLOW},
      {SIGFPE, FPE_FLTUND, false, false, EXCEPTION_FLT_UNDERFLOW},
      {SIGFPE, FPE_FLTRES, false, false, EXCEPTION_FLT_INEXACT_RESULT},
      {SIGFPE, FPE_FLTINV, false, false, EXCEPTION_FLT_INVALID_OPERATION},
      {SIGILL, ILL_ILLOPC, false, false, EXCEPTION_ILLEGAL_INSTRUCTION},
      {SIGILL, ILL_PRVOPC, false, false, EXCEPTION_PRIV_INSTRUCTION},
      {SIGBUS, BUS_ADRALN, false, false, EXCEPTION_DATATYPE_MISALIGNMENT},
      {SIGBUS, BUS_ADRERR, false, false, EXCEPTION_IN_PAGE_ERROR},
      {SIGTRAP, TRAP_BRKPT, false, false, EXCEPTION_BREAKPOINT},
      {SIGTRAP, TRAP_TRACE, false, false, EXCEPTION_SINGLE_STEP},
      {SIGABRT, SI_TKILL, false, false, 0xE0000006u},
      {SIGSYS, 1, false, false, 0xE000001Fu},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plat::ExceptionCodeOfSignal(c.signo, c.code, c.write, c.overflow), c.expected)
        << "signal " << c.signo << " code " << c.code;
}

// Kept out of line so that it has its own symbol and address for the lookups below.
__attribute__((noinline)) int ProbeFunction(int x) { return x * 3 + 1; }

TEST(ElfImage, FindsSymbolSectionAndBuildIdOfTheRunningProgram) {
  plat::ModuleEntry modules[256];
  const int count = plat::ReadModuleList(modules, 256);
  ASSERT_GT(count, 1);
  // Two bytes into ProbeFunction, so the symbol lookup should return a displacement of 2.
  const uint64_t probe = reinterpret_cast<uint64_t>(&ProbeFunction) + 2;
  const plat::ModuleEntry* self = plat::FindModule(modules, count, probe);
  ASSERT_NE(self, nullptr);
  char exe[4096] = {};
  // readlink does not terminate its result, hence the zeroed buffer and the size less one.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  EXPECT_STREQ(self->path, exe);

  plat::ElfImage image;
  ASSERT_TRUE(image.Open(self->path));
  const char* name = nullptr;
  uint64_t displacement = 0;
  // LinkBias(base) turns the run-time address into the file's link-time address, which the symbol
  // and section lookups expect.
  ASSERT_TRUE(image.SymbolOf(probe - image.LinkBias(self->base), name, displacement));
  // Searched rather than compared, since the symbol name may be mangled.
  EXPECT_NE(std::string(name).find("ProbeFunction"), std::string::npos) << name;
  EXPECT_EQ(displacement, 2u);
  uint64_t offset = 0;
  EXPECT_GT(image.SectionOf(probe - image.LinkBias(self->base), offset), 0);
  uint8_t id[64];
  EXPECT_GE(image.BuildId(id, sizeof id), 16u);  // the toolchain gives every binary a GNU build id
  // Address 0 falls inside no symbol.
  EXPECT_FALSE(image.SymbolOf(0, name, displacement));
}

TEST(ElfImage, RefusesWhatIsNoElfFile) {
  plat::ElfImage image;
  // The first and last files exist but are not ELF, and the middle one is missing; each of the
  // three fails.
  EXPECT_FALSE(image.Open("/proc/self/status"));
  EXPECT_FALSE(image.Open("/nonexistent/file"));
  EXPECT_FALSE(image.Open("/etc/hostname"));
}

TEST(ModuleList, IsInAddressOrderProgramFirstAndHoldsTheSystemLibraries) {
  plat::ModuleEntry modules[256];
  const int count = plat::ReadModuleList(modules, 256);
  ASSERT_GT(count, 2);
  // Each module ends at or before the next one's base, so the list is sorted and has no overlaps.
  for (int i = 1; i < count; ++i) EXPECT_LT(modules[i - 1].end, modules[i].base + 1) << modules[i].path;
  bool libc = false;
  for (int i = 0; i < count; ++i) libc = libc || strstr(modules[i].path, "/libc.so") != nullptr;
  EXPECT_TRUE(libc);
  EXPECT_EQ(plat::FindModule(modules, count, 0), nullptr);
}

TEST(StackWalk, FollowsTheCallersOfACapturedContext) {
  CONTEXT context;
  // Captures this function's own registers; frame 0 must be the captured instruction pointer.
  RtlCaptureContext(&context);
  plat::StackFrame frames[64];
  const int count = plat::WalkStack(context, frames, 64);
  ASSERT_GT(count, 3);
  EXPECT_EQ(frames[0].pc, context.Rip);
  for (int i = 0; i < count; ++i) EXPECT_NE(frames[i].frame, 0u);
  // A limit of 2 caps the number of frames written.
  EXPECT_LE(plat::WalkStack(context, frames, 2), 2);
}

void Visit(const plat::ProcessEntry& entry, void* data) {
  // Keeps only the entry whose pid is this process, copying it into the ProcessEntry passed as
  // data.
  if (entry.pid == getpid()) *static_cast<plat::ProcessEntry*>(data) = entry;
}

TEST(ProcessList, HoldsThisProcessWithItsParentAndThreads) {
  plat::ProcessEntry self{};
  ASSERT_TRUE(plat::ForEachProcess(Visit, &self));
  EXPECT_EQ(self.pid, getpid());
  EXPECT_EQ(self.parent, getppid());
  EXPECT_GE(self.threads, 1);
  EXPECT_GT(strlen(self.name), 0u);
}

TEST(LocalTime, CivilDatesOfKnownInstants) {
  plat::TakeSystemSnapshot();
  // The cases are UTC instants, and the inputs are shifted by minus the machine's UTC offset to
  // cancel the offset LocalTimeOf applies, so the expected fields hold in any time zone. They
  // include a February 29 in a year divisible by 400 and the last day of February in a century
  // year that is not.
  const long offset = plat::GetSystemSnapshot().utcOffsetSeconds;
  struct Case {
    int64_t utc;
    int year, month, day, hour, minute, second;
  };
  const Case cases[] = {{0, 1970, 1, 1, 0, 0, 0},
                        {951782400, 2000, 2, 29, 0, 0, 0},
                        {1772701624, 2026, 3, 5, 9, 7, 4},
                        {4107542399, 2100, 2, 28, 23, 59, 59}};
  for (const Case& c : cases) {
    SYSTEMTIME t;
    plat::LocalTimeOf(c.utc - offset, t);
    EXPECT_EQ(t.wYear, c.year);
    EXPECT_EQ(t.wMonth, c.month);
    EXPECT_EQ(t.wDay, c.day);
    EXPECT_EQ(t.wHour, c.hour);
    EXPECT_EQ(t.wMinute, c.minute);
    EXPECT_EQ(t.wSecond, c.second);
  }
}

TEST(SystemSnapshot, DescribesTheSystemAndItsMemory) {
  plat::TakeSystemSnapshot();
  const plat::SystemSnapshot& s = plat::GetSystemSnapshot();
  EXPECT_NE(strstr(s.description, "Linux"), nullptr) << s.description;
  EXPECT_GE(s.processors, 1u);
  plat::MemoryStatus memory;
  ASSERT_TRUE(plat::GetMemoryStatus(memory));
  // Available physical memory must be below the total, and the load is a percentage from 0 to 100.
  EXPECT_GT(memory.totalPhys, memory.availPhys);
  EXPECT_LE(memory.memoryLoad, 100u);
  EXPECT_LT(memory.availVirtual, memory.totalVirtual);
}

}  // namespace
