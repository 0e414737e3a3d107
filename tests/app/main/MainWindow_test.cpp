// The main window: its initialisation and its services, the shutdown's order, the frame that never closes but
// through the tray's "Quitter", the device combos, the preview shown and the snapshots.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "app/main/MediaRows.h"
#include "app/main/Startup.h"
#include "app/main/fake_sablewick/FakeSablewick.h"
#include "app/main/OutputFormats.h"
#include "app/shell/Deployment.h"
#include "app/shell/EventFrameWnd.h"
#include "app/shell/PageContainers.h"
#include "app/shell/ShellResources.h"
#include "app/shell/SystemTray.h"
#include "app/shell/UserRecord.h"
#include "appcontrols/diagram/DiagramShapes.h"
#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/diagram/editor/FileReplace.h"
#include "appcontrols/lists/FriendsUI.h"
#include "foundation/Thread.h"
#include "media/preview/PreviewUI.h"
#include "media/sources/UICaptureMain.h"
#include "plat/capture.h"
#include "plat/capture_testing.h"
#include "plat/codepage.h"
#include "plat/commdlg.h"
#include "plat/kernel.h"
#include "plat/shell.h"
#include "plat/testing.h"
#include "plat/wave_testing.h"
#include "support/MainWindowFixture.h"
#include "support/Images.h"
#include "support/PrivateSections.h"
#include "support/Pump.h"
#include "support/TempDir.h"
#include "ui/controls/combo/UICombo.h"

using namespace SkyvaneLib;
using testsupport::MainWindowTest;
using testsupport::WorkersEnded;

namespace {

TEST_F(MainWindowTest, InitStartsEveryServiceAndShutdownStopsThemInOrder) {
  Open();
  // Where start-up makes it: at the origin, the skin's size.
  RECT rc{};
  ::GetWindowRect(hwnd_, &rc);
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.top, 0);
  EXPECT_EQ(rc.right - rc.left, 800);
  EXPECT_EQ(rc.bottom - rc.top, 572);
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
  // And why: the port and the system's error.
  EXPECT_TRUE(trace_->Contains("cannot bind to " + port + ": Address already in use")) << trace_->Text();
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
  EXPECT_TRUE(frame_->Tray() == nullptr || !frame_->Tray()->IsShown());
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

// A tray that starts after the window gets the icon, and what needs it starts then.
TEST_F(MainWindowTest, ATrayThatComesLaterGetsTheIcon) {
  Open(Resources::All, false);
  EXPECT_FALSE(frame_->InfoThreadRunning());
  plat::testing::SetTrayPresent(true);
  ASSERT_TRUE(testsupport::PumpUntil([] { return !plat::testing::TrayIcons().empty(); }));
  EXPECT_EQ(plat::testing::TrayIcons()[0].hwnd, hwnd_);
  EXPECT_TRUE(testsupport::PumpUntil([&] { return frame_->InfoThreadRunning(); }));
  NotifyFrom("closebtn", "click");
  EXPECT_FALSE(::IsWindowVisible(hwnd_));
}

// Each action shows its balloon on the icon the tray holds.
TEST_F(MainWindowTest, AnActionShowsItsBalloon) {
  plat::testing::RecordBalloons(true);
  Open();
  frame_->ProcessThread(QUIT, 0, 0);
  const auto balloons = plat::testing::RecordedBalloons();
  plat::testing::RecordBalloons(false);
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].first, "");
  EXPECT_EQ(balloons[0].second, "QUIT");
}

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

// "Réduire" takes the event window aside with the studio, and it comes back when the studio is shown again: it
// never stays alone on the desktop. A window closed meanwhile stays closed, and one hidden stays hidden.
TEST_F(MainWindowTest, TheEventWindowIsMinimisedAndRestoredWithTheStudio) {
  Open();
  CEventFrameWnd* event = CEventFrameWnd::Open(hwnd_);
  ASSERT_NE(event, nullptr);
  const HWND shown = event->GetHWND();
  const HWND hidden = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 50, 50, hwnd_, nullptr, nullptr, nullptr);
  plat::testing::PumpPending();
  ASSERT_TRUE(::IsWindowVisible(shown));
  NotifyFrom("minbtn", "click");
  plat::testing::PumpPending();
  ASSERT_TRUE(::IsIconic(hwnd_));
  EXPECT_FALSE(::IsWindowVisible(shown));
  plat::testing::InjectHostRestored(hwnd_);
  plat::testing::PumpPending();
  EXPECT_FALSE(::IsIconic(hwnd_));
  EXPECT_TRUE(::IsWindowVisible(hwnd_));
  EXPECT_TRUE(::IsWindowVisible(shown));
  EXPECT_FALSE(::IsWindowVisible(hidden));
  // Closed while the studio is aside: nothing comes back.
  NotifyFrom("minbtn", "click");
  plat::testing::PumpPending();
  event->PaintManager().SendNotify(event->PaintManager().FindControl("closebtn"), "click");
  plat::testing::PumpPending();
  EXPECT_FALSE(::IsWindow(shown));
  plat::testing::InjectHostRestored(hwnd_);
  plat::testing::PumpPending();
  EXPECT_TRUE(::IsWindowVisible(hwnd_));
  EXPECT_FALSE(::IsWindowVisible(hidden));
  ::DestroyWindow(hidden);
}

// The login reply the user record keeps fills the home page's profile; an accepted account opens "home".
class ProfileTest : public MainWindowTest, public ::testing::WithParamInterface<int> {
 protected:
  void TearDown() override {
    MainWindowTest::TearDown();
    UserRecord().m_pXmlLogin->Unload();
  }
};

