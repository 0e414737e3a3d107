/*
 * Keeps each preview layer as a 32-bit DIB section selected into its own memory DC, created by
 * PrepareLayer and released by DestroyLayer. DrawLayer takes one of three paths: an alpha blend
 * once the transparent background was applied, the kit's adjusted redraw when the layer was
 * prepared for it and some adjustment is set, or a plain copy. CMultiLayerUI holds seven ordered
 * places of layer pointers and draws them from place 0 up.
 */
#include "media/preview/LayerUI.h"

#include <cstdlib>

#include "plat/imagekit.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

namespace {

const char kBlankImage[] =
    "file='blank.png' source='0,0,32,32' corner='0,0,0,0' mask='#FF00000' fade='255' hole='false' xtiled='false' "
    "ytiled='false'";

// Uses AlphaBlend from msimg32.dll when the library loads and exports it, otherwise a lambda
// without captures that calls the render engine's AlphaBitBlt; the library is not freed here, so
// the returned pointer stays usable.
CLayerUI::BlendFunc LookupAlphaBlend() {
  HMODULE msimg = LoadLibraryA("msimg32.dll");
  FARPROC proc = msimg ? GetProcAddress(msimg, "AlphaBlend") : nullptr;
  if (proc) return reinterpret_cast<CLayerUI::BlendFunc>(reinterpret_cast<void*>(proc));
  return [](HDC d, int x, int y, int w, int h, HDC s, int sx, int sy, int sw, int sh, BLENDFUNCTION bf) -> BOOL {
    return CRenderEngine::AlphaBitBlt(d, x, y, w, h, s, sx, sy, sw, sh, bf);
  };
}

}  // namespace

CLayerUI::CLayerUI()
    : m_hMemDC(nullptr),
      m_iWidth(0),
      m_iHeight(0),
      m_iLeft(0),
      m_iTop(0),
      m_hBitmap(nullptr),
      m_pBits(nullptr),
      m_hOldBitmap(nullptr),
      m_iPrepared(0),
      m_bTransparent(false),
      m_pBlend(nullptr),
      m_bUseImage(false),
      m_lBrightness(0),
      m_lContrast(0),
      m_lSature(0),
      m_lBlue(0),
      m_lRed(0),
      m_lGreen(0),
      m_iRotate(0),
      m_bGray(false),
      m_bFlip(false),
      m_bMirror(false) {}

CLayerUI::~CLayerUI() {
  DestroyLayer();
  m_iWidth = m_iHeight = m_iLeft = m_iTop = 0;
}

// Both -360 and 360 become 0, so DrawLayer sees a full turn as no adjustment; 90 stays 90 and 720
// stays 720.
void CLayerUI::SetRotate(int degrees) { m_iRotate = std::abs(degrees) == 360 ? 0 : degrees; }

void CLayerUI::CopyAdjustments(const CLayerUI& other) {
  m_bGray = other.m_bGray;
  m_bMirror = other.m_bMirror;
  m_bFlip = other.m_bFlip;
  SetRotate(other.m_iRotate);
  m_lSature = other.m_lSature;
  m_lBlue = other.m_lBlue;
  m_lRed = other.m_lRed;
  m_lGreen = other.m_lGreen;
  m_lBrightness = other.m_lBrightness;
  m_lContrast = other.m_lContrast;
}

bool CLayerUI::PrepareLayer(RECT rect, bool useImage) {
  DestroyLayer();  // a layer is prepared once; a second call must not leak the first objects
  m_bUseImage = useImage;
  m_iWidth = rect.right - rect.left;
  m_iHeight = rect.bottom - rect.top;
  m_iLeft = rect.left;
  m_iTop = rect.top;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = m_iWidth;
  // A positive height makes the DIB bottom-up: the first row in m_pBits is the layer's bottom row.
  bi.bmiHeader.biHeight = m_iHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  // Four bytes per pixel, and 32-bit rows need no padding; 640 x 480 gives 1,228,800 bytes.
  bi.bmiHeader.biSizeImage = static_cast<DWORD>(m_iWidth) * static_cast<DWORD>(m_iHeight) * 4;
  m_hMemDC = CreateCompatibleDC(nullptr);
  m_hBitmap = CreateDIBSection(m_hMemDC, &bi, DIB_RGB_COLORS, &m_pBits, nullptr, 0);
  m_hOldBitmap = SelectObject(m_hMemDC, m_hBitmap);
  m_pImage = std::make_unique<plat::CxImage>(CXIMAGE_FORMAT_BMP);
  m_iPrepared = 1;
  return true;
}

