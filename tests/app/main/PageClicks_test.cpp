// The pages' buttons on the main window: snapshots, the overlay's transparency, the screen area, the colour
// swatches, the slideshow, the diagram toolbar and the busy animations.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/main/ClickSteps.h"
#include "appcontrols/lists/DiagramListUI.h"
#include "appcontrols/lists/FriendsUI.h"
#include "media/audio/AudioVideo.h"
#include "media/audio/support/AudioTestSupport.h"
#include "media/preview/PreviewGeometry.h"
#include "media/preview/PreviewUI.h"
#include "media/sources/UIFileVideo.h"
#include "plat/codepage.h"
#include "plat/commdlg.h"
#include "plat/kernel.h"
#include "plat/testing.h"
#include "plat/wave_testing.h"
#include "support/EndWhileBusy.h"
#include "support/Fonts.h"
#include "support/Images.h"
#include "support/MainWindowFixture.h"
#include "support/PrivateSections.h"
#include "support/Programs.h"
#include "support/Pump.h"
#include "support/TempDir.h"
#include "ui/controls/button/UIButton.h"
#include "ui/controls/button/UIOption.h"
#include "ui/controls/combo/UICombo.h"
#include "ui/controls/containers/UITabLayout.h"
#include "ui/controls/progress/UIProgress.h"
#include "ui/controls/richedit/UIRichEdit.h"

using namespace SkyvaneLib;
using testsupport::MainWindowTest;
using testsupport::WorkersEnded;

namespace {

// What the library reads of a file of `seconds`.
Metadata Lasting(double seconds) {
  Metadata metadata;
  metadata.valid = 1;
  metadata.duration = seconds;
  return metadata;
}

// The images page of the live sources, so that its controls can be seen.
void ShowImagesPage(CHalvorneFrameWnd& frame) {
  auto* sources = frame.FindAs<CTabLayoutUI>("select_source");
  ASSERT_NE(sources, nullptr);
  sources->SelectItem(3);
}

// A snapshot that cannot be written adds no row but uses its number; the next one takes the following number.
TEST_F(MainWindowTest, FailedSnapshotAddsNoRowAndTheCounterMovesOn) {
  const std::string folder = plat::ProgramFolder() + "snapshot/";
  mkdir(folder.c_str(), 0755);
  // Numbers of this process only: other test processes share the folder.
  const int n = 1000000 + getpid() % 1000000;
  const std::string blocked = folder + std::to_string(n) + ".bmp", next = folder + std::to_string(n + 1) + ".bmp";
  std::remove(blocked.c_str());
  std::remove(next.c_str());
  ASSERT_EQ(symlink("missing/target.bmp", blocked.c_str()), 0);  // seen as free, refused when written
  Open();
  ShowImagesPage(*frame_);
  HalvorneTestAccess::SetSnapshotCounter(*frame_, n);
  NotifyFrom("snapshot", "click");
  EXPECT_EQ(HalvorneTestAccess::SnapshotCounter(*frame_), n + 1);
  auto* list = frame_->FindAs<CFriendsUI>("list_file_i");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_TRUE(list->IsVisible());
  NotifyFrom("snapshot", "click");
  EXPECT_EQ(HalvorneTestAccess::SnapshotCounter(*frame_), n + 2);
  EXPECT_EQ(access(next.c_str(), F_OK), 0);
  EXPECT_EQ(list->GetCount(), 2);  // the folder row and the file row
  const std::vector<FriendListItemInfo>& records = *frame_->CurrentPreview()->_GetFriendListImagePointeur();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[0].folder);
  EXPECT_EQ(records[1].path, next.c_str());
  EXPECT_EQ(records[1].logo, "icon_pic_bmp.png");
  std::remove(blocked.c_str());
  std::remove(next.c_str());
}

TEST_F(MainWindowTest, TransparencyAndScreenAreaButtonsShowTheirSteps) {
  Open();
  CPreviewUI* preview = frame_->CurrentPreview();
  preview->SetTransparencyText(255);
  NotifyFrom("down_t_btn", "click");
  EXPECT_EQ(Control("edit_trans_text")->GetText(), "0 %");
  EXPECT_EQ(preview->GetTransparencyText(), 255);
  NotifyFrom("up_t_btn", "click");
  EXPECT_EQ(Control("edit_trans_text")->GetText(), "5 %");
  EXPECT_EQ(preview->GetTransparencyText(), 242);
  preview->SetTransparencyBackgroundText(0);
  NotifyFrom("down_tbk_btn", "click");
  EXPECT_EQ(Control("edit_trans_bk_text")->GetText(), "95 %");
  EXPECT_EQ(preview->GetTransparencyBackgroundText(), 12);

  for (int i = 0; i < 3; ++i) NotifyFrom("down_px_btn", "click");
  EXPECT_EQ(Control("edit_pos_x")->GetText(), "0");
  NotifyFrom("down_w_btn", "click");
  const int width = std::atoi(Control("edit_width")->GetText());
  NotifyFrom("up_w_btn", "click");
  NotifyFrom("up_w_btn", "click");
  EXPECT_EQ(std::atoi(Control("edit_width")->GetText()), width + 10);  // back at the screen's width

  for (int i = 0; i < 40; ++i) NotifyFrom("up_i_btn", "click");
  EXPECT_EQ(Control("edit_delay_i")->GetText(), "30");
  EXPECT_EQ(HalvorneTestAccess::SlideshowDelay(*frame_), 30);
}

// A swatch's colour goes to its sliders as hue, saturation and lightness.
TEST_F(MainWindowTest, ColourSwatchSetsItsSliders) {
  Open();
  CControlUI* swatch = Control("bolour_1");
  ASSERT_NE(swatch, nullptr);
  swatch->SetBkColor(0xFF0000FF);  // blue, 0xAARRGGBB
  NotifyFrom("bolour_1", "click");
  EXPECT_EQ(frame_->FindAs<CProgressUI>("AdjustColorSliderR_b")->GetValue(), 240);
  EXPECT_EQ(frame_->FindAs<CProgressUI>("AdjustColorSliderG_b")->GetValue(), 100);
  EXPECT_EQ(frame_->FindAs<CProgressUI>("AdjustColorSliderB_b")->GetValue(), 50);
}

// The colour of the live picture at a point of the preview control: in the preview and in the published section.
struct OnAir {
  uint32_t shown, published;
};
OnAir ColourAt(HWND hwnd, CPreviewUI* preview, int x, int y) {
  // Enough ticks for a refresh of the date and an output tick after it.
  for (int i = 0; i < 32; ++i) preview->TimerSaveNotify(0);
  const RECT pos = preview->GetPos();
  const std::vector<unsigned char> section = testsupport::PrivateSections::Read(CPreviewUI::kSectionWebcam);
  int w = 0, h = 0;
  testsupport::PrivateSections::PictureSize(section, w, h);
  const int cw = pos.right - pos.left, ch = pos.bottom - pos.top;
  return {plat::testing::WindowPixel(hwnd, pos.left + x, pos.top + y) & 0xFFFFFF,
          testsupport::PrivateSections::PicturePixel(section, x * w / cw, y * h / ch)};
}

// The colour an operator picks for the text box, the date box or the colour bank is the colour on air, in the
// preview as in the published picture, and so are the boxes' default colour (a Windows colour, 0x00BBGGRR).
TEST_F(MainWindowTest, ChosenColoursAreTheColoursOnAir) {
  Open();
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  // A line of spaces: the box alone, no letter in it.
  preview->SetText(0, "                    ");
  preview->SetLigneText(1);
  preview->SetShowText(true);
  OnAir text = ColourAt(hwnd_, preview, 6, 6);
  EXPECT_EQ(text.shown, 0x63B9E9u) << std::hex << text.shown;
  EXPECT_EQ(text.published, 0x63B9E9u) << std::hex << text.published;
  NotifyFrom("tolour_3", "click");  // #C0392B
  text = ColourAt(hwnd_, preview, 6, 6);
  EXPECT_EQ(text.shown, 0xC0392Bu) << std::hex << text.shown;
  EXPECT_EQ(text.published, 0xC0392Bu) << std::hex << text.published;
  preview->SetShowText(false);

  preview->SetShowDate(true);
  OnAir date = ColourAt(hwnd_, preview, 3, 3);
  EXPECT_EQ(date.shown, 0x63B9E9u) << std::hex << date.shown;
  EXPECT_EQ(date.published, 0x63B9E9u) << std::hex << date.published;
  NotifyFrom("colour_3", "click");
  date = ColourAt(hwnd_, preview, 3, 3);
  EXPECT_EQ(date.shown, 0xC0392Bu) << std::hex << date.shown;
  EXPECT_EQ(date.published, 0xC0392Bu) << std::hex << date.published;
  preview->SetShowDate(false);

  // Each swatch clicked after the other: the preview follows as the sections do.
  NotifyFrom("app_bankbtn", "click");
  for (const char* swatch : {"bolour_3", "bolour_6", "bolour_7"}) {
    NotifyFrom(swatch, "click");
    const uint32_t want = Control(swatch)->GetBkColor() & 0xFFFFFF;
    const OnAir bank = ColourAt(hwnd_, preview, 200, 150);
    EXPECT_EQ(bank.shown, want) << swatch << " " << std::hex << bank.shown;
    EXPECT_EQ(bank.published, want) << swatch << " " << std::hex << bank.published;
  }
}

// A font whose Windows cell is far taller than the lines it sets (a math font's: some six ems) chosen in "Police
// ...": the text box on air is as tall as its line in that font, about an em and a bit, as with an ordinary font.
TEST_F(MainWindowTest, TheTextBoxIsAsTallAsItsLineInTheChosenFont) {
  testsupport::TempDir fonts("fonts");
  ASSERT_TRUE(testsupport::AddTallFont(fonts.path()));
  Open();
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  auto* edit = frame_->FindAs<CRichEditUI>("text_over");
  ASSERT_NE(edit, nullptr);
  edit->SetText("   Bonjour");  // spaces: the box's left edge shows no letter
  NotifyFrom("text_over", "RichChange");
  preview->SetShowText(true);
  const struct {
    const char* face;
    int points;
  } choices[] = {{"DejaVu Sans", 28}, {"DejaVu Tall", 28}, {"DejaVu Tall", 12}};
  for (const auto& choice : choices) {
    plat::SetFontChooser([&choice](CHOOSEFONTA& cf) {
      std::strcpy(cf.lpLogFont->lfFaceName, choice.face);
      cf.lpLogFont->lfHeight = -MulDiv(choice.points, 96, 72);
      return true;
    });
    NotifyFrom("select_font", "click");
    plat::SetFontChooser(nullptr);
    // The box's height down its left edge, in the preview as on air.
    ASSERT_EQ(ColourAt(hwnd_, preview, 2, 2).published, 0x63B9E9u) << choice.face;
    const RECT pos = preview->GetPos();
    const auto boxAt = [&](int y) {
      return (plat::testing::WindowPixel(hwnd_, pos.left + 2, pos.top + y) & 0xFFFFFF) == 0x63B9E9u;
    };
    int top = 2, bottom = 2;
    while (top > 0 && boxAt(top - 1)) --top;
    while (pos.top + bottom < pos.bottom && boxAt(bottom)) ++bottom;
    const int em = MulDiv(choice.points, 96, 72), padding = 8;
    EXPECT_GE(bottom - top, em) << choice.face << " " << choice.points;
    EXPECT_LE(bottom - top, em * 3 / 2 + padding) << choice.face << " " << choice.points;
  }
}

// The slideshow's buttons swap, its ticks walk the image list, and with loop off it stops on the last image.
TEST_F(MainWindowTest, SlideshowWalksTheImageListAndStopsAtTheEnd) {
  testsupport::TempDir dir("slides");
  Open();
  ShowImagesPage(*frame_);
  Metadata metadata;
  metadata.valid = 1;
  metadata.width = 8;
  metadata.height = 8;
  Node* folder = HalvorneTestAccess::AddMediaItem(*frame_, 5, true, "slides", "", "", metadata, nullptr, 0);
  ASSERT_NE(folder, nullptr);
  for (int i = 0; i < 2; ++i) {
    const std::string path = dir.File("s" + std::to_string(i) + ".png");
    const std::vector<unsigned char> png = testsupport::PngBytes(testsupport::Rgba(8, 8, 0x102030FF));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    HalvorneTestAccess::AddMediaItem(*frame_, 5, false, "s", "png", path.c_str(), metadata, folder, i);
  }
  EXPECT_EQ(Control("recent_file_i")->GetText(), "{p}{c #2F6F95}{b}Fichier recent : (2) {/b}{/c}{y 20}{n}{/p}");
  NotifyFrom("play_i_btn", "click");
  EXPECT_TRUE(HalvorneTestAccess::SlideshowRunning(*frame_));
  EXPECT_FALSE(Control("play_i_btn")->IsVisible());
  EXPECT_TRUE(Control("pause_i_btn")->IsVisible());
  EXPECT_FALSE(frame_->SetTimer());  // one slideshow at a time

  auto* list = frame_->FindAs<CFriendsUI>("list_file_i");
  frame_->OnTimerLoadImage(0);  // nothing selected: the folder is passed, its first image chosen
  EXPECT_EQ(list->GetCurSel(), 1);
  frame_->OnTimerLoadImage(0);
  EXPECT_EQ(list->GetCurSel(), 2);
  EXPECT_TRUE(HalvorneTestAccess::SlideshowRunning(*frame_));
  frame_->OnTimerLoadImage(0);  // past the end with loop off
  EXPECT_EQ(list->GetCurSel(), 2);
  EXPECT_FALSE(HalvorneTestAccess::SlideshowRunning(*frame_));
  EXPECT_TRUE(Control("play_i_btn")->IsVisible());
  EXPECT_FALSE(Control("pause_i_btn")->IsVisible());

  NotifyFrom("loop_i_btn", "click");
  EXPECT_TRUE(HalvorneTestAccess::LoopImage(*frame_));
  frame_->OnTimerLoadImage(0);  // loop on: from the first item again
  EXPECT_EQ(list->GetCurSel(), 1);
  NotifyFrom("prev_i_btn", "click");
  EXPECT_EQ(list->GetCurSel(), 0);
  // The image loads started by the selections end on their workers.
  EXPECT_TRUE(WorkersEnded(*frame_));
}

// "Afficher le texte" and "Afficher la date" are toggles: a click on one shows its overlay exactly while the option
// shows selected.
TEST_F(MainWindowTest, OverlayTogglesShowTheirOverlayWhileSelected) {
  Open();
  CPreviewUI* preview = frame_->CurrentPreview();
  const struct {
    const char* name;
    int page;  // of "select_source"
    bool (CPreviewIHM::*shown)() const;
  } toggles[] = {{"show_text_btn", 6, &CPreviewIHM::_GetShowText}, {"show_date_btn", 7, &CPreviewIHM::_GetShowDate}};
  for (const auto& t : toggles) {
    frame_->FindAs<CTabLayoutUI>("select_source")->SelectItem(t.page);
    auto* option = frame_->FindAs<COptionUI>(t.name);
    ASSERT_NE(option, nullptr) << t.name;
    for (int click = 1; click <= 3; ++click) {
      ASSERT_TRUE(option->Activate()) << t.name;
      EXPECT_EQ((preview->*t.shown)(), option->IsSelected()) << t.name << ", click " << click;
    }
  }
}

