// The crash log's companion files: the module list, the process list and the minidump.
#include <sys/syscall.h>
#include <unistd.h>

#include "services/crash/CrashLog.h"

namespace {

// The module table used by WriteModuleList, holding at most 256 entries. It is kept apart from the
// crash log's own table, so writing the list leaves the fault lookups untouched.
plat::ModuleEntry g_listModules[256];

// The ForEachProcess callback: data is the ReportFile that WriteProcessList passes in, and each
// process gives one line.
void WriteProcess(const plat::ProcessEntry& entry, void* data) {
  WriteReportLine(*static_cast<ReportFile*>(data), "Name=%s Process=%d Parent=%d Thread=%d \r\n", entry.name, entry.pid,
                  entry.parent, entry.threads);
}

}  // namespace

// Returns false, having written nothing, when the module's file cannot be opened as an ELF image.
bool WriteModuleInfo(ReportFile& file, const plat::ModuleEntry& module, int number) {
  plat::ElfImage image;
  if (!image.Open(module.path)) return false;
  WriteReportLine(file, "Module %d\r\n", number);
  WriteReportLine(file, "%s\r\n", module.path);
  // The image size is end minus base, cut to 32 bits.
  WriteReportLine(file, "Image Base: 0x%016llx  Image Size: 0x%08x\r\n", static_cast<unsigned long long>(module.base),
                  static_cast<unsigned>(module.end - module.base));
  // An ELF file has no checksum; its time stamp is the file's time.
  WriteReportLine(file, "Checksum:   0x%08x  Time Stamp: 0x%08x\r\n", 0u, static_cast<unsigned>(image.ModifiedTime()));
  WriteReportLine(file, "Version Information:\r\n");
  plat::ModuleVersion version;
  plat::ReadModuleVersion(image, version);
  WriteReportLine(file, "   Company:    %s\r\n", version.company);
  WriteReportLine(file, "   Product:    %s\r\n", version.product);
  WriteReportLine(file, "   FileDesc:   %s\r\n", version.description);
  const WORD* f = version.fileVersion;
  const WORD* p = version.productVersion;
  WriteReportLine(file, "   FileVer:    %d.%d.%d.%d\r\n", f[0], f[1], f[2], f[3]);
  WriteReportLine(file, "   ProdVer:    %d.%d.%d.%d\r\n", p[0], p[1], p[2], p[3]);
  // The file time in steps of two seconds, as version records give it.
  SYSTEMTIME t;
  // Clearing the lowest bit rounds an odd time down: 1001 becomes 1000, while 1000 stays 1000.
  plat::LocalTimeOf(image.ModifiedTime() & ~int64_t{1}, t);
  char when[100];
  plat::SafeFormatF(when, sizeof when, "%d/%d/%d %02d:%02d:%02d", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute,
                    t.wSecond);
  WriteReportLine(file, "File Size:  %-10d octets File Time:  %s \r\n", static_cast<int>(image.FileSize()), when);
  WriteReportLine(file, "\r\n");
  return true;
}

// The list is written under a fresh name and then renamed over path. Numbers count only the
// modules that were written: if module 2 of 3 cannot be opened, the third is written as Module 2.
void WriteModuleList(const char* path) {
  FreshName fresh;
  ReportFile file(OpenCompanionFile(path, fresh));
  const int count = plat::ReadModuleList(g_listModules, 256);
  int number = 1;
  for (int i = 0; i < count; ++i)
    if (WriteModuleInfo(file, g_listModules[i], number)) ++number;
  file.Close();
  PlaceCompanionFile(fresh, path);
}

void WriteProcessList(const char* path) {
  FreshName fresh;
  ReportFile file(OpenCompanionFile(path, fresh));
  plat::ForEachProcess(WriteProcess, &file);
  WriteReportLine(file, "\r\n");
  file.Close();
  PlaceCompanionFile(fresh, path);
}

// The debug line is written even when the fresh file cannot be made; in that case the function
// returns without placing anything.
void WriteMiniDump(const char* path, PEXCEPTION_POINTERS pointers) {
  FreshName fresh;
  const int fd = OpenCompanionFile(path, fresh);
  OutputDebugStringA("writing minidump\r\n");
  if (fd < 0) return;
  // The thread id given is the calling thread's kernel id from gettid, which is the crashing
  // thread's id since the handler runs on it.
  plat::WriteMiniDump(fd, *pointers, static_cast<DWORD>(syscall(SYS_gettid)));
  close(fd);
  PlaceCompanionFile(fresh, path);
}