TEST_P(ProfileTest, TheLoginReplyFillsTheProfile) {
  const struct {
    const char* etat;
    bool home;
    const char* state;
  } cases[] = {
      {"1", true, "{p}{c #2F6F95}Etat :{/c} synchronis\xE9{y 10}{n}{/p}"},
      {"0", false, "{p}{c #2F6F95}Etat :{/c} non connect\xE9{y 10}{n}{/p}"},
  };
  const auto& c = cases[GetParam()];
  const std::string reply = std::string("<?xml version=\"1.0\"?><user><etat>") + c.etat +
                            "</etat><nom>Durand</nom><prenom>Marie</prenom><ville>Lyon</ville>"
                            "<url>http://marie.example</url></user>";
  ASSERT_NE(UserRecord().m_pXmlLogin->LoadFromStream(reinterpret_cast<const unsigned char*>(reply.data()),
                                                     static_cast<unsigned long>(reply.size())),
            0);
  Open();
  EXPECT_EQ(Control("u_etat")->GetText(), c.state);
  EXPECT_EQ(Control("home")->IsEnabled(), c.home);
  EXPECT_EQ(Control("h_nom")->GetText(), "{p}{c #2F6F95}Nom :{/c} Durand{y 20}{n}{/p}");
  EXPECT_EQ(Control("h_ville")->GetText(), "{p}{c #2F6F95}Ville :{/c} Lyon{y 20}{n}{/p}");
  EXPECT_EQ(Control("u_identite")->GetText(), "{p}{c #2F6F95} Durand Marie {/c}{y 10}{n}{/p}");
  EXPECT_EQ(Control("h_site")->GetText(),
            "{p}{c #2F6F95}Site :{/c} <a http://marie.example>http://marie.example</a>{y 20}{n}{/p}");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileTest, ::testing::Values(0, 1));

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