// Each format button of the date page reads as what it makes the overlay draw: its label with the day, month,
// year and time filled in is the overlay's text ("Aucune": no text). The buttons selected as the page opens are the
// overlay's first formats and size.
TEST_F(MainWindowTest, DateFormatButtonsReadAsTheTextTheyDraw) {
  Open();
  frame_->FindAs<CTabLayoutUI>("select_source")->SelectItem(7);
  CPreviewUI* preview = frame_->CurrentPreview();
  struct tm when {};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 15;
  when.tm_hour = 3;
  when.tm_min = 51;
  when.tm_sec = 45;
  const auto drawn = [&] {
    char text[100];
    FormatDateTimeText(when, preview->_GetTypeDate(), preview->_GetTypeTime(), text, sizeof text);
    return std::string(text);
  };
  using Fields = std::vector<std::pair<std::string, std::string>>;
  const Fields dateFields = {{"AAAA", "2026"}, {"AA", "26"}, {"MM", "12"}, {"JJ", "15"}};
  const Fields timeFields = {{"HH", "03"}, {"MM", "51"}, {"SS", "45"}, {"AM/PM", "AM"}};
  const auto filled = [](std::string label, const Fields& fields) {
    if (label == "Aucune") return std::string();
    for (const auto& [field, value] : fields)
      for (size_t at; (at = label.find(field)) != std::string::npos;) label.replace(at, field.size(), value);
    return label;
  };
  const auto option = [&](const std::string& name) { return frame_->FindAs<COptionUI>(name.c_str()); };
  for (int n = 1; n <= 3; ++n) {
    ASSERT_NE(option("s_" + std::to_string(n)), nullptr);
    if (option("s_" + std::to_string(n))->IsSelected()) {
      EXPECT_EQ(n - 1, preview->_GetTypeDateTimeSize());
    }
  }
  const struct {
    const char* prefix;
    int count;
    const char* none;  // the other part's "Aucune"
    const Fields& fields;
  } rows[] = {{"d_", 5, "t_1", dateFields}, {"t_", 3, "d_1", timeFields}};
  for (const auto& row : rows) {
    ASSERT_TRUE(option(row.none)->Activate());
    for (const bool click : {false, true}) {
      for (int n = 1; n <= row.count; ++n) {
        const std::string name = row.prefix + std::to_string(n);
        ASSERT_NE(option(name), nullptr) << name;
        if (click) {
          ASSERT_TRUE(option(name)->Activate()) << name;
        } else if (!option(name)->IsSelected()) {
          continue;
        }
        EXPECT_EQ(filled(option(name)->GetText().GetData(), row.fields), drawn())
            << name << (click ? "" : " as the page opens");
      }
    }
  }
}

TEST_F(MainWindowTest, ToolbarRefillKeepsThirtyFourRowsAndBusyAnimationsCount) {
  Open();
  HalvorneTestAccess::FillDiagramToolbar(*frame_);
  HalvorneTestAccess::FillDiagramToolbar(*frame_);
  auto* toolbar = frame_->FindAs<CDiagramListUI>("list_btn_diagram");
  ASSERT_NE(toolbar, nullptr);
  EXPECT_EQ(toolbar->GetCount(), 34);
  EXPECT_EQ(HalvorneTestAccess::DiagramTools(*frame_), 34u);
  // Every command's icon is a picture of the skin.
  for (size_t i = 0; i < 34; ++i) {
    const FriendListItemInfo& tool = HalvorneTestAccess::DiagramTool(*frame_, i);
    if (tool.folder) continue;
    const std::string path = std::string(TESSALY_SKIN_DIR) + tool.logo.GetData();
    EXPECT_EQ(access(path.c_str(), R_OK), 0) << path;
  }

  ShowImagesPage(*frame_);
  CControlUI* busy = Control("flash_process_image");
  HalvorneTestAccess::ShowFlashProcess(*frame_, 5, true);
  HalvorneTestAccess::ShowFlashProcess(*frame_, 5, true);
  HalvorneTestAccess::ShowFlashProcess(*frame_, 5, false);
  EXPECT_TRUE(busy->IsVisible());  // one load still runs
  HalvorneTestAccess::ShowFlashProcess(*frame_, 5, false);
  EXPECT_FALSE(busy->IsVisible());
  HalvorneTestAccess::ShowFlashProcess(*frame_, 5, false);  // an extra end does not go below zero
  HalvorneTestAccess::ShowFlashProcess(*frame_, 5, true);
  EXPECT_TRUE(busy->IsVisible());
  EXPECT_EQ(HalvorneTestAccess::BusyImages(*frame_), 1);
  HalvorneTestAccess::ShowFlashProcess(*frame_, 3, true);
  EXPECT_TRUE(trace_->Has("Cas impossible"));
}

// Play starts the load of the selected file and its position timer; stop shows the file's start and closes it.
TEST_F(MainWindowTest, AudioPlayAndStopButtonsStartTheActionsAndTheTimer) {
  Open();
  Metadata metadata = Lasting(75.6);
  metadata.bit_rate = 128;
  Node* folder = HalvorneTestAccess::AddMediaItem(*frame_, 11, true, "sons", "", "", metadata, nullptr, 0);
  ASSERT_NE(folder, nullptr);
  HalvorneTestAccess::AddMediaItem(*frame_, 11, false, "missing", "wav", "/nonexistent/missing.wav", metadata, folder, 0);
  auto* list = frame_->FindAs<CFriendsUI>("list_file_a");
  NotifyFrom("play_a_btn", "click");  // nothing selected: the folder, so nothing starts
  EXPECT_FALSE(HalvorneTestAccess::AudioTimerRunning(*frame_));
  list->SelectItem(1);
  NotifyFrom("play_a_btn", "click");
  EXPECT_TRUE(HalvorneTestAccess::AudioTimerRunning(*frame_));
  EXPECT_FALSE(frame_->SetTimerDurationAudio());  // one at a time
  NotifyFrom("stop_a_btn", "click");
  EXPECT_FALSE(HalvorneTestAccess::AudioTimerRunning(*frame_));
  EXPECT_EQ(Control("duration_a")->GetText(), "{p}{c #2F6F95}{b}/00:01:15{/b}{/c}{y 20}{n}{/p}");
  EXPECT_EQ(Control("time_a")->GetText(), "{p}{c #2F6F95}{b}00:00:00{/b}{/c}{y 20}{n}{/p}");
  auto* slider = frame_->FindAs<CProgressUI>("slide_time_a");
  EXPECT_EQ(slider->GetMaxValue(), 75);
  EXPECT_EQ(slider->GetValue(), 0);
  EXPECT_TRUE(WorkersEnded(*frame_));
  // With the timer stopped, a tick that still comes does no harm; pause on a stopped timer does nothing.
  frame_->OnTimerDurationAudio(0);
  NotifyFrom("pause_a_btn", "click");
  EXPECT_FALSE(HalvorneTestAccess::AudioTimerRunning(*frame_));
}

// A folder of the library of `kind` (6 the videos, 11 the sounds) holding one file of `seconds`, listed as
// name.ext, at `path` (the studio's Windows-1252).
void AddLibraryFile(CHalvorneFrameWnd& frame, int kind, const char* folderName, const char* name, const char* ext,
                    const std::string& path, double seconds) {
  const Metadata metadata = Lasting(seconds);
  Node* folder = HalvorneTestAccess::AddMediaItem(frame, kind, true, folderName, "", "", metadata, nullptr, 0);
  HalvorneTestAccess::AddMediaItem(frame, kind, false, name, ext, path.c_str(), metadata, folder, 0);
}

// The video library holding one clip of 2 s under its folder, on the video page, the clip's row selected. A clip
// with sound is 16:9 with a tone; `picture` (an ffmpeg source) replaces the test pattern.
void AddSelectedClip(CHalvorneFrameWnd& frame, const std::string& clip, bool sound = false,
                     const char* picture = nullptr) {
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   picture ? picture
                                   : sound ? "testsrc=size=192x108:rate=25:duration=2"
                                           : "testsrc=size=160x120:rate=25:duration=2"};
  if (sound) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-c:a", "aac"});
  args.insert(args.end(), {"-c:v", "mpeg4", plat::Cp1252ToUtf8(clip)});  // the disk's names are UTF-8
  ASSERT_EQ(testsupport::RunProgram(args), 0);
  Metadata metadata = Lasting(2);
  Node* folder = HalvorneTestAccess::AddMediaItem(frame, 6, true, "media", "", "", metadata, nullptr, 0);
  ASSERT_NE(folder, nullptr);
  HalvorneTestAccess::AddMediaItem(frame, 6, false, "clip", "avi", clip.c_str(), metadata, folder, 0);
  frame.FindAs<CTabLayoutUI>("select_source")->SelectItem(4);  // the video page
  frame.FindAs<CFriendsUI>("list_file_v")->SelectItem(1);
}

}  // namespace

CPreviewUI* testsupport::MainWindowTest::OpenWithAClip(const std::string& clip, const char* picture) {
  Open();
  AddSelectedClip(*frame_, clip, true, picture);
  return frame_->CurrentPreview();
}

namespace {

// The actions started so far ended and what they posted was handled, and so was the sound work they asked for (a
// video's sound joining its pictures once its device opened, sounds stopped).
void FinishActions(CHalvorneFrameWnd& frame) {
  EXPECT_TRUE(WorkersEnded(frame));
  plat::testing::PumpPending();
  if (CPreviewUI* preview = frame.CurrentPreview()) {
    EXPECT_TRUE(preview->WaitSoundWork(30000));
    plat::testing::PumpPending();  // what the sound thread told the window ("Son" on or off)
  }
}

// "Lecture" on the video page, what it started finished: the pass it put on air.
const UICaptureMain* PlayTheClip(CHalvorneFrameWnd& frame, CPreviewUI* preview) {
  frame.PaintManager().SendNotify(frame.PaintManager().FindControl("play_v_btn"), "click", 0, 0, false);
  FinishActions(frame);
  return preview->GetCaptureVideo(TYPE_MEDIA_VIDEO);
}

// The replay a looping clip's tick asked for is ready: a "Relecture pr" line past the `ready` there were (bounded to
// tell a stall from slowness).
void AwaitTheReplay(const testsupport::TraceCapture& trace, int ready) {
  for (int i = 0; i < 10000 && trace.Count("Relecture pr") == ready; i++) {
    plat::testing::PumpPending();
    usleep(1000);
  }
}

// The clock runs the playing clip past its end, which its pictures find (the position tick sees it next).
// With "Boucle" on, the position timer ticking meanwhile may already have had the replay put on air in its place.
void RunPastTheEnd(CPreviewUI* preview) {
  const UICaptureMain* pass = preview->GetCaptureVideo(TYPE_MEDIA_VIDEO);
  const auto over = [&] { return preview->IsVideoFileEnd() || preview->GetCaptureVideo(TYPE_MEDIA_VIDEO) != pass; };
  plat::testing::AdvanceClock(3000);
  for (int i = 0; i < 200 && !over(); i++) {
    plat::testing::AdvanceClock(10);
    plat::testing::PumpPending();
  }
  ASSERT_TRUE(over());
}

// The pictures of a looping video run past its end; the position tick sees it and loads the file again.
void ReplayAtTheEnd(CHalvorneFrameWnd& frame) {
  RunPastTheEnd(frame.CurrentPreview());
  frame.OnTimerDurationVideo(0);
}

// A clip with nothing to replay (no "Boucle", or its row gone) stops at its end: the position tick past it stops
// the clip and its timer, and the page shows "Lecture".
void ExpectStopsAtItsEnd(CHalvorneFrameWnd& frame, CPreviewUI* preview) {
  RunPastTheEnd(preview);
  frame.OnTimerDurationVideo(0);
  FinishActions(frame);
  EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STOPPED);
  EXPECT_FALSE(HalvorneTestAccess::VideoTimerRunning(frame));
  EXPECT_TRUE(frame.PaintManager().FindControl("play_v_btn")->IsVisible());
}

// "Lecture" on a file of the video library makes the file the source of the live picture (and of the image and
// sound libraries the same way: the preview is handed the file's path).
TEST_F(MainWindowTest, PlayingAVideoFileOfTheLibraryPutsItInTheLivePicture) {
  testsupport::TempDir media("media");
  Open();
  AddSelectedClip(*frame_, media.File("clip.avi"));
  NotifyFrom("play_v_btn", "click");
  FinishActions(*frame_);
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_NE(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), nullptr);
  EXPECT_TRUE(Control("pause_v_btn")->IsVisible());
  NotifyFrom("stop_v_btn", "click");
}

// A looping sound file follows its end with its start in the same stream: what the device plays is the file's
// sound again and again, sample for sample, with no silence at its loop points and no reload. "Boucle" turned off,
// the pass that plays is the last: the file ends and the position tick stops it.
TEST_F(MainWindowTest, ALoopingSoundFollowsItsEndWithItsStart) {
  namespace wave = plat::wave::testing;
  testsupport::TempDir media("media");
  const std::string jingle = media.File(plat::Cp1252ToUtf8("Noël – fin.wav")), raw = media.File("jingle.raw");
  ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=44100:duration=0.3", "-ac", "2", jingle}),
            0);
  ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", jingle, "-f", "s16le",
                                     "-c:a", "pcm_s16le", raw}),
            0);
  const std::string reference = testsupport::ReadFile(raw);
  ASSERT_GT(reference.size(), 40000u);
  Open();
  AddLibraryFile(*frame_, 11, "sons", "Noël – fin", "wav", plat::Utf8ToCp1252(jingle), 0.3);
  frame_->FindAs<CTabLayoutUI>("select_source")->SelectItem(9);  // the "Sons" page
  frame_->FindAs<CFriendsUI>("list_file_a")->SelectItem(1);
  wave::SetNullSpeed(8.0);
  wave::RecordPlayback(true);
  wave::TakePlayback();
  NotifyFrom("loop_a_btn", "click");
  NotifyFrom("play_a_btn", "click");
  FinishActions(*frame_);
  CPreviewUI* preview = frame_->CurrentPreview();
  // Three passes played (bounded to tell a stall from slowness); the clock stands still, so no tick comes.
  std::string played;
  for (int i = 0; i < 10000 && played.size() < 3 * reference.size() + 65536; i++) {
    const std::vector<uint8_t> more = wave::TakePlayback();
    played.append(more.begin(), more.end());
    usleep(1000);
  }
  const size_t start = played.find_first_not_of('\0');
  ASSERT_NE(start, std::string::npos);
  const size_t lead = reference.find_first_not_of('\0');
  ASSERT_GE(played.size(), start + 3 * reference.size());
  const std::string twice = reference + reference;
  EXPECT_TRUE(played.compare(start, twice.size() - lead, twice, lead, std::string::npos) == 0)
      << "the second pass does not follow the first sample for sample";
  EXPECT_FALSE(preview->IsAudioFileEnd(TYPE_MEDIA_AUDIO));
  EXPECT_EQ(trace_->Count("Entered LOAD_AUDIO"), 1);

  NotifyFrom("loop_a_btn", "click");
  for (int i = 0; i < 10000 && !preview->IsAudioFileEnd(TYPE_MEDIA_AUDIO); i++) usleep(1000);
  ASSERT_TRUE(preview->IsAudioFileEnd(TYPE_MEDIA_AUDIO));
  plat::testing::AdvanceClock(100);
  plat::testing::PumpPending();
  FinishActions(*frame_);
  EXPECT_EQ(trace_->Count("Entered LOAD_AUDIO"), 1);
  EXPECT_FALSE(HalvorneTestAccess::AudioTimerRunning(*frame_));
  EXPECT_TRUE(Control("play_a_btn")->IsVisible());
  wave::RecordPlayback(false);
  wave::SetNullSpeed(1.0);
}

// A sound file whose sound server stops answering (kill -STOP) once its end is queued: the position tick and the
// position slider leave the window's thread free, asking its device nothing there. A device call the server does
// not answer holds its caller 2 s, then leaves the device behind, which its stop then traces.
TEST_F(MainWindowTest, ASoundServerThatStopsAnsweringNeverHoldsTheSoundFilesPage) {
  namespace wave = plat::wave::testing;
  testsupport::TempDir media("media");
  const std::string jingle = media.File("jingle.wav");
  ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=44100:duration=0.3", "-ac", "2", jingle}),
            0);
  Open();
  AddLibraryFile(*frame_, 11, "sons", "jingle", "wav", jingle, 0.3);
  frame_->FindAs<CTabLayoutUI>("select_source")->SelectItem(9);  // the "Sons" page
  frame_->FindAs<CFriendsUI>("list_file_a")->SelectItem(1);
  CPreviewUI* preview = frame_->CurrentPreview();
  // The device takes the whole file with its first buffers and plays none of it: its end is queued, not heard.
  wave::SetNullSpeed(0.0);
  const struct {
    const char* what;
    std::function<void()> act;
  } rows[] = {{"the position tick", [&] { frame_->OnTimerDurationAudio(0); }},
              {"the position slider",
               [&] {
                 frame_->FindAs<CProgressUI>("slide_time_a")->SetValue(0);
                 NotifyFrom("slide_time_a", "valuechanged");
               }}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    NotifyFrom("play_a_btn", "click");
    FinishActions(*frame_);
    ASSERT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_AUDIO), WAVE_STATUS_STARTED);
    ASSERT_FALSE(preview->IsAudioFileEnd(TYPE_MEDIA_AUDIO));
    const long behind = trace_->Count("left behind");
    wave::HoldDevices(true);
    row.act();
    // Well within a device call's own wait: one made off the window's thread meanwhile is answered.
    wave::HoldDevices(false);
    NotifyFrom("stop_a_btn", "click");
    FinishActions(*frame_);
    EXPECT_EQ(trace_->Count("left behind"), behind);
  }
  wave::SetNullSpeed(1.0);
}

