// The real dialog program on the test display, answered with xdotool: a file chosen in a folder whose name
// CP1252 spells differently, a dialog dismissed with Escape, and page margins typed into the set-up's form.
// Each finishes within 20 s. Then what every dialog kind tells the program about its owner's window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "plat/com.h"
#include "plat/commdlg.h"
#include "plat/display.h"
#include "plat/print.h"
#include "plat/testing.h"
#include "plat/user.h"
#include "support/Programs.h"
#include "support/TempDir.h"
// Xlib last: its macros (None, Status, ...) clash with other headers.
#include "support/X11Windows.h"
#include <X11/Xatom.h>

namespace {

using testsupport::Output;
using testsupport::RunProgram;

const char kTitle[] = "Tessaly zenity test";

bool WaitFor(const std::function<bool()>& done, int tenthsOfSecond) {
  for (int i = 0; i < tenthsOfSecond; i++) {
    if (done()) return true;
    usleep(100000);
  }
  return done();
}

// Runs a dialog on a worker thread, as the studio's actions do, and answers it with the keys given: each entry of
// keys is one xdotool run after the dialog has the focus ("type" takes the rest of its run). A busy display can
// map the dialog before it takes keys, and the keys are lost: answers that may be given twice (`repeatable`) are
// given again while the dialog stays. `shown` runs once the dialog shows, before the keys. False when the dialog
// never showed.
bool AnswerDialog(const char* title, const std::function<void()>& dialog, std::vector<std::vector<std::string>> keys,
                  bool repeatable = false, const std::function<void()>& shown = nullptr) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    dialog();
    done = true;
  });
  const bool visible = WaitFor(
      [title] { return RunProgram({"xdotool", "search", "--onlyvisible", "--name", title}, Output::Quiet) == 0; }, 100);
  if (visible && shown) shown();
  for (std::vector<std::string>& run : keys) run.insert(run.begin(), "xdotool");
  for (int attempt = 0; visible && attempt < (repeatable ? 3 : 1) && !done; ++attempt) {
    RunProgram({"xdotool", "search", "--limit", "1", "--name", title, "windowfocus", "--sync", "%1", "sleep", "0.3"},
               Output::Quiet);
    for (const std::vector<std::string>& run : keys) RunProgram(run, Output::Quiet);
    if (repeatable) WaitFor([&done] { return done.load(); }, 30);
  }
  if (!WaitFor([&done] { return done.load(); }, 100))
    RunProgram({"xdotool", "search", "--name", title, "windowkill"}, Output::Quiet);
  worker.join();
  return visible;
}

// A top-level window of ours on the display, as the studio's windows are, and its X window.
struct OwnerWindow {
  explicit OwnerWindow(const char* className) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = className;
    RegisterClassExA(&wc);
    hwnd = CreateWindowExA(0, className, "Owner", WS_POPUP | WS_VISIBLE, 20, 20, 200, 150, nullptr, nullptr, nullptr,
                           nullptr);
    Display* d = XOpenDisplay(nullptr);
    for (int i = 0; d && hwnd && i < 3000 && !xid; ++i) {
      plat::testing::PumpPending();
      xid = testsupport::FindMappedTopLevel(d, className);
      if (!xid) usleep(10000);
    }
    if (d) XCloseDisplay(d);
  }
  ~OwnerWindow() {
    if (hwnd) DestroyWindow(hwnd);
  }
  HWND hwnd = nullptr;
  Window xid = 0;
};

// The open dialog, answered.
class ZenityRun {
 public:
  ZenityRun(const std::string& folder, std::vector<std::vector<std::string>> keys) {
    ofn_.lStructSize = sizeof ofn_;
    ofn_.lpstrFile = file_;
    ofn_.nMaxFile = sizeof file_;
    ofn_.lpstrInitialDir = folder.c_str();
    ofn_.lpstrTitle = kTitle;
    ofn_.lpstrFilter = "Image Files (*.png)\0*.png\0\0";
    ofn_.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT;
    shown_ = AnswerDialog(
        kTitle,
        [this] {
          chosen_ = GetOpenFileNameA(&ofn_);
          error_ = CommDlgExtendedError();
        },
        std::move(keys), /*repeatable=*/true);
  }
  bool shown_ = false;
  BOOL chosen_ = FALSE;
  DWORD error_ = 0;
  char file_[4096] = {0};
  OPENFILENAMEA ofn_{};
};

