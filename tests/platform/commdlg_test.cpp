// The common dialogs over the dialog program: the arguments each dialog kind gives zenity, how its answer comes
// back into the record (one file, several, several folders, cancel, failure, a too small buffer, a name CP1252
// cannot spell), and the program runner itself (argument vector, no shell, any thread, the windows' thread kept
// going while it runs); the font dialog seam (ChooseFontA shows the program's dialog, none: cancelled) and the
// families fontconfig lists.
#include "plat/commdlg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "plat/com.h"
#include "plat/print.h"
#include "plat/user.h"
#include "support/Fonts.h"
#include "support/Headless.h"
#include "support/TempDir.h"

namespace {

using Args = std::vector<std::string>;

// UTF-8 text as the dialog program sees it.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::string Cwd() {
  char buf[4096];
  return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

class DialogDouble : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetDialogProgram([this](const Args& argv) {
      calls.push_back(argv);
      return answer;
    });
  }
  void TearDown() override { plat::SetDialogProgram(nullptr); }

  OPENFILENAMEA Record(const char* filter = nullptr, DWORD flags = 0, const char* title = nullptr) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrTitle = title;
    ofn.Flags = flags;
    return ofn;
  }

  std::vector<Args> calls;
  plat::DialogAnswer answer{0, ""};
  char file[1024] = {0};
};

const char kImageFilter[] = "Image Files (*.gif;*.jpg)\0*.gif;*.jpg\0\0";

TEST_F(DialogDouble, EachDialogKindGivesItsArguments) {
  answer = {1, ""};
  OPENFILENAMEA open = Record(kImageFilter, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, "Sélection");
  EXPECT_FALSE(GetOpenFileNameA(&open));
  OPENFILENAMEA save = Record("Automate Files (*.aut)\0*.aut\0\0", OFN_OVERWRITEPROMPT, "Enregistrer");
  EXPECT_FALSE(GetSaveFileNameA(&save));
  strcpy(file, "diagramme.aut");
  OPENFILENAMEA saveAs = Record(nullptr, OFN_OVERWRITEPROMPT, "Sous");
  saveAs.lpstrInitialDir = "/srv/autom";
  EXPECT_FALSE(GetSaveFileNameA(&saveAs));
  BROWSEINFOA folder{};
  folder.lpszTitle = "Sélectioner un répertoire ...";
  EXPECT_EQ(SHBrowseForFolderA(&folder), nullptr);
  PRINTDLGA print{};
  print.lStructSize = sizeof print;
  EXPECT_FALSE(PrintDlgA(&print));

  const std::string here = Cwd() + "/";
  const std::vector<Args> expected = {
      {"zenity", "--file-selection", U8(u8"--title=Sélection"), "--multiple", "--separator=\n", "--filename=" + here,
       "--file-filter=Image Files (*.gif;*.jpg) | *.[gG][iI][fF] *.[jJ][pP][gG]"},
      {"zenity", "--file-selection", "--title=Enregistrer", "--save", "--confirm-overwrite", "--filename=" + here,
       "--file-filter=Automate Files (*.aut) | *.[aA][uU][tT]"},
      {"zenity", "--file-selection", "--title=Sous", "--save", "--confirm-overwrite",
       "--filename=/srv/autom/diagramme.aut"},
      {"zenity", "--file-selection", "--directory", U8(u8"--title=Sélectioner un répertoire ..."), "--filename=" + here},
      {"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=Imprimer", "--file-filter=PDF | *.pdf"},
  };
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(CommDlgExtendedError(), 0u);  // a cancel is no error
}

TEST_F(DialogDouble, TheChosenFilterIsOfferedFirst) {
  answer = {1, ""};
  OPENFILENAMEA ofn = Record("A\0*.a\0B\0*.b\0C\0*.c\0\0");
  ofn.nFilterIndex = 3;
  GetOpenFileNameA(&ofn);
  ASSERT_EQ(calls.size(), 1u);
  const Args tail(calls[0].end() - 3, calls[0].end());
  EXPECT_EQ(tail, (Args{"--file-filter=C | *.[cC]", "--file-filter=A | *.[aA]", "--file-filter=B | *.[bB]"}));
}

