// Kernel services as the system calls them: threads, events, waits, the single-instance mutex, clocks, CPU
// and process times, write-through files and the thread's last error.
//
// Threads are never created suspended nor killed here: a "suspended" thread waits at a start gate until
// ResumeThread, and there is no TerminateThread or SuspendThread. Object names (events, mutexes) live in a
// table of this process only; a named mutex also takes an flock on a 0600 file in the user's runtime folder,
// which is how another instance of the program sees it.
#pragma once

#include "plat/wintypes.h"
#include "plat/winconst.h"

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);

typedef struct _SYSTEM_INFO {
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    };
  };
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define SYNCHRONIZE 0x00100000u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_ALL_ACCESS 0x001F0001u

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000u

#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2L
#endif
#ifndef ERROR_PATH_NOT_FOUND
#define ERROR_PATH_NOT_FOUND 3L
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5L
#endif
#ifndef ERROR_NOT_SUPPORTED
#define ERROR_NOT_SUPPORTED 50L
#endif
#ifndef ERROR_DISK_FULL
#define ERROR_DISK_FULL 112L
#endif
#ifndef ERROR_FILE_TOO_LARGE
#define ERROR_FILE_TOO_LARGE 223L
#endif
#ifndef ERROR_MOD_NOT_FOUND
#define ERROR_MOD_NOT_FOUND 126L
#endif
#ifndef ERROR_FILE_EXISTS
#define ERROR_FILE_EXISTS 80L
#endif
#ifndef ERROR_ALREADY_EXISTS
#define ERROR_ALREADY_EXISTS 183L
#endif
#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288L
#endif

// Last error of the calling thread.
DWORD GetLastError();
void SetLastError(DWORD code);

// Threads. The identifier is the Linux thread id (gettid). A thread handle is signalled once the thread ended.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// Opens the start gate one step; the previous gate count, or (DWORD)-1 for a handle that is no thread.
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetThreadId(HANDLE thread);
// Windows priorities (-2..2, -15, 15) map onto nice values around the process's own. A raise that Linux refuses
// to an unprivileged user still answers TRUE: the thread runs, at the priority it may have.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
DWORD GetCurrentThreadId();
HANDLE GetCurrentThread();    // pseudo handle
HANDLE GetCurrentProcess();   // pseudo handle, (HANDLE)-1
DWORD GetCurrentProcessId();

// Process priority classes. A class moves the nice value of every thread the process has now by its distance
// from the normal class (threads made later take their priority around the process's first nice value); a raise
// that Linux refuses to an unprivileged user still answers TRUE, as for thread priorities.
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);

// Affinity masks count over the CPUs this process may use (sched_getaffinity at start): bit i is the i-th of them.
DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask);
BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask);
BOOL SetProcessAffinityMask(HANDLE process, DWORD_PTR mask);
void GetSystemInfo(LPSYSTEM_INFO info);

// Times in 100 ns units. The system's kernel time includes its idle time, as the callers expect.
BOOL GetSystemTimes(LPFILETIME idle, LPFILETIME kernel, LPFILETIME user);
BOOL GetProcessTimes(HANDLE process, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel, LPFILETIME user);
// Open file descriptors of the process; fails for anything but the current process.
BOOL GetProcessHandleCount(HANDLE process, LPDWORD count);

// Events: auto-reset (a successful wait takes the event) or manual-reset. A name that exists gives a handle to
// the same event and ERROR_ALREADY_EXISTS.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE OpenEventA(DWORD access, BOOL inherit, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Mutexes (recursive, owned by a thread). A named one is also the single-instance guard: ERROR_ALREADY_EXISTS
// when this process or another one holds the name; the lock is freed when the holder closes it or dies.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// Waits on events, mutexes and threads.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

BOOL CloseHandle(HANDLE object);
void Sleep(DWORD milliseconds);

// number * numerator / denominator through 64 bits, rounded half away from zero; -1 when the denominator is 0
// or the result does not fit 32 bits.
int MulDiv(int number, int numerator, int denominator);

// CLOCK_MONOTONIC in nanoseconds.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void GetLocalTime(LPSYSTEMTIME time);

// Files. Names are CP1252 and become UTF-8 on disk; FILE_FLAG_WRITE_THROUGH opens with O_DSYNC;
// FILE_FLAG_OPEN_REPARSE_POINT follows no symbolic link at the name (the open fails on one).
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, void* overlapped);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, void* overlapped);
BOOL FlushFileBuffers(HANDLE file);

// Shared-memory sections: file mappings of the paging file, named, shared with other processes of the same user
// (POSIX shared memory "/<name>"). A section is created owner-only (0600) and never removed by the program, so
// readers may come and go; an existing one is used only when it belongs to this user (and is made owner-only
// again when opened for writing), and a view only when the section is large enough for it. CreateFileMappingA of
// an existing name answers it with ERROR_ALREADY_EXISTS.
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD sizeHigh,
                          DWORD sizeLow, LPCSTR name);