// A library video with sound plays its sound with its pictures, though the load runs on a worker and the pictures
// source is installed later on the message loop; so does the replay that the position tick starts at the end of a
// looping video.
TEST_F(MainWindowTest, ALibraryVideoPlaysWithItsSound) {
  namespace wave = plat::wave::testing;
  testsupport::TempDir media("media");
  Open();
  AddSelectedClip(*frame_, media.File("clip.mp4"), true);
  wave::SetNullSpeed(4.0);
  wave::RecordPlayback(true);
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  // Some sound that is not silence came out since the last take (bounded to tell a stall from slowness).
  const auto soundPlays = [] {
    for (int i = 0; i < 10000; i++) {
      const std::vector<uint8_t> played = wave::TakePlayback();
      if (std::any_of(played.begin(), played.end(), [](uint8_t b) { return b != 0; })) return true;
      usleep(1000);
    }
    return false;
  };
  const struct {
    const char* what;
    std::function<void()> start;
  } rows[] = {{"the play button",
               [&] {
                 NotifyFrom("loop_v_btn", "click");
                 NotifyFrom("play_v_btn", "click");
               }},
              {"the loop's replay at the end", [&] { ReplayAtTheEnd(*frame_); }}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    row.start();
    FinishActions(*frame_);
    ASSERT_NE(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), nullptr);
    EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO), WAVE_STATUS_STARTED);
    EXPECT_TRUE(soundPlays());
  }
  NotifyFrom("stop_v_btn", "click");
  FinishActions(*frame_);
  wave::RecordPlayback(false);
  wave::SetNullSpeed(1.0);
}

// A clip starts with its sound: its play button lets the first picture wait for the sound device to play (a sound
// server's stream may be slow to start), 500 ms at most. A device that starts 200 ms late: the first picture
// meanwhile, then the pictures from their start with the track's start, at most 40 ms of it lost. One that starts
// after the bound: the pictures go on at 500 ms, and the sound joins them where they are once the device plays.
TEST_F(MainWindowTest, AClipStartsWithItsSound) {
  namespace wave = plat::wave::testing;
  testsupport::TempDir media("media");
  const std::string clip = media.File(plat::Cp1252ToUtf8("Début – bruit.avi"));
  ASSERT_TRUE(audiotest::WriteNoiseClip(clip));
  const std::vector<uint8_t> reference = audiotest::FfmpegSound(clip);
  ASSERT_GT(reference.size(), 0u);
  Open();
  AddLibraryFile(*frame_, 6, "média", "Début – bruit", "avi", plat::Utf8ToCp1252(clip), 4);
  frame_->FindAs<CTabLayoutUI>("select_source")->SelectItem(4);  // the video page
  frame_->FindAs<CFriendsUI>("list_file_v")->SelectItem(1);
  CPreviewUI* preview = frame_->CurrentPreview();
  const size_t lag = audiotest::StereoBytes(CAudioVideoUI::kPictureLagMs);
  const struct {
    const char* what;
    uint32_t lateMs;  // on the clock, the device holding its start meanwhile
    bool pastTheBound;
  } rows[] = {{"a device 200 ms late", 200, false}, {"a device 700 ms late", 700, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    wave::RecordPlayback(true);
    wave::TakePlayback();
    wave::HoldStarts(true);
    NotifyFrom("play_v_btn", "click");
    ASSERT_TRUE(WorkersEnded(*frame_));
    plat::testing::PumpPending();
    auto* video = static_cast<UIFileVideo*>(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO));
    ASSERT_NE(video, nullptr);
    ASSERT_NE(video->sgGrabData(), nullptr);
    EXPECT_EQ(video->GetTime(), 0.0) << "not the first picture while the sound wakes";
    plat::testing::AdvanceClock(row.lateMs);
    plat::testing::PumpPending();
    ASSERT_NE(video->sgGrabData(), nullptr);
    if (row.pastTheBound) {
      // From the bound on: 200 ms in.
      EXPECT_NEAR(video->GetTime(), 0.2, 0.041);
    } else {
      EXPECT_EQ(video->GetTime(), 0.0) << "not the first picture while the sound wakes";
    }
    wave::HoldStarts(false);
    const size_t compared = 4 * 16384;
    std::vector<uint8_t> played;
    ASSERT_TRUE(audiotest::PlayedUntil(played, [&] {
      return audiotest::FirstSound(played) + compared <= played.size();
    }));
    ASSERT_TRUE(preview->WaitSoundWork(30000));
    plat::testing::PumpPending();
    ASSERT_NE(video->sgGrabData(), nullptr);
    // The pictures ran from the device's start, not from the play: short of where 200 ms would have taken them.
    if (!row.pastTheBound) EXPECT_LT(video->GetTime(), 0.2);
    // Where the sound heard first lies in the track, beyond the silence that stands for the pictures' way out.
    const auto from = played.begin() + static_cast<std::ptrdiff_t>(audiotest::FirstSound(played));
    const auto at = std::search(reference.begin(), reference.end(), from, from + compared);
    ASSERT_NE(at, reference.end()) << "what plays is not the file's sound, continuous";
    const double lostMs = static_cast<double>(at - reference.begin()) * 1000.0 / (44100 * 4);
    if (row.pastTheBound) {
      // Where the pictures are (200 ms in, as late as they reach the output).
      EXPECT_NEAR(lostMs, 200 - CAudioVideoUI::kPictureLagMs, 10);
    } else {
      EXPECT_LE(lostMs, 40) << "the clip's opening sound is lost";
      // The silence before it is the pictures' way out, not a wait of the sound.
      EXPECT_LE(audiotest::FirstSound(played), lag + audiotest::StereoBytes(5));
    }
    NotifyFrom("stop_v_btn", "click");
    FinishActions(*frame_);
  }
  wave::RecordPlayback(false);
}

// The level (the mean of its channels) of the middle of a picture: a section's, or one of `width` x `height` RGB
// pixels at `pixels`.
int MiddleLevel(const std::vector<unsigned char>& section) {
  int w = 0, h = 0;
  testsupport::PrivateSections::PictureSize(section, w, h);
  const uint32_t rgb = testsupport::PrivateSections::PicturePixel(section, w / 2, h / 2);
  return static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3;
}

// The ffmpeg program's decoding of a clip of `width` x `height`: each picture's middle level.
std::vector<int> FfmpegMiddleLevels(const std::string& path, int width, int height) {
  std::string rgb;
  const int decoded = testsupport::RunProgramOutput(
      {"ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"}, rgb);
  if (decoded != 0) return {};
  const size_t frame = static_cast<size_t>(width) * height * 3;
  const size_t middle = (static_cast<size_t>(height / 2) * width + width / 2) * 3;
  std::vector<int> levels;
  for (size_t at = 0; at + frame <= rgb.size(); at += frame) {
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data() + at + middle);
    levels.push_back((p[0] + p[1] + p[2]) / 3);
  }
  return levels;
}

// Runs the window's clock on for `ms`, 10 ms at a time with its messages handled, and adds the middle level of each
// picture published meanwhile to `levels`.
void NotePublished(CPreviewUI* preview, int ms, std::vector<int>& levels) {
  for (int t = 0; t < ms; t += 10) {
    const uint64_t before = preview->GetPublishedCount();
    plat::testing::AdvanceClock(10);
    plat::testing::PumpPending();
    if (preview->GetPublishedCount() != before)
      levels.push_back(MiddleLevel(testsupport::PrivateSections::Read(CPreviewUI::kSectionWebcam)));
  }
}

// "Lecture" after "Stop", however long after it, or on the clip while it plays: the first picture published after
// the click is the clip's first (white, as the ffmpeg program decodes it), nothing black before it, though the clip
// gives only ten pictures a second; it holds while the sound device wakes (held by the wave hooks: within the wait
// for its sound, or beyond it), then the clip runs on from it with its sound.
TEST_F(MainWindowTest, APlayAirsTheClipsFirstPictureAtOnceAndHoldsItWhileTheSoundWakes) {
  namespace wave = plat::wave::testing;
  testsupport::TempDir media("media");
  const std::string clip = media.File("Première image – blanche.avi");
  CPreviewUI* preview = OpenWithAClip(
      clip, "color=c=black:size=192x108:rate=10:duration=2,geq=lum='if(eq(N,0),235,60+4*N)':cb=128:cr=128");
  ASSERT_NE(preview, nullptr);
  const std::vector<int> reference = FfmpegMiddleLevels(plat::Cp1252ToUtf8(clip), 192, 108);
  ASSERT_GE(reference.size(), 10u);
  const int first = reference[0], tolerance = 8;
  ASSERT_GT(first, 200);
  const auto isFirst = [&](int level) { return std::abs(level - first) <= tolerance; };
  // A later picture of the clip, as ffmpeg decodes them.
  const auto isLater = [&](int level) {
    return std::any_of(reference.begin() + 1, reference.end(), [&](int r) { return std::abs(level - r) <= tolerance; });
  };
  const struct {
    const char* what;
    bool stop;  // "Stop" before "Lecture"; else "Lecture" on the clip while it plays
    int sinceStopMs;
    int deviceLateMs;  // the device takes nothing that long on the clock (0: it plays at once)
  } rows[] = {{"Lecture 0.5 s after Stop, the device 200 ms late", true, 500, 200},
              {"Lecture 3 s after Stop, the device later than the wait for it", true, 3000, 700},
              {"Lecture 0.2 s after Stop, the device at once", true, 200, 0},
              {"Lecture while the clip plays, the device 200 ms late", false, 0, 200}};
  wave::RecordPlayback(true);
  NotifyFrom("play_v_btn", "click");
  FinishActions(*frame_);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<int> before;
    NotePublished(preview, 400, before);
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(isLater(before.back())) << "the clip does not play on: " << before.back();
    if (row.stop) {
      NotifyFrom("stop_v_btn", "click");
      FinishActions(*frame_);
      NotePublished(preview, row.sinceStopMs, before);
    }
    wave::TakePlayback();
    wave::HoldStarts(row.deviceLateMs > 0);
    NotifyFrom("play_v_btn", "click");
    ASSERT_TRUE(WorkersEnded(*frame_));
    plat::testing::PumpPending();
    // While the device does not play, within the wait for it: the first picture, from the first publication on.
    std::vector<int> start;
    NotePublished(preview, std::min(std::max(row.deviceLateMs, 40), 450), start);
    ASSERT_FALSE(start.empty());
    EXPECT_TRUE(isFirst(start.front())) << "published first: " << start.front() << ", the clip's first is " << first;
    for (int level : start) EXPECT_TRUE(isFirst(level)) << "while the device wakes: " << level;
    NotePublished(preview, std::max(row.deviceLateMs - 450, 0), start);
    wave::HoldStarts(false);
    std::vector<uint8_t> played;
    ASSERT_TRUE(audiotest::PlayedUntil(played, [&] { return audiotest::FirstSound(played) < played.size(); }));
    ASSERT_TRUE(preview->WaitSoundWork(30000));
    NotePublished(preview, 400, start);
    // Then the clip's later pictures, and nothing else: neither black nor another picture.
    EXPECT_TRUE(std::any_of(start.begin(), start.end(), isLater)) << "the clip does not run on";
    for (int level : start) EXPECT_TRUE(isFirst(level) || isLater(level)) << "not the clip's: " << level;
  }
  NotifyFrom("stop_v_btn", "click");
  FinishActions(*frame_);
  wave::RecordPlayback(false);
}

// A clip of 60 pictures a second stands its first picture a sixtieth of a second: a paint of the preview between
// two published pictures (a window over it closes) right after "Lecture" must not spend it, so the first picture
// published after the click is still the clip's first (white, as the ffmpeg program decodes it).
TEST_F(MainWindowTest, APaintBetweenTwoPublishedPicturesDoesNotSpendAFastClipsFirstPicture) {
  testsupport::TempDir media("media");
  const std::string clip = media.File("Soixante images – première blanche.mp4");
  CPreviewUI* preview = OpenWithAClip(
      clip, "color=c=black:size=192x108:rate=60:duration=2,geq=lum='if(eq(N,0),235,60+N)':cb=128:cr=128");
  ASSERT_NE(preview, nullptr);
  const std::vector<int> reference = FfmpegMiddleLevels(plat::Cp1252ToUtf8(clip), 192, 108);
  ASSERT_GE(reference.size(), 60u);
  const int first = reference[0], tolerance = 8;
  ASSERT_GT(first, 200);
  NotifyFrom("play_v_btn", "click");
  FinishActions(*frame_);
  std::vector<int> before;
  NotePublished(preview, 300, before);
  NotifyFrom("stop_v_btn", "click");
  FinishActions(*frame_);
  NotePublished(preview, 500, before);
  // The click comes one tick after a published picture: the next one is three ticks away.
  for (int tries = 0; tries < 10; tries++) {
    const uint64_t published = preview->GetPublishedCount();
    plat::testing::AdvanceClock(10);
    plat::testing::PumpPending();
    if (preview->GetPublishedCount() != published) break;
  }
  plat::testing::AdvanceClock(10);
  plat::testing::PumpPending();
  const uint64_t published = preview->GetPublishedCount();
  NotifyFrom("play_v_btn", "click");
  ASSERT_TRUE(WorkersEnded(*frame_));
  plat::testing::PumpPending();
  ASSERT_TRUE(preview->WaitSoundWork(30000));
  preview->Invalidate();
  plat::testing::PumpPending();
  ASSERT_EQ(preview->GetPublishedCount(), published) << "the paint published";
  std::vector<int> start;
  NotePublished(preview, 200, start);
  ASSERT_GE(start.size(), 3u);
  EXPECT_LE(std::abs(start.front() - first), tolerance)
      << "published first: " << start.front() << ", the clip's first is " << first;
  EXPECT_GT(std::abs(start.back() - first), tolerance) << "the clip does not run on";
  NotifyFrom("stop_v_btn", "click");
  FinishActions(*frame_);
}

