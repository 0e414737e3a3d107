// The editor as a control: construction, the framework's virtuals, defaults and the plain view settings.
#include "appcontrols/diagram/editor/DiagramEditor.h"

#include <cstring>

#include "plat/gdi.h"
#include "plat/kernel.h"
#include "plat/user.h"

namespace SkyvaneLib {

// Numbers the default file names; starting at 1, the first editor is named Diagram_1, and each
// OnCreateUI call takes the next number.
int CDiagramEditorUI::s_currentID = 1;

// The member list sets the same defaults that ClearUI sets again in the body.
CDiagramEditorUI::CDiagramEditorUI(CPaintManagerUI* manager)
    : m_rcControl{0, 0, 0, 0},
      m_cursorObject(nullptr),
      m_multiSelObj(nullptr),
      m_linkTarget(nullptr),
      m_screenResolution(0),
      m_zoom(1.0),
      m_zoomStep(0.01),
      m_zoomMax(7.9),
      m_zoomMin(0.0),
      m_pipeEntity(ID_NONE),
      m_interactMode(MODE_NONE),
      m_subMode(0),
      m_selectionRect{0, 0, 0, 0},
      m_deltaX(0),
      m_deltaY(0),
      m_snap(true),
      m_bgResize(false),
      m_keyInterface(~0u),
      m_bkgndCol(0xE6FAFA),
      m_gridCol(0xC0C0C0),
      m_grid(false),
      m_gridSize{8, 8},
      m_markerSize{8, 8},
      m_keyState(0),
      m_inSetupScrollbars(false),
      m_ownerThread(GetCurrentThreadId()) {
  SetAutoDestroy(true);
  SetDelayedDestroy(true);
  SetMouseChildEnabled(true);
  // The model is emptied and ClearUI resets every setting, leaving a 5 by 5 page until OnCreateUI
  // sizes it from the screen.
  m_objs.Clear();
  m_objs.SetVirtualSize({0, 0});
  ClearUI();
  // The model is given the editor's paste buffer; the destructor detaches it again.
  m_objs.SetPaste(&m_paste);
  // Gives the file object a budget of kMaxFileItems items.
  m_xmlFile.SetBudget(kMaxFileItems);
  CContainerUI::SetManager(manager, nullptr, false);
  Init();
}

CDiagramEditorUI::~CDiagramEditorUI() {
  // ClearUI first drops the cursor, anchor and link-target pointers and empties the model; the
  // paste buffer is cleared before the model lets go of it.
  ClearUI();
  m_objs.Clear();
  m_objs.ClearPaste();
  m_objs.SetPaste(nullptr);
}

const char* CDiagramEditorUI::GetClass() const { return "DiagramEditorUI"; }

LPVOID CDiagramEditorUI::GetInterface(const char* name) {
  if (!name) return nullptr;
  // Each known name returns this, cast to that interface; an unknown or null name gives null.
  if (std::strcmp(name, "DiagramEditor") == 0) return static_cast<CDiagramEditorUI*>(this);
  if (std::strcmp(name, "Container") == 0) return static_cast<CContainerUI*>(this);
  if (std::strcmp(name, "Control") == 0) return static_cast<CControlUI*>(this);
  if (std::strcmp(name, "IContainer") == 0) return static_cast<IContainerUI*>(this);
  return nullptr;
}

// A disabled editor asks for no cursor handling.
UINT CDiagramEditorUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

bool CDiagramEditorUI::Activate() {
  if (!IsVisible() || !IsEnabled()) return false;
  // Sends the click notification only when a manager is attached, but reports success either way
  // once the editor is visible and enabled.
  if (m_pManager) m_pManager->SendNotify(this, "click");
  return true;
}

void CDiagramEditorUI::SetPos(RECT rc) {
  // The scrollbars are recomputed after the base class has stored the new rectangle.
  CContainerUI::SetPos(rc);
  SetupScrollbars();
}

// Sizes a new page of 16 by 16 inches.
void CDiagramEditorUI::DoInit() { OnCreateUI(16, 16); }

void CDiagramEditorUI::SetAttribute(const char* name, const char* value) { CContainerUI::SetAttribute(name, value); }

void CDiagramEditorUI::DoPaint(HDC hdc, const RECT& rcPaint) {
  // The item rectangle is copied before painting so the diagram is drawn at the current position;
  // child controls are painted after it, on top.
  m_rcControl = m_rcItem;
  OnPaintUI(hdc, m_rcControl);
  CContainerUI::DoPaint(hdc, rcPaint);
}

void CDiagramEditorUI::ClearUI() {
  ForgetEntities();
  m_zoom = 1.0;
  m_zoomStep = 0.01;
  m_zoomMax = 7.9;
  m_zoomMin = 0.0;
  m_pipeEntity = ID_NONE;
  m_interactMode = MODE_NONE;
  m_subMode = 0;
  m_selectionRect = {0, 0, 0, 0};
  m_deltaX = m_deltaY = 0;
  m_snap = true;
  m_bgResize = false;
  m_keyInterface = ~0u;
  m_bkgndCol = 0xE6FAFA;
  m_gridCol = 0xC0C0C0;
  m_grid = false;
  m_gridSize = {8, 8};
  m_markerSize = {8, 8};
  // Placeholder page of 5 by 5; OnCreateUI replaces it.
  m_objs.SetVirtualSize({5, 5});
  m_fileName = "";
  m_dirFile = "";
  m_objs.ClearUndo();
  m_objs.ClearRedo();
  // ForgetEntities ran first, so no editor pointer refers to an entity RemoveAll takes away.
  m_objs.RemoveAll();
  SetupScrollbars();
}

void CDiagramEditorUI::OnCreateUI(const int& cxInches, const int& cyInches) {
  CStdString name;
  // The number is used up even when no manager or DC is available afterwards.
  name.Format("Diagram_%d", s_currentID++);
  SetFileName(name);
  if (!m_pManager) return;
  HWND window = m_pManager->GetPaintWindow();
  HDC hdc = GetDC(window);
  if (!hdc) return;
  m_screenResolution = GetDeviceCaps(hdc, LOGPIXELSX);
  // Page size is dots per inch times inches: at 96 dots per inch, 16 inches gives 1536.
  m_objs.SetVirtualSize({m_screenResolution * cxInches, m_screenResolution * cyInches});
  ReleaseDC(window, hdc);
}

// The sizes passed in are ignored; only the scrollbars are set up again.
void CDiagramEditorUI::OnSizeUI(int, int) { SetupScrollbars(); }

void CDiagramEditorUI::Redraw() { Invalidate(); }

void CDiagramEditorUI::ShowGrid(bool show) {
  m_grid = show;
  Invalidate();
}

void CDiagramEditorUI::ForgetEntities() {
  m_cursorObject = nullptr;
  m_multiSelObj = nullptr;
  m_linkTarget = nullptr;
}

// The anchor is a pointer into the model: once its entity is gone (undo, deletion) it is forgotten.
CDiagramEntity* CDiagramEditorUI::ValidAnchor() {
  // Find below zero means the anchor is no longer in the model, so it is cleared before any caller
  // dereferences it.
  if (m_multiSelObj && m_objs.Find(m_multiSelObj) < 0) m_multiSelObj = nullptr;
  return m_multiSelObj;
}

void CDiagramEditorUI::SetFileName(CStdString name) { m_fileName = name; }
CStdString CDiagramEditorUI::GetFileName() const { return m_fileName; }
void CDiagramEditorUI::SetDirFile(CStdString folder) { m_dirFile = folder; }
CStdString CDiagramEditorUI::GetDirFile() const { return m_dirFile; }
const char* CDiagramEditorUI::GetFileNamePrint() const { return m_fileName.GetData(); }
const char* CDiagramEditorUI::GetDirFilePrint() const { return m_dirFile.GetData(); }

}  // namespace SkyvaneLib
