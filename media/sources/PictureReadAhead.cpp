#include "media/sources/PictureReadAhead.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "plat/bmp.h"
#include "plat/debughelp.h"
#include "plat/imagedecode.h"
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
    const int width = reader.Width(), height = reader.Height();
    // A stream may grow mid-way: a picture beyond the cap of every decoded picture is not taken.
    if (width > 0 && height > 0 &&
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > plat::kMaxImagePixels)
      return;
    converted = image.Resize(width, height) && reader.Convert(image.Pixels());
  }
};

struct PictureReadAhead::Shared {
  explicit Shared(std::shared_ptr<PictureReader> r) : reader(std::move(r)) {}

  const std::shared_ptr<PictureReader> reader;
  std::mutex lock;  // guards everything below; the reader is used by whoever set decoding or held
  std::condition_variable changed;
  // Pictures read after the current one, in file order, at most kAhead; a failed read ends it until taken away.
  std::deque<std::unique_ptr<Picture>> ahead;
  std::vector<std::unique_ptr<Picture>> spare;  // pictures to reuse, with their images
  bool decoding = false;  // the thread reads a picture
  bool held = false;      // the owner reads or seeks
  // Set when a grab has just taken a picture: the thread reads on after a pause.
  bool deferred = false;
  bool stop = false;
  bool ended = false;

  // Room for another picture, and no failure waiting to be taken.
  bool Wanted() const { return ahead.size() < kAhead && (ahead.empty() || ahead.back()->code == OkCode); }
  std::unique_ptr<Picture> Spare() {
    if (spare.empty()) return std::make_unique<Picture>();
    std::unique_ptr<Picture> p = std::move(spare.back());
    spare.pop_back();
    return p;
  }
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
  plat::PrepareThreadSignalStack();  // decoding an outside file can overflow the stack: the crash report needs room
  // A picture is wanted a frame period later: the message-loop thread goes first when both are ready to run.
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  std::unique_lock<std::mutex> lock(s->lock);
  while (!s->stop) {
    if (s->held || !s->Wanted()) {
      s->changed.wait(lock);
      continue;
    }
    if (s->deferred) {
      s->deferred = false;
      s->changed.wait_for(lock, std::chrono::milliseconds(kDeferMs), [&s] { return s->stop || s->held; });
      continue;
    }
    std::unique_ptr<Picture> picture = s->Spare();
    s->decoding = true;
    lock.unlock();
    picture->Fill(*s->reader, s->reader->Next());
    lock.lock();
    s->decoding = false;
    s->ahead.push_back(std::move(picture));
    s->changed.notify_all();
  }
  s->ended = true;
  s->changed.notify_all();
}

const BmpImage& PictureReadAhead::Current() const { return m_pCurrent->image; }

int64_t PictureReadAhead::CurrentTime() const { return m_pCurrent->time; }

ReturnCode PictureReadAhead::PictureAt(int64_t ms, const BmpImage** image) {
  const ReturnCode code = MoveTo(ms, image);
  // The pictures may end before the play does (a longer sound): the last one stands until then.
  if (code != VideoEndError || ms >= m_iDuration) return code;
  if (m_pCurrent->converted) *image = &m_pCurrent->image;
  return OkCode;
}

ReturnCode PictureReadAhead::MoveTo(int64_t ms, const BmpImage** image) {
  *image = nullptr;
  // The decoder's own order: past the end first, then the picture that holds the position.
  if (ms > m_iDuration) return VideoEndError;
  // A little before the current picture's time (the first one, or one the decoder landed on): it stays.
  if (ms < m_pCurrent->time && static_cast<double>(m_pCurrent->time - ms) < m_dPeriod) {
    if (m_pCurrent->converted) *image = &m_pCurrent->image;
    return OkCode;
  }
  Shared& s = *m_pShared;
  std::unique_lock<std::mutex> lock(s.lock);
  // Forward, the current picture holds until the next one's time: one of those read ahead, or one read here while
  // the thread has not begun on it, tells.
  while (m_bRunning && ms >= m_pCurrent->time) {
    ReturnCode code = OkCode;
    if (TakeAhead(ms, &code)) {
      if (code == OkCode && m_pCurrent->converted) *image = &m_pCurrent->image;
      return code;
    }
    if (s.decoding) {
      s.changed.wait(lock);
      continue;
    }
    if (s.Wanted()) {
      std::unique_ptr<Picture> picture = s.Spare();
      s.held = true;
      lock.unlock();
      picture->Fill(*s.reader, s.reader->Next());
      lock.lock();
      s.held = false;
      s.ahead.push_back(std::move(picture));
      continue;
    }
    // Every picture read ahead is due: a grab a little late reads on past them, a later one seeks.
    if (!ReadsOn(ms)) break;
    Advance(s.ahead.size() - 1);
  }
  // Past the pictures read ahead, or back: the decoder seeks, with the thread idle.
  if (m_bRunning) s.changed.wait(lock, [&s] { return !s.decoding; });
  s.held = true;
  lock.unlock();
  const ReturnCode moved = SeekHere(ms);
  if (moved == OkCode && m_pCurrent->converted) *image = &m_pCurrent->image;
  return moved;
}

