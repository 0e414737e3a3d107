// The main window: its initialisation and its services, the shutdown's order, the frame that never closes but
// through the tray's "Quitter", the device combos, the preview shown and the snapshots.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/main/MediaRows.h"
#include "app/main/Startup.h"
#include "app/main/fake_sablewick/FakeSablewick.h"
#include "app/main/OutputFormats.h"
#include "app/shell/PageContainers.h"
#include "appcontrols/lists/FriendsUI.h"
#include "foundation/Thread.h"
#include "media/preview/PreviewUI.h"
#include "plat/capture.h"
#include "plat/capture_testing.h"
#include "plat/kernel.h"
#include "plat/shell.h"
#include "support/MainWindowFixture.h"
#include "support/Images.h"
#include "support/Pump.h"
#include "support/TempDir.h"
#include "ui/controls/combo/UICombo.h"

using namespace SkyvaneLib;
using testsupport::MainWindowTest;

namespace {

TEST_F(MainWindowTest, InitStartsEveryServiceAndShutdownStopsThemInOrder) {
  Open();
  EXPECT_NE(frame_->WebContext(), nullptr);
  EXPECT_NE(frame_->Sablewick(), nullptr);
  EXPECT_NE(frame_->Robot(), nullptr);
  EXPECT_NE(frame_->Tray(), nullptr);
  EXPECT_TRUE(frame_->InfoThreadRunning());
  EXPECT_EQ(frame_->CurrentPreview(), frame_->FindAs<CPreviewUI>("live"));
  EXPECT_EQ(HalvorneTestAccess::DiagramTools(*frame_), 34u);

  Quit();
  ASSERT_TRUE(quit_);
  const char* const order[] = {
      "Entered CHalvorneFrameWnd::OnClose",      "Entered CHalvorneFrameWnd::DestroyApplication",
      "Enter Arret Thread Safe ",                "Leave Arret Thread Safe ",
      "Enter Arret Timer Load image ",           "Leave Arret Timer Load image ",
      "Enter Arret du serveur HTTP",             "Leave Arret du serveur HTTP",
      "Enter Arret CaptureRobot",                "Leave Arret CaptureRobot",
      "Entered CHalvorneFrameWnd::DestroyPreview", "Enter Arret Sablewick",
      "Exit fonction exit_srv ok",               "Leave Arret Sablewick",
      "Enter Arret ThreadActionUser",            "Leave Arret ThreadActionUser",
      "Enter UIThread Sortie info CPU",          "Exit ThreadInfoCPU",
      "Leave UIThread Sortie info CPU",          "Leaving CHalvorneFrameWnd::DestroyApplication",
      "Entered CHalvorneFrameWnd::OnFinalMessage",
  };
  long previous = -1;
  for (const char* line : order) {
    const long at = LineOf(line);
    EXPECT_GT(at, previous) << line;
    previous = at;
  }
  EXPECT_FALSE(trace_->Contains("Wait error Sortie info CPU"));
  // The counts: threads to stop before the web server's lines, threads left last in the scope.
  const std::vector<std::string> lines = trace_->Texts();
  long toStop = -1, left = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("Nb Thread \xE0 fermer : ", 0) == 0) toStop = static_cast<long>(i);
    if (lines[i].rfind("Nb Thread restant : ", 0) == 0) left = static_cast<long>(i);
  }
  EXPECT_GT(toStop, LineOf("Leave Arret Timer Load image "));
  EXPECT_LT(toStop, LineOf("Enter Arret du serveur HTTP"));
  EXPECT_GT(left, LineOf("Leave UIThread Sortie info CPU"));
  EXPECT_LT(left, LineOf("Leaving CHalvorneFrameWnd::DestroyApplication"));
  EXPECT_EQ(fakesablewick::GetCounts().destroyed, 1);
}

TEST_F(MainWindowTest, TakenWebPortIsTracedAndTheRestStarts) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(s, 1), 0);
  socklen_t length = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  const std::string port = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  CHalvorneFrameWnd::SetWebPort(port.c_str());
  Open();
  close(s);
  EXPECT_TRUE(trace_->Has("web_start ctx null"));
  EXPECT_EQ(frame_->WebContext(), nullptr);
  EXPECT_NE(frame_->Sablewick(), nullptr);
  EXPECT_NE(frame_->Robot(), nullptr);
  EXPECT_NE(frame_->Tray(), nullptr);
  EXPECT_TRUE(frame_->InfoThreadRunning());
}

