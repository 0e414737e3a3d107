// The date/time box (refreshed every 25 ticks), the logo in the bottom-right corner and the pictures of slots that
// hold a still image file.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "media/preview/PreviewGeometry.h"
#include "media/preview/PreviewUI.h"
#include "foundation/TraceFunc.h"
#include "media/sources/UICaptureMain.h"
#include "media/sources/UIFileImage.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

namespace {

// Places passed to m_Layers.AddLayer: PaintImage uses the slot number (0 or 1) as the place of a
// still picture's layer, so the date and logo layers take 3 and 4, apart from both.
constexpr int kDateLayerPlace = 3;
constexpr int kLogoLayerPlace = 4;
constexpr int kDateRefreshTicks = 25;
// Logo box in pixels, anchored by PaintLogo to the composition's bottom-right corner: a 640x480
// composition gives the box {490,420,640,480}.
constexpr int kLogoWidth = 150;
constexpr int kLogoHeight = 60;

// Appended after the file and source attributes of every image string built here, for the logo and
// for still pictures; PaintImage adds its dest attribute after it.
const char kImageTail[] = " corner='0,0,0,0' mask='#FF0000' fade='255' hole='false' xtiled='false' ytiled='false'";

}  // namespace

// A path without a single quote is its own name; "a'b.png" becomes "preview-image:a`b.png". A null
// path gives an empty name.
CStdString PreviewImageName(const char* path) {
  CStdString name(path ? path : "");
  if (name.Find('\'') < 0) return name;
  // The image string ends a value at a quote: such a path is cached under a name without one.
  name.Replace("'", "`");
  return CStdString("preview-image:") + name;
}

namespace {

// The name the image string gives for a still image, its picture put in the manager's cache beforehand when the
// path itself cannot stand in the string.
CStdString CacheStillImage(CPaintManagerUI* manager, const char* path) {
  const CStdString name = PreviewImageName(path);
  // Nothing is loaded without a manager, when the name is the path itself (DrawImageString then
  // reads the file by its path), or when the cache already holds that name.
  if (manager == nullptr || name == (path ? path : "") || manager->GetImage(name.GetData())) return name;
  // Otherwise the file is decoded and its bitmap given to the cache under the quote-free name;
  // when AddImage fails the bitmap stays in info and goes to FreeImage with it.
  if (TImageInfo* info = CRenderEngine::LoadImageA(path, nullptr, 0xFF0000, 1)) {
    if (manager->AddImage(name.GetData(), info->hBitmap, info->nX, info->nY, info->alphaChannel)) {
      info->hBitmap = nullptr;  // now the cache's
    }
    CRenderEngine::FreeImage(info);
  }
  return name;
}

}  // namespace

// A null path or an unreadable file is traced and gives nullptr. A decoded picture is held by a
// shared_ptr whose deleter is FreeImage, so it lives as long as any copy, such as the one
// InstallStill's step captures.
std::shared_ptr<TImageInfo> CPreviewUI::DecodeStill(const char* path) {
  TImageInfo* info = path ? CRenderEngine::LoadImageA(path, nullptr, 0xFF0000, 1) : nullptr;
  if (info == nullptr) {
    UITraceFunc::__Trace2("%s.%d: Image illisible %s", "SkyvaneLib::CPreviewUI::DecodeStill", __LINE__,
                          path ? path : "");
    return nullptr;
  }
  return std::shared_ptr<TImageInfo>(info, CRenderEngine::FreeImage);
}

// The file source is sized from the decoded picture. A missing picture or a failed allocation
// returns false before anything is queued, so the slot keeps its source.
bool CPreviewUI::InstallStill(int slot, const char* path, std::shared_ptr<TImageInfo> picture) {
  if (picture == nullptr) return false;
  UIFileImage* source = new (std::nothrow) UIFileImage(path, picture->nX, picture->nY);
  if (source == nullptr) return false;
  const CStdString name = PreviewImageName(path);
  // The layer goes with the source it showed, and its adjustments with it: the image step makes the picture's.
  InstallSource(slot, Pending(source), Release::SourceAndLayer, [this, slot, name, picture] {
    if (m_pManager) {
      // The picture read before (the same file added again) gives way to the one just decoded.
      m_pManager->RemoveImage(name.GetData());
      if (m_pManager->AddImage(name.GetData(), picture->hBitmap, picture->nX, picture->nY, picture->alphaChannel))
        picture->hBitmap = nullptr;  // now the cache's
    }
    // PaintImage rebuilds this slot's layer at the next composition.
    m_bImageDirty[slot] = true;
  });
  return true;
}

