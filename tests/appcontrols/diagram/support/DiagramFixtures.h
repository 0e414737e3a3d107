// Small diagrams for the model's tests: shapes placed at a point, and two entities linked as the editor's link
// command does it.
#pragma once

#include <gtest/gtest.h>

#include "appcontrols/diagram/DiagramEntityContainer.h"

namespace diagram_test {

// Adds the entity with its top-left at (x, y) (its own constraints give its size) and returns it.
template <class Entity>
Entity* Place(SkyvaneLib::CDiagramEntityContainer& d, Entity* e, double x, double y, bool selected = false) {
  e->SetRect(x, y, x, y);
  e->Select(selected);
  d.Add(e);
  return e;
}

// Links a to b through the container's link command (a must come before b in drawing order for a to be the
// from end); nothing stays selected. Returns the new line.
inline SkyvaneLib::CDiagramEntity* LinkPair(SkyvaneLib::CDiagramEntityContainer& d, SkyvaneLib::CDiagramEntity* a,
                                            SkyvaneLib::CDiagramEntity* b) {
  d.UnselectAll();
  a->Select(true);
  b->Select(true);
  EXPECT_TRUE(d.OnLink());
  d.UnselectAll();
  return d.GetAt(d.GetSize() - 1);
}

}  // namespace diagram_test