// The sound lists as ALSA describes its devices here: "default" goes to the PulseAudio server, whose own entry
// is that device again, and a description holds a line break. One row a device, each on one line (the name cut to
// the 31 characters of a Windows device name).
TEST_F(MainWindowTest, SoundListsShowEachDeviceOnceOnOneLine) {
  // ALSA reads ~/.asoundrc after the system's files; a top file of our own makes it read them all again.
  testsupport::TempDir dir("alsa");
  dir.Write(".asoundrc",
            "pcm.!default { type pulse hint { show on description \"Playback/recording through the PulseAudio sound "
            "server\" } }\n"
            "pcm.!pulse { type pulse hint { show on description \"PulseAudio Sound Server\" } }\n"
            "pcm.!pipewire { type pipewire hint { show on description \"PipeWire\nSound Server\" } }\n");
  const std::string top = dir.Write("alsa.conf", "</usr/share/alsa/alsa.conf>\n");
  struct Alsa {
    Alsa(const std::string& home, const std::string& top) : home_(std::getenv("HOME") ? std::getenv("HOME") : "") {
      setenv("HOME", home.c_str(), 1);
      setenv("ALSA_CONFIG_PATH", top.c_str(), 1);
      plat::wave::testing::UseBackend("alsa");
    }
    ~Alsa() {
      plat::wave::testing::UseBackend("null");
      unsetenv("ALSA_CONFIG_PATH");
      setenv("HOME", home_.c_str(), 1);
    }
    const std::string home_;
  } alsa(dir.path(), top);
  Open();
  const auto rows = [&](const char* name) {
    std::vector<std::string> texts;
    auto* combo = frame_->FindAs<CComboUI>(name);
    for (int i = 0; combo && i < combo->GetCount(); ++i) texts.push_back(combo->GetItemAt(i)->GetText().GetData());
    return texts;
  };
  for (const char* name : {"device_a", "device_a_o"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> texts = rows(name);
    const auto count = [&](const std::string& text) { return std::count(texts.begin(), texts.end(), text); };
    EXPECT_EQ(count("Playback/recording through the "), 1);
    EXPECT_EQ(count("PulseAudio Sound Server"), 0);
    EXPECT_EQ(count("PipeWire Sound Server"), 1);
    for (const std::string& text : texts) EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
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

// The run of bright pixels of a published picture through (x, y), across (dx = 1) or down (dy = 1).
int BrightRun(const std::vector<unsigned char>& section, int x, int y, int dx, int dy) {
  auto bright = [&](int px, int py) {
    const uint32_t c = testsupport::PrivateSections::PicturePixel(section, px, py);
    return c != 0xFFFFFFFFu && ((c >> 16) & 0xFF) > 128;
  };
  if (!bright(x, y)) return 0;
  int run = 1;
  for (int i = 1; bright(x - i * dx, y - i * dy); ++i) run++;
  for (int i = 1; bright(x + i * dx, y + i * dy); ++i) run++;
  return run;
}

// Every output size the settings offer is published at that size, and the picture keeps its proportions on the
// way: a white square of a 16:9 and of a 4:3 picture stays square (within 2 %, or a pixel for the smallest), and
// a picture of the output's shape fills it.
TEST_F(MainWindowTest, EveryOfferedOutputSizeIsPublishedWithItsProportions) {
  testsupport::TempDir dir("shapes");
  Open();
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  preview->AddMediaLogo();  // the logo off: only the square is bright
  auto* sizes = frame_->FindAs<CComboUI>("device_v_o");
  ASSERT_NE(sizes, nullptr);
  for (const int sourceWidth : {640, 480}) {
    testsupport::Rgba picture(sourceWidth, 360, 0x000000FF);
    for (int y = 0; y < 360; ++y)
      for (int x = (sourceWidth - 360) / 2; x < (sourceWidth + 360) / 2; ++x) picture.Set(x, y, 0xFFFFFFFF);
    const std::string path = dir.File("square" + std::to_string(sourceWidth) + ".png");
    const std::vector<unsigned char> png = testsupport::PngBytes(picture);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    std::string file = path;
    ASSERT_TRUE(preview->ActivateMedia(TYPE_MEDIA_IMAGE, 0, file.data(), sourceWidth, 360));
    for (int item = 0; item < sizes->GetCount(); ++item) {
      const std::string text = sizes->GetItemAt(item)->GetText().GetData();
      int want_w = 0, want_h = 0;
      ASSERT_EQ(sscanf(text.c_str(), "%dx%d", &want_w, &want_h), 2) << text;
      NotifyFrom("device_v_o", "itemselect", item);
      for (int i = 0; i < 8; ++i) preview->TimerSaveNotify(0);
      const std::vector<unsigned char> section = testsupport::PrivateSections::Read(CPreviewUI::kSectionWebcam);
      int w = 0, h = 0;
      testsupport::PrivateSections::PictureSize(section, w, h);
      EXPECT_EQ(w, want_w) << text << " from " << sourceWidth << "x360";
      EXPECT_EQ(h, want_h) << text << " from " << sourceWidth << "x360";
      if (w != want_w || h != want_h) continue;
      const int across = BrightRun(section, w / 2, h / 2, 1, 0), down = BrightRun(section, w / 2, h / 2, 0, 1);
      ASSERT_GT(down, 0) << text;
      EXPECT_LE(std::abs(across - down), std::max(1.0, 0.02 * down))
          << text << " from " << sourceWidth << "x360: the square is " << across << "x" << down;
      // A picture of the output's own shape fills it: no bars above and below.
      if (sourceWidth * h == 360 * w) {
        EXPECT_GE(down, h - 2) << text << " from " << sourceWidth << "x360";
      }
    }
  }
}

// Each list of formats and profiles fills the combo it is given, from the window's current choice; without a
// combo, or without profiles, nothing is added.
TEST_F(MainWindowTest, EachFormatListFillsTheComboItIsGiven) {
  Open();
  const struct {
    void (*fill)(CHalvorneFrameWnd&, CComboUI*);
    int count;
    int selected;
    const char* text;
  } cases[] = {{&HalvorneTestAccess::FillResolutionCombo, 37, 12, "320x240"},
               {&HalvorneTestAccess::FillFrameRateCombo, 13, 10, "25 fps"},
               {&HalvorneTestAccess::FillRobotProfileCombo, 0, -1, nullptr}};
  for (const auto& c : cases) {
    CComboUI combo;
    c.fill(*frame_, &combo);
    c.fill(*frame_, nullptr);
    EXPECT_EQ(combo.GetCount(), c.count);
    EXPECT_EQ(combo.GetCurSel(), c.selected);
    if (c.text) {
      EXPECT_EQ(combo.GetItemAt(c.selected)->GetText(), c.text);
    }
  }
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
  EXPECT_TRUE(WorkersEnded(*frame_, false));
  ASSERT_TRUE(testsupport::PumpUntil([&] { return frame_->CurrentPreview()->GetTypeCaptureArray() == TYPE_MEDIA_IMAGE; }));
  EXPECT_EQ(HalvorneTestAccess::BusyImages(*frame_), 0);
  EXPECT_FALSE(Control("flash_process_image")->IsVisible());
  EXPECT_TRUE(trace_->Has("Entered LOAD_IMAGE"));
}

// A still image is decoded on the worker that loads it: the picture on air is the one the worker read, even once
// the file is gone before the message loop installs it; an image that does not decode (a few dozen bytes whose
// header claims 4000x4000) is refused there and the picture on air stays.
TEST_F(MainWindowTest, StillImagesAreDecodedOnTheWorkerThatLoadsThem) {
  testsupport::TempDir dir("images");
  const std::string good = dir.File("blue.png"), bad = dir.File("lying.png");
  const std::vector<unsigned char> png = testsupport::PngBytes(testsupport::Rgba(64, 48, 0x2040C0FF));
  std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  const std::vector<unsigned char> lying = testsupport::PngClaiming(4000, 4000);
  std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(lying.data()), lying.size());
  Open();
  Metadata metadata;
  metadata.valid = 1;
  metadata.width = 64;
  metadata.height = 48;
  Node* folder = HalvorneTestAccess::AddMediaItem(*frame_, 5, true, "images", "", "", metadata, nullptr, 0);
  ASSERT_NE(folder, nullptr);
  HalvorneTestAccess::AddMediaItem(*frame_, 5, false, "blue", "png", good.c_str(), metadata, folder, 0);
  metadata.width = metadata.height = 4000;  // as the header says
  HalvorneTestAccess::AddMediaItem(*frame_, 5, false, "lying", "png", bad.c_str(), metadata, folder, 1);
  CPreviewUI* preview = frame_->CurrentPreview();
  auto onAir = [&] {
    for (int i = 0; i < 8; ++i) preview->TimerSaveNotify(0);
    const std::vector<unsigned char> section = testsupport::PrivateSections::Read(CPreviewUI::kSectionWebcam);
    int w = 0, h = 0;
    testsupport::PrivateSections::PictureSize(section, w, h);
    return testsupport::PrivateSections::PicturePixel(section, w / 2, h / 2);
  };

  frame_->ProcessThread(LOAD_IMAGE, 1, 0);
  ASSERT_TRUE(WorkersEnded(*frame_, false));
  std::remove(good.c_str());  // nothing left for the message loop to read
  ASSERT_TRUE(testsupport::PumpUntil([&] { return preview->GetTypeCaptureArray() == TYPE_MEDIA_IMAGE; }));
  EXPECT_EQ(onAir(), 0x2040C0u) << std::hex << onAir();

  frame_->ProcessThread(LOAD_IMAGE, 2, 0);
  ASSERT_TRUE(WorkersEnded(*frame_));
  plat::testing::PumpPending();
  UICaptureMain* source = preview->GetCaptureVideo(TYPE_MEDIA_IMAGE);
  ASSERT_NE(source, nullptr);
  EXPECT_STREQ(source->GetFileName(), good.c_str());
  EXPECT_EQ(onAir(), 0x2040C0u) << std::hex << onAir();
  EXPECT_EQ(HalvorneTestAccess::BusyImages(*frame_), 0);
}

// The image list with folder1 {a, b} and folder2 {c}; its rows and the preview's records by name.
class MediaRowsTest : public MainWindowTest {
 protected:
  void OpenWithImages() {
    Open();
    Metadata m;
    m.valid = 1;
    m.width = 4;
    m.height = 4;
    Node* one = HalvorneTestAccess::AddMediaItem(*frame_, 5, true, "folder1", "", "", m, nullptr, 0);
    HalvorneTestAccess::AddMediaItem(*frame_, 5, false, "a", "png", "/one/a.png", m, one, 0);
    HalvorneTestAccess::AddMediaItem(*frame_, 5, false, "b", "png", "/one/b.png", m, one, 1);
    Node* two = HalvorneTestAccess::AddMediaItem(*frame_, 5, true, "folder2", "", "", m, nullptr, 2);
    HalvorneTestAccess::AddMediaItem(*frame_, 5, false, "c", "png", "/two/c.png", m, two, 2);
    list_ = frame_->FindAs<CFriendsUI>("list_file_i");
    ASSERT_NE(list_, nullptr);
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> names;
    for (int i = 0; i < list_->GetCount(); ++i)
      if (auto* node = reinterpret_cast<Node*>(list_->GetItemAt(i)->GetTag())) names.push_back(node->data().text_.GetData());
    return names;
  }
  std::vector<std::string> Records() {
    std::vector<std::string> names;
    for (const FriendListItemInfo& r : *frame_->CurrentPreview()->_GetFriendListImagePointeur())
      names.push_back(r.nick_name.GetData());
    return names;
  }
  // Presses a row's delete button; its worker, and any asked for before, have posted when this returns.
  void DeleteRow(const std::string& name) {
    CControlUI* row = nullptr;
    for (int i = 0; i < list_->GetCount() && !row; ++i) {
      auto* node = reinterpret_cast<Node*>(list_->GetItemAt(i)->GetTag());
      if (node && name == node->data().text_.GetData()) row = list_->GetItemAt(i);
    }
    ASSERT_NE(row, nullptr) << name;
    frame_->PaintManager().SendNotify(row, "itemclicksup", 0, 0, false);
    WorkersPosted();
  }
  void WorkersPosted() { ASSERT_TRUE(WorkersEnded(*frame_, false)); }
  CFriendsUI* list_ = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(MediaRowsTest, RemovingAFolderRemovesItsRecordsWithItsRows) {
  OpenWithImages();
  DeleteRow("folder1");
  plat::testing::PumpPending();
  EXPECT_EQ(Rows(), (Names{"folder2", "c"}));
  EXPECT_EQ(Records(), (Names{"folder2", "c"}));
  EXPECT_EQ(Control("recent_file_i")->GetText(), "{p}{c #2F6F95}{b}Fichier recent : (1) {/b}{/c}{y 20}{n}{/p}");
}

// The list may be emptied or rebuilt (a slot change asked for just before) between the press and the removal:
// the row is looked for again.
TEST_F(MediaRowsTest, ARemovalAfterTheListChangedTakesTheRowStillThere) {
  OpenWithImages();
  HalvorneTestAccess::RequestListAction(*frame_, SUP_ALL_ITEM_LIST, 5);
  HalvorneTestAccess::RequestListAction(*frame_, ADD_ALL_ITEM_LIST, 5);
  DeleteRow("a");
  plat::testing::PumpPending();
  EXPECT_EQ(Rows(), (Names{"folder1", "b", "folder2", "c"}));
  EXPECT_EQ(Records(), (Names{"folder1", "b", "folder2", "c"}));
  // Emptied and not rebuilt yet: the row is gone, nothing is removed.
  HalvorneTestAccess::RequestListAction(*frame_, SUP_ALL_ITEM_LIST, 5);
  DeleteRow("b");
  plat::testing::PumpPending();
  EXPECT_EQ(Rows(), Names{});
  EXPECT_EQ(Records(), (Names{"folder1", "b", "folder2", "c"}));
  HalvorneTestAccess::RequestListAction(*frame_, ADD_ALL_ITEM_LIST, 5);
  WorkersPosted();
  plat::testing::PumpPending();
  EXPECT_EQ(Rows(), (Names{"folder1", "b", "folder2", "c"}));
}

// A slot change empties each list and then rebuilds it, through two workers that may post in either order: the
// list ends as its records all the same, neither emptied for good nor doubled.
TEST_F(MediaRowsTest, AListIsEmptiedBeforeItIsRebuiltWhicheverWorkerPostsFirst) {
  OpenWithImages();
  const Names all = {"folder1", "a", "b", "folder2", "c"};
  HalvorneTestAccess::RequestListAction(*frame_, SUP_ALL_ITEM_LIST, 5);
  HalvorneTestAccess::RequestListAction(*frame_, ADD_ALL_ITEM_LIST, 5);
  HalvorneTestAccess::PostOfLastListAction(*frame_);  // the rebuild's post comes first
  EXPECT_EQ(Rows(), all);
  WorkersPosted();
  plat::testing::PumpPending();  // then the emptying's, and the rebuild's own again
  EXPECT_EQ(Rows(), all);
  EXPECT_EQ(Records(), all);
}

// The image list of the operator's report: folders A and B, each {bara.jpg, barb.jpg, red.png} (16:9 pictures of
// a colour of their own), A open; A's "red" on air.
class LiveImageRowsTest : public MediaRowsTest {
 protected:
  void OpenWithTwoFolders() {
    Open();
    list_ = frame_->FindAs<CFriendsUI>("list_file_i");
    ASSERT_NE(list_, nullptr);
    int index = 0;
    for (const char* folder : {"A", "B"}) {
      Metadata m;
      m.valid = 1;
      m.width = 32;
      m.height = 18;
      Node* node = HalvorneTestAccess::AddMediaItem(*frame_, 5, true, folder, "", "", m, nullptr, index++);
      ASSERT_NE(node, nullptr);
      folders_[folder] = node;
      uint32_t colour = folder[0] == 'A' ? 0x10000000 : 0x00100000;
      for (const char* file : {"bara.jpg", "barb.jpg", "red.png"}) {
        colour += 0x30303000;
        const testsupport::Rgba picture(32, 18, colour | 0xFF);
        const std::vector<unsigned char> bytes =
            std::string(file).ends_with(".png") ? testsupport::PngBytes(picture) : testsupport::JpegBytes(picture);
        const std::string path = dir_.File(std::string(folder) + "-" + file);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        m.size = static_cast<int>(bytes.size());
        const std::string name(file, std::strchr(file, '.'));
        HalvorneTestAccess::AddMediaItem(*frame_, 5, false, name.c_str(), std::strchr(file, '.') + 1, path.c_str(), m,
                                         node, index++);
      }
    }
    // The images' page shown, the folder opened: the rows the operator sees.
    NotifyFrom("option_3", "selectchanged");
    list_->SetChildVisible(folders_["A"], true);
    plat::testing::PumpPending();
  }
  std::string PathOf(const char* folder, const char* file) const {
    return dir_.File(std::string(folder) + "-" + file);
  }
  // The row of a file under a folder, or the folder's own row when file is null; -1 when it is not listed.
  int RowOf(const char* folder, const char* file) {
    bool inFolder = false;
    for (int i = 0; i < list_->GetCount(); ++i) {
      const NodeData& data = reinterpret_cast<Node*>(list_->GetItemAt(i)->GetTag())->data();
      if (data.folder_) inFolder = data.text_ == folder;
      if (inFolder && (file ? !data.folder_ && data.text_ == file : data.folder_)) return i;
    }
    return -1;
  }
  // Selects a row as the operator's click does; the load it starts has put its file on air when this returns.
  void PutOnAir(const char* folder, const char* file) {
    ASSERT_TRUE(list_->SelectItem(RowOf(folder, std::string(file, std::strchr(file, '.')).c_str())));
    ASSERT_TRUE(WorkersEnded(*frame_));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return LiveFile() == PathOf(folder, file); })) << LiveFile();
  }
  std::string LiveFile() {
    UICaptureMain* image = frame_->CurrentPreview()->GetCaptureVideo(TYPE_MEDIA_IMAGE);
    return image && image->GetFileName() ? image->GetFileName() : "";
  }
  testsupport::TempDir dir_{"rows"};
  std::map<std::string, Node*> folders_;
};

