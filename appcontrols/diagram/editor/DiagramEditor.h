// The diagram editor control: shows one automation diagram on a virtual page with zoom, scroll bars and a grid,
// turns the mouse and the keyboard into edits of its model, offers the host's editing commands, prints the page
// on tiles and reads and writes diagram files. Lives on the UI thread of its window.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "appcontrols/diagram/DiagramEntityContainer.h"
#include "foundation/StdString.h"
#include "foundation/XMLFile.h"
#include "plat/print.h"
#include "ui/controls/containers/UIContainer.h"

namespace SkyvaneLib {

// The saves of one editor, numbered as they are made: a save made before one already written to the same file is
// not written over it (saves may be written on several workers at once).
struct DiagramSaveOrder {
  uint64_t made = 0;  // on the editor's own thread
  std::mutex lock;    // guards the two below, held while a file is written
  uint64_t lastWritten = 0;
  std::string lastPath;
};

// A diagram made into its file's bytes, to be written on any thread.
struct DiagramSave {
  CStdString path;  // in the system's code page
  std::string bytes;
  uint64_t order = 0;
  std::shared_ptr<DiagramSaveOrder> saves;
};

// Writes a save's file whole or not at all (see FileReplace.h). False when it cannot be written.
bool WriteDiagramSave(const DiagramSave& save);

class CDiagramEditorUI : public CContainerUI {
 public:
  // Interaction modes.
  enum {
    MODE_NONE = 0,
    MODE_RUBBERBANDING = 1,
    MODE_MOVING = 2,
    MODE_RESIZING = 3,
    MODE_DRAWING = 4,
    MODE_BGRESIZING = 5,
  };
  // Key groups of the key mask.
  enum {
    KEY_ARROW = 0x01,
    KEY_PGUPDOWN = 0x04,
    KEY_DELETE = 0x08,
    KEY_ESCAPE = 0x10,
    KEY_INSERT = 0x20,
    KEY_PLUSMINUS = 0x40,
    KEY_CTRL = 0x80,
  };

  explicit CDiagramEditorUI(CPaintManagerUI* manager);
  ~CDiagramEditorUI() override;
  CDiagramEditorUI(const CDiagramEditorUI&) = delete;
  CDiagramEditorUI& operator=(const CDiagramEditorUI&) = delete;

  // Control plumbing.
  const char* GetClass() const override;
  LPVOID GetInterface(const char* name) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  void SetPos(RECT rc) override;
  void DoInit() override;
  void DoEvent(tagTEventUI& event) override;
  void SetAttribute(const char* name, const char* value) override;
  void DoPaint(HDC hdc, const RECT& rcPaint) override;

  // Page and view settings.
  void ClearUI();
  void OnCreateUI(const int& cxInches, const int& cyInches);
  void OnSizeUI(int cx, int cy);
  void Redraw();
  void SetGridColor(COLORREF colour) { m_gridCol = colour; }
  COLORREF GetGridColor() const { return m_gridCol; }
  void ShowGrid(bool show);
  bool IsGridVisible() const { return m_grid; }
  void SetGridSize(SIZE size) { m_gridSize = size; }
  SIZE GetGridSize() const { return m_gridSize; }
  void SetMarkerSize(SIZE size) { m_markerSize = size; }
  SIZE GetMarkerSize() const { return m_markerSize; }
  void SetVirtualSize(const SIZE& size) { m_objs.SetVirtualSize(size); }
  SIZE GetVirtualSize() const { return m_objs.GetVirtualSize(); }
  void SetBackgroundColor(COLORREF colour) { m_bkgndCol = colour; }
  COLORREF GetBackgroundColor() const { return m_bkgndCol; }
  void SetSnapToGrid(bool snap) { m_snap = snap; }
  bool GetSnapToGrid() const { return m_snap; }
  void SetZoom(const double& zoom);
  double GetZoom() const { return m_zoom; }
  int GetScreenResolution() const { return m_screenResolution; }

  // Coordinates and restraints.
  void ScreenToVirtual(POINT& point) const;
  void VirtualToScreen(POINT& point) const;
  void ScreenToVirtual(RECT& rect) const;
  void VirtualToScreen(RECT& rect) const;
  void ClientRect(RECT* rect) const;
  int SnapX(const int& value) const;
  int SnapY(const int& value) const;
  bool OutsideRestraints(const POINT& topLeft, const RECT& rect) const;
  void AdjustForRestraints(double& x, double& y) const;
  int AdjustForRestraints(double& left, double& top, double& right, double& bottom) const;
  void InsideRestraints(double& dx, double& dy) const;
  void InsideRestraints(CDiagramEntity* entity, double& dx, double& dy, int hit) const;
  SIZE GetContainingSize() const;

