// The decoders behind plat/imagedecode.h, one per library. Each gets bytes whose format was probed and whose
// header size passed the pixel cap, checks the size its own library reads against the cap again, and fills
// out (top-down BGRA, straight alpha) or says why it could not in error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "plat/imagedecode.h"

namespace plat::imagedecode {

// Little-endian fields of the BMP headers.
inline std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
inline std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

inline bool FitsPixelCap(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width * height <= kMaxImagePixels;
}

// Header readers (no pixel is decoded).
bool ReadJpegSize(const std::uint8_t* data, std::size_t size, int& width, int& height);
bool ReadPngSize(const std::uint8_t* data, std::size_t size, int& width, int& height);
bool ReadBmpOrGifSize(const std::uint8_t* data, std::size_t size, int& width, int& height);
// A BMP whose header says run-length compression (RLE8 or RLE4), read by our own decoder.
bool IsRleBmp(const std::uint8_t* data, std::size_t size);
bool ReadRleBmpSize(const std::uint8_t* data, std::size_t size, int& width, int& height);

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string& error);
bool DecodePng(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string& error);
bool DecodeBmpOrGif(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string& error);
bool DecodeRleBmp(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string& error);

}  // namespace plat::imagedecode
