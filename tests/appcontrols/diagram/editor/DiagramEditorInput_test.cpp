// The editor's mouse and keyboard, driven with synthetic events: selection, moves, resizes, insertion, links
// drawn with the mouse, the rubber band, the page's own resize and the keys.
#include <gtest/gtest.h>

#include "appcontrols/diagram/DiagramLink.h"
#include "appcontrols/diagram/editor/support/EditorFixture.h"

namespace editor_test {
namespace {

using diagram_test::LinkPair;

// Two boxes side by side, (0, 0) and (300, 0), joined by a line from A's centre (64, 32) to B's (364, 32).
struct Linked {
  CDiagramEntity* a;
  CDiagramEntity* b;
  CDiagramEntity* line;
};

Linked TwoLinkedBoxes(CDiagramEntityContainer& model) {
  Linked l{};
  l.a = Place(model, new CEntityBox, 0, 0);
  l.b = Place(model, new CEntityBox, 300, 0);
  l.line = LinkPair(model, l.a, l.b);
  return l;
}

TEST_F(EditorTest, ArrowKeysMoveTheSelectionByAGridStepSeenAtTheZoom) {
  CDiagramEntity* box = Place(Model(), new CEntityBox, 16, 16, true);
  Key(VK_RIGHT);
  EXPECT_EQ(box->GetLeft(), 24);
  box->SetRect(16, 16, 16, 16);
  // At zoom 2 the step is 4: 20 snaps to 24, and 12 snaps back to 16.
  editor->SetZoom(2);
  Key(VK_RIGHT);
  EXPECT_EQ(box->GetLeft(), 24);
  box->SetRect(16, 16, 16, 16);
  Key(VK_LEFT);
  EXPECT_EQ(box->GetLeft(), 16);
  Key(VK_DOWN);
  EXPECT_EQ(box->GetTop(), 24);
  EXPECT_TRUE(editor->IsUndo());
  // Shift grows a resizable entity, snapped.
  editor->SetZoom(1);
  CDiagramEntity* label = Place(Model(), new CEntityLabel, 200, 200);
  Model().UnselectAll();
  label->Select(true);
  Key(VK_DOWN, MK_SHIFT);
  EXPECT_EQ(label->GetTop(), 200);
  EXPECT_EQ(label->GetBottom(), 224) << "212 + 8, snapped";
  // At a zoom of 0 a step is the page: the selection goes to the border and stays on the page.
  editor->SetZoom(0);
  editor->SetSnapToGrid(false);
  Key(VK_RIGHT, MK_SHIFT);
  EXPECT_EQ(label->GetRight(), 1536);
  Key(VK_DOWN);
  EXPECT_EQ(label->GetBottom(), 1536);
  EXPECT_EQ(label->GetTop(), 1536 - 24);
  // Without a selection nothing moves, and no empty step goes into the history.
  Model().UnselectAll();
  Model().ClearUndo();
  Key(VK_RIGHT);
  EXPECT_FALSE(editor->IsUndo());
}

TEST_F(EditorTest, ALineHeldByItsLinkDoesNotMoveByItself) {
  const Linked l = TwoLinkedBoxes(Model());
  const RECT before = l.line->GetRect();
  Drag({200, 32}, {250, 90});
  EXPECT_TRUE(l.line->IsSelected());
  EXPECT_EQ(Model().GetSelectCount(), 1);
  const RECT after = l.line->GetRect();
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(l.a->GetLeft(), 0);
}

TEST_F(EditorTest, LinkedLinesFollowTheBoxesTheyAreAttachedTo) {
  const Linked l = TwoLinkedBoxes(Model());
  // One box dragged: the attached end goes to its new centre (grabbed at (20, 20), dropped at (20, 100),
  // snapped to (24, 104)).
  Drag({20, 20}, {40, 120});
  EXPECT_EQ(l.a->GetLeft(), 24);
  EXPECT_EQ(l.a->GetTop(), 104);
  EXPECT_EQ(l.line->GetLeft(), 88);
  EXPECT_EQ(l.line->GetTop(), 136);
  EXPECT_EQ(l.line->GetRight(), 364) << "the other end stays on B";

  // Dragged with another box: the end moves by as much as its box.
  CDiagramEntity* c = Place(Model(), new CEntityBox, 0, 400);
  Model().UnselectAll();
  l.a->Select(true);
  c->Select(true);
  Drag({44, 124}, {84, 124});
  EXPECT_EQ(l.a->GetLeft(), 64);
  EXPECT_EQ(c->GetLeft(), 40);
  EXPECT_EQ(l.line->GetLeft(), 128);
  EXPECT_EQ(l.line->GetTop(), 136);
}

TEST_F(EditorTest, ADragInAScrolledViewMovesByWhatThePointerMoved) {
  editor->SetSnapToGrid(false);
  CDiagramEntity* box = Place(Model(), new CEntityBox, 400, 300);
  editor->SetHScroll(200);
  editor->SetVScroll(100);
  // The box shows at (200, 200) of the control.
  Drag({210, 210}, {220, 215});
  EXPECT_EQ(box->GetLeft(), 410);
  EXPECT_EQ(box->GetTop(), 305);
}

TEST_F(EditorTest, InsertionSizesTheNewEntityOrRefusesItNearTheBorder) {
  editor->SetVirtualSize({400, 300});
  editor->SetPipeEntity(ID_BOX);
  EXPECT_EQ(editor->GetInteractMode(), CDiagramEditorUI::MODE_DRAWING);
  Press(350, 100);  // a 128-unit box would leave the page
  EXPECT_EQ(Model().GetSize(), 0);
  EXPECT_EQ(editor->GetInteractMode(), CDiagramEditorUI::MODE_NONE);
  EXPECT_EQ(editor->GetPipeEntity(), ID_NONE);

  editor->SetPipeEntity(ID_LABEL);
  Press(101, 99);
  ASSERT_EQ(Model().GetSize(), 1);
  CDiagramEntity* label = Model().GetAt(0);
  EXPECT_TRUE(label->IsSelected());
  EXPECT_EQ(label->GetLeft(), 104);
  EXPECT_EQ(label->GetTop(), 96);
  EXPECT_EQ(editor->GetInteractMode(), CDiagramEditorUI::MODE_RESIZING);
  MoveTo(203, 150);
  Release(203, 150);
  EXPECT_EQ(label->GetRight(), 200);
  EXPECT_EQ(label->GetBottom(), 152);
  EXPECT_EQ(editor->GetInteractMode(), CDiagramEditorUI::MODE_NONE);
  EXPECT_EQ(editor->GetPipeEntity(), ID_NONE);
  EXPECT_TRUE(editor->IsUndo());
}

TEST_F(EditorTest, ControlClickTogglesTheSelectionWithoutMoving) {
  CDiagramEntity* a = Place(Model(), new CEntityBox, 0, 0, true);
  CDiagramEntity* b = Place(Model(), new CEntityBox, 200, 0);
  Press(220, 20, MK_CONTROL);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  EXPECT_EQ(editor->GetInteractMode(), CDiagramEditorUI::MODE_NONE);
  MoveTo(260, 60, MK_CONTROL);
  Release(260, 60, MK_CONTROL);
  EXPECT_EQ(b->GetLeft(), 200);
  Press(20, 20, MK_CONTROL);
  Release(20, 20, MK_CONTROL);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  // A plain click selects one alone; a right click selects the unselected entity under the pointer.
  Press(20, 20);
  Release(20, 20);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());
  Send(UIEVENT_RBUTTONDOWN, {220, 20});
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
}

TEST_F(EditorTest, ALinkIsDrawnFromShapeToShapeWithTheMouse) {
  CDiagramEntity* a = Place(Model(), new CEntityBox, 0, 0);
  CDiagramEntity* b = Place(Model(), new CEntityBox, 300, 0);
  editor->SetPipeEntity(ID_LINKABLE_LINE_SEGMENT);
  MoveTo(64, 32);
  EXPECT_TRUE(a->IsLinkable()) << "the shape under the pointer is the link target";
  Press(64, 32);
  ASSERT_EQ(Model().GetSize(), 3);
  CDiagramEntity* line = Model().GetAt(2);
  CDiagramLink* link = line->GetLink();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetFrom(), a);
  EXPECT_EQ(link->GetFromType(), 2);
  EXPECT_EQ(link->GetFromId(), a->GetIdText());
  EXPECT_FALSE(a->IsLinkable());
  MoveTo(150, 40);
  EXPECT_FALSE(b->IsLinkable());
  MoveTo(364, 32);
  EXPECT_TRUE(b->IsLinkable());
  EXPECT_FALSE(a->IsLinkable()) << "one target at a time";
  Release(364, 32);
  EXPECT_EQ(link->GetTo(), b);
  EXPECT_EQ(link->GetToType(), 7);
  EXPECT_EQ(link->GetToId(), b->GetIdText());
  EXPECT_EQ(line->GetLeft(), 64);
  EXPECT_EQ(line->GetTop(), 32);
  EXPECT_EQ(line->GetRight(), 364);
  EXPECT_EQ(line->GetBottom(), 32);
  EXPECT_FALSE(b->IsLinkable());
}

