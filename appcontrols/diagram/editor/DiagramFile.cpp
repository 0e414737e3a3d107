// Diagram files ("aut"): the editor's settings, the entities in drawing order and the links, as XML. A save
// replaces the file whole or not at all; a load reads and checks the whole file before it changes the editor.
// Both run on the editor's own thread, whichever thread asks.
#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appcontrols/diagram/DiagramIdIndex.h"
#include "appcontrols/diagram/DiagramLink.h"
#include "appcontrols/diagram/DiagramShapes.h"
#include "appcontrols/diagram/DiagramXml.h"
#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/diagram/editor/FileReplace.h"
#include "plat/kernel.h"
#include "plat/user.h"

namespace SkyvaneLib {

namespace {

// The text node every file starts with (21 bytes in the system's code page).
constexpr const char kGeneratedBy[] = "Générer par ........ ";
static_assert(sizeof kGeneratedBy == 22, "the text node is 21 bytes");

// Coordinates, sizes and page sizes read from a file stay within this many page units (a page of some 26 m at
// 96 dots per inch). Larger ones only come from a damaged or crafted file; scaled by the zoom they would
// overflow the drawing.
constexpr int kMaxUnits = 100000;

int ScreenDpiOr96(int dpi) { return dpi > 0 ? dpi : 96; }

CXMLElement* Param(CXMLElement* element, const char* name) { return element ? element->FindParam(name) : nullptr; }

std::optional<SIZE> ReadSize(CXMLElement* main, const char* x, const char* y) {
  CXMLElement* cx = Param(main, x);
  CXMLElement* cy = Param(main, y);
  if (!cx || !cy) return std::nullopt;
  const long w = cx->GetLongValue(), h = cy->GetLongValue();
  // A grid or a marker of no size has no meaning (and the grid divides by it).
  if (w < 1 || h < 1 || w > kMaxUnits || h > kMaxUnits) return std::nullopt;
  return SIZE{static_cast<LONG>(w), static_cast<LONG>(h)};
}

LONG Bounded(LONG v) { return std::clamp<LONG>(v, -kMaxUnits, kMaxUnits); }

}  // namespace

// What a file's "MainEditor" element says; an absent (or unusable) value keeps the editor's.
struct CDiagramEditorUI::FileSettings {
  std::optional<bool> grid;
  std::optional<SIZE> gridSize;
  std::optional<SIZE> markerSize;
  std::optional<bool> snap;
  std::optional<double> zoom;
  std::optional<SIZE> pageInches;
  std::optional<COLORREF> colour;

