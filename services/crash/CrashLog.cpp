/*
 * Builds one crash log entry from the exception pointers. WriteCrashLog first reads the module
 * list into a table that FaultLocation and WriteCallStack share, so it must fill that table before
 * either of them runs. It then writes the date, system, exception and stack sections. For each
 * companion file it writes a header naming the file's path and then calls that file's writer.
 * Every line passes through WriteReportLine, which formats into a stack buffer and sends the text
 * both to the debugger output and to the file.
 */
#include "services/crash/CrashLog.h"

#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

#include "services/crash/CrashHandler.h"

namespace {

// kS closes a section title; kB opens a section, and its leading newline sets the section apart
// from the text before it.
const char* const kS = "-------------------\r\n";
const char* const kB = "\n-------------------\r\n";

struct ExceptionName {
  DWORD code;
  const char* name;
};

// GetExceptionName searches this table in order; a code that is not listed falls through to the
// signal case.
const ExceptionName kExceptionNames[] = {
    {0x80000001, "GUARD_PAGE"},
    {0x80000002, "DATATYPE_MISALIGNMENT"},
    {0x80000003, "BREAKPOINT"},
    {0x80000004, "SINGLE_STEP"},
    {0xC0000005, "ACCESS_VIOLATION"},
    {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000008, "INVALID_HANDLE"},
    {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "FLT_DENORMAL_OPERAND"},
    {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "FLT_INEXACT_RESULT"},
    {0xC0000090, "FLT_INVALID_OPERATION"},
    {0xC0000091, "FLT_OVERFLOW"},
    {0xC0000092, "FLT_STACK_CHECK"},
    {0xC0000093, "FLT_UNDERFLOW"},
    {0xC0000094, "INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "INT_OVERFLOW"},
    {0xC0000096, "PRIV_INSTRUCTION"},
    {0xC00000FD, "STACK_OVERFLOW"},
};

// Written only by the crashing thread.
char g_messageBuffer[512];
// Filled at the start of each WriteCrashLog. Lookups search only the first g_moduleCount entries,
// so before the table is filled (count 0) they find nothing.
plat::ModuleEntry g_modules[256];
int g_moduleCount = 0;

// Rounds up to whole mebibytes: 0 gives 0, 1 gives 1, 1048576 gives 1 and 1048577 gives 2.
uint64_t MegaBytes(uint64_t bytes) { return (bytes + 1048575) / 1048576; }

// Section, offset and module path of an address (the fault location); section 0, offset 0 and an empty path
// when no module holds it.
void FaultLocation(uint64_t address, int& section, uint64_t& offset, const char*& path) {
  // The defaults are set first, so every early return hands back the "no module" result.
  section = 0, offset = 0, path = "";
  const plat::ModuleEntry* module = plat::FindModule(g_modules, g_moduleCount, address);
  if (!module) return;
  path = module->path;
  plat::ElfImage image;
  // The load base is turned into a file address by the image's link bias. If the image cannot be
  // opened, section and offset stay 0 but the module's path is still returned.
  if (image.Open(module->path)) section = image.SectionOf(address - image.LinkBias(module->base), offset);
}

void WriteDate(ReportFile& file) {
  // Zero-initialised, so a failing clock_gettime leaves time 0 rather than an undefined value.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  SYSTEMTIME t;
  plat::LocalTimeOf(now.tv_sec, t);
  WriteReportLine(file, "%s%s%s", kS, "Date:\r\n", kS);
  WriteReportLine(file, "Unhandled exception: %02d/%02d/%04d %02d:%02d:%02d\r\n", t.wDay, t.wMonth, t.wYear, t.wHour,
                  t.wMinute, t.wSecond);
}

void WriteSystem(ReportFile& file) {
  WriteReportLine(file, "%s%s%s", kB, "Informations System:\r\n", kS);
  char description[256];
  DescribeWindowsVersion(description);
  WriteReportLine(file, "%s\r\n", description);
  const plat::SystemSnapshot& system = plat::GetSystemSnapshot();
  WriteReportLine(file, "%d processor(s), type %d.\r\n", static_cast<int>(system.processors),
                  static_cast<int>(system.processorType));
  plat::MemoryStatus memory;
  plat::GetMemoryStatus(memory);
  WriteReportLine(file, "%d%% memory in use.\r\n", static_cast<int>(memory.memoryLoad));
  WriteReportLine(file, "%d MBytes physical memory.\r\n", static_cast<int>(MegaBytes(memory.totalPhys)));
  WriteReportLine(file, "%d MBytes physical memory free.\r\n", static_cast<int>(MegaBytes(memory.availPhys)));
  WriteReportLine(file, "%d MBytes paging file.\r\n", static_cast<int>(MegaBytes(memory.totalPageFile)));
  WriteReportLine(file, "%d MBytes paging file free.\r\n", static_cast<int>(MegaBytes(memory.availPageFile)));
  WriteReportLine(file, "%d MBytes user address space.\r\n", static_cast<int>(MegaBytes(memory.totalVirtual)));
  WriteReportLine(file, "%d MBytes user address space free.\r\n", static_cast<int>(MegaBytes(memory.availVirtual)));
}

void WriteException(ReportFile& file, const EXCEPTION_RECORD& record) {
  WriteReportLine(file, "%s%s%s", kB, "Informations Exception:\r\n", kS);
  WriteReportLine(file, "Exception code: %08X %s\r\n", static_cast<unsigned>(record.ExceptionCode),
                  GetExceptionName(record.ExceptionCode));
  const uint64_t address = reinterpret_cast<uint64_t>(record.ExceptionAddress);
  int section;
  uint64_t offset;
  const char* path;
  FaultLocation(address, section, offset, path);
  WriteReportLine(file, "Fault address:  %016llX %02X:%08X %s\r\n", static_cast<unsigned long long>(address),
                  static_cast<unsigned>(section), static_cast<unsigned>(offset), path);
  // This case is checked first, so a signal sent by a process names its sender even when its code
  // is an access violation.
  if ((record.ExceptionFlags & EXCEPTION_SENT_BY_PROCESS) != 0 && record.NumberParameters >= 1) {
    const long long sender = static_cast<long long>(record.ExceptionInformation[0]);
    // A signal sent by a process (kill, abort) names no location: its sender instead.
    WriteReportLine(file, sender == getpid() ? "Signal sent by process %lld (itself).\r\n"
                                             : "Signal sent by process %lld.\r\n",
                    sender);
  } else if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
    // A zero first parameter means a read and any other value means a write; the second parameter
    // is the address that was touched.
    WriteReportLine(file, "%s location %016llx caused an access violation.\r\n",
                    record.ExceptionInformation[0] == 0 ? "Read from" : "Write to",
                    static_cast<unsigned long long>(record.ExceptionInformation[1]));
  }
}

}  // namespace