TEST_F(EditorTest, MarkersResizeOnlyResizableEntities) {
  CDiagramEntity* box = Place(Model(), new CEntityBox, 0, 0, true);
  Press(128, 32);  // the box's right-middle marker
  EXPECT_EQ(editor->GetInteractMode(), CDiagramEditorUI::MODE_NONE);
  Release(128, 32);
  EXPECT_EQ(box->GetRight(), 128);
  CDiagramEntity* label = Place(Model(), new CEntityLabel, 200, 200);
  Model().UnselectAll();
  label->Select(true);
  Press(240, 212);  // its bottom-right marker
  EXPECT_EQ(editor->GetInteractMode(), CDiagramEditorUI::MODE_RESIZING);
  MoveTo(300, 260);
  Release(300, 260);
  EXPECT_EQ(label->GetRight(), 304);
  EXPECT_EQ(label->GetBottom(), 264);
  EXPECT_EQ(label->GetLeft(), 200);
}

TEST_F(EditorTest, TheRubberBandSelectsWhatItMeets) {
  CDiagramEntity* a = Place(Model(), new CEntityBox, 0, 0, true);
  CDiagramEntity* b = Place(Model(), new CEntityBox, 150, 100);
  Drag({350, 250}, {390, 290});
  EXPECT_EQ(Model().GetSelectCount(), 0) << "empty page: the old selection goes too";
  Drag({300, 200}, {10, 10});
  EXPECT_TRUE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  EXPECT_EQ(editor->GetAnchorObject(), b);
  // With the select-zoom tool the band zooms onto what it covers.
  editor->SetPipeEntity(ID_SELECT_ZOOM);
  Drag({300, 150}, {350, 200});
  EXPECT_DOUBLE_EQ(editor->GetZoom(), 300.0 / (50 + 16));
}

