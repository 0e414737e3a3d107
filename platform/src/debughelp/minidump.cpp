// Our writer of the public minidump format: system information, the exception, the crashing thread with its
// stack, that stack's memory, and the module list with GNU build ids.
#include <cstring>
#include <ctime>
#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

#include "debughelp/debughelp_internal.h"
#include "plat/debughelp.h"

namespace plat {

namespace {

constexpr uint32_t kSignature = 0x504D444D;  // "MDMP"
constexpr uint32_t kVersion = 0xA793;
// Stream type numbers of the minidump format.
constexpr uint32_t kThreadListStream = 3, kModuleListStream = 4, kMemoryListStream = 5, kExceptionStream = 6,
                   kSystemInfoStream = 7, kMiscInfoStream = 15;
constexpr uint16_t kArchitectureAmd64 = 9;
// The dump carries Windows exception codes, so it says it comes from the Windows family: debuggers then show
// the code as an exception rather than take it for a signal number.
constexpr uint32_t kPlatformWin32Nt = 2;
constexpr uint32_t kMiscProcessId = 1;
constexpr uint32_t kCvElfBuildId = 0x4C457042;  // "BpEL"
constexpr uint64_t kStackLimit = 64 * 1024;
// The 128 bytes under the stack pointer that the x86-64 System V ABI lets leaf functions use
// without moving it.
constexpr uint64_t kRedZone = 128;
constexpr int kMaxModules = 256;
constexpr size_t kStreamCount = 6;

#pragma pack(push, 4)
// Packed to 4 so each structure matches the format's record layout; the asserts below check the
// sizes.
struct Location {
  uint32_t size, rva;
};
struct MemoryDescriptor {
  uint64_t start;
  Location memory;
};
struct Header {
  uint32_t signature, version, streams, directory, checksum, timestamp;
  uint64_t flags;
};
struct Directory {
  uint32_t type;
  Location location;
};
struct SystemInfo {
  uint16_t architecture, level, revision;
  uint8_t processors, productType;
  uint32_t major, minor, build, platform, csdRva;
  uint16_t suites, reserved;
  uint32_t vendor[3], version, features, amdFeatures;
};
struct MiscInfo {
  uint32_t size, flags, processId, createTime, userTime, kernelTime;
};
struct ExceptionStream {
  uint32_t threadId, alignment;
  uint32_t code, flags;
  uint64_t record, address;
  uint32_t parameters, unused;
  uint64_t information[15];
  Location context;
};
struct Thread {
  uint32_t id, suspend, priorityClass, priority;
  uint64_t teb;
  MemoryDescriptor stack;
  Location context;
};
struct Module {
  uint64_t base;
  uint32_t size, checksum, timestamp, nameRva;
  uint32_t version[13];
  Location cv, misc;
  uint64_t reserved0, reserved1;
};
#pragma pack(pop)
static_assert(sizeof(Header) == 32 && sizeof(Directory) == 12 && sizeof(SystemInfo) == 56);
static_assert(sizeof(ExceptionStream) == 168 && sizeof(Thread) == 48 && sizeof(Module) == 108);

// Static working storage, filled and read within one WriteMiniDump call, so calls must not
// overlap.
ModuleEntry g_modules[kMaxModules];
uint8_t g_buildIds[kMaxModules][40];
size_t g_buildIdLength[kMaxModules];
uint32_t g_moduleTime[kMaxModules];
uint16_t g_name[512];

// Buffered sequential writer that knows its offset.
class DumpWriter {
 public:
  explicit DumpWriter(int fd) : fd_(fd) {}
  // Bytes passed to Put or PutMemory so far; each precomputed RVA must equal it when its part is
  // written.
  uint32_t Offset() const { return offset_; }
  // Copies into the shared buffer, flushing whenever it fills; a failed write only clears ok_,
  // which the final Flush reports.
  void Put(const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (length > 0) {
      size_t n = sizeof buffer_ - used_;
      if (n > length) n = length;
      memcpy(buffer_ + used_, p, n);
      used_ += n, p += n, length -= n, offset_ += static_cast<uint32_t>(n);
      if (used_ == sizeof buffer_) Flush();
    }
  }
  // Memory of the process itself (the stack), handed to the kernel as it is: a sanitizer would take the
  // stack's guard bytes for an overflow if the bytes went through memcpy.
  void PutMemory(const void* data, size_t length) {
    // Buffered bytes go out first so the file keeps its order.
    Flush();
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
      const long n = syscall(SYS_write, fd_, p, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok_ = false;
        return;
      }
      p += n, length -= static_cast<size_t>(n), offset_ += static_cast<uint32_t>(n);
    }
  }
  void Align(uint32_t to) {
    static const uint8_t zeros[16] = {};
    while (offset_ % to) Put(zeros, 1);
  }
  bool Flush() {
    // Returns false once any earlier write has failed, not only this one.
    if (used_ && !debughelp::WriteAll(fd_, buffer_, used_)) ok_ = false;
    used_ = 0;
    return ok_;
  }

