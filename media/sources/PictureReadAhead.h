// Decodes a video file's pictures ahead of the grabs (up to kAhead), on a thread of its own, so that a grab on the
// message-loop thread finds its picture decoded and already converted into a BMP image.
//
// A grab gets the picture that holds its position: the last one whose time came, which holds until the next one's
// time whatever the nominal frame rate says (pictures may come irregularly), the last of all until the play ends;
// never a picture before its time. Only when the position has gone well past the pictures read ahead (a late grab,
// a long pause in grabbing) or back does the grabbing thread ask the decoder to seek, with the read-ahead idle;
// then the read-ahead goes on from there.
//
// Threads: PictureAt, Start and Stop belong to one owner thread (the message-loop thread). The reader is used by the
// read-ahead thread while it decodes and by the owner only while that thread waits. The thread is never killed:
// Stop wakes it and waits for its step (one picture); past the wait it ends alone, holding the reader and its own
// state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "plat/wintypes.h"
#include "videolib/ReturnCode.h"

namespace SkyvaneLib {

// A 32-bit BMP image in memory: the two headers, then the bottom-up pixels, 64-byte aligned for the converter's
// vector stores.
class BmpImage {
 public:
  BmpImage() = default;
  BmpImage(const BmpImage&) = delete;
  BmpImage& operator=(const BmpImage&) = delete;
  // Sizes the image for a width x height picture (headers written, pixels zeroed); kept as it is when the size
  // stays. False when the size is not positive or the memory is missing (the image is then empty).
  bool Resize(int width, int height);
  unsigned char* Data() const { return m_pData; }
  unsigned char* Pixels() const;
  // Headers and pixels; 0 when empty.
  size_t Length() const;
  const BITMAPINFOHEADER& Header() const { return m_Header; }
  bool Empty() const { return m_pData == nullptr; }

 private:
  std::unique_ptr<unsigned char[]> m_pBlock;
  unsigned char* m_pData = nullptr;
  BITMAPINFOHEADER m_Header{};
};

// The decoder's side of the read-ahead: its pictures in file order and the current one's pixels.
class PictureReader {
 public:
  virtual ~PictureReader() = default;
  // Moves to the next picture of the file: OkCode, or the decoder's error (VideoEndError past the last one).
  virtual MireluneLib::ReturnCode Next() = 0;
  // Moves to the picture the decoder places itself on for `ms`.
  virtual MireluneLib::ReturnCode Seek(int64_t ms) = 0;
  // Of the current picture: its time in milliseconds, its size, and its pixels as bottom-up BGRA written into
  // `pixels` (Width() x Height() x 4 bytes).
  virtual int64_t Time() = 0;
  virtual int Width() = 0;
  virtual int Height() = 0;
  virtual bool Convert(unsigned char* pixels) = 0;
};

class PictureReadAhead {
 public:
  // period: one frame's duration in milliseconds (0 when unknown); duration: where the file's play ends, in
  // milliseconds (its streams' end: the last picture stands until then).
  PictureReadAhead(std::shared_ptr<PictureReader> reader, double period, int64_t duration);
  ~PictureReadAhead();
  PictureReadAhead(const PictureReadAhead&) = delete;
  PictureReadAhead& operator=(const PictureReadAhead&) = delete;

  // Converts the reader's current picture and starts reading ahead; false when the thread cannot be started.
  bool Start();
  // The decoder's answer for a grab at `ms`: past the file's duration VideoEndError; otherwise the result of moving
  // to the picture for `ms`, with *image that picture's image (null when it could not be converted). Past the last
  // picture and within the duration, the last picture read.
  MireluneLib::ReturnCode PictureAt(int64_t ms, const BmpImage** image);
  // The picture last handed out (the first one before any grab): its image and its time in milliseconds.
  const BmpImage& Current() const;
  int64_t CurrentTime() const;
  // The file's duration in milliseconds, past which a grab finds the end.
  int64_t Duration() const { return m_iDuration; }
  // Wakes the thread and waits for it; false when it was still decoding after the wait and was left to end alone.
  bool Stop(unsigned waitMs = kStopWaitMs);

  static constexpr unsigned kStopWaitMs = 2000;
  // Pictures read ahead: two, so that a source whose frames come faster than the grabs (30 frames per second taken
  // every 40 ms) has the picture after next ready when a grab passes one over.
  static constexpr size_t kAhead = 2;
  // After a grab took a picture, the thread reads on this much later (less than a 10 ms tick), so that decoding
  // does not compete with the rest of the grabbing thread's work on the same tick; a grab that finds no picture
  // ahead while the thread waits reads one itself.
  static constexpr unsigned kDeferMs = 8;

 private:
  struct Picture;
  struct Shared;
  static void Run(std::shared_ptr<Shared> shared);
  MireluneLib::ReturnCode MoveTo(int64_t ms, const BmpImage** image);
  bool TakeAhead(int64_t ms, MireluneLib::ReturnCode* code);
  bool ReadsOn(int64_t ms) const;
  void Advance(size_t i);
  MireluneLib::ReturnCode SeekHere(int64_t ms);

  std::shared_ptr<Shared> m_pShared;
  std::unique_ptr<Picture> m_pCurrent;  // the owner's alone
  std::thread m_thread;
  double m_dPeriod;
  int64_t m_iDuration;
  bool m_bRunning;
};

}  // namespace SkyvaneLib