HANDLE OpenFileMappingA(DWORD access, BOOL inherit, LPCSTR name);
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID base);

// The running program's path (CP1252) for the null module or the program's own handle, cut to size - 1 characters with
// ERROR_INSUFFICIENT_BUFFER; other modules are unknown (0, ERROR_MOD_NOT_FOUND).
DWORD GetModuleFileNameA(HMODULE module, LPSTR name, DWORD size);
// The program's own module for a null name (the handle the program's entry gets as its instance); other modules
// are unknown (null, ERROR_MOD_NOT_FOUND).
HMODULE GetModuleHandleA(LPCSTR name);

// The temporary folder with its final "/" ($TMPDIR, else /tmp; CP1252); the length written, or the size needed
// (terminator included) when the buffer is too small.
DWORD GetTempPathA(DWORD size, LPSTR out);
#define GetTempPath GetTempPathA
// The version of the system the program believes it runs on: major in the low byte, minor in the next, and the
// build in the high word with the top bit clear (an NT-family system).
DWORD GetVersion();

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace plat {

struct FileClose {
  void operator()(FILE* file) const { std::fclose(file); }
};
// The owner of a C library file: closed on every path. A writer that must know whether the last bytes reached
// the file closes it itself with std::fclose(file.release()).
using FilePtr = std::unique_ptr<FILE, FileClose>;

// fopen of a CP1252 path.
FILE* OpenFile(const char* cp1252Path, const char* mode);

enum class FileRead { Ok, CannotOpen, TooLarge, Failed, NoMemory };
// Reads a whole file (CP1252 path) into `bytes`, which is empty unless the result is Ok. Only an ordinary file
// is read: a folder, a FIFO or a device gives CannotOpen without waiting. A file of more than maxBytes bytes is
// refused before anything is allocated for it.
FileRead ReadWholeFile(const char* cp1252Path, size_t maxBytes, std::vector<uint8_t>& bytes);
// The first maxBytes bytes of an ordinary file (the whole file when it is shorter), on the same terms.
FileRead ReadFileStart(const char* cp1252Path, size_t maxBytes, std::vector<uint8_t>& bytes);
// Whether a file (or a folder) that decides what is trusted can only have been put there by the user or root, as
// ssh asks of its keys: it is owned by the user or root and group and others may not write it, and so is every
// folder above it, except that a folder others may write passes with the sticky bit (as /tmp: nobody there
// removes or renames another's file), unless the file is missing from it (another could make it). Each link on
// the path as written is the user's or root's too, in a folder that passes. A missing file that nobody else could
// make is Missing; otherwise `culprit` gets the path (CP1252) that fails. NotAFile and OthersMayRead are the
// further faults of a file that must be an ordinary one, or that holds a secret (a private key), which the callers
// that read it check.
enum class FileTrust { Trusted, Missing, OtherOwner, OthersMayWrite, NotAFile, OthersMayRead };
FileTrust CheckFileTrust(const char* cp1252Path, std::string& culprit);
// Number of threads waiting on an event, mutex or thread right now (tests use it to see a waiter block).
int WaitersOn(HANDLE object);
// The descriptor behind a file handle of CreateFileA, -1 for anything else. It stays valid while the handle is
// open (the trace log keeps it to write its last line from a crash handler).
int FileDescriptor(HANDLE file);
// Takes every right of group and others from what `fd` opened (a file or a folder) when it is the user's own; what
// belongs to someone else is left as it is. False when its rights could not be read or changed, or it is another
// user's. Handler-safe (fstat and fchmod only).
bool KeepPrivate(int fd);
// Makes the folder (CP1252 path) readable by the user only: created with mode 700 when missing, tightened by
// KeepPrivate when it is there (a link is not followed). False when it cannot be made or is no folder.
bool MakePrivateFolder(const std::string& cp1252Path);
// The folder of the single-instance lock files.
const char* LockFolder();
// The running program's folder in CP1252, up to and including its last "/" ("beside the program" is this
// folder); empty when it cannot be read.
std::string ProgramFolder();
// The names (CP1252) of the files of a folder whose extension, after the last ".", is `extension` (letter case
// ignored, as the Windows file search does), sorted; empty when the folder cannot be read.
std::vector<std::string> ListFiles(const std::string& cp1252Folder, const char* extension);

// An owner stopped waiting for a thread that still runs (threads are never killed): it goes on with what it holds.
// Noted once for the rest of the run; any thread.
void NoteThreadLeftRunning();
bool ThreadLeftRunning();
// Ends the process with `code`. After a thread was left running, at once: the exit handlers and static destructors
// (ours and the libraries': TLS, the window system's tables) would free what that thread may still be using. Standard
// streams are flushed first.
[[noreturn]] void EndProcess(int code);

}  // namespace plat