void WriteReportLine(ReportFile& file, const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // The count that SafeFormat returns is used as the write length, and the line also goes to the
  // debugger output.
  const int n = plat::SafeFormat(line, sizeof line, format, args);
  va_end(args);
  OutputDebugStringA(line);
  file.Write(line, static_cast<size_t>(n));
}

// Returns either a name from the table or the shared g_messageBuffer. The buffer is overwritten by
// the next unlisted code, and it is empty for a code that is neither listed nor a signal.
const char* GetExceptionName(DWORD code) {
  for (const ExceptionName& e : kExceptionNames)
    if (e.code == code) return e.name;
  // Signals without a Windows code carry their number in the low bits.
  g_messageBuffer[0] = '\0';
  // The top 24 bits must equal EXCEPTION_SIGNAL_BASE; the low byte is the signal number, for
  // example base + 11 looks up signal 11.
  if ((code & 0xFFFFFF00u) == EXCEPTION_SIGNAL_BASE) {
    const char* text = sigdescr_np(static_cast<int>(code & 0xFF));
    // When sigdescr_np knows no description, the buffer stays empty.
    if (text) plat::SafeFormatF(g_messageBuffer, sizeof g_messageBuffer, "%s", text);
  }
  return g_messageBuffer;
}

void DescribeWindowsVersion(char* buffer) {
  plat::SafeFormatF(buffer, 256, "%s", plat::GetSystemSnapshot().description);
}

