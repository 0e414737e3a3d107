// The media libraries' "Ajouter des fichiers ..." and "Ajouter un dossier ...": every file the studio can use
// becomes a row; those it leaves out are named, with why, in one box of the studio window. A quit closes a dialog
// left open.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "appcontrols/lists/FriendsUI.h"
#include "media/preview/PreviewUI.h"
#include "media/sources/UIFileVideo.h"
#include "plat/codepage.h"
#include "plat/commdlg.h"
#include "plat/testing.h"
#include "support/HostileFiles.h"
#include "support/MainWindowFixture.h"
#include "support/Programs.h"
#include "support/Pump.h"
#include "support/TempDir.h"
#include "ui/controls/button/UIButton.h"
#include "ui/controls/containers/UITabLayout.h"

using namespace SkyvaneLib;
using testsupport::MainWindowTest;
using testsupport::WorkersEnded;

namespace {

// The names on disk are UTF-8; the studio's texts Windows-1252.
const std::string kJapaneseClip = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE5\x8B\x95\xE7\x94\xBB.mp4";
const std::string kNoteSound = "\xF0\x9F\x8E\xB5 chanson.wav";

// HugeClaim: the fuzzer's WAV whose header claims a block of 2 GB.
enum class Content { Clip, Sound, Picture, CutPicture, Broken, HugeClaim };

struct Added {
  const char* what;
  bool folder;  // "Ajouter un dossier ..." of the row's folder, else "Ajouter des fichiers ..." of all its files
  int kind;
  std::vector<std::pair<std::string, Content>> files;  // the folder's files, names as on disk
  int rows;         // file rows the action adds
  const char* box;  // the box's text, or null for no box
};

int FileRecords(CPreviewUI* preview, int kind) {
  const std::vector<FriendListItemInfo>* records = kind == 5   ? preview->_GetFriendListImagePointeur()
                                                   : kind == 6 ? preview->_GetFriendListVideoPointeur()
                                                               : preview->_GetFriendListAudioPointeur();
  return static_cast<int>(std::count_if(records->begin(), records->end(), [](const auto& r) { return !r.folder; }));
}

TEST_F(MainWindowTest, FilesTheStudioCannotUseAreNamedInOneBoxOfTheStudioWindow) {
  testsupport::TempDir media("added");
  const std::string clip = media.File("clip.mp4"), sound = media.File("sound.wav"), picture = media.File("photo.jpg");
  ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=192x108:rate=25:duration=1", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=44100:duration=1", "-c:v", "mpeg4", "-c:a",
                                     "aac", clip}),
            0);
  ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=22050:duration=1", sound}),
            0);
  ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=320x180", "-frames:v", "1", picture}),
            0);
  const std::string broken = plat::Cp1252ToUtf8("vidéo cassée.mp4");
  // Twelve damaged sounds and one more whose folder's name cannot be spelt: the first ten named, the rest counted.
  std::vector<std::pair<std::string, Content>> damagedSounds;
  std::string manyLeftOut = "Ces 13 fichiers n'ont pas été ajoutés :";
  for (int i = 1; i <= 12; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "son%02d.wav", i);
    damagedSounds.push_back({name, Content::Broken});
    if (i <= 10) manyLeftOut += std::string("\n") + name + " (fichier endommagé ou format non pris en charge)";
  }
  damagedSounds.push_back({kJapaneseClip + ".d/" + kNoteSound, Content::Sound});
  manyLeftOut += "\n... et 3 autres.";
  const Added rows[] = {
      {"a clip whose name Windows-1252 cannot spell, beside one it can", false, 6,
       {{plat::Cp1252ToUtf8("été.mp4"), Content::Clip}, {kJapaneseClip, Content::Clip}}, 1,
       "Ce fichier n'a pas été ajouté :\n??????.mp4 (nom de fichier non pris en charge)"},
      {"only a sound whose name Windows-1252 cannot spell", false, 11, {{kNoteSound, Content::Sound}}, 0,
       "Ce fichier n'a pas été ajouté :\n? chanson.wav (nom de fichier non pris en charge)"},
      {"a folder holding a damaged clip", true, 6,
       {{"a.mp4", Content::Clip}, {"b.mp4", Content::Clip}, {broken, Content::Broken}, {"c.mp4", Content::Clip}}, 3,
       "Ce fichier n'a pas été ajouté :\nvidéo cassée.mp4 (fichier endommagé ou format non pris en charge)"},
      {"a folder of damaged sounds", true, 11, damagedSounds, 0, manyLeftOut.c_str()},
      // An image whose header tells no picture is named as a damaged clip is, and gets no row.
      {"a damaged image beside one that reads", false, 5,
       {{"photo.jpg", Content::Picture}, {plat::Cp1252ToUtf8("photo abîmée.jpg"), Content::CutPicture}}, 1,
       "Ce fichier n'a pas été ajouté :\nphoto abîmée.jpg (fichier endommagé ou format non pris en charge)"},
      {"a folder holding a damaged image", true, 5,
       {{plat::Cp1252ToUtf8("écran.png"), Content::Broken}, {"photo.jpg", Content::Picture}}, 1,
       "Ce fichier n'a pas été ajouté :\nécran.png (fichier endommagé ou format non pris en charge)"},
      {"a clip whose header claims 2 GB, beside one that reads", false, 6,
       {{plat::Cp1252ToUtf8("vidéo abîmée.avi"), Content::HugeClaim}, {"a.mp4", Content::Clip}}, 1,
       "Ce fichier n'a pas été ajouté :\nvidéo abîmée.avi (fichier endommagé ou format non pris en charge)"},
      {"a sound whose header claims 2 GB", false, 11, {{plat::Cp1252ToUtf8("son abîmé.wav"), Content::HugeClaim}}, 0,
       "Ce fichier n'a pas été ajouté :\nson abîmé.wav (fichier endommagé ou format non pris en charge)"},
      {"usable files only", false, 6, {{"a.mp4", Content::Clip}, {"b.mp4", Content::Clip}}, 2, nullptr},
  };
  std::string answer;
  plat::SetDialogProgram([&answer](const std::vector<std::string>&) { return plat::DialogAnswer{0, answer}; });
  Open();
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  int n = 0;
  for (const Added& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string folder = media.MakeDir("row" + std::to_string(++n));
    answer = row.folder ? folder + "\n" : "";
    for (const auto& [name, content] : row.files) {
      const std::string path = folder + "/" + name;
      std::filesystem::create_directories(path.substr(0, path.rfind('/')));
      if (content == Content::Broken) {
        std::ofstream(path) << "pas un fichier de son ni une vid\xC3\xA9o";
      } else if (content == Content::HugeClaim) {
        std::ofstream(path, std::ios::binary)
            << testsupport::ReadFile(TESSALY_TEST_FIXTURES "/fuzz/video_decoder-wav-list-2gb.wav");
      } else if (content == Content::CutPicture) {
        // Its first bytes only: the file ends before the header gives the picture's size.
        std::ofstream(path, std::ios::binary) << testsupport::ReadFile(picture).substr(0, 64);
      } else {
        std::ifstream in(content == Content::Clip ? clip : content == Content::Sound ? sound : picture,
                         std::ios::binary);
        std::ofstream(path, std::ios::binary) << in.rdbuf();
      }
      if (!row.folder) answer += path + "\n";
    }
    const int before = FileRecords(preview, row.kind);
    plat::testing::RecordMessageBoxes(IDOK);
    const testsupport::PeakMemoryGrowth peak;
    ::PostMessageA(hwnd_, row.folder ? CHalvorneFrameWnd::WM_FIND_FILE_FOLDER : CHalvorneFrameWnd::WM_FIND_FILE, 0,
                   row.kind);
    plat::testing::PumpPending();
    ASSERT_TRUE(WorkersEnded(*frame_));
    plat::testing::PumpPending();
    // What a file's header claims never becomes memory: the action costs what its few small files do.
    EXPECT_LT(peak.Kb(), 128 * 1024);
    EXPECT_EQ(FileRecords(preview, row.kind) - before, row.rows);
    const auto boxes = plat::testing::RecordedMessageBoxes();
    if (row.box == nullptr) {
      EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, row.box);
    // The studio window's own box: it keeps the studio from clicks while it waits.
    EXPECT_EQ(boxes[0].owner, hwnd_);
    EXPECT_EQ(boxes[0].caption, "Tessaly");
  }
  plat::SetDialogProgram(nullptr);
}

}  // namespace

