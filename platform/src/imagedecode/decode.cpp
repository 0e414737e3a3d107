/*
 * Finds a picture's format from its first bytes, reads its size through that format's header
 * reader, checks that size against the pixel cap, and only then hands the bytes to one decoder per
 * format. A BMP whose header says run-length compression goes to the codec's own decoder and every
 * other BMP to stb_image. DecodeImage clears its output before starting and again on any failure,
 * so a caller gets either a complete picture or an empty one with a reason.
 */
#include <cstring>

#include "imagedecode/codecs.h"

namespace plat {

using namespace imagedecode;

ImageFormat ProbeImageFormat(const void* data, std::size_t size) {
  if (!data) return ImageFormat::Unknown;
  const auto* p = static_cast<const std::uint8_t*>(data);
  // The size test comes before memcmp, so a buffer shorter than the signature is never read past
  // its end.
  auto starts = [&](const char* magic, std::size_t n) { return size >= n && std::memcmp(p, magic, n) == 0; };
  if (starts("\x89PNG\r\n\x1A\n", 8)) return ImageFormat::Png;
  if (starts("\xFF\xD8\xFF", 3)) return ImageFormat::Jpeg;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return ImageFormat::Gif;
  if (starts("BM", 2)) return ImageFormat::Bmp;
  return ImageFormat::Unknown;
}

// The outputs are written only on success, so a failed read leaves the caller's values as they
// were.
bool ReadImageSize(const void* data, std::size_t size, int& width, int& height) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  int w = 0, h = 0;
  bool ok = false;
  switch (ProbeImageFormat(data, size)) {
    case ImageFormat::Png: ok = ReadPngSize(p, size, w, h); break;
    case ImageFormat::Jpeg: ok = ReadJpegSize(p, size, w, h); break;
    // The compression field sends run-length BMPs to the codec's own header reader, which refuses
    // top-down ones.
    case ImageFormat::Bmp: ok = IsRleBmp(p, size) ? ReadRleBmpSize(p, size, w, h) : ReadBmpOrGifSize(p, size, w, h); break;
    case ImageFormat::Gif: ok = ReadBmpOrGifSize(p, size, w, h); break;
    case ImageFormat::Unknown: break;
  }
  if (!ok || w <= 0 || h <= 0) return false;
  width = w;
  height = h;
  return true;
}

bool DecodeImage(const void* data, std::size_t size, DecodedImage& out, std::string* error) {
  out = DecodedImage();
  std::string why;
  const auto* p = static_cast<const std::uint8_t*>(data);
  const ImageFormat format = ProbeImageFormat(data, size);
  int w = 0, h = 0;
  bool ok = false;
  if (format == ImageFormat::Unknown) {
    why = "not a BMP, GIF, JPEG or PNG picture";
  } else if (!ReadImageSize(data, size, w, h)) {
    why = "unreadable picture header";
  } else if (!FitsPixelCap(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))) {
    why = "picture too large: " + std::to_string(w) + " x " + std::to_string(h);
  } else if (format == ImageFormat::Png) {
    ok = DecodePng(p, size, out, why);
  } else if (format == ImageFormat::Jpeg) {
    ok = DecodeJpeg(p, size, out, why);
  } else if (format == ImageFormat::Bmp && IsRleBmp(p, size)) {
    ok = DecodeRleBmp(p, size, out, why);
  } else {
    ok = DecodeBmpOrGif(p, size, out, why);
  }
  // A decoder that reports success must still deliver width times height times 4 bytes, for
  // example 24 bytes for a 3 x 2 picture.
  if (ok && (out.width <= 0 || out.height <= 0 ||
             out.bgra.size() != static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4)) {
    ok = false;
    why = "decoder returned an inconsistent picture";
  }
  if (!ok) {
    out = DecodedImage();
    // The error pointer may be null; a decoder that failed without a reason gets a generic one.
    if (error) *error = why.empty() ? "cannot decode the picture" : why;
  }
  return ok;
}

}  // namespace plat