void WriteCallStack(ReportFile& file, const CONTEXT& context) {
  WriteReportLine(file, "Call stack:\r\n");
  WriteReportLine(file, "Address\tFrame\r\n");
  plat::StackFrame frames[kMaxStackFrames];
  const int count = plat::WalkStack(context, frames, kMaxStackFrames);
  // The walk stops at count, or at the first frame whose frame address is 0, whichever comes
  // first.
  for (int i = 0; i < count && frames[i].frame != 0; ++i) {
    WriteReportLine(file, "%016llX\t%016llX", static_cast<unsigned long long>(frames[i].pc),
                    static_cast<unsigned long long>(frames[i].frame));
    // A return address belongs to the call before it: look it up one byte back.
    const uint64_t lookup = i == 0 ? frames[i].pc : frames[i].pc - 1;
    const plat::ModuleEntry* module = plat::FindModule(g_modules, g_moduleCount, lookup);
    plat::ElfImage image;
    const char* name = nullptr;
    uint64_t displacement = 0;
    // The lookup address is made file-relative before the symbol search; when no symbol is found,
    // the loop falls through to the section:offset form.
    if (module && image.Open(module->path) &&
        image.SymbolOf(lookup - image.LinkBias(module->base), name, displacement)) {
      // Adding 1 back for return addresses undoes the one-byte step, so the shown offset points at
      // the return address. For example, a pc at symbol+0x20 is looked up at +0x1F and printed as
      // +20.
      WriteReportLine(file, "%hs+%X\r\n", name, static_cast<unsigned>(displacement + (lookup != frames[i].pc)));
      continue;
    }
    int section;
    uint64_t offset;
    const char* path;
    // The fallback locates the pc itself, not the adjusted lookup address.
    FaultLocation(frames[i].pc, section, offset, path);
    WriteReportLine(file, "%04X:%08X %s\r\n", static_cast<unsigned>(section), static_cast<unsigned>(offset), path);
  }
}

void WriteCrashLog(ReportFile& file, PEXCEPTION_POINTERS pointers) {
  // This must come first: FaultLocation in WriteException and WriteCallStack both read this table.
  g_moduleCount = plat::ReadModuleList(g_modules, 256);
  WriteDate(file);
  WriteSystem(file);
  WriteException(file, *pointers->ExceptionRecord);
  WriteReportLine(file, "%s%s%s", kB, "Stack:\r\n", kS);
  WriteCallStack(file, *pointers->ContextRecord);
  WriteReportLine(file, "\r\n");
  // Indices 2, 4 and 3 of kReportFiles are module.mdl, dump.dmp and process.proc. ReportFilePath
  // takes the paths if none have been taken yet.
  const char* modules = ReportFilePath(2);
  WriteReportLine(file, "%s%s", kB, "Module:\r\n");
  WriteReportLine(file, "File : %s \r\n", modules);
  WriteReportLine(file, "%s", kS);
  WriteModuleList(modules);
  const char* dump = ReportFilePath(4);
  WriteReportLine(file, "%s%s", kB, "MiniDump:\r\n");
  WriteReportLine(file, "File : %s \r\n", dump);
  WriteReportLine(file, "%s", kS);
  // The minidump is written before the process list. The pointers must not be null, since both
  // this call and the section above dereference them.
  WriteMiniDump(dump, pointers);
  const char* processes = ReportFilePath(3);
  WriteReportLine(file, "%s%s", kB, "Processus:\r\n");
  WriteReportLine(file, "File : %s \r\n", processes);
  WriteProcessList(processes);
  // A final section break ends the entry, so the next appended entry starts on its own.
  WriteReportLine(file, "%s", kB);
}
