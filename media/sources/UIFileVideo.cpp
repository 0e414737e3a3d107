#include "media/sources/UIFileVideo.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "foundation/TraceFunc.h"
#include "plat/bmp.h"
#include "plat/codepage.h"
#include "plat/imagedecode.h"
#include "plat/user.h"
#include "videolib/Decoder.h"

namespace SkyvaneLib {
namespace {

const char kStart[] = "SkyvaneLib::UIFileVideo::vcCaptureVideo";
const char kGrab[] = "SkyvaneLib::UIFileVideo::sgGrabData";

// The read-ahead's view of the decoder: its pictures in file order, converted straight into the source's images.
class DecoderPictures : public PictureReader {
 public:
  explicit DecoderPictures(std::shared_ptr<MireluneLib::Decoder> decoder) : m_pDecoder(std::move(decoder)) {}
  MireluneLib::ReturnCode Next() override { return m_pDecoder->nextFrame(); }
  MireluneLib::ReturnCode Seek(int64_t ms) override { return m_pDecoder->setFrameByTime(ms); }
  int64_t Time() override { return m_pDecoder->getAVPosition(); }
  int Width() override { return static_cast<int>(m_pDecoder->getWidth()); }
  int Height() override { return static_cast<int>(m_pDecoder->getHeight()); }
  bool Convert(unsigned char* pixels) override {
    return m_pDecoder->getBGRA(reinterpret_cast<char*>(pixels)) != nullptr;
  }

 private:
  const std::shared_ptr<MireluneLib::Decoder> m_pDecoder;
};

}  // namespace

UIFileVideo::UIFileVideo()
    : m_pImage(nullptr),
      m_iFirstFrameTime(0),
      m_bVideo(false),
      m_bAudio(false),
      m_dFrameRate(0),
      m_InfoHeader{},
      m_iWidth(0),
      m_iHeight(0),
      m_iChannels(0),
      m_iAudioBitRate(0),
      m_iSampleRate(0),
      m_iBitsPerSample(0),
      m_dwFirstShownAt(0),
      m_bFirstShown(false),
      m_bFirstDone(false),
      m_bEnd(false),
      m_eState(WAVE_STATUS_CLOSED) {}

UIFileVideo::~UIFileVideo() {
  Terminate();
  m_eState = WAVE_STATUS_CLOSED;
}

void UIFileVideo::ShowImage(const BmpImage& image) {
  m_pImage = &image;
  m_InfoHeader = image.Header();
  m_iWidth = m_InfoHeader.biWidth;
  m_iHeight = m_InfoHeader.biHeight;
}

unsigned long UIFileVideo::sgGrabDataLength() {
  return m_pImage ? static_cast<unsigned long>(m_pImage->Length()) : 0;
}

long UIFileVideo::vcCaptureVideo(void* path) {
  if (!path) return 1;
  m_sPath = static_cast<const char*>(path);
  try {
    m_pDecoder = std::make_shared<MireluneLib::Decoder>(plat::Cp1252ToUtf8(m_sPath.GetData()).c_str());
  } catch (const std::bad_alloc&) {
    return 1;
  }
  const MireluneLib::ReturnCode opened = m_pDecoder->open();
  // Beyond the cap of every picture the program decodes: each one would hold the message loop for seconds. The
  // decoder refuses such a stream before decoding a picture.
  static_assert(MireluneLib::Decoder::maxPicturePixels == plat::kMaxImagePixels);
  uint32_t refusedWidth = 0, refusedHeight = 0;
  if (m_pDecoder->getRefusedPictureSize(refusedWidth, refusedHeight)) {
    UITraceFunc::TraceAt(kStart, __LINE__, "Picture too large: Width=%u Height=%u", refusedWidth, refusedHeight);
    return 1;
  }
  if (!MireluneLib::isOk(opened)) {
    UITraceFunc::TraceAt(kStart, __LINE__, "Error UIFileVideo::vcCaptureVideo  ,%s",
                         MireluneLib::getErrorMessage(opened));
    return 1;
  }
  m_bVideo = m_pDecoder->isVideoPresent();
  m_bAudio = m_pDecoder->isAudioPresent();
  if (m_bVideo) {
    m_dFrameRate = m_pDecoder->getFrameRate();
    UITraceFunc::TraceAt(kStart, __LINE__, "File Video info: Width=%d Height=%d BitRate=%d FrameRate=%f",
                         static_cast<int>(m_pDecoder->getWidth()), static_cast<int>(m_pDecoder->getHeight()),
                         static_cast<int>(m_pDecoder->getBitRate()), m_dFrameRate);
    m_iWidth = static_cast<int>(m_pDecoder->getWidth());
    m_iHeight = static_cast<int>(m_pDecoder->getHeight());
    if (m_iWidth <= 0 || m_iHeight <= 0) return 1;
    m_InfoHeader = plat::MakeBmpInfoHeader(m_iWidth, m_iHeight, 32);
  }
  if (m_bAudio) {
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
  if (m_bVideo) {
    m_iFirstFrameTime = static_cast<int64_t>(m_pDecoder->getFirstFrameTime() * 1000.0);
    const double period = m_dFrameRate > 0 ? 1000.0 / m_dFrameRate : 0.0;
    m_pReadAhead.reset(new (std::nothrow) PictureReadAhead(std::make_shared<DecoderPictures>(m_pDecoder), period,
                                                           m_pDecoder->getStreamsEndMilliseconds()));
    if (!m_pReadAhead || !m_pReadAhead->Start()) return 1;
    if (!m_pReadAhead->Current().Empty()) ShowImage(m_pReadAhead->Current());
  }
  m_pClock = std::make_shared<VideoClock>(GetTickCount());
  return 0;
}

void VideoClock::Pause(DWORD now) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_bPaused) return;
  m_iPausedPosition = static_cast<int>(PositionLocked(now, 0));
  m_bAwaitSound = false;
  m_bPaused = true;
}

