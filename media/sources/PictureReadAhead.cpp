#include "media/sources/PictureReadAhead.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "plat/bmp.h"
#include "plat/kernel.h"

namespace SkyvaneLib {

using MireluneLib::OkCode;
using MireluneLib::ReturnCode;
using MireluneLib::VideoEndError;

namespace {
constexpr size_t kPixelAlign = 64;
}  // namespace

bool BmpImage::Resize(int width, int height) {
  if (m_pData && m_Header.biWidth == width && m_Header.biHeight == height) return true;
  m_pBlock.reset();
  m_pData = nullptr;
  if (width <= 0 || height <= 0) return false;
  m_Header = plat::MakeBmpInfoHeader(width, height, 32);
  const size_t length = plat::kBmpHeadersSize + m_Header.biSizeImage;
  m_pBlock.reset(new (std::nothrow) unsigned char[length + kPixelAlign]());
  if (!m_pBlock) return false;
  // The headers end where the pixels start on an aligned address.
  const uintptr_t start = reinterpret_cast<uintptr_t>(m_pBlock.get()) + plat::kBmpHeadersSize;
  const size_t lead = (kPixelAlign - start % kPixelAlign) % kPixelAlign;
  m_pData = m_pBlock.get() + lead;
  plat::WriteBmpHeaders(m_pData, static_cast<DWORD>(length), plat::kBmpHeadersSize, m_Header);
  return true;
}

unsigned char* BmpImage::Pixels() const { return m_pData ? m_pData + plat::kBmpHeadersSize : nullptr; }

size_t BmpImage::Length() const { return m_pData ? plat::kBmpHeadersSize + m_Header.biSizeImage : 0; }

struct PictureReadAhead::Picture {
  ReturnCode code = OkCode;
  int64_t time = 0;
  bool converted = false;
  BmpImage image;

  // Takes the reader's current picture after a move that answered `moved`.
  void Fill(PictureReader& reader, ReturnCode moved) {
    code = moved;
    converted = false;
    if (moved != OkCode) return;
    time = reader.Time();
    converted = image.Resize(reader.Width(), reader.Height()) && reader.Convert(image.Pixels());
  }
};

struct PictureReadAhead::Shared {
  explicit Shared(std::shared_ptr<PictureReader> r) : reader(std::move(r)) {}

  // kWanted: the thread is to decode the next picture; kDecoding: it does (it alone touches the reader and next);
  // kReady: next holds the picture after the current one; kHeld: the owner uses the reader and next.
  enum Step { kWanted, kDecoding, kReady, kHeld };

