// Printing: the whole page is drawn once, white and without selection markers, at the printer's scale, then cut
// into sheet-sized tiles, one page each with its page number. The page is drawn on the UI thread (the diagram is
// its own); its memory is made and the sheets are written on a worker, while the UI thread keeps handling its
// messages (the live picture goes on) and the owner takes no input. A print that ends without its file says why
// in a box on the owner and in the trace; what the page makes on the printer is checked before the file is asked
// for, so that no name is asked for nothing.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/diagram/editor/EditorMath.h"
#include "appcontrols/diagram/editor/PrintLayout.h"
#include "foundation/TraceFunc.h"
#include "plat/gdi.h"
#include "plat/kernel.h"
#include "plat/user.h"

namespace SkyvaneLib {

using diagram::ToInt;

namespace {

// More sheets than this make a print of hours and gigabytes: margins that leave a sliver of the sheet.
constexpr int kMostPages = 100;

// What the page makes on a printer: the printable area of a sheet, the page's picture and its tiles.
struct PrintPlan {
  RECT area{};
  SIZE size{};
  int columns = 0, rows = 0;
  double zoom = 1;
};

// Where the sheets stopped, when they did.
struct SheetFailure {
  int page = 0;  // the page that could not be started or written; 0: the document's end
  DWORD error = 0;
};

// The system's reason for a file that could not be written, in words.
void Reason(DWORD error, char* text, size_t size) {
  switch (error) {
    case ERROR_ACCESS_DENIED: std::snprintf(text, size, "accès refusé"); break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: std::snprintf(text, size, "dossier introuvable"); break;
    case ERROR_DISK_FULL: std::snprintf(text, size, "disque plein"); break;
    case ERROR_FILE_TOO_LARGE: std::snprintf(text, size, "fichier trop grand"); break;
    case ERROR_NOT_ENOUGH_MEMORY: std::snprintf(text, size, "mémoire insuffisante"); break;
    default: std::snprintf(text, size, "erreur %lu", static_cast<unsigned long>(error)); break;
  }
}

// The print's end in a box on the owner, and in the trace.
void SayWhy(HWND owner, int line, const char* text) {
  UITraceFunc::TraceAt("CDiagramEditorUI::OnPrintUI", line, "%s", text);
  MessageBoxA(owner, text, "Imprimer", MB_OK | MB_ICONWARNING);
}

// Puts tile after tile on its own page; false when a page could not be started or ended (`failure` says which),
// or when told to stop.
bool PrintTiles(HDC printer, HDC picture, const PrintPlan& plan, const std::atomic<bool>& stop,
                SheetFailure& failure) {
  const RECT& area = plan.area;
  const int pw = area.right - area.left, ph = area.bottom - area.top;
  const RECT sheet{0, 0, GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES)};
  int page = 1;
  for (int row = 0; row < plan.rows; ++row) {
    for (int column = 0; column < plan.columns; ++column) {
      if (stop) return false;
      if (StartPage(printer) <= 0) {
        failure = SheetFailure{page, GetLastError()};
        return false;
      }
      const int x = column * pw, y = row * ph;
      BitBlt(printer, area.left, area.top, std::min(pw, plan.size.cx - x), std::min(ph, plan.size.cy - y), picture,
             x, y, SRCCOPY);
      SetBkMode(printer, TRANSPARENT);
      char text[64];
      std::snprintf(text, sizeof text, "Page:%d sur %d", page, plan.columns * plan.rows);
      RECT rc = sheet;
      DrawTextA(printer, text, -1, &rc, DT_WORDBREAK | DT_EXPANDTABS | DT_NOCLIP);
      if (EndPage(printer) <= 0) {
        failure = SheetFailure{page, GetLastError()};
        return false;
      }
      ++page;
    }
  }
  return true;
}

}  // namespace

