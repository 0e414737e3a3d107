// "Imprimer" of the automation page on a studio that is on air: the live picture goes on being published while
// the diagram prints, and a print that cannot be made says why in a box on the studio's window.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "appcontrols/diagram/DiagramShapes.h"
#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/lists/DiagramListUI.h"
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
constexpr int kGridTool = 20;  // "Afficher grille"

class DiagramPrintTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    plat::SetPrintFileChooser([this](HWND owner, std::string& path) {
      chooserOwner_ = owner;
      ++chooserAsked_;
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

  // A press of the mouse on a row of the automation toolbar, as the operator's click gives it.
  void PressTool(int row) {
    auto* toolbar = frame_->FindAs<CDiagramListUI>("list_btn_diagram");
    ASSERT_NE(toolbar, nullptr);
    CControlUI* item = toolbar->GetItemAt(row);
    ASSERT_NE(item, nullptr);
    const RECT at = item->GetPos();
    tagTEventUI press{};
    press.Type = UIEVENT_BUTTONDOWN;
    press.pSender = item;
    press.dwTimestamp = GetTickCount();
    press.ptMouse = POINT{(at.left + at.right) / 2, (at.top + at.bottom) / 2};
    item->Event(press);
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
  int chooserAsked_ = 0;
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

// Every print that ends without its PDF says why in a box on the studio's window, and in the trace; what can be
// known before a file name is asked for (more sheets than a print takes, a page whose picture is beyond what a
// bitmap holds) is refused before the save dialog opens. Nothing is left in the folder.
TEST_F(DiagramPrintTest, APrintThatCannotBeMadeSaysWhyOnTheStudioWindow) {
  Open();
  DrawDiagram();
  CDiagramEditorUI* editor = frame_->FindAs<CDiagramEditorUI>("uiDiagramEditor");
  const std::string pdf = pdf_;
  const struct Case {
    const char* what;
    RECT margins;
    SIZE page;          // 0: the default 16-inch page
    const char* setUp;  // made in the folder first: "file" or "folder" at `at`
    std::string at, path;
    bool asked;  // whether the file name is asked for
    const char* reason;
  } cases[] = {
      // The page set-up's narrowest margins (20 mm of the sheet left) cut the 16-inch page into 400 sheets.
      {"400 sheets", {9500, 13850, 9500, 13850}, {}, nullptr, "", pdf, false, "400 pages"},
      // 80 x 90 inches: 80 sheets, but a picture of 23040 x 25920 dots.
      {"picture over the cap", {250, 500, 250, 500}, {7680, 8640}, nullptr, "", pdf, false, "23040 x 25920 points"},
      {"a folder that is a file", {250, 500, 250, 500}, {}, "file", dir_.File("Dossier"),
       dir_.File("Dossier/Sch\xC3\xA9ma.pdf"), true, "dossier introuvable"},
      {"a file name that is a folder", {250, 500, 250, 500}, {}, "folder", pdf, pdf, true, "acc\xE8s refus\xE9"},
  };
  for (const Case& c : cases) {
    if (c.setUp && std::string(c.setUp) == "file") testsupport::WriteFile(c.at, "not a folder");
    if (c.setUp && std::string(c.setUp) == "folder") mkdir(c.at.c_str(), 0700);
    const SIZE page = editor->GetVirtualSize();
    if (c.page.cx) editor->SetVirtualSize(c.page);
    DiagramPrintMargins() = c.margins;
    pdf_ = c.path;
    chooserAsked_ = 0;
    plat::testing::RecordMessageBoxes(IDOK);
    NotifyFrom("list_btn_diagram", "itemselect", kPrintTool);
    const std::vector<plat::testing::RecordedMessageBox> boxes = plat::testing::RecordedMessageBoxes();
    plat::testing::StopRecordingMessageBoxes();
    editor->SetVirtualSize(page);
    EXPECT_EQ(chooserAsked_, c.asked ? 1 : 0) << c.what;
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].owner, hwnd_) << c.what;
    EXPECT_EQ(boxes[0].caption, "Imprimer") << c.what;
    EXPECT_NE(boxes[0].text.find(c.reason), std::string::npos) << c.what << ": " << boxes[0].text;
    EXPECT_TRUE(trace_->HasFailure("CDiagramEditorUI::OnPrintUI", boxes[0].text)) << c.what;
    EXPECT_EQ(FilesInFolder(), c.setUp ? 1 : 0) << c.what << ": nothing is left in the folder";
    struct stat st{};
    EXPECT_FALSE(stat(c.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) << c.what << ": a PDF was written";
    if (c.setUp) {
      unlink(c.at.c_str());
      rmdir(c.at.c_str());
    }
  }

  // Within the limits the same diagram prints.
  pdf_ = pdf;
  DiagramPrintMargins() = RECT{250, 500, 250, 500};
  NotifyFrom("list_btn_diagram", "itemselect", kPrintTool);
  EXPECT_EQ(PdfPages(), 4);
}

// A tool pressed again right after acts again: the toolbar's row is already selected then, and the press is
// what counts. "Imprimer" twice asks for two PDFs, and the second refused print says so as the first did.
TEST_F(DiagramPrintTest, EveryPressOnAToolActsThoughItsRowIsSelectedAlready) {
  Open();
  DrawDiagram();
  CDiagramEditorUI* editor = frame_->FindAs<CDiagramEditorUI>("uiDiagramEditor");
  const bool grid = editor->IsGridVisible();
  PressTool(kGridTool);
  EXPECT_NE(editor->IsGridVisible(), grid);
  PressTool(kGridTool);
  EXPECT_EQ(editor->IsGridVisible(), grid) << "the second press shows the grid as it was";

  PressTool(kPrintTool);
  PressTool(kPrintTool);
  EXPECT_EQ(chooserAsked_, 2);
  EXPECT_EQ(PdfPages(), 4);

  // Past the sheets a print takes, each press is refused with its own box.
  DiagramPrintMargins() = RECT{9500, 13850, 9500, 13850};
  plat::testing::RecordMessageBoxes(IDOK);
  PressTool(kPrintTool);
  PressTool(kPrintTool);
  const std::vector<plat::testing::RecordedMessageBox> boxes = plat::testing::RecordedMessageBoxes();
  plat::testing::StopRecordingMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) EXPECT_NE(box.text.find("400 pages"), std::string::npos) << box.text;
  EXPECT_EQ(chooserAsked_, 2);

  // A folder heading pressed twice opens it and closes it again, and acts on nothing.
  auto* toolbar = frame_->FindAs<CDiagramListUI>("list_btn_diagram");
  Node* folder = reinterpret_cast<Node*>(toolbar->GetItemAt(0)->GetTag());
  ASSERT_NE(folder, nullptr);
  const bool open = folder->data().child_visible_;
  PressTool(0);
  PressTool(0);
  EXPECT_EQ(folder->data().child_visible_, open);
  EXPECT_EQ(chooserAsked_, 2);
}

}  // namespace