 private:
  int fd_;
  uint32_t offset_ = 0;
  size_t used_ = 0;
  bool ok_ = true;
  // Shared by every DumpWriter, so only one may write at a time.
  static uint8_t buffer_[65536];
};
uint8_t DumpWriter::buffer_[65536];

// Rounds n up to a multiple of to: Align(13, 8) is 16.
uint32_t Align(uint32_t n, uint32_t to) { return (n + to - 1) / to * to; }

// UTF-8 path to UTF-16 (MINIDUMP_STRING); the count of units.
size_t Utf16Of(const char* text, uint16_t* out, size_t max) {
  // Combines each lead byte's payload with its continuation bytes and emits one unit, or a
  // surrogate pair above 0xFFFF: C3 A9 gives 0xE9. Writing stops while two units are still free,
  // so with max 512 the count is at most 511 and out[count] can hold a terminator.
  size_t n = 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  while (*s && n + 2 < max) {
    uint32_t c = *s++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= 0x3F >> more;
    while (more-- > 0 && (*s & 0xC0) == 0x80) c = (c << 6) | (*s++ & 0x3F);
    if (c >= 0x10000) {
      c -= 0x10000;
      out[n++] = static_cast<uint16_t>(0xD800 | (c >> 10));
      out[n++] = static_cast<uint16_t>(0xDC00 | (c & 0x3FF));
    } else {
      out[n++] = static_cast<uint16_t>(c);
    }
  }
  return n;
}

void CpuVendor(uint32_t vendor[3]) {
  uint32_t a = 0, b = 0, c = 0, d = 0;
  // Leaf 0 returns the vendor text in EBX, EDX and ECX, in that order.
  __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0));
  vendor[0] = b, vendor[1] = d, vendor[2] = c;
}

}  // namespace