// "Lecture" on sound and video files of the libraries, whose names may have accents (the studio's names are
// Windows-1252, the file system's UTF-8): each plays, pictures and sound (a clip whose sound no device plays, its
// pictures). A file that does not open (damaged, or deleted since it was listed) leaves what is on air as it was and
// the page with it (a video on air plays on), says so in the trace and in a box of the studio window that names the
// file and why, and shows no time of its own; with no sound file on air, the sounds' page shows none playing.
TEST_F(MainWindowTest, LibraryFilesWithAccentedNamesPlayAndOneThatDoesNotOpenChangesNothingOnThePage) {
  namespace wave = plat::wave::testing;
  testsupport::TempDir media("media");
  const auto onDisk = [](const std::string& name) { return plat::Cp1252ToUtf8(name); };
  const auto copy = [&](const std::string& from, const std::string& to) {
    std::ifstream in(onDisk(from), std::ios::binary);
    std::ofstream out(onDisk(to), std::ios::binary);
    out << in.rdbuf();
    return bool(out);
  };
  const std::string sound = media.File("son.wav"), clip = media.File("clip.avi");
  ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=22050:duration=2", sound}),
            0);
  ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=192x108:rate=25:duration=2", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=44100:duration=2", "-c:v", "mpeg4", "-c:a", "mp2",
                                     clip}),
            0);
  const std::string unplayable = media.File("son_à_4_kHz.avi");
  ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=192x108:rate=25:duration=2", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=4000:duration=2", "-c:v", "mpeg4", "-c:a",
                                     "pcm_s16le", onDisk(unplayable)}),
            0);
  const std::string accentedSound = media.File("chanson_été.wav"), accentedClip = media.File("vidéo_été.avi");
  const std::string brokenSound = media.File("abîmé.wav"), brokenClip = media.File("abîmée.avi");
  ASSERT_TRUE(copy(sound, accentedSound));
  ASSERT_TRUE(copy(clip, accentedClip));
  for (const std::string& broken : {brokenSound, brokenClip}) std::ofstream(onDisk(broken)) << "pas un fichier";

  const std::string deletedSound = media.File("partie.mp3"), deletedClip = media.File("disparue.avi");

  constexpr const char* kTwoSeconds = "{p}{c #2F6F95}{b}/00:00:02{/b}{/c}{y 20}{n}{/p}";
  constexpr const char* kNoDuration = "{p}{c #2F6F95}{b}/00:00:00{/b}{/c}{y 20}{n}{/p}";
  constexpr const char* kDamaged = "fichier endommagé ou format non pris en charge";
  constexpr const char* kMissing = "fichier introuvable";
  const struct {
    bool video;
    std::string path;
    const char* why;       // why it does not open, or null when it does
    bool playingAfter;     // the page shows "Pause"
    const char* duration;  // the page's total time afterwards
    bool stopAfter;
    bool sound = true;
  } rows[] = {
      {false, sound, nullptr, true, kTwoSeconds, true},
      {false, brokenSound, kDamaged, false, kNoDuration, false},
      {false, deletedSound, kMissing, false, kNoDuration, false},
      {false, accentedSound, nullptr, true, kTwoSeconds, true},
      {true, clip, nullptr, true, kTwoSeconds, false},
      {true, deletedClip, kMissing, true, kTwoSeconds, false},
      {true, brokenClip, kDamaged, true, kTwoSeconds, true},
      {true, accentedClip, nullptr, true, kTwoSeconds, true},
      {true, unplayable, nullptr, true, kTwoSeconds, true, false},
  };
  Open();
  Metadata metadata = Lasting(2);
  Metadata brokenMetadata = metadata;
  brokenMetadata.duration = 5;
  for (const int kind : {6, 11}) {
    Node* folder = HalvorneTestAccess::AddMediaItem(*frame_, kind, true, "media", "", "", metadata, nullptr, 0);
    ASSERT_NE(folder, nullptr);
    for (const auto& row : rows) {
      if (row.video != (kind == 6)) continue;
      HalvorneTestAccess::AddMediaItem(*frame_, kind, false, "file", row.video ? "avi" : "wav", row.path.c_str(),
                                       row.why ? brokenMetadata : metadata, folder, 0);
    }
  }
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  wave::SetNullSpeed(4.0);
  wave::RecordPlayback(true);
  // Some sound that is not silence comes out (bounded to tell a stall from slowness).
  const auto soundPlays = [] {
    wave::TakePlayback();
    for (int i = 0; i < 10000; i++) {
      const std::vector<uint8_t> played = wave::TakePlayback();
      if (std::any_of(played.begin(), played.end(), [](uint8_t b) { return b != 0; })) return true;
      usleep(1000);
    }
    return false;
  };
  int item[2] = {1, 1};  // the next file's row in each list, after its folder's
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const char* x = row.video ? "v" : "a";
    const std::string play = std::string("play_") + x + "_btn", pause = std::string("pause_") + x + "_btn";
    const char* failure = row.video ? "Error UIFileVideo::vcCaptureVideo" : "InitAudio Error UIFileAudio";
    const int failuresBefore = trace_->Count(failure);
    frame_->FindAs<CTabLayoutUI>("select_source")->SelectItem(row.video ? 4 : 9);
    frame_->FindAs<CFriendsUI>(row.video ? "list_file_v" : "list_file_a")->SelectItem(item[row.video]++);
    wave::TakePlayback();
    plat::testing::RecordMessageBoxes(IDOK);
    NotifyFrom(play.c_str(), "click");
    FinishActions(*frame_);
    EXPECT_EQ(Control(pause.c_str())->IsVisible(), row.playingAfter);
    EXPECT_EQ(Control(play.c_str())->IsVisible(), !row.playingAfter);
    EXPECT_EQ(Control(row.video ? "duration_v" : "duration_a")->GetText(), row.duration);
    EXPECT_EQ(trace_->Count(failure) > failuresBefore, row.why != nullptr);
    const auto boxes = plat::testing::RecordedMessageBoxes();
    if (row.why) {
      ASSERT_EQ(boxes.size(), 1u);
      const std::string name = row.path.substr(row.path.rfind('/') + 1);
      EXPECT_EQ(boxes[0].text, "Impossible de lire ce fichier :\n" + name + " (" + row.why + ").");
      EXPECT_EQ(boxes[0].owner, hwnd_);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    auto* video = static_cast<UIFileVideo*>(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO));
    if (row.video) {
      // The clip on air: the one loaded, or the one before it.
      ASSERT_NE(video, nullptr);
      EXPECT_STREQ(video->GetFileName(), (row.why ? clip : row.path).c_str());
      EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STARTED);
      EXPECT_NE(video->sgGrabData(), nullptr);
      EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO) == WAVE_STATUS_STARTED, row.sound);
      if (row.sound) EXPECT_TRUE(soundPlays());
    } else {
      EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_AUDIO) == WAVE_STATUS_STARTED, row.why == nullptr);
      if (!row.why) EXPECT_TRUE(soundPlays());
    }
    if (row.stopAfter) {
      NotifyFrom((std::string("stop_") + x + "_btn").c_str(), "click");
      FinishActions(*frame_);
    }
  }
  wave::RecordPlayback(false);
  wave::SetNullSpeed(1.0);
}

// A looping video that no longer opens at its replay (the file spoilt meanwhile) is stopped, as at the end of a
// video without loop, rather than loaded again at every position tick; a box says why.
TEST_F(MainWindowTest, ALoopingVideoThatNoLongerOpensStops) {
  testsupport::TempDir media("media");
  const std::string clip = media.File("clip.avi");
  Open();
  AddSelectedClip(*frame_, clip);
  NotifyFrom("loop_v_btn", "click");
  NotifyFrom("play_v_btn", "click");
  FinishActions(*frame_);
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), nullptr);
  std::ofstream(clip, std::ios::trunc) << "plus une vidéo";
  ReplayAtTheEnd(*frame_);
  FinishActions(*frame_);
  // A tick that still comes once the clip stopped (its timer ticked meanwhile) loads nothing more.
  frame_->OnTimerDurationVideo(0);
  FinishActions(*frame_);
  EXPECT_EQ(trace_->Count("Entered LOAD_VIDEO"), 2);
  EXPECT_TRUE(trace_->Contains("Error UIFileVideo::vcCaptureVideo"));
  EXPECT_FALSE(HalvorneTestAccess::VideoTimerRunning(*frame_));
  EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STOPPED);
  EXPECT_TRUE(Control("play_v_btn")->IsVisible());
  EXPECT_FALSE(Control("pause_v_btn")->IsVisible());
  EXPECT_EQ(Control("duration_v")->GetText(), "{p}{c #2F6F95}{b}/00:00:00{/b}{/c}{y 20}{n}{/p}");
  const auto boxes = plat::testing::RecordedMessageBoxes();
  ASSERT_FALSE(boxes.empty());
  for (const auto& box : boxes)
    EXPECT_EQ(box.text, "Impossible de lire ce fichier :\nclip.avi (fichier endommagé ou format non pris en charge).");
}

// A clip that does not open (its file deleted since it was listed), asked for by its row's play button or by
// "Lecture" while another clip plays, with "Boucle" on or off: one box names it and it is tried once; the clip on
// air plays on, loop point after loop point with "Boucle", and the page shows it playing ("Pause", its length, its
// time, "Son") and still reaches it: "Stop" stops it.
TEST_F(MainWindowTest, AClipThatDoesNotOpenLeavesTheClipOnAirPlayingAndLooping) {
  testsupport::TempDir media("media");
  const std::string gone = media.File("à supprimer.mp4");
  Open();
  const std::string clip = media.File("clip.mp4");
  AddSelectedClip(*frame_, clip, true);
  ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=192x108:rate=25:duration=5", "-c:v", "mpeg4",
                                     plat::Cp1252ToUtf8(gone)}),
            0);
  Metadata metadata = Lasting(5);
  const std::vector<FriendListItemInfo>& records = *frame_->CurrentPreview()->_GetFriendListVideoPointeur();
  HalvorneTestAccess::AddMediaItem(*frame_, 6, false, "à supprimer", "mp4", gone.c_str(), metadata,
                                   records[0].folder_node, 0);
  ASSERT_EQ(std::remove(plat::Cp1252ToUtf8(gone).c_str()), 0);
  CPreviewUI* preview = frame_->CurrentPreview();
  auto* list = frame_->FindAs<CFriendsUI>("list_file_v");
  if (!records[0].folder_node->data().child_visible_) list->SetChildVisible(records[0].folder_node, true);
  const auto rowButton = [&] {
    auto* play = dynamic_cast<CButtonUI*>(frame_->PaintManager().FindSubControlByName(list->GetItemAt(2), "play_item"));
    ASSERT_NE(play, nullptr);
    play->Activate();
  };
  const auto lecture = [&] { NotifyFrom("play_v_btn", "click"); };
  constexpr const char* kTwoSeconds = "{p}{c #2F6F95}{b}/00:00:02{/b}{/c}{y 20}{n}{/p}";
  const auto pageShowsTheClip = [&] {
    auto* video = static_cast<UIFileVideo*>(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO));
    ASSERT_NE(video, nullptr);
    EXPECT_STREQ(video->GetFileName(), clip.c_str());
    EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STARTED);
    EXPECT_TRUE(Control("pause_v_btn")->IsVisible());
    EXPECT_FALSE(Control("play_v_btn")->IsVisible());
    EXPECT_EQ(Control("duration_v")->GetText(), kTwoSeconds);
    EXPECT_TRUE(Control("audio_fv_btn")->IsEnabled());
    EXPECT_EQ(frame_->FindAs<CProgressUI>("slide_mix_fv")->GetValue(), 100);
    EXPECT_TRUE(HalvorneTestAccess::VideoTimerRunning(*frame_));
  };
  const struct {
    const char* what;
    bool loop;
    std::function<void()> press;
  } rows[] = {{"the row's play button, Boucle on", true, rowButton},
              {"Lecture, Boucle on", true, lecture},
              {"the row's play button, Boucle off", false, rowButton},
              {"Lecture, Boucle off", false, lecture}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (HalvorneTestAccess::LoopVideo(*frame_) != row.loop) NotifyFrom("loop_v_btn", "click");
    NotifyFrom("stop_v_btn", "click");
    FinishActions(*frame_);
    list->SelectItem(1);
    NotifyFrom("play_v_btn", "click");
    FinishActions(*frame_);
    pageShowsTheClip();
    plat::testing::AdvanceClock(500);
    plat::testing::PumpPending();
    const int failures = trace_->Count("Error UIFileVideo::vcCaptureVideo");
    plat::testing::RecordMessageBoxes(IDOK);
    list->SelectItem(2);
    row.press();
    FinishActions(*frame_);
    pageShowsTheClip();
    // Through two loop points with "Boucle", to the clip's end without.
    for (int pass = 0; pass < (row.loop ? 2 : 1); pass++) {
      const UICaptureMain* before = preview->GetCaptureVideo(TYPE_MEDIA_VIDEO);
      ReplayAtTheEnd(*frame_);
      FinishActions(*frame_);
      if (!row.loop) break;
      SCOPED_TRACE(pass);
      EXPECT_NE(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), before);  // a new pass
      EXPECT_FALSE(preview->IsVideoFileEnd());
      pageShowsTheClip();
    }
    const auto boxes = plat::testing::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Impossible de lire ce fichier :\nà supprimer.mp4 (fichier introuvable).");
    EXPECT_EQ(trace_->Count("Error UIFileVideo::vcCaptureVideo"), failures + 1);
    if (row.loop) {
      NotifyFrom("stop_v_btn", "click");
      FinishActions(*frame_);
    }
    EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STOPPED);
    EXPECT_TRUE(Control("play_v_btn")->IsVisible());
    EXPECT_FALSE(Control("audio_fv_btn")->IsEnabled());
  }
}

// The page shows the clip of the picture chosen ("Incrust." chooses the small one, "Simple" the big one again): a
// clip playing in the big picture while the small one, empty, is chosen is not shown as that picture's ("Pause",
// its length, "Son"), and a clip that does not open in the small picture (its file deleted) neither stops the big
// one's position ticks: with the big picture chosen again, the page shows its clip playing, and the ticks take it
// to its end.
TEST_F(MainWindowTest, ThePageShowsTheClipOfThePictureChosen) {
  testsupport::TempDir media("media");
  const std::string clip = media.File("clip.mp4"), gone = media.File("à supprimer.mp4");
  CPreviewUI* preview = OpenWithAClip(clip);
  ASSERT_NE(preview, nullptr);
  NotifyFrom("play_v_btn", "click");
  FinishActions(*frame_);
  constexpr const char* kTwoSeconds = "{p}{c #2F6F95}{b}/00:00:02{/b}{/c}{y 20}{n}{/p}";
  constexpr const char* kNoLength = "{p}{c #2F6F95}{b}/00:00:00{/b}{/c}{y 20}{n}{/p}";
  const auto showsPlaying = [&](bool playing) {
    EXPECT_EQ(Control("pause_v_btn")->IsVisible(), playing);
    EXPECT_EQ(Control("play_v_btn")->IsVisible(), !playing);
    EXPECT_EQ(Control("duration_v")->GetText(), playing ? kTwoSeconds : kNoLength);
    EXPECT_EQ(Control("audio_fv_btn")->IsEnabled(), playing);
  };
  showsPlaying(true);
  const UICaptureMain* big = preview->GetCaptureVideo(TYPE_MEDIA_VIDEO);
  ASSERT_NE(big, nullptr);

  NotifyFrom("pnp_btn", "click");
  FinishActions(*frame_);
  ASSERT_EQ(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), nullptr);  // the small picture's: none
  {
    SCOPED_TRACE("the small picture chosen");
    showsPlaying(false);
  }
  ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=192x108:rate=25:duration=1", "-c:v", "mpeg4",
                                     plat::Cp1252ToUtf8(gone)}),
            0);
  Metadata metadata = Lasting(1);
  Node* folder = HalvorneTestAccess::AddMediaItem(*frame_, 6, true, "media", "", "", metadata, nullptr, 0);
  ASSERT_NE(folder, nullptr);
  HalvorneTestAccess::AddMediaItem(*frame_, 6, false, "à supprimer", "mp4", gone.c_str(), metadata, folder, 0);
  ASSERT_EQ(std::remove(plat::Cp1252ToUtf8(gone).c_str()), 0);
  auto* list = frame_->FindAs<CFriendsUI>("list_file_v");
  if (!folder->data().child_visible_) list->SetChildVisible(folder, true);
  list->SelectItem(1);
  plat::testing::RecordMessageBoxes(IDOK);
  auto* play = dynamic_cast<CButtonUI*>(frame_->PaintManager().FindSubControlByName(list->GetItemAt(1), "play_item"));
  ASSERT_NE(play, nullptr);
  play->Activate();
  FinishActions(*frame_);
  EXPECT_EQ(plat::testing::RecordedMessageBoxes().size(), 1u);
  {
    SCOPED_TRACE("a clip that did not open in the small picture");
    showsPlaying(false);
  }

  NotifyFrom("single_btn", "click");
  FinishActions(*frame_);
  ASSERT_EQ(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), big);
  EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STARTED);
  EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO), WAVE_STATUS_STARTED);  // its sound too
  {
    SCOPED_TRACE("the big picture chosen again");
    showsPlaying(true);
    EXPECT_TRUE(HalvorneTestAccess::VideoTimerRunning(*frame_));
  }
  ExpectStopsAtItsEnd(*frame_, preview);
}

// A video whose sound device cannot be opened (the sound server gone) plays its pictures without sound and says so
// in the trace. The device is not tried again at each pass of its loop (each try may hold the sound for seconds):
// a replay within 30 s of the failure plays without it; the operator's play tries it at once, a replay 30 s later
// too.
TEST_F(MainWindowTest, AVideoWhoseSoundDeviceRefusesToOpenPlaysItsPictures) {
  namespace wave = plat::wave::testing;
  testsupport::TempDir media("media");
  CPreviewUI* preview = OpenWithAClip(media.File("clip.mp4"));
  wave::SetNullSpeed(4.0);
  ASSERT_NE(preview, nullptr);
  // The pictures move on: the position handed out grows as the clock runs (each pass is 2 s long).
  const auto picturesMove = [&] {
    const double before = preview->GetTimeVideo();
    for (int i = 0; i < 100; i++) {
      plat::testing::AdvanceClock(10);
      plat::testing::PumpPending();
    }
    return preview->GetTimeVideo() > before;
  };
  const auto play = [&] {
    NotifyFrom("stop_v_btn", "click");
    FinishActions(*frame_);
    NotifyFrom("play_v_btn", "click");
  };
  const auto replay = [&] { ReplayAtTheEnd(*frame_); };
  const struct {
    const char* what;
    bool deviceOpens;
    std::function<void()> start;
    bool tried;  // the device was asked to open
  } rows[] = {{"the play button",
               false,
               [&] {
                 NotifyFrom("loop_v_btn", "click");
                 NotifyFrom("play_v_btn", "click");
               },
               true},
              {"a replay, the device still gone", false, replay, false},
              {"a replay, the device back", true, replay, false},
              {"the play button, the device gone", false, play, true},
              {"the play button, the device back", true, play, true},
              {"a replay, the device gone", false, replay, true},
              {"a replay 30 s later, the device back", true,
               [&] {
                 plat::testing::AdvanceClock(30000);
                 replay();
               },
               true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const long traced = trace_->Count("plays without its sound");
    const long tried = trace_->Count("CAudioVideoUI::ProcessEvent") + trace_->Count("Open Error CAudioVideoUI");
    if (!row.deviceOpens) wave::FailNext("waveOutOpen", MMSYSERR_NODRIVER);
    row.start();
    FinishActions(*frame_);
    wave::ClearFailures();
    ASSERT_NE(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), nullptr);
    EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STARTED);
    EXPECT_TRUE(Control("pause_v_btn")->IsVisible());
    EXPECT_TRUE(picturesMove());
    const bool sound = row.deviceOpens && row.tried;
    EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO), sound ? WAVE_STATUS_STARTED : WAVE_STATUS_CLOSED);
    EXPECT_EQ(trace_->Count("plays without its sound"), traced + (sound ? 0 : 1));
    EXPECT_EQ(trace_->Count("CAudioVideoUI::ProcessEvent") + trace_->Count("Open Error CAudioVideoUI") > tried,
              row.tried);
  }
  NotifyFrom("stop_v_btn", "click");
  FinishActions(*frame_);
  wave::SetNullSpeed(1.0);
}