  // Scrolling.
  void SetupScrollbars();
  int HScroll(const int& delta);
  int VScroll(const int& delta);
  void SetHScroll(const int& pos);
  void SetVScroll(const int& pos);
  POINT ScrollPoint(const POINT& windowPoint);

  // Zoom.
  bool ZoomToFit(SIZE view);
  bool ZoomToFit(POINT origin, SIZE view);
  bool ZoomToSelect(SIZE view, const SIZE& selection);
  bool ZoomToSelect(POINT origin, SIZE view, const SIZE& selection);

  // Drawing.
  void DrawBackground(HDC hdc, double zoom) const;
  void DrawGrid(HDC hdc, double zoom) const;
  void DrawObjects(HDC hdc, double zoom);
  void DrawSelectionMarkers(HDC hdc) const;
  void EraseBackground(HDC hdc, RECT rect) const;
  void DrawRubberBanding(HDC hdc) const;
  RECT GetSelectionMarkerRect(unsigned hit) const;
  int GetHitCode(const POINT& pagePoint) const;
  void OnPaintUI(HDC hdc, const RECT& rc);

  // Mouse and keyboard.
  void SetPipeEntity(ETypeEntity tool);
  ETypeEntity GetPipeEntity() const { return static_cast<ETypeEntity>(m_pipeEntity); }
  int GetInteractMode() const { return m_interactMode; }
  void OnLButtonDown(const POINT& point, const RECT& rc);
  void OnMouseMove(const POINT& point, const RECT& rc);
  void OnLButtonUp(const POINT& point, const RECT& rc);
  void OnLButtonDblClk(const POINT& point, const RECT& rc);
  void OnRButtonDown(const POINT& point, const RECT& rc);
  void OnRButtonUp(const POINT& point, const RECT& rc);
  void OnKeyDown(UINT key, UINT flags);
  void MoveObject(const POINT& pagePoint, const double& offsetX, const double& offsetY);
  void MoveObject(CDiagramEntity* entity, const RECT& rect);
  HCURSOR GetCursor(int hit) const;
  bool OnSetCursor(UINT hitTest, UINT message);
  CDiagramEntity* GetAnchorObject() const { return m_multiSelObj; }

  // Selection, clipboard and history.
  CDiagramEntity* GetSelectedObject() const;
  int GetSelectCount() const;
  bool IsAnyObjectSelected() const;
  void SelectAll();
  void UnselectAll();
  bool CanLink();
  bool IsLinked();
  void DeleteAll();
  void DeleteAllSelected();
  void FreeEditor();
  void Copy();
  void Cut();
  void Paste();
  void Undo();
  void Redo();
  bool IsUndo() const;
  bool IsRedo() const;
  bool IsPaste();
  bool IsModified() const;
  void SetModified(bool modified);

  // Links, groups, order.
  bool OnCreateLink();
  bool OnBreakLink();
  void OnFlipLink();
  void Group();
  void UnGroup();
  void Up();
  void Down();
  void Front();
  void Bottom();
  void Duplicate();
  void OnCommandUI(WPARAM id, LPARAM lParam);

  // File name and folder.
  void SetFileName(CStdString name);
  CStdString GetFileName() const;
  void SetDirFile(CStdString folder);
  CStdString GetDirFile() const;
  const char* GetFileNamePrint() const;
  const char* GetDirFilePrint() const;

  // Printing and files. Both file operations run on the editor's own thread: a call from another thread waits
  // there while the UI thread performs it (a save's file is written on the calling thread: see MakeSave).
  void OnPrintUI(RECT& margins, DOCINFOA* document, PRINTDLGA* printDialog);
  bool OnSaveEditor();
  // A save in two steps, so that the UI thread never waits for the disk: MakeSave, on the editor's own thread,
  // makes the diagram into its file's bytes (false when it cannot: the diagram stays modified); WriteDiagramSave,
  // on any thread, writes them. When the file cannot be written the owner marks the diagram modified again.
  bool MakeSave(DiagramSave& save);
  bool OnLoadEditor();
  // Opens the file of the editor's folder and name in place of the diagram: only once the file has loaded is the
  // editor emptied as ClearUI does (keeping that folder and name); a file that fails leaves the diagram as it was.
  bool OnOpenEditor();
  // A file is refused once it holds more elements, attributes and texts than this. A shape takes eight of them in
  // its file and a link ten, so a million is some 100,000 shapes (the largest diagrams known hold 16,000), and no
  // file can make an open cost more than a few hundred MB or a few seconds, whatever it holds.
  static constexpr unsigned long kMaxFileItems = 1000000;
  // Tests set a small one.
  void SetFileBudget(unsigned long items) { m_xmlFile.SetBudget(items); }