  const std::shared_ptr<PictureReader> reader;
  std::mutex lock;  // guards step, stop and ended, and next while the step is kWanted or kReady
  std::condition_variable changed;
  Step step = kWanted;
  // Set when a grab has just taken the picture ahead: the thread decodes the next one after a pause.
  bool deferred = false;
  bool stop = false;
  bool ended = false;
  std::unique_ptr<Picture> next = std::make_unique<Picture>();
};

PictureReadAhead::PictureReadAhead(std::shared_ptr<PictureReader> reader, double period, int64_t duration)
    : m_pShared(std::make_shared<Shared>(std::move(reader))),
      m_pCurrent(std::make_unique<Picture>()),
      m_dPeriod(period > 0 ? period : 0),
      m_iDuration(duration),
      m_bRunning(false) {}

PictureReadAhead::~PictureReadAhead() { Stop(kStopWaitMs); }

bool PictureReadAhead::Start() {
  if (m_bRunning) return true;
  m_pCurrent->Fill(*m_pShared->reader, OkCode);
  try {
    m_thread = std::thread(Run, m_pShared);
  } catch (const std::system_error&) {
    return false;
  }
  m_bRunning = true;
  return true;
}

void PictureReadAhead::Run(std::shared_ptr<Shared> s) {
  // A picture is wanted a frame period later: the message-loop thread goes first when both are ready to run.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  std::unique_lock<std::mutex> lock(s->lock);
  while (!s->stop) {
    if (s->step != Shared::kWanted) {
      s->changed.wait(lock);
      continue;
    }
    if (s->deferred) {
      s->deferred = false;
      s->changed.wait_for(lock, std::chrono::milliseconds(kDeferMs),
                          [&s] { return s->stop || s->step != Shared::kWanted; });
      continue;
    }
    s->step = Shared::kDecoding;
    lock.unlock();
    s->next->Fill(*s->reader, s->reader->Next());
    lock.lock();
    s->step = Shared::kReady;
    s->changed.notify_all();
  }
  s->ended = true;
  s->changed.notify_all();
}

const BmpImage& PictureReadAhead::Current() const { return m_pCurrent->image; }

int64_t PictureReadAhead::CurrentTime() const { return m_pCurrent->time; }

ReturnCode PictureReadAhead::PictureAt(int64_t ms, const BmpImage** image) {
  *image = nullptr;
  // The decoder's own order: past the end first, then the picture that holds the position.
  if (ms > m_iDuration) return VideoEndError;
  const Picture* current = m_pCurrent.get();
  if (std::fabs(static_cast<double>(ms - current->time)) < m_dPeriod) {
    if (current->converted) *image = &current->image;
    return OkCode;
  }
  Shared& s = *m_pShared;
  std::unique_lock<std::mutex> lock(s.lock);
  if (m_bRunning && s.step == Shared::kWanted) {
    // The thread has not begun on the next picture: it is read here rather than waited for.
    s.step = Shared::kHeld;
    lock.unlock();
    s.next->Fill(*s.reader, s.reader->Next());
    lock.lock();
    s.step = Shared::kReady;
  }
  if (m_bRunning) s.changed.wait(lock, [&s] { return s.step == Shared::kReady; });
  if (m_bRunning && ms > current->time) {
    const Picture& next = *s.next;
    if (next.code != OkCode) {
      // The end stays; another failure is tried again at the next grab, as the decoder would.
      if (next.code != VideoEndError) {
        s.step = Shared::kWanted;
        s.changed.notify_all();
      }
      return next.code;
    }
    if (static_cast<double>(ms - next.time) < m_dPeriod) {
      TakeNext();
      if (m_pCurrent->converted) *image = &m_pCurrent->image;
      return OkCode;
    }
  }
  s.step = Shared::kHeld;
  lock.unlock();
  const ReturnCode moved = SeekHere(ms);
  if (moved == OkCode && m_pCurrent->converted) *image = &m_pCurrent->image;
  return moved;
}

// Called with the lock held and the step kReady.
void PictureReadAhead::TakeNext() {
  Shared& s = *m_pShared;
  std::swap(m_pCurrent, s.next);
  s.step = Shared::kWanted;
  s.deferred = true;
  s.changed.notify_all();
}

ReturnCode PictureReadAhead::SeekHere(int64_t ms) {
  Shared& s = *m_pShared;
  PictureReader& reader = *s.reader;
  s.next->Fill(reader, reader.Seek(ms));
  const ReturnCode moved = s.next->code;
  std::lock_guard<std::mutex> lock(s.lock);
  if (moved == OkCode) std::swap(m_pCurrent, s.next);
  s.step = Shared::kWanted;
  s.changed.notify_all();
  return moved;
}

bool PictureReadAhead::Stop(unsigned waitMs) {
  if (!m_bRunning) return true;
  m_bRunning = false;
  Shared& s = *m_pShared;
  std::unique_lock<std::mutex> lock(s.lock);
  s.stop = true;
  s.changed.notify_all();
  const bool ended = s.changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&s] { return s.ended; });
  lock.unlock();
  if (ended) {
    m_thread.join();
  } else {
    m_thread.detach();  // never killed: it ends after its step, holding the reader and the shared state
  }
  return ended;
}

}  // namespace SkyvaneLib