// A removal starts no action: the list's repair of its selection puts nothing on air.
TEST_F(LiveImageRowsTest, DeletingARowPutsNoOtherFileOnAir) {
  const struct {
    const char* folder;
    const char* file;  // null: the folder's row
  } cases[] = {{"A", "red"}, {"A", nullptr}, {"B", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + "/" + (c.file ? c.file : ""));
    OpenWithTwoFolders();
    PutOnAir("A", "red.png");
    const int loads = trace_->Count("Entered LOAD_IMAGE");
    CControlUI* row = list_->GetItemAt(RowOf(c.folder, c.file));
    ASSERT_NE(row, nullptr);
    frame_->PaintManager().SendNotify(row, "itemclicksup", 0, 0, false);
    ASSERT_TRUE(WorkersEnded(*frame_));
    plat::testing::PumpPending();
    ASSERT_TRUE(WorkersEnded(*frame_));
    plat::testing::PumpPending();
    EXPECT_EQ(RowOf(c.folder, c.file), -1);
    EXPECT_EQ(trace_->Count("Entered LOAD_IMAGE"), loads);
    EXPECT_EQ(LiveFile(), PathOf("A", "red.png"));
    Quit();
    delete frame_;
    frame_ = nullptr;
    hwnd_ = nullptr;
    quit_ = false;
  }
}

