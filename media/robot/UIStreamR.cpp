/*
 * Holds the robot's latest video frame and its queued sound. copy decodes a received picture,
 * shrinks it past a pixel cap and stores its rows last to first in a BMP-shaped area under a
 * writer/reader gate. It then bumps a frame counter that WaitFrame watches, and GetBuffer copies
 * that area behind BMP headers for readers. Audio chunks go into a bounded FIFO read through the
 * Get/Erase/Take calls. init must run before copy stores anything, and close frees both sides.
 */
#include "media/robot/UIStreamR.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <climits>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "foundation/TraceFunc.h"
#include "plat/bmp.h"
#include "plat/imagedecode.h"

namespace SkyvaneLib {

namespace {

// The size a picture of w x h takes once scaled down to at most `pixels` pixels with the same proportions.
void ScaledSize(int w, int h, int64_t pixels, int& nw, int& nh) {
  // The factor keeps the proportions: 4000 x 3000 with a cap of 3,000,000 gives s = 0.5 and a 2000
  // x 1500 picture.
  const double s = std::sqrt(static_cast<double>(pixels) / (static_cast<double>(w) * h));
  nw = std::max(1, static_cast<int>(w * s));
  nh = std::max(1, static_cast<int>(h * s));
  // A line of a picture: its one side cannot shrink below a pixel.
  if (static_cast<int64_t>(nw) * nh > pixels) {
    // For example, 100 x 1 capped at 10: s is about 0.316, giving 31 x 1 = 31 pixels, so nw is cut
    // to 10.
    if (nh == 1) nw = static_cast<int>(pixels);
    else nh = static_cast<int>(pixels / nw);
  }
}

// Each pixel of the smaller picture is the mean of the source pixels its box covers (top-down BGRA both).
void ScaleDown(const plat::DecodedImage& in, int nw, int nh, plat::DecodedImage& out) {
  const int w = in.width, h = in.height;
  out.width = nw;
  out.height = nh;
  out.bgra.assign(static_cast<size_t>(nw) * nh * 4, 0);
  std::vector<int> left(static_cast<size_t>(nw) + 1);
  // Column boundaries: w = 10 and nw = 4 give 0, 2, 5, 7, 10, so the boxes are 2, 3, 2 and 3
  // pixels wide.
  for (int ox = 0; ox <= nw; ++ox) left[ox] = static_cast<int>(static_cast<int64_t>(ox) * w / nw);
  // The sums are 64-bit per output column and channel, so large boxes cannot overflow them.
  std::vector<uint64_t> sums(static_cast<size_t>(nw) * 4);
  for (int oy = 0; oy < nh; ++oy) {
    const int top = static_cast<int>(static_cast<int64_t>(oy) * h / nh);
    const int bottom = std::max(top + 1, static_cast<int>(static_cast<int64_t>(oy + 1) * h / nh));
    std::fill(sums.begin(), sums.end(), 0);
    for (int y = top; y < bottom; ++y) {
      const unsigned char* row = in.bgra.data() + static_cast<size_t>(y) * w * 4;
      for (int ox = 0; ox < nw; ++ox) {
        uint64_t* sum = &sums[static_cast<size_t>(ox) * 4];
        const int end = std::max(left[ox] + 1, left[ox + 1]);
        for (int x = left[ox]; x < end; ++x)
          for (int c = 0; c < 4; ++c) sum[c] += row[static_cast<size_t>(x) * 4 + c];
      }
    }
    unsigned char* dest = out.bgra.data() + static_cast<size_t>(oy) * nw * 4;
    for (int ox = 0; ox < nw; ++ox) {
      const uint64_t area =
          static_cast<uint64_t>(std::max(1, left[ox + 1] - left[ox])) * static_cast<uint64_t>(bottom - top);
      // The divisor is the box size, clamped to one column just as the summing loop is; alpha is
      // averaged like the colours.
      for (int c = 0; c < 4; ++c) dest[ox * 4 + c] = static_cast<unsigned char>(sums[ox * 4 + c] / area);
    }
  }
}

}  // namespace

UIStreamR::UIStreamR() : m_Fifo("UIStreamR", AUDIO_FIFO_LIMIT) {}

UIStreamR::~UIStreamR() { close(); }

bool UIStreamR::init() {
  if (m_bGateOpen) m_Gate.fini();
  if (!m_Gate.init(1)) {
    m_Gate.fini();
    // init answers true on failure and false on success.
    return true;
  }
  m_bGateOpen = true;
  m_iWidth = DEFAULT_WIDTH;
  m_iHeight = DEFAULT_HEIGHT;
  const BITMAPINFOHEADER header = plat::MakeBmpInfoHeader(DEFAULT_WIDTH, DEFAULT_HEIGHT, 32);
  m_InfoHeader = header;
  {
    std::lock_guard<std::mutex> lock(m_readLock);
    m_ReadHeader = header;
  }
  // The first area is a zeroed default-size 32-bit picture, so readers have a frame before any
  // arrives.
  m_pPixels.reset(new (std::nothrow) unsigned char[header.biSizeImage]());
  if (!m_pPixels) return true;
  m_iImageSize = static_cast<int>(header.biSizeImage);
  return false;
}

int UIStreamR::copy(char* bytes, int count) {
  if (!bytes) return 2;
  if (count < 1) return 3;
  if (count > kMaxFrameBytes) return 1;
  plat::DecodedImage picture;
  if (!plat::DecodeImage(bytes, static_cast<size_t>(count), picture)) return 1;
  if (static_cast<int64_t>(picture.width) * picture.height > kMaxPicturePixels) {
    int nw = 0, nh = 0;
    ScaledSize(picture.width, picture.height, kMaxPicturePixels, nw, nh);
    plat::DecodedImage smaller;
    ScaleDown(picture, nw, nh, smaller);
    picture = std::move(smaller);
  }
  // JPEG frames are stored at 24 bits, other formats at 32.
  const int bits = plat::ProbeImageFormat(bytes, static_cast<size_t>(count)) == plat::ImageFormat::Jpeg ? 24 : 32;
  const DWORD stride = plat::BmpStride(picture.width, static_cast<WORD>(bits));
  const uint64_t size = static_cast<uint64_t>(stride) * static_cast<uint64_t>(picture.height);
  // The area size is kept in an int, so larger sizes are refused.
  if (size == 0 || size > static_cast<uint64_t>(INT_MAX)) return 1;
  const BITMAPINFOHEADER header = plat::MakeBmpInfoHeader(picture.width, picture.height, static_cast<WORD>(bits));
  m_iWidth = picture.width;
  m_iHeight = picture.height;

  // Without an open gate, or when the write cannot begin, the frame is dropped; the width and
  // height above have already been updated.
  if (!m_bGateOpen || !m_Gate.beginWrite()) return 1;
  // The area is reallocated only when the size changes; a failed allocation leaves size 0 and
  // nothing stored.
  if (!m_pPixels || static_cast<int>(size) != m_iImageSize) {
    m_pPixels.reset(new (std::nothrow) unsigned char[size]());
    m_iImageSize = m_pPixels ? static_cast<int>(size) : 0;
  }
  const bool stored = m_pPixels != nullptr;
  if (stored) {
    // The header is replaced inside the gate so a reader never pairs it with pixels of another
    // size.
    m_InfoHeader = header;
    StorePixels(picture.bgra.data(), picture.width, picture.height, bits, stride);
  }
  m_Gate.endWrite();
  if (stored) {
    {
      std::lock_guard<std::mutex> lock(m_frameLock);
      // The counter is raised under m_frameLock, which WaitFrame's predicate reads. Waiters are
      // woken only after the gate is released.
      ++m_uFrames;
    }
    m_frameStored.notify_all();
  }
  return 1;
}

HBITMAP UIStreamR::PictureToBitmap(unsigned char* bytes, unsigned long count) {
  // Unlike copy, this applies no scaling: any decodable picture within kMaxFrameBytes becomes a
  // 32-bit DIB that the caller owns.
  if (!bytes || count == 0 || count > static_cast<unsigned long>(kMaxFrameBytes)) return nullptr;
  plat::DecodedImage picture;
  {
    // The loader reads its own copy of the bytes, which goes with it.
    const std::vector<unsigned char> copy(bytes, bytes + count);
    if (!plat::DecodeImage(copy.data(), copy.size(), picture)) return nullptr;
  }
  BITMAPINFO info{};
  info.bmiHeader = plat::MakeBmpInfoHeader(picture.width, picture.height, 32);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    return nullptr;
  }
  const size_t row = static_cast<size_t>(picture.width) * 4;
  // Decoded rows are top-down; row y lands at DIB row height - 1 - y.
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(static_cast<unsigned char*>(bits) + row * static_cast<size_t>(picture.height - 1 - y),
                picture.bgra.data() + row * static_cast<size_t>(y), row);
  return bitmap;
}

