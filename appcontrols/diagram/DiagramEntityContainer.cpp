/*
 * Manages the list of a diagram's entities, which is kept in drawing order: adding, removing,
 * replacing, finding, reordering, selecting and measuring them. The container owns every entity in
 * the list. RemoveAt, RemoveEnd, Remove and SetAt go through DetachLinksTo, so that no line keeps
 * an end pointing at an entity that has left the list. Most editing calls set the modified flag.
 * The file also supplies the group numbers, which come from one counter shared by every diagram.
 */
#include "appcontrols/diagram/DiagramEntityContainer.h"

#include <algorithm>
#include <charconv>

#include "appcontrols/diagram/DiagramLink.h"
#include "appcontrols/diagram/DiagramUndo.h"

namespace SkyvaneLib {

CDiagramEntityContainer::CDiagramEntityContainer() = default;

// RemoveAll sets the modified flag while it deletes the entities, so the flag is cleared again
// after the undo and redo items are gone.
CDiagramEntityContainer::~CDiagramEntityContainer() {
  RemoveAll();
  ClearUndo();
  ClearRedo();
  m_modified = false;
}

// Any index outside 0 to size - 1, negative ones included, gives null rather than an out-of-range
// read.
CDiagramEntity* CDiagramEntityContainer::GetAt(const int& index) const {
  return index >= 0 && index < GetSize() ? m_objs[index] : nullptr;
}

// A null entity is ignored. Otherwise the container becomes its parent and takes ownership of it,
// and it goes on top of the drawing order.
void CDiagramEntityContainer::Add(CDiagramEntity* entity) {
  if (!entity) return;
  entity->SetParent(this);
  m_objs.push_back(entity);
  m_modified = true;
}

void CDiagramEntityContainer::DetachLinksTo(const CDiagramEntity* entity) {
  for (CDiagramEntity* other : m_objs) {
    CDiagramLink* link = other->GetLink();
    if (!link) continue;
    if (link->GetTo() == entity) link->RemoveTo();
    if (link->GetFrom() == entity) link->RemoveFrom();
  }
}

// The entity leaves the list before the scan, so only the other lines are checked, and their ends
// are cleared while the pointer can still be compared. The entity is deleted only after that.
void CDiagramEntityContainer::RemoveAt(const int& index) {
  CDiagramEntity* entity = GetAt(index);
  if (!entity) return;
  m_objs.erase(m_objs.begin() + index);
  DetachLinksTo(entity);
  delete entity;
  m_modified = true;
}

CDiagramEntity* CDiagramEntityContainer::RemoveEnd() {
  if (m_objs.empty()) return nullptr;
  CDiagramEntity* entity = m_objs.back();
  m_objs.pop_back();
  DetachLinksTo(entity);
  return entity;
}

void CDiagramEntityContainer::RemoveAll() {
  if (m_objs.empty()) return;
  for (CDiagramEntity* entity : m_objs) delete entity;
  m_objs.clear();
  m_modified = true;
}

void CDiagramEntityContainer::RemoveAllSelected() {
  // The lines are gathered before anything is removed. Removing the selected shapes first clears
  // the line ends that point at them, and then the selected lines themselves are removed.
  std::vector<CDiagramEntity*> lines;
  for (CDiagramEntity* entity : m_objs) {
    if (entity->GetLink()) lines.push_back(entity);
  }
  // Walking from the back keeps the indexes of the entries still to be visited valid as entries
  // are erased.
  for (int i = GetSize() - 1; i >= 0; --i) {
    CDiagramEntity* entity = m_objs[i];
    if (entity->IsSelected() && !entity->GetLink()) RemoveAt(i);
  }
  for (CDiagramEntity* line : lines) {
    // The lines are removed by looking them up again, because the earlier removals have shifted
    // their indexes.
    if (line->IsSelected()) RemoveAt(Find(line));
  }
}

bool CDiagramEntityContainer::Remove(CDiagramEntity* entity) {
  const int index = Find(entity);
  if (index < 0) return false;
  RemoveAt(index);
  return true;
}

void CDiagramEntityContainer::SelectAll() {
  for (CDiagramEntity* entity : m_objs) entity->Select(true);
}

void CDiagramEntityContainer::UnselectAll() {
  for (CDiagramEntity* entity : m_objs) entity->Select(false);
}

// The replaced entity is not deleted. Its links are detached unless the same pointer is stored
// again.
void CDiagramEntityContainer::SetAt(int index, CDiagramEntity* entity) {
  if (!entity || index < 0 || index >= GetSize()) return;
  CDiagramEntity* replaced = m_objs[index];
  m_objs[index] = entity;
  if (replaced != entity) DetachLinksTo(replaced);
  m_modified = true;
}

int CDiagramEntityContainer::Find(CDiagramEntity* entity) const {
  if (!entity) return -1;
  const auto it = std::find(m_objs.begin(), m_objs.end(), entity);
  return it == m_objs.end() ? -1 : static_cast<int>(it - m_objs.begin());
}

namespace {

// GetIdText() == text, without building the text.
bool HasIdText(const CDiagramEntity& entity, std::string_view text) {
  const std::string_view name = GetTypeEntityName(entity.GetType());
  if (text.size() <= name.size() || text.compare(0, name.size(), name) != 0 || text[name.size()] != '_') return false;
  char digits[16];
  // 16 characters hold any int written in decimal, sign included, so to_chars cannot run out of
  // room.
  const auto end = std::to_chars(digits, digits + sizeof digits, entity.GetId()).ptr;
  return text.substr(name.size() + 1) == std::string_view(digits, end - digits);
}

}  // namespace

CDiagramEntity* CDiagramEntityContainer::FindObjectId(std::string_view idText) const {
  for (CDiagramEntity* entity : m_objs) {
    if (HasIdText(*entity, idText)) return entity;
  }
  return nullptr;
}

void CDiagramEntityContainer::Swap(int first, int second) {
  if (first < 0 || second < 0 || first >= GetSize() || second >= GetSize()) return;
  std::swap(m_objs[first], m_objs[second]);
  m_modified = true;
}

void CDiagramEntityContainer::Clear() {
  RemoveAll();
  ClearUndo();
  ClearRedo();
  m_modified = false;
}

int CDiagramEntityContainer::GetSelectCount() const {
  return static_cast<int>(std::count_if(m_objs.begin(), m_objs.end(), [](auto* e) { return e->IsSelected(); }));
}

// This stops at the first entity that has both linkable flags set. It clears only that entity's
// linkable state.
void CDiagramEntityContainer::UnLinkableAll() {
  for (CDiagramEntity* entity : m_objs) {
    if (entity->GetLinkabled() && entity->IsLinkable()) {
      entity->SetLinkable(false);
      return;
    }
  }
}

// The entity is taken out at `from` and inserted at `to`, counted in the shortened list, so
// entities in between shift by one. The indexes are not checked, so callers must pass valid ones.
void CDiagramEntityContainer::MoveTo(int from, int to) {
  if (from == to) return;
  CDiagramEntity* entity = m_objs[from];
  m_objs.erase(m_objs.begin() + from);
  m_objs.insert(m_objs.begin() + to, entity);
  m_modified = true;
}

// Moving toward the end of the list means being drawn later, so one step nearer the front. The
// last entity stays where it is.
void CDiagramEntityContainer::Up(CDiagramEntity* entity) {
  const int index = Find(entity);
  if (index >= 0 && index + 1 < GetSize()) Swap(index, index + 1);
}

void CDiagramEntityContainer::Down(CDiagramEntity* entity) {
  const int index = Find(entity);
  if (index > 0) Swap(index, index - 1);
}

// The last place in the list is the one drawn on top.
void CDiagramEntityContainer::Front(CDiagramEntity* entity) {
  const int index = Find(entity);
  if (index >= 0) MoveTo(index, GetSize() - 1);
}

void CDiagramEntityContainer::Bottom(CDiagramEntity* entity) {
  const int index = Find(entity);
  if (index >= 0) MoveTo(index, 0);
}

// Both values are rounded half up. An empty list gives {0, 0}.
SIZE CDiagramEntityContainer::GetMaxPosObject() const {
  double right = 0, bottom = 0;
  for (const CDiagramEntity* e : m_objs) {
    right = std::max(right, e->GetRight());
    bottom = std::max(bottom, e->GetBottom());
  }
  return {static_cast<LONG>(right + 0.5), static_cast<LONG>(bottom + 0.5)};
}

namespace {

// Smallest and largest x and y over every corner of every entity; the searches start from 2000 and from 0.
struct Extent {
  // With an empty list, or with every entity beyond 2000, the minimum stays at 2000. GetStartPoint
  // then gives (2000, 2000).
  double minX = 2000, minY = 2000, maxX = 0, maxY = 0;