void VideoClock::Play(DWORD now) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!m_bPaused) return;
  // Waiting for its sound, the first play runs from the bound unless the sound comes first.
  const DWORD from = m_bAwaitSound && !m_bPlayed ? now + kSoundWaitMs : now;
  m_dwPlayedAt = now;
  m_iPausedTotal = static_cast<int>(from - m_dwStartClock) - m_iPausedPosition;
  m_bPaused = false;
  m_bPlayed = true;
}

void VideoClock::PlayFrom(DWORD now, int position) {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_bPaused) m_iPausedPosition = position;
  }
  Play(now);
}

int VideoClock::Position(DWORD now) const { return static_cast<int>(PositionAhead(now, 0)); }

double VideoClock::PositionAhead(DWORD now, double ahead) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return PositionLocked(now, ahead);
}

bool VideoClock::HeldLocked(DWORD now) const {
  return m_bAwaitSound && m_bPlayed && !m_bPaused && now - m_dwPlayedAt < kSoundWaitMs;
}

double VideoClock::PositionLocked(DWORD now, double ahead) const {
  if (m_bPaused || HeldLocked(now)) return m_iPausedPosition;
  // Unsigned difference: right across the tick count's wrap.
  return static_cast<int>(now - m_dwStartClock) - m_iPausedTotal + ahead;
}

void VideoClock::AwaitSound() {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!m_bPlayed) m_bAwaitSound = true;
}

bool VideoClock::AwaitsSound(DWORD now) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_bAwaitSound && (!m_bPlayed || HeldLocked(now));
}

void VideoClock::SoundStarts(DWORD at) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!m_bAwaitSound) return;
  m_bAwaitSound = false;
  // Not played yet: its play runs at once. Played: from the sound's start, within the play and its bound (past
  // the bound the position already runs from it).
  if (m_bPaused) return;
  const int since = static_cast<int>(at - m_dwPlayedAt);
  const DWORD from = m_dwPlayedAt + static_cast<DWORD>(std::clamp(since, 0, static_cast<int>(kSoundWaitMs)));
  m_iPausedTotal = static_cast<int>(from - m_dwStartClock) - m_iPausedPosition;
}

int UIFileVideo::Position() const { return m_pClock ? m_pClock->Position(GetTickCount()) : 0; }