// Without its icon, its menu or a tray to take it, the window has no tray icon and no information thread.
struct TrayCase {
  MainWindowTest::Resources resources;
  bool trayPresent;
  const char* line;
};

class TrayTest : public MainWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(TrayTest, NoTrayNoInformationThread) {
  const TrayCase cases[] = {
      {Resources::None, true, "Ressource insuffisante (LoadIcon IDI_ICON_MAIN)"},
      {Resources::IconOnly, true, "Tray icon initialization menu failed"},
      {Resources::All, false, "Tray icon initialization failed"},
  };
  const TrayCase& c = cases[GetParam()];
  Open(c.resources, c.trayPresent);
  EXPECT_TRUE(trace_->Has(c.line));
  EXPECT_EQ(frame_->Tray(), nullptr);
  EXPECT_FALSE(frame_->InfoThreadRunning());
  EXPECT_TRUE(plat::testing::TrayIcons().empty());
  // Without a tray the close button and the close command leave the window as it is.
  NotifyFrom("closebtn", "click");
  ::SendMessageA(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
  plat::testing::PumpPending();
  EXPECT_TRUE(::IsWindow(hwnd_));
  EXPECT_TRUE(::IsWindowVisible(hwnd_));
  EXPECT_FALSE(trace_->Has("SC_CLOSE"));
}

INSTANTIATE_TEST_SUITE_P(Cases, TrayTest, ::testing::Values(0, 1, 2));

TEST_F(MainWindowTest, CloseButtonAndCloseCommandHideToTheTrayAndOptionsShowsAgain) {
  Open();
  ASSERT_NE(frame_->Tray(), nullptr);
  ::SendMessageA(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
  plat::testing::PumpPending();
  EXPECT_TRUE(::IsWindow(hwnd_));
  EXPECT_FALSE(::IsWindowVisible(hwnd_));
  EXPECT_TRUE(trace_->Has("SC_CLOSE"));
  ::SendMessageA(hwnd_, WM_COMMAND, CHalvorneFrameWnd::ID_OPTIONS, 0);
  EXPECT_TRUE(::IsWindowVisible(hwnd_));
  NotifyFrom("closebtn", "click");
  EXPECT_TRUE(::IsWindow(hwnd_));
  EXPECT_FALSE(::IsWindowVisible(hwnd_));
  ::SendMessageA(hwnd_, WM_COMMAND, CHalvorneFrameWnd::ID_OPTIONS, 0);
  EXPECT_TRUE(::IsWindowVisible(hwnd_));
}

TEST_F(MainWindowTest, PageTagsAreExactCase) {
  CDialogBuilderCallbackEx callback(nullptr);
  for (const char* tag : {"UISkyvane", "UIHome", "UISocialFaceBook", "UIOptRobot"}) {
    CControlUI* page = callback.CreateControl(tag);
    EXPECT_NE(page, nullptr) << tag;
    delete page;
  }
  for (const char* tag : {"uiskyvane", "UIhome", "UISocialFacebook", "UIOPTROBOT", "Preview"})
    EXPECT_EQ(callback.CreateControl(tag), nullptr) << tag;
}

// Virtual devices of the system are left out; each item keeps the device it stands for.
TEST_F(MainWindowTest, DeviceComboItemsStandForTheirDevices) {
  plat::testing::ClearTestCaptureDevices();
  plat::testing::AddFakeCaptureDevice("Cam A", 320, 240, 400000);
  plat::testing::AddFakeCaptureDevice("Halvorne Video Source", 320, 240, 400000);
  plat::testing::AddFakeCaptureDevice("Cam B", 320, 240, 400000);
  const std::vector<plat::CaptureDeviceInfo> devices = plat::EnumVideoCaptureDevices();
  int camB = -1;
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i].friendlyName == "Cam B") camB = static_cast<int>(i);
  Open();
  auto* combo = frame_->FindAs<CComboUI>("device");
  ASSERT_NE(combo, nullptr);
  std::vector<std::string> texts;
  for (int i = 0; i < combo->GetCount(); ++i) texts.push_back(combo->GetItemAt(i)->GetText().GetData());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), "Halvorne Video Source"), texts.end());
  const int item = CHalvorneFrameWnd::ItemOfDevice(combo, camB);
  ASSERT_GT(item, 0);
  EXPECT_EQ(texts[item], "Cam B");
  EXPECT_EQ(CHalvorneFrameWnd::DeviceOfItem(combo, item), camB);
  EXPECT_EQ(CHalvorneFrameWnd::DeviceOfItem(combo, 0), -1);  // the placeholder
  combo->SelectItem(item);
  EXPECT_TRUE(Control("appbtn")->IsEnabled());
  EXPECT_EQ(Control("appbtn")->GetText(), "Activer");
  combo->SelectItem(0);
  EXPECT_FALSE(Control("appbtn")->IsEnabled());
  EXPECT_EQ(Control("appbtn")->GetText(), "...");
  plat::testing::ClearTestCaptureDevices();
}

