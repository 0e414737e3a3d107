// The media file browser: the folder scan (extensions without case, sub-folders in name order, text files and
// linked folders left out), path splitting, the dialogs' arguments and answers, the list's ownership, and the
// metadata of images, video, audio and an image kind the kit does not read (fixtures made at test time).
#include "appcontrols/browser/FindFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "appcontrols/browser/DecoderCodeNames.h"
#include "plat/commdlg.h"
#include "support/HostileFiles.h"
#include "support/Images.h"
#include "support/Programs.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

using namespace SkyvaneLib;

namespace {

using Args = std::vector<std::string>;

// Copies the browser's list by index, in its own order.
std::vector<std::string> Paths(const CFindFile& browser) {
  std::vector<std::string> paths;
  for (int i = 0; i < browser.GetNumFile(); i++) paths.push_back(browser.GetFile(i).GetData());
  return paths;
}

// Copies the files that the last selection left out because their names could not be spelt.
std::vector<std::string> Unspelt(const CFindFile& browser) {
  std::vector<std::string> paths;
  for (const CStdString& path : browser.GetUnspeltFiles()) paths.push_back(path.GetData());
  return paths;
}

// The dialog program answers what the test says and remembers what it was asked.
class BrowserTest : public ::testing::Test {
 protected:
  // Every OpenBroswer call runs the dialog program through this lambda. The argument vector is
  // appended to calls and `answer` is returned, so tests set answer before each call.
  void SetUp() override {
    plat::SetDialogProgram([this](const Args& argv) {
      calls.push_back(argv);
      return answer;
    });
  }
  void TearDown() override {
    // Closes the browser before removing the dialog program.
    browser.CloseBroswer();
    plat::SetDialogProgram(nullptr);
  }
  CFindFile browser;
  std::vector<Args> calls;
  // This default pair makes OpenBroswer return an empty path and add no file, as the final calls
  // of FileDialogsAskForTheKindAndTakeTheChoice show.
  plat::DialogAnswer answer{1, ""};
};

TEST_F(BrowserTest, AFolderScanFindsTheKindsFilesInNameOrder) {
  testsupport::TempDir dir("browser-scan");
  for (const char* name : {"b.png", "a.JPG", "notes.txt", "noext", "sub/c.gif", "sub/deeper/d.jpeg", "z.Bmp",
                           "Vid\xC3\xA9os/x.bmp", "\xE4\xB8\xAD.png", "\xE4\xB8\xAD/e.png", "\xE4\xB8\xAD/notes.txt",
                           "clip.avi", "x.aut"}) {
    // Every file gets the same content, so only names and extensions decide what is found.
    dir.Write(name, "not really");
  }
  ASSERT_EQ(symlink("..", dir.File("sub/loop").c_str()), 0);         // a folder link back up: not followed
  ASSERT_EQ(symlink("b.png", dir.File("link.png").c_str()), 0);      // a file link counts as the file
  ASSERT_EQ(symlink("missing", dir.File("dead.png").c_str()), 0);    // a dead link is nothing
  const std::string root = dir.path();
  // The folder dialog answers with the folder and a newline, and OpenBroswer returns the folder
  // without the newline.
  answer = {0, root + "\n"};
  EXPECT_EQ(std::string(browser.OpenBroswer(nullptr, SEARCH_FOLDER, FILE_IMAGE).GetData()), root);
  // Image extensions match in any case and a file link counts. Text, extensionless and other kinds
  // are skipped. Paths sort without case, so sub/c.gif comes before the Vid folder, which comes
  // before z.Bmp. The accented folder comes back in its CP1252 spelling.
  EXPECT_EQ(Paths(browser), (std::vector<std::string>{root + "/a.JPG", root + "/b.png", root + "/link.png",
                                                      root + "/sub/c.gif", root + "/sub/deeper/d.jpeg",
                                                      root + "/Vid\xE9os/x.bmp", root + "/z.Bmp"}));
  // The kind's files whose names CP1252 cannot spell, or under such a folder, are left out and told apart.
  EXPECT_EQ(Unspelt(browser), (std::vector<std::string>{root + "/?/e.png", root + "/?.png"}));
  // Closing also empties the unspelt list.
  browser.CloseBroswer();
  EXPECT_TRUE(Unspelt(browser).empty());

  // The same folder is scanned for other kinds. Only files with that kind's extensions are found,
  // and the caption and audio kinds find none among the written names.
  struct Case {
    EEnumTypeOnglet kind;
    std::vector<std::string> found;
  } cases[] = {{FILE_VIDEO, {root + "/clip.avi"}}, {AUTOMATE, {root + "/x.aut"}}, {CAPTION_TEXT, {}},
               {FILE_AUDIO, {}}};
  for (const Case& c : cases) {
    browser.OpenBroswer(nullptr, SEARCH_FOLDER, c.kind);
    EXPECT_EQ(Paths(browser), c.found) << c.kind;
    browser.CloseBroswer();
  }
  // One dialog call per OpenBroswer: the image scan plus the four kinds.
  ASSERT_EQ(calls.size(), 5u);
  // A folder search asks the dialog for a directory.
  EXPECT_EQ(calls[0][2], "--directory");
}

TEST(BrowserPaths, SplittingAPath) {
  CFindFile browser;
  for (const char* path : {"/home/op/clip.v1/readme", "bare.png", "/srv/a.b/c.tar.gz", "noext", "/top"})
    browser.AddFile(new CStdString(path));
  // The name is what follows the last slash, and the dir is what precedes it, slash included. The
  // ext is what follows the last dot anywhere in the path, or the whole path when there is no dot,
  // e.g. /home/op/clip.v1/readme gives v1/readme.
  struct Case {
    const char *name, *dir, *ext;
  } cases[] = {{"readme", "/home/op/clip.v1/", "v1/readme"},
               {"bare.png", "", "png"},
               {"c.tar.gz", "/srv/a.b/", "gz"},
               {"noext", "", "noext"},
               {"top", "/", "/top"}};
  for (int i = 0; i < 5; i++) {
    EXPECT_STREQ(browser.GetFileName(i).GetData(), cases[i].name);
    EXPECT_STREQ(browser.GetFileDir(i).GetData(), cases[i].dir);
    EXPECT_STREQ(browser.GetFileExt(i).GetData(), cases[i].ext);
  }
  // Indexes past the end or below zero throw std::out_of_range.
  EXPECT_THROW(browser.GetFile(5), std::out_of_range);
  EXPECT_THROW(browser.GetFileName(-1), std::out_of_range);
  // A null entry still counts. Index 5 reads as an empty path, and its metadata is not valid.
  browser.AddFile(nullptr);
  EXPECT_STREQ(browser.GetFile(5).GetData(), "");
  EXPECT_EQ(browser.GetInfoMetadata(FILE_IMAGE, 5).valid, 0);
  browser.CloseBroswer();
  EXPECT_EQ(browser.GetNumFile(), 0);
}

TEST_F(BrowserTest, FileDialogsAskForTheKindAndTakeTheChoice) {
  // With no name given, the dialogs propose the working folder with a trailing slash.
  const std::string here = [] {
    char buf[4096];
    return std::string(getcwd(buf, sizeof buf));
  }() + "/";
  // Four chosen files, one per line. The return is their folder, and the third name cannot be
  // spelt.
  answer = {0, "/media/a.png\n/media/b.png\n/media/\xF0\x9F\x8E\xB5 \xE4\xB8\xAD.png\n/media/c.png\n"};
  EXPECT_STREQ(browser.OpenBroswer(nullptr, SEARCH_OPEN_FILES, FILE_IMAGE).GetData(), "/media");
  EXPECT_EQ(Paths(browser), (std::vector<std::string>{"/media/a.png", "/media/b.png", "/media/c.png"}));
  EXPECT_EQ(Unspelt(browser), std::vector<std::string>{"/media/? ?.png"});  // chosen, and left out
  answer = {0, "/autom/one.aut\n"};
  EXPECT_STREQ(browser.OpenBroswer(nullptr, SEARCH_OPEN_FILES, AUTOMATE).GetData(), "/autom/");
  // A second selection adds to the list rather than replacing it: 3 files plus 1.
  EXPECT_EQ(browser.GetNumFile(), 4);
  answer = {0, "/autom/new.aut\n"};
  EXPECT_STREQ(browser.OpenBroswer(nullptr, SEARCH_SAVE, AUTOMATE).GetData(), "/autom/");
  // A proposal longer than the answer that will replace it in the buffer.
  char name[MAX_PATH] = "/autom/old-name-that-is-longer.aut";
  answer = {0, "/autom/b.aut\n"};
  EXPECT_STREQ(browser.OpenBroswer(nullptr, SEARCH_SAVE_AS, AUTOMATE, name).GetData(), "/autom/");
  // The buffer is overwritten with the chosen path.
  EXPECT_STREQ(name, "/autom/b.aut");
  EXPECT_EQ(Paths(browser).back(), "/autom/b.aut");  // nothing of the longer proposal is read as a name
  // 3 + 1 + 1 + 1, because each save also adds the chosen name.
  EXPECT_EQ(browser.GetNumFile(), 6);
  // A cancelled save or folder dialog returns an empty path and leaves the list as it was.
  answer = {1, ""};
  EXPECT_STREQ(browser.OpenBroswer(nullptr, SEARCH_SAVE, FILE_IMAGE).GetData(), "");
  EXPECT_STREQ(browser.OpenBroswer(nullptr, SEARCH_FOLDER, FILE_IMAGE).GetData(), "");
  EXPECT_EQ(browser.GetNumFile(), 6);

  // Each letter of an extension is a bracket of both cases, so the dialog's filter matches any
  // case.
  const std::string images = "--file-filter=Image Files (*.gif;*.jpeg;*.jpg;*.png;*.bmp) | *.[gG][iI][fF] "
                             "*.[jJ][pP][eE][gG] *.[jJ][pP][gG] *.[pP][nN][gG] *.[bB][mM][pP]";
  const std::string automate = "--file-filter=Automate Files (*.aut) | *.[aA][uU][tT]";
  // One argument list per call, in order. Only the image open allows several files, separated by
  // newlines. Saves add --save and --confirm-overwrite. Save as proposes the caller's name instead
  // of the working folder. The image save and the folder pick carry no filter.
  const std::vector<Args> expected = {
      {"zenity", "--file-selection", "--title=Selectionner le(s) fichier(s)", "--multiple", "--separator=\n",
       "--filename=" + here, images},
      {"zenity", "--file-selection", "--title=Selectionner le(s) fichier(s)", "--filename=" + here, automate},
      {"zenity", "--file-selection", "--title=Enregistrer le fichier", "--save", "--confirm-overwrite",
       "--filename=" + here, automate},
      {"zenity", "--file-selection", "--title=Enregistrer le fichier sous", "--save", "--confirm-overwrite",
       "--filename=/autom/old-name-that-is-longer.aut", automate},
      {"zenity", "--file-selection", "--title=Enregistrer le fichier", "--save", "--confirm-overwrite",
       "--filename=" + here},
      {"zenity", "--file-selection", "--directory", "--title=S\xC3\xA9lectioner un r\xC3\xA9pertoire ...",
       "--filename=" + here},
  };
  EXPECT_EQ(calls, expected);
}

TEST(BrowserList, ClearForgetsAndCloseDeletes) {
  CFindFile browser;
  // A stack object: had ClearBroswer deleted its entries, this test would fail or crash.
  CStdString kept("/kept.png");
  browser.AddFile(&kept);
  browser.ClearBroswer();  // the caller still owns what it handed over
  EXPECT_EQ(browser.GetNumFile(), 0);
  EXPECT_STREQ(kept.GetData(), "/kept.png");
}

// Media and pictures made once for the suite.
class MetadataTest : public ::testing::Test {
 protected:
  // The fixtures are made once into a static folder, which TearDownTestSuite deletes.
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir("browser-media");
    // A 7 x 5 picture, written both as PNG and as BMP with an upper-case extension.
    testsupport::Rgba picture(7, 5, 0x3366CCFF);
    dir_->Write("p.png", testsupport::PngBytes(picture));
    dir_->Write("Pic.BMP", testsupport::BmpBytes(picture));
    // PNG content under a .jpg name, so the size must come from the content (3 x 2), not from the
    // extension.
    dir_->Write("png-named.jpg", testsupport::PngBytes(testsupport::Rgba(3, 2)));
    // Only a GIF signature, with no size in it.
    dir_->Write("broken.gif", "GIF89a");
    // A run-length compressed BMP of 6 x 3: a header, a palette of two colours, one run a line.
    std::string rle("BM\x4A\0\0\0\0\0\0\0\x3E\0\0\0\x28\0\0\0\x06\0\0\0\x03\0\0\0\x01\0\x08\0\x01\0\0\0", 34);
    rle += std::string(12, '\0') + std::string("\x02\0\0\0\0\0\0\0", 8) + std::string("\x20\x40\x60\0\xA0\xB0\xC0\0", 8);
    rle += std::string("\x06\x01\0\0\x06\x00\0\0\x06\x01\0\x01", 12);
    dir_->Write("runs.bmp", rle);
    // Only a TIFF header of 8 bytes.
    dir_->Write("scan.tiff", std::string("II*\0\x08\0\0\0", 8));
    dir_->Write("notes.txt", "hello");
    // Prepends the options shared by every run: no stdin, errors only, overwrite.
    auto run = [](std::vector<std::string> args) {
      args.insert(args.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
      return testsupport::RunProgram(args, testsupport::Output::Quiet);
    };
    run({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10", "-frames:v", "1", dir_->File("shot.jpg")});
    // A 2-second clip with 320 x 240 video and stereo 22050 Hz audio at 64 kbit/s, the values that
    // VideoAndAudioThroughTheVideoLibrary checks.
    run({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=22050", "-t", "2", "-ac", "2", "-c:v", "mpeg4", "-c:a", "mp2", "-b:a",
         "64k", dir_->File("clip.avi")});
    // A 1-second mono 8000 Hz tone with no picture.
    run({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000", "-t", "1", "-ac", "1", dir_->File("tone.wav")});
    // 16,793,604 pixels: just beyond the cap of every picture the program reads.
    run({"-f", "lavfi", "-i", "color=c=gray:s=4098x4098", "-frames:v", "1", "-c:v", "mjpeg", dir_->File("huge.avi")});
  }
  static void TearDownTestSuite() { delete dir_; }
  // Reads metadata through a one-file browser at index 0, closed before returning.
  Metadata Read(EEnumTypeOnglet kind, const std::string& name) {
    CFindFile browser;
    browser.AddFile(new CStdString(dir_->File(name).c_str()));
    const Metadata data = browser.GetInfoMetadata(kind, 0);
    browser.CloseBroswer();
    return data;
  }
  static testsupport::TempDir* dir_;
};
testsupport::TempDir* MetadataTest::dir_ = nullptr;

TEST_F(MetadataTest, ImagesGiveTheirSizeFromTheirHeader) {
  struct Case {
    const char* name;
    int valid, width, height;
  } cases[] = {{"p.png", 1, 7, 5},         {"Pic.BMP", 1, 7, 5},   {"shot.jpg", 1, 64, 48},
               {"png-named.jpg", 1, 3, 2}, {"broken.gif", 1, 0, 0}, {"scan.tiff", 0, 0, 0},
               {"missing.png", 1, 0, 0},   {"runs.bmp", 1, 6, 3}};
  // Any image extension is valid even when the header gives no size, as broken.gif and missing.png
  // give 0 x 0, while the TIFF is not valid.
  for (const Case& c : cases) {
    const Metadata data = Read(FILE_IMAGE, c.name);
    EXPECT_EQ(data.valid, c.valid) << c.name;
    EXPECT_EQ(data.width, c.width) << c.name;
    EXPECT_EQ(data.height, c.height) << c.name;
    EXPECT_EQ(data.duration, 0.0);
  }
  // The size is the file's byte count even when the metadata is not valid: 8 for the header, 5 for
  // hello.
  EXPECT_EQ(Read(FILE_IMAGE, "scan.tiff").size, 8);
  EXPECT_EQ(Read(FILE_IMAGE, "notes.txt").size, 5);
}

TEST_F(MetadataTest, VideoAndAudioThroughTheVideoLibrary) {
  const Metadata video = Read(FILE_VIDEO, "clip.avi");
  EXPECT_EQ(video.valid, 1);
  EXPECT_EQ(video.width, 320);
  EXPECT_EQ(video.height, 240);
  EXPECT_NEAR(video.duration, 2.0, 0.1);
  // A video reading leaves the audio fields at zero, and an audio reading leaves the picture
  // fields at zero.
  EXPECT_EQ(video.sample_rate, 0);
  EXPECT_GT(video.size, 0);

  const Metadata sound = Read(FILE_AUDIO, "clip.avi");  // the sound of a video file
  EXPECT_EQ(sound.valid, 1);
  EXPECT_EQ(sound.sample_rate, 22050);
  EXPECT_EQ(sound.channels, 2);
  // The bit rate is in kbit/s, since the clip was encoded at 64k.
  EXPECT_EQ(sound.bit_rate, 64);
  EXPECT_NEAR(sound.duration, 2.0, 0.1);
  EXPECT_EQ(sound.width, 0);

  EXPECT_EQ(Read(FILE_VIDEO, "tone.wav").valid, 0);  // no picture
  const Metadata tone = Read(FILE_AUDIO, "tone.wav");
  EXPECT_EQ(tone.valid, 1);
  EXPECT_EQ(tone.sample_rate, 8000);
  EXPECT_EQ(tone.channels, 1);
  // A kind other than image, video or audio gives no valid data but still gives the file's size.
  const Metadata other = Read(CAPTION_TEXT, "tone.wav");
  EXPECT_EQ(other.valid, 0);
  EXPECT_GT(other.size, 0);
}

// A FIFO chosen in "Ajouter ..." would hold the library's worker until some writer came, for the rest of the run.
TEST_F(MetadataTest, APipeNamedLikeAMediaFileIsNotWaitedFor) {
  const struct {
    EEnumTypeOnglet kind;
    const char* name;
  } cases[] = {{FILE_IMAGE, "pipe.png"}, {FILE_VIDEO, "pipe.avi"}, {FILE_AUDIO, "pipe.mp3"}};
  for (const auto& c : cases) {
    const std::string pipe = dir_->File(c.name);
    // A FIFO with no writer, so opening it for reading would block.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The first read must end within the bound. The second read fetches the result to check it.
    ASSERT_TRUE(testsupport::EndsWithin(60, [&] { Read(c.kind, c.name); })) << c.name;
    const Metadata data = Read(c.kind, c.name);
    EXPECT_EQ(data.width, 0) << c.name;
    EXPECT_EQ(data.height, 0) << c.name;
    // An image extension is valid, as for missing.png, while video and audio are not.
    EXPECT_EQ(data.valid, c.kind == FILE_IMAGE ? 1 : 0) << c.name;
    unlink(pipe.c_str());
  }
}

// The video source refuses such a file: the library does not offer it, and reading its metadata decodes nothing.
TEST_F(MetadataTest, VideosBeyondThePictureCapAreNotOffered) {
  const Metadata huge = Read(FILE_VIDEO, "huge.avi");
  // Not valid and no width, yet the size is still read.
  EXPECT_EQ(huge.valid, 0);
  EXPECT_EQ(huge.width, 0);
  EXPECT_GT(huge.size, 0);
}

TEST_F(MetadataTest, FailuresAreTraced) {
  testsupport::TraceCapture trace;
  const Metadata text = Read(FILE_AUDIO, "notes.txt");
  EXPECT_EQ(text.valid, 0);
  EXPECT_EQ(text.size, 5);
  const Metadata missing = Read(FILE_VIDEO, "missing.avi");
  EXPECT_EQ(missing.valid, 0);
  trace.Close();
  // The text read as audio traces its entry, its path and the decoder's error. The missing video
  // traces the problem and that the file was not found.
  EXPECT_TRUE(trace.Has("Entered Decode FILE_AUDIO"));
  EXPECT_TRUE(trace.Has("File : " + dir_->File("notes.txt")));
  EXPECT_TRUE(trace.Contains("Decoder Error : "));
  EXPECT_TRUE(trace.Has("Entered Decode FILE Problem getting information"));
  EXPECT_TRUE(trace.Has("File not found."));
}

TEST(DecoderCodeNames, EveryCodeIsSpeltWithItsValue) {
  // Each name carries its numeric value after an equals sign.
  EXPECT_STREQ(ReturnCodeName(MireluneLib::OkCode), "OkCode = 0");
  EXPECT_STREQ(ReturnCodeName(MireluneLib::VideoPacketBufferEmptyError), "VideoPacketBufferEmptyError = 9");
  EXPECT_STREQ(ReturnCodeName(MireluneLib::NoFrameError), "NoFrameError = 18");
  // A value with no name gives an empty string, not null.
  EXPECT_STREQ(ReturnCodeName(static_cast<MireluneLib::ReturnCode>(19)), "");
}

}  // namespace
