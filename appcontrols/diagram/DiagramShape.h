// What every shape class shares: its own id counter, a clone of its own class, and one way of writing and
// reading its diagram-file element.
#pragma once

#include "appcontrols/diagram/DiagramEntity.h"
#include "appcontrols/diagram/DiagramXml.h"

namespace SkyvaneLib {

// Shape is the concrete class; it defines `static int s_currentID`, which numbers its instances.
template <class Shape>
class CDiagramShape : public CDiagramEntity {
 public:
  CDiagramEntity* Clone() override {
    auto* clone = new Shape;
    clone->Copy(this);
    return clone;
  }
  int IncId() override { return Shape::s_currentID++; }
  int DecId() override { return Shape::s_currentID--; }
  CXMLElement* GetXMLElement() override { return WriteEntityElement(*this); }
  void SetXMLElement(CXMLElement* element) override { ReadEntityElement(*this, element); }

 protected:
  // Sets everything a shape fixes, then takes the next id of the class.
  void InitShape(int type, const char* title, SIZE minimum, SIZE maximum, bool canLink) {
    SetConstraints(minimum, maximum);
    SetType(type);
    SetTitle(title);
    SetName("");
    SetId(Shape::s_currentID++);
    SetLinkabled(canLink);
  }
};

}  // namespace SkyvaneLib
