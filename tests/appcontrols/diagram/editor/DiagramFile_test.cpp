// Diagram files: the exact bytes written, round trips, the settings read back, the bounds put on what a file
// may say, and failures that leave the file or the open diagram as they were.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "appcontrols/diagram/DiagramLink.h"
#include "appcontrols/diagram/editor/FileReplace.h"
#include "appcontrols/diagram/editor/support/EditorFixture.h"
#include "plat/codepage.h"
#include "plat/gdi_testing.h"
#include "support/HostileFiles.h"
#include "support/Pump.h"
#include "support/TempDir.h"

namespace editor_test {
namespace {

using diagram_test::LinkPair;

const char kEmptyFile[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<text>G\xE9n\xE9rer par ........ </text>\r\n"
    "<MainEditor Grid=\"0\"  gcx=\"8\"  gcy=\"8\"  mcx=\"8\"  mcy=\"8\"  Snap=\"1\"  Zoom=\"1.000\"  Width=\"16\"  "
    "Heigth=\"16\"  Color=\"250,250,230\" >\r\n"
    "</MainEditor>\r\n"
    "<Objects>\r\n"
    "</Objects>\r\n"
    "<Links>\r\n"
    "</Links>\r\n";

// A file of our own making: the settings element's attributes, then the entity and link elements.
std::string AutFile(const std::string& settings, const std::string& objects, const std::string& links = "") {
  return "<?xml version=\"1.0\"?>\n<MainEditor " + settings + " >\n</MainEditor>\n<Objects>\n" + objects +
         "</Objects>\n<Links>\n" + links + "</Links>\n";
}

std::string Entity(const std::string& name, int type, int id, const std::string& rect) {
  return "<" + name + " Type=\"" + std::to_string(type) + "\" Identifiant=\"" + std::to_string(id) +
         "\" Rectangle=\"" + rect + "\" >\n</" + name + ">\n";
}

class FileTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    editor->SetDirFile(dir.path().c_str());
    editor->SetFileName("flux.aut");
  }
  void TearDown() override {
    diagram::SetFileWriteForTest(nullptr);
    EditorTest::TearDown();
  }
  // What the open action does: empty the editor, name the file, load.
  bool Reload(const char* name = "flux.aut") {
    editor->ClearUI();
    editor->SetDirFile(dir.path().c_str());
    editor->SetFileName(name);
    return editor->OnLoadEditor();
  }
  bool LoadText(const std::string& text) {
    dir.Write("hand.aut", text);
    return Reload("hand.aut");
  }
  std::string Saved() const { return dir.Read("flux.aut"); }

