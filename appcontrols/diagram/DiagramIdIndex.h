// Id texts of a diagram's entities, the first entity in drawing order winning, for finding many entities by id
// text at once (link ends after an undo or a load) without a scan of the diagram for each.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "appcontrols/diagram/DiagramEntity.h"

namespace SkyvaneLib {

class IdIndex {
 public:
  explicit IdIndex(const std::vector<CDiagramEntity*>& entities) {
    m_byId.reserve(entities.size());
    for (CDiagramEntity* e : entities) m_byId.emplace(e->GetIdText(), e);
  }
  CDiagramEntity* Find(const std::string& id) const {
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<std::string, CDiagramEntity*> m_byId;
};

}  // namespace SkyvaneLib