bool CLayerUI::ApplyTransparentBackGround(CPaintManagerUI* manager) {
  // A temporary DC and bitmap receive the skin picture, which is then copied over the layer's
  // pixels; both are released before returning.
  HDC dc = CreateCompatibleDC(m_hMemDC);
  HBITMAP bitmap = CreateCompatibleBitmap(m_hMemDC, m_iWidth, m_iHeight);
  HGDIOBJ old = SelectObject(dc, bitmap);
  const RECT all = {0, 0, m_iWidth, m_iHeight};
  CRenderEngine::DrawImageString(dc, manager, all, all, kBlankImage);
  BitBlt(m_hMemDC, 0, 0, m_iWidth, m_iHeight, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  m_bTransparent = true;
  // From here DrawLayer blends instead of copying, so the layer's own alpha channel decides what
  // shows through.
  m_pBlend = LookupAlphaBlend();
  return true;
}

bool CLayerUI::DrawLayer(HDC target) {
  if (m_iPrepared <= 0) return true;
  if (m_bTransparent) {
    // The stretch mode is changed only for the blend and then restored, so the target keeps its
    // own mode.
    const int mode = SetStretchBltMode(target, COLORONCOLOR);
    const BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    m_pBlend(target, m_iLeft, m_iTop, m_iWidth, m_iHeight, m_hMemDC, 0, 0, m_iWidth, m_iHeight, bf);
    SetStretchBltMode(target, mode);
    return true;
  }
  // Without any adjustment the kit would only copy the picture: the layer is copied as it is.
  const bool adjusted = m_bFlip || m_bMirror || m_iRotate != 0 || m_bGray || m_lBrightness != 0 || m_lContrast != 0 ||
                        m_lSature != 0 || m_lBlue != 0 || m_lRed != 0 || m_lGreen != 0;
  if (m_bUseImage && m_pImage && adjusted) {
    DrawAdjusted(target);
    return true;
  }
  BitBlt(target, m_iLeft, m_iTop, m_iWidth, m_iHeight, m_hMemDC, 0, 0, SRCCOPY);
  return true;
}

// Every draw starts again from the layer's own pixels, so the adjustments never accumulate.
void CLayerUI::DrawAdjusted(HDC target) {
  plat::CxImage& image = *m_pImage;
  image.CreateFromHBITMAP(m_hBitmap, nullptr);
  // Flip and mirror come before the rotation, and grey scale before the colour steps, which skip
  // saturation and channel shifts on a grey picture.
  if (m_bFlip) image.Flip();
  if (m_bMirror) image.Mirror();
  if (m_iRotate != 0) {
    if (std::abs(m_iRotate) == 180) {
      image.Rotate180();
    } else {
      image.Rotate(static_cast<float>(m_iRotate));
    }
  }
  if (m_bGray) image.GrayScale();
  if (m_lBrightness != 0 || m_lContrast != 0) image.Light(m_lBrightness, m_lContrast);
  if (m_lSature != 0 && !image.IsGrayScale()) image.Saturate(m_lSature, 1);
  // Each setting moves the channel it is named after.
  if ((m_lBlue != 0 || m_lRed != 0 || m_lGreen != 0) && !image.IsGrayScale()) image.ShiftRGB(m_lRed, m_lGreen, m_lBlue);
  image.Draw(target, m_iLeft, m_iTop, m_iWidth, m_iHeight, nullptr, false);
}

RECT CLayerUI::GetRect() const { return RECT{m_iLeft, m_iTop, m_iLeft + m_iWidth, m_iTop + m_iHeight}; }

bool CLayerUI::DestroyLayer() {
  // Returns false with nothing to release, so a second call, or the destructor after an earlier
  // DestroyLayer, does nothing.
  if (m_iPrepared <= 0) return false;
  SelectObject(m_hMemDC, m_hOldBitmap);
  DeleteObject(m_hBitmap);
  DeleteDC(m_hMemDC);
  m_hMemDC = nullptr;
  m_hBitmap = nullptr;
  m_pBits = nullptr;
  m_hOldBitmap = nullptr;
  m_pImage.reset();
  m_iPrepared = 0;
  return true;
}

CMultiLayerUI::CMultiLayerUI() : m_aLayer{} {}

void CMultiLayerUI::AddLayer(CLayerUI* layer, int index) {
  if (layer != nullptr && index >= 0 && index < MAX_LAYER) m_aLayer[index] = layer;
}

void CMultiLayerUI::RemoveAtLayer(int index) {
  if (index >= 0 && index < MAX_LAYER) m_aLayer[index] = nullptr;
}

int CMultiLayerUI::Find(CLayerUI* layer) const {
  if (layer == nullptr) return -1;
  for (int i = 0; i < MAX_LAYER; i++) {
    if (m_aLayer[i] == layer) return i;
  }
  return -1;
}

CLayerUI* CMultiLayerUI::GetAt(int index) const { return index >= 0 && index < MAX_LAYER ? m_aLayer[index] : nullptr; }

void CMultiLayerUI::RemoveAllLayer() {
  // Taken by reference so each place is set to null after its layer is deleted, leaving no
  // dangling pointer behind.
  for (CLayerUI*& layer : m_aLayer) {
    if (layer == nullptr) continue;
    layer->DestroyLayer();
    delete layer;
    layer = nullptr;
  }
}

void CMultiLayerUI::DrawAllLayer(HDC target, RECT area, HBRUSH brush) {
  for (int i = 0; i < MAX_LAYER; i++) {
    if (m_aLayer[i] == nullptr) continue;
    // The fill comes between place 0 and place 1, so only place 0 lies under it; with place 1
    // empty there is no fill at all.
    if (i == 1) FillRect(target, &area, brush);
    m_aLayer[i]->DrawLayer(target);
  }
}

}  // namespace SkyvaneLib