TEST_F(EditorTest, ThePageIsResizedByItsMarkersButNotBelowItsContent) {
  editor->SetVirtualSize({300, 200});
  editor->SetupScrollbars();
  Place(Model(), new CEntityBox, 0, 0);
  Press(300, 100);
  EXPECT_EQ(editor->GetInteractMode(), CDiagramEditorUI::MODE_BGRESIZING);
  MoveTo(351, 100);
  EXPECT_EQ(editor->GetVirtualSize().cx, 352);
  EXPECT_EQ(editor->GetVirtualSize().cy, 200);
  MoveTo(20, 100);
  EXPECT_EQ(editor->GetVirtualSize().cx, 128) << "the box still fits";
  Release(20, 100);
  EXPECT_TRUE(editor->IsModified());
}

TEST_F(EditorTest, KeysForEditingHistoryOrderAndTools) {
  CDiagramEntity* a = Place(Model(), new CEntityBox, 0, 0, true);
  Place(Model(), new CEntityBox, 200, 0);
  Key(VK_DELETE);
  EXPECT_EQ(Model().GetSize(), 1);
  Key('Z', MK_CONTROL);
  EXPECT_EQ(Model().GetSize(), 2);
  Key('Y', MK_CONTROL);
  EXPECT_EQ(Model().GetSize(), 1);
  Key('Z', MK_CONTROL);
  // Select all, then undo: the anchor went with the entities undo replaced; the arrows still work.
  Key('A', MK_CONTROL);
  EXPECT_EQ(Model().GetSelectCount(), 2);
  ASSERT_NE(editor->GetAnchorObject(), nullptr);
  Key('C', MK_CONTROL);
  Key('Z', MK_CONTROL);
  EXPECT_EQ(editor->GetAnchorObject(), nullptr);
  Key(VK_RIGHT);
  // Page Down sends the one selected entity one step back.
  Model().UnselectAll();
  a = Model().GetAt(1);
  a->Select(true);
  Key(VK_NEXT);
  EXPECT_EQ(Model().GetAt(0), a);
  Key(VK_PRIOR, MK_CONTROL);
  EXPECT_EQ(Model().GetAt(1), a);
  // Escape disarms a tool; the zoom tools click in and out.
  editor->SetPipeEntity(ID_BOX);
  Key(VK_ESCAPE);
  EXPECT_EQ(editor->GetPipeEntity(), ID_NONE);
  EXPECT_EQ(editor->GetInteractMode(), CDiagramEditorUI::MODE_NONE);
  editor->SetPipeEntity(ID_ZOOM_PLUS);
  Press(10, 10);
  EXPECT_DOUBLE_EQ(editor->GetZoom(), 1.1);
  Send(UIEVENT_DBLCLICK, {10, 10});
  EXPECT_DOUBLE_EQ(editor->GetZoom(), 1.2);
  EXPECT_EQ(editor->GetPipeEntity(), ID_ZOOM_PLUS) << "the zoom tools stay armed";
}

}  // namespace
}  // namespace editor_test
