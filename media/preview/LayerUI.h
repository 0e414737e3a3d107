// One rectangular layer of the live picture: an off-screen 32-bit picture with its place in the composed picture
// and its own colour adjustments, applied through the image kit each time it is drawn; and the seven ordered
// layer places the preview draws.
#pragma once

#include <memory>

#include "plat/gdi.h"

namespace plat {
class CxImage;
}

namespace SkyvaneLib {

class CPaintManagerUI;

class CLayerUI {
 public:
  typedef BOOL(WINAPI* BlendFunc)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);

  CLayerUI();
  ~CLayerUI();
  // A copy shares the GDI objects and the kit picture: only one of the two may release them, so copying is not
  // offered.
  CLayerUI(const CLayerUI&) = delete;
  CLayerUI& operator=(const CLayerUI&) = delete;

  void SetBrightness(long v) { m_lBrightness = v; }
  long GetBrightness() const { return m_lBrightness; }
  void SetContrast(long v) { m_lContrast = v; }
  long GetContrast() const { return m_lContrast; }
  void SetSature(long v) { m_lSature = v; }
  long GetSature() const { return m_lSature; }
  void SetBlue(long v) { m_lBlue = v; }
  long GetBlue() const { return m_lBlue; }
  void SetRed(long v) { m_lRed = v; }
  long GetRed() const { return m_lRed; }
  void SetGreen(long v) { m_lGreen = v; }
  long GetGreen() const { return m_lGreen; }
  // A whole turn (+-360) is stored as 0; other angles as given.
  void SetRotate(int degrees);
  int GetRotate() const { return m_iRotate; }
  void SetGray(bool v) { m_bGray = v; }
  bool GetGray() const { return m_bGray; }
  void SetFlip(bool v) { m_bFlip = v; }
  bool GetFlip() const { return m_bFlip; }
  void SetMirror(bool v) { m_bMirror = v; }
  bool GetMirror() const { return m_bMirror; }
  // Takes over every adjustment of another layer.
  void CopyAdjustments(const CLayerUI& other);

  // Builds the layer's bottom-up 32-bit DIB section for rect; useImage draws it through the kit with its
  // adjustments.
  bool PrepareLayer(RECT rect, bool useImage);
  // Fills the layer with the skin's transparent picture and blends it with per-pixel alpha from now on.
  bool ApplyTransparentBackGround(CPaintManagerUI* manager);
  bool DrawLayer(HDC target);
  RECT GetRect() const;
  HDC LayerGetDC() const { return m_hMemDC; }
  // The layer's pixels (bottom-up BGRA rows), null before PrepareLayer.
  void* GetBits() const { return m_pBits; }
  bool IsTransparent() const { return m_bTransparent; }
  bool DestroyLayer();

 private:
  void DrawAdjusted(HDC target);

  HDC m_hMemDC;
  int m_iWidth;
  int m_iHeight;
  int m_iLeft;
  int m_iTop;
  HBITMAP m_hBitmap;
  void* m_pBits;
  HGDIOBJ m_hOldBitmap;
  int m_iPrepared;
  bool m_bTransparent;
  BlendFunc m_pBlend;
  bool m_bUseImage;
  std::unique_ptr<plat::CxImage> m_pImage;
  long m_lBrightness;
  long m_lContrast;
  long m_lSature;
  long m_lBlue;
  long m_lRed;
  long m_lGreen;
  int m_iRotate;
  bool m_bGray;
  bool m_bFlip;
  bool m_bMirror;
};

class CMultiLayerUI {
 public:
  enum { MAX_LAYER = 7 };

  CMultiLayerUI();
  // The places own their layers only once the owner says so (RemoveAllLayer); the destructor deletes nothing.
  ~CMultiLayerUI() = default;
  CMultiLayerUI(const CMultiLayerUI&) = delete;
  CMultiLayerUI& operator=(const CMultiLayerUI&) = delete;

  // Puts a layer at a place (one already there is not deleted); a null layer or a place outside 0 to 6 is ignored.
  void AddLayer(CLayerUI* layer, int index);
  void RemoveAtLayer(int index);
  // The place that holds the layer, -1 when it is absent or null.
  int Find(CLayerUI* layer) const;
  CLayerUI* GetAt(int index) const;
  // Destroys and deletes every layer present.
  void RemoveAllLayer();
  // Each occupied place in order; before place 1 the area is filled with the brush.
  void DrawAllLayer(HDC target, RECT area, HBRUSH brush);

 private:
  CLayerUI* m_aLayer[MAX_LAYER];
};

}  // namespace SkyvaneLib
