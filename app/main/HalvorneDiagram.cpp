// The automation page: the toolbar of editor commands and what a chosen command does, and printing.
#include <cstdlib>
#include <cstring>

#include "app/main/HalvorneFrameWnd.h"
#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/lists/DiagramListUI.h"
#include "foundation/TraceFunc.h"
#include "plat/commdlg.h"
#include "plat/gdi.h"
#include "plat/print.h"
#include "plat/user.h"

namespace SkyvaneLib {

namespace {

// A row of the toolbar: a folder row is a heading for the rows after it, and for the others logo
// is the icon, name the label and description the shortcut text.
struct ToolRow {
  bool folder;
  const char* logo;
  const char* name;
  const char* description;
};

// The rows in order; a row's id is its place.
const ToolRow kTools[] = {
    {true, "", "File", ""},
    {false, "new_d.png", "Nouveau projet", "Ctrl+N"},
    {false, "open_d.png", "Ouvrir projet", "Ctrl+O"},
    {false, "close_d.png", "Fermer projet", ""},
    {false, "save_d.png", "Enregister", "Ctrl+S"},
    {false, "save_as_d.png", "Enregister sous", ""},
    {false, "print_d.png", "Imprimer", "Ctrl+P"},
    {false, "page_d.png", "Mise en page", ""},
    {true, "", "Edition", ""},
    {false, "undo_d.png", "Undo", "Ctrl+Z"},
    {false, "redo_d.png", "Redo", "Ctrl+Y"},
    {false, "cut_d.png", "Couper", "Ctrl+X"},
    {false, "copy_d.png", "Copier", "Ctrl+C"},
    {false, "paste_d.png", "Coller", "Ctrl+V"},
    {true, "", "Lien", ""},
    {false, "create_link_d.png", "Créer lien", ""},
    {false, "sup_link_d.png", "Retirer lien", ""},
    {false, "switch_link.png", "Changer direction", ""},
    {true, "", "ToolBox", ""},
    {false, "select.png", "Selectionner", ""},
    {false, "grid.png", "Afficher grille", ""},
    {false, "add_start_end.png", "Ajouter S/E", ""},
    {false, "add_line_linkable.png", "Ajouter lien ", ""},
    {false, "add_line.png", "Ajouter ligne", ""},
    {false, "add_label.png", "Ajouter label", ""},
    {false, "add_io.png", "Ajouter I/O", ""},
    {false, "add_connector.png", "Ajouter connector", ""},
    {false, "add_condition.png", "Ajouter condition", ""},
    {false, "add_box.png", "Ajouter tache", ""},
    {true, "", "Affichage", ""},
    {false, "zoom_in.png", "Zoom plus", ""},
    {false, "zoom_out.png", "Zoom moins", ""},
    {false, "zoom_original.png", "Zoom select", ""},
    {false, "zoom_best_fit.png", "Zoom best fit", ""},
};
// Holds the table at 34 rows. OnDiagramTool switches on ids up to 33 and indexes kShapes with
// tool-21, so adding or moving a row fails to compile until both are brought in line.
static_assert(std::size(kTools) == 34);

// Margins of the diagram prints in hundredths of a millimetre, for the whole run.
RECT g_printMargins = {250, 500, 250, 500};

}  // namespace

// Gives callers the same margins that PrintDiagram and PageSetupDiagram read and write, not a
// copy.
RECT& DiagramPrintMargins() { return g_printMargins; }

// Does nothing without an editor. Otherwise it fills the document and print dialog records and
// hands them to the editor with the current margins; the editor shows the dialog and prints.
void PrintDiagram(HWND owner, CDiagramEditorUI* editor) {
  if (!editor) return;
  DOCINFOA document{};
  document.cbSize = sizeof document;
  const char* name = editor->GetFileNamePrint();
  // A null or empty file name prints as "Sans nom".
  document.lpszDocName = name && *name ? name : "Sans nom";
  PRINTDLGA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  // Asks for a printer DC back, and offers neither page ranges, a selection nor printing to a
  // file.
  dialog.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_DISABLEPRINTTOFILE;
  editor->OnPrintUI(g_printMargins, &document, &dialog);
}

void PageSetupDiagram(HWND owner) {
  PAGESETUPDLGA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  // PSD_ENABLEPAGEPAINTHOOK makes the dialog call lpfnPagePaintHook while it draws the sample
  // page.
  dialog.Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS | PSD_ENABLEPAGEPAINTHOOK;
  // The dialog opens on the current margins, and they change only when it returns nonzero; a
  // cancelled dialog leaves them as they were.
  dialog.rtMargin = g_printMargins;
  dialog.lpfnPagePaintHook = PagePaintHook;
  if (::PageSetupDlgA(&dialog)) g_printMargins = dialog.rtMargin;
}

// The margins of the sample page are drawn as a dash-dot outline instead of the dialog's own.
UINT_PTR CALLBACK PagePaintHook(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  // Any other paint step returns FALSE, so the dialog draws it itself.
  if (message != WM_PSD_MARGINRECT) return FALSE;
  HDC dc = reinterpret_cast<HDC>(wParam);
  const RECT* rect = reinterpret_cast<const RECT*>(lParam);
  if (!dc || !rect) return FALSE;
  // A width of 0 gives a one-pixel pen in the system highlight colour.
  HPEN pen = ::CreatePen(PS_DASHDOT, 0, ::GetSysColor(COLOR_HIGHLIGHT));
  // The previous pen is put back before this one is deleted, so the DC never holds a deleted pen.
  HGDIOBJ previous = ::SelectObject(dc, pen);
  ::Rectangle(dc, rect->left, rect->top, rect->right, rect->bottom);
  ::SelectObject(dc, previous);
  ::DeleteObject(pen);
  // TRUE tells the dialog not to draw its own margin rectangle.
  return TRUE;
}

// Both the list and m_aDiagramTools are emptied first, so calling this again does not duplicate
// rows. Each folder row is a root and every following row hangs under the last folder. The index
// of an entry in m_aDiagramTools equals its id.
void CHalvorneFrameWnd::FillDiagramToolbar() {
  auto* list = FindAs<CDiagramListUI>("list_btn_diagram");
  if (!list) return;
  m_aDiagramTools.clear();
  if (list->GetCount() > 0) list->RemoveAll();
  Node* folder = nullptr;
  for (size_t i = 0; i < std::size(kTools); ++i) {
    FriendListItemInfo item;
    item.id.Format("%d", static_cast<int>(i));
    item.folder = kTools[i].folder;
    item.logo = kTools[i].logo;
    item.nick_name = kTools[i].name;
    item.description = kTools[i].description;
    Node* node = list->AddNode(item, item.folder ? nullptr : folder);
    if (item.folder) folder = node;
    m_aDiagramTools.push_back(item);
  }
}

// The item is an index into m_aDiagramTools; an out-of-range index or a folder row is ignored.
void CHalvorneFrameWnd::OnDiagramTool(int item) {
  if (item < 0 || item >= static_cast<int>(m_aDiagramTools.size())) return;
  const FriendListItemInfo& record = m_aDiagramTools[item];
  if (record.folder) return;
  CDiagramEditorUI* editor = DiagramEditor();
  // The id is the row's place in kTools, so tool equals item here.
  const int tool = std::atoi(record.id);
  static const ETypeEntity kShapes[] = {ID_TERMINATOR, ID_LINKABLE_LINE_SEGMENT, ID_LINE_SEGMENT, ID_LABEL,
                                        ID_IO,         ID_CONNECTOR,             ID_CONDITION,    ID_BOX};
  // File and print commands run before the editor check, so they work without an editor;
  // PrintDiagram returns on its own if the editor is null.
  switch (tool) {
    case 2: ProcessThread(FIND_FILE_AUTOMATE, 0, 1); return;
    case 4: ProcessThread(SAVE_FILE_AUTOMATE, 0, 1); return;
    case 5: ProcessThread(SAVE_AS_FILE_AUTOMATE, 0, 1); return;
    case 6: PrintDiagram(m_hWnd, editor); return;
    case 7: PageSetupDiagram(m_hWnd); return;
    default: break;
  }
  // These are the ids the second switch handles. Folder ids (0, 8, 14, 18, 29) were already
  // rejected above.
  const bool known = (tool >= 1 && tool <= 3) || (tool >= 9 && tool <= 13) || (tool >= 15 && tool <= 17) ||
                     (tool >= 19 && tool <= 28) || (tool >= 30 && tool <= 33);
  if (!known) {
    ::MessageBoxA(m_hWnd, record.nick_name, "TODO", MB_OK);
    return;
  }
  if (!editor) return;
  switch (tool) {
    // A new project clears, reinitialises and redraws the editor; closing (3) clears and redraws
    // without DoInit.
    case 1: editor->ClearUI(); editor->DoInit(); editor->Redraw(); break;
    case 3: editor->ClearUI(); editor->Redraw(); break;
    case 9: editor->Undo(); break;
    case 10: editor->Redo(); break;
    case 11: editor->Cut(); break;
    case 12: editor->Copy(); break;
    case 13: editor->Paste(); break;
    case 15: editor->OnCreateLink(); break;
    case 16: editor->OnBreakLink(); break;
    case 17: editor->OnFlipLink(); break;
    case 19: editor->SetPipeEntity(ID_NONE); break;
    // Toggling the grid also marks the diagram modified.
    case 20: editor->ShowGrid(!editor->IsGridVisible()); editor->SetModified(true); break;
    case 30: editor->SetPipeEntity(ID_ZOOM_PLUS); break;
    case 31: editor->SetPipeEntity(ID_ZOOM_MOINS); break;
    case 32: editor->SetPipeEntity(ID_SELECT_ZOOM); break;
    case 33: {
      RECT client;
      ::GetClientRect(m_hWnd, &client);
      // The fit uses the window's client area, whose origin is (0,0).
      editor->ZoomToFit(POINT{client.left, client.top}, SIZE{client.right - client.left, client.bottom - client.top});
      break;
    }
    // Only ids 21 to 28 reach this line: 21-21 picks ID_TERMINATOR for "Ajouter S/E", and 28-21
    // picks ID_BOX for "Ajouter tache".
    default: editor->SetPipeEntity(kShapes[tool - 21]); break;
  }
}

}  // namespace SkyvaneLib