// How many trace lines hold `part` and were written by the thread `id`.
int LinesOnThread(const std::string& trace, const std::string& part, DWORD id) {
  int count = 0;
  size_t at = 0;
  while (at < trace.size()) {
    size_t end = trace.find('\n', at);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(at, end - at);
    at = end + 1;
    // "dd/mm/yy hh:mm:ss.ms <thread> <text>"
    const size_t first = line.find(' '), second = line.find(' ', first + 1);
    if (line.find(part) == std::string::npos || second == std::string::npos) continue;
    if (line.substr(second + 1, line.find(' ', second + 1) - second - 1) == std::to_string(id)) count++;
  }
  return count;
}

// The issue of a looping clip whose sound server stops answering (kill -STOP): the picture never waits for the
// sound. At the next replay the new pass goes on air and plays at once, without its sound (its device's open gives
// up after 2 s on the sound thread); "Stop" acts at once; a colour-bank click, and every sound device closed
// meanwhile (the old pass's included), leave the window's thread free: no device is closed there.
TEST_F(MainWindowTest, ASoundServerThatStopsAnsweringNeverHoldsThePicture) {
  // In a run of its own, which ends as the program does: the devices left behind keep their sources for good.
  testsupport::ExpectCleanEndWhileBusy([this] {
    using testsupport::RequireInRun;
    namespace wave = plat::wave::testing;
    testsupport::TempDir media("media");
    CPreviewUI* preview = OpenWithAClip(media.File("clip.mp4"));
    NotifyFrom("loop_v_btn", "click");
    NotifyFrom("play_v_btn", "click");
    RequireInRun(WorkersEnded(*frame_) && preview->WaitSoundWork(30000), "the play ends");
    plat::testing::PumpPending();
    RequireInRun(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO) == WAVE_STATUS_STARTED, "the sound plays");
    const UICaptureMain* first = preview->GetCaptureVideo(TYPE_MEDIA_VIDEO);
    wave::HoldDevices(true);
    ReplayAtTheEnd(*frame_);
    // Bounded to tell a load that waits for the device (for ever here) from a slow one.
    RequireInRun(WorkersEnded(*frame_), "the replay waits for the sound device");
    plat::testing::PumpPending();
    RequireInRun(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO) != first, "the new pass is on air");
    RequireInRun(preview->DeviceStatusVideo() == WAVE_STATUS_STARTED && !preview->IsVideoFileEnd(),
                 "the new pass plays");
    RequireInRun(Control("pause_v_btn")->IsVisible(), "the page shows it playing");
    // The open gives up; the pictures play on without the sound.
    RequireInRun(preview->WaitSoundWork(30000), "the sound work ends");
    RequireInRun(trace_->Contains("WaveOut Open left behind"), "the open is traced as left behind");
    RequireInRun(trace_->Contains("plays without its sound"), "the pass is traced as without its sound");
    RequireInRun(preview->DeviceStatusVideo() == WAVE_STATUS_STARTED, "the pictures play on");
    NotifyFrom("stop_v_btn", "click");
    RequireInRun(WorkersEnded(*frame_), "the stop waits for the sound device");
    plat::testing::PumpPending();
    RequireInRun(Control("play_v_btn")->IsVisible() && preview->DeviceStatusVideo() == WAVE_STATUS_STOPPED,
                 "the stop shows");
    NotifyFrom("app_bankbtn", "click");
    RequireInRun(preview->GetTypeCaptureArray() == TYPE_MEDIA_BANK, "the colour bank is on air");
    RequireInRun(preview->WaitSoundWork(30000), "the sound work ends after the colour bank");
    RequireInRun(trace_->Count("WaveOut Close") >= 1, "sound devices were closed");
    RequireInRun(LinesOnThread(trace_->Text(), "WaveOut Close", GetCurrentThreadId()) == 0,
                 "no device is closed on the window's thread");
    plat::EndProcess(0);
  });
}

// Quitting (the tray's "Quitter") while a video plays its sound through a device that stopped answering (a sound
// server held with kill -STOP): the device's stop is handed to the sound thread first, so that the other services
// stop meanwhile, and the quit waits for that thread only what is left of a short bound (the device's own wait being
// 2 s); it traces it as still running and ends as the program ends, that thread and the device's still held,
// nothing they use freed under them.
TEST_F(MainWindowTest, ClosingWhileTheSoundDeviceDoesNotAnswerEnds) {
  testsupport::ExpectCleanEndWhileBusy([this] {
    namespace wave = plat::wave::testing;
    testsupport::TempDir media("media");
    Open();
    AddSelectedClip(*frame_, media.File("clip.mp4"), true);
    NotifyFrom("play_v_btn", "click");
    testsupport::RequireInRun(WorkersEnded(*frame_), "the load ends");
    plat::testing::PumpPending();
    CPreviewUI* preview = frame_->CurrentPreview();
    testsupport::RequireInRun(preview->WaitSoundWork(30000), "the sound joins");
    testsupport::RequireInRun(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO) == WAVE_STATUS_STARTED, "the sound plays");
    wave::HoldDevices(true);
    Quit();
    testsupport::RequireInRun(quit_, "the close ends");
    testsupport::RequireInRun(trace_->Contains("son encore actif"), "the sound thread is traced as still running");
    testsupport::RequireInRun(plat::ThreadLeftRunning(), "the sound thread is noted as left running");
    const long soundStop = LineOf("Destroy CaptureArrayAudio");
    testsupport::RequireInRun(soundStop >= 0 && soundStop < LineOf("Enter Arret Thread Safe ") &&
                                  soundStop < LineOf("Enter Arret du serveur HTTP"),
                              "the sound devices' stop is under way before the other services stop");
    plat::EndProcess(0);
  });
}

// Quitting while a video's sound device is opening and its server does not answer: the play did not wait for it
// (no action is left for the close's 10 s wait), and the close ends as the program ends.
TEST_F(MainWindowTest, QuittingWhileTheSoundDeviceOpensEnds) {
  testsupport::ExpectCleanEndWhileBusy([this] {
    namespace wave = plat::wave::testing;
    testsupport::TempDir media("media");
    Open();
    AddSelectedClip(*frame_, media.File("clip.mp4"), true);
    wave::HoldDevices(true);
    NotifyFrom("play_v_btn", "click");
    testsupport::RequireInRun(WorkersEnded(*frame_), "the play ends");
    plat::testing::PumpPending();
    Quit();
    testsupport::RequireInRun(quit_, "the close ends");
    testsupport::RequireInRun(!trace_->Contains("Wait timed out"), "no action was left running");
    plat::EndProcess(0);
  });
}

// Another source chosen while a looping video plays takes the picture for good: the video's position ticks stop
// and none of them brings the video back; the page shows no clip on air (no time, no length, no "Son").
TEST_F(MainWindowTest, AnotherSourceEndsALoopingVideo) {
  testsupport::TempDir media("media");
  CPreviewUI* preview = OpenWithAClip(media.File("clip.mp4"));
  NotifyFrom("loop_v_btn", "click");
  const struct {
    const char* what;
    const char* button;
    EEnumTypeMedia onAir;
  } sources[] = {{"the colour bank", "app_bankbtn", TYPE_MEDIA_BANK}, {"Ecran entier", "desk_entire_btn", TYPE_MEDIA_SCREEN}};
  for (const auto& source : sources) {
    SCOPED_TRACE(source.what);
    NotifyFrom("play_v_btn", "click");
    FinishActions(*frame_);
    ASSERT_NE(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), nullptr);
    ASSERT_TRUE(Control("audio_fv_btn")->IsEnabled());
    for (int i = 0; i < 12; i++) {
      plat::testing::AdvanceClock(100);
      plat::testing::PumpPending();
    }
    FinishActions(*frame_);
    NotifyFrom(source.button, "click");
    FinishActions(*frame_);
    EXPECT_FALSE(preview->IsVideoFileEnd());  // no video file: no end of one either
    EXPECT_FALSE(HalvorneTestAccess::VideoTimerRunning(*frame_));
    EXPECT_TRUE(Control("play_v_btn")->IsVisible());
    EXPECT_FALSE(Control("pause_v_btn")->IsVisible());
    frame_->OnTimerDurationVideo(0);  // a tick already due
    FinishActions(*frame_);
    EXPECT_EQ(preview->GetTypeCaptureArray(), source.onAir);
    EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO), WAVE_STATUS_CLOSED);
    EXPECT_FALSE(Control("audio_fv_btn")->IsEnabled());
    EXPECT_EQ(frame_->FindAs<CProgressUI>("slide_mix_fv")->GetValue(), 0);
    EXPECT_EQ(Control("time_v")->GetText(), "{p}{c #2F6F95}{b}00:00:00{/b}{/c}{y 20}{n}{/p}");
  }
}

// The published picture at a grid of points (0xRRGGBB each), composed anew.
std::vector<uint32_t> PublishedGrid(CPreviewUI* preview) {
  for (int i = 0; i < 8; ++i) preview->TimerSaveNotify(0);
  const std::vector<unsigned char> section = testsupport::PrivateSections::Read(CPreviewUI::kSectionWebcam);
  int w = 0, h = 0;
  testsupport::PrivateSections::PictureSize(section, w, h);
  std::vector<uint32_t> grid;
  for (int y = 1; y < 6; y++)
    for (int x = 1; x < 8; x++)
      grid.push_back(testsupport::PrivateSections::PicturePixel(section, x * w / 8, y * h / 6));
  return grid;
}

// The largest difference of one channel between two grids.
int Distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int most = a.size() == b.size() ? 0 : 255;
  for (size_t i = 0; i < std::min(a.size(), b.size()); i++)
    for (int shift = 0; shift < 24; shift += 8)
      most = std::max(most, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                                     static_cast<int>((b[i] >> shift) & 0xFF)));
  return most;
}

// A looping clip's replay keeps every adjustment the operator set on its slot: the picture on air after the replay
// is the adjusted one, as the controls still show it.
TEST_F(MainWindowTest, AReplayKeepsTheSlotsAdjustments) {
  testsupport::TempDir media("media");
  Open();
  // Red on the left, blue on the right: grey, mirror, rotation and colour shifts all show.
  AddSelectedClip(*frame_, media.File("halves.mp4"), true,
                  "color=c=red:size=192x108:rate=25:duration=2,drawbox=x=96:y=0:w=96:h=108:color=blue:t=fill");
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  NotifyFrom("loop_v_btn", "click");
  NotifyFrom("play_v_btn", "click");
  FinishActions(*frame_);
  const std::vector<uint32_t> plain = PublishedGrid(preview);
  const struct {
    const char* what;
    std::function<void()> set;
  } adjustments[] = {
      {"Echelle de gris", [&] { NotifyFrom("gray_btn", "click"); }},
      {"Miroir", [&] { NotifyFrom("btn_flip_h", "click"); }},
      {"Rot. +", [&] { NotifyFrom("btn_rot_r", "click"); }},
      {"red and brightness sliders", [&] {
         for (const char* name : {"slider_red", "slider_lum"}) {
           frame_->FindAs<CProgressUI>(name)->SetValue(40);
           NotifyFrom(name, "valuechanged");
         }
       }},
  };
  for (const auto& a : adjustments) {
    SCOPED_TRACE(a.what);
    NotifyFrom("reset_btn", "click");
    a.set();
    const std::vector<uint32_t> adjusted = PublishedGrid(preview);
    ASSERT_GT(Distance(adjusted, plain), 60);  // the adjustment shows
    const bool gray = preview->GetGray();
    const int rotation = preview->GetRotate();
    RunPastTheEnd(preview);
    frame_->OnTimerDurationVideo(0);
    FinishActions(*frame_);
    ASSERT_FALSE(preview->IsVideoFileEnd());  // the new pass plays
    EXPECT_LE(Distance(PublishedGrid(preview), adjusted), 12);
    EXPECT_EQ(preview->GetGray(), gray);
    EXPECT_EQ(preview->GetRotate(), rotation);
    EXPECT_EQ(Control("gray_btn")->GetText(), gray ? "Echelle de couleur" : "Echelle de gris");
  }
  NotifyFrom("stop_v_btn", "click");
  FinishActions(*frame_);
}

// The operator's last choice wins over a loop's replay that was already asked for: the source chosen while the
// replay waited to load stays on air, the clip's sound does not come back, and no later tick brings the clip back.
TEST_F(MainWindowTest, ASourceChosenWhileAReplayLoadsStaysOnAir) {
  testsupport::TempDir media("media");
  CPreviewUI* preview = OpenWithAClip(media.File("clip.mp4"));
  ASSERT_NE(preview, nullptr);
  const struct {
    const char* button;
    int kind;
  } choices[] = {{"app_bankbtn", TYPE_MEDIA_BANK}, {"desk_entire_btn", TYPE_MEDIA_SCREEN}};
  NotifyFrom("loop_v_btn", "click");
  for (const auto& c : choices) {
    SCOPED_TRACE(c.button);
    NotifyFrom("play_v_btn", "click");
    FinishActions(*frame_);
    ASSERT_NE(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), nullptr);
    RunPastTheEnd(preview);
    {
      // The replay's worker waits for the media lock the test holds: it is loading when the operator chooses.
      std::lock_guard<std::mutex> loading(HalvorneTestAccess::MediaLock(*frame_));
      frame_->OnTimerDurationVideo(0);
      NotifyFrom(c.button, "click");
      EXPECT_EQ(preview->GetTypeCaptureArray(), c.kind);
    }
    FinishActions(*frame_);
    for (int i = 0; i < 10; i++) {
      plat::testing::AdvanceClock(100);
      plat::testing::PumpPending();
      frame_->OnTimerDurationVideo(0);
      FinishActions(*frame_);
    }
    EXPECT_EQ(preview->GetTypeCaptureArray(), c.kind);
    EXPECT_EQ(preview->GetCaptureAudio(TYPE_MEDIA_VIDEO), nullptr);
    EXPECT_FALSE(HalvorneTestAccess::VideoTimerRunning(*frame_));
    EXPECT_TRUE(Control("play_v_btn")->IsVisible());
  }
}

// A looping clip's replay is opened ahead of its end; "Boucle" turned off before that end still ends the clip there.
TEST_F(MainWindowTest, ALoopTurnedOffBeforeTheEndEndsTheClip) {
  testsupport::TempDir media("media");
  CPreviewUI* preview = OpenWithAClip(media.File("clip.mp4"));
  ASSERT_NE(preview, nullptr);
  NotifyFrom("loop_v_btn", "click");
  NotifyFrom("play_v_btn", "click");
  FinishActions(*frame_);
  plat::testing::AdvanceClock(1700);  // 0.3 s before the end: the tick loads the replay
  frame_->OnTimerDurationVideo(0);
  NotifyFrom("loop_v_btn", "click");
  FinishActions(*frame_);
  EXPECT_TRUE(trace_->Contains("Relecture abandonn"));
  ExpectStopsAtItsEnd(*frame_, preview);
}

