/*
 * Converts the decoder's current picture into the forms callers ask for: compact 4:2:0 planes,
 * bottom-up BGR, BGRA or RGBA, the raw decoded planes, or RGB scaled to another size. Each getter
 * takes the decoder's lock and returns null or an error unless a file is open with a video stream
 * and a current picture. The cached conversions keep their result with the video clock it was made
 * at, and hand it back while that clock stays within one frame period. Same-size conversions go
 * through convertBottomUp, which shares one cached scaling context and one padded picture per
 * kind.
 */
#include <cstring>

#include "videolib/Decoder.h"
#include "videolib/Yuv420Conversion.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace MireluneLib {

// The recursive mutex lets a locked getter call another locked getter, as getCr does with
// getLuminance.
#define DECODER_LOCK std::lock_guard<std::recursive_mutex> guard(lock_)

namespace {
// Indexes conversionContexts_ (all four kinds) and packedPictures_ (only the first three, the
// packed kinds).
enum ConversionKind { kBgra, kBgr, kRgba, kYuv };

// Room after a compact picture for what swscale writes past the end of its last row.
constexpr int kScalerOvershoot = 256;

// Alignment 1 makes the rows compact: for 4:2:0 at 640x480 the planes are 640, 320 and 320 bytes
// wide. The picture is only filled in on success; otherwise it keeps its old pointers.
AvBuffer allocBuffer(Picture& p, AVPixelFormat format, int width, int height) {
  int size = av_image_get_buffer_size(format, width, height, 1);
  if (size <= 0) return nullptr;
  AvBuffer buffer(static_cast<uint8_t*>(av_malloc(static_cast<size_t>(size) + kScalerOvershoot)));
  if (!buffer) return nullptr;
  std::memset(&p, 0, sizeof p);
  av_image_fill_arrays(p.data, p.linesize, buffer.get(), format, width, height, 1);
  return buffer;
}

// The cached scaling context of a same-size conversion of `from` into `format`; null when FFmpeg refuses it.
SwsContext* sameSizeContext(ScalerPtr& context, const AVFrame* from, AVPixelFormat format) {
  // Ownership passes to sws_getCachedContext and comes back in its result, which reuses the
  // context while the source and target stay the same.
  context.reset(sws_getCachedContext(context.release(), from->width, from->height,
                                     static_cast<AVPixelFormat>(from->format), from->width, from->height, format,
                                     SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
  return context.get();
}

// A picture with FFmpeg's aligned, padded rows: swscale may write a block past a row's end into it.
FramePtr paddedPicture(AVPixelFormat format, int width, int height) {
  // Alignment 0 lets FFmpeg choose the row alignment and padding.
  FramePtr picture = makeFrame();
  if (!picture) return nullptr;
  picture->format = format;
  picture->width = width;
  picture->height = height;
  if (av_frame_get_buffer(picture.get(), 0) < 0) return nullptr;
  return picture;
}

// Copies rows of a packed picture in reverse order.
void copyRowsReversed(uint8_t* dst, int dstLinesize, const uint8_t* src, int srcLinesize, int rowBytes, int height) {
  // Source row y lands on destination row height-1-y: for a height of 3, row 0 becomes row 2.
  for (int y = 0; y < height; ++y)
    std::memcpy(dst + static_cast<ptrdiff_t>(height - 1 - y) * dstLinesize,
                src + static_cast<ptrdiff_t>(y) * srcLinesize, rowBytes);
}
}  // namespace

// The current picture at its own size into a compact packed picture, rows last to first: copied when the decoder
// delivers that format itself, through libyuv from 4:2:0, else converted by swscale into a padded picture first.
bool Decoder::convertBottomUp(int kind, uint8_t* dst, int dstLinesize, AVPixelFormat dstFormat) {
  // The size is the stream's current picture size, which every conversion buffer is made for.
  int width = static_cast<int>(_getWidth()), height = static_cast<int>(_getHeight());
  const AVFrame* source = decoded_.get();
  // When the decoder already delivers the wanted format, its rows are copied reversed as they are.
  if (source->format != dstFormat) {
    if (convertYuv420BottomUp(source, dst, dstLinesize, dstFormat)) return true;
    FramePtr& packed = packedPictures_[kind];
    // Made once per kind and reused for every later picture.
    if (!packed) packed = paddedPicture(dstFormat, width, height);
    SwsContext* context = sameSizeContext(conversionContexts_[kind], source, dstFormat);
    if (!packed || !context) return false;
    sws_scale(context, source->data, source->linesize, 0, height, packed->data, packed->linesize);
    source = packed.get();
  }
  // dstLinesize is also the byte count copied per row, so the result has no padding between rows.
  copyRowsReversed(dst, dstLinesize, source->data[0], source->linesize[0], dstLinesize, height);
  return true;
}

// The planes and line sizes point into the decoded picture and are not copied; the decoder's own
// padding shows in the line sizes.
ReturnCode Decoder::getRawFrame(Picture* picture, int* pixelFormat) {
  DECODER_LOCK;
  if (!opened_ || videoStreamIndex_ < 0 || !pictureCurrent_) return NotInitializedError;
  if (picture) {
    std::memset(picture, 0, sizeof *picture);
    for (int i = 0; i < 8; ++i) {
      picture->data[i] = decoded_->data[i];
      picture->linesize[i] = decoded_->linesize[i];
    }
  }
  if (pixelFormat) *pixelFormat = decoded_->format;
  return OkCode;
}

// The planes handed out by getCr and getCb are 4:2:0, halved in both directions.
uint8_t Decoder::getCbFactor() { return 2; }

uint8_t Decoder::getCrFactor() { return 2; }

// The planes are handed out compact (no padding between rows, chroma at half width and height): a caller cannot
// know the decoder's own line sizes.
uint8_t* Decoder::getLuminance() {
  DECODER_LOCK;
  if (!opened_ || videoStreamIndex_ < 0 || !pictureCurrent_) return nullptr;
  // At 25 frames per second the period is 40 ms: a result made at 1000 ms is still handed out at
  // 1030 ms.
  if (luminanceValid_ && withinPeriod(luminanceTime_, videoClock_)) return luminance_.get();
  int width = static_cast<int>(_getWidth()), height = static_cast<int>(_getHeight());
  if (!luminance_) luminance_.reset(static_cast<uint8_t*>(av_malloc(static_cast<size_t>(width) * height)));
  // yuvPicture_ keeps the chroma planes that getCr and getCb hand out after this call.
  if (!yuvBuffer_) yuvBuffer_ = allocBuffer(yuvPicture_, AV_PIX_FMT_YUV420P, width, height);
  if (!luminance_ || !yuvBuffer_) return nullptr;
  if (decoded_->format == AV_PIX_FMT_YUV420P) {
    av_image_copy(yuvPicture_.data, yuvPicture_.linesize, const_cast<const uint8_t**>(decoded_->data),
                  decoded_->linesize, AV_PIX_FMT_YUV420P, width, height);
  } else {
    SwsContext* context = sameSizeContext(conversionContexts_[kYuv], decoded_.get(), AV_PIX_FMT_YUV420P);
    if (!context) return nullptr;
    sws_scale(context, decoded_->data, decoded_->linesize, 0, decoded_->height, yuvPicture_.data,
              yuvPicture_.linesize);
  }
  // The luminance plane is compact, so a single copy of width x height bytes moves it whole.
  std::memcpy(luminance_.get(), yuvPicture_.data[0], static_cast<size_t>(width) * height);
  luminanceTime_ = videoClock_;
  luminanceValid_ = true;
  return luminance_.get();
}

// Planar 4:2:0 keeps U in its second plane: getCr hands out that one, as callers have always had it.
uint8_t* Decoder::getCr() {
  DECODER_LOCK;
  // An empty return from getLuminance (no picture, or a failed conversion) makes this null as
  // well.
  return getLuminance() ? yuvPicture_.data[1] : nullptr;
}

uint8_t* Decoder::getCb() {
  DECODER_LOCK;
  return getLuminance() ? yuvPicture_.data[2] : nullptr;
}

uint8_t* Decoder::getRGBA() {
  DECODER_LOCK;
  if (!opened_ || videoStreamIndex_ < 0 || !pictureCurrent_) return nullptr;
  // The same one-period cache as getLuminance, with its own time and validity flag.
  if (bgraValid_ && withinPeriod(bgraTime_, videoClock_)) return bgraBuffer_.get();
  int width = static_cast<int>(_getWidth()), height = static_cast<int>(_getHeight());
  if (!bgraBuffer_) bgraBuffer_ = allocBuffer(bgraPicture_, AV_PIX_FMT_BGRA, width, height);
  if (!bgraBuffer_) return nullptr;
  // Rows are width x 4 bytes, stored last to first.
  if (!convertBottomUp(kBgra, bgraBuffer_.get(), width * 4, AV_PIX_FMT_BGRA)) return nullptr;
  bgraTime_ = videoClock_;
  bgraValid_ = true;
  return bgraBuffer_.get();
}

char* Decoder::convertInto(char* buffer, int kind, AVPixelFormat format) {
  DECODER_LOCK;
  // The caller's buffer must hold getWidth() x getHeight() x 4 bytes; it is never cached and is
  // converted again on every call.
  if (!buffer || !opened_ || videoStreamIndex_ < 0 || !pictureCurrent_) return nullptr;
  int width = static_cast<int>(_getWidth());
  if (!convertBottomUp(kind, reinterpret_cast<uint8_t*>(buffer), width * 4, format)) return nullptr;
  return buffer;
}

char* Decoder::getRGBA(char* buffer) { return convertInto(buffer, kRgba, AV_PIX_FMT_RGBA); }

char* Decoder::getBGRA(char* buffer) { return convertInto(buffer, kBgra, AV_PIX_FMT_BGRA); }

// Despite its name it returns BGR24 bytes, rows last to first, width x 3 bytes each.
uint8_t* Decoder::getRGB() {
  DECODER_LOCK;
  if (!opened_ || videoStreamIndex_ < 0 || !pictureCurrent_) return nullptr;
  if (bgrValid_ && withinPeriod(bgrTime_, videoClock_)) return bgrBuffer_.get();
  int width = static_cast<int>(_getWidth()), height = static_cast<int>(_getHeight());
  if (!bgrBuffer_) bgrBuffer_ = allocBuffer(bgrPicture_, AV_PIX_FMT_BGR24, width, height);
  if (!bgrBuffer_) return nullptr;
  if (!convertBottomUp(kBgr, bgrBuffer_.get(), width * 3, AV_PIX_FMT_BGR24)) return nullptr;
  bgrTime_ = videoClock_;
  bgrValid_ = true;
  return bgrBuffer_.get();
}

ReturnCode Decoder::reallocTransitionPicture(int width, int height) {
  DECODER_LOCK;
  // The same size reuses everything; any other size drops all three first, so a failure leaves no
  // transition picture and a size of 0.
  if (transitionBuffer_ && transitionWidth_ == width && transitionHeight_ == height) return OkCode;
  transitionBuffer_.reset();
  transitionRgbBuffer_.reset();
  transitionContext_.reset();
  transitionWidth_ = transitionHeight_ = 0;
  if (!opened_ || !videoContext_) return NotInitializedError;
  if (width <= 0 || height <= 0) return BadParamsError;
  AVPixelFormat format = static_cast<AVPixelFormat>(pictureFormat_);
  transitionBuffer_ = allocBuffer(transitionPicture_, format, width, height);
  transitionRgbBuffer_ = allocBuffer(transitionRgbPicture_, AV_PIX_FMT_RGB24, width, height);
  // Scales from the current picture size to the requested one, keeping the pixel format; the RGB
  // step follows in getRGB.
  transitionContext_.reset(sws_getContext(_getWidth(), _getHeight(), format, width, height, format, SWS_LANCZOS,
                                          nullptr, nullptr, nullptr));
  if (!transitionBuffer_ || !transitionRgbBuffer_ || !transitionContext_) {
    transitionBuffer_.reset();
    transitionRgbBuffer_.reset();
    transitionContext_.reset();
    return MemoryError;
  }
  transitionWidth_ = width;
  transitionHeight_ = height;
  return OkCode;
}

uint8_t* Decoder::getRGB(int width, int height) {
  DECODER_LOCK;
  if (!opened_ || videoStreamIndex_ < 0 || !pictureCurrent_) return nullptr;
  // A new size rebuilds the buffers and context, while a repeated size reuses them.
  if (reallocTransitionPicture(width, height) != OkCode) return nullptr;
  // The transition context was made for the current picture's shape; never feed it another one.
  if (decoded_->format != pictureFormat_ || decoded_->width != pictureWidth_ || decoded_->height != pictureHeight_)
    return nullptr;
  sws_scale(transitionContext_.get(), decoded_->data, decoded_->linesize, 0, decoded_->height, transitionPicture_.data,
            transitionPicture_.linesize);
  // This context is made on every call and freed on return; only the scaled picture and the RGB
  // buffer remain.
  ScalerPtr toRgb(sws_getContext(width, height, static_cast<AVPixelFormat>(pictureFormat_), width, height,
                                 AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
  if (!toRgb) return nullptr;
  sws_scale(toRgb.get(), transitionPicture_.data, transitionPicture_.linesize, 0, height, transitionRgbPicture_.data,
            transitionRgbPicture_.linesize);
  return transitionRgbBuffer_.get();
}

}  // namespace MireluneLib
