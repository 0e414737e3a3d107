/*
 * Copies a line's two link ends, clears them, and converts them to and from the diagram file's
 * "Links" element. Writing emits a FROM and a TO child, each with its "Identifiant" and "Type"
 * attributes, but only when both ends are attached. Reading goes through a single ReadElement
 * template. The two SetXMLElement overloads differ only in how an id text is resolved to an
 * entity: by a scan of a container or through an IdIndex.
 */
#include "appcontrols/diagram/DiagramLink.h"

#include "appcontrols/diagram/DiagramEntityContainer.h"
#include "appcontrols/diagram/DiagramIdIndex.h"
#include "appcontrols/diagram/DiagramXml.h"
#include "foundation/XMLFile.h"

namespace SkyvaneLib {

CDiagramLink* CDiagramLink::Clone() {
  auto* link = new CDiagramLink;
  // CopyEnds nulls the pointers, so a clone is attached to nothing until its ends are found again
  // by id text.
  link->CopyEnds(*this);
  return link;
}

void CDiagramLink::RemoveFrom() {
  m_from = nullptr;
  // Clearing the end also resets its point type and id text, so it is written and matched as a
  // free end.
  m_fromType = 0;
  m_fromId.clear();
}

void CDiagramLink::RemoveTo() {
  m_to = nullptr;
  m_toType = 0;
  m_toId.clear();
}

void CDiagramLink::CopyEnds(const CDiagramLink& source) {
  m_linkType = source.m_linkType;
  m_fromType = source.m_fromType;
  m_toType = source.m_toType;
  m_fromId = source.m_fromId;
  m_toId = source.m_toId;
  m_from = m_to = nullptr;
}

namespace {

CXMLElement* EndElement(const char* name, const std::string& id, int type) {
  CXMLElement* end = NewXmlElement(name);
  AppendXmlAttribute(end, "Identifiant", id.c_str());
  AppendXmlAttribute(end, "Type", type);
  return end;
}

// One end: its id text, the entity `find` gives for it (which then names the end), and the point attached.
template <class Find>
void ReadEnd(CXMLElement* end, Find find, std::string& id, CDiagramEntity*& entity, int& type) {
  // A missing FROM or TO child leaves that end's fields untouched.
  if (!end) return;
  if (CXMLElement* text = end->FindParam("Identifiant")) {
    // A null attribute value reads as an empty id text.
    id = text->GetValue() ? text->GetValue() : "";
    // When the id is not found, the pointer is set to null and the id text keeps the file's value.
    // When it is found, the id text is replaced by the entity's current one.
    entity = find(id);
    if (entity) id = entity->GetIdText();
  }
  if (CXMLElement* kind = end->FindParam("Type")) type = kind->GetIntValue();
}

}  // namespace

CXMLElement* CDiagramLink::GetXMLElement(const std::string& name) const {
  if (!m_from || !m_to) return nullptr;
  CXMLElement* element = NewXmlElement(name.c_str());
  AppendXmlAttribute(element, "t_link", m_linkType);
  element->AppendChild(EndElement("FROM", m_fromId, m_fromType));
  element->AppendChild(EndElement("TO", m_toId, m_toType));
  return element;
}

template <class Find>
void CDiagramLink::ReadElement(CXMLElement* element, Find find) {
  if (!element) return;
  if (CXMLElement* type = element->FindParam("t_link")) m_linkType = type->GetIntValue();
  ReadEnd(element->FindParam("FROM"), find, m_fromId, m_from, m_fromType);
  ReadEnd(element->FindParam("TO"), find, m_toId, m_to, m_toType);
}

void CDiagramLink::SetXMLElement(CXMLElement* element, CDiagramEntityContainer* container) {
  // Without a container, neither end is found.
  ReadElement(element, [container](const std::string& id) { return container ? container->FindObjectId(id) : nullptr; });
}

void CDiagramLink::SetXMLElement(CXMLElement* element, const IdIndex& ids) {
  ReadElement(element, [&ids](const std::string& id) { return ids.Find(id); });
}

}  // namespace SkyvaneLib