void CPreviewUI::SetShowDate(bool show) {
  // Hiding removes the date layer at once and asks for a redraw. Showing only sets the flag:
  // PaintDate makes the layer at its next refresh.
  m_bShowDate = show;
  if (!show) {
    RemoveLayer(m_pLayerDate);
    m_bRedraw = true;
  }
}

void CPreviewUI::SetTypeDate(EEnumTypeDate type) { m_eTypeDate = type; }

void CPreviewUI::SetTypeTime(EEnumTypeTime type) { m_eTypeTime = type; }

void CPreviewUI::SetBackgroundColorDate(DWORD colour) { m_dwBackgroundColorDate = colour; }

void CPreviewUI::SetTypeDateTimeSize(EEnumTypeDataTimeSize size) {
  // The same size keeps the current font. Otherwise the size is stored before the switch, so an
  // unknown value is kept while the old font stays.
  if (size == m_eTypeDateTimeSize) return;
  m_eTypeDateTimeSize = size;
  int height = 0;
  switch (size) {
    case TYPE_DATETIME_SIZE_SMALL: height = 12; break;
    case TYPE_DATETIME_SIZE_MEDIUM: height = 16; break;
    case TYPE_DATETIME_SIZE_LARGE: height = 24; break;
    default: return;
  }
  // The old font is deleted before its replacement is stored, so each change of size leaves one
  // date font.
  if (m_hFontDateText) DeleteObject(m_hFontDateText);
  m_hFontDateText = CreatePreviewFont(height, "Time New Roman");
}

bool CPreviewUI::AddMediaLogo() {
  // On the message-loop thread the call toggles. The first call only sets m_bLogoOn and leaves the
  // drawing to PaintLogo. The next removes the layer, clears both flags and asks for a redraw. The
  // answer is always true.
  RunOnUi([this] {
    if (!m_bLogoOn) {
      m_bLogoOn = true;
      return;
    }
    RemoveLayer(m_pLayerLogo);
    m_bLogoDrawn = false;
    m_bLogoOn = false;
    m_bRedraw = true;
  });
  return true;
}

void CPreviewUI::ComputeRectSelectDate(const RECT& r, int w, int h) {
  // m_rcDate is a w x h box placed in r by PlaceOverlayBox and shifted by the operator's two date
  // offsets.
  m_rcDate = PlaceOverlayBox(r, w, h, m_iDateOffset[0], m_iDateOffset[1]);
}

