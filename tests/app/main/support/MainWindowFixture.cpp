/*
 * Builds and removes a main window for each test on the headless backend. SetUp captures the
 * trace, resets the fake library's counts, gives the test private sections, points the paint
 * manager at the skin folder and marks the user logged in. Open registers the chosen resources,
 * then creates and shows the frame. TearDown quits a window still open, deletes the frame unless
 * it must outlive shutdown, and undoes SetUp's global settings. Quit and WorkersEnded poll with
 * bounds, so a hang shows as a failure rather than a stuck run.
 */
#include "MainWindowFixture.h"

#include <algorithm>
#include <string>
#include <unistd.h>

#include "app/main/RunSleep.h"
#include "app/main/fake_sablewick/FakeSablewick.h"
#include "app/shell/ShellResources.h"
#include "app/shell/UserRecord.h"
#include "plat/shell.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "support/Pump.h"
#include "ui/core/UIManager.h"

// Icon bytes registered only by Open with Resources::IconOnly.
extern const unsigned char kProgramIcon[];
extern const unsigned long kProgramIcon_size;

using namespace SkyvaneLib;

namespace testsupport {

void MainWindowTest::SetUp() {
  HeadlessTest::SetUp();
  trace_ = std::make_unique<TraceCapture>();
  fakesablewick::Reset();
  sections_ = std::make_unique<PrivateSections>();
  CPaintManagerUI::SetInstance(::GetModuleHandleA(nullptr));
  CPaintManagerUI::SetResourcePath(TESSALY_SKIN_DIR);
  // Port 0 lets the system pick a free loopback port, so tests running at once do not collide.
  CHalvorneFrameWnd::SetWebPort("127.0.0.1:0");
  UserRecord().m_bLogged = true;
  // A box is answered at once and kept for the test to look at, instead of waiting for a click that never comes.
  plat::testing::RecordMessageBoxes(IDOK);
}

void MainWindowTest::TearDown() {
  // A window the test already closed is not quit again.
  if (hwnd_ && ::IsWindow(hwnd_)) Quit();
  // A frame that must outlive shutdown is not deleted here; the pointer is cleared either way.
  if (frame_ && !frame_->MustOutliveShutdown()) delete frame_;
  frame_ = nullptr;
  CHalvorneFrameWnd::SetWebPort(nullptr);
  // Global state goes back to its defaults so the next test starts clean.
  plat::RemoveAllResources();
  plat::testing::SetTrayPresent(true);
  SetRunSleep(nullptr);
  plat::testing::StopRecordingMessageBoxes();
  trace_.reset();
  sections_.reset();
  HeadlessTest::TearDown();
}

void MainWindowTest::Open(Resources resources, bool trayPresent) {
  // Resources from an earlier Open are dropped first; Resources::None leaves none.
  plat::RemoveAllResources();
  if (resources == Resources::All) RegisterShellResources();
  if (resources == Resources::IconOnly)
    plat::AddResource(nullptr, RT_GROUP_ICON, MAKEINTRESOURCE(kIconMain), kProgramIcon, kProgramIcon_size);
  plat::testing::SetTrayPresent(trayPresent);
  frame_ = new CHalvorneFrameWnd;
  hwnd_ = frame_->Create(nullptr, "Tessaly", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 800, 572);
  ASSERT_NE(hwnd_, nullptr);
  frame_->ShowWindow(true);
  plat::testing::PumpPending();
}

void MainWindowTest::Quit() {
  ::PostMessageA(hwnd_, WM_COMMAND, CHalvorneFrameWnd::ID_QUIT, 0);
  int code = -1;
  // Bounded to tell a shutdown that hangs from a slow one.
  for (int i = 0; i < 15000 && !quit_; ++i) {
    plat::testing::PumpPending(&code);
    // Done only when the window is gone and the pump reported exit code 0. At most 15000 rounds
    // with 2 ms sleeps, about 30 s plus pumping time.
    quit_ = !::IsWindow(hwnd_) && code == 0;
    if (!quit_) usleep(2000);
  }
}

bool WorkersEnded(CHalvorneFrameWnd& frame, bool pump) {
  // At most 6000 rounds of 10 ms, about 60 s.
  for (int i = 0; i < 6000 && frame.Pool()->LiveCount() > 0; ++i) {
    if (pump) plat::testing::PumpPending();
    usleep(10000);
  }
  return frame.Pool()->LiveCount() == 0;
}

void MainWindowTest::NotifyFrom(const char* name, const char* type, WPARAM wParam) {
  CControlUI* control = Control(name);
  ASSERT_NE(control, nullptr) << name;
  frame_->PaintManager().SendNotify(control, type, wParam, 0, false);
}

CControlUI* MainWindowTest::Control(const char* name) { return frame_->PaintManager().FindControl(name); }

long MainWindowTest::LineOf(const std::string& text) const {
  const std::vector<std::string> lines = trace_->Texts();
  const auto it = std::find(lines.begin(), lines.end(), text);
  // Gives the first matching line.
  return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
}

}  // namespace testsupport