// Stop, Pause or the clip's row deleted in the last moments of a looping clip, once its replay was asked for,
// apply to the pass on air at once, as earlier in the pass: the replay yields (the operator's click does not wait
// for it, and it never goes on air); with its row gone the clip then stops at its end.
TEST_F(MainWindowTest, TheOperatorsActionInALoopsLastMomentsAppliesToThePassOnAir) {
  testsupport::TempDir media("media");
  CPreviewUI* preview = OpenWithAClip(media.File("clip.mp4"));
  ASSERT_NE(preview, nullptr);
  NotifyFrom("loop_v_btn", "click");
  const auto stop = [&] { NotifyFrom("stop_v_btn", "click"); };
  const auto pause = [&] { NotifyFrom("pause_v_btn", "click"); };
  const struct {
    const char* what;
    std::function<void()> act;
    bool waiting;  // the replay opened and waits in its slot for the pass's end (else it was only asked for)
    WaveStatus after;
    int soundsStopped;  // the pass's own when it stops, and the one opened for the replay
  } actions[] = {
      {"Stop", stop, false, WAVE_STATUS_STOPPED, 1},
      {"Pause", pause, false, WAVE_STATUS_PAUSED, 0},
      {"Stop, the replay waiting", stop, true, WAVE_STATUS_STOPPED, 2},
      {"Pause, the replay waiting", pause, true, WAVE_STATUS_PAUSED, 1},
      {"the row deleted, the replay waiting",
       [&] {
         auto* list = frame_->FindAs<CFriendsUI>("list_file_v");
         frame_->PaintManager().SendNotify(list->GetItemAt(1), "itemclicksup", 0, 0, false);
       },
       true, WAVE_STATUS_STARTED, 1},
  };
  for (const auto& a : actions) {
    SCOPED_TRACE(a.what);
    NotifyFrom("stop_v_btn", "click");  // each from the clip's start
    FinishActions(*frame_);
    const UICaptureMain* pass = PlayTheClip(*frame_, preview);
    ASSERT_NE(pass, nullptr);
    const int abandoned = trace_->Count("Relecture abandonn");
    const int ready = trace_->Count("Relecture pr");
    const int stopped = trace_->Count("Leaving CAudioVideoUI::Terminate");
    plat::testing::AdvanceClock(1500);  // half a second before the end: the tick asks for the replay
    frame_->OnTimerDurationVideo(0);
    if (a.waiting) AwaitTheReplay(*trace_, ready);
    a.act();
    FinishActions(*frame_);
    EXPECT_EQ(trace_->Count("Relecture pr"), ready + (a.waiting ? 1 : 0));
    EXPECT_EQ(trace_->Count("Relecture abandonn"), abandoned + 1);
    // The sound opened for the replay goes with it: no device is left playing for a pass that never comes.
    EXPECT_EQ(trace_->Count("Leaving CAudioVideoUI::Terminate"), stopped + a.soundsStopped);
    EXPECT_EQ(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), pass);
    EXPECT_EQ(preview->DeviceStatusVideo(), a.after);
  }
  // Without its row the clip ends at its end.
  ExpectStopsAtItsEnd(*frame_, preview);
}

// The index of the first trace line holding `part`, or -1.
long FirstLineWith(const testsupport::TraceCapture& trace, const char* part) {
  const std::vector<std::string> lines = trace.Texts();
  for (size_t i = 0; i < lines.size(); i++)
    if (lines[i].find(part) != std::string::npos) return static_cast<long>(i);
  return -1;
}

// The tray's "Quitter" at a loop point, the next pass opened and waiting in its slot for the end of the pass on air,
// a sound file's "Lecture" waiting behind it (one media action at a time): the replay's action is told to stop with
// the others, so the close's wait for the workers ends with it, not at the bounds of the replay's questions to the
// window's thread (which waits for the workers and answers nothing) nor at its 10 s; the sound's load, which comes
// after the preview's end, opens nothing.
TEST_F(MainWindowTest, AQuitAtALoopPointStopsTheReplayThatWaitsForItsPass) {
  testsupport::TempDir media("media");
  const std::string sound = media.File(plat::Cp1252ToUtf8("Générique.wav"));
  ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=frequency=660:sample_rate=44100:duration=2", sound}),
            0);
  CPreviewUI* preview = OpenWithAClip(media.File("Fin de boucle à l'écran.mp4"));
  ASSERT_NE(preview, nullptr);
  AddLibraryFile(*frame_, 11, "sons", "Générique", "wav", plat::Utf8ToCp1252(sound), 2);
  NotifyFrom("loop_v_btn", "click");
  ASSERT_NE(PlayTheClip(*frame_, preview), nullptr);
  const int ready = trace_->Count("Relecture pr");
  plat::testing::AdvanceClock(1500);  // half a second before the end: the tick asks for the replay
  frame_->OnTimerDurationVideo(0);
  AwaitTheReplay(*trace_, ready);
  ASSERT_EQ(trace_->Count("Relecture pr"), ready + 1);
  frame_->FindAs<CFriendsUI>("list_file_a")->SelectItem(1);
  NotifyFrom("play_a_btn", "click");
  ASSERT_EQ(frame_->Pool()->LiveCount(), 2);  // the replay waits for its pass's end, the sound for the replay
  Quit();
  ASSERT_TRUE(quit_);
  const long stopped = FirstLineWith(*trace_, "Relecture abandonnée : le studio s'arrête");
  EXPECT_GE(stopped, 0);
  EXPECT_LT(stopped, LineOf("Leave WaitForMultipleObjects UIThread"));
  EXPECT_FALSE(trace_->Has("Wait timed out"));
  EXPECT_FALSE(frame_->MustOutliveShutdown());
  EXPECT_EQ(preview->GetCaptureAudio(TYPE_MEDIA_AUDIO), nullptr);
}

// The row of the one clip of the chosen picture's library selected on the video page: the page's list follows the
// picture chosen and is filled anew when it changes.
void SelectTheLibrarysClip(CHalvorneFrameWnd& frame) {
  const std::vector<FriendListItemInfo>& records = *frame.CurrentPreview()->_GetFriendListVideoPointeur();
  ASSERT_EQ(records.size(), 2u);
  auto* list = frame.FindAs<CFriendsUI>("list_file_v");
  if (!records[0].folder_node->data().child_visible_) list->SetChildVisible(records[0].folder_node, true);
  list->SelectItem(1);
}

// The big picture's clip (its library's one) played, then "Incrust.": the small picture chosen. The pass on air.
const UICaptureMain* PlayTheBigPicturesClipThenChooseTheSmall(CHalvorneFrameWnd& frame, CPreviewUI* preview) {
  SelectTheLibrarysClip(frame);
  const UICaptureMain* pass = PlayTheClip(frame, preview);
  frame.PaintManager().SendNotify(frame.PaintManager().FindControl("pnp_btn"), "click", 0, 0, false);
  FinishActions(frame);
  return pass;
}

// A clip on air in the big picture plays out by itself while the small one ("Incrust."), empty, is chosen on the
// page: with "Boucle" it is replayed at its end, its sound with it; without, it stops at its end. "Simple" then
// shows it so.
TEST_F(MainWindowTest, TheBigPicturesClipLoopsOrEndsWhileTheSmallOneIsChosen) {
  testsupport::TempDir media("media");
  CPreviewUI* preview = OpenWithAClip(media.File("Été à Noël.mp4"));
  ASSERT_NE(preview, nullptr);
  for (const bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "Boucle on" : "Boucle off");
    if (HalvorneTestAccess::LoopVideo(*frame_) != loop) NotifyFrom("loop_v_btn", "click");
    SelectTheLibrarysClip(*frame_);
    const UICaptureMain* pass = PlayTheClip(*frame_, preview);
    ASSERT_NE(pass, nullptr);
    ASSERT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO), WAVE_STATUS_STARTED);
    NotifyFrom("pnp_btn", "click");
    FinishActions(*frame_);
    ASSERT_EQ(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), nullptr);  // the small picture's: none
    const int ready = trace_->Count("Relecture pr");
    plat::testing::AdvanceClock(1500);  // half a second before the end: with "Boucle" the tick asks for the replay
    frame_->OnTimerDurationVideo(0);
    if (loop) AwaitTheReplay(*trace_, ready);
    EXPECT_EQ(trace_->Count("Relecture pr"), ready + (loop ? 1 : 0));
    // Past the end, the position ticking on.
    for (int i = 0; i < 100; i++) {
      plat::testing::AdvanceClock(10);
      plat::testing::PumpPending();
    }
    frame_->OnTimerDurationVideo(0);
    FinishActions(*frame_);
    frame_->OnTimerDurationVideo(0);
    FinishActions(*frame_);
    NotifyFrom("single_btn", "click");
    FinishActions(*frame_);
    if (loop) {
      EXPECT_NE(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), pass);  // a new pass
      EXPECT_FALSE(preview->IsVideoFileEnd());
      EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STARTED);
      EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO), WAVE_STATUS_STARTED);
      EXPECT_TRUE(HalvorneTestAccess::VideoTimerRunning(*frame_));
      EXPECT_TRUE(Control("pause_v_btn")->IsVisible());
      NotifyFrom("stop_v_btn", "click");
      FinishActions(*frame_);
    } else {
      EXPECT_EQ(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), pass);
      EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STOPPED);
      EXPECT_FALSE(HalvorneTestAccess::VideoTimerRunning(*frame_));
      EXPECT_TRUE(Control("play_v_btn")->IsVisible());
    }
  }
}

// A looping clip of the big picture that no longer opens at its replay (the file spoilt meanwhile) while the small
// picture is chosen stops at its end, as with the big picture chosen: one box says why, no further load.
TEST_F(MainWindowTest, TheBigPicturesLoopingClipThatNoLongerOpensStopsWhileTheSmallOneIsChosen) {
  testsupport::TempDir media("media");
  const std::string clip = media.File("Fin d'année.mp4");
  CPreviewUI* preview = OpenWithAClip(clip);
  ASSERT_NE(preview, nullptr);
  NotifyFrom("loop_v_btn", "click");
  const UICaptureMain* pass = PlayTheClip(*frame_, preview);
  ASSERT_NE(pass, nullptr);
  NotifyFrom("pnp_btn", "click");
  FinishActions(*frame_);
  std::ofstream(plat::Cp1252ToUtf8(clip), std::ios::trunc) << "plus une vidéo";
  plat::testing::RecordMessageBoxes(IDOK);
  plat::testing::AdvanceClock(3000);  // past the end, which the big picture's grabs find
  for (int i = 0; i < 200 && !preview->IsVideoFileEnd(0); i++) {
    plat::testing::AdvanceClock(10);
    plat::testing::PumpPending();
  }
  ASSERT_TRUE(preview->IsVideoFileEnd(0));
  frame_->OnTimerDurationVideo(0);
  FinishActions(*frame_);
  frame_->OnTimerDurationVideo(0);
  FinishActions(*frame_);
  EXPECT_EQ(trace_->Count("Entered LOAD_VIDEO"), 2);
  EXPECT_EQ(plat::testing::RecordedMessageBoxes().size(), 1u);
  EXPECT_FALSE(HalvorneTestAccess::VideoTimerRunning(*frame_));
  NotifyFrom("single_btn", "click");
  FinishActions(*frame_);
  EXPECT_EQ(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), pass);
  EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STOPPED);
  EXPECT_TRUE(Control("play_v_btn")->IsVisible());
}

// The page's "Pause" and "Stop" act on the chosen picture's clip alone: with the small picture chosen, empty, the
// big picture's clip plays on, with its sound, and its position ticks go on.
TEST_F(MainWindowTest, ThePagesPauseAndStopLeaveTheOtherPicturesClipPlaying) {
  testsupport::TempDir media("media");
  CPreviewUI* preview = OpenWithAClip(media.File("Générique à l'écran.mp4"));
  ASSERT_NE(preview, nullptr);
  for (const char* button : {"pause_v_btn", "stop_v_btn"}) {
    SCOPED_TRACE(button);
    const UICaptureMain* pass = PlayTheBigPicturesClipThenChooseTheSmall(*frame_, preview);
    ASSERT_NE(pass, nullptr);
    ASSERT_EQ(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), nullptr);
    NotifyFrom(button, "click");
    FinishActions(*frame_);
    EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO), WAVE_STATUS_STARTED);
    EXPECT_TRUE(HalvorneTestAccess::VideoTimerRunning(*frame_));
    NotifyFrom("single_btn", "click");
    FinishActions(*frame_);
    EXPECT_EQ(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO), pass);
    EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STARTED);
    EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO), WAVE_STATUS_STARTED);
    EXPECT_TRUE(Control("pause_v_btn")->IsVisible());
    NotifyFrom("stop_v_btn", "click");
    FinishActions(*frame_);
    EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STOPPED);
  }
}

// With "Boucle" on or off, a clip whose row was deleted while it played has nothing to replay: at its end it stops
// as a clip that does not loop, its timer stops and "Lecture" comes back, and no grab finds its end again.
class ClipWithoutItsRow : public MainWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ClipWithoutItsRow, StopsAtItsEnd) {
  testsupport::TempDir media("media");
  Open();
  AddSelectedClip(*frame_, media.File("clip.avi"));
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  if (GetParam()) NotifyFrom("loop_v_btn", "click");
  NotifyFrom("play_v_btn", "click");
  FinishActions(*frame_);
  auto* list = frame_->FindAs<CFriendsUI>("list_file_v");
  frame_->PaintManager().SendNotify(list->GetItemAt(1), "itemclicksup", 0, 0, false);
  FinishActions(*frame_);
  ASSERT_EQ(list->GetCount(), 1);  // the folder's row alone
  ExpectStopsAtItsEnd(*frame_, preview);
  EXPECT_FALSE(Control("pause_v_btn")->IsVisible());
  const int ends = trace_->Count(": Fin");
  for (int i = 0; i < 100; i++) {
    plat::testing::AdvanceClock(10);
    plat::testing::PumpPending();
  }
  EXPECT_EQ(trace_->Count(": Fin"), ends);
}

INSTANTIATE_TEST_SUITE_P(LoopOnAndOff, ClipWithoutItsRow, ::testing::Bool());

namespace {

// With "Incrust." on, the operator chooses the big picture by a click on it, beside the inset (its top-left quarter).
void ChooseTheBigPicture(CPreviewUI* preview) {
  const RECT r = preview->GetPos();
  const int x = (r.left + r.right) / 2 + (r.right - r.left) / 8, y = (r.top + r.bottom) / 2 + (r.bottom - r.top) / 8;
  plat::testing::InjectButton(0, true, x, y);
  plat::testing::PumpPending();
  plat::testing::InjectButton(0, false, x, y);
  plat::testing::PumpPending();
}

struct FailedPlayCase {
  const char* what;
  bool small;        // the small picture chosen ("Incrust."), else the big one beside it
  bool otherPlays;   // the other picture plays a clip of 2 s with its sound
  bool loop;         // "Boucle"
  bool heldStopped;  // the chosen picture played the file, stopped ("Stop") before the file was deleted
  bool rowButton;    // the row's own play button, else "Lecture"
};

const FailedPlayCase kFailedPlays[] = {
    {"the small picture, nothing else on air", true, false, false, false, true},
    {"the small picture, the big one's clip looping", true, true, true, false, false},
    {"the small picture, the big one's clip ending", true, true, false, false, true},
    {"the small picture after its clip of the file, the big one's looping", true, true, true, true, true},
    {"the big picture, the small one's clip looping", false, true, true, false, true},
    {"the big picture after its clip of the file, the small one's ending", false, true, false, true, false},
};

void PrintTo(const FailedPlayCase& c, std::ostream* os) { *os << c.what; }

}  // namespace

// A clip that does not open (its file deleted since it was listed) in the picture chosen on the page, "Incrust." on,
// asked for by its row's play button or by "Lecture": one box names it, it is tried once, and the page shows that
// this picture plays nothing (no length, no time, "Son" off, "Lecture"), as after "Ecran entier"; also once the other
// picture's clip, which plays on by itself, has passed its loop point or its end, and when the chosen picture held a
// clip of that file, stopped before the file went.
class FailedPlayInTheChosenPicture : public MainWindowTest, public ::testing::WithParamInterface<FailedPlayCase> {};