void CPreviewUI::PaintDate(HDC dc, RECT& r) {
  // While the box is dragged it is redrawn at every call, so it follows the mouse between
  // refreshes.
  if (!m_bShowDate || !(TickReached(kDateRefreshTicks) || m_bDateDragging)) return;
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  // A text that cannot be formatted leaves the last layer and its text as they were.
  if (!FormatDateTimeText(local, m_eTypeDate, m_eTypeTime, m_szDateText, sizeof m_szDateText)) return;
  // The text is measured in the date font so the box fits it exactly.
  HGDIOBJ old = SelectObject(dc, m_hFontDateText);
  SIZE size = {0, 0};
  GetTextExtentPoint32A(dc, m_szDateText, static_cast<int>(strlen(m_szDateText)), &size);
  SelectObject(dc, old);
  ComputeRectSelectDate(r, size.cx, size.cy);
  RECT b = m_rcDate;
  // Layer rectangles are relative to r's top-left corner.
  OffsetRect(&b, -r.left, -r.top);
  if (m_pLayerDate) {
    const RECT now = m_pLayerDate->GetRect();
    // A box that moved or changed size is taken out of the layers.
    if (!EqualRect(&now, &b) && m_Layers.Find(m_pLayerDate) >= 0) RemoveLayer(m_pLayerDate);
  }
  if (m_pLayerDate == nullptr) {
    m_pLayerDate = new CLayerUI;
    m_pLayerDate->PrepareLayer(b, false);
    m_Layers.AddLayer(m_pLayerDate, kDateLayerPlace);
  }
  HDC layerDC = m_pLayerDate->LayerGetDC();
  const RECT rc = m_pLayerDate->GetRect();
  RECT area = {0, 0, rc.right - rc.left, rc.bottom - rc.top};
  HGDIOBJ oldFont = SelectObject(layerDC, m_hFontDateText);
  ::SetBkColor(layerDC, m_dwBackgroundColorDate);
  // ExtTextOutA with ETO_OPAQUE and no text fills the whole layer in the background colour. The
  // text is then drawn over it in TRANSPARENT mode, centred on one line.
  ExtTextOutA(layerDC, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
  const COLORREF oldColour = SetTextColor(layerDC, m_dwRgbColorDate);
  const int oldMode = SetBkMode(layerDC, TRANSPARENT);
  DrawTextA(layerDC, m_szDateText, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The layer DC gets back its mode, colour and font.
  SetBkMode(layerDC, oldMode);
  SetTextColor(layerDC, oldColour);
  SelectObject(layerDC, oldFont);
  m_bRedraw = true;
}

void CPreviewUI::PaintLogo(HDC, RECT& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  const RECT box = {w - kLogoWidth, h - kLogoHeight, w, h};
  // The box follows the bottom-right corner, so a new composition size removes the layer and
  // clears m_bLogoDrawn so the logo is drawn again.
  if (m_pLayerLogo) {
    const RECT now = m_pLayerLogo->GetRect();
    if (!EqualRect(&now, &box)) {
      RemoveLayer(m_pLayerLogo);
      m_bLogoDrawn = false;
    }
  }
  // Once drawn, the logo is not drawn again at each frame.
  if (!m_bLogoOn || m_bLogoDrawn) return;
  m_pLayerLogo = new CLayerUI;
  m_pLayerLogo->PrepareLayer(box, false);
  m_pLayerLogo->ApplyTransparentBackGround(m_pManager);
  const RECT area = {0, 0, kLogoWidth, kLogoHeight};
  CStdString image("file='logo.png' source='0,0,0,0'");
  image += kImageTail;
  CRenderEngine::DrawImageString(m_pLayerLogo->LayerGetDC(), m_pManager, area, area, image.GetData());
  m_Layers.AddLayer(m_pLayerLogo, kLogoLayerPlace);
  m_bLogoDrawn = true;
  m_bRedraw = true;
}

void CPreviewUI::PaintImage(HDC, RECT& r) {
  for (int slot = 0; slot < 2; slot++) {
    UICaptureMain* source = m_pCaptureArray[slot];
    // Only slots marked as holding a still image, with an image source in them, are drawn here.
    if (!m_bImageSlot[slot] || source == nullptr || source->TypeMedia() != TYPE_MEDIA_IMAGE) continue;
    RECT target = {0, 0, r.right - r.left, r.bottom - r.top};
    // Slot 0 fills the whole composition. Slot 1 fills the inset m_rcSelect, made relative to r.
    if (slot == 1) {
      target = m_rcSelect;
      OffsetRect(&target, -r.left, -r.top);
    }
    CLayerUI*& layer = m_pLayerCapture[slot];
    if (layer) {
      const RECT now = layer->GetRect();
      // A moved target, or a picture newly installed, removes the layer and marks the slot so it
      // is drawn again below.
      if (!EqualRect(&now, &target) || m_bImageDirty[slot]) {
        RemoveLayer(layer);
        m_bImageDirty[slot] = true;
      }
    }
    if (!m_bImageDirty[slot]) continue;
    const int iw = source->GetWidth(), ih = source->GetHeight();
    const int w = target.right - target.left, h = target.bottom - target.top;
    // FitPicture places the iw x ih picture in the w x h target. Its rectangle becomes the dest
    // attribute.
    const RECT fit = FitPicture(w, h, iw, ih);
    CStdString image;
    const CStdString name = CacheStillImage(m_pManager, source->GetFileName());
    image.Format("file='%s' source='0,0,%d,%d'", name.GetData(), iw, ih);
    image += kImageTail;
    CStdString dest;
    dest.Format(" dest='%d,%d,%d,%d'", static_cast<int>(fit.left), static_cast<int>(fit.top),
                static_cast<int>(fit.right), static_cast<int>(fit.bottom));
    image += dest;
    if (layer == nullptr) {
      layer = new CLayerUI;
      layer->PrepareLayer(target, false);
      const RECT area = {0, 0, w, h};
      CRenderEngine::DrawImageString(layer->LayerGetDC(), m_pManager, area, area, image.GetData());
      m_Layers.AddLayer(layer, slot);
    }
    m_bImageDirty[slot] = false;
    m_bRedraw = true;
  }
}

}  // namespace SkyvaneLib