  explicit Extent(const std::vector<CDiagramEntity*>& entities) {
    for (const CDiagramEntity* e : entities) {
      minX = std::min({minX, e->GetLeft(), e->GetRight()});
      minY = std::min({minY, e->GetTop(), e->GetBottom()});
      maxX = std::max({maxX, e->GetLeft(), e->GetRight()});
      maxY = std::max({maxY, e->GetTop(), e->GetBottom()});
    }
  }
};

}  // namespace

POINT CDiagramEntityContainer::GetStartPoint() const {
  const Extent extent(m_objs);
  return {static_cast<LONG>(extent.minX + 0.5), static_cast<LONG>(extent.minY + 0.5)};
}

SIZE CDiagramEntityContainer::GetTotalSize() const {
  const Extent extent(m_objs);
  // The size is measured from the rounded start. For example, minX 10.4 and maxX 110.7 give a
  // startX of 10 and a width of (int)(100.7 + 0.5), which is 101.
  const int startX = static_cast<int>(extent.minX + 0.5), startY = static_cast<int>(extent.minY + 0.5);
  return {static_cast<LONG>(extent.maxX - startX + 0.5), static_cast<LONG>(extent.maxY - startY + 0.5)};
}

int CGroupFactory::m_sCurrentGroup = 0;

// The counter is incremented before it is returned, so the first call gives 1. Every container
// shares the same sequence.
int CGroupFactory::GetNewGroup() { return ++m_sCurrentGroup; }

}  // namespace SkyvaneLib
