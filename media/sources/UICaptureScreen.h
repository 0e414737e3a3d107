// The screen as a video source: a lowest-priority thread copies an area of the screen at the source's frame
// rate, and grabs hand the latest copy to the preview as a BMP image.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "media/sources/UICaptureMain.h"

namespace SkyvaneLib {

class UIThread;

enum EEnumTypeScreen {
  TYPE_SCREEN_FULL = 1,    // the whole screen
  TYPE_SCREEN_CUSTOM = 2,  // a rectangle the operator sets
  TYPE_SCREEN_MOUSE = 3,   // a 300 x 300 square that follows the mouse cursor
};

class UICaptureScreen : public UICaptureDefault {
 public:
  explicit UICaptureScreen(EEnumTypeScreen mode);
  ~UICaptureScreen() override;
  // The capture thread works on the source's state: a copy would share or lose it.
  UICaptureScreen(const UICaptureScreen&) = delete;
  UICaptureScreen& operator=(const UICaptureScreen&) = delete;

  EEnumTypeMedia TypeMedia() override { return TYPE_MEDIA_SCREEN; }
  using UICaptureDefault::vcCaptureVideo;
  // Prepares the area and starts the capture thread: 0, or 1 when the thread cannot be made or started.
  long vcCaptureVideo(HWND parent) override;
  unsigned char* sgGrabData() override;
  BITMAPINFOHEADER* sgGetSampleGrabberInfoHeader() override;
  unsigned long sgGrabDataLength() override;
  int GetWidth() override;
  int GetHeight() override;
  double GetFrameRate() override;

  void SetFrameRate(double rate);  // captures per second, truncated
  // Left, top, right and bottom of the custom rectangle.
  void SetCustomRectX(int left);
  void SetCustomRectY(int top);
  void SetCustomRectW(int right);
  void SetCustomRectH(int bottom);
  // One capture of the area into the pixel buffer; false when nothing was captured.
  bool CopyScreenToBitmap();

  static DWORD WINAPI ThreadCaptureScreen(LPVOID parameter);

  struct Capture;  // what the capture thread shares with the source

 private:
  std::shared_ptr<Capture> m_capture;
  UIThread* m_pThread;
  HANDLE m_hEnded;  // set by the capture thread when it has let go of the shared state
  // Reader side: the image handed out and its header, only touched by the grabbing thread.
  std::vector<unsigned char> m_bmp;
  BITMAPINFOHEADER m_infoHeader;
};

}  // namespace SkyvaneLib