// Files added one "Ajouter des fichiers ..." after another come under their folder's one heading, whichever folder
// was added between; every row's own play button then plays its own file, the rows under a heading added to as
// well as the others.
TEST_F(MainWindowTest, FilesAddedFromAListedFolderComeUnderItsHeadingAndEachRowPlaysItsFile) {
  testsupport::TempDir media("added");
  const std::string clips = media.MakeDir(plat::Cp1252ToUtf8("clips d'été"));
  const std::string others = media.MakeDir(plat::Cp1252ToUtf8("autres vidéos"));
  // The names as the studio reads them (Windows-1252) and as they are on disk (UTF-8).
  const std::string folderA = media.File("clips d'été"), folderB = media.File("autres vidéos");
  const struct {
    std::string folder;
    const char* name;
  } adds[] = {{folderA, "première.mp4"}, {folderB, "ailleurs.mp4"}, {folderA, "deuxième.mp4"},
              {folderA, "troisième.mp4"}};
  for (const auto& add : adds) {
    const std::string path = plat::Cp1252ToUtf8(add.folder + "/" + add.name);
    ASSERT_EQ(testsupport::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                       "testsrc=size=192x108:rate=25:duration=2", "-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=44100:duration=2", "-c:v", "mpeg4", "-c:a",
                                       "aac", path}),
              0);
  }
  ASSERT_FALSE(clips.empty());
  ASSERT_FALSE(others.empty());
  std::string answer;
  plat::SetDialogProgram([&answer](const std::vector<std::string>&) { return plat::DialogAnswer{0, answer}; });
  Open();
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  for (const auto& add : adds) {
    answer = plat::Cp1252ToUtf8(add.folder + "/" + add.name) + "\n";
    ::PostMessageA(hwnd_, CHalvorneFrameWnd::WM_FIND_FILE, 0, 6);
    plat::testing::PumpPending();
    ASSERT_TRUE(WorkersEnded(*frame_));
    plat::testing::PumpPending();
  }
  plat::SetDialogProgram(nullptr);
  // One heading per folder, its files under it in the order they came.
  std::vector<std::string> rows;
  for (const FriendListItemInfo& r : *preview->_GetFriendListVideoPointeur())
    rows.push_back(r.folder ? std::string("[") + r.nick_name.GetData() + "]" : r.nick_name.GetData());
  EXPECT_EQ(rows, (std::vector<std::string>{"[" + folderA + "/]", "première", "deuxième", "troisième",
                                            "[" + folderB + "/]", "ailleurs"}));

  frame_->FindAs<CTabLayoutUI>("select_source")->SelectItem(4);  // the video page
  auto* list = frame_->FindAs<CFriendsUI>("list_file_v");
  ASSERT_EQ(list->GetCount(), static_cast<int>(rows.size()));
  for (int i = 0; i < list->GetCount(); i++) {
    const FriendListItemInfo record = (*preview->_GetFriendListVideoPointeur())[i];
    if (record.folder) {
      if (!record.folder_node->data().child_visible_) list->SetChildVisible(record.folder_node, true);
      continue;
    }
    SCOPED_TRACE(record.nick_name.GetData());
    list->SelectItem(i);
    WorkersEnded(*frame_);
    plat::testing::PumpPending();
    auto* play = dynamic_cast<CButtonUI*>(frame_->PaintManager().FindSubControlByName(list->GetItemAt(i), "play_item"));
    ASSERT_NE(play, nullptr);
    const int loads = trace_->Count("Entered LOAD_VIDEO");
    EXPECT_TRUE(play->Activate());
    ASSERT_TRUE(WorkersEnded(*frame_));
    plat::testing::PumpPending();
    EXPECT_EQ(trace_->Count("Entered LOAD_VIDEO"), loads + 1);
    auto* video = static_cast<UIFileVideo*>(preview->GetCaptureVideo(TYPE_MEDIA_VIDEO));
    ASSERT_NE(video, nullptr);
    EXPECT_STREQ(video->GetFileName(), record.path.GetData());
    EXPECT_EQ(preview->DeviceStatusVideo(), WAVE_STATUS_STARTED);
    EXPECT_TRUE(Control("pause_v_btn")->IsVisible());
  }
  NotifyFrom("stop_v_btn", "click");
  ASSERT_TRUE(WorkersEnded(*frame_));
  plat::testing::PumpPending();
}