// A load carries the file it was started for: a folder removed while it waits does not change what it shows.
TEST_F(LiveImageRowsTest, ALoadWaitingWhileAnEarlierFolderGoesShowsItsOwnFile) {
  OpenWithTwoFolders();
  PutOnAir("A", "barb.jpg");
  {
    std::unique_lock<std::mutex> held(HalvorneTestAccess::MediaLock(*frame_));
    list_->SetChildVisible(folders_["B"], true);
    ASSERT_TRUE(list_->SelectItem(RowOf("B", "red")));
    frame_->PaintManager().SendNotify(list_->GetItemAt(RowOf("A", nullptr)), "itemclicksup", 0, 0, false);
    // The removal's worker posts; the load's waits for the lock.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return frame_->Pool()->LiveCount() == 1 && RowOf("B", "red") == 3; }));
  }
  ASSERT_TRUE(WorkersEnded(*frame_));
  EXPECT_TRUE(testsupport::PumpUntil([&] { return LiveFile() == PathOf("B", "red.png"); })) << LiveFile();
}

// Opening a diagram file replaces the diagram only when the file loads; otherwise the editor keeps what it held.
// A good diagram padded far past any real one and a folder named like a diagram are refused too, unread.
TEST_F(MainWindowTest, ADiagramFileThatFailsToOpenKeepsTheDiagram) {
  testsupport::TempDir dir("diagrams");
  const std::string good =
      "<?xml version=\"1.0\"?>\n<MainEditor Zoom=\"1.000\" >\n</MainEditor>\n<Objects>\n"
      "<CEntityBox_7 Type=\"3\" Identifiant=\"7\" Rectangle=\"10,10,60,40\" >\n</CEntityBox_7>\n"
      "<CEntityIO_8 Type=\"4\" Identifiant=\"8\" Rectangle=\"80,10,130,40\" >\n</CEntityIO_8>\n"
      "</Objects>\n";
  dir.Write("bad.aut", "not a diagram");
  dir.Write("good.aut", good);
  ASSERT_EQ(truncate(dir.Write("huge.aut", good).c_str(), off_t(CXMLFile::kMaxFileBytes) + 1), 0);
  dir.MakeDir("folder.aut");
  std::string answer;
  plat::SetDialogProgram([&answer](const std::vector<std::string>&) { return plat::DialogAnswer{0, answer}; });
  plat::testing::RecordMessageBoxes(IDOK);
  Open();
  auto* editor = frame_->FindAs<CDiagramEditorUI>("uiDiagramEditor");
  ASSERT_NE(editor, nullptr);
  editor->GetModel().Add(new CEntityBox);
  editor->SetFileName("held.aut");
  const struct {
    const char* file;
    int entities;
    const char* name;
    size_t boxes;
  } cases[] = {{"bad.aut", 1, "held.aut", 1},
               {"huge.aut", 1, "held.aut", 2},
               {"folder.aut", 1, "held.aut", 3},
               {"good.aut", 2, "good.aut", 3}};
  for (const auto& c : cases) {
    answer = dir.File(c.file) + "\n";
    frame_->ProcessThread(FIND_FILE_AUTOMATE, 0, 1);
    EXPECT_TRUE(WorkersEnded(*frame_, false));
    plat::testing::PumpPending();
    EXPECT_EQ(editor->GetModel().GetSize(), c.entities) << c.file;
    EXPECT_EQ(editor->GetFileName(), c.name) << c.file;
    EXPECT_EQ(plat::testing::RecordedMessageBoxes().size(), c.boxes) << c.file;
  }
  // Each error box is the main window's: it keeps the studio from clicks while it waits.
  for (const auto& box : plat::testing::RecordedMessageBoxes()) EXPECT_EQ(box.owner, frame_->GetHWND()) << box.text;
  plat::testing::StopRecordingMessageBoxes();
  plat::SetDialogProgram(nullptr);
}

