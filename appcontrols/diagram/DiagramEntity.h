// The base of every object on an automation diagram: its rectangle in diagram units (pixels at zoom 1), size
// constraints, selection and link-target marks, type, identity, texts, colour and group; it draws itself with its
// selection markers, tells what lies under a point and answers the editor's commands.
#pragma once

#include <string>

#include "plat/wintypes.h"

namespace SkyvaneLib {

class CDiagramEntityContainer;
class CDiagramLink;
class CXMLElement;

// Entity kinds 1 to 8; above them the editor's tools.
enum ETypeEntity : int {
  ID_NONE = 0,
  ID_CONDITION = 1,
  ID_CONNECTOR = 2,
  ID_BOX = 3,
  ID_IO = 4,
  ID_LABEL = 5,
  ID_LINE_SEGMENT = 6,
  ID_LINKABLE_LINE_SEGMENT = 7,
  ID_TERMINATOR = 8,
  ID_ZOOM_PLUS = 9,
  ID_ZOOM_MOINS = 10,
  ID_SELECT_ZOOM = 11,
  ID_FIT_ZOOM = 12,
};

// The text of a type, as id texts and diagram files use it; "" outside the table.
const char* GetTypeEntityName(int type);

// How selection markers are drawn: filled green for the selection, hollow and dotted for a link target.
enum ETypeMarker : int { MARKER_SELECTION = 1, MARKER_LINK_TARGET = 2 };

// Commands an entity answers (the editor's command numbers).
enum EEntityCommand : unsigned {
  CMD_ENTITY_CUT = 4932,
  CMD_ENTITY_COPY = 4933,
  CMD_ENTITY_DUPLICATE = 4934,
  CMD_ENTITY_PROPERTIES = 4935,
  CMD_ENTITY_UP = 4936,
  CMD_ENTITY_DOWN = 4937,
  CMD_ENTITY_FRONT = 4938,
  CMD_ENTITY_BOTTOM = 4939,
  CMD_ENTITY_SELECT_GROUP = 4940,
};

class CDiagramEntity {
 public:
  CDiagramEntity();
  virtual ~CDiagramEntity();
  // Member-wise, id and parent included; the diagram itself duplicates through Clone.
  CDiagramEntity(const CDiagramEntity&) = default;
  CDiagramEntity& operator=(const CDiagramEntity&) = default;

  virtual void Clear();
  virtual CDiagramEntity* Clone();
  virtual void Copy(CDiagramEntity* source);

  virtual RECT GetRect() const;
  // Sets the rectangle and applies the size constraints.
  virtual void SetRect(double left, double top, double right, double bottom);
  // Sets the rectangle as it is, constraints ignored (a rectangle read from a file).
  virtual void SetRect(RECT rect);
  virtual void MoveRect(double dx, double dy);
  virtual POINT CenterObject() const;

  virtual void SetLeft(double left);
  virtual void SetRight(double right);
  virtual void SetTop(double top);
  virtual void SetBottom(double bottom);

  virtual void SetMinimumSize(SIZE minimum);
  virtual SIZE GetMinimumSize() const;
  virtual void SetMaximumSize(SIZE maximum);
  virtual SIZE GetMaximumSize() const;
  virtual void SetConstraints(SIZE minimum, SIZE maximum);

  // Step the class counter of the shape; each returns the value before the change.
  virtual int IncId();
  virtual int DecId();

  virtual void Select(bool selected);
  virtual void SetLinkable(bool mark);
  virtual void SetLinkabled(bool canLink);
  virtual bool GetLinkabled() const;
  virtual bool IsLinkable() const;
  virtual bool IsSelected() const;

  // Rubber band: true when the body does NOT touch the rectangle.
  virtual bool BodyInRect(RECT rect) const;
  virtual int GetHitCode(POINT point, RECT rect) const;
  virtual int GetHitCode(POINT point) const;
  virtual bool DoMessage(unsigned command, CDiagramEntity* sender, HWND hwnd = nullptr);

  virtual void Draw(HDC hdc, RECT rect);
  virtual HCURSOR GetCursor(int hitCode) const;
  virtual void DrawObject(HDC hdc, double zoom);

  virtual std::string GetTitle() const;
  virtual void SetTitle(const std::string& title);
  // The title without a copy, for drawing (a file may give a title of megabytes).
  const std::string& TitleText() const { return m_title; }
  virtual std::string GetName() const;
  virtual void SetName(const std::string& name);
  virtual COLORREF GetBodyColor() const;
  virtual void SetBodyColor(COLORREF colour);

  // Only a linkable line has a link.
  virtual CDiagramLink* GetLink();
  // The diagram-file element of the entity; the caller owns it. Null in the base.
  virtual CXMLElement* GetXMLElement();
  virtual void SetXMLElement(CXMLElement* element);

  virtual void DrawSelectionMarkers(HDC hdc, RECT rect, ETypeMarker style);
  virtual RECT GetSelectionMarkerRect(unsigned hitCode, RECT rect) const;

  int GetType() const { return m_type; }
  void SetType(int type) { m_type = type; }
  int GetId() const { return m_id; }
  void SetId(int id) { m_id = id; }
  // "<type name>_<id>": names the entity in diagram files and links.
  std::string GetIdText() const;
  int GetGroup() const { return m_group; }
  void SetGroup(int group) { m_group = group; }
  CDiagramEntityContainer* GetParent() const { return m_parent; }
  void SetParent(CDiagramEntityContainer* parent) { m_parent = parent; }
  double GetZoom() const { return m_zoom; }
  void SetZoom(double zoom) { m_zoom = zoom; }
  SIZE GetMarkerSize() const { return m_markerSize; }
  void SetMarkerSize(SIZE size) { m_markerSize = size; }

  double GetLeft() const { return m_left; }
  double GetTop() const { return m_top; }
  double GetRight() const { return m_right; }
  double GetBottom() const { return m_bottom; }
  double GetWidth() const { return m_right - m_left; }
  double GetHeigth() const { return m_bottom - m_top; }
  double GetDivWidth(double divisor) const;
  double GetDivHeigth(double divisor) const;

  // The default GUI font with its height scaled by the zoom.
  void GetFont(LOGFONTA& lf) const;
  static RECT NormalizeRect(RECT rect);
  // True when the point lies within one pixel of a point of the segment (left, top)-(right, bottom).
  static bool TestLineDDA(POINT point, RECT rect);

  void SetProper(bool proper) { m_proper = proper; }
  bool GetProper() const { return m_proper; }

 private:
  double m_left = 0, m_right = 0, m_top = 0, m_bottom = 0;
  SIZE m_markerSize = {8, 8};
  SIZE m_minimumSize = {1, 1};
  SIZE m_maximumSize = {-1, -1};
  // Before the first drawing: the editor's default zoom.
  double m_zoom = 1.0;
  bool m_selected = false;
  bool m_linkTarget = false;
  bool m_canLink = false;
  bool m_proper = false;
  int m_type = ID_NONE;
  std::string m_title;
  std::string m_name;
  int m_id = 0;
  int m_group = 0;
  COLORREF m_bodyColor = 0x00FFFFFF;
  CDiagramEntityContainer* m_parent = nullptr;
};

}  // namespace SkyvaneLib