// Called with the lock held. The last picture read ahead whose time has come becomes the current one (those before
// it are passed over): it holds until the next one's time, which is never shown early (where the pictures come
// irregularly, a still scene whose repeats the encoder left out, a clip of variable rate, the last one whose time
// came stays until then). The last picture of all holds until the play ends: reaching the end, it becomes the
// current one and the end is the answer. A failed read on the way is the answer (the end stays, another failure
// is tried again at the next grab, as the decoder would). While the picture after the last one read is not known,
// that one holds within one frame period of its time. False when no picture read ahead answers.
bool PictureReadAhead::TakeAhead(int64_t ms, ReturnCode* code) {
  Shared& s = *m_pShared;
  for (size_t i = 0; i < s.ahead.size(); ++i) {
    const Picture& p = *s.ahead[i];
    if (p.code != OkCode) {
      *code = p.code;
      if (p.code == VideoEndError) {
        if (i > 0) Advance(i - 1);
      } else {
        s.spare.push_back(std::move(s.ahead[i]));
        s.ahead.erase(s.ahead.begin() + static_cast<ptrdiff_t>(i));
        s.changed.notify_all();
      }
      return true;
    }
    if (p.time > ms) {
      *code = OkCode;
      if (i > 0) Advance(i - 1);
      return true;
    }
  }
  const int64_t last = s.ahead.empty() ? m_pCurrent->time : s.ahead.back()->time;
  if (static_cast<double>(ms - last) >= m_dPeriod) return false;
  if (!s.ahead.empty()) Advance(s.ahead.size() - 1);
  *code = OkCode;
  return true;
}

// Called with the lock held, every picture read ahead due at ms: whether ms lies within kAhead pictures past the
// last of them (at their own spacing, at least the frame period), so that reading on costs no more than a seek.
bool PictureReadAhead::ReadsOn(int64_t ms) const {
  const Shared& s = *m_pShared;
  if (s.ahead.empty()) return false;
  const double span = static_cast<double>(s.ahead.back()->time - m_pCurrent->time);
  const double spacing = std::max(m_dPeriod, span / static_cast<double>(s.ahead.size()));
  return static_cast<double>(ms - s.ahead.back()->time) < static_cast<double>(kAhead) * spacing;
}

// Called with the lock held: picture i read ahead becomes the current one, those before it are passed over.
void PictureReadAhead::Advance(size_t i) {
  Shared& s = *m_pShared;
  s.spare.push_back(std::move(m_pCurrent));
  for (size_t k = 0; k < i; ++k) s.spare.push_back(std::move(s.ahead[k]));
  m_pCurrent = std::move(s.ahead[i]);
  s.ahead.erase(s.ahead.begin(), s.ahead.begin() + static_cast<ptrdiff_t>(i) + 1);
  s.deferred = true;
  s.changed.notify_all();
}

// With held set: the pictures read ahead are passed over and the decoder seeks from the last of them.
ReturnCode PictureReadAhead::SeekHere(int64_t ms) {
  Shared& s = *m_pShared;
  std::unique_ptr<Picture> picture;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    for (std::unique_ptr<Picture>& p : s.ahead) s.spare.push_back(std::move(p));
    s.ahead.clear();
    picture = s.Spare();
  }
  PictureReader& reader = *s.reader;
  picture->Fill(reader, reader.Seek(ms));
  const ReturnCode moved = picture->code;
  std::lock_guard<std::mutex> lock(s.lock);
  if (moved == OkCode) std::swap(m_pCurrent, picture);
  s.spare.push_back(std::move(picture));
  s.held = false;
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
    plat::NoteThreadLeftRunning();
  }
  return ended;
}

}  // namespace SkyvaneLib
