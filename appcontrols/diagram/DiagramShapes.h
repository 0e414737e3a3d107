// The shapes a user places on an automation diagram. Condition, connector, box, input/output and terminator
// keep one fixed size; the label and the line segment can take any size. The linkable line is in its own file.
#pragma once

#include "appcontrols/diagram/DiagramShape.h"

namespace SkyvaneLib {

class CEntityCondition : public CDiagramShape<CEntityCondition> {
 public:
  CEntityCondition();
  CEntityCondition(const CEntityCondition&) = default;
  void Draw(HDC hdc, RECT rect) override;
  static int s_currentID;
};

class CEntityConnector : public CDiagramShape<CEntityConnector> {
 public:
  CEntityConnector();
  CEntityConnector(const CEntityConnector&) = default;
  void Draw(HDC hdc, RECT rect) override;
  static int s_currentID;
};

class CEntityBox : public CDiagramShape<CEntityBox> {
 public:
  CEntityBox();
  CEntityBox(const CEntityBox&) = default;
  void Draw(HDC hdc, RECT rect) override;
  static int s_currentID;
};

class CEntityIO : public CDiagramShape<CEntityIO> {
 public:
  CEntityIO();
  CEntityIO(const CEntityIO&) = default;
  void Draw(HDC hdc, RECT rect) override;
  static int s_currentID;
};

class CEntityLabel : public CDiagramShape<CEntityLabel> {
 public:
  CEntityLabel();
  CEntityLabel(const CEntityLabel&) = default;
  void Draw(HDC hdc, RECT rect) override;
  static int s_currentID;
};

class CEntityLineSegment : public CDiagramShape<CEntityLineSegment> {
 public:
  CEntityLineSegment();
  CEntityLineSegment(const CEntityLineSegment&) = default;
  void Draw(HDC hdc, RECT rect) override;
  static int s_currentID;
};

class CEntityTerminator : public CDiagramShape<CEntityTerminator> {
 public:
  CEntityTerminator();
  CEntityTerminator(const CEntityTerminator&) = default;
  void Draw(HDC hdc, RECT rect) override;
  static int s_currentID;
};

// A new entity of a shape type (1 to 8); null for any other value.
CDiagramEntity* CreateDiagramEntity(int type);
// The largest id an entity keeps from a file. The class counters go on from the largest id loaded, so a higher
// one would leave them too little room before they overflow; such an entity takes a new id.
inline constexpr int kMaxFileId = (1 << 30) - 1;
// Makes the id counter of a shape type hand out ids above `id` (an id read from a file, at most kMaxFileId), so
// that no new entity takes the id text of a loaded one. Nothing for other types or larger ids.
void ReserveDiagramId(int type, int id);

}  // namespace SkyvaneLib