namespace {

// A disk that holds each write of a diagram file until the test lets it go, and tells which thread wrote. Bounded:
// a write held on the window's thread, which the test pumps, would otherwise never be let go.
std::atomic<bool> g_diskReleased{false};
std::atomic<DWORD> g_diskWriter{0};
ssize_t HeldDiskWrite(int fd, const void* data, size_t size) {
  g_diskWriter.store(GetCurrentThreadId());
  for (int i = 0; i < 1000 && !g_diskReleased.load(); ++i) usleep(10000);
  return write(fd, data, size);
}

}  // namespace

// "Enregistrer sous" then "Enregistrer" while the disk is slow: the window's thread, which publishes the live
// picture, goes on while the file is written (on the action's worker), and the file holds the diagram.
TEST_F(MainWindowTest, ASlowDiskNeverHoldsTheWindowWhileADiagramIsSaved) {
  testsupport::TempDir dir("slow-disk");
  const std::string file = dir.File(plat::Cp1252ToUtf8("scène-été.aut"));
  plat::SetDialogProgram([&file](const std::vector<std::string>&) { return plat::DialogAnswer{0, file + "\n"}; });
  plat::testing::RecordMessageBoxes(IDOK);
  Open();
  const DWORD window = GetCurrentThreadId();
  diagram::SetFileWriteForTest(HeldDiskWrite);
  for (const int action : {SAVE_AS_FILE_AUTOMATE, SAVE_FILE_AUTOMATE}) {
    SCOPED_TRACE(action);
    std::remove(file.c_str());
    g_diskReleased = false;
    g_diskWriter = 0;
    frame_->ProcessThread(action, 0, 1);
    // Bounded to tell a save that never comes from a slow one.
    for (int i = 0; i < 2000 && g_diskWriter.load() == 0; ++i) {
      plat::testing::PumpPending();
      usleep(5000);
    }
    EXPECT_NE(g_diskWriter.load(), 0u);
    EXPECT_NE(g_diskWriter.load(), window);
    // The window answers while the write is held.
    bool answered = false;
    frame_->PostToUi([&answered](CHalvorneFrameWnd&) { answered = true; });
    for (int i = 0; i < 2000 && !answered; ++i) {
      plat::testing::PumpPending();
      usleep(5000);
    }
    EXPECT_TRUE(answered);
    g_diskReleased = true;
    ASSERT_TRUE(WorkersEnded(*frame_));
    plat::testing::PumpPending();
    EXPECT_NE(testsupport::ReadFile(file).find("<MainEditor"), std::string::npos);
  }
  diagram::SetFileWriteForTest(nullptr);
  EXPECT_TRUE(plat::testing::RecordedMessageBoxes().empty());
  plat::testing::StopRecordingMessageBoxes();
  plat::SetDialogProgram(nullptr);
}

