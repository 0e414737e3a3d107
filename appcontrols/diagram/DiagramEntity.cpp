/*
 * Implements the base diagram entity. Clear resets most of its state, and Copy and Clone start
 * from Clear, so a field Copy does not set falls back to Clear's value. SetRect goes through
 * ConstrainRect with the current minimum and maximum sizes, so Copy and Clear set the constraints
 * before the rectangle. DrawObject stores the zoom, draws the rectangle scaled by that zoom, then
 * adds selection or link-target markers by type; later zoom readers (GetDivWidth, GetDivHeigth,
 * GetFont) use the value it stored. Hit tests and the rubber-band test pick a geometry helper by
 * type, and DoMessage turns the editor's commands into calls on the parent container.
 */
#include "appcontrols/diagram/DiagramEntity.h"

#include <charconv>

#include "appcontrols/diagram/DiagramEntityContainer.h"
#include "appcontrols/diagram/DiagramGeometry.h"
#include "appcontrols/diagram/GdiScope.h"
#include "plat/gdi.h"
#include "plat/user.h"

namespace SkyvaneLib {

using namespace diagram;

namespace {

// Entries of at most 49 characters, as the diagram files expect.
constexpr char kTypeNames[][50] = {
    "ID_NONE",      "ID_CONDITION",   "ID_CONNECTOR",  "ID_BOX",         "ID_IO",
    "ID_LABEL",     "ID_LINE_SEGMENT", "ID_LINKABLE_LINE_SEGMENT", "ID_TERMINATOR", "ID_ZOOM_PLUS",
    "ID_ZOOM_MOINS", "ID_SELECT_ZOOM", "ID_FIT_ZOOM",
};

}  // namespace

const char* GetTypeEntityName(int type) {
  // The bound comes from the table's own size, so the thirteen names cover types 0..12. Any other
  // type, including a negative one, gives "".
  if (type < 0 || type >= static_cast<int>(sizeof kTypeNames / sizeof kTypeNames[0])) return "";
  return kTypeNames[type];
}

CDiagramEntity::CDiagramEntity() {
  // Constraints are off until Clear sets them, so a new entity starts at (0, 0, 0, 0).
  m_minimumSize = {-1, -1};
  // Clear leaves the type and the group alone, so the constructor sets both after it.
  Clear();
  SetType(ID_NONE);
  SetGroup(0);
}

CDiagramEntity::~CDiagramEntity() = default;

// Leaves the type, id, group, title, zoom and can-link flag unchanged.
void CDiagramEntity::Clear() {
  SetRect(0.0, 0.0, 0.0, 0.0);
  SetMarkerSize({8, 8});
  SetConstraints({1, 1}, {-1, -1});
  Select(false);
  SetLinkable(false);
  m_proper = false;
  SetParent(nullptr);
  SetName("");
  SetBodyColor(0x00FFFFFF);
}

CDiagramEntity* CDiagramEntity::Clone() {
  // Always a plain CDiagramEntity. Copy fills it from this entity, and the caller receives the new
  // object.
  auto* clone = new CDiagramEntity;
  clone->Copy(this);
  return clone;
}

void CDiagramEntity::Copy(CDiagramEntity* source) {
  if (!source) return;
  // Clear comes first, so the link-target mark, the proper flag and the zoom take Clear's or the
  // clone's own values instead of the source's. The id is not copied either.
  Clear();
  SetMarkerSize(source->GetMarkerSize());
  // Set before SetRect, so the copied rectangle is constrained by the source's limits, not the
  // ones left by Clear.
  SetConstraints(source->GetMinimumSize(), source->GetMaximumSize());
  SetLinkabled(source->GetLinkabled());
  Select(source->IsSelected());
  SetParent(source->GetParent());
  SetType(source->GetType());
  SetGroup(source->GetGroup());
  SetTitle(source->GetTitle());
  SetName(source->GetName());
  SetRect(source->GetLeft(), source->GetTop(), source->GetRight(), source->GetBottom());
  SetBodyColor(source->GetBodyColor());
}

RECT CDiagramEntity::GetRect() const {
  // The casts truncate toward zero, so 10.7 becomes 10 and -0.5 becomes 0.
  return {static_cast<LONG>(m_left), static_cast<LONG>(m_top), static_cast<LONG>(m_right),
          static_cast<LONG>(m_bottom)};
}

void CDiagramEntity::SetRect(double left, double top, double right, double bottom) {
  // The four values are adjusted in place before they are stored.
  ConstrainRect(left, top, right, bottom, GetMinimumSize(), GetMaximumSize());
  SetLeft(left);
  SetTop(top);
  SetRight(right);
  SetBottom(bottom);
}

void CDiagramEntity::SetRect(RECT rect) {
  SetLeft(rect.left);
  SetTop(rect.top);
  SetRight(rect.right);
  SetBottom(rect.bottom);
}

void CDiagramEntity::MoveRect(double dx, double dy) {
  // Goes through the constrained SetRect, so the moved rectangle is checked against the size
  // limits again.
  SetRect(m_left + dx, m_top + dy, m_right + dx, m_bottom + dy);
}

POINT CDiagramEntity::CenterObject() const {
  // The midpoint truncates: left 0 and right 5 give 2.5, which becomes 2.
  return {static_cast<LONG>((m_right - m_left) * 0.5 + m_left), static_cast<LONG>((m_bottom - m_top) * 0.5 + m_top)};
}

void CDiagramEntity::SetLeft(double left) { m_left = left; }
void CDiagramEntity::SetRight(double right) { m_right = right; }
void CDiagramEntity::SetTop(double top) { m_top = top; }
void CDiagramEntity::SetBottom(double bottom) { m_bottom = bottom; }

void CDiagramEntity::SetMinimumSize(SIZE minimum) { m_minimumSize = minimum; }
SIZE CDiagramEntity::GetMinimumSize() const { return m_minimumSize; }
void CDiagramEntity::SetMaximumSize(SIZE maximum) { m_maximumSize = maximum; }
SIZE CDiagramEntity::GetMaximumSize() const { return m_maximumSize; }

void CDiagramEntity::SetConstraints(SIZE minimum, SIZE maximum) {
  SetMinimumSize(minimum);
  SetMaximumSize(maximum);
}

// The base keeps no counter, so both return 0.
int CDiagramEntity::IncId() { return 0; }
int CDiagramEntity::DecId() { return 0; }

void CDiagramEntity::Select(bool selected) { m_selected = selected; }
// Two separate flags. SetLinkable sets the link-target mark that DrawObject draws, while
// SetLinkabled sets the can-link flag that Copy carries over.
void CDiagramEntity::SetLinkable(bool mark) { m_linkTarget = mark; }
void CDiagramEntity::SetLinkabled(bool canLink) { m_canLink = canLink; }
bool CDiagramEntity::GetLinkabled() const { return m_canLink; }
bool CDiagramEntity::IsLinkable() const { return m_linkTarget; }
bool CDiagramEntity::IsSelected() const { return m_selected; }

bool CDiagramEntity::BodyInRect(RECT rect) const {
  const RECT own = GetRect();
  // Each case negates an intersection test, so true means the body stays clear of the rectangle.
  // ID_NONE and the tool types always give false.
  switch (m_type) {
    case ID_CONDITION:
      return !DiamondMeetsRect(own, rect);
    case ID_LINE_SEGMENT:
    case ID_LINKABLE_LINE_SEGMENT:
      return !SegmentMeetsRect({own.left, own.top}, {own.right, own.bottom}, rect);
    case ID_CONNECTOR:
    case ID_BOX:
    case ID_IO:
    case ID_LABEL:
    case ID_TERMINATOR:
      return !RectsIntersect(own, rect);
    default:
      return false;
  }
}

int CDiagramEntity::GetHitCode(POINT point, RECT rect) const {
  // The six shape types share one hit test. Only the linkable segment passes true to LineHitCode.
  switch (m_type) {
    case ID_CONDITION:
    case ID_CONNECTOR:
    case ID_BOX:
    case ID_IO:
    case ID_LABEL:
    case ID_TERMINATOR:
      return ShapeHitCode(point, rect, m_markerSize);
    case ID_LINE_SEGMENT:
      return LineHitCode(point, rect, m_markerSize, false);
    case ID_LINKABLE_LINE_SEGMENT:
      return LineHitCode(point, rect, m_markerSize, true);
    default:
      return HIT_NONE;
  }
}

int CDiagramEntity::GetHitCode(POINT point) const { return GetHitCode(point, GetRect()); }

bool CDiagramEntity::DoMessage(unsigned command, CDiagramEntity* sender, HWND) {
  // Handled whether or not this entity is selected. Any other entity whose group equals the
  // sender's gets selected, and entities in group 0 match a sender in group 0. The false return
  // lets the container's walk reach every entity.
  if (command == CMD_ENTITY_SELECT_GROUP) {
    if (sender && sender != this && sender->GetGroup() == m_group) Select(true);
    return false;
  }
  if (!IsSelected()) return false;
  // Stops the container's walk at the first selected entity without acting here.
  if (command == CMD_ENTITY_PROPERTIES) return true;
  CDiagramEntityContainer* parent = GetParent();
  if (!parent) return false;
  switch (command) {
    // A true return makes the container's walk stop after this entity.
    case CMD_ENTITY_CUT: parent->Cut(this); return true;  // this entity is gone now
    case CMD_ENTITY_COPY: parent->Copy(this); return true;
    case CMD_ENTITY_DUPLICATE:
      parent->Duplicate(this);
      // The clone keeps the copied selection, and only the original is deselected.
      Select(false);
      return true;
    case CMD_ENTITY_UP: parent->Up(this); return true;
    case CMD_ENTITY_DOWN: parent->Down(this); return true;
    case CMD_ENTITY_FRONT: parent->Front(this); return true;
    case CMD_ENTITY_BOTTOM: parent->Bottom(this); return true;
    default: return false;
  }
}

void CDiagramEntity::Draw(HDC hdc, RECT rect) {
  CGdiScope scope(hdc);
  // The stock black brush fills the rectangle, so the base entity draws as a solid black box.
  scope.Use(GetStockObject(BLACK_BRUSH));
  scope.Use(GetStockObject(BLACK_PEN));
  Rectangle(hdc, rect.left, rect.top, rect.right, rect.bottom);
}

HCURSOR CDiagramEntity::GetCursor(int hitCode) const {
  switch (hitCode) {
    // Opposite handles share a cursor: the two diagonals, the top and bottom middles, the left and
    // right middles. Any other code gives no cursor.
    case HIT_BODY: return LoadCursorA(nullptr, IDC_SIZEALL);
    case HIT_TOPLEFT:
    case HIT_BOTTOMRIGHT: return LoadCursorA(nullptr, IDC_SIZENWSE);
    case HIT_TOPMIDDLE:
    case HIT_BOTTOMMIDDLE: return LoadCursorA(nullptr, IDC_SIZENS);
    case HIT_TOPRIGHT:
    case HIT_BOTTOMLEFT: return LoadCursorA(nullptr, IDC_SIZENESW);
    case HIT_LEFTMIDDLE:
    case HIT_RIGHTMIDDLE: return LoadCursorA(nullptr, IDC_SIZEWE);
    default: return nullptr;
  }
}

void CDiagramEntity::DrawObject(HDC hdc, double zoom) {
  // Stored before Draw, so Draw and any later zoom reader see this zoom.
  SetZoom(zoom);
  const RECT rect = ScaledRect(m_left, m_top, m_right, m_bottom, zoom);
  Draw(hdc, rect);
  // The link-target mark takes precedence over selection, so a marked entity never shows its
  // selection markers.
  if (IsLinkable())
    DrawSelectionMarkers(hdc, rect, MARKER_LINK_TARGET);
  else if (IsSelected())
    DrawSelectionMarkers(hdc, rect, MARKER_SELECTION);
}

std::string CDiagramEntity::GetTitle() const { return m_title; }
void CDiagramEntity::SetTitle(const std::string& title) { m_title = title; }
std::string CDiagramEntity::GetName() const { return m_name; }
void CDiagramEntity::SetName(const std::string& name) { m_name = name; }
COLORREF CDiagramEntity::GetBodyColor() const { return m_bodyColor; }
void CDiagramEntity::SetBodyColor(COLORREF colour) { m_bodyColor = colour; }

CDiagramLink* CDiagramEntity::GetLink() { return nullptr; }
CXMLElement* CDiagramEntity::GetXMLElement() { return nullptr; }
void CDiagramEntity::SetXMLElement(CXMLElement*) {}

void CDiagramEntity::DrawSelectionMarkers(HDC hdc, RECT rect, ETypeMarker style) {
  static constexpr int kAll[] = {HIT_TOPLEFT,    HIT_TOPMIDDLE,    HIT_TOPRIGHT,    HIT_BOTTOMLEFT,
                                 HIT_BOTTOMMIDDLE, HIT_BOTTOMRIGHT, HIT_RIGHTMIDDLE, HIT_LEFTMIDDLE};
  static constexpr int kEnds[] = {HIT_TOPLEFT, HIT_BOTTOMRIGHT};
  static constexpr int kSides[] = {HIT_LEFTMIDDLE, HIT_TOPMIDDLE, HIT_RIGHTMIDDLE, HIT_BOTTOMMIDDLE};
  const int* codes = nullptr;
  int count = 0;
  bool styled = true;
  switch (m_type) {
    // A label gets all eight handles and a plain segment its two ends, both in black with no
    // style. A linkable segment gets its two ends and the box shapes their four side handles,
    // drawn in the requested style.
    case ID_LABEL: codes = kAll, count = 8, styled = false; break;
    case ID_LINE_SEGMENT: codes = kEnds, count = 2, styled = false; break;
    case ID_LINKABLE_LINE_SEGMENT: codes = kEnds, count = 2; break;
    case ID_CONDITION:
    case ID_CONNECTOR:
    case ID_BOX:
    case ID_IO:
    case ID_TERMINATOR: codes = kSides, count = 4; break;
    default: return;
  }
  CGdiScope scope(hdc);
  if (!styled) {
    scope.Use(GetStockObject(BLACK_BRUSH));
  } else if (style == MARKER_SELECTION) {
    // A green brush is created and passed to Own, and the stock black pen is used.
    scope.Own(CreateSolidBrush(RGB(0, 255, 0)));
    scope.Use(GetStockObject(BLACK_PEN));
  } else {
    // A link target gets a hollow brush with a created dotted pen, so only the outline of each
    // marker shows.
    scope.Use(GetStockObject(HOLLOW_BRUSH));
    scope.Own(CreatePen(PS_DOT, 1, RGB(0, 0, 0)));
  }
  for (int i = 0; i < count; ++i) {
    const RECT m = GetSelectionMarkerRect(codes[i], rect);
    Rectangle(hdc, m.left, m.top, m.right, m.bottom);
  }
}

RECT CDiagramEntity::GetSelectionMarkerRect(unsigned hitCode, RECT rect) const {
  // The markers take their size from m_markerSize.
  return MarkerRect(static_cast<int>(hitCode), rect, m_markerSize);
}

std::string CDiagramEntity::GetIdText() const {
  // Written without the locale: an id text names the entity in files read anywhere.
  char digits[16];
  // Sixteen characters hold any int, the sign included. For type 3 with id 12 the text is
  // "ID_BOX_12", and a type outside the table gives "_12".
  const auto end = std::to_chars(digits, digits + sizeof digits, m_id).ptr;
  std::string text = GetTypeEntityName(m_type);
  text += '_';
  text.append(digits, end);
  return text;
}

double CDiagramEntity::GetDivWidth(double divisor) const {
  // A zero divisor gives 0 instead of a division. The zoom is the one DrawObject stored last.
  return divisor == 0 ? 0.0 : GetWidth() * m_zoom / divisor;
}

double CDiagramEntity::GetDivHeigth(double divisor) const {
  return divisor == 0 ? 0.0 : GetHeigth() * m_zoom / divisor;
}

void CDiagramEntity::GetFont(LOGFONTA& lf) const {
  GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // The font's height is multiplied by the zoom, and its sign is kept.
  lf.lfHeight = Rounded(lf.lfHeight * m_zoom);
}

RECT CDiagramEntity::NormalizeRect(RECT rect) { return Normalized(rect); }

bool CDiagramEntity::TestLineDDA(POINT point, RECT rect) {
  return NearSegment(point, {rect.left, rect.top}, {rect.right, rect.bottom});
}

}  // namespace SkyvaneLib