  // In memory when the machine has it: every save flushes its file to the disk.
  testsupport::TempDir dir{"diagram-files", testsupport::TempDir::Where::Memory};
};

TEST_F(FileTest, AnEmptyDiagramIsWrittenByteForByteAndReadsBackEmpty) {
  editor->SetModified(true);
  ASSERT_TRUE(editor->OnSaveEditor());
  EXPECT_FALSE(editor->IsModified());
  EXPECT_EQ(Saved(), std::string(kEmptyFile));
  ASSERT_TRUE(Reload());
  EXPECT_EQ(Model().GetSize(), 0);
  EXPECT_FALSE(editor->IsModified());
  EXPECT_EQ(editor->GetVirtualSize().cx, 1536);
  EXPECT_DOUBLE_EQ(editor->GetZoom(), 1.0);
  EXPECT_TRUE(editor->GetSnapToGrid());
}

TEST_F(FileTest, EntitiesLinksSettingsAndAwkwardTitlesSurviveARoundTrip) {
  CDiagramEntity* box = Place(Model(), new CEntityBox, 16, 24);
  CDiagramEntity* cond = Place(Model(), new CEntityCondition, 300, 200);
  box->SetBodyColor(RGB(10, 20, 30));
  box->SetTitle("Say \"hi\" <now> & go");
  CDiagramEntity* line = LinkPair(Model(), box, cond);
  line->GetLink()->SetLinkType(48);
  editor->ShowGrid(true);
  editor->SetGridSize({10, 12});
  editor->SetZoom(2.25);
  const std::string ids[] = {box->GetIdText(), cond->GetIdText(), line->GetIdText()};
  const RECT lineRect = line->GetRect();
  ASSERT_TRUE(editor->OnSaveEditor());

  ASSERT_TRUE(Reload());
  ASSERT_EQ(Model().GetSize(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Model().GetAt(i)->GetIdText(), ids[i]);
  CDiagramEntity* box2 = Model().GetAt(0);
  EXPECT_EQ(box2->GetTitle(), "Say \"hi\" <now> & go");
  EXPECT_EQ(box2->GetBodyColor(), RGB(10, 20, 30));
  EXPECT_EQ(box2->GetLeft(), 16);
  EXPECT_EQ(box2->GetBottom(), 24 + 64);
  const CDiagramLink* link = Model().GetAt(2)->GetLink();
  EXPECT_EQ(link->GetFrom(), box2);
  EXPECT_EQ(link->GetTo(), Model().GetAt(1));
  EXPECT_EQ(link->GetLinkType(), 48);
  EXPECT_EQ(Model().GetAt(2)->GetRect().right, lineRect.right);
  EXPECT_TRUE(editor->IsGridVisible());
  EXPECT_EQ(editor->GetGridSize().cx, 10);
  EXPECT_EQ(editor->GetGridSize().cy, 12);
  EXPECT_DOUBLE_EQ(editor->GetZoom(), 2.25);
  EXPECT_FALSE(editor->IsModified());

  // New entities take ids above the loaded ones: no two entities share an id text.
  CDiagramEntity* fresh = Place(Model(), new CEntityBox, 500, 500);
  EXPECT_GT(fresh->GetId(), box2->GetId());
  ASSERT_TRUE(LoadText(AutFile("Zoom=\"1\"", Entity("B", 3, 90000, "0,0,128,64"))));
  const std::unique_ptr<CEntityBox> next(new CEntityBox);
  EXPECT_GT(next->GetId(), 90000);
}

// Class counters count on from the largest id a file holds: an id at the top of the int range would leave them no
// room (the saved fuzz input: a box at INT_MAX, then a new box). Such an entity takes a new id, and the links that
// name it follow.
TEST_F(FileTest, IdsAtTheTopOfTheRangeTakeNewOnesAndTheirLinksFollow) {
  ASSERT_TRUE(LoadText(testsupport::ReadFile(std::string(TESSALY_TEST_FIXTURES) + "/fuzz/diagram-id-at-int-max.aut")));
  ASSERT_EQ(Model().GetSize(), 1);
  const std::unique_ptr<CEntityBox> next(new CEntityBox);
  EXPECT_NE(next->GetIdText(), Model().GetAt(0)->GetIdText());
  EXPECT_GT(next->GetId(), Model().GetAt(0)->GetId());

  const struct {
    int stored;
    bool kept;
  } cases[] = {{2147483647, false}, {2147483646, false}, {1 << 30, false}, {7, true}, {-7, true}};
  for (const auto& c : cases) {
    const std::string id = std::to_string(c.stored);
    const std::string link = "<ID_LINKABLE_LINE_SEGMENT_" + id + " t_link=\"32\" >\n<FROM Identifiant=\"ID_BOX_" + id +
                             "\" Type=\"2\" >\n</FROM>\n<TO Identifiant=\"ID_CONDITION_5\" Type=\"1\" >\n</TO>\n"
                             "</ID_LINKABLE_LINE_SEGMENT_" + id + ">\n";
    ASSERT_TRUE(LoadText(AutFile("", Entity("A", 3, c.stored, "0,0,128,64") + Entity("B", 1, 5, "300,0,428,64") +
                                         Entity("L", 7, c.stored, "64,32,364,32"),
                                 link)))
        << id;
    ASSERT_EQ(Model().GetSize(), 3) << id;
    CDiagramEntity* box = Model().GetAt(0);
    const CDiagramLink* joined = Model().GetAt(2)->GetLink();
    EXPECT_EQ(box->GetId() == c.stored, c.kept) << id;
    EXPECT_EQ(joined->GetFrom(), box) << id;
    EXPECT_EQ(joined->GetFromId(), box->GetIdText()) << id;
    EXPECT_EQ(joined->GetTo(), Model().GetAt(1)) << id;
    const std::unique_ptr<CEntityBox> fresh(new CEntityBox);
    EXPECT_NE(fresh->GetIdText(), box->GetIdText()) << id;

    // What was renumbered is saved so, and reads back linked.
    ASSERT_TRUE(editor->OnSaveEditor()) << id;
    const std::string boxId = box->GetIdText();
    ASSERT_TRUE(Reload("hand.aut")) << id;
    EXPECT_EQ(Model().GetAt(0)->GetIdText(), boxId) << id;
    EXPECT_EQ(Model().GetAt(2)->GetLink()->GetFrom(), Model().GetAt(0)) << id;
  }
}

TEST_F(FileTest, SettingsAreReadAsTheyComeAndUnknownEntitiesAreSkipped) {
  struct Case {
    std::string settings;
    double zoom;
    SIZE grid;
  } cases[] = {
      {"Zoom=\"12.5\"", 7.9, {8, 8}},
      {"Zoom=\"-3\"", 0.0, {8, 8}},
      {"Zoom=\"nan\"", 1.0, {8, 8}},
      {"gcx=\"20\"", 1.0, {8, 8}},  // without gcy: unchanged
      {"gcx=\"20\" gcy=\"0\"", 1.0, {8, 8}},  // a grid of no size is refused
      {"gcx=\"20\" gcy=\"30\"", 1.0, {20, 30}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadText(AutFile(c.settings, ""))) << c.settings;
    EXPECT_DOUBLE_EQ(editor->GetZoom(), c.zoom) << c.settings;
    EXPECT_EQ(editor->GetGridSize().cx, c.grid.cx) << c.settings;
    EXPECT_EQ(editor->GetGridSize().cy, c.grid.cy) << c.settings;
  }
  // Type 9 is no entity; a link naming a line that is not there loads nothing.
  ASSERT_TRUE(LoadText(AutFile("", Entity("A", 3, 1, "0,0,128,64") + Entity("Z", 9, 1, "0,0,10,10") +
                                       Entity("C", 1, 1, "200,0,328,64"),
                               "<ID_LINKABLE_LINE_SEGMENT_77 t_link=\"32\" >\n<FROM Identifiant=\"ID_BOX_1\" "
                               "Type=\"2\" >\n</FROM>\n</ID_LINKABLE_LINE_SEGMENT_77>\n")));
  ASSERT_EQ(Model().GetSize(), 2);
  EXPECT_EQ(Model().GetAt(0)->GetType(), ID_BOX);
  EXPECT_EQ(Model().GetAt(1)->GetType(), ID_CONDITION);
}

TEST_F(FileTest, ThePageIsStoredInInchesAndReadAtTheScreensResolution) {
  ASSERT_TRUE(editor->OnSaveEditor());
  plat::testing::SetScreenDpi(120);
  editor->DoInit();  // the editor records the screen again
  plat::testing::SetScreenDpi(96);
  EXPECT_EQ(editor->GetScreenResolution(), 120);
  ASSERT_TRUE(Reload());
  EXPECT_EQ(editor->GetVirtualSize().cx, 1920);
  EXPECT_EQ(editor->GetVirtualSize().cy, 1920);
  // An editor that never saw a screen counts 96 dots per inch.
  CDiagramEditorUI loose(nullptr);
  EXPECT_EQ(loose.GetScreenResolution(), 0);
  loose.SetDirFile(dir.path().c_str());
  loose.SetFileName("flux.aut");
  ASSERT_TRUE(loose.OnLoadEditor());
  EXPECT_EQ(loose.GetVirtualSize().cx, 1536);
}

namespace {
int FilesIn(const std::string& folder) {
  int count = 0;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) count += e->d_name[0] != '.';
    closedir(d);
  }
  return count;
}

ssize_t g_budget = 0;
// The disk fills up after g_budget bytes.
ssize_t FullDiskWrite(int fd, const void* data, size_t size) {
  if (g_budget <= 0) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t n = write(fd, data, std::min<size_t>(size, static_cast<size_t>(g_budget)));
  g_budget -= n;
  return n;
}
}  // namespace