TEST_F(DialogDouble, AnswersComeBackAsTheWindowsDialogsLeaveThem) {
  struct Case {
    std::string output;
    DWORD flags;
    std::string file;  // the record's buffer up to its last NUL
    WORD offset, extension;
  } cases[] = {
      {"/home/op/a.png\n", 0, std::string("/home/op/a.png\0", 15), 9, 11},
      {"/home/op/a.png\n", OFN_ALLOWMULTISELECT, std::string("/home/op/a.png\0\0", 16), 9, 11},
      {"/home/op/a.png\n/home/op/b.gif\n", OFN_ALLOWMULTISELECT,
       std::string("/home/op\0a.png\0b.gif\0\0", 22), 9, 11},
      // Several folders: their common folder, then the rest of each path.
      {"/home/op/x/a.png\n/home/op/y/b\n", OFN_ALLOWMULTISELECT,
       std::string("/home/op\0x/a.png\0y/b\0\0", 22), 9, 13},
      {"/a.png\n/b/c.png\n", OFN_ALLOWMULTISELECT, std::string("/\0a.png\0b/c.png\0\0", 17), 2, 4},
      // UTF-8 from the dialog, CP1252 in the record.
      {U8(u8"/home/op/Vidéos/clip\n"), 0, std::string("/home/op/Vid\xE9os/clip\0", 21), 16, 0},
  };
  for (const Case& c : cases) {
    std::fill(std::begin(file), std::end(file), 'z');
    file[0] = '\0';  // no initial name; what the dialog does not write stays 'z'
    answer = {0, c.output};
    OPENFILENAMEA ofn = Record(nullptr, c.flags);
    ASSERT_TRUE(GetOpenFileNameA(&ofn)) << c.output;
    EXPECT_EQ(std::string(file, c.file.size()), c.file) << c.output;
    EXPECT_EQ(ofn.nFileOffset, c.offset) << c.output;
    EXPECT_EQ(ofn.nFileExtension, c.extension) << c.output;
  }
}

TEST_F(DialogDouble, FailuresAndRefusals) {
  struct Case {
    plat::DialogAnswer answer;
    DWORD nMaxFile;
    DWORD error;
  } cases[] = {
      {{1, ""}, 1024, 0},                                 // cancelled
      {{0, ""}, 1024, 0},                                 // nothing chosen
      {{-1, ""}, 1024, CDERR_DIALOGFAILURE},              // the program could not run
      {{5, "/x\n"}, 1024, CDERR_DIALOGFAILURE},           // ended another way
      {{0, "/home/op/a.png\n"}, 10, FNERR_BUFFERTOOSMALL},
      {{0, "/home/op/\xE4\xB8\xAD.png\n"}, 1024, FNERR_INVALIDFILENAME},  // no CP1252 spelling
  };
  for (const Case& c : cases) {
    answer = c.answer;
    OPENFILENAMEA ofn = Record();
    ofn.nMaxFile = c.nMaxFile;
    EXPECT_FALSE(GetOpenFileNameA(&ofn)) << c.answer.output;
    EXPECT_EQ(CommDlgExtendedError(), c.error) << c.answer.output;
  }
  OPENFILENAMEA wrong = Record();
  wrong.lStructSize = 76;
  EXPECT_FALSE(GetSaveFileNameA(&wrong));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

TEST_F(DialogDouble, TheFolderPickerReturnsAnItemWithThePath) {
  answer = {0, U8(u8"/srv/médias\n")};
  char name[MAX_PATH] = {0};
  BROWSEINFOA bi{};
  bi.pszDisplayName = name;
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderA(&bi);
  ASSERT_NE(pidl, nullptr);
  EXPECT_STREQ(name, "m\xE9" "dias");
  char path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListA(pidl, path));
  EXPECT_STREQ(path, "/srv/m\xE9" "dias");
  char small[5];
  EXPECT_FALSE(SHGetPathFromIDListEx(pidl, small, sizeof small, 0));
  CoTaskMemFree(pidl);
}

TEST(DialogProgram, RunsItsArgumentVectorWithoutAShellFromAnyThread) {
  // Shell characters reach the program as they are.
  plat::DialogAnswer a = plat::RunDialogProgram({"printf", "%s|%s", "$HOME", "a;b"});
  EXPECT_EQ(a.exitCode, 0);
  EXPECT_EQ(a.output, "$HOME|a;b");
  EXPECT_EQ(plat::RunDialogProgram({"false"}).exitCode, 1);
  EXPECT_EQ(plat::RunDialogProgram({"tessaly-no-such-program"}).exitCode, -1);
  EXPECT_EQ(plat::RunDialogProgram({}).exitCode, -1);

  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&good, t] {
      for (int i = 0; i < 5; i++) {
        const std::string word = std::to_string(t) + "-" + std::to_string(i);
        if (plat::RunDialogProgram({"echo", word}).output == word + "\n") good++;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 20);
}