// A clip's first picture is never passed over: the pictures' clock may run from when the sound was heard, a frame
// or two before the first grab after it. The first grab takes it, and it stands its own period from then, so that
// the next picture composed to be published is still it. A first grab long after the start (nothing composed)
// takes the position's picture.
bool UIFileVideo::FirstPictureStands(DWORD now, int position) {
  if (m_bFirstDone) return false;
  if (!m_bFirstShown) {
    m_bFirstShown = true;
    m_dwFirstShownAt = now;
    m_bFirstDone = m_pReadAhead->Current().Empty() || position >= static_cast<int>(VideoClock::kSoundWaitMs);
    return !m_bFirstDone;
  }
  const double period = m_dFrameRate > 0 ? 1000.0 / m_dFrameRate : 0.0;
  m_bFirstDone = static_cast<double>(now - m_dwFirstShownAt) >= period;
  return !m_bFirstDone;
}

unsigned char* UIFileVideo::sgGrabData() {
  // Opened (its clock made), its play to come (the position stands at the start), or playing.
  if (!m_pReadAhead || !m_pClock || (m_eState != WAVE_STATUS_STARTED && m_eState != WAVE_STATUS_CLOSED)) return nullptr;
  const DWORD now = GetTickCount();
  const int position = m_pClock->Position(now);
  if (FirstPictureStands(now, position)) {
    ShowImage(m_pReadAhead->Current());
    return m_pImage->Data();
  }
  const BmpImage* image = nullptr;
  const MireluneLib::ReturnCode placed = m_pReadAhead->PictureAt(position, &image);
  if (!MireluneLib::isOk(placed)) {
    if (placed == MireluneLib::VideoEndError) {
      m_bEnd = true;
      UITraceFunc::TraceAt(kGrab, __LINE__, "Fin");
    } else {
      UITraceFunc::TraceAt(kGrab, __LINE__, "Error UIFileVideo setFrameByTime");
    }
    return nullptr;
  }
  if (!image) return nullptr;
  // A picture whose size changed mid-stream comes in an image of its own size.
  ShowImage(*image);
  return image->Data();
}

double UIFileVideo::GetTime() const {
  return m_pReadAhead ? static_cast<double>(m_pReadAhead->CurrentTime() - m_iFirstFrameTime) / 1000.0 : 0.0;
}

double UIFileVideo::TimeLeft() const {
  if (!m_pReadAhead || m_eState != WAVE_STATUS_STARTED) return -1;
  return std::max(0.0, static_cast<double>(m_pReadAhead->Duration() - Position()));
}

void UIFileVideo::PlayVideo() {
  // The first play starts the position, a play after a pause resumes it.
  if (m_pClock) m_pClock->Play(GetTickCount());
  m_eState = WAVE_STATUS_STARTED;
}

void UIFileVideo::PlayVideoFrom(int position) {
  if (m_pClock) m_pClock->PlayFrom(GetTickCount(), position);
  m_eState = WAVE_STATUS_STARTED;
}

double UIFileVideo::PastTheEnd() const {
  if (!m_pReadAhead || m_eState != WAVE_STATUS_STARTED) return 0;
  return static_cast<double>(Position() - m_pReadAhead->Duration());
}

void UIFileVideo::PauseVideo() {
  if (m_eState == WAVE_STATUS_PAUSED) return;  // a second pause would move the position on
  m_eState = WAVE_STATUS_PAUSED;
  if (m_pClock) m_pClock->Pause(GetTickCount());
}

void UIFileVideo::Terminate() {
  UITraceFunc trace("UIFileVideo::Terminate");
  m_eState = WAVE_STATUS_STOPPED;
  m_pImage = nullptr;
  m_bVideo = m_bAudio = false;
  // A read-ahead still decoding past its wait keeps the decoder and closes it when it ends.
  const bool readerDone = !m_pReadAhead || m_pReadAhead->Stop();
  m_pReadAhead.reset();
  if (m_pDecoder) {
    if (readerDone) m_pDecoder->close();
    m_pDecoder.reset();
  }
}

}  // namespace SkyvaneLib
