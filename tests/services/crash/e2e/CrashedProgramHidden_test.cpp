// A crashed program's windows go while the report window is up: a child of this test shows a window through the
// layer and crashes with the whole chain installed; the studio in its crash-report mode hides that window (and
// no other process's) before its report window appears, and closing the report ends the child with status 255.
// (The child opens a display connection of its own.)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "plat/debughelp.h"
#include "plat/display.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "services/crash/CrashHandler.h"
#include "support/TempDir.h"
// Xlib last: its macros (None, Status, ...) clash with other headers.
#include "support/X11Windows.h"
#include <X11/Xatom.h>

namespace {

const char kProgramClass[] = "TessalyCrashingProgram";
const char kReportClass[] = "UIExceptionFrame";

// The child: a window of the layer on the display and the crash chain with the studio as its report window; it
// crashes once the test has seen the window mapped.
[[noreturn]] void CrashingProgram(const std::string& folder, int goFd) {
  if (!plat::UseX11IfReachable()) _exit(2);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = kProgramClass;
  RegisterClassExA(&wc);
  if (!CreateWindowExA(0, kProgramClass, "Studio", WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20, 300, 200, nullptr,
                       nullptr, nullptr, nullptr))
    _exit(3);
  plat::SetDebugOutputFd(-1);
  SetReportFolder(folder.c_str());
  SetCrashReportProgram(TESSALY_BIN_FOLDER "Tessaly");
  InstallCrashFilters();
  pollfd go{goFd, POLLIN, 0};
  do plat::testing::PumpPending();
  while (poll(&go, 1, 10) == 0);
  std::abort();
}

// The forked child, in a process group of its own with the helper it starts; both are killed if the test leaves
// them running.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // Its exit status when it ended within `ms`, else -1.
  int Wait(int ms) {
    for (int waited = 0; waited <= ms; waited += 10) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -1;
  }
};

// A window of this test's process on this machine, as our windows carry them: it must stay.
Window MapBystander(Display* dpy) {
  const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 400, 20, 100, 100, 0, 0, 0);
  const long pid = getpid();
  XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  XChangeProperty(dpy, w, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(host), static_cast<int>(strlen(host)));
  XMapWindow(dpy, w);
  return w;
}

int MapState(Display* dpy, Window w) {
  XWindowAttributes attrs{};
  return XGetWindowAttributes(dpy, w, &attrs) ? attrs.map_state : -1;
}

// The close box, as a window manager asks it.
void RequestClose(Display* dpy, Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, w, False, NoEventMask, &ev);
  XFlush(dpy);
}

TEST(CrashedProgramE2E, ItsWindowIsHiddenWhileTheReportWindowIsUp) {
  const char* display = getenv("DISPLAY");
  std::unique_ptr<Display, decltype(&XCloseDisplay)> connection(display && *display ? XOpenDisplay(nullptr) : nullptr,
                                                                XCloseDisplay);
  if (!connection) GTEST_SKIP() << "no X display";
  Display* dpy = connection.get();
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  const Window bystander = MapBystander(dpy);
  XSync(dpy, False);
  testsupport::TempDir dir;
  const std::string folder = dir.MakeDir("report");
  int go[2];
  ASSERT_EQ(pipe(go), 0);

  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    setpgid(0, 0);
    close(go[1]);
    CrashingProgram(folder, go[0]);
  }
  setpgid(child.pid, child.pid);
  close(go[0]);
  const Window program = testsupport::WaitForMapNotify(dpy, kProgramClass, 30000);
  ASSERT_NE(program, 0u);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);

  const Window report = testsupport::WaitForMapNotify(dpy, kReportClass, 15000);
  ASSERT_NE(report, 0u);
  EXPECT_EQ(MapState(dpy, program), IsUnmapped);
  EXPECT_EQ(MapState(dpy, bystander), IsViewable);

  RequestClose(dpy, report);
  EXPECT_EQ(child.Wait(15000), 255);
}

}  // namespace
