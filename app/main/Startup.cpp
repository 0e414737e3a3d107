#include "app/main/Startup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "app/main/HalvorneFrameWnd.h"
#include "app/main/QuitSignals.h"
#include "app/shell/Deployment.h"
#include "app/shell/FontChooserDialog.h"
#include "app/shell/LoginFrameWnd.h"
#include "app/shell/ShellResources.h"
#include "app/shell/UserRecord.h"
#include "foundation/CheckVersionUI.h"
#include "foundation/Mutex.h"
#include "foundation/Thread.h"
#include "foundation/Time.h"
#include "foundation/TraceFunc.h"
#include "plat/codepage.h"
#include "plat/com.h"
#include "plat/kernel.h"
#include "plat/mmsystem.h"
#include "plat/user.h"
#include "services/crash/CrashHandler.h"
#include "ui/core/UIManager.h"

namespace SkyvaneLib {

namespace {

UIMutex& InstanceGuard() {
  static UIMutex& guard = *new UIMutex;
  return guard;
}

// Held by a studio from the start of its shutdown to its end: its window and icon are gone, though it still holds
// the guard for a few seconds.
char kClosingName[] = "Mutex Tessaly fermeture";
// How long a new start waits for a studio that is closing.
constexpr DWORD kClosingWaitMs = 15000;

bool HolderIsClosing() {
  UIMutex probe;
  const bool closing = !probe.InitMutex(kClosingName);
  probe.ExitMutex();
  return closing;
}

// The single-instance guard, waited for while the studio holding it is closing.
bool TakeInstanceGuard() {
  char guardName[] = "Mutex Tessaly";
  if (InstanceGuard().InitMutex(guardName)) return true;
  const DWORD start = GetTickCount();
  while (HolderIsClosing() && GetTickCount() - start < kClosingWaitMs && !QuitRequested()) {
    ::Sleep(100);
    InstanceGuard().ExitMutex();  // the handle kept from the last try would answer for the name
    if (InstanceGuard().InitMutex(guardName)) return true;
  }
  return false;
}

// Held from before the trace is opened until it is closed, beside it: the trace belongs to one studio at a time,
// whatever runtime folder each one's single-instance guard lives in. The kernel lets it go with the process.
int g_traceLock = -1;

// Takes the trace's lock, waiting (at most 15 s) while another studio still writes the trace. False when it is
// still held then, or a quit was asked meanwhile.
bool TakeTraceLock(const std::string& cp1252Folder) {
  const std::string path = plat::Cp1252ToUtf8(cp1252Folder + "report/trace.lock");
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // Without the file (a folder that cannot be written) there is no trace either: nothing to wait for.
  if (fd < 0) return true;
  const DWORD start = GetTickCount();
  bool said = false;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) break;  // a file system without locks: the trace is opened as before
    if (GetTickCount() - start >= kClosingWaitMs || QuitRequested()) {
      close(fd);
      return false;
    }
    if (!said) {
      // Plain ASCII: the terminal's encoding is not known.
      std::fputs("Tessaly : une autre session tient encore report/trace.log, attente de sa fin (15 s au plus)\n",
                 stderr);
      said = true;
    }
    ::Sleep(50);
  }
  g_traceLock = fd;
  return true;
}

void ReleaseTraceLock() {
  if (g_traceLock >= 0) close(g_traceLock);
  g_traceLock = -1;
}

bool MakeFolder(const std::string& cp1252Path) {
  const std::string path = plat::Cp1252ToUtf8(cp1252Path);
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

constexpr const char* kStartFailure =
    "L'application Tessaly n'a pas pu démarrer. \nVeuillez réinstaller correctement l'application. ";

}  // namespace

void AnnounceClosing() {
  static UIMutex& closing = *new UIMutex;  // held until the process ends
  closing.InitMutex(kClosingName);
}

LoginEnd RunLogin() {
  auto* login = new (std::nothrow) CLoginFrameWnd;
  if (!login) return LoginEnd::Failed;
  HWND hwnd = login->Create(nullptr, "", WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION |
                                             WS_SYSMENU, 0, 0, 0, 0, 0);
  if (!hwnd || !login->PaintManager().GetRoot()) {
    // Without its skin the window would be an empty speck nobody sees, waiting for ever.
    UITraceFunc::__Trace("login.xml : fenetre de connexion impossible");
    delete login;
    ::MessageBoxA(nullptr, kStartFailure, "Information", MB_OK);
    return LoginEnd::Failed;
  }
  login->CenterWindow();
  UserRecord().m_hWnd = hwnd;
  SetQuitTarget(hwnd, WM_CLOSE, 0);
  login->ShowWindow(true);
  CPaintManagerUI::MessageLoop();
  SetQuitTarget(nullptr, 0, 0);
  delete login;
  return UserRecord().m_bLogged ? LoginEnd::LoggedIn : LoginEnd::Left;
}

// Ends the main window and releases it, unless a thread left running past its wait still uses its objects.
void EndMainWindow(CHalvorneFrameWnd* frame, HWND hwnd) {
  if (hwnd && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);
  if (frame->MustOutliveShutdown()) {
    UITraceFunc::__Trace("HalvorneFrameWnd conserve : un thread est encore actif");
  } else {
    delete frame;
  }
}