TEST_F(FileTest, ASaveThatFailsHalfWayKeepsTheEarlierFileWhole) {
  Place(Model(), new CEntityBox, 0, 0);
  ASSERT_TRUE(editor->OnSaveEditor());
  const std::string before = Saved();
  Place(Model(), new CEntityBox, 200, 0);
  g_budget = 100;
  diagram::SetFileWriteForTest(FullDiskWrite);
  EXPECT_FALSE(editor->OnSaveEditor());
  EXPECT_TRUE(editor->IsModified());
  EXPECT_EQ(Saved(), before);
  diagram::SetFileWriteForTest(nullptr);
  ASSERT_TRUE(editor->OnSaveEditor());
  EXPECT_NE(Saved(), before);
  EXPECT_EQ(FilesIn(dir.path()), 1) << "no temporary file stays beside it";
}

// Saves are written on workers, which may come in any order: a save made before one already written to the same
// file leaves that file as the later one wrote it; once renamed, a save goes to its new file.
TEST_F(FileTest, AnEarlierSaveWrittenLateNeverReplacesALaterOne) {
  Place(Model(), new CEntityBox, 0, 0);
  DiagramSave earlier;
  ASSERT_TRUE(editor->MakeSave(earlier));
  Place(Model(), new CEntityBox, 200, 0);
  DiagramSave later;
  ASSERT_TRUE(editor->MakeSave(later));
  ASSERT_TRUE(WriteDiagramSave(later));
  EXPECT_TRUE(WriteDiagramSave(earlier));
  EXPECT_EQ(Saved(), later.bytes);
  EXPECT_NE(earlier.bytes, later.bytes);

  DiagramSave renamed;
  editor->SetFileName("fl\xFBte.aut");
  ASSERT_TRUE(editor->MakeSave(renamed));
  editor->SetFileName("flux.aut");
  DiagramSave back;
  ASSERT_TRUE(editor->MakeSave(back));
  ASSERT_TRUE(WriteDiagramSave(back));
  ASSERT_TRUE(WriteDiagramSave(renamed));
  EXPECT_EQ(dir.Read(plat::Cp1252ToUtf8("fl\xFBte.aut")), renamed.bytes);
  EXPECT_EQ(FilesIn(dir.path()), 2) << "no temporary file stays beside them";
}

