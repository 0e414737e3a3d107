// A video capture device (webcam, capture card) as a video source: its graph keeps the latest frame as 24-bit
// RGB, and a grab hands that frame to the preview as a BMP image.
#pragma once

#include <memory>
#include <vector>

#include "media/sources/UICaptureMain.h"

namespace plat {
class CaptureGraph;
}

namespace SkyvaneLib {

class UICaptureDevice : public UICaptureDefault {
 public:
  UICaptureDevice();
  ~UICaptureDevice() override;
  // The graph and its buffers are owned once: copies would release them twice.
  UICaptureDevice(const UICaptureDevice&) = delete;
  UICaptureDevice& operator=(const UICaptureDevice&) = delete;

  EEnumTypeMedia TypeMedia() override { return TYPE_MEDIA_HARDWARE; }
  using UICaptureDefault::vcCaptureVideo;
  // Builds and runs the graph for `filter` (a plat::CaptureFilter from plat::BindVideoCaptureDevice, which the
  // source releases on every path). 0 on success, else the failing result.
  long vcCaptureVideo(HWND notify, HWND owner, void* filter, char* name) override;
  unsigned char* sgGrabData() override;
  BITMAPINFOHEADER* sgGetSampleGrabberInfoHeader() override { return &m_InfoHeader; }
  unsigned long sgGrabDataLength() override { return static_cast<unsigned long>(m_bmp.size()); }
  int GetWidth() override { return m_iWidth; }
  int GetHeight() override { return m_iHeight; }
  double GetFrameRate() override { return m_dFrameRate; }

  void vcStopCaptureVideo();
  void CloseInterfaces();
  long vcChangePreviewState(int run);
  long vcHandleGraphEvent();
  long sgGetSampleGrabberMediaType();
  void sgCloseSampleGrabber();
  int sgGetBufferSize() { return static_cast<int>(m_bmp.size()); }
  int sgGetDataChannels() { return m_iBytesPerPixel; }

 private:
  std::unique_ptr<plat::CaptureGraph> m_pGraph;
  int m_iState;  // 0 stopped, 2 running
  std::vector<unsigned char> m_bmp;  // the whole BMP image of the last grab
  int m_iWidth;
  int m_iHeight;
  int m_iBytesPerPixel;
  double m_dFrameRate;
  BITMAPINFOHEADER m_InfoHeader;
};

}  // namespace SkyvaneLib