class Zenity : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    if (RunProgram({"sh", "-c", "command -v zenity"}, Output::Quiet) != 0) GTEST_SKIP() << "zenity is not installed";
  }
};

TEST_F(Zenity, AFileChosenWithTheKeyboardComesBackInCp1252) {
  testsupport::TempDir dir("zenity");
  const std::string picked = dir.Write("Vid\xC3\xA9os/pick.png", "png");
  const std::string folder = dir.path() + "/Vid\xE9os";  // CP1252, as the system spells it
  ZenityRun run(folder,
                {{"key", "ctrl+l", "sleep", "0.3", "key", "ctrl+a", "type", "--delay", "10", picked}, {"key", "Return"}});
  ASSERT_TRUE(run.shown_);
  ASSERT_TRUE(run.chosen_) << run.error_;
  EXPECT_STREQ(run.file_, (folder + "/pick.png").c_str());
  EXPECT_EQ(run.ofn_.nFileOffset, folder.size() + 1);
}

TEST_F(Zenity, EscapeIsACancel) {
  testsupport::TempDir dir("zenity");
  ZenityRun run(dir.path(), {{"key", "Escape"}});
  ASSERT_TRUE(run.shown_);
  EXPECT_FALSE(run.chosen_);
  EXPECT_EQ(run.error_, 0u);
}

// The _NET_WM_STATE atoms of a window.
std::vector<Atom> WindowStates(Display* d, Window w) {
  std::vector<Atom> states;
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &n,
                         &after, &data) == Success &&
      data && format == 32)
    states.assign(reinterpret_cast<const Atom*>(data), reinterpret_cast<const Atom*>(data) + n);
  if (data) XFree(data);
  return states;
}

// zenity leaves its file dialog and its forms (the page set-up) untied to the window --attach names, and its forms
// not modal: each dialog's window is tied to its owner's (WM_TRANSIENT_FOR) and modal, so that a window manager
// keeps it above the studio and the studio's window out of reach while it is open.
TEST_F(Zenity, TheDialogsWindowIsTiedToItsOwnersWindowAndModal) {
  ASSERT_TRUE(plat::UseX11IfReachable());
  OwnerWindow owner("TessalyZenityOwner");
  ASSERT_NE(owner.xid, 0u);
  testsupport::TempDir dir("zenity");
  char file[MAX_PATH] = {0};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner.hwnd;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = dir.path().c_str();
  ofn.lpstrTitle = kTitle;
  PAGESETUPDLGA psd{};
  psd.lStructSize = sizeof psd;
  psd.hwndOwner = owner.hwnd;
  psd.Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
  const struct {
    const char* title;
    std::function<void()> open;
  } dialogs[] = {{kTitle, [&] { GetOpenFileNameA(&ofn); }}, {"Mise en page", [&] { PageSetupDlgA(&psd); }}};
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  const Atom modal = XInternAtom(d, "_NET_WM_STATE_MODAL", False);
  for (const auto& dialog : dialogs) {
    Window tiedTo = 0;
    bool modalState = false;
    const bool shown = AnswerDialog(
        dialog.title, dialog.open, {{"key", "Escape"}}, /*repeatable=*/true, [&] {
          WaitFor(
              [&] {
                std::string ids;
                testsupport::RunProgramOutput({"xdotool", "search", "--onlyvisible", "--name", dialog.title}, ids);
                if (ids.empty()) return false;
                const Window w = static_cast<Window>(std::stoul(ids));
                Window to = 0;
                if (XGetTransientForHint(d, w, &to)) tiedTo = to;
                const std::vector<Atom> states = WindowStates(d, w);
                modalState = std::find(states.begin(), states.end(), modal) != states.end();
                return tiedTo != 0 && modalState;
              },
              200);
        });
    EXPECT_TRUE(shown) << dialog.title;
    EXPECT_EQ(tiedTo, owner.xid) << dialog.title;
    EXPECT_TRUE(modalState) << dialog.title;
  }
  XCloseDisplay(d);
}