TEST_F(MainWindowTest, OutputCombosStartOnTheirIndexesAndSetThePreview) {
  Open();
  EXPECT_EQ(frame_->FindAs<CComboUI>("device_v_o")->GetCurSel(), 12);
  EXPECT_EQ(frame_->FindAs<CComboUI>("device_v_o_fr")->GetCurSel(), 10);
  EXPECT_EQ(frame_->FindAs<CComboUI>("device_a_o")->GetCurSel(), 0);
  EXPECT_EQ(HalvorneTestAccess::SoundOutput(*frame_), -1);
  NotifyFrom("device_v_o", "itemselect", 22);
  EXPECT_EQ(HalvorneTestAccess::Resolution(*frame_), 22);
  NotifyFrom("device_v_o_fr", "ITEMSELECT", 12);
  EXPECT_EQ(HalvorneTestAccess::FrameRate(*frame_), 12);
  int w = 0, h = 0;
  ASSERT_TRUE(OutputResolution(12, w, h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(OutputFrameRate(10), 25);
  EXPECT_FALSE(OutputResolution(38, w, h));
  EXPECT_EQ(OutputFrameRate(-1), 0);
}

TEST_F(MainWindowTest, AnotherPreviewDisablesThePlayButtonsAndLiveBringsThemBack) {
  Open();
  NotifyFrom("lst_prev", "itemselect", 1);
  EXPECT_EQ(HalvorneTestAccess::PreviewName(*frame_), "preview");
  EXPECT_TRUE(Control("preview")->IsVisible());
  EXPECT_FALSE(Control("live")->IsVisible());
  EXPECT_FALSE(Control("play_btn")->IsEnabled());
  EXPECT_FALSE(Control("pause_btn")->IsEnabled());
  NotifyFrom("lst_prev", "itemselect", 0);
  EXPECT_TRUE(Control("live")->IsVisible());
  EXPECT_TRUE(Control("play_btn")->IsEnabled());
  EXPECT_TRUE(Control("pause_btn")->IsEnabled());
  // The button shown is the one that matches the live state.
  const bool live = frame_->CurrentPreview()->_GetStreamLive();
  EXPECT_EQ(Control("pause_btn")->IsVisible(), live);
  EXPECT_EQ(Control("play_btn")->IsVisible(), !live);
}

// Snapshots of an earlier run stay: the counter moves past the numbers taken.
TEST_F(MainWindowTest, SnapshotsSkipNumbersTaken) {
  const std::string folder = plat::ProgramFolder() + "snapshot/";
  mkdir(folder.c_str(), 0755);
  for (int n = 1; n <= 2; ++n) {
    const std::string file = folder + std::to_string(n) + ".bmp";
    if (access(file.c_str(), F_OK) != 0) std::ofstream(file) << "earlier";
  }
  std::remove((folder + "3.bmp").c_str());
  Open();
  NotifyFrom("snapshot", "click");
  EXPECT_EQ(access((folder + "3.bmp").c_str(), F_OK), 0);
  EXPECT_EQ(HalvorneTestAccess::SnapshotCounter(*frame_), 4);
  std::ifstream earlier(folder + "1.bmp");
  std::string text;
  earlier >> text;
  EXPECT_EQ(text, "earlier");
  // A folder row and the file row.
  auto* list = frame_->FindAs<CFriendsUI>("list_file_i");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(frame_->CurrentPreview()->_GetFriendListImagePointeur()->size(), 2u);
  std::remove((folder + "3.bmp").c_str());
}

// A user action works on its worker without waiting for the UI thread; what it shows arrives there by posts.
TEST_F(MainWindowTest, ImageLoadRunsOnItsWorkerAndPostsWhatItShows) {
  testsupport::TempDir dir("images");
  const std::string path = dir.File("blue.png");
  const std::vector<unsigned char> png = testsupport::PngBytes(testsupport::Rgba(64, 48, 0x2040C0FF));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  Open();
  Metadata metadata;
  metadata.valid = 1;
  metadata.width = 64;
  metadata.height = 48;
  metadata.size = static_cast<int>(png.size());
  Node* folder = HalvorneTestAccess::AddMediaItem(*frame_, 5, true, "images", "", "", metadata, nullptr, 0);
  ASSERT_NE(folder, nullptr);
  HalvorneTestAccess::AddMediaItem(*frame_, 5, false, "blue", "png", path.c_str(), metadata, folder, 0);
  EXPECT_EQ(Control("recent_file_i")->GetText(), "{p}{c #2F6F95}{b}Fichier recent : (1) {/b}{/c}{y 20}{n}{/p}");

  frame_->ProcessThread(LOAD_IMAGE, 1, 0);
  // Not one message of the UI thread is taken meanwhile: the worker ends all the same.
  EXPECT_TRUE(WorkersEnded(false));
  ASSERT_TRUE(testsupport::PumpUntil([&] { return frame_->CurrentPreview()->GetTypeCaptureArray() == TYPE_MEDIA_IMAGE; }));
  EXPECT_EQ(HalvorneTestAccess::BusyImages(*frame_), 0);
  EXPECT_FALSE(Control("flash_process_image")->IsVisible());
  EXPECT_TRUE(trace_->Has("Entered LOAD_IMAGE"));
}

TEST(RunFolders, MadeWhenMissingAndKeptWhenThere) {
  testsupport::TempDir dir("run");
  const std::string base = dir.path() + "/";
  EXPECT_TRUE(MakeRunFolders(base));
  EXPECT_TRUE(MakeRunFolders(base));
  struct stat st;
  for (const char* name : {"report", "snapshot", "autom"}) {
    ASSERT_EQ(stat((base + name).c_str(), &st), 0) << name;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
  }
  EXPECT_FALSE(MakeRunFolders(base + "missing/parent/"));
}

TEST(MediaRows, SizesLogosAndLabels) {
  EXPECT_EQ(SizeText(1023), "1023.00 o");
  EXPECT_EQ(SizeText(1024), "1.00 Ko");
  EXPECT_EQ(SizeText(2048), "2.00 Ko");
  EXPECT_EQ(SizeText(3.5 * 1024 * 1024), "3.50 Mo");
  CStdString logo;
  int format = 0;
  MediaLogo(5, "jpeg", logo, format);
  EXPECT_EQ(logo, "icon_pic_jpg.png");
  EXPECT_EQ(format, 2);
  MediaLogo(5, "JPG", logo, format);  // exact, lower case
  EXPECT_EQ(logo, "icon_pic.png");
  EXPECT_EQ(format, -1);
  MediaLogo(6, "wmv", logo, format);
  EXPECT_EQ(format, 6);
  MediaLogo(11, "ogg", logo, format);
  EXPECT_EQ(logo, "icon_audio.png");
  EXPECT_EQ(ShortFolderLabel("/home/me/Videos/Holiday", "/home/me/Videos"), "/home/[...]/Videos/Holiday");
  EXPECT_EQ(ShortFolderLabel("/x", "/a"), "/x");  // no folder past position 5: as it is
}

}  // namespace