  explicit FileSettings(CXMLElement* main) {
    if (CXMLElement* e = Param(main, "Grid")) grid = e->GetIntValue() != 0;
    gridSize = ReadSize(main, "gcx", "gcy");
    markerSize = ReadSize(main, "mcx", "mcy");
    if (CXMLElement* e = Param(main, "Snap")) snap = e->GetIntValue() != 0;
    if (CXMLElement* e = Param(main, "Zoom")) {
      const double z = e->GetDoubleValue();
      if (std::isfinite(z)) zoom = z;
    }
    CXMLElement* width = Param(main, "Width");
    CXMLElement* height = Param(main, "Heigth");
    if (width && height) pageInches = SIZE{width->GetIntValue(), height->GetIntValue()};
    if (CXMLElement* e = Param(main, "Color")) colour = e->GetColorValue();
  }
};

CStdString CDiagramEditorUI::FilePath() const { return m_dirFile + "/" + m_fileName; }

template <class Fn>
bool CDiagramEditorUI::OnOwnThread(Fn fn) {
  if (GetCurrentThreadId() == m_ownerThread) return fn();
  // Another thread (a user action) asks: the UI thread, which paints this model, does the work.
  auto result = std::make_shared<std::promise<bool>>();
  std::future<bool> done = result->get_future();
  if (!plat::PostToThread(m_ownerThread, [fn, result] { result->set_value(fn()); })) return fn();
  return done.get();
}

bool CDiagramEditorUI::OnSaveEditor() {
  DiagramSave save;
  if (!OnOwnThread([this, &save] { return MakeSave(save); })) return false;
  if (WriteDiagramSave(save)) return true;
  OnOwnThread([this] {
    SetModified(true);
    return true;
  });
  return false;
}

bool WriteDiagramSave(const DiagramSave& save) {
  if (!save.saves) return false;
  DiagramSaveOrder& order = *save.saves;
  std::lock_guard<std::mutex> lock(order.lock);
  // A later save of the same file is there already: its bytes are the newer.
  if (order.lastWritten > save.order && order.lastPath == save.path.GetData()) return true;
  if (!diagram::ReplaceFileContents(save.path.GetData(), save.bytes)) return false;
  order.lastWritten = save.order;
  order.lastPath = save.path.GetData();
  return true;
}

bool CDiagramEditorUI::OnLoadEditor() {
  return OnOwnThread([this] { return LoadOnOwnThread(false); });
}

bool CDiagramEditorUI::OnOpenEditor() {
  return OnOwnThread([this] { return LoadOnOwnThread(true); });
}

// ---------------------------------------------------------------- save

bool CDiagramEditorUI::MakeSave(DiagramSave& save) {
  SetModified(false);
  if (!m_saveOrder) m_saveOrder = std::make_shared<DiagramSaveOrder>();
  save.path = FilePath();
  save.order = ++m_saveOrder->made;
  save.saves = m_saveOrder;
  CXMLElement* root = m_xmlFile.CreateRoot();
  auto* text = new CXMLElement;
  text->Create(kGeneratedBy, XML_TEXT);
  root->AppendChild(text);

  const int dpi = ScreenDpiOr96(m_screenResolution);
  const SIZE page = GetVirtualSize();
  CXMLElement* main = NewXmlElement("MainEditor");
  AppendXmlAttribute(main, "Grid", m_grid ? 1 : 0);
  AppendXmlAttribute(main, "gcx", static_cast<int>(m_gridSize.cx));
  AppendXmlAttribute(main, "gcy", static_cast<int>(m_gridSize.cy));
  AppendXmlAttribute(main, "mcx", static_cast<int>(m_markerSize.cx));
  AppendXmlAttribute(main, "mcy", static_cast<int>(m_markerSize.cy));
  AppendXmlAttribute(main, "Snap", m_snap ? 1 : 0);
  AppendXmlAttribute(main, "Zoom", m_zoom);
  AppendXmlAttribute(main, "Width", static_cast<int>(page.cx / dpi));
  AppendXmlAttribute(main, "Heigth", static_cast<int>(page.cy / dpi));
  AppendXmlAttribute(main, "Color", m_bkgndCol);
  root->AppendChild(main);

  CXMLElement* objects = NewXmlElement("Objects");
  root->AppendChild(objects);
  std::vector<CDiagramEntity*> lines;
  for (CDiagramEntity* e : m_objs.GetData()) {
    if (e->GetLink()) lines.push_back(e);
    if (CXMLElement* element = e->GetXMLElement()) objects->AppendChild(element);
  }
  CXMLElement* links = NewXmlElement("Links");
  root->AppendChild(links);
  for (CDiagramEntity* line : lines) {
    if (CXMLElement* element = line->GetLink()->GetXMLElement(line->GetIdText())) links->AppendChild(element);
  }

  if (!m_xmlFile.SaveToBytes(save.bytes)) {
    SetModified(true);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- load

namespace {

// The entities of "Objects" in order, each read from its element; elements without a known "Type" are left out.
std::vector<std::unique_ptr<CDiagramEntity>> ReadEntities(CXMLElement* objects) {
  std::vector<std::unique_ptr<CDiagramEntity>> entities;
  for (CXMLElement* child = objects->GetFirstChildXml(); child; child = objects->GetNextChild()) {
    if (child->GetElementType() != XML_ELEMENT) continue;
    CXMLElement* type = child->FindParam("Type");
    if (!type) continue;
    std::unique_ptr<CDiagramEntity> entity(CreateDiagramEntity(type->GetIntValue()));
    if (!entity) continue;
    entity->SetXMLElement(child);
    const RECT r = entity->GetRect();
    entity->SetRect(RECT{Bounded(r.left), Bounded(r.top), Bounded(r.right), Bounded(r.bottom)});
    entities.push_back(std::move(entity));
  }
  return entities;
}

}  // namespace

void CDiagramEditorUI::ApplySettings(const FileSettings& settings) {
  if (settings.grid) ShowGrid(*settings.grid);
  if (settings.gridSize) m_gridSize = *settings.gridSize;
  if (settings.markerSize) m_markerSize = *settings.markerSize;
  if (settings.snap) m_snap = *settings.snap;
  if (settings.zoom) SetZoom(*settings.zoom);
  if (settings.pageInches) {
    const int dpi = ScreenDpiOr96(m_screenResolution);
    const int maxInches = kMaxUnits / dpi;
    SetVirtualSize(SIZE{std::clamp<LONG>(settings.pageInches->cx, 0, maxInches) * dpi,
                        std::clamp<LONG>(settings.pageInches->cy, 0, maxInches) * dpi});
    SetupScrollbars();
  }
  if (settings.colour) m_bkgndCol = *settings.colour;
}

bool CDiagramEditorUI::LoadOnOwnThread(bool replace) {
  // Everything is read and checked before the editor changes: a file that fails leaves the diagram as it was.
  if (!m_xmlFile.LoadFromFile(FilePath())) return false;
  CXMLElement* root = m_xmlFile.GetRoot();
  CXMLElement* main = Param(root, "MainEditor");
  CXMLElement* objects = Param(root, "Objects");
  if (!main || !objects) return false;
  const FileSettings settings(main);
  std::vector<std::unique_ptr<CDiagramEntity>> entities = ReadEntities(objects);

  if (replace) {
    const CStdString name = m_fileName, folder = m_dirFile;
    ClearUI();
    m_fileName = name;
    m_dirFile = folder;
  }
  ApplySettings(settings);
  std::vector<CDiagramEntity*> renumbered;
  for (auto& entity : entities) {
    // New entities take ids above the loaded ones, so id texts stay unique.
    ReserveDiagramId(entity->GetType(), entity->GetId());
    if (entity->GetId() > kMaxFileId) renumbered.push_back(entity.get());
    m_objs.Add(entity.release());
  }
  // Links name lines and ends by the id texts the file gave them. Ids too high to keep are replaced once every
  // kept one is reserved, so the new ones meet none of them.
  const IdIndex ids(m_objs.GetData());
  for (CDiagramEntity* entity : renumbered) entity->SetId(entity->IncId());
  if (CXMLElement* links = Param(root, "Links")) {
    for (CXMLElement* child = links->GetFirstChildXml(); child; child = links->GetNextChild()) {
      if (child->GetElementType() != XML_ELEMENT || !child->GetElementName()) continue;
      CDiagramEntity* line = ids.Find(child->GetElementName());
      if (line && line->GetLink()) line->GetLink()->SetXMLElement(child, ids);
    }
  }
  SetModified(false);
  Invalidate();
  return true;
}

}  // namespace SkyvaneLib
