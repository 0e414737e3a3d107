// The receive side of the robot link: the robot's latest video frame, decoded once on the receive thread (and
// scaled down there when larger than the largest output) and handed out as a whole BMP image, and the FIFO of the
// robot's sound chunks.
//
// Threads: the receive thread writes frames (copy) and appends chunks; the preview's thread reads the image
// (GetBuffer); the robot sound source's callback thread takes chunks. The frame gate (one writer, three readers)
// guards the pixels, their header and byte count; the reader lock guards the image handed out and its header,
// which belong to the reading side, so a new frame size never frees an image a reader still holds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/CopyMemory.h"
#include "media/audio/AudioFifo.h"
#include "plat/gdi.h"

namespace SkyvaneLib {

class UIStreamR {
 public:
  enum { DEFAULT_WIDTH = 320, DEFAULT_HEIGHT = 240, AUDIO_CHUNK_MAX = 8192, AUDIO_FIFO_LIMIT = 32 };
  // A compressed frame larger than this is not decoded (network input: the pixel count is capped by the decoder).
  static const int kMaxFrameBytes = 32 * 1024 * 1024;
  // A decoded frame of more pixels is scaled down to this many (those of the largest output, 1920 x 1080),
  // keeping its shape: the preview copies and stretches every picture it grabs on its own thread.
  static constexpr int64_t kMaxPicturePixels = 1920 * 1080;

  UIStreamR();
  virtual ~UIStreamR();
  UIStreamR(const UIStreamR&) = delete;
  UIStreamR& operator=(const UIStreamR&) = delete;

  // Opens the frame gate and sets a black 320 x 240 32-bit picture; true on failure.
  bool init();
  // Stores a received frame (any picture the decoder reads; JPEG gives 24-bit rows, other formats 32-bit).
  // 2 for null bytes, 3 for a count below 1, else 1; a frame that does not decode keeps the previous picture.
  int copy(char* bytes, int count);
  // Appends a chunk of at most 8192 bytes (more is cut). 2 for null bytes, 3 for a count below 1, else 0.
  int copyAudio(char* bytes, int count);

  // The picture as a BMP image: "BM", 14, 0, 0, 54, the information header, bottom-up rows. Valid until the
  // next call; null while there is no picture.
  unsigned char* GetBuffer();
  // Bytes of the image GetBuffer last returned (54 + pixels); 0 before the first.
  unsigned long GetBufferLength();
  // The header of the image GetBuffer last returned (before the first: the black 320 x 240 picture's).
  BITMAPINFOHEADER* GetInfoHeader();

  // A copy of the front chunk, valid until the next call; null when the FIFO is empty.
  TempBufferAudio* GetBufferAudio();
  // Removes the front chunk (nothing when empty).
  void EraseBufferAudio();
  // Copies min(front length, capacity) bytes of the front chunk and removes it, in one step; -1 when empty.
  long TakeBufferAudio(char* destination, size_t capacity);
  size_t GetAudioCount() const { return m_Fifo.Size(); }

  int GetWidth() const { return m_iWidth.load(); }
  int GetHeight() const { return m_iHeight.load(); }
  double GetFrameRate() const { return m_dFrameRate.load(); }
  void SetFrameRate(double rate) { m_dFrameRate.store(rate); }

  // Frames stored since construction; WaitFrame waits at most timeoutMs for more than `seen`.
  uint64_t GetFrameCount();
  bool WaitFrame(uint64_t seen, int timeoutMs);

  // Releases the pixels, the image and the gate and empties the FIFO; harmless when repeated.
  void close();

 private:
  friend struct UIStreamRTestAccess;
  // The picture loader's bitmap of an image held in memory (any picture the decoder reads, within its pixel
  // cap): decoded from a copy of the bytes, released once decoded, and returned as a 32-bit bottom-up DIB
  // section that the caller deletes; null when the bytes do not decode. The link does not call it: copy decodes
  // each frame straight into the pixel buffer.
  HBITMAP PictureToBitmap(unsigned char* bytes, unsigned long count);
  // Writes the decoded top-down BGRA rows into the pixel buffer as bottom-up rows of `bits` per pixel.
  void StorePixels(const unsigned char* bgra, int width, int height, int bits, DWORD stride);

  std::atomic<int> m_iWidth{DEFAULT_WIDTH};
  std::atomic<int> m_iHeight{DEFAULT_HEIGHT};
  std::atomic<double> m_dFrameRate{0.0};

  UICopyMemory m_Gate;
  std::atomic<bool> m_bGateOpen{false};  // set by init, cleared by close
  std::unique_ptr<unsigned char[]> m_pPixels;  // guarded by the gate
  int m_iImageSize = 0;                        // guarded by the gate
  BITMAPINFOHEADER m_InfoHeader{};             // guarded by the gate

  std::mutex m_readLock;  // guards the three members below
  std::unique_ptr<unsigned char[]> m_pImage;
  unsigned long m_ulImageLength = 0;
  BITMAPINFOHEADER m_ReadHeader{};

  CAudioFifo m_Fifo;
  std::mutex m_audioLock;  // guards m_FrontCopy
  TempBufferAudio m_FrontCopy;

  std::mutex m_frameLock;  // guards m_uFrames
  std::condition_variable m_frameStored;
  uint64_t m_uFrames = 0;
};

}  // namespace SkyvaneLib