TEST_F(FileTest, ABrokenOrTruncatedFileLeavesTheOpenDiagramAsItWas) {
  Place(Model(), new CEntityBox, 0, 0);
  LinkPair(Model(), Place(Model(), new CEntityBox, 0, 200), Model().GetAt(0));
  ASSERT_TRUE(editor->OnSaveEditor());
  const std::string whole = Saved();
  for (size_t cut = 0; cut < whole.size(); cut += 5) {
    dir.Write("cut.aut", whole.substr(0, cut));
    editor->ClearUI();
    Place(Model(), new CEntityLabel, 40, 40);
    editor->SetZoom(1.5);
    editor->SetModified(true);
    editor->SetDirFile(dir.path().c_str());
    editor->SetFileName("cut.aut");
    if (editor->OnLoadEditor()) continue;  // cut after what a diagram needs: a whole file still
    EXPECT_EQ(Model().GetSize(), 1) << "cut at " << cut;
    EXPECT_DOUBLE_EQ(editor->GetZoom(), 1.5) << "cut at " << cut;
    EXPECT_TRUE(editor->IsModified()) << "cut at " << cut;
  }
  dir.Write("cut.aut", whole.substr(0, whole.find("</Objects>") - 10));
  EXPECT_FALSE(editor->OnLoadEditor());
  editor->SetZoom(1.5);
  dir.Write("cut.aut", "<MainEditor Zoom=\"3\" ></MainEditor>");
  EXPECT_FALSE(editor->OnLoadEditor()) << "no Objects";
  EXPECT_DOUBLE_EQ(editor->GetZoom(), 1.5);
}

TEST_F(FileTest, CraftedSizesAreBoundedAndTheDiagramStillPaints) {
  const std::string huge = "-2147483648,-2147483648,2147483647,2147483647";
  ASSERT_TRUE(LoadText(AutFile("Width=\"2147483647\" Heigth=\"99999999\" mcx=\"2147483647\" mcy=\"5\" Zoom=\"7.9\"",
                               Entity("A", 3, 1, huge) + Entity("B", 1, 2, huge) + Entity("C", 8, 3, huge) +
                                   Entity("D", 2, 4, huge) + Entity("E", 4, 5, huge) + Entity("F", 5, 6, huge) +
                                   Entity("G", 6, 7, huge) + Entity("H", 7, 8, huge))));
  ASSERT_EQ(Model().GetSize(), 8);
  EXPECT_LE(editor->GetVirtualSize().cx, 100000);
  EXPECT_LE(editor->GetVirtualSize().cy, 100000);
  EXPECT_EQ(editor->GetMarkerSize().cx, 8) << "an absurd marker is refused";
  for (CDiagramEntity* e : Model().GetData()) {
    EXPECT_GE(e->GetLeft(), -100000);
    EXPECT_LE(e->GetRight(), 100000);
  }
  Model().SelectAll();
  editor->ShowGrid(true);
  plat::testing::MemoryDib dib(400, 300);
  for (double zoom : {7.9, 1.0, 0.01, 0.0}) {
    editor->SetZoom(zoom);
    editor->OnPaintUI(dib.dc, RECT{0, 0, 400, 300});
  }
}