// A dialog opened on the windows' thread keeps their message loop going (the live picture and the paints go on):
// what comes meanwhile is handled while the owner takes no input; a quit ends the dialog as cancelled and stays
// for the loop that follows.
class DialogOnTheWindowsThread : public testsupport::HeadlessTest {};

TEST_F(DialogOnTheWindowsThread, HandlesTheThreadsMessagesUntilItEnds) {
  HWND owner = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner);
  ShowWindow(owner, SW_SHOW);
  testsupport::TempDir dir("dialog");
  const std::string seen = dir.File("seen");
  bool handled = false, ownerEnabled = true;
  ASSERT_TRUE(plat::PostToUIThread([&] {
    handled = true;
    ownerEnabled = IsWindowEnabled(owner) != FALSE;
    std::FILE* f = std::fopen(seen.c_str(), "w");
    if (f) std::fclose(f);
  }));
  // The program waits for what the loop does (20 s at most: a stall is told from slowness).
  const plat::DialogAnswer answer = plat::RunDialogProgram(
      {"sh", "-c", "for i in $(seq 400); do [ -e \"$0\" ] && echo seen && exit 0; sleep 0.05; done; exit 3", seen},
      owner);
  EXPECT_TRUE(handled);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_EQ(answer.exitCode, 0);
  EXPECT_EQ(answer.output, "seen\n");
  EXPECT_TRUE(IsWindowEnabled(owner));

  PostQuitMessage(7);
  EXPECT_EQ(plat::RunDialogProgram({"sleep", "30"}, owner).exitCode, 1);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
  DestroyWindow(owner);
}

// Work run beside the windows' thread's messages: it runs on a thread of its own while what comes is handled and
// the owner takes no input; a quit stops the work, is waited for and stays for the loop that follows.
TEST_F(DialogOnTheWindowsThread, WorkBesideTheMessagesRunsOnItsOwnThreadUntilItEnds) {
  HWND owner = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner);
  ShowWindow(owner, SW_SHOW);
  std::atomic<bool> handled{false};
  bool ownerEnabled = true;
  ASSERT_TRUE(plat::PostToUIThread([&] {
    ownerEnabled = IsWindowEnabled(owner) != FALSE;
    handled = true;
  }));
  DWORD workThread = 0;
  bool workSawTheMessage = false;
  // The work waits for what the loop does (20 s at most: a stall is told from slowness).
  plat::RunBesideMessages(owner, [&](const std::atomic<bool>&) {
    workThread = GetCurrentThreadId();
    for (int i = 0; i < 2000 && !handled; ++i) usleep(10000);
    workSawTheMessage = handled;
  });
  EXPECT_NE(workThread, GetCurrentThreadId());
  EXPECT_TRUE(workSawTheMessage);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(owner));

  PostQuitMessage(7);
  bool stopped = false;
  plat::RunBesideMessages(owner, [&](const std::atomic<bool>& stop) {
    for (int i = 0; i < 2000 && !stop; ++i) usleep(10000);
    stopped = stop;
  });
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(IsWindowEnabled(owner));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
  DestroyWindow(owner);
}

TEST(CommDlgTest, ChooseFontShowsTheInstalledDialogOrCancels) {
  LOGFONTA lf{};
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = &lf;
  plat::SetFontChooser(nullptr);
  EXPECT_FALSE(ChooseFontA(&cf));
  plat::SetFontChooser([](CHOOSEFONTA& request) {
    std::strcpy(request.lpLogFont->lfFaceName, "DejaVu Sans");
    request.rgbColors = 0x123456;
    return true;
  });
  EXPECT_TRUE(ChooseFontA(&cf));
  EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
  EXPECT_EQ(cf.rgbColors, 0x123456u);
  cf.lStructSize = 20;  // a record the dialog cannot trust
  EXPECT_FALSE(ChooseFontA(&cf));
  plat::SetFontChooser(nullptr);
}

TEST(CommDlgTest, FamiliesAreSortedUniqueAndFitAFaceName) {
  testsupport::PinTestFonts();
  const std::vector<std::string> families = plat::FontFamilies();
  ASSERT_FALSE(families.empty());
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
  EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
  for (const std::string& f : families) EXPECT_LT(f.size(), static_cast<size_t>(LF_FACESIZE)) << f;
  EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
}

}  // namespace