TEST_P(FailedPlayInTheChosenPicture, ThePageShowsThatPicturePlayingNothing) {
  const FailedPlayCase& c = GetParam();
  SCOPED_TRACE(c.what);
  testsupport::TempDir media("media");
  const std::string other = media.File("Générique.mp4"), gone = media.File("Défilé à supprimer.mp4");
  CPreviewUI* preview = OpenWithAClip(other);
  ASSERT_NE(preview, nullptr);
  if (c.loop) NotifyFrom("loop_v_btn", "click");
  if (c.otherPlays && c.small) {
    ASSERT_NE(PlayTheClip(*frame_, preview), nullptr);
  }
  NotifyFrom("pnp_btn", "click");
  FinishActions(*frame_);
  auto* list = frame_->FindAs<CFriendsUI>("list_file_v");
  // The row of a file of the chosen picture's library, its folder open.
  const auto rowOf = [&](const std::string& path) {
    const std::vector<FriendListItemInfo>& records = *preview->_GetFriendListVideoPointeur();
    for (const FriendListItemInfo& r : records)
      if (r.folder && !r.folder_node->data().child_visible_) list->SetChildVisible(r.folder_node, true);
    for (size_t i = 0; i < records.size(); i++)
      if (records[i].path == path.c_str()) return static_cast<int>(i);
    return -1;
  };
  if (!c.small) {
    if (c.otherPlays) {
      AddLibraryFile(*frame_, 6, "media", "Générique", "mp4", other, 2);
      list->SelectItem(rowOf(other));
      ASSERT_NE(PlayTheClip(*frame_, preview), nullptr);
    }
    ChooseTheBigPicture(preview);
    FinishActions(*frame_);
  }
  const int chosen = c.small ? 1 : 0;
  ASSERT_EQ(preview->ChosenSlot(), chosen);
  ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=192x108:rate=25:duration=4", "-f", "lavfi", "-i",
                                     "sine=frequency=660:sample_rate=44100:duration=4", "-c:a", "aac", "-c:v", "mpeg4",
                                     plat::Cp1252ToUtf8(gone)}),
            0);
  AddLibraryFile(*frame_, 6, "à supprimer", "Défilé à supprimer", "mp4", gone, 4);
  const int row = rowOf(gone);
  ASSERT_GE(row, 0);
  list->SelectItem(row);
  if (c.heldStopped) {
    ASSERT_NE(PlayTheClip(*frame_, preview), nullptr);
    ASSERT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STARTED);
    NotifyFrom("stop_v_btn", "click");
    FinishActions(*frame_);
  }
  ASSERT_EQ(std::remove(plat::Cp1252ToUtf8(gone).c_str()), 0);
  const int failures = trace_->Count("Error UIFileVideo::vcCaptureVideo");
  plat::testing::RecordMessageBoxes(IDOK);
  if (c.rowButton) {
    auto* play = dynamic_cast<CButtonUI*>(frame_->PaintManager().FindSubControlByName(list->GetItemAt(row), "play_item"));
    ASSERT_NE(play, nullptr);
    play->Activate();
  } else {
    NotifyFrom("play_v_btn", "click");
  }
  FinishActions(*frame_);
  // The other picture's clip past its loop point or its end, the position ticking meanwhile.
  for (int i = 0; i < 60; i++) {
    plat::testing::AdvanceClock(50);
    plat::testing::PumpPending();
  }
  FinishActions(*frame_);

  const auto boxes = plat::testing::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Impossible de lire ce fichier :\nDéfilé à supprimer.mp4 (fichier introuvable).");
  EXPECT_EQ(trace_->Count("Error UIFileVideo::vcCaptureVideo"), failures + 1);
  EXPECT_EQ(preview->ChosenSlot(), chosen);
  EXPECT_NE(preview->DeviceStatusVideo(), WAVE_STATUS_STARTED);
  EXPECT_TRUE(Control("play_v_btn")->IsVisible());
  EXPECT_FALSE(Control("pause_v_btn")->IsVisible());
  EXPECT_EQ(Control("duration_v")->GetText(), "{p}{c #2F6F95}{b}/00:00:00{/b}{/c}{y 20}{n}{/p}");
  EXPECT_EQ(Control("time_v")->GetText(), "{p}{c #2F6F95}{b}00:00:00{/b}{/c}{y 20}{n}{/p}");
  EXPECT_FALSE(Control("audio_fv_btn")->IsEnabled());
  EXPECT_FALSE(Control("slide_mix_fv")->IsEnabled());
  EXPECT_EQ(frame_->FindAs<CProgressUI>("slide_mix_fv")->GetValue(), 0);
  // The other picture's clip went on by itself: a new pass with its sound, or stopped at its end.
  if (c.otherPlays) {
    EXPECT_EQ(preview->DeviceStatusVideo(1 - chosen), c.loop ? WAVE_STATUS_STARTED : WAVE_STATUS_STOPPED);
    if (c.loop) {
      EXPECT_FALSE(preview->IsVideoFileEnd(1 - chosen));
      EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO), WAVE_STATUS_STARTED);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedPlayInTheChosenPicture, ::testing::ValuesIn(kFailedPlays));

// Another source taking the place of the small picture's clip ("Incrust." on) ends that clip alone: the page shows
// that picture playing nothing, and the big picture's clip plays on by itself, into its next pass with "Boucle".
TEST_F(MainWindowTest, AnotherSourceInTheChosenPictureLeavesTheOtherPicturesClipLooping) {
  testsupport::TempDir media("media");
  CPreviewUI* preview = OpenWithAClip(media.File("Générique.mp4"));
  ASSERT_NE(preview, nullptr);
  NotifyFrom("loop_v_btn", "click");
  constexpr const char* kNoLength = "{p}{c #2F6F95}{b}/00:00:00{/b}{/c}{y 20}{n}{/p}";
  bool first = true;
  for (const char* button : {"app_bankbtn", "desk_entire_btn"}) {
    SCOPED_TRACE(button);
    const UICaptureMain* pass = PlayTheBigPicturesClipThenChooseTheSmall(*frame_, preview);
    ASSERT_NE(pass, nullptr);
    if (first) AddSelectedClip(*frame_, media.File("Défilé.mp4"), true, "testsrc=size=192x108:rate=25:duration=30");
    first = false;
    SelectTheLibrarysClip(*frame_);
    ASSERT_NE(PlayTheClip(*frame_, preview), nullptr);
    NotifyFrom(button, "click");
    FinishActions(*frame_);
    EXPECT_TRUE(Control("play_v_btn")->IsVisible());
    EXPECT_EQ(Control("duration_v")->GetText(), kNoLength);
    EXPECT_FALSE(Control("audio_fv_btn")->IsEnabled());
    // The big picture's clip past its loop point, the position ticking meanwhile.
    for (int i = 0; i < 60; i++) {
      plat::testing::AdvanceClock(50);
      plat::testing::PumpPending();
    }
    FinishActions(*frame_);
    EXPECT_NE(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO, 0), pass);  // a new pass
    EXPECT_EQ(preview->DeviceStatusVideo(0), WAVE_STATUS_STARTED);
    EXPECT_FALSE(preview->IsVideoFileEnd(0));
    EXPECT_TRUE(HalvorneTestAccess::VideoTimerRunning(*frame_));
    EXPECT_EQ(Control("duration_v")->GetText(), kNoLength);
    EXPECT_FALSE(Control("audio_fv_btn")->IsEnabled());
    NotifyFrom("single_btn", "click");
    FinishActions(*frame_);
    NotifyFrom("stop_v_btn", "click");
    FinishActions(*frame_);
  }
}

// The play button of a library's selected row ("Lecture") starts what the page's own "Lecture" starts: the
// slideshow, or the file with its position timer.
TEST_F(MainWindowTest, ARowsPlayButtonPlaysLikeThePagesPlayButton) {
  testsupport::TempDir media("media");
  Open();
  Metadata metadata = Lasting(2);
  const struct {
    int kind;
    const char* list;
    int page;  // of "select_source"
    bool (*started)(const CHalvorneFrameWnd&);
  } libraries[] = {{5, "list_file_i", 3, &HalvorneTestAccess::SlideshowRunning},
                   {6, "list_file_v", 4, &HalvorneTestAccess::VideoTimerRunning},
                   {11, "list_file_a", 9, &HalvorneTestAccess::AudioTimerRunning}};
  for (const auto& l : libraries) {
    const std::string path = media.File("missing" + std::to_string(l.kind));
    Node* folder = HalvorneTestAccess::AddMediaItem(*frame_, l.kind, true, "media", "", "", metadata, nullptr, 0);
    ASSERT_NE(folder, nullptr) << l.list;
    HalvorneTestAccess::AddMediaItem(*frame_, l.kind, false, "file", "bmp", path.c_str(), metadata, folder, 0);
    frame_->FindAs<CTabLayoutUI>("select_source")->SelectItem(l.page);
    auto* list = frame_->FindAs<CFriendsUI>(l.list);
    if (!folder->data().child_visible_) list->SetChildVisible(folder, true);  // the file's row shown
    list->SelectItem(1);
    FinishActions(*frame_);
    auto* play = dynamic_cast<CButtonUI*>(frame_->PaintManager().FindSubControlByName(list->GetItemAt(1), "play_item"));
    ASSERT_NE(play, nullptr) << l.list;
    EXPECT_FALSE(l.started(*frame_)) << l.list;
    EXPECT_TRUE(play->Activate()) << l.list;
    EXPECT_TRUE(l.started(*frame_)) << l.list;
    FinishActions(*frame_);
  }
}

// "Lecture" after "Stop" plays the clip, however long its file takes to open (a large file, a slow disk, a busy
// machine): the position ticks that come while it opens look only at the clip that "Lecture" puts in place, never
// at the stopped one the slot still holds.
TEST_F(MainWindowTest, PlayAfterStopPlaysHoweverLongTheFileTakesToOpen) {
  testsupport::TempDir media("media");
  Open();
  AddSelectedClip(*frame_, media.File("clip.avi"));
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  for (const int openingMs : {0, 150, 400}) {
    SCOPED_TRACE(openingMs);
    NotifyFrom("play_v_btn", "click");
    FinishActions(*frame_);
    NotifyFrom("stop_v_btn", "click");
    FinishActions(*frame_);
    ASSERT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STOPPED);
    {
      // The load waits for the media lock the test holds: the file is opening while the clock runs.
      std::lock_guard<std::mutex> opening(HalvorneTestAccess::MediaLock(*frame_));
      NotifyFrom("play_v_btn", "click");
      for (int ms = 0; ms < openingMs; ms += 10) {
        plat::testing::AdvanceClock(10);
        plat::testing::PumpPending();
      }
    }
    FinishActions(*frame_);
    for (int i = 0; i < 5; i++) {
      plat::testing::AdvanceClock(100);
      plat::testing::PumpPending();
      FinishActions(*frame_);
    }
    EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STARTED);
    EXPECT_TRUE(Control("pause_v_btn")->IsVisible());
    EXPECT_TRUE(HalvorneTestAccess::VideoTimerRunning(*frame_));
    NotifyFrom("stop_v_btn", "click");
    FinishActions(*frame_);
  }
}

// "Réglages" and the clip's "Son" show what is on air: a source that takes the adjusted clip's place comes plain
// (the adjustments went with the clip) and the panel says so; a clip whose sound device is lost plays without its
// sound, and "Son" is off until a clip plays with its sound again, on as soon as its sound joins its pictures.
TEST_F(MainWindowTest, TheAdjustmentsAndTheSoundControlShowWhatIsOnAir) {
  namespace wave = plat::wave::testing;
  testsupport::TempDir media("media");
  const std::vector<unsigned char> png = testsupport::PngBytes(testsupport::Rgba(64, 36, 0x2040C0FF));
  const std::string image = media.Write("image.png", std::string(png.begin(), png.end()));
  Open();
  Metadata metadata;
  metadata.valid = 1;
  metadata.width = 64;
  metadata.height = 36;
  Node* folder = HalvorneTestAccess::AddMediaItem(*frame_, 5, true, "images", "", "", metadata, nullptr, 0);
  ASSERT_NE(folder, nullptr);
  HalvorneTestAccess::AddMediaItem(*frame_, 5, false, "image", "png", image.c_str(), metadata, folder, 0);
  AddSelectedClip(*frame_, media.File("clip.mp4"), true);
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  const auto panelShowsTheSlot = [&] {
    EXPECT_EQ(Control("gray_btn")->GetText(), preview->GetGray() ? "Echelle de couleur" : "Echelle de gris");
    EXPECT_EQ(frame_->FindAs<CProgressUI>("slider_lum")->GetValue(), preview->GetBrightness());
  };
  const struct {
    const char* what;
    std::function<void()> replace;
  } takers[] = {
      {"\"Lecture\" of the clip again", [&] { NotifyFrom("play_v_btn", "click"); }},
      {"the colour bank", [&] { NotifyFrom("app_bankbtn", "click"); }},
      {"an image of the library", [&] { frame_->FindAs<CFriendsUI>("list_file_i")->SelectItem(1); }},
  };
  for (const auto& t : takers) {
    SCOPED_TRACE(t.what);
    frame_->FindAs<CFriendsUI>("list_file_v")->SelectItem(1);
    NotifyFrom("play_v_btn", "click");
    FinishActions(*frame_);
    PublishedGrid(preview);  // the clip's picture is in its slot
    NotifyFrom("reset_btn", "click");
    NotifyFrom("gray_btn", "click");
    frame_->FindAs<CProgressUI>("slider_lum")->SetValue(40);
    NotifyFrom("slider_lum", "valuechanged");
    ASSERT_TRUE(preview->GetGray());
    ASSERT_EQ(preview->GetBrightness(), 40);
    t.replace();
    FinishActions(*frame_);
    PublishedGrid(preview);
    EXPECT_FALSE(preview->GetGray());
    EXPECT_EQ(preview->GetBrightness(), 0);
    panelShowsTheSlot();
  }
  NotifyFrom("stop_v_btn", "click");
  FinishActions(*frame_);

  frame_->FindAs<CFriendsUI>("list_file_v")->SelectItem(1);
  // The sound device opens beside the pictures: "Son" follows once it has opened or failed, however long after
  // the play that was.
  const struct {
    const char* what;
    bool deviceOpens;
    bool late;  // its server answers only once the play is over
  } rows[] = {{"the sound device lost", false, false},
              {"the sound device back", true, false},
              {"the sound device late to open", true, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    NotifyFrom("stop_v_btn", "click");
    FinishActions(*frame_);
    if (!row.deviceOpens) wave::FailNext("waveOutOpen", MMSYSERR_NODRIVER);
    wave::HoldDevices(row.late);
    NotifyFrom("play_v_btn", "click");
    EXPECT_TRUE(WorkersEnded(*frame_));
    plat::testing::PumpPending();
    if (row.late) {
      EXPECT_FALSE(Control("audio_fv_btn")->IsEnabled()) << "no sound yet";
      // Well within the open's own wait (2 s), so that it answers.
      wave::HoldDevices(false);
    }
    FinishActions(*frame_);
    plat::testing::PumpPending();
    wave::ClearFailures();
    ASSERT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STARTED);
    EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO) == WAVE_STATUS_STARTED, row.deviceOpens);
    EXPECT_EQ(Control("audio_fv_btn")->IsEnabled(), row.deviceOpens);
    EXPECT_EQ(Control("slide_mix_fv")->IsEnabled(), row.deviceOpens);
    EXPECT_EQ(frame_->FindAs<CProgressUI>("slide_mix_fv")->GetValue(), row.deviceOpens ? 100 : 0);
  }
  NotifyFrom("stop_v_btn", "click");
  FinishActions(*frame_);
}

TEST(DeviceLists, TheSystemsOwnDevicesAreLeftOutByTheirWholeNames) {
  EXPECT_TRUE(CHalvorneFrameWnd::IsOwnDevice("Halvorne Video Source", false));
  EXPECT_FALSE(CHalvorneFrameWnd::IsOwnDevice("Halvorne Video Source", true));
  EXPECT_FALSE(CHalvorneFrameWnd::IsOwnDevice("Halvorne Video Source 2", false));
  EXPECT_TRUE(CHalvorneFrameWnd::IsOwnDevice("Microphone (Delvane Works Virtu", true));
  EXPECT_TRUE(CHalvorneFrameWnd::IsOwnDevice("MIDI (Delvane Works Virtual Aud", true));
  EXPECT_FALSE(CHalvorneFrameWnd::IsOwnDevice("Microphone (Delvane Works Virtual Audio)", true));
  EXPECT_FALSE(CHalvorneFrameWnd::IsOwnDevice("microphone (delvane works virtu", true));
  EXPECT_FALSE(CHalvorneFrameWnd::IsOwnDevice(nullptr, true));
}