  CDiagramEntityContainer& GetModel() { return m_objs; }

  // Numbers new diagrams Diagram_1, Diagram_2, ...
  static int s_currentID;

 private:
  struct FileSettings;
  int ScrollPosX() const;
  int ScrollPosY() const;
  int ScrollBy(CScrollBarUI* bar, int delta);
  void SetScroll(CScrollBarUI* bar, int pos);
  void SetupOneBar(CScrollBarUI* bar, bool horizontal, int needed, RECT& available);
  double ClampZoom(double zoom) const;
  void ChangeZoom(double delta, bool markModified);
  void ScrollToOrigin(POINT origin);
  void FillPage(HDC hdc, double zoom, COLORREF colour) const;
  POINT ControlPoint(const POINT& windowPoint, const RECT& rc) const;
  POINT GrabOffset(const POINT& controlPoint, const CDiagramEntity* entity) const;
  bool ControlDown() const;
  bool IsResizable(const CDiagramEntity* entity) const;
  // Forgets the pointers into the model (anchor, link target, scratch) after its entities were replaced.
  void ForgetEntities();
  CDiagramEntity* ValidAnchor();
  CDiagramEntity* SingleSelection() const;
  void Reorder(void (CDiagramEntityContainer::*op)(CDiagramEntity*));

  // Button down steps.
  bool PressWithZoomTool();
  void PressOnSelection(const POINT& controlPoint, const POINT& p);
  void PressOnEntities(const POINT& controlPoint, const POINT& p);
  void PressOnPage(const POINT& controlPoint, const POINT& p);
  void InsertEntity(POINT p);
  void LinkNewLine(CDiagramEntity* line);
  // Mouse move steps.
  void HighlightLinkTarget(const POINT& p, const CDiagramEntity* skip, bool skipLines);
  void ResizePage(const POINT& p, const POINT& windowPoint);
  void ResizeEntity(const POINT& p, const POINT& windowPoint);
  void DragRubberBand(const POINT& windowPoint, const RECT& rc);
  // MoveObject halves.
  void MoveSingle(const POINT& p, double offsetX, double offsetY, const std::vector<CDiagramEntity*>& lines);
  void MoveWithAnchor(const POINT& p, double offsetX, double offsetY, const std::vector<CDiagramEntity*>& lines);
  // Button up steps.
  void SelectInBand(const RECT& band);
  void AttachDraggedEnds();
  // Keys.
  bool OnArrowKey(UINT key, bool shift);
  bool OnEditKey(UINT key, bool shift, bool control);
  void MoveByKey(double dx, double dy);
  void ResizeByKey(double dx, double dy);
  double KeyStepX() const;
  double KeyStepY() const;

  // Files.
  bool LoadOnOwnThread(bool replace);
  template <class Fn>
  bool OnOwnThread(Fn fn);
  CStdString FilePath() const;
  void ApplySettings(const FileSettings& settings);

  RECT m_rcControl;
  std::vector<CDiagramEntity*> m_paste;
  CDiagramEntity* m_cursorObject;
  CDiagramEntity* m_multiSelObj;
  CDiagramEntity* m_linkTarget;
  int m_screenResolution;
  double m_zoom;
  double m_zoomStep;
  double m_zoomMax;
  double m_zoomMin;
  int m_pipeEntity;
  int m_interactMode;
  int m_subMode;
  RECT m_selectionRect;
  int m_deltaX;
  int m_deltaY;
  bool m_snap;
  bool m_bgResize;
  unsigned int m_keyInterface;
  COLORREF m_bkgndCol;
  COLORREF m_gridCol;
  bool m_grid;
  SIZE m_gridSize;
  SIZE m_markerSize;
  CStdString m_fileName;
  CStdString m_dirFile;
  CXMLFile m_xmlFile;
  CDiagramEntityContainer m_objs;

  // Key state of the event being handled (MK_ bits): the handlers' Control and Shift.
  UINT m_keyState;
  bool m_inSetupScrollbars;
  DWORD m_ownerThread;
  std::shared_ptr<DiagramSaveOrder> m_saveOrder;
};

}  // namespace SkyvaneLib