// "Enregistrer sous" onto a symbolic link writes the file the link names and keeps the link; nothing else of either
// folder changes.
TEST_F(MainWindowTest, SavingAsThroughALinkReplacesTheFileItNames) {
  testsupport::TempDir dir("links");
  testsupport::TempDir other("elsewhere");
  const std::string old = "old bytes";
  dir.Write("plain.aut", old, 0640);
  dir.Write("target.aut", old, 0640);
  other.Write("far.aut", old, 0640);
  symlink("target.aut", dir.File("link.aut").c_str());
  symlink("link.aut", dir.File("second.aut").c_str());
  symlink("missing.aut", dir.File("dangling.aut").c_str());
  symlink(other.File("far.aut").c_str(), dir.File("away.aut").c_str());
  symlink("loop.aut", dir.File("loop.aut").c_str());
  auto listing = [](const testsupport::TempDir& d) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(d.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  auto linkText = [](const std::string& path) {
    char text[4096] = {};
    return readlink(path.c_str(), text, sizeof text - 1) > 0 ? std::string(text) : std::string();
  };
  const struct {
    const char* chosen;
    const char* link;    // what the chosen name must still point at ("" for a plain file)
    std::string written;  // the file that takes the diagram ("" when the save fails)
  } cases[] = {
      {"plain.aut", "", dir.File("plain.aut")},
      {"link.aut", "target.aut", dir.File("target.aut")},
      {"second.aut", "link.aut", dir.File("target.aut")},
      {"dangling.aut", "missing.aut", dir.File("missing.aut")},
      {"away.aut", "", other.File("far.aut")},
      {"loop.aut", "loop.aut", ""},
  };
  std::string answer;
  plat::SetDialogProgram([&answer](const std::vector<std::string>&) { return plat::DialogAnswer{0, answer}; });
  plat::testing::RecordMessageBoxes(IDOK);
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    dir.Write("target.aut", old, 0640);
    std::remove(dir.File("missing.aut").c_str());
    const std::vector<std::string> before = listing(dir), beforeOther = listing(other);
    answer = dir.File(c.chosen) + "\n";
    const size_t boxes = plat::testing::RecordedMessageBoxes().size();
    frame_->ProcessThread(SAVE_AS_FILE_AUTOMATE, 0, 1);
    // The dialog's worker hands the name to the UI thread, which hands the file's writing to another worker.
    ASSERT_TRUE(WorkersEnded(*frame_, false));
    plat::testing::PumpPending();
    ASSERT_TRUE(WorkersEnded(*frame_, false));
    plat::testing::PumpPending();
    if (std::string(c.chosen) == "away.aut") {
      EXPECT_EQ(linkText(dir.File(c.chosen)), other.File("far.aut"));
    } else {
      EXPECT_EQ(linkText(dir.File(c.chosen)), c.link);
    }
    if (c.written.empty()) {
      EXPECT_EQ(plat::testing::RecordedMessageBoxes().size(), boxes + 1);
    } else {
      EXPECT_EQ(plat::testing::RecordedMessageBoxes().size(), boxes);
      EXPECT_NE(testsupport::ReadFile(c.written).find("<MainEditor"), std::string::npos);
      struct stat st {};
      EXPECT_EQ(lstat(c.written.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      // A file that was there keeps its permissions; a new one gets the usual ones.
      EXPECT_EQ(st.st_mode & 0777, std::string(c.chosen) == "dangling.aut" ? 0644u : 0640u);
    }
    std::vector<std::string> expected = before;
    if (std::string(c.chosen) == "dangling.aut") expected.push_back("missing.aut");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(dir), expected);
    EXPECT_EQ(listing(other), beforeOther);
  }
  // "Enregistrer" into the diagram's own file, now the loop, fails the same way.
  auto* editor = frame_->FindAs<CDiagramEditorUI>("uiDiagramEditor");
  ASSERT_NE(editor, nullptr);
  editor->SetDirFile(dir.path().c_str());
  editor->SetFileName("loop.aut");
  frame_->ProcessThread(SAVE_FILE_AUTOMATE, 0, 1);
  ASSERT_TRUE(WorkersEnded(*frame_, false));
  plat::testing::PumpPending();
  const auto boxes = plat::testing::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  // Each error box is the main window's: it keeps the studio from clicks while it waits.
  for (const auto& box : boxes) EXPECT_EQ(box.owner, frame_->GetHWND()) << box.text;
  plat::testing::StopRecordingMessageBoxes();
  plat::SetDialogProgram(nullptr);
}

// The help and home pages are the vendor's, on its HTTP port.
TEST_F(MainWindowTest, HelpAndHomePagesOpenOnTheVendorsPort) {
  DeploymentSettings settings;
  settings.host = "vendor.example";
  settings.httpPort = 8081;
  ApplyDeployment(settings);
  const CStdString server = UserRecord().m_sServer;
  UserRecord().m_sServer = "vendor.example";
  plat::testing::RecordShellExecute(true);
  Open();
  frame_->ProcessThread(WEB_HELP, 0, 0);
  frame_->ProcessThread(WEB_SITE, 0, 0);
  EXPECT_TRUE(WorkersEnded(*frame_, false));
  std::vector<std::pair<std::string, std::string>> opened = plat::testing::RecordedShellExecutes();
  plat::testing::RecordShellExecute(false);
  UserRecord().m_sServer = server;
  ApplyDeployment(DeploymentSettings{});
  std::sort(opened.begin(), opened.end());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"open", "http://vendor.example:8081/pro/"}, {"open", "http://vendor.example:8081/pro/faq.php"}};
  EXPECT_EQ(opened, expected);
}