bool RunMainWindow() {
  auto* frame = new (std::nothrow) CHalvorneFrameWnd;
  if (!frame) return false;
  HWND hwnd = frame->Create(nullptr, "Tessaly", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 800, 572);
  if (!hwnd || !frame->PaintManager().GetRoot()) {
    // Without its skin the window is black and empty, and nothing in it answers: the studio cannot start. The
    // window (made shown) and what its start began, the tray icon among them, end before the box comes.
    UITraceFunc::__Trace("skin.xml : fenetre principale impossible");
    EndMainWindow(frame, hwnd);
    // The quit its end posted was for the main loop, which never runs: the box would take it and close at once.
    MSG quit;
    ::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    ::MessageBoxA(nullptr, kStartFailure, "Information", MB_OK);
    return false;
  }
  frame->CenterWindow();
  g_pMainFrame = frame;
  SetCrashPreviewScope("CHalvorneFrameWnd::DestroyPreview");
  ::SetPriorityClass(::GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  UserRecord().m_hWnd = hwnd;
  UITraceFunc::__Trace2("HalvorneFrameWnd 0x%X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(hwnd)));
  SetQuitTarget(hwnd, WM_COMMAND, CHalvorneFrameWnd::ID_QUIT);
  frame->ShowWindow(true);
  CPaintManagerUI::MessageLoop();
  SetQuitTarget(nullptr, 0, 0);
  // Another window may have ended the loop (the update's installer): the shutdown runs on the destruction.
  EndMainWindow(frame, hwnd);
  g_pMainFrame = nullptr;
  SetCrashPreviewScope(nullptr);
  return true;
}

void RaiseDescriptorLimit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);  // refused only for a hard limit the kernel cannot grant: the soft one stays
}

bool MakeRunFolders(const std::string& programFolder) {
  // The trace and the crash reports hold the user's account and memory: their folder is the user's alone.
  bool ok = plat::MakePrivateFolder(programFolder + "report");
  for (const char* name : {"snapshot", "autom"}) ok = MakeFolder(programFolder + name) && ok;
  return ok;
}

int RunStudio() {
  // Before anything opens: the services size themselves by it.
  RaiseDescriptorLimit();
  if (FAILED(::CoInitialize(nullptr))) {
    ::MessageBoxA(nullptr, kStartFailure, "Information", MB_OK);
    return 1;
  }
  if (!TakeInstanceGuard()) {
    ::MessageBoxA(nullptr,
                  "L'application Tessaly est déjà démarrée. \nVeuillez regarder en bas à droite, l'icône doit être "
                  "visible dans la barre d'outils. ",
                  "Information", MB_OK);
    return 0;
  }
  CPaintManagerUI::SetInstance(::GetModuleHandleA(nullptr));
  MakeRunFolders(CPaintManagerUI::GetInstancePath().GetData());
  if (!TakeTraceLock(CPaintManagerUI::GetInstancePath().GetData())) {
    InstanceGuard().ExitMutex();
    if (!QuitRequested()) {
      ::MessageBoxA(nullptr,
                    "Une autre session de Tessaly de ce dossier est encore active ou se ferme. \nVeuillez "
                    "réessayer dans quelques instants. ",
                    "Information", MB_OK);
    }
    ::CoUninitialize();
    return 0;
  }
  const CStdString tracePath = UITraceFunc::GetTracePath();
  if (!tracePath.IsEmpty()) {
    UITraceFunc::StartTrace_(tracePath);
    UITraceFunc::__Trace(tracePath);
  }
  UITraceFunc::__Trace("WinMain");

  DeploymentSettings settings;
  CStdString refusal;
  if (LoadDeployment(DeploymentPath(), settings, refusal) == DeploymentStatus::Refused) {
    // A deployment file that others may change, or read while it holds a secret: nothing of it is used.
    ::MessageBoxA(nullptr, refusal, "Information", MB_OK);
  }
  ApplyDeployment(settings);

  CheckVersionUI::GetVersion();
  CheckVersionUI::ShowLogVersion();
  CheckVersionUI::CheckVersion();
  UserRecord().m_sServer += Deployment().host;
  UITraceFunc::__Trace("Start Application");
  UIThread::TraceCountHandleProcess();
  TIMECAPS caps{};
  timeGetDevCaps(&caps, sizeof caps);
  UITraceFunc::__Trace2("Timer capacity : %d/%d", caps.wPeriodMin, caps.wPeriodMax);
  UITime::InitFrameTime();
  InstallCrashFilters();
  RegisterShellResources();
  InstallFontChooser();
  CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + "skin/TessalyRes").GetData());

  const LoginEnd login = RunLogin();
  const bool started = login != LoginEnd::Failed &&
                       (login != LoginEnd::LoggedIn || QuitRequested() || RunMainWindow());

  UITraceFunc::__Trace("Close Application");
  RestoreCrashFilters();
  UIThread::TraceCountHandleProcess();
  UITraceFunc::CloseTrace_();
  ReleaseTraceLock();
  CheckVersionUI::FreeVersion();
  InstanceGuard().ExitMutex();
  ::CoUninitialize();
  // A start that failed is no normal end: scripts and service managers see it.
  return started ? 0 : 1;
}

}  // namespace SkyvaneLib