// What "Ouvrir projet" costs grows with the file, not with its nesting times its tags: 250 nested elements around
// a long tag or a long text, a file of 256 kB. (Each level once kept its own copy of the long tag: some 65 MB.)
TEST_F(FileTest, OpeningAFileTakesMemoryInProportionToItsSizeWhateverItsNesting) {
  constexpr size_t kFileBytes = 256 << 10;
  std::string starts, ends;
  for (int i = 0; i < 250; ++i) {
    starts += "<n" + std::to_string(i) + ">";
    ends = "</n" + std::to_string(i) + ">" + ends;
  }
  const std::string fill(kFileBytes - AutFile("", starts + ends).size() - 8, 'y'), half = fill.substr(fill.size() / 2);
  const struct {
    const char* shape;
    std::string inner;
    bool opens;
  } cases[] = {
      {"a long tag left open", "<" + fill + ">", false},
      {"a long tag cut by the next", "<" + fill, false},
      {"a long tag and its end tag", "<" + half + "></" + half + ">", false},  // no writer makes such a name
      {"a long text", fill, true},
  };
  for (const auto& c : cases) {
    dir.Write("nested.aut", AutFile("", starts + c.inner + ends));
    const long peakKb = testsupport::PeakMemoryGrowthKb([&] {
      CDiagramEditorUI opening(nullptr);
      opening.SetDirFile(dir.path().c_str());
      opening.SetFileName("nested.aut");
      opening.OnOpenEditor();
    });
    EXPECT_GE(peakKb, 0) << c.shape;
    EXPECT_LT(peakKb, static_cast<long>(8 * kFileBytes / 1024 + 8192)) << c.shape;
    editor->SetFileName("nested.aut");
    EXPECT_EQ(editor->OnOpenEditor(), c.opens) << c.shape;
  }
}

// A file that holds more elements, attributes and texts than the editor's budget is refused before its tree or
// its shapes take the memory, however it is shaped, and the open diagram stays. (A budget of 3,000 here: the
// editor's own is a million.)
TEST_F(FileTest, AFileBeyondTheBudgetIsRefusedBeforeItsMemoryIsTaken) {
  constexpr unsigned long kBudget = 3000;
  constexpr size_t kFileBytes = 2 << 20;
  auto repeat = [](const std::string& piece, size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += piece;
    return out;
  };
  std::string shapes;
  for (int i = 1; i <= 100; ++i) shapes += Entity("Box_" + std::to_string(i), 3, i, "0,0,128,64");
  const struct {
    const char* shape;
    std::string file;
    bool opens;
  } cases[] = {
      {"100 shapes", AutFile("", shapes), true},
      {"lines", AutFile("", repeat("<a Type=\"7\"></a>", kFileBytes)), false},
      {"empty elements", AutFile("", repeat("<a></a>", kFileBytes)), false},
      {"start tags never ended", AutFile("", repeat("<a>", kFileBytes)), false},
      {"a tag that never ends", AutFile("", "<a" + repeat(" x=\"1\"", kFileBytes)), false},
  };
  for (const auto& c : cases) {
    dir.Write("big.aut", c.file);
    const long peakKb = testsupport::PeakMemoryGrowthKb([&] {
      CDiagramEditorUI opening(nullptr);
      opening.SetFileBudget(kBudget);
      opening.SetDirFile(dir.path().c_str());
      opening.SetFileName("big.aut");
      opening.OnOpenEditor();
    });
    EXPECT_GE(peakKb, 0) << c.shape;
    EXPECT_LT(peakKb, static_cast<long>(8 * kFileBytes / 1024 + 8192)) << c.shape;

    editor->ClearUI();
    Place(Model(), new CEntityLabel, 40, 40);
    editor->SetFileBudget(kBudget);
    editor->SetDirFile(dir.path().c_str());
    editor->SetFileName("big.aut");
    EXPECT_EQ(editor->OnOpenEditor(), c.opens) << c.shape;
    EXPECT_EQ(Model().GetSize(), c.opens ? 100 : 1) << c.shape;
  }
}

