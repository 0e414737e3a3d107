#include "media/sources/UICaptureDevice.h"

#include <new>

#include "foundation/TraceFunc.h"
#include "plat/bmp.h"
#include "plat/capture.h"
#include "plat/winconst.h"

namespace SkyvaneLib {
namespace {

const char kStart[] = "SkyvaneLib::UICaptureDevice::vcCaptureVideo";
// What a device that does not say its frame duration is taken to deliver.
const double kDefaultFrameRate = 30.0;

}  // namespace

UICaptureDevice::UICaptureDevice()
    : m_iState(0), m_iWidth(0), m_iHeight(0), m_iBytesPerPixel(0), m_dFrameRate(0.0), m_InfoHeader{} {}

UICaptureDevice::~UICaptureDevice() { vcStopCaptureVideo(); }

long UICaptureDevice::vcCaptureVideo(HWND, HWND, void* filter, char*) {
  // The source owns the filter from here on, whatever happens.
  std::unique_ptr<plat::CaptureFilter, void (*)(plat::CaptureFilter*)> owned(
      static_cast<plat::CaptureFilter*>(filter), plat::ReleaseCaptureFilter);
  if (m_pGraph) CloseInterfaces();
  m_pGraph.reset(new (std::nothrow) plat::CaptureGraph());
  if (!m_pGraph) {
    UITraceFunc::TraceAt(kStart, __LINE__, "Failed to get video interfaces!  hr=0x%x", static_cast<unsigned>(E_OUTOFMEMORY));
    return E_OUTOFMEMORY;
  }
  HRESULT hr = m_pGraph->AddFilter(owned.get());
  if (FAILED(hr)) {
    UITraceFunc::TraceAt(kStart, __LINE__, "Couldn't add the capture filter to the graph!  hr=0x%x\r\n\r\n",
                         static_cast<unsigned>(hr));
    CloseInterfaces();
    return hr;
  }
  std::string why;
  hr = m_pGraph->RenderStream(&why);
  if (FAILED(hr)) {
    UITraceFunc::TraceAt(kStart, __LINE__, "Couldn't render the video capture stream.  hr=0x%x\r\n",
                         static_cast<unsigned>(hr));
    UITraceFunc::TraceAt(kStart, __LINE__, "%s", why.c_str());
    CloseInterfaces();
    return hr;
  }
  sgGetSampleGrabberMediaType();
  hr = m_pGraph->Run();
  if (FAILED(hr)) {
    UITraceFunc::TraceAt(kStart, __LINE__, "Couldn't run the graph!  hr=0x%x", static_cast<unsigned>(hr));
    vcStopCaptureVideo();
    return hr;
  }
  m_iState = 2;
  return 0;
}

long UICaptureDevice::sgGetSampleGrabberMediaType() {
  if (!m_pGraph) return E_POINTER;
  plat::CaptureFormat format;
  const HRESULT hr = m_pGraph->GetConnectedFormat(format);
  if (FAILED(hr)) return hr;
  m_iBytesPerPixel = format.bitCount / 8;
  m_iWidth = format.width;
  m_iHeight = format.height;
  // The rate is the integer quotient of the frame duration, as the system computes it; a device that does not
  // say its duration would divide by zero.
  m_dFrameRate = format.avgTimePerFrame > 0 ? static_cast<double>(10000000 / format.avgTimePerFrame) : kDefaultFrameRate;
  if (m_dFrameRate <= 0) m_dFrameRate = kDefaultFrameRate;
  UITraceFunc::TraceAt("SkyvaneLib::UICaptureDevice::sgGetSampleGrabberMediaType", __LINE__, "Framerate=%f", m_dFrameRate);
  m_InfoHeader = format.Header();
  return 0;
}

unsigned char* UICaptureDevice::sgGrabData() {
  if (!m_pGraph) return nullptr;
  long size = 0;
  if (FAILED(m_pGraph->GetCurrentBuffer(&size, nullptr))) return nullptr;
  // A sample smaller than the header says would let the preview read past it.
  if (size <= 0 || static_cast<unsigned long>(size) < m_InfoHeader.biSizeImage) return nullptr;
  try {
    if (m_bmp.size() != static_cast<size_t>(size) + plat::kBmpHeadersSize)
      m_bmp.assign(static_cast<size_t>(size) + plat::kBmpHeadersSize, 0x55);
    plat::WriteBmpHeaders(m_bmp.data(), 14, plat::kBmpHeadersSize, m_InfoHeader);
  } catch (const std::bad_alloc&) {
    m_bmp.clear();
    return nullptr;
  }
  // One copy, straight from the grabber's buffer into the image.
  if (FAILED(m_pGraph->GetCurrentBuffer(&size, m_bmp.data() + plat::kBmpHeadersSize))) return nullptr;
  return m_bmp.data();
}

void UICaptureDevice::sgCloseSampleGrabber() {
  m_bmp.clear();
  m_bmp.shrink_to_fit();
  m_iWidth = m_iHeight = m_iBytesPerPixel = 0;
  m_dFrameRate = 0.0;
}

void UICaptureDevice::vcStopCaptureVideo() {
  sgCloseSampleGrabber();
  CloseInterfaces();
}

void UICaptureDevice::CloseInterfaces() {
  if (m_pGraph) m_pGraph->Stop();
  m_iState = 0;
  m_pGraph.reset();
}

long UICaptureDevice::vcChangePreviewState(int run) {
  if (!m_pGraph) return 0;
  if (run == 0) {
    m_iState = 0;
    return m_pGraph->Stop();
  }
  if (m_iState == 2) return 0;
  const HRESULT hr = m_pGraph->Run();
  if (SUCCEEDED(hr)) m_iState = 2;
  return hr;
}

long UICaptureDevice::vcHandleGraphEvent() {
  // The graph posts no events; without one there is nothing to take them from.
  return m_pGraph ? 0 : E_POINTER;
}

}  // namespace SkyvaneLib