// Without a robot plug-in the profile list keeps the skin's first entry, unselected; the robot page is not
// connected: only the connect button shows and no motion button works.
TEST_F(MainWindowTest, NoRobotPluginLeavesTheProfileListAsTheSkinMadeIt) {
  Open();
  auto* profiles = frame_->FindAs<CComboUI>("profil_robot");
  ASSERT_NE(profiles, nullptr);
  EXPECT_EQ(profiles->GetCount(), 1);
  EXPECT_EQ(profiles->GetCurSel(), -1);
  NotifyFrom("connect_robotbtn", "click");  // item 0: nothing to connect
  EXPECT_TRUE(WorkersEnded(*frame_, false));
  plat::testing::PumpPending();
  EXPECT_TRUE(Control("connect_robotbtn")->IsEnabled());
  EXPECT_FALSE(Control("deconnect_robotbtn")->IsVisible());
  for (const char* name : AllRobotButtons()) {
    ASSERT_NE(Control(name), nullptr) << name;
    EXPECT_FALSE(Control(name)->IsEnabled()) << name;
  }
}

// "Lecture" on a sound file that cannot play (deleted since it was listed, damaged, or no sound output left for it)
// changes nothing on air: the sound file playing goes on, its page with it, and one box of the studio window says
// which file and why.
TEST_F(MainWindowTest, ASoundFileThatDoesNotPlayLeavesTheSoundOnAirPlaying) {
  namespace wave = plat::wave::testing;
  testsupport::TempDir media("media");
  const auto onDisk = [](const std::string& name) { return plat::Cp1252ToUtf8(name); };
  const auto tone = [&](const std::string& path, const char* seconds) {
    return testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                    std::string("sine=frequency=440:sample_rate=22050:duration=") + seconds,
                                    onDisk(path)});
  };
  // Long enough to play on through the failures.
  const std::string playing = media.File("longue_écoute.wav"), other = media.File("autre_son.wav");
  ASSERT_EQ(tone(playing, "600"), 0);
  ASSERT_EQ(tone(other, "2"), 0);
  const std::string damaged = media.File("abîmé.mp3"), deleted = media.File("effacé.mp3");
  std::ofstream(onDisk(damaged)) << "pas un fichier";
  const struct {
    const char* what;
    std::string path;
    const char* why;
    bool deviceFails;
  } rows[] = {{"deleted since it was listed", deleted, "fichier introuvable", false},
              {"damaged", damaged, "fichier endommagé ou format non pris en charge", false},
              {"no sound output for it", other, "sortie son indisponible", true}};
  Open();
  Metadata metadata = Lasting(600);
  Node* folder = HalvorneTestAccess::AddMediaItem(*frame_, 11, true, "media", "", "", metadata, nullptr, 0);
  ASSERT_NE(folder, nullptr);
  HalvorneTestAccess::AddMediaItem(*frame_, 11, false, "file", "wav", playing.c_str(), metadata, folder, 0);
  metadata.duration = 2;
  for (const auto& row : rows)
    HalvorneTestAccess::AddMediaItem(*frame_, 11, false, "file", "mp3", row.path.c_str(), metadata, folder, 0);
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  frame_->FindAs<CTabLayoutUI>("select_source")->SelectItem(9);
  auto* list = frame_->FindAs<CFriendsUI>("list_file_a");
  list->SelectItem(1);
  NotifyFrom("play_a_btn", "click");
  FinishActions(*frame_);
  ASSERT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_AUDIO), WAVE_STATUS_STARTED);
  CAudioMainUI* onAir = preview->GetCaptureAudio(TYPE_MEDIA_AUDIO);
  const CStdString duration = Control("duration_a")->GetText();
  wave::RecordPlayback(true);
  // Some sound that is not silence comes out (bounded to tell a stall from slowness).
  const auto soundPlays = [] {
    wave::TakePlayback();
    for (int i = 0; i < 10000; i++) {
      const std::vector<uint8_t> played = wave::TakePlayback();
      if (std::any_of(played.begin(), played.end(), [](uint8_t b) { return b != 0; })) return true;
      usleep(1000);
    }
    return false;
  };
  int item = 2;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    list->SelectItem(item++);
    if (row.deviceFails) wave::FailNext("waveOutOpen", MMSYSERR_NODRIVER);
    plat::testing::RecordMessageBoxes(IDOK);
    NotifyFrom("play_a_btn", "click");
    FinishActions(*frame_);
    wave::ClearFailures();
    const auto boxes = plat::testing::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string name = row.path.substr(row.path.rfind('/') + 1);
    EXPECT_EQ(boxes[0].text, "Impossible de lire ce fichier :\n" + name + " (" + row.why + ").");
    EXPECT_EQ(boxes[0].owner, hwnd_);
    EXPECT_EQ(preview->GetCaptureAudio(TYPE_MEDIA_AUDIO), onAir);
    EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_AUDIO), WAVE_STATUS_STARTED);
    EXPECT_TRUE(soundPlays());
    EXPECT_TRUE(Control("pause_a_btn")->IsVisible());
    EXPECT_FALSE(Control("play_a_btn")->IsVisible());
    EXPECT_EQ(Control("duration_a")->GetText(), duration);
    EXPECT_TRUE(Control("audio_fa_btn")->IsEnabled());
    EXPECT_TRUE(HalvorneTestAccess::AudioTimerRunning(*frame_));
  }
  wave::RecordPlayback(false);
  NotifyFrom("stop_a_btn", "click");
  FinishActions(*frame_);
}

// The same for a looping sound file: a sound row that does not open (its file deleted since it was listed), by its
// play button or by "Lecture", is tried once with one box; the sound on air goes on looping and its page still
// reaches it ("Pause", "Lecture" again, "Stop").
TEST_F(MainWindowTest, ASoundThatDoesNotOpenLeavesTheLoopingSoundLooping) {
  namespace wave = plat::wave::testing;
  testsupport::TempDir media("media");
  const std::string loop = media.File("boucle_été.wav"), gone = media.File("effacé.mp3");
  ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=22050:duration=0.5", plat::Cp1252ToUtf8(loop)}),
            0);
  Open();
  Metadata metadata = Lasting(1);
  Node* folder = HalvorneTestAccess::AddMediaItem(*frame_, 11, true, "sons", "", "", metadata, nullptr, 0);
  ASSERT_NE(folder, nullptr);
  HalvorneTestAccess::AddMediaItem(*frame_, 11, false, "boucle_été", "wav", loop.c_str(), metadata, folder, 0);
  HalvorneTestAccess::AddMediaItem(*frame_, 11, false, "effacé", "mp3", gone.c_str(), metadata, folder, 0);
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  frame_->FindAs<CTabLayoutUI>("select_source")->SelectItem(9);
  auto* list = frame_->FindAs<CFriendsUI>("list_file_a");
  if (!folder->data().child_visible_) list->SetChildVisible(folder, true);
  list->SelectItem(1);
  wave::SetNullSpeed(4.0);
  wave::RecordPlayback(true);
  NotifyFrom("loop_a_btn", "click");
  NotifyFrom("play_a_btn", "click");
  FinishActions(*frame_);
  ASSERT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_AUDIO), WAVE_STATUS_STARTED);
  CAudioMainUI* onAir = preview->GetCaptureAudio(TYPE_MEDIA_AUDIO);
  const CStdString duration = Control("duration_a")->GetText();
  // Some seconds of sound that is not silence come out, several passes of the loop (bounded to tell a stall from
  // slowness), while the position ticks come.
  const auto loopsOn = [&] {
    wave::TakePlayback();
    size_t sound = 0;
    for (int i = 0; i < 10000 && sound < 4 * 22050 * 2; i++) {
      const std::vector<uint8_t> played = wave::TakePlayback();
      sound += std::count_if(played.begin(), played.end(), [](uint8_t b) { return b != 0; }) > 0 ? played.size() : 0;
      plat::testing::AdvanceClock(10);
      plat::testing::PumpPending();
      usleep(1000);
    }
    return sound >= 4 * 22050 * 2;
  };
  const struct {
    const char* what;
    std::function<void()> press;
  } presses[] = {
      {"the row's play button",
       [&] {
         auto* play = dynamic_cast<CButtonUI*>(frame_->PaintManager().FindSubControlByName(list->GetItemAt(2), "play_item"));
         ASSERT_NE(play, nullptr);
         play->Activate();
       }},
      {"Lecture", [&] { NotifyFrom("play_a_btn", "click"); }},
  };
  for (const auto& p : presses) {
    SCOPED_TRACE(p.what);
    const int failures = trace_->Count("InitAudio Error UIFileAudio");
    plat::testing::RecordMessageBoxes(IDOK);
    list->SelectItem(2);
    p.press();
    FinishActions(*frame_);
    EXPECT_TRUE(loopsOn());
    FinishActions(*frame_);
    const auto boxes = plat::testing::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Impossible de lire ce fichier :\neffacé.mp3 (fichier introuvable).");
    EXPECT_EQ(trace_->Count("InitAudio Error UIFileAudio"), failures + 1);
    EXPECT_EQ(preview->GetCaptureAudio(TYPE_MEDIA_AUDIO), onAir);
    EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_AUDIO), WAVE_STATUS_STARTED);
    EXPECT_TRUE(Control("pause_a_btn")->IsVisible());
    EXPECT_EQ(Control("duration_a")->GetText(), duration);
    EXPECT_TRUE(Control("audio_fa_btn")->IsEnabled());
    EXPECT_TRUE(HalvorneTestAccess::AudioTimerRunning(*frame_));
  }
  // The page reaches the sound on air.
  NotifyFrom("pause_a_btn", "click");
  FinishActions(*frame_);
  EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_AUDIO), WAVE_STATUS_PAUSED);
  list->SelectItem(1);
  NotifyFrom("play_a_btn", "click");
  FinishActions(*frame_);
  EXPECT_EQ(preview->GetCaptureAudio(TYPE_MEDIA_AUDIO), onAir);
  EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_AUDIO), WAVE_STATUS_STARTED);
  NotifyFrom("stop_a_btn", "click");
  FinishActions(*frame_);
  EXPECT_NE(preview->DeviceStatusAudio(TYPE_MEDIA_AUDIO), WAVE_STATUS_STARTED);
  EXPECT_TRUE(Control("play_a_btn")->IsVisible());
  wave::RecordPlayback(false);
  wave::SetNullSpeed(1.0);
}

// An image the operator chose (a click on its row, "Précédent", "Suivant") that cannot be shown, deleted since it
// was listed or damaged, leaves the picture on air as it was, a clip playing with its page, and one box says which
// file and why; the slideshow's own picks of such images pass silently.
TEST_F(MainWindowTest, AnImageThatCannotBeShownLeavesThePictureOnAir) {
  testsupport::TempDir media("media");
  const std::vector<unsigned char> png = testsupport::PngBytes(testsupport::Rgba(64, 36, 0x2040C0FF));
  const auto onDisk = [](const std::string& name) { return plat::Cp1252ToUtf8(name); };
  const std::string image = media.File("été.png"), deleted = media.File("effacée.png"),
                    damaged = media.File("abîmée.png");
  std::ofstream(onDisk(image), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  std::ofstream(onDisk(damaged)) << "pas une image";
  constexpr const char* kMissing = "fichier introuvable";
  constexpr const char* kDamaged = "fichier endommagé ou format non pris en charge";
  Open();
  Metadata metadata;
  metadata.valid = 1;
  metadata.width = 64;
  metadata.height = 36;
  Node* folder = HalvorneTestAccess::AddMediaItem(*frame_, 5, true, "images", "", "", metadata, nullptr, 0);
  ASSERT_NE(folder, nullptr);
  for (const std::string& path : {image, deleted, damaged})
    HalvorneTestAccess::AddMediaItem(*frame_, 5, false, "image", "png", path.c_str(), metadata, folder, 0);
  AddSelectedClip(*frame_, media.File("clip.mp4"));
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  auto* images = frame_->FindAs<CFriendsUI>("list_file_i");
  const auto click = [&](int row) { return [&, row] { images->SelectItem(row); }; };
  const auto tick = [&] { frame_->OnTimerLoadImage(0); };
  const auto next = [&] { NotifyFrom("next_i_btn", "click"); };
  const struct {
    const char* what;
    std::function<void()> choose;
    const char* why;  // what the box says, null for no box
  } rows[] = {{"a click on the image", click(1), nullptr},
              {"\"Suivant\" to an image deleted since", next, kMissing},
              {"\"Suivant\" to a damaged image", next, kDamaged},
              {"a click on the image again", click(1), nullptr},
              {"the slideshow's pick of the deleted image", tick, nullptr},
              {"the slideshow's pick of the damaged image", tick, nullptr},
              {"\"Précédent\" to the deleted image", [&] { NotifyFrom("prev_i_btn", "click"); }, kMissing},
              {"a click on the damaged image", click(3), kDamaged}};
  ShowImagesPage(*frame_);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    plat::testing::RecordMessageBoxes(IDOK);
    row.choose();
    FinishActions(*frame_);
    const auto boxes = plat::testing::RecordedMessageBoxes();
    if (row.why) {
      ASSERT_EQ(boxes.size(), 1u);
      const std::string path = images->GetCurSel() == 2 ? deleted : damaged;
      EXPECT_EQ(boxes[0].text,
                "Impossible de lire ce fichier :\n" + path.substr(path.rfind('/') + 1) + " (" + row.why + ").");
      EXPECT_EQ(boxes[0].owner, hwnd_);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    ASSERT_EQ(preview->GetTypeCaptureArray(), TYPE_MEDIA_IMAGE);
    ASSERT_NE(preview->GetCaptureVideo(TYPE_MEDIA_IMAGE), nullptr);
    EXPECT_STREQ(preview->GetCaptureVideo(TYPE_MEDIA_IMAGE)->GetFileName(), image.c_str());
  }
  // A clip on air plays on, its page with it.
  frame_->FindAs<CTabLayoutUI>("select_source")->SelectItem(4);
  NotifyFrom("play_v_btn", "click");
  FinishActions(*frame_);
  ASSERT_EQ(preview->GetTypeCaptureArray(), TYPE_MEDIA_VIDEO);
  ShowImagesPage(*frame_);
  plat::testing::RecordMessageBoxes(IDOK);
  images->SelectItem(2);
  FinishActions(*frame_);
  EXPECT_EQ(plat::testing::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(preview->GetTypeCaptureArray(), TYPE_MEDIA_VIDEO);
  EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STARTED);
  frame_->FindAs<CTabLayoutUI>("select_source")->SelectItem(4);
  EXPECT_TRUE(Control("pause_v_btn")->IsVisible());
  EXPECT_FALSE(Control("play_v_btn")->IsVisible());
  EXPECT_TRUE(HalvorneTestAccess::VideoTimerRunning(*frame_));
  NotifyFrom("stop_v_btn", "click");
  FinishActions(*frame_);
}

// A clip's sound device lost while it plays (its sound server gone): the pictures play on, and "Son" turns off as
// the clip goes on without its sound, not at its next play; the operator's next play has its sound again.
TEST_F(MainWindowTest, TheClipsSoundControlTurnsOffWhenItsDeviceIsLostWhileItPlays) {
  namespace wave = plat::wave::testing;
  testsupport::TempDir media("media");
  CPreviewUI* preview = OpenWithAClip(media.File("clip.mp4"));
  ASSERT_NE(preview, nullptr);
  NotifyFrom("play_v_btn", "click");
  FinishActions(*frame_);
  ASSERT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO), WAVE_STATUS_STARTED);
  ASSERT_TRUE(Control("audio_fv_btn")->IsEnabled());
  const long traced = trace_->Count("plays without its sound");
  wave::BreakOutputs();
  // The window hears of it through its messages (bounded to tell a stall from slowness).
  for (int i = 0; i < 10000 && Control("audio_fv_btn")->IsEnabled(); i++) {
    usleep(1000);
    plat::testing::PumpPending();
  }
  FinishActions(*frame_);
  EXPECT_FALSE(Control("audio_fv_btn")->IsEnabled());
  EXPECT_FALSE(Control("slide_mix_fv")->IsEnabled());
  EXPECT_EQ(frame_->FindAs<CProgressUI>("slide_mix_fv")->GetValue(), 0);
  EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO), WAVE_STATUS_CLOSED);
  EXPECT_EQ(trace_->Count("plays without its sound"), traced + 1);
  EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STARTED);
  EXPECT_TRUE(Control("pause_v_btn")->IsVisible());

  NotifyFrom("stop_v_btn", "click");
  FinishActions(*frame_);
  NotifyFrom("play_v_btn", "click");
  FinishActions(*frame_);
  plat::testing::PumpPending();
  EXPECT_EQ(preview->DeviceStatusAudio(TYPE_MEDIA_VIDEO), WAVE_STATUS_STARTED);
  EXPECT_TRUE(Control("audio_fv_btn")->IsEnabled());
  EXPECT_EQ(frame_->FindAs<CProgressUI>("slide_mix_fv")->GetValue(), 100);
  NotifyFrom("stop_v_btn", "click");
  FinishActions(*frame_);
}

}  // namespace