namespace {

// A stand-in for the file dialog on PATH (the real runner, not a double): it says it is open, with its process id,
// and then waits as an operator who never answers.
class UnansweredFileDialog {
 public:
  UnansweredFileDialog() {
    dir_.Write("zenity",
               "#!/bin/sh\nhere=$(dirname \"$0\")\n"
               "echo $$ > \"$here/open.tmp\" && mv \"$here/open.tmp\" \"$here/open\"\n"
               "exec sleep 600\n",
               0700);
  }
  ~UnansweredFileDialog() {
    if (pid_ > 0) kill(pid_, SIGKILL);  // left by a close that did not end it
  }
  UnansweredFileDialog(const UnansweredFileDialog&) = delete;
  UnansweredFileDialog& operator=(const UnansweredFileDialog&) = delete;
  // Waits (bounded, to tell a stall from slowness) until the dialog is open, pumping the window's thread.
  bool AwaitOpen() {
    for (int i = 0; i < 10000 && !std::filesystem::exists(dir_.File("open")); i++) {
      plat::testing::PumpPending();
      usleep(1000);
    }
    pid_ = std::atoi(testsupport::ReadFile(dir_.File("open")).c_str());
    return pid_ > 0;
  }
  bool StillOpen() const { return pid_ > 0 && kill(pid_, 0) == 0; }

