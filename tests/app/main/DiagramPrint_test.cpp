// "Imprimer" of the automation page on a studio that is on air: the live picture goes on being published while
// the diagram prints, and a print of more pages than a sane print takes is refused with a box.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcontrols/diagram/DiagramShapes.h"
#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "media/preview/PreviewUI.h"
#include "plat/print.h"
#include "plat/testing.h"
#include "support/MainWindowFixture.h"
#include "support/PrivateSections.h"
#include "support/TempDir.h"

using namespace SkyvaneLib;
using testsupport::MainWindowTest;

namespace {

constexpr int kPrintTool = 6;  // "Imprimer" in the automation toolbar

class DiagramPrintTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    plat::SetPrintFileChooser([this](HWND owner, std::string& path) {
      chooserOwner_ = owner;
      path = pdf_;
      return true;
    });
  }
  void TearDown() override {
    plat::SetPrintFileChooser(nullptr);
    DiagramPrintMargins() = RECT{250, 500, 250, 500};
    MainWindowTest::TearDown();
  }

  // A shape in each quarter of the page, so that each of the four sheets shows one.
  void DrawDiagram() {
    CDiagramEditorUI* editor = frame_->FindAs<CDiagramEditorUI>("uiDiagramEditor");
    ASSERT_NE(editor, nullptr);
    for (int i = 0; i < 4; ++i) {
      CDiagramEntity* box = new CEntityBox;
      const double x = 100 + (i % 2) * 900, y = 100 + (i / 2) * 1200;
      box->SetRect(x, y, x + 200, y + 80);
      editor->GetModel().Add(box);
    }
  }

  // The colour of the published picture's middle.
  uint32_t PublishedMiddle() {
    const std::vector<unsigned char> section = testsupport::PrivateSections::Read(CPreviewUI::kSectionWebcam);
    int w = 0, h = 0;
    testsupport::PrivateSections::PictureSize(section, w, h);
    return testsupport::PrivateSections::PicturePixel(section, w / 2, h / 2);
  }

  // The output's ticks, so that what the preview shows is published.
  void Publish(CPreviewUI* preview) {
    for (int i = 0; i < 32; ++i) preview->TimerSaveNotify(0);
  }

  int FilesInFolder() const {
    int count = 0;
    if (DIR* d = opendir(dir_.path().c_str())) {
      while (const dirent* e = readdir(d)) count += e->d_name[0] != '.';
      closedir(d);
    }
    return count;
  }

  int PdfPages() {
    const std::string pdf = testsupport::ReadFile(pdf_);
    int pages = 0;
    for (size_t at = 0; (at = pdf.find("/Type /Page", at)) != std::string::npos; at += 11)
      pages += pdf.compare(at, 12, "/Type /Pages") != 0;
    return pages;
  }

  testsupport::TempDir dir_{"diagram-print"};
  std::string pdf_ = dir_.File("Sch\xC3\xA9ma d'\xC3\xA9t\xC3\xA9.pdf");  // UTF-8, as the file system names it
  HWND chooserOwner_ = nullptr;
};

// The page is drawn on the windows' thread, its sheets are written to the PDF beside it: the preview's ticks go
// on meanwhile and publish the picture on air, and the studio's window takes no input until the print ends.
TEST_F(DiagramPrintTest, TheLivePictureIsPublishedWhileADiagramPrints) {
  Open();
  CPreviewUI* preview = frame_->CurrentPreview();
  ASSERT_NE(preview, nullptr);
  DrawDiagram();
  NotifyFrom("app_bankbtn", "click");
  NotifyFrom("bolour_3", "click");
  Publish(preview);
  const uint32_t before = PublishedMiddle();
  NotifyFrom("bolour_6", "click");
  const uint32_t after = Control("bolour_6")->GetBkColor() & 0xFFFFFF;
  ASSERT_NE(before, after);
  ASSERT_EQ(PublishedMiddle(), before) << "published only at the output's tick";

  // The output's next tick is due as the print starts; nothing is pumped after it.
  plat::testing::AdvanceClock(100);
  bool ownerTookInput = true;
  plat::PostToThread(GetCurrentThreadId(), [&] { ownerTookInput = IsWindowEnabled(hwnd_) != FALSE; });
  NotifyFrom("list_btn_diagram", "itemselect", kPrintTool);
  EXPECT_EQ(PublishedMiddle(), after) << "no picture was published during the print";
  EXPECT_FALSE(ownerTookInput);
  EXPECT_TRUE(IsWindowEnabled(hwnd_));
  EXPECT_EQ(chooserOwner_, hwnd_);
  EXPECT_EQ(PdfPages(), 4);
}

// Margins the page set-up takes (20 mm of the sheet left printable) cut the 16-inch page into 400 sheets: the
// print is refused with a box on the studio's window, and no file is written.
TEST_F(DiagramPrintTest, APrintOfMoreThanAHundredPagesIsRefusedWithABox) {
  Open();
  DrawDiagram();
  DiagramPrintMargins() = RECT{9500, 13850, 9500, 13850};
  plat::testing::RecordMessageBoxes(IDOK);
  NotifyFrom("list_btn_diagram", "itemselect", kPrintTool);
  const std::vector<plat::testing::RecordedMessageBox> boxes = plat::testing::RecordedMessageBoxes();
  plat::testing::StopRecordingMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, hwnd_);
  EXPECT_NE(boxes[0].text.find("400 pages"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(boxes[0].caption, "Imprimer");
  EXPECT_NE(access(pdf_.c_str(), F_OK), 0);
  EXPECT_EQ(FilesInFolder(), 0) << "nothing is left in the folder";

  // Within the limit the same diagram prints.
  DiagramPrintMargins() = RECT{250, 500, 250, 500};
  NotifyFrom("list_btn_diagram", "itemselect", kPrintTool);
  EXPECT_EQ(PdfPages(), 4);
}

}  // namespace
