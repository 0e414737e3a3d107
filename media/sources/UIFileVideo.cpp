#include "media/sources/UIFileVideo.h"

#include <cstring>
#include <new>

#include "foundation/TraceFunc.h"
#include "plat/bmp.h"
#include "plat/user.h"
#include "videolib/Decoder.h"

namespace SkyvaneLib {
namespace {

const char kStart[] = "SkyvaneLib::UIFileVideo::vcCaptureVideo";
const char kGrab[] = "SkyvaneLib::UIFileVideo::sgGrabData";

}  // namespace

UIFileVideo::UIFileVideo()
    : m_dFrameRate(0),
      m_InfoHeader{},
      m_iWidth(0),
      m_iHeight(0),
      m_iChannels(0),
      m_iAudioBitRate(0),
      m_iSampleRate(0),
      m_iBitsPerSample(0),
      m_dwStartClock(0),
      m_iPausedPosition(0),
      m_iPausedTotal(0),
      m_bEnd(false),
      m_eState(WAVE_STATUS_CLOSED) {}

UIFileVideo::~UIFileVideo() {
  Terminate();
  m_eState = WAVE_STATUS_CLOSED;
}

bool UIFileVideo::PrepareImage(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  m_iWidth = width;
  m_iHeight = height;
  m_InfoHeader = plat::MakeBmpInfoHeader(width, height, 32);
  try {
    m_bmp.assign(plat::kBmpHeadersSize + m_InfoHeader.biSizeImage, 0);
  } catch (const std::bad_alloc&) {
    m_bmp.clear();
    return false;
  }
  plat::WriteBmpHeaders(m_bmp.data(), m_InfoHeader.biSizeImage + plat::kBmpHeadersSize, plat::kBmpHeadersSize,
                        m_InfoHeader);
  return true;
}

long UIFileVideo::vcCaptureVideo(void* path) {
  if (!path) return 1;
  m_sPath = static_cast<const char*>(path);
  m_pDecoder.reset(new (std::nothrow) MireluneLib::Decoder(m_sPath.GetData()));
  if (!m_pDecoder) return 1;
  if (!MireluneLib::isOk(m_pDecoder->open())) return 1;
  if (m_pDecoder->isVideoPresent()) {
    m_dFrameRate = m_pDecoder->getFrameRate();
    UITraceFunc::TraceAt(kStart, __LINE__, "File Video info: Width=%d Height=%d BitRate=%d FrameRate=%f",
                         static_cast<int>(m_pDecoder->getWidth()), static_cast<int>(m_pDecoder->getHeight()),
                         static_cast<int>(m_pDecoder->getBitRate()), m_dFrameRate);
    if (!PrepareImage(static_cast<int>(m_pDecoder->getWidth()), static_cast<int>(m_pDecoder->getHeight()))) return 1;
  }
  if (m_pDecoder->isAudioPresent()) {
    m_iChannels = static_cast<int>(m_pDecoder->getAudioChannelNumber());
    m_iAudioBitRate = static_cast<int>(m_pDecoder->getAudioBitRate());
    m_iSampleRate = static_cast<int>(m_pDecoder->getAudioSampleRate());
    m_iBitsPerSample = m_iSampleRate ? m_iAudioBitRate / m_iSampleRate : 0;
    UITraceFunc::TraceAt(kStart, __LINE__, "File Video/Audio info: SampleRate=%d BitRate=%d Channels=%d", m_iSampleRate,
                         m_iAudioBitRate, m_iChannels);
    if (m_iChannels > 2) m_iChannels = 2;
  }
  UITraceFunc::TraceAt(kStart, __LINE__, "Initialisation vcCaptureVideo");
  if (!MireluneLib::isOk(m_pDecoder->nextFrame())) return 1;
  UITraceFunc::TraceAt(kStart, __LINE__, "NextFrame vcCaptureVideo");
  const MireluneLib::ReturnCode placed = m_pDecoder->setFrameByTime(0.0);
  if (!MireluneLib::isOk(placed)) {
    UITraceFunc::TraceAt(kStart, __LINE__, "Error UIFileVideo::vcCaptureVideo  ,%s", MireluneLib::getErrorMessage(placed));
    return 1;
  }
  UITraceFunc::TraceAt(kStart, __LINE__, "setFrameByTime UIFileVideo::vcCaptureVideo 0.0");
  m_dwStartClock = GetTickCount();
  return 0;
}

int UIFileVideo::Position() const {
  // Unsigned difference: right across the tick count's wrap.
  return static_cast<int>(GetTickCount() - m_dwStartClock) - m_iPausedTotal;
}

unsigned char* UIFileVideo::sgGrabData() {
  if (!m_pDecoder || m_eState != WAVE_STATUS_STARTED) return nullptr;
  const MireluneLib::ReturnCode placed = m_pDecoder->setFrameByTime(static_cast<int64_t>(Position()));
  if (!MireluneLib::isOk(placed)) {
    if (placed == MireluneLib::VideoEndError) {
      m_bEnd = true;
      UITraceFunc::TraceAt(kGrab, __LINE__, "Fin");
    } else {
      UITraceFunc::TraceAt(kGrab, __LINE__, "Error UIFileVideo setFrameByTime");
    }
    return nullptr;
  }
  if (!m_pDecoder->isVideoPresent()) return nullptr;
  // A picture whose size changed mid-stream gets an image of its own size rather than a copy past the buffer.
  const int width = static_cast<int>(m_pDecoder->getWidth()), height = static_cast<int>(m_pDecoder->getHeight());
  if ((width != m_iWidth || height != m_iHeight) && !PrepareImage(width, height)) return nullptr;
  const uint8_t* pixels = m_pDecoder->getRGBA();
  if (!pixels || m_bmp.empty()) return nullptr;
  std::memcpy(m_bmp.data() + plat::kBmpHeadersSize, pixels, m_InfoHeader.biSizeImage);
  return m_bmp.data();
}

bool UIFileVideo::IsVideo() { return m_pDecoder && m_pDecoder->isVideoPresent(); }
bool UIFileVideo::IsAudio() { return m_pDecoder && m_pDecoder->isAudioPresent(); }

void UIFileVideo::PlayVideo() {
  if (m_eState == WAVE_STATUS_PAUSED)
    m_iPausedTotal = static_cast<int>(GetTickCount() - m_dwStartClock) - m_iPausedPosition;
  m_eState = WAVE_STATUS_STARTED;
}

void UIFileVideo::PauseVideo() {
  if (m_eState == WAVE_STATUS_PAUSED) return;  // a second pause would move the position on
  m_eState = WAVE_STATUS_PAUSED;
  m_iPausedPosition = Position();
}

void UIFileVideo::Terminate() {
  UITraceFunc trace("UIFileVideo::Terminate");
  m_eState = WAVE_STATUS_STOPPED;
  m_bmp.clear();
  m_bmp.shrink_to_fit();
  if (m_pDecoder) {
    m_pDecoder->close();
    m_pDecoder.reset();
  }
}

}  // namespace SkyvaneLib
