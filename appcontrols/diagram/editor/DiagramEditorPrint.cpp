// Printing: the whole page is drawn once, white and without selection markers, at the printer's scale, then cut
// into sheet-sized tiles, one page each with its page number. The page is drawn on the UI thread (the diagram is
// its own); its memory is made and the sheets are written on a worker, while the UI thread keeps handling its
// messages (the live picture goes on) and the owner takes no input.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "appcontrols/diagram/editor/DiagramEditor.h"
#include "appcontrols/diagram/editor/EditorMath.h"
#include "appcontrols/diagram/editor/PrintLayout.h"
#include "plat/gdi.h"
#include "plat/user.h"

namespace SkyvaneLib {

using diagram::ToInt;

namespace {

// More sheets than this make a print of hours and gigabytes: margins that leave a sliver of the sheet.
constexpr int kMostPages = 100;

// Puts tile after tile on its own page; false when a page could not be started or ended, or when told to stop.
bool PrintTiles(HDC printer, HDC picture, const RECT& area, SIZE size, int columns, int rows,
                const std::atomic<bool>& stop) {
  const int pw = area.right - area.left, ph = area.bottom - area.top;
  const RECT sheet{0, 0, GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES)};
  int page = 1;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (stop || StartPage(printer) <= 0) return false;
      const int x = column * pw, y = row * ph;
      BitBlt(printer, area.left, area.top, std::min(pw, size.cx - x), std::min(ph, size.cy - y), picture, x, y,
             SRCCOPY);
      SetBkMode(printer, TRANSPARENT);
      char text[64];
      std::snprintf(text, sizeof text, "Page:%d sur %d", page++, columns * rows);
      RECT rc = sheet;
      DrawTextA(printer, text, -1, &rc, DT_WORDBREAK | DT_EXPANDTABS | DT_NOCLIP);
      if (EndPage(printer) <= 0) return false;
    }
  }
  return true;
}

}  // namespace

void CDiagramEditorUI::OnPrintUI(RECT& margins, DOCINFOA* document, PRINTDLGA* printDialog) {
  if (!printDialog || !PrintDlgA(printDialog) || !printDialog->hDC) return;
  HDC printer = printDialog->hDC;
  const HWND owner = printDialog->hwndOwner;
  const RECT area = diagram::PrintableArea(margins, GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES),
                                           GetDeviceCaps(printer, HORZSIZE), GetDeviceCaps(printer, VERTSIZE));
  // Margins that leave no room would make tiles of no size.
  if (area.right <= area.left || area.bottom <= area.top) {
    DeleteDC(printer);
    return;
  }
  const double oldZoom = m_zoom;
  const bool wasModified = IsModified();
  // Sized at the zoom actually drawn (the scale clamped to the editor's limits); the view keeps its own zoom
  // until the page is drawn.
  SetZoom(diagram::PrintScale(GetDeviceCaps(printer, LOGPIXELSX), m_screenResolution));
  const double zoom = m_zoom;
  SetZoom(oldZoom);
  const SIZE page = GetVirtualSize();
  const SIZE size{ToInt(page.cx * zoom), ToInt(page.cy * zoom)};
  const int columns = diagram::TileCount(size.cx, area.right - area.left);
  const int rows = diagram::TileCount(size.cy, area.bottom - area.top);
  if (static_cast<int64_t>(columns) * rows > kMostPages) {
    DeleteDC(printer);
    char text[256];
    std::snprintf(text, sizeof text,
                  "Le diagramme ferait %lld pages avec ces marges : une impression en compte au plus %d. "
                  "Réduisez les marges dans « Mise en page ».",
                  static_cast<long long>(columns) * rows, kMostPages);
    MessageBoxA(owner, text, "Imprimer", MB_OK | MB_ICONWARNING);
    return;
  }

  // The picture and the sheet are large (a 16-inch page is some 85 MB, a sheet 35 MB): they are made beside the
  // messages, as the sheets are written.
  HBITMAP bitmap = nullptr;
  bool started = false;
  plat::RunBesideMessages(owner, [&](const std::atomic<bool>&) {
    bitmap = size.cx > 0 && size.cy > 0 ? CreateCompatibleBitmap(printer, size.cx, size.cy) : nullptr;
    started = bitmap && StartDocA(printer, document) > 0;
  });
  if (!started) {
    // No picture (too large for memory) or no document: nothing is printed and the view is as it was.
    if (bitmap) DeleteObject(bitmap);
    AbortDoc(printer);
    DeleteDC(printer);
    return;
  }
  HDC picture = CreateCompatibleDC(printer);
  HGDIOBJ old = SelectObject(picture, bitmap);
  SetZoom(zoom);
  // The snapshot keeps the selection, which paper does not show.
  m_objs.Snapshot();
  m_objs.UnselectAll();
  FillPage(picture, m_zoom, 0xFFFFFF);
  DrawObjects(picture, m_zoom);

  SetZoom(oldZoom);
  m_objs.Undo();
  m_objs.ClearRedo();
  ForgetEntities();
  SetModified(wasModified);
  SetupScrollbars();
  Invalidate();

  // From here on only the printer and the picture are used: the view may change meanwhile.
  plat::RunBesideMessages(owner, [&](const std::atomic<bool>& stop) {
    if (PrintTiles(printer, picture, area, size, columns, rows, stop))
      EndDoc(printer);
    else
      AbortDoc(printer);
    SelectObject(picture, old);
    DeleteObject(bitmap);
    DeleteDC(picture);
    DeleteDC(printer);
  });
}

}  // namespace SkyvaneLib
