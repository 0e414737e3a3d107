// The editor's commands for the host, the keyboard and the command dispatcher: selection, clipboard, history,
// links, groups, order and duplication. Most wrap an operation of the model and repaint.
#include "appcontrols/diagram/editor/DiagramEditor.h"

namespace SkyvaneLib {

// Returns the first selected entity in the model's list order, or null when none is selected; the
// const_cast only lets this const method walk the model's entity list.
CDiagramEntity* CDiagramEditorUI::GetSelectedObject() const {
  for (CDiagramEntity* e : const_cast<CDiagramEntityContainer&>(m_objs).GetData())
    if (e->IsSelected()) return e;
  return nullptr;
}

int CDiagramEditorUI::GetSelectCount() const { return m_objs.GetSelectCount(); }
bool CDiagramEditorUI::IsAnyObjectSelected() const { return GetSelectedObject() != nullptr; }

// Null both when nothing is selected and when two or more are, so the order commands and Duplicate
// act only when exactly one entity is selected.
CDiagramEntity* CDiagramEditorUI::SingleSelection() const {
  return GetSelectCount() == 1 ? GetSelectedObject() : nullptr;
}

void CDiagramEditorUI::SelectAll() {
  m_objs.SelectAll();
  // The last entity in the list becomes the anchor only when there are at least two; with one or
  // none the anchor is left as it was.
  if (m_objs.GetSize() > 1) m_multiSelObj = m_objs.GetAt(m_objs.GetSize() - 1);
}

void CDiagramEditorUI::UnselectAll() { m_objs.UnselectAll(); }

// Both this and IsLinked need exactly two selected entities before the model is asked at all.
bool CDiagramEditorUI::CanLink() { return GetSelectCount() == 2 && m_objs.CanLink(); }
bool CDiagramEditorUI::IsLinked() { return GetSelectCount() == 2 && m_objs.IsLinked(); }

// The snapshot is taken before the removal so the history still holds the entities; ForgetEntities
// then drops the editor's pointers, which could point at removed entities.
void CDiagramEditorUI::DeleteAll() {
  m_objs.Snapshot();
  m_objs.RemoveAll();
  ForgetEntities();
}

void CDiagramEditorUI::DeleteAllSelected() {
  m_objs.Snapshot();
  m_objs.RemoveAllSelected();
  ForgetEntities();
}

// Both histories are cleared before the model is emptied, so nothing removed here can come back
// through Undo or Redo.
void CDiagramEditorUI::FreeEditor() {
  m_objs.ClearUndo();
  m_objs.ClearRedo();
  m_objs.RemoveAll();
  ForgetEntities();
}

void CDiagramEditorUI::Copy() {
  m_objs.Snapshot();
  m_objs.CopyAllSelected();
  Invalidate();
}

void CDiagramEditorUI::Cut() {
  m_objs.Snapshot();
  m_objs.CopyAllSelected();
  m_objs.Snapshot();
  m_objs.RemoveAllSelected();
  // The removed entities may have been the anchor or link target, so the editor's pointers go
  // before the repaint.
  ForgetEntities();
  Invalidate();
}

// Every entity is unselected first, so afterwards only what the model pasted can be selected; as
// in SelectAll, the last entity in the list becomes the anchor when there are two or more.
void CDiagramEditorUI::Paste() {
  m_objs.Snapshot();
  m_objs.UnselectAll();
  m_objs.Paste();
  if (m_objs.GetSize() > 1) m_multiSelObj = m_objs.GetAt(m_objs.GetSize() - 1);
  Invalidate();
}

// Undo and redo replace every entity of the model: the editor's pointers into it go.
void CDiagramEditorUI::Undo() {
  m_objs.Undo();
  ForgetEntities();
  // Undo also sets the scroll bars up again, as the restored model can have a different page size;
  // Redo below does not.
  SetupScrollbars();
  Invalidate();
}

void CDiagramEditorUI::Redo() {
  m_objs.Redo();
  ForgetEntities();
  Invalidate();
}

bool CDiagramEditorUI::IsUndo() const { return m_objs.IsUndoPossible(); }
bool CDiagramEditorUI::IsRedo() const { return m_objs.IsRedoPossible(); }
bool CDiagramEditorUI::IsPaste() { return m_objs.ObjectsInPaste() > 0; }
bool CDiagramEditorUI::IsModified() const { return m_objs.IsModified(); }
void CDiagramEditorUI::SetModified(bool modified) { m_objs.SetModified(modified); }

bool CDiagramEditorUI::OnCreateLink() {
  const bool linked = m_objs.OnLink();
  Invalidate();
  return linked;
}

bool CDiagramEditorUI::OnBreakLink() {
  const bool broken = m_objs.OnBreakLink();
  // The editor's pointers are forgotten after a broken link as after Undo, so none of them is used
  // again afterwards.
  ForgetEntities();
  Invalidate();
  return broken;
}

void CDiagramEditorUI::OnFlipLink() {
  m_objs.OnFlipLink();
  Invalidate();
}

void CDiagramEditorUI::Group() { m_objs.Group(); }
void CDiagramEditorUI::UnGroup() { m_objs.Ungroup(); }

// The model's order operation on the one selected entity; every order command repaints.
void CDiagramEditorUI::Reorder(void (CDiagramEntityContainer::*op)(CDiagramEntity*)) {
  if (CDiagramEntity* e = SingleSelection()) {
    (m_objs.*op)(e);
    SetModified(true);
  }
  Invalidate();
}

void CDiagramEditorUI::Up() { Reorder(&CDiagramEntityContainer::Up); }
void CDiagramEditorUI::Down() { Reorder(&CDiagramEntityContainer::Down); }
void CDiagramEditorUI::Front() { Reorder(&CDiagramEntityContainer::Front); }
void CDiagramEditorUI::Bottom() { Reorder(&CDiagramEntityContainer::Bottom); }

// A clone 10 units right of and below the selected entity; dropped again when it would leave the page.
void CDiagramEditorUI::Duplicate() {
  if (CDiagramEntity* e = SingleSelection()) {
    m_objs.Snapshot();
    m_objs.Duplicate(e);
    // Example: on an 800-wide page a clone whose extent reaches 805 is taken back off the end of
    // the list by RemoveEnd and deleted; otherwise the original is unselected.
    const SIZE extent = m_objs.GetMaxPosObject(), page = GetVirtualSize();
    if (extent.cx > page.cx || extent.cy > page.cy)
      delete m_objs.RemoveEnd();
    else
      e->Select(false);
    SetModified(true);
  }
  Invalidate();
}

void CDiagramEditorUI::OnCommandUI(WPARAM id, LPARAM) {
  // Only the low 16 bits of the id are compared; an unknown id is ignored, and Cut and Copy each
  // answer two ids.
  switch (static_cast<unsigned>(id & 0xFFFF)) {
    case 4924:
    case 4932: Cut(); break;
    case 4925:
    case 4933: Copy(); break;
    case 4926: Paste(); break;
    case 4927: OnCreateLink(); break;
    case 4928: OnBreakLink(); break;
    case 4929: OnFlipLink(); break;
    case 4930: Group(); break;
    case 4931: UnGroup(); break;
    case 4934: Duplicate(); break;
    case 4936: Up(); break;
    case 4937: Down(); break;
    case 4938: Front(); break;
    case 4939: Bottom(); break;
    default: break;
  }
}

}  // namespace SkyvaneLib