// A quit that another window posts (the update's "InstallBtn") ends the loop with the main window still there:
// the run destroys it, so the shutdown runs all the same.
TEST_F(MainWindowTest, AQuitFromAnotherWindowStillShutsDown) {
  plat::PostToThread(::GetCurrentThreadId(), [] { ::PostQuitMessage(0); });
  RunMainWindow();
  EXPECT_EQ(g_pMainFrame, nullptr);
  long previous = -1;
  for (const char* line : {"Entered CHalvorneFrameWnd::DestroyApplication", "Enter Arret du serveur HTTP",
                           "Exit fonction exit_srv ok", "Leave UIThread Sortie info CPU",
                           "Leaving CHalvorneFrameWnd::DestroyApplication", "Entered CHalvorneFrameWnd::OnFinalMessage"}) {
    const long at = LineOf(line);
    EXPECT_GT(at, previous) << line;
    previous = at;
  }
}

// Without its skin the login window cannot show anything: the start-up failure box, and the run ends.
TEST_F(MainWindowTest, ALoginWithoutItsSkinShowsTheFailureBox) {
  testsupport::TempDir empty("noskin");
  CPaintManagerUI::SetResourcePath(empty.path().c_str());
  plat::testing::RecordMessageBoxes(IDOK);
  // Ends a login loop that would otherwise wait for ever.
  plat::PostToThread(::GetCurrentThreadId(), [] { ::PostQuitMessage(0); });
  UserRecord().m_bLogged = false;
  EXPECT_EQ(RunLogin(), LoginEnd::Failed);
  const auto boxes = plat::testing::RecordedMessageBoxes();
  plat::testing::StopRecordingMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "L'application Tessaly n'a pas pu d\xE9marrer. \nVeuillez r\xE9installer correctement l'application. ");
  EXPECT_EQ(boxes[0].caption, "Information");
  EXPECT_EQ(boxes[0].owner, nullptr);
}

// What stood on the screen while the start-up failure box was up.
struct AtTheBox {
  int boxes = 0;
  std::string text;
  bool mainWindow = false;
  size_t trayIcons = 0;
  bool quitPending = false;  // a box's own loop would end on it at once
};
AtTheBox g_atTheBox;

int LookAroundTheBox(HWND, const char* text, const char*, UINT) {
  ++g_atTheBox.boxes;
  g_atTheBox.text = text;
  g_atTheBox.mainWindow = ::FindWindowA("UIMainFrame", nullptr) != nullptr;
  g_atTheBox.trayIcons = plat::testing::TrayIcons().size();
  MSG quit;
  g_atTheBox.quitPending = ::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
  return IDOK;
}

// Nor can the main window: the same box instead of a black, empty window, and the run is told it failed. The
// window, made shown, and the tray icon its start put up are gone before the box comes.
TEST_F(MainWindowTest, AMainWindowWithoutItsSkinShowsTheFailureBox) {
  testsupport::TempDir empty("noskin");
  CPaintManagerUI::SetResourcePath(empty.path().c_str());
  plat::RemoveAllResources();
  RegisterShellResources();  // the program's icon, which the tray takes at start
  g_atTheBox = AtTheBox{};
  plat::testing::SetMessageBoxHook(&LookAroundTheBox);
  EXPECT_FALSE(RunMainWindow());
  plat::testing::SetMessageBoxHook(nullptr);
  ASSERT_EQ(g_atTheBox.boxes, 1);
  EXPECT_EQ(g_atTheBox.text,
            "L'application Tessaly n'a pas pu d\xE9marrer. \nVeuillez r\xE9installer correctement l'application. ");
  EXPECT_FALSE(g_atTheBox.mainWindow);
  EXPECT_EQ(g_atTheBox.trayIcons, 0u);
  EXPECT_FALSE(g_atTheBox.quitPending);
  EXPECT_EQ(g_pMainFrame, nullptr);
  EXPECT_EQ(::FindWindowA("UIMainFrame", nullptr), nullptr);
  EXPECT_GE(LineOf("skin.xml : fenetre principale impossible"), 0);
}

// report/ holds the trace and the crash reports: it is the user's alone, also when an earlier run made it readable
// by others.
TEST(RunFolders, MadeWhenMissingAndKeptWhenThere) {
  testsupport::TempDir dir("run");
  for (const bool earlier : {false, true}) {
    const std::string base = dir.MakeDir(earlier ? "earlier" : "fresh") + "/";
    if (earlier) {
      ASSERT_EQ(mkdir((base + "report").c_str(), 0755), 0);
      ASSERT_EQ(chmod((base + "report").c_str(), 0755), 0);
    }
    EXPECT_TRUE(MakeRunFolders(base));
    EXPECT_TRUE(MakeRunFolders(base));
    struct stat st;
    for (const char* name : {"report", "snapshot", "autom"}) {
      ASSERT_EQ(stat((base + name).c_str(), &st), 0) << name;
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      if (std::string(name) == "report") {
        EXPECT_EQ(st.st_mode & 0777, 0700u) << base;
      }
    }
  }
  EXPECT_FALSE(MakeRunFolders(dir.path() + "/missing/parent/"));
}

TEST(RunLimits, SoftDescriptorLimitRaisedToTheHardOne) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  if (saved.rlim_max <= 64) GTEST_SKIP() << "the hard limit leaves nothing to raise";
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  RaiseDescriptorLimit();
  rlimit now{};
  getrlimit(RLIMIT_NOFILE, &now);
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(now.rlim_cur, saved.rlim_max);
  EXPECT_EQ(now.rlim_max, saved.rlim_max);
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