// Reads every module's build id and file time first, then writes six streams in one pass at
// offsets computed beforehand: system info, misc info with the process id, the exception with its
// context, one thread, one memory range with its stack, and the modules. Returns false on a
// negative descriptor, null pointers or any failed write.
bool WriteMiniDump(int fd, const EXCEPTION_POINTERS& pointers, DWORD threadId) {
  if (fd < 0 || !pointers.ExceptionRecord || !pointers.ContextRecord) return false;
  const CONTEXT& context = *pointers.ContextRecord;
  const EXCEPTION_RECORD& record = *pointers.ExceptionRecord;
  const int modules = ReadModuleList(g_modules, kMaxModules);
  for (int i = 0; i < modules; ++i) {
    ElfImage image;
    g_buildIdLength[i] = image.Open(g_modules[i].path) ? image.BuildId(g_buildIds[i], sizeof g_buildIds[i]) : 0;
    g_moduleTime[i] = static_cast<uint32_t>(image.ModifiedTime());
  }
  // The stack from just under the stack pointer (its red zone) up to 64 KB, within its mapping.
  uint64_t stackStart = context.Rsp >= kRedZone ? context.Rsp - kRedZone : 0, stackEnd = stackStart;
  uint64_t mapStart, mapEnd;
  // Starting 128 bytes under Rsp, the range is clamped up to the mapping's start and ends 64 KB
  // later or at the mapping's end; without a mapping it is empty. Rsp 0x7ffd1000 gives a start of
  // 0x7ffd0f80.
  if (FindReadableMapping(stackStart, kStackLimit, mapStart, mapEnd)) {
    if (stackStart < mapStart) stackStart = mapStart;
    stackEnd = mapEnd - stackStart > kStackLimit ? stackStart + kStackLimit : mapEnd;
  }
  const uint32_t stackSize = static_cast<uint32_t>(stackEnd - stackStart);

  // Layout: header, directory, then each stream in turn.
  const uint32_t directory = sizeof(Header);
  // These RVAs must match the Align calls in the writing below. After the 32-byte header and six
  // 12-byte entries, system info starts at 104, its empty string at 160, misc info at 168 and the
  // exception at 192; the context goes to Align(360, 16) = 368.
  const uint32_t systemRva = Align(directory + kStreamCount * sizeof(Directory), 8);
  const uint32_t csdRva = systemRva + sizeof(SystemInfo);
  // 6 bytes: an empty string is a 4-byte length and a 2-byte terminator.
  const uint32_t miscRva = Align(csdRva + 6, 8);
  const uint32_t exceptionRva = miscRva + sizeof(MiscInfo);
  const uint32_t contextRva = Align(exceptionRva + sizeof(ExceptionStream), 16);
  const uint32_t threadRva = contextRva + sizeof(CONTEXT);
  // The thread and memory lists each open with a 4-byte count.
  const uint32_t memoryRva = Align(threadRva + 4 + sizeof(Thread), 8);
  const uint32_t stackRva = Align(memoryRva + 4 + sizeof(MemoryDescriptor), 16);
  const uint32_t moduleRva = Align(stackRva + stackSize, 8);
  const uint32_t moduleListSize = 4 + static_cast<uint32_t>(modules) * sizeof(Module);

  DumpWriter out(fd);
  // Checksum and flags are 0; the timestamp is the current time in seconds.
  Header header{kSignature, kVersion, kStreamCount, directory, 0, static_cast<uint32_t>(time(nullptr)), 0};
  out.Put(&header, sizeof header);
  const Directory dir[kStreamCount] = {
      {kSystemInfoStream, {sizeof(SystemInfo), systemRva}},
      {kMiscInfoStream, {sizeof(MiscInfo), miscRva}},
      {kExceptionStream, {sizeof(ExceptionStream), exceptionRva}},
      {kThreadListStream, {4 + sizeof(Thread), threadRva}},
      {kMemoryListStream, {4 + sizeof(MemoryDescriptor), memoryRva}},
      {kModuleListStream, {moduleListSize, moduleRva}},
  };
  out.Put(dir, sizeof dir);

  out.Align(8);
  SystemInfo system{};
  system.architecture = kArchitectureAmd64;
  // The processor count is clamped to 255 to fit the byte field.
  system.processors = static_cast<uint8_t>(GetSystemSnapshot().processors > 255 ? 255 : GetSystemSnapshot().processors);
  system.productType = 1;
  system.platform = kPlatformWin32Nt;
  system.csdRva = csdRva;
  CpuVendor(system.vendor);
  out.Put(&system, sizeof system);
  const uint8_t emptyString[6] = {};
  out.Put(emptyString, sizeof emptyString);

  out.Align(8);
  const MiscInfo misc{sizeof(MiscInfo), kMiscProcessId, static_cast<uint32_t>(getpid()), 0, 0, 0};
  out.Put(&misc, sizeof misc);
  ExceptionStream exception{};
  exception.threadId = threadId;
  exception.code = record.ExceptionCode;
  exception.flags = record.ExceptionFlags;
  exception.address = reinterpret_cast<uint64_t>(record.ExceptionAddress);
  // At most 15 parameters fit the stream's array.
  exception.parameters = record.NumberParameters > 15 ? 15 : record.NumberParameters;
  for (uint32_t i = 0; i < exception.parameters; ++i) exception.information[i] = record.ExceptionInformation[i];
  exception.context = {sizeof(CONTEXT), contextRva};
  out.Put(&exception, sizeof exception);

  out.Align(16);
  out.Put(&context, sizeof context);

  const uint32_t one = 1;
  out.Put(&one, 4);
  Thread thread{};
  thread.id = threadId;
  // The thread and the memory list describe the same stack range at stackRva.
  thread.stack = {stackStart, {stackSize, stackRva}};
  thread.context = {sizeof(CONTEXT), contextRva};
  out.Put(&thread, sizeof thread);

  out.Align(8);
  out.Put(&one, 4);
  out.Put(&thread.stack, sizeof thread.stack);
  out.Align(16);
  // The stack goes straight from process memory; an empty range writes nothing.
  out.PutMemory(reinterpret_cast<const void*>(stackStart), stackSize);

  out.Align(8);
  const uint32_t count = static_cast<uint32_t>(modules);
  out.Put(&count, 4);
  // Names and CodeView records follow the list, each 4-aligned.
  uint32_t extra = moduleRva + moduleListSize;
  // This pass only reserves space: names and CodeView records come after the list, each 4-aligned,
  // in the order the second loop writes them.
  for (int i = 0; i < modules; ++i) {
    Module m{};
    m.base = g_modules[i].base;
    m.size = static_cast<uint32_t>(g_modules[i].end - g_modules[i].base);
    m.timestamp = g_moduleTime[i];
    extra = Align(extra, 4);
    m.nameRva = extra;
    // A name takes a 4-byte byte length, its UTF-16 units and a 2-byte terminator: a 10-unit path
    // takes 26 bytes.
    extra += 4 + 2 * static_cast<uint32_t>(Utf16Of(g_modules[i].path, g_name, 512)) + 2;
    if (g_buildIdLength[i]) {
      extra = Align(extra, 4);
      // CodeView record: a 4-byte signature, then the build id.
      m.cv = {4 + static_cast<uint32_t>(g_buildIdLength[i]), extra};
      extra += m.cv.size;
    }
    out.Put(&m, sizeof m);
  }
  for (int i = 0; i < modules; ++i) {
    out.Align(4);
    // Converting the same path again yields the size the first pass reserved.
    const uint32_t units = static_cast<uint32_t>(Utf16Of(g_modules[i].path, g_name, 512));
    const uint32_t bytes = units * 2;
    g_name[units] = 0;
    out.Put(&bytes, 4);
    out.Put(g_name, bytes + 2);
    if (g_buildIdLength[i]) {
      out.Align(4);
      out.Put(&kCvElfBuildId, 4);
      out.Put(g_buildIds[i], g_buildIdLength[i]);
    }
  }
  // Writes out the buffered rest; false if any write failed.
  return out.Flush();
}

}  // namespace plat