void UIStreamR::StorePixels(const unsigned char* bgra, int width, int height, int bits, DWORD stride) {
  const size_t rowIn = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    const unsigned char* in = bgra + rowIn * static_cast<size_t>(y);
    // Rows are placed last to first at the stride's spacing; at 24 bits each pixel drops its alpha
    // byte.
    unsigned char* out = m_pPixels.get() + static_cast<size_t>(stride) * static_cast<size_t>(height - 1 - y);
    if (bits == 32) {
      std::memcpy(out, in, rowIn);
      continue;
    }
    for (int x = 0; x < width; ++x, in += 4, out += 3) {  // BGRA -> BGR
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
}

int UIStreamR::copyAudio(char* bytes, int count) {
  if (!bytes) return 2;
  if (count < 1) return 3;
  // Chunks longer than AUDIO_CHUNK_MAX are cut to that length, and the rest of the bytes are lost.
  m_Fifo.Append(bytes, static_cast<size_t>(count < AUDIO_CHUNK_MAX ? count : AUDIO_CHUNK_MAX));
  return 0;
}

unsigned char* UIStreamR::GetBuffer() {
  std::lock_guard<std::mutex> lock(m_readLock);
  // If the gate cannot be read, the previous image, possibly null, is returned unchanged.
  if (!m_bGateOpen || !m_Gate.beginRead()) return m_pImage.get();
  if (!m_pPixels || m_iImageSize == 0) {
    m_Gate.endRead();
    return m_pImage.get();
  }
  const unsigned long length = plat::kBmpHeadersSize + static_cast<unsigned long>(m_iImageSize);
  // The headers are written only when the length changes, but each call still recopies the info
  // header and the pixels.
  if (!m_pImage || m_ulImageLength != length) {
    m_pImage.reset(new (std::nothrow) unsigned char[length]);
    m_ulImageLength = m_pImage ? length : 0;
    if (m_pImage) plat::WriteBmpHeaders(m_pImage.get(), 14, plat::kBmpHeadersSize, m_InfoHeader);
  }
  if (m_pImage) {
    m_ReadHeader = m_InfoHeader;
    std::memcpy(m_pImage.get() + sizeof(BITMAPFILEHEADER), &m_ReadHeader, sizeof(m_ReadHeader));
    std::memcpy(m_pImage.get() + plat::kBmpHeadersSize, m_pPixels.get(), static_cast<size_t>(m_iImageSize));
  }
  m_Gate.endRead();
  return m_pImage.get();
}

unsigned long UIStreamR::GetBufferLength() {
  std::lock_guard<std::mutex> lock(m_readLock);
  return m_ulImageLength;
}

BITMAPINFOHEADER* UIStreamR::GetInfoHeader() {
  std::lock_guard<std::mutex> lock(m_readLock);
  // The pointer outlives the lock; its contents change at the next GetBuffer that copies a frame.
  return &m_ReadHeader;
}

TempBufferAudio* UIStreamR::GetBufferAudio() {
  std::lock_guard<std::mutex> lock(m_audioLock);
  // The front chunk is copied into m_FrontCopy, which the returned pointer names; the result is
  // null when PeekFront finds nothing.
  return m_Fifo.PeekFront(m_FrontCopy) ? &m_FrontCopy : nullptr;
}

void UIStreamR::EraseBufferAudio() { m_Fifo.DropFront(); }

long UIStreamR::TakeBufferAudio(char* destination, size_t capacity) { return m_Fifo.TakeFront(destination, capacity); }

uint64_t UIStreamR::GetFrameCount() {
  std::lock_guard<std::mutex> lock(m_frameLock);
  return m_uFrames;
}

bool UIStreamR::WaitFrame(uint64_t seen, int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_frameLock);
  // True once the counter passes seen: with seen = 5, one stored frame makes 6 and ends the wait
  // before timeoutMs.
  return m_frameStored.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_uFrames > seen; });
}

void UIStreamR::close() {
  UITraceFunc trace("UIStreamR::close");
  UITraceFunc::__Trace("FIFOWaveBuffer clear");
  m_Fifo.Clear();
  // The pixel area is freed inside the write gate when the gate can be entered, so no reader is
  // copying from it at that moment.
  const bool writing = m_bGateOpen && m_Gate.beginWrite();
  m_pPixels.reset();
  m_iImageSize = 0;
  if (writing) m_Gate.endWrite();
  {
    std::lock_guard<std::mutex> lock(m_readLock);
    if (m_pImage) {
      UITraceFunc::__Trace("TempImage clear");
      m_pImage.reset();
      m_ulImageLength = 0;
    }
  }
  m_Gate.fini();
  m_bGateOpen = false;
  UITraceFunc::__Trace("mem_copy clear");
}

}  // namespace SkyvaneLib
