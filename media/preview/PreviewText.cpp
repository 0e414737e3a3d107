// The text overlay: its settings, its translucent box (a layer rebuilt only when a setting changed or while it is
// dragged) and the lines themselves, drawn at every composition over the layers.
#include "media/preview/PreviewGeometry.h"
#include "media/preview/PreviewUI.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

namespace {
// Position passed to AddLayer when the text box layer is first inserted into the layer list.
constexpr int kTextLayerPlace = 2;
}

// Showing only marks the box dirty, so the next PaintTextBk builds it. Hiding removes the layer at
// once and asks for a redraw, because PaintTextBk returns early while the text is hidden.
void CPreviewUI::SetShowText(bool show) {
  m_bShowText = show;
  if (show) {
    m_bTextDirty = true;
  } else {
    RemoveLayer(m_pLayerText);
    m_bRedraw = true;
  }
}

void CPreviewUI::SetText(int line, CStdString text) {
  _SetText(line, text);
  m_bTextDirty = true;
}

void CPreviewUI::SetLigneText(int count) { _SetLigneText(count); }

void CPreviewUI::SetColorText(DWORD colour) {
  m_dwColorText = colour;
  m_bTextDirty = true;
}

// Takes ownership of the handle and deletes the previous font unless it is the same handle. A null
// font keeps the current one but still marks the box for rebuilding.
void CPreviewUI::SetFontText(HFONT font) {
  if (font != nullptr) {
    if (m_hFontText && m_hFontText != font) DeleteObject(m_hFontText);
    m_hFontText = font;
  }
  m_bTextDirty = true;
}

void CPreviewUI::SetBackgroundColorText(DWORD colour) {
  m_dwBackgroundColorText = colour;
  m_bTextDirty = true;
}

void CPreviewUI::SetTransparencyText(BYTE alpha) {
  m_byTransparencyText = alpha;
  m_bTextDirty = true;
}

void CPreviewUI::SetTransparencyBackgroundText(BYTE alpha) {
  m_byTransparencyBackgroundText = alpha;
  m_bTextDirty = true;
}

// maxWidth is the widest line, while lineHeight and lastLength come from the last line only. For
// lines measuring 20 and 40 px wide, maxWidth is 40. With no lines, the defaults of TextMeasure
// are returned.
CPreviewUI::TextMeasure CPreviewUI::MeasureText(HDC dc) {
  TextMeasure m;
  HGDIOBJ old = SelectObject(dc, m_hFontText);
  for (int i = 0; i < m_iLigneText; i++) {
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, m_aText[i].GetData(), m_aText[i].GetLength(), &size);
    if (size.cx > m.maxWidth) m.maxWidth = size.cx;
    if (i == m_iLigneText - 1) {
      m.lineHeight = size.cy;
      m.lastLength = m_aText[i].GetLength();
    }
  }
  SelectObject(dc, old);
  return m;
}

void CPreviewUI::ComputeRectSelectText(const RECT& r, int w, int h) {
  m_rcText = PlaceOverlayBox(r, w, h, m_iTextOffset[0], m_iTextOffset[1]);
}

void CPreviewUI::ComputeRectText(const RECT& r, int w, int h) {
  int ox = m_iTextOffset[0], oy = m_iTextOffset[1];
  m_rcText = PlaceOverlayBox(r, w, h, ox, oy);
}

void CPreviewUI::PaintTextBk(HDC dc, RECT& r) {
  // The dirty flag is cleared before measuring, so an empty last line does not leave the box
  // pending.
  if (!m_bShowText || !(m_bTextDirty || m_bTextDragging)) return;
  m_bTextDirty = false;
  const TextMeasure m = MeasureText(dc);
  // An empty last line means no box is drawn.
  if (m.lastLength == 0) return;
  const int height = m_iLigneText * m.lineHeight;
  ComputeRectSelectText(r, m.maxWidth, height);
  RECT b = m_rcText;
  // The layer works in control coordinates, so the box is shifted by the control's origin.
  OffsetRect(&b, -r.left, -r.top);
  if (m_pLayerText && m_Layers.Find(m_pLayerText) >= 0) RemoveLayer(m_pLayerText);
  // Only a new layer is prepared with the box size.
  const bool fresh = m_pLayerText == nullptr;
  if (fresh) {
    m_pLayerText = new CLayerUI;
    m_pLayerText->PrepareLayer(b, false);
  }
  m_pLayerText->ApplyTransparentBackGround(m_pManager);
  HDC layerDC = m_pLayerText->LayerGetDC();
  HGDIOBJ old = SelectObject(layerDC, m_hFontText);
  const RECT area = {0, 0, b.right - b.left, b.bottom - b.top};
  // The setting is a Windows colour (0x00BBGGRR); the fill takes 0xAARRGGBB.
  const DWORD colour = m_dwBackgroundColorText;
  // Example: 0x00112233 gives 0xFF332211. Alpha is forced opaque; translucency comes from the
  // separate background transparency byte.
  const DWORD argb = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  CRenderEngine::DrawColor(layerDC, area, argb, m_byTransparencyBackgroundText);
  SelectObject(layerDC, old);
  if (fresh) m_Layers.AddLayer(m_pLayerText, kTextLayerPlace);
  ComputeRectSelectText(r, m.maxWidth, height);
  m_bRedraw = true;
}

// Unlike the box, the lines are measured and drawn at every composition.
void CPreviewUI::PaintText(HDC dc, RECT& r) {
  if (!m_bShowText) return;
  const TextMeasure m = MeasureText(dc);
  if (m.lastLength == 0) return;
  const int height = m_iLigneText * m.lineHeight;
  ComputeRectSelectText(r, m.maxWidth, height);
  HGDIOBJ old = SelectObject(dc, m_hFontText);
  for (int i = 0; i < m_iLigneText; i++) {
    SIZE size = {0, 0};
    GetTextExtentPoint32A(dc, m_aText[i].GetData(), m_aText[i].GetLength(), &size);
    // The box is placed with one line's height, then shifted down by i lines. With 16 px lines,
    // the third line is drawn 32 px below the top.
    ComputeRectText(r, m.maxWidth, size.cy);
    RECT line = m_rcText;
    OffsetRect(&line, -r.left, -r.top + i * size.cy);
    CRenderEngine::DrawAlphaText(dc, line, m_byTransparencyText, m_aText[i], m_dwColorText, m_hFontText);
  }
  // The box again covers every line, for the hit tests of the mouse.
  ComputeRectSelectText(r, m.maxWidth, height);
  SelectObject(dc, old);
}

}  // namespace SkyvaneLib