TEST_F(Zenity, MarginsTypedInThePageSetUpComeBackInHundredthsOfAMillimetre) {
  PAGESETUPDLGA psd{};
  psd.lStructSize = sizeof psd;
  psd.Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
  psd.rtMargin = RECT{250, 500, 250, 500};
  BOOL chosen = FALSE;
  ASSERT_TRUE(AnswerDialog(
      "Mise en page", [&] { chosen = PageSetupDlgA(&psd); },
      {{"type", "--delay", "10", "12"}, {"key", "Tab", "Tab", "sleep", "0.2"}, {"type", "--delay", "10", "0,5"},
       {"key", "Tab", "Tab", "Tab", "Return"}}));  // Return in an entry does not answer; past Cancel to OK
  ASSERT_TRUE(chosen) << CommDlgExtendedError();
  EXPECT_EQ(psd.rtMargin.left, 1200);
  EXPECT_EQ(psd.rtMargin.top, 500);
  EXPECT_EQ(psd.rtMargin.right, 50);
  EXPECT_EQ(psd.rtMargin.bottom, 500);
}

// The dialogs a window opens are tied to it on the display: zenity gets the X window of the owner's top-level
// window (--attach) and keeps it from input (--modal), so a window manager keeps the dialog above it. The owner may
// be a child window, and the dialog may be opened on a worker thread, as the studio's actions do.
TEST(DialogOwner, EveryDialogKindIsAttachedToItsOwnersWindow) {
  if (!plat::UseX11IfReachable()) GTEST_SKIP() << "no X display";
  OwnerWindow owner("TessalyDialogOwner");
  ASSERT_NE(owner.xid, 0u);
  HWND child = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, owner.hwnd, nullptr, nullptr,
                               nullptr);
  ASSERT_TRUE(child);

  std::mutex lock;
  std::vector<std::vector<std::string>> calls;
  // The page set-up's first answer is refused: its error box comes, then the form again, cancelled.
  std::vector<plat::DialogAnswer> answers = {{1, ""}, {1, ""}, {1, ""}, {1, ""}, {0, "x|||\n"}, {0, ""}, {1, ""}};
  plat::SetDialogProgram([&](const std::vector<std::string>& argv) {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back(argv);
    return calls.size() <= answers.size() ? answers[calls.size() - 1] : plat::DialogAnswer{1, ""};
  });
  char file[MAX_PATH] = {0};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  std::thread worker([&] {
    ofn.hwndOwner = child;
    GetOpenFileNameA(&ofn);
    ofn.hwndOwner = owner.hwnd;
    GetSaveFileNameA(&ofn);
    BROWSEINFOA folder{};
    folder.hwndOwner = owner.hwnd;
    SHBrowseForFolderA(&folder);
  });
  worker.join();
  PRINTDLGA print{};
  print.lStructSize = sizeof print;
  print.hwndOwner = owner.hwnd;
  EXPECT_FALSE(PrintDlgA(&print));
  PAGESETUPDLGA setup{};
  setup.lStructSize = sizeof setup;
  setup.hwndOwner = owner.hwnd;
  EXPECT_FALSE(PageSetupDlgA(&setup));
  plat::SetDialogProgram(nullptr);

  ASSERT_EQ(calls.size(), answers.size());
  const std::string attach = "--attach=" + std::to_string(owner.xid);
  for (const std::vector<std::string>& argv : calls) {
    EXPECT_THAT(argv, ::testing::Contains(attach));
    EXPECT_THAT(argv, ::testing::Contains("--modal"));
  }
}

}  // namespace
