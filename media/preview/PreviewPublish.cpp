// Publishing the live picture: the composed picture scaled to the output size and copied as a BMP image into the
// two shared-memory sections (no lock, counter or event: readers poll), the output settings, and snapshots.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/TraceFunc.h"
#include "media/preview/PreviewGeometry.h"
#include "media/preview/PreviewUI.h"
#include "plat/bmp.h"
#include "plat/codepage.h"
#include "plat/debughelp.h"
#include "plat/kernel.h"
#include "ui/core/UIRender.h"

namespace SkyvaneLib {

namespace {

// Index 0 is the webcam section and 1 the RTSP one. init_mapping, Save and close_mapping go
// through both in that order.
const char* const kSectionNames[2] = {CPreviewUI::kSectionWebcam, CPreviewUI::kSectionRtsp};
const char* const kOpenFailure[2] = {"Could not open file mapping object", "Could not open file mapping object."};

// Pixel bytes of a bottom-up picture of the output settings.
DWORD ImageBytes(int width, int height, int bits) {
  // 0 means no image. It is the answer for any size or depth that is not positive, and for a pixel
  // size that with the headers would not fit in a DWORD.
  if (width <= 0 || height <= 0 || bits <= 0) return 0;
  const unsigned long long bytes = static_cast<unsigned long long>(plat::BmpStride(width, static_cast<WORD>(bits))) *
                                   static_cast<unsigned long long>(height);
  return bytes > 0xFFFFFFFFull - plat::kBmpHeadersSize ? 0 : static_cast<DWORD>(bytes);
}

}  // namespace

// Each section is opened by name or, failing that, created at kSectionSize. A handle already held
// returns false at once, so a second call needs close_mapping first. When section 1 fails, section
// 0 stays mapped until close_mapping.
bool CPreviewUI::init_mapping() {
  bool mapped = true;
  for (int i = 0; i < 2; i++) {
    if (m_hMapFile[i] != nullptr) return false;
    m_hMapFile[i] = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kSectionNames[i]);
    if (m_hMapFile[i] == nullptr) {
      m_hMapFile[i] = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSectionSize,
                                         kSectionNames[i]);
    }
    if (m_hMapFile[i] == nullptr) {
      UITraceFunc::__Trace2("%s.%d: %s", "SkyvaneLib::CPreviewUI::init_mapping", __LINE__, kOpenFailure[i]);
      return false;
    }
    m_pBufMap[i] = MapViewOfFile(m_hMapFile[i], FILE_MAP_ALL_ACCESS, 0, 0, kSectionSize);
    if (m_pBufMap[i] == nullptr) {
      UITraceFunc::__Trace2("%s.%d: Could not map view of file.", "SkyvaneLib::CPreviewUI::init_mapping", __LINE__);
      CloseHandle(m_hMapFile[i]);
      m_hMapFile[i] = nullptr;
      return false;
    }
    memset(m_pBufMap[i], 0xFF, kSectionSize);
  }
  return mapped;
}

void CPreviewUI::close_mapping() {
  // Each view and handle is released only when held and then cleared, so a partial or repeated
  // close does nothing more.
  for (int i = 0; i < 2; i++) {
    if (m_pBufMap[i]) UnmapViewOfFile(m_pBufMap[i]);
    if (m_hMapFile[i]) CloseHandle(m_hMapFile[i]);
    m_pBufMap[i] = nullptr;
    m_hMapFile[i] = nullptr;
  }
}

void CPreviewUI::ToggleStreamLive() { _ToggleStreamLive(); }
void CPreviewUI::SetWidthOut(int width) { m_iWidthOut = width; }
void CPreviewUI::SetHeightOut(int height) { m_iHeightOut = height; }
void CPreviewUI::SetFrameRateOut(double rate) { m_dFrameRateOut = rate; }
void CPreviewUI::SetOutPutAudio(int device) {
  // The audio output device changes under m_audioLock, as the other audio state does.
  std::lock_guard<std::recursive_mutex> lock(m_audioLock);
  m_iOutputAudio = device;
}

void CPreviewUI::Save(HDC composed) {
  // Once the process is crashing the readers keep the last whole picture, never one cut by the crash.
  if (!m_bStreamLive || plat::IsCrashing()) return;
  int length = 0;
  BYTE* image = SaveBitmapBuffer(composed, length);
  // An image of kSectionSize bytes or more is not published, so each copy fits its view.
  if (image == nullptr || length <= 0 || static_cast<DWORD>(length) >= kSectionSize) return;
  bool written = false;
  for (void* view : m_pBufMap) {
    // The crash check is made again before each copy: a crash that begins during the first copy
    // leaves the second section with its previous picture.
    if (view == nullptr || plat::IsCrashing()) continue;
    memcpy(view, image, static_cast<size_t>(length));
    written = true;
  }
  // m_nPublished counts pictures copied into at least one view.
  if (written) m_nPublished++;
}