 private:
  testsupport::TempDir dir_{"dialog"};
  testsupport::FirstOnPath path_{dir_.path()};
  pid_t pid_ = -1;
};

}  // namespace

// The tray's "Quitter" while the operator has "Ajouter des fichiers ..."'s dialog open: the browse is told to stop
// with the other actions, its dialog ends as cancelled, and the close's wait for the workers ends with it rather
// than at its 10 s. Nothing is added, and no box comes.
TEST_F(MainWindowTest, AQuitWhileALibrarysFileDialogIsOpenClosesTheDialog) {
  UnansweredFileDialog dialog;
  Open();
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  ::PostMessageA(hwnd_, CHalvorneFrameWnd::WM_FIND_FILE, 0, 6);
  ASSERT_TRUE(dialog.AwaitOpen());
  ASSERT_EQ(frame_->Pool()->LiveCount(), 1);
  Quit();
  ASSERT_TRUE(quit_);
  EXPECT_FALSE(trace_->Has("Wait timed out"));
  EXPECT_FALSE(frame_->MustOutliveShutdown());
  EXPECT_FALSE(dialog.StillOpen());
  EXPECT_EQ(FileRecords(preview, 6), 0);
  EXPECT_TRUE(plat::testing::RecordedMessageBoxes().empty());
}
