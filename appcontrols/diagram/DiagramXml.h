// Diagram-file elements: the one element form every shape writes and reads, and the helpers that build
// elements and attributes.
#pragma once

#include "plat/wintypes.h"

namespace SkyvaneLib {

class CDiagramEntity;
class CXMLElement;

CXMLElement* NewXmlElement(const char* name);
void AppendXmlAttribute(CXMLElement* parent, const char* name, const char* value);
void AppendXmlAttribute(CXMLElement* parent, const char* name, int value);
void AppendXmlAttribute(CXMLElement* parent, const char* name, const RECT& value);
void AppendXmlAttribute(CXMLElement* parent, const char* name, COLORREF value);
void AppendXmlAttribute(CXMLElement* parent, const char* name, double value);

// The element named by the entity's id text, with its type, id, title, name, rectangle and colour.
CXMLElement* WriteEntityElement(const CDiagramEntity& entity);
// Applies the id, title, name, rectangle (unconstrained) and colour of an element; missing ones keep their value.
void ReadEntityElement(CDiagramEntity& entity, CXMLElement* element);

}  // namespace SkyvaneLib
