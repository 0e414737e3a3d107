// The decoders behind plat/imagedecode.h, one per library. Each gets bytes whose format was probed and whose
// header size passed the pixel cap, checks the size its own library reads against the cap again, and fills
// out (top-down BGRA, straight alpha) or says why it could not in error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "plat/imagedecode.h"

namespace plat::imagedecode {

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
