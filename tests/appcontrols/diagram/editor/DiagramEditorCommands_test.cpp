// The editor's commands: clipboard, dispatcher, links, order and duplication.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "appcontrols/diagram/editor/support/EditorFixture.h"

namespace editor_test {
namespace {

// Copies the paste buffer's rectangles out as values, so two fills of the buffer can be compared.
std::vector<std::array<LONG, 4>> PasteRects(CDiagramEntityContainer& model) {
  std::vector<std::array<LONG, 4>> rects;
  for (CDiagramEntity* e : *model.GetPaste()) {
    const RECT r = e->GetRect();
    rects.push_back({r.left, r.top, r.right, r.bottom});
  }
  return rects;
}

TEST_F(EditorTest, CopyAndItsCommandFillTheSameBufferAndPasteAddsCopiesAtTheSamePlace) {
  Place(Model(), new CEntityBox, 0, 0, true);
  Place(Model(), new CEntityLabel, 200, 10, true);
  editor->Copy();
  ASSERT_TRUE(editor->IsPaste());
  const auto byCall = PasteRects(Model());
  // This command fills the buffer exactly as Copy did.
  editor->OnCommandUI(4925, 0);
  EXPECT_EQ(PasteRects(Model()), byCall);
  editor->OnCommandUI(4940, 0);  // nothing
  EXPECT_EQ(Model().GetSize(), 2);

  // Each paste adds copies of both buffer entities at the same offset. The box at 0, 0 lands at
  // 10, 10 and the label at 200 lands at 210, so repeated pastes do not cascade.
  editor->Paste();
  editor->Paste();
  ASSERT_EQ(Model().GetSize(), 6);
  for (int i : {2, 4}) {
    EXPECT_EQ(Model().GetAt(i)->GetLeft(), 10);
    EXPECT_EQ(Model().GetAt(i)->GetTop(), 10);
    EXPECT_EQ(Model().GetAt(i + 1)->GetLeft(), 210);
  }
  EXPECT_EQ(Model().GetSelectCount(), 2) << "the last paste alone is selected";
  EXPECT_EQ(editor->GetAnchorObject(), Model().GetAt(5));
  // Every paste gives its copies fresh ids.
  EXPECT_NE(Model().GetAt(2)->GetIdText(), Model().GetAt(4)->GetIdText());

  // Undo removes the last paste, leaving 4 entities, and clears the anchor that pointed into it.
  editor->Undo();
  EXPECT_EQ(Model().GetSize(), 4);
  EXPECT_EQ(editor->GetAnchorObject(), nullptr);
  editor->OnCommandUI(4924, 0);  // cut
  // The cut removes the selected entities, leaving 2.
  EXPECT_EQ(Model().GetSize(), 2);
}

TEST_F(EditorTest, LinksNeedExactlyTwoSelectedEntities) {
  CDiagramEntity* a = Place(Model(), new CEntityBox, 0, 0, true);
  CDiagramEntity* b = Place(Model(), new CEntityBox, 300, 0, true);
  Place(Model(), new CEntityBox, 0, 300, true);
  // Three entities are selected, one too many for a link.
  EXPECT_FALSE(editor->CanLink());
  Model().GetAt(2)->Select(false);
  EXPECT_TRUE(editor->CanLink());
  // The new line is added at index 3.
  EXPECT_TRUE(editor->OnCreateLink());
  EXPECT_TRUE(editor->IsLinked());
  // A pair that is already linked cannot be linked again.
  EXPECT_FALSE(editor->CanLink());
  CDiagramEntity* line = Model().GetAt(3);
  editor->OnCommandUI(4929, 0);  // flip
  // Flipping moves the link type away from the 32 it started with.
  EXPECT_NE(line->GetLink()->GetLinkType(), 32);
  a->Select(true);
  b->Select(true);
  // Breaking the link removes the line entity, so the size goes back to 3.
  EXPECT_TRUE(editor->OnBreakLink());
  EXPECT_EQ(Model().GetSize(), 3);
}

TEST_F(EditorTest, OrderAndDuplicationActOnASingleSelection) {
  CDiagramEntity* a = Place(Model(), new CEntityBox, 0, 0);
  CDiagramEntity* b = Place(Model(), new CEntityBox, 200, 0);
  // Cleared so that the next step can show whether anything set it.
  editor->SetModified(false);
  editor->Front();  // nothing selected: only a repaint
  EXPECT_FALSE(editor->IsModified());
  a->Select(true);
  b->Select(true);
  // With two entities selected, Duplicate does nothing.
  editor->Duplicate();
  EXPECT_EQ(Model().GetSize(), 2);
  b->Select(false);
  // Front moves the single selected entity, a, to the last index.
  editor->Front();
  EXPECT_EQ(Model().GetAt(1), a);
  EXPECT_TRUE(editor->IsModified());
  editor->OnCommandUI(4939, 0);  // bottom
  EXPECT_EQ(Model().GetAt(0), a);

  editor->Duplicate();
  ASSERT_EQ(Model().GetSize(), 3);
  CDiagramEntity* clone = Model().GetAt(2);
  // The duplicate of a, which sits at 0, is placed 10 to the right, and the selection moves to it.
  EXPECT_EQ(clone->GetLeft(), 10);
  EXPECT_TRUE(clone->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  // A duplicate that would leave the page is dropped again.
  editor->SetVirtualSize({140, 80});
  // The selected clone sits at 10, so its copy would sit at 20 and end at 148 wide of a page only
  // 140 wide.
  editor->Duplicate();
  EXPECT_EQ(Model().GetSize(), 3);
  EXPECT_TRUE(clone->IsSelected());
}

TEST_F(EditorTest, ClearingAndFreeingTheEditor) {
  Place(Model(), new CEntityBox, 0, 0, true);
  // DeleteAll can be undone, as the next lines show.
  editor->DeleteAll();
  EXPECT_EQ(Model().GetSize(), 0);
  EXPECT_TRUE(editor->IsUndo());
  editor->Undo();
  EXPECT_EQ(Model().GetSize(), 1);
  // FreeEditor empties the model and both the undo and redo stacks.
  editor->FreeEditor();
  EXPECT_EQ(Model().GetSize(), 0);
  EXPECT_FALSE(editor->IsUndo());
  EXPECT_FALSE(editor->IsRedo());
}

}  // namespace
}  // namespace editor_test