void CDiagramEditorUI::OnPrintUI(RECT& margins, DOCINFOA* document, PRINTDLGA* printDialog) {
  if (!printDialog) return;
  const HWND owner = printDialog->hwndOwner;
  const SIZE page = GetVirtualSize();
  // Sized at the zoom actually drawn (the printer's scale clamped to the editor's limits).
  auto planFor = [&](HDC printer) {
    PrintPlan plan;
    plan.area = diagram::PrintableArea(margins, GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES),
                                       GetDeviceCaps(printer, HORZSIZE), GetDeviceCaps(printer, VERTSIZE));
    plan.zoom = ClampZoom(diagram::PrintScale(GetDeviceCaps(printer, LOGPIXELSX), m_screenResolution));
    plan.size = SIZE{ToInt(page.cx * plan.zoom), ToInt(page.cy * plan.zoom)};
    plan.columns = diagram::TileCount(plan.size.cx, plan.area.right - plan.area.left);
    plan.rows = diagram::TileCount(plan.size.cy, plan.area.bottom - plan.area.top);
    return plan;
  };
  // A print that cannot be made on this printer, whatever the file: said, and true.
  auto refused = [&](const PrintPlan& plan) {
    char text[320];
    if (plan.area.right <= plan.area.left || plan.area.bottom <= plan.area.top) {
      SayWhy(owner, __LINE__,
             "Les marges ne laissent aucune place sur la feuille : rien n'est imprimé. "
             "Réduisez les marges dans « Mise en page ».");
      return true;
    }
    if (static_cast<int64_t>(plan.columns) * plan.rows > kMostPages) {
      std::snprintf(text, sizeof text,
                    "Le diagramme ferait %lld pages avec ces marges : une impression en compte au plus %d. "
                    "Réduisez les marges dans « Mise en page ».",
                    static_cast<long long>(plan.columns) * plan.rows, kMostPages);
      SayWhy(owner, __LINE__, text);
      return true;
    }
    if (!plat::BitmapSizeFits(plan.size.cx, plan.size.cy)) {
      std::snprintf(text, sizeof text,
                    "Le diagramme ferait à l'impression une image de %d x %d points, plus grande qu'une impression "
                    "n'en peut faire. Réduisez la page du diagramme.",
                    static_cast<int>(plan.size.cx), static_cast<int>(plan.size.cy));
      SayWhy(owner, __LINE__, text);
      return true;
    }
    return false;
  };

  // The printer the dialog starts on, measured before the file is asked for.
  PRINTDLGA measure = *printDialog;
  measure.Flags |= PD_RETURNDEFAULT | PD_RETURNDC;
  measure.hDevMode = measure.hDevNames = nullptr;
  measure.hDC = nullptr;
  if (PrintDlgA(&measure) && measure.hDC) {
    const PrintPlan plan = planFor(measure.hDC);
    DeleteDC(measure.hDC);
    if (refused(plan)) return;
  }

  if (!PrintDlgA(printDialog) || !printDialog->hDC) return;
  HDC printer = printDialog->hDC;
  // The printer chosen may not be the one measured.
  const PrintPlan plan = planFor(printer);
  if (refused(plan)) {
    DeleteDC(printer);
    return;
  }

  // The picture and the sheet are large (a 16-inch page is some 85 MB, a sheet 35 MB, the largest picture 2 GB):
  // they are made, and the picture whitened (paper shows no background colour), beside the messages, as the sheets
  // are written.
  HBITMAP bitmap = nullptr;
  int started = 0;
  DWORD error = 0;
  plat::RunBesideMessages(owner, [&](const std::atomic<bool>&) {
    bitmap = plan.size.cx > 0 && plan.size.cy > 0 ? CreateCompatibleBitmap(printer, plan.size.cx, plan.size.cy)
                                                  : nullptr;
    started = bitmap ? StartDocA(printer, document) : 0;
    if (bitmap && started <= 0) error = GetLastError();
    if (started > 0) {
      HDC white = CreateCompatibleDC(printer);
      HGDIOBJ before = SelectObject(white, bitmap);
      PatBlt(white, 0, 0, plan.size.cx, plan.size.cy, WHITENESS);
      SelectObject(white, before);
      DeleteDC(white);
    }
  });
  if (started <= 0) {
    // Nothing is printed and the view is as it was.
    char text[320];
    if (!bitmap) {
      std::snprintf(text, sizeof text,
                    "Le diagramme n'a pas été imprimé : la mémoire manque pour son image de %d x %d points.",
                    static_cast<int>(plan.size.cx), static_cast<int>(plan.size.cy));
    } else {
      char reason[64];
      Reason(error, reason, sizeof reason);
      std::snprintf(text, sizeof text, "Le diagramme n'a pas été imprimé : le fichier PDF ne peut pas être créé (%s).",
                    reason);
      DeleteObject(bitmap);
    }
    AbortDoc(printer);
    DeleteDC(printer);
    SayWhy(owner, __LINE__, text);
    return;
  }
  HDC picture = CreateCompatibleDC(printer);
  HGDIOBJ old = SelectObject(picture, bitmap);
  const double oldZoom = m_zoom;
  const bool wasModified = IsModified();
  SetZoom(plan.zoom);
  // The snapshot keeps the selection, which paper does not show.
  m_objs.Snapshot();
  m_objs.UnselectAll();
  DrawObjects(picture, m_zoom);

  SetZoom(oldZoom);
  m_objs.Undo();
  m_objs.ClearRedo();
  ForgetEntities();
  SetModified(wasModified);
  SetupScrollbars();
  Invalidate();

  // From here on only the printer and the picture are used: the view may change meanwhile.
  bool printed = false, stopped = false;
  SheetFailure failure;
  plat::RunBesideMessages(owner, [&](const std::atomic<bool>& stop) {
    if (PrintTiles(printer, picture, plan, stop, failure)) {
      printed = EndDoc(printer) > 0;
      if (!printed) failure.error = GetLastError();
    } else {
      stopped = stop;
      AbortDoc(printer);
    }
    SelectObject(picture, old);
    DeleteObject(bitmap);
    DeleteDC(picture);
    DeleteDC(printer);
  });
  // A quit ends the print without a word: the studio is going.
  if (printed || stopped) return;
  char reason[64], text[320];
  Reason(failure.error, reason, sizeof reason);
  if (failure.page > 0)
    std::snprintf(text, sizeof text, "Le diagramme n'a pas été imprimé : la page %d sur %d n'a pas pu être écrite (%s).",
                  failure.page, plan.columns * plan.rows, reason);
  else
    std::snprintf(text, sizeof text, "Le diagramme n'a pas été imprimé : le fichier PDF n'a pas pu être terminé (%s).",
                  reason);
  SayWhy(owner, __LINE__, text);
}

}  // namespace SkyvaneLib