void CPreviewUI::ReleaseOutputDC() {
  if (m_hOutDC == nullptr) return;
  // The DC's own bitmap goes back in first: a bitmap still selected into a DC cannot be deleted.
  SelectObject(m_hOutDC, m_hOutOldBitmap);
  DeleteObject(m_hOutBitmap);
  DeleteDC(m_hOutDC);
  m_hOutDC = nullptr;
  m_hOutBitmap = nullptr;
  m_hOutOldBitmap = nullptr;
}

bool CPreviewUI::ReadOutputPixels(HBITMAP bitmap) {
  BITMAPINFO info = {};
  info.bmiHeader = m_OutHeader;
  // Straight into the image after its headers: no copy between.
  return CRenderEngine::BitmapToDIImage(m_hOutDC, bitmap, &info, m_OutHeader.biSizeImage,
                                        m_pOutImage + plat::kBmpHeadersSize) != nullptr;
}

BYTE* CPreviewUI::SaveBitmapBuffer(HDC composed, int& length) {
  length = 0;
  const int cw = m_rcComposed.right - m_rcComposed.left, ch = m_rcComposed.bottom - m_rcComposed.top;
  // The DC, bitmap and buffer are rebuilt only when the output width, height or depth change. The
  // cached values are updated first, so a size that failed (0 bytes, or no memory) keeps returning
  // nullptr until the settings change again.
  if (m_iWidthOut != m_iCacheWidth || m_iHeightOut != m_iCacheHeight || m_iBitsOut != m_iCacheBits) {
    m_iCacheWidth = m_iWidthOut;
    m_iCacheHeight = m_iHeightOut;
    m_iCacheBits = m_iBitsOut;
    delete[] m_pOutImage;
    m_pOutImage = nullptr;
    m_iOutLength = 0;
    ReleaseOutputDC();
    const DWORD bytes = ImageBytes(m_iWidthOut, m_iHeightOut, m_iBitsOut);
    if (bytes == 0) return nullptr;
    m_hOutDC = CreateCompatibleDC(composed);
    m_hOutBitmap = CreateCompatibleBitmap(composed, m_iWidthOut, m_iHeightOut);
    m_hOutOldBitmap = SelectObject(m_hOutDC, m_hOutBitmap);
    SetStretchBltMode(m_hOutDC, HALFTONE);
    m_OutHeader = plat::MakeBmpInfoHeader(m_iWidthOut, m_iHeightOut, static_cast<WORD>(m_iBitsOut));
    m_OutHeader.biSizeImage = bytes;
    m_pOutImage = new (std::nothrow) BYTE[plat::kBmpHeadersSize + bytes]();
    if (m_pOutImage == nullptr) return nullptr;
    m_iOutLength = static_cast<int>(plat::kBmpHeadersSize + bytes);
    // Headers written once, with 0 as the pixel offset the sections' readers get.
    plat::WriteBmpHeaders(m_pOutImage, static_cast<DWORD>(m_iOutLength), 0, m_OutHeader);
  }
  // A depth of 1 bit or less is not published.
  if (m_pOutImage == nullptr || m_iOutLength == 0 || m_iBitsOut <= 1) return nullptr;
  // The composition is stretched into the output bitmap at every call. HALFTONE, set when the DC
  // was made, smooths the scaling.
  StretchBlt(m_hOutDC, 0, 0, m_iWidthOut, m_iHeightOut, composed, 0, 0, cw, ch, SRCCOPY);
  if (!ReadOutputPixels(m_hOutBitmap)) return nullptr;
  length = m_iOutLength;
  return m_pOutImage;
}

