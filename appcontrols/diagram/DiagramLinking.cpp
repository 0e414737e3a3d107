// Links between the first two selected entities of a diagram.
#include "appcontrols/diagram/DiagramEntityContainer.h"
#include "appcontrols/diagram/EntityLinkableLineSegment.h"
#include "appcontrols/diagram/LinkRouting.h"

namespace SkyvaneLib {

// Scans in drawing order and stops at the second selected entity. When fewer than two are
// selected, `second`, and possibly `first`, stays null.
void CDiagramEntityContainer::SelectedPair(CDiagramEntity*& first, CDiagramEntity*& second) const {
  first = second = nullptr;
  for (CDiagramEntity* entity : m_objs) {
    if (!entity->IsSelected()) continue;
    if (!first) {
      first = entity;
    } else {
      second = entity;
      return;
    }
  }
}

CDiagramEntity* CDiagramEntityContainer::IsObjectLinked() {
  CDiagramEntity *first, *second;
  SelectedPair(first, second);
  // Without two selected entities there is nothing to join: a line with free ends joins no one.
  if (!second) return nullptr;
  // Any entity with a link counts, in either direction. The first one in drawing order is
  // returned.
  for (CDiagramEntity* entity : m_objs) {
    const CDiagramLink* link = entity->GetLink();
    if (!link) continue;
    if ((link->GetFrom() == first && link->GetTo() == second) || (link->GetFrom() == second && link->GetTo() == first))
      return entity;
  }
  return nullptr;
}

bool CDiagramEntityContainer::IsLinked() { return IsObjectLinked() != nullptr; }

// This is also true when fewer than two entities are selected, in which case OnLink returns false.
bool CDiagramEntityContainer::CanLink() { return !IsLinked(); }

bool CDiagramEntityContainer::OnLink() {
  CDiagramEntity *first, *second;
  SelectedPair(first, second);
  if (!second) return false;
  // The new line runs from the centre of the first selected entity, at its start point, to the
  // centre of the second, at its end point. It is added on top of the drawing order.
  auto* line = new CEntityLinkableLineSegment;
  CDiagramLink* link = line->GetLink();
  link->SetFromType(diagram::LINK_POINT_START);
  link->SetFrom(first);
  link->SetFromId(first->GetIdText());
  link->SetToType(diagram::LINK_POINT_END);
  link->SetTo(second);
  link->SetToId(second->GetIdText());
  const POINT start = first->CenterObject(), end = second->CenterObject();
  line->SetRect(start.x, start.y, end.x, end.y);
  Add(line);
  m_modified = true;
  return true;
}

bool CDiagramEntityContainer::OnBreakLink() {
  CDiagramEntity* line = IsObjectLinked();
  if (!line) return false;
  // Only the first joining line is removed and deleted. Any other line between the same pair
  // stays.
  Remove(line);
  m_modified = true;
  return true;
}

void CDiagramEntityContainer::OnFlipLink() {
  CDiagramEntity* line = IsObjectLinked();
  if (!line) return;
  CDiagramLink* link = line->GetLink();
  // The new link type comes from NextLinkType, applied to the line that IsObjectLinked found.
  link->SetLinkType(diagram::NextLinkType(link->GetLinkType()));
  m_modified = true;
}

}  // namespace SkyvaneLib
