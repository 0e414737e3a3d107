// Undo and redo by whole snapshots. Each copy keeps the id of its entity and the id texts of its link ends, and
// gives its class counter back, so snapshots use up no ids; restored lines find their ends again by id text.
#include "appcontrols/diagram/DiagramUndo.h"

#include "appcontrols/diagram/DiagramEntityContainer.h"
#include "appcontrols/diagram/DiagramIdIndex.h"
#include "appcontrols/diagram/DiagramLink.h"

namespace SkyvaneLib {

CUndoItem::~CUndoItem() {
  for (CDiagramEntity* entity : entities) delete entity;
}

namespace {

// A copy of an entity with its id and, for a line, its link ends by id text; the class counter is left as it was.
CDiagramEntity* SnapshotCopy(CDiagramEntity* entity) {
  CDiagramEntity* copy = entity->Clone();
  copy->SetId(entity->GetId());
  if (CDiagramLink* link = entity->GetLink()) copy->GetLink()->CopyEnds(*link);
  copy->DecId();
  return copy;
}

}  // namespace

template <class Item>
void CDiagramEntityContainer::PushSnapshot(std::vector<Item*>& stack, int limit) {
  while (limit > 0 && static_cast<int>(stack.size()) >= limit) {
    delete stack.front();
    stack.erase(stack.begin());
  }
  auto* item = new Item;
  item->virtualSize = m_virtualSize;
  item->entities.reserve(m_objs.size());
  for (CDiagramEntity* entity : m_objs) item->entities.push_back(SnapshotCopy(entity));
  stack.push_back(item);
}

template <class Item>
void CDiagramEntityContainer::RestoreSnapshot(std::vector<Item*>& stack) {
  RemoveAll();
  Item* item = stack.back();
  stack.pop_back();
  std::vector<CDiagramEntity*> lines;
  m_objs.reserve(item->entities.size());
  for (CDiagramEntity* entity : item->entities) {
    CDiagramEntity* copy = SnapshotCopy(entity);
    if (copy->GetLink()) lines.push_back(copy);
    Add(copy);
  }
  m_virtualSize = item->virtualSize;
  delete item;
  if (lines.empty()) return;
  const IdIndex ids(m_objs);
  for (CDiagramEntity* line : lines) {
    CDiagramLink* link = line->GetLink();
    if (!link->GetToId().empty()) link->SetTo(ids.Find(link->GetToId()));
    if (!link->GetFromId().empty()) link->SetFrom(ids.Find(link->GetFromId()));
  }
}

void CDiagramEntityContainer::ShotUndo() { PushSnapshot(m_undo, m_maxUndo); }

void CDiagramEntityContainer::ShotRedo() { PushSnapshot(m_redo, m_maxRedo); }

void CDiagramEntityContainer::Snapshot() {
  ClearRedo();
  ShotUndo();
}

void CDiagramEntityContainer::Undo() {
  if (m_undo.empty()) return;
  ShotRedo();
  RestoreSnapshot(m_undo);
}

void CDiagramEntityContainer::Redo() {
  if (m_redo.empty()) return;
  ShotUndo();
  RestoreSnapshot(m_redo);
}

namespace {

template <class Item>
void DeleteNewestFirst(std::vector<Item*>& stack) {
  while (!stack.empty()) {
    delete stack.back();
    stack.pop_back();
  }
}

}  // namespace

void CDiagramEntityContainer::ClearUndo() { DeleteNewestFirst(m_undo); }

void CDiagramEntityContainer::ClearRedo() { DeleteNewestFirst(m_redo); }

void CDiagramEntityContainer::PopUndo() {
  if (m_undo.empty()) return;
  delete m_undo.back();
  m_undo.pop_back();
}

}  // namespace SkyvaneLib