// Everything is made and freed at each call, and the previous snapshot is freed first, so the
// object holds one snapshot at most. The buffer returned stays the object's until
// FreeBitmapBufferTmp or the next call.
BYTE* CPreviewUI::SaveBitmapBufferTmp(HDC composed, int& length) {
  length = 0;
  FreeBitmapBufferTmp();
  const DWORD bytes = ImageBytes(m_iWidthOut, m_iHeightOut, m_iBitsOut);
  if (bytes == 0 || m_iBitsOut <= 1) return nullptr;
  const int cw = m_rcComposed.right - m_rcComposed.left, ch = m_rcComposed.bottom - m_rcComposed.top;
  HDC dc = CreateCompatibleDC(composed);
  HBITMAP bitmap = CreateCompatibleBitmap(composed, m_iWidthOut, m_iHeightOut);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, 0, 0, m_iWidthOut, m_iHeightOut, composed, 0, 0, cw, ch, SRCCOPY);
  BITMAPINFO info = {};
  info.bmiHeader = plat::MakeBmpInfoHeader(m_iWidthOut, m_iHeightOut, static_cast<WORD>(m_iBitsOut));
  info.bmiHeader.biSizeImage = bytes;
  BYTE* image = new (std::nothrow) BYTE[plat::kBmpHeadersSize + bytes]();
  bool ok = image != nullptr &&
            CRenderEngine::BitmapToDIImage(dc, bitmap, &info, bytes, image + plat::kBmpHeadersSize) != nullptr;
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  if (!ok) {
    delete[] image;
    return nullptr;
  }
  // A snapshot is a file for any program: the standard pixel offset, unlike the sections' 0.
  plat::WriteBmpHeaders(image, static_cast<DWORD>(plat::kBmpHeadersSize + bytes),
                        static_cast<DWORD>(plat::kBmpHeadersSize), info.bmiHeader);
  m_pSnapImage = image;
  m_iSnapLength = static_cast<int>(plat::kBmpHeadersSize + bytes);
  length = m_iSnapLength;
  return m_pSnapImage;
}

void CPreviewUI::FreeBitmapBufferTmp() {
  delete[] m_pSnapImage;
  m_pSnapImage = nullptr;
  m_iSnapLength = 0;
}

// Composes into the memory DC as an internal paint would, without the marks and without showing it.
void CPreviewUI::ComposeForSnapshot() {
  // A control not yet laid out takes its position from GetPos, so a snapshot can be made before
  // the first paint.
  if (m_rcControl.right <= m_rcControl.left || m_rcControl.bottom <= m_rcControl.top) m_rcControl = GetPos();
  RECT r = CompositionRect();
  if (r.right <= r.left || r.bottom <= r.top) return;
  ComputeRectSelect(r);
  // The memory DC is made again only when the composition rectangle changes or none exists yet.
  if (!EqualRect(&r, &m_rcComposed) || m_hMemDC == nullptr) {
    m_rcComposed = r;
    MakeMemoryDC(m_pManager->GetPaintDC(), r);
  }
  if (m_pCaptureArray[0] || m_pCaptureArray[1]) PaintCaptureVideo(m_hMemDC, !m_bStreamLive);
  PaintTextBk(m_hMemDC, r);
  PaintDate(m_hMemDC, r);
  PaintLogo(m_hMemDC, r);
  PaintImage(m_hMemDC, r);
  // The layers go last, after the date, logo and image steps have updated theirs.
  PaintLayer(m_hMemDC, r);
}

// The DC argument is not used: the picture comes from the memory DC just composed.
BYTE* CPreviewUI::CaptureSnapShot(HDC, int& length) {
  length = 0;
  if (m_pManager == nullptr) return nullptr;
  ComposeForSnapshot();
  if (m_hMemDC == nullptr) return nullptr;
  return SaveBitmapBufferTmp(m_hMemDC, length);
}

bool CPreviewUI::SnapShot(char* path) {
  if (path == nullptr || m_pManager == nullptr) return false;
  int length = 0;
  BYTE* image = CaptureSnapShot(nullptr, length);
  if (image == nullptr || length <= 0) return false;
  // "x": an earlier snapshot of the same name is never replaced.
  plat::FilePtr file(plat::OpenFile(path, "wbx"));
  if (file == nullptr) {
    FreeBitmapBufferTmp();
    return false;
  }
  const bool written = fwrite(image, 1, static_cast<size_t>(length), file.get()) == static_cast<size_t>(length);
  // fclose is checked too, since buffered bytes may only reach the file as it closes.
  const bool closed = fclose(file.release()) == 0;
  // The snapshot buffer is freed on every path once a capture has succeeded.
  FreeBitmapBufferTmp();
  return written && closed;
}

// The counter moves past each name tried. With folder "shots/", counter 3 and shots/3.bmp already
// there, the answer is shots/4.bmp and the counter ends at 5.
CStdString CPreviewUI::NextSnapshotFile(const char* folder, int& counter) {
  CStdString path;
  for (;;) {
    path.Format("%s%d.bmp", folder ? folder : "", counter++);
    struct stat st;
    // A name that cannot be looked at is taken too: writing it then fails plainly.
    if (stat(plat::Cp1252ToUtf8(path.GetData()).c_str(), &st) != 0) return path;
  }
}

}  // namespace SkyvaneLib
