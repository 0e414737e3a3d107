/*
 * Builds and reads the XML elements a diagram file stores its entities in. NewXmlElement and the
 * AppendXmlAttribute overloads allocate elements and attach attributes, each through Append, which
 * lets the element's own SetValue overload format the value. WriteEntityElement writes one entity
 * with them, and ReadEntityElement applies the same attribute names back.
 */
#include "appcontrols/diagram/DiagramXml.h"

#include "appcontrols/diagram/DiagramEntity.h"
#include "foundation/XMLFile.h"

namespace SkyvaneLib {

namespace {

template <class Value>
void Append(CXMLElement* parent, const char* name, const Value& value) {
  // The attribute is a child element of kind XML_ATTRIBUTE, handed to the parent by AppendChild.
  auto* attribute = new CXMLElement;
  attribute->Create(name, XML_ATTRIBUTE);
  attribute->SetValue(value);
  parent->AppendChild(attribute);
}

// A missing value reads as empty text, so SetTitle and SetName never receive null.
const char* TextOf(CXMLElement* attribute) { return attribute->GetValue() ? attribute->GetValue() : ""; }

}  // namespace

// The element is not attached to anything; the caller places it in a tree.
CXMLElement* NewXmlElement(const char* name) {
  auto* element = new CXMLElement;
  element->Create(name, XML_ELEMENT);
  return element;
}

// The element's own writers are locale-free ("%d" never groups digits).
void AppendXmlAttribute(CXMLElement* parent, const char* name, const char* value) { Append(parent, name, value); }
void AppendXmlAttribute(CXMLElement* parent, const char* name, int value) { Append(parent, name, value); }
void AppendXmlAttribute(CXMLElement* parent, const char* name, const RECT& value) { Append(parent, name, value); }
void AppendXmlAttribute(CXMLElement* parent, const char* name, COLORREF value) { Append(parent, name, value); }
void AppendXmlAttribute(CXMLElement* parent, const char* name, double value) { Append(parent, name, value); }

CXMLElement* WriteEntityElement(const CDiagramEntity& entity) {
  // The element's tag is the entity's id text, not its type; Type travels as an attribute.
  CXMLElement* element = NewXmlElement(entity.GetIdText().c_str());
  AppendXmlAttribute(element, "Type", entity.GetType());
  AppendXmlAttribute(element, "Identifiant", entity.GetId());
  AppendXmlAttribute(element, "Titre", entity.GetTitle().c_str());
  AppendXmlAttribute(element, "Name", entity.GetName().c_str());
  AppendXmlAttribute(element, "Rectangle", entity.GetRect());
  AppendXmlAttribute(element, "Color", entity.GetBodyColor());
  return element;
}

void ReadEntityElement(CDiagramEntity& entity, CXMLElement* element) {
  if (!element) return;
  // Each attribute is applied on its own, so an absent one keeps the entity's current value; Type
  // is written by WriteEntityElement but never applied here.
  if (CXMLElement* id = element->FindParam("Identifiant")) entity.SetId(id->GetIntValue());
  if (CXMLElement* title = element->FindParam("Titre")) entity.SetTitle(TextOf(title));
  if (CXMLElement* name = element->FindParam("Name")) entity.SetName(TextOf(name));
  if (CXMLElement* rect = element->FindParam("Rectangle")) entity.SetRect(rect->GetRectValue());
  if (CXMLElement* colour = element->FindParam("Color")) entity.SetBodyColor(colour->GetColorValue());
}

}  // namespace SkyvaneLib
