// The editor on the X display, driven by real mouse and keyboard input from an outside tool: two shapes and a
// link drawn with the mouse, undone and redone from the keyboard, saved, and read back to the same file.
#include <gtest/gtest.h>

#include <string>

#include "appcontrols/diagram/DiagramLink.h"
#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "plat/display.h"
#include "support/Programs.h"
#include "support/Pump.h"
#include "support/TempDir.h"
#include "ui/core/support/UiTestTree.h"

using namespace SkyvaneLib;
using testsupport::PumpUntil;
using testsupport::RunProgram;

namespace {

const int kX = 60, kY = 40, kW = 640, kH = 480;

class EditorWindow : public uicore_test::TestWindow {
 public:
  const char* GetWindowClassName() const override { return "TessalyDiagramE2E"; }
};

std::string Num(int v) { return std::to_string(v); }

// Moves the pointer to (x, y) of the window, waiting until the server has moved it.
void Point(int x, int y) { ASSERT_EQ(RunProgram({"xdotool", "mousemove", "--sync", Num(kX + x), Num(kY + y)}), 0); }
void Button(const char* action) { ASSERT_EQ(RunProgram({"xdotool", action, "1"}), 0); }
void Keys(const char* keys) { ASSERT_EQ(RunProgram({"xdotool", "key", keys}), 0); }

TEST(DiagramEditorX11, ShapesAndALinkDrawnWithTheMouseSurviveUndoRedoSaveAndReload) {
  if (!plat::UseX11IfReachable()) GTEST_SKIP() << "no X display";
  EditorWindow w;
  ASSERT_NE(w.Create(nullptr, "Diagram", WS_POPUP | WS_VISIBLE, 0, kX, kY, kW, kH), nullptr);
  auto* editor = new CDiagramEditorUI(&w.pm);
  ASSERT_TRUE(w.pm.AttachDialog(editor));
  w.ShowWindow(true, true);
  CDiagramEntityContainer& model = editor->GetModel();
  ASSERT_TRUE(PumpUntil([&] { return editor->GetPos().right == kW; }));

  // A box, then a condition: each a click with the tool armed.
  editor->SetPipeEntity(ID_BOX);
  Point(40, 40);
  Button("click");
  ASSERT_TRUE(PumpUntil([&] { return model.GetSize() == 1 && editor->GetInteractMode() == 0; }));
  editor->SetPipeEntity(ID_CONDITION);
  Point(300, 240);
  Button("click");
  ASSERT_TRUE(PumpUntil([&] { return model.GetSize() == 2 && editor->GetInteractMode() == 0; }));
  CDiagramEntity* box = model.GetAt(0);
  CDiagramEntity* condition = model.GetAt(1);
  EXPECT_EQ(box->GetType(), ID_BOX);
  EXPECT_EQ(condition->GetType(), ID_CONDITION);

  // A link dragged from the box's centre to the condition's.
  editor->SetPipeEntity(ID_LINKABLE_LINE_SEGMENT);
  const POINT from = box->CenterObject(), to = condition->CenterObject();
  Point(from.x - 2, from.y);
  Point(from.x, from.y);
  ASSERT_TRUE(PumpUntil([&] { return box->IsLinkable(); }));
  Button("mousedown");
  ASSERT_TRUE(PumpUntil([&] { return model.GetSize() == 3; }));
  Point((from.x + to.x) / 2, (from.y + to.y) / 2);
  Point(to.x, to.y);
  ASSERT_TRUE(PumpUntil([&] { return condition->IsLinkable(); }));
  Button("mouseup");
  CDiagramLink* link = model.GetAt(2)->GetLink();
  ASSERT_TRUE(PumpUntil([&] { return link->GetTo() != nullptr; }));
  EXPECT_EQ(link->GetFrom(), box);
  EXPECT_EQ(link->GetTo(), condition);

  // Undo takes the link away, redo brings it back.
  Keys("ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return model.GetSize() == 2; }));
  Keys("ctrl+y");
  ASSERT_TRUE(PumpUntil([&] { return model.GetSize() == 3; }));
  ASSERT_NE(model.GetAt(2)->GetLink(), nullptr);
  EXPECT_NE(model.GetAt(2)->GetLink()->GetTo(), nullptr);

  testsupport::TempDir dir("diagram-e2e", testsupport::TempDir::Where::Memory);
  editor->SetDirFile(dir.path().c_str());
  editor->SetFileName("drawn.aut");
  ASSERT_TRUE(editor->OnSaveEditor());
  const std::string saved = dir.Read("drawn.aut");
  EXPECT_NE(saved.find("<FROM Identifiant=\"" + model.GetAt(0)->GetIdText() + "\""), std::string::npos);

  editor->ClearUI();
  editor->SetDirFile(dir.path().c_str());
  editor->SetFileName("drawn.aut");
  ASSERT_TRUE(editor->OnLoadEditor());
  ASSERT_EQ(model.GetSize(), 3);
  editor->SetFileName("again.aut");
  ASSERT_TRUE(editor->OnSaveEditor());
  EXPECT_EQ(dir.Read("again.aut"), saved);
}

}  // namespace
