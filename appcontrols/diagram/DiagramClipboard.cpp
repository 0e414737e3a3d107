// The container's copies of entities (duplicate, clipboard), its groups and the commands it hands to entities.
#include "appcontrols/diagram/DiagramEntityContainer.h"

namespace SkyvaneLib {

namespace {

constexpr double kCopyOffset = 10;

}  // namespace

void CDiagramEntityContainer::Duplicate(CDiagramEntity* entity) {
  if (Find(entity) < 0) return;
  CDiagramEntity* clone = entity->Clone();
  clone->SetRect(entity->GetLeft() + kCopyOffset, entity->GetTop() + kCopyOffset, entity->GetRight() + kCopyOffset,
                 entity->GetBottom() + kCopyOffset);
  Add(clone);
}

void CDiagramEntityContainer::Copy(CDiagramEntity* entity) {
  if (!entity || !m_paste) return;
  ClearPaste();
  CDiagramEntity* clone = entity->Clone();
  clone->Select(true);
  clone->MoveRect(kCopyOffset, kCopyOffset);
  m_paste->push_back(clone);
}

void CDiagramEntityContainer::Cut(CDiagramEntity* entity) {
  Copy(entity);
  Remove(entity);
}

void CDiagramEntityContainer::CopyAllSelected() {
  if (!m_paste) return;
  ClearPaste();
  for (CDiagramEntity* entity : m_objs) {
    if (!entity->IsSelected()) continue;
    CDiagramEntity* clone = entity->Clone();
    clone->Select(true);
    clone->MoveRect(kCopyOffset, kCopyOffset);
    m_paste->push_back(clone);
    // The buffer's copies give their ids back; each paste takes new ones.
    clone->DecId();
  }
}

void CDiagramEntityContainer::Paste() {
  if (!m_paste) return;
  for (CDiagramEntity* entity : *m_paste) Add(entity->Clone());
}

int CDiagramEntityContainer::ObjectsInPaste() { return m_paste ? static_cast<int>(m_paste->size()) : 0; }

void CDiagramEntityContainer::ClearPaste() {
  if (!m_paste) return;
  while (!m_paste->empty()) {
    delete m_paste->back();
    m_paste->pop_back();
  }
}

void CDiagramEntityContainer::Group() {
  Snapshot();
  const int group = CGroupFactory::GetNewGroup();
  for (CDiagramEntity* entity : m_objs) {
    if (entity->IsSelected()) entity->SetGroup(group);
  }
}

void CDiagramEntityContainer::Ungroup() {
  Snapshot();
  for (CDiagramEntity* entity : m_objs) {
    if (entity->IsSelected()) entity->SetGroup(0);
  }
}

void CDiagramEntityContainer::SendMessageToObjects(int command, bool selectedOnly, CDiagramEntity* sender,
                                                   HWND hwnd) {
  Snapshot();
  // An entity may cut itself out of the list while it answers; the walk goes by index over the size it began with.
  const int count = GetSize();
  for (int i = 0; i < count; ++i) {
    CDiagramEntity* entity = GetAt(i);
    if (!entity || (selectedOnly && !entity->IsSelected())) continue;
    m_modified = true;
    if (entity->DoMessage(static_cast<unsigned>(command), sender, hwnd)) break;
  }
}

}  // namespace SkyvaneLib