// A title of megabytes (a file may hold one up to its cap) costs the editor's paint, on the thread that also
// publishes the live picture, only what can show of it: a label of a few lines, one as large as the page may
// be, a connector and a line, each with 8 MiB of words, open and paint at three zooms and two scroll positions
// well within the bound (the paint took seconds to minutes). The file keeps the title whole: saved, it reads
// back as it was.
TEST_F(FileTest, AShapesTitleOfMegabytesCostsAPaintOnlyWhatShowsAndIsSavedWhole) {
  std::string title;
  while (title.size() < (8u << 20)) title += "Texte de l'\xE9tiquette ";
  auto shape = [&title](int type, const char* rect) {
    return "<S Type=\"" + std::to_string(type) + "\" Identifiant=\"1\" Rectangle=\"" + rect + "\" Titre=\"" + title +
           "\" >\n</S>\n";
  };
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"a label of a few lines", AutFile("", shape(5, "40,40,360,120"))},
      {"a label as large as the page may be", AutFile("", shape(5, "-100000,-100000,100000,100000"))},
      {"a connector", AutFile("", shape(2, "40,40,72,72"))},
      {"a line", AutFile("", shape(6, "40,300,900,700"))},
  };
  for (const auto& c : cases) {
    dir.Write("long.aut", c.file);
    EXPECT_TRUE(testsupport::EndsWithin(20, [&] {
      CDiagramEditorUI opening(nullptr);
      opening.SetPos(RECT{0, 0, 1280, 1024});
      opening.SetDirFile(dir.path().c_str());
      opening.SetFileName("long.aut");
      if (!opening.OnOpenEditor()) _exit(1);
      plat::testing::MemoryDib dib(1280, 1024);
      for (double zoom : {1.0, 7.9, 0.1}) {
        opening.SetZoom(zoom);
        opening.SetupScrollbars();
        for (int scroll : {0, 1 << 30}) {
          opening.SetHScroll(scroll);
          opening.SetVScroll(scroll);
          opening.OnPaintUI(dib.dc, RECT{0, 0, 1280, 1024});
        }
      }
    })) << c.what;

    ASSERT_TRUE(Reload("long.aut")) << c.what;
    ASSERT_EQ(Model().GetSize(), 1) << c.what;
    editor->SetFileName("flux.aut");
    ASSERT_TRUE(editor->OnSaveEditor()) << c.what;
    ASSERT_TRUE(Reload()) << c.what;
    ASSERT_EQ(Model().GetSize(), 1) << c.what;
    EXPECT_TRUE(Model().GetAt(0)->GetTitle() == title) << c.what << ": the title is kept whole";
  }
}

// What shows of a long title is its beginning, as it was: a label titled with 100,000 characters of words paints
// as the same label titled only with what its rectangle has room for.
TEST_F(FileTest, WhatShowsOfALongTitleIsItsBeginning) {
  std::string title;
  for (int i = 0; title.size() < 100000; ++i) title += "mot" + std::to_string(i) + " ";
  auto painted = [this](const std::string& text) {
    editor->ClearUI();
    CDiagramEntity* label = Place(Model(), new CEntityLabel, 40, 40);
    label->SetRect(40, 40, 360, 120);
    label->SetTitle(text);
    plat::testing::MemoryDib dib(400, 300, 0xFFFFFFFF);
    editor->OnPaintUI(dib.dc, RECT{0, 0, 400, 300});
    return std::vector<uint32_t>(dib.px, dib.px + 400 * 300);
  };
  const std::vector<uint32_t> whole = painted(title), room = painted(title.substr(0, 2000));
  EXPECT_TRUE(whole == room);
  EXPECT_FALSE(whole == painted("")) << "the title shows";
}

TEST_F(FileTest, ASaveOrLoadAskedFromAnotherThreadRunsOnTheEditorsThread) {
  Place(Model(), new CEntityBox, 0, 0);
  bool saved = false, loaded = false;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    saved = editor->OnSaveEditor();
    done = true;
  });
  // The worker waits for this thread, which makes the diagram into bytes while it serves its messages; the worker
  // writes them.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(saved);
  editor->ClearUI();
  editor->SetDirFile(dir.path().c_str());
  editor->SetFileName("flux.aut");
  done = false;
  std::thread loader([&] {
    loaded = editor->OnLoadEditor();
    done = true;
  });
  EXPECT_TRUE(testsupport::PumpUntil([&] { return done.load(); }));
  loader.join();
  EXPECT_TRUE(loaded);
  EXPECT_EQ(Model().GetSize(), 1);
}

}  // namespace
}  // namespace editor_test
