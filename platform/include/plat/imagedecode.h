// Decoding of image files (BMP, GIF, JPEG, PNG) for every reader of pictures in the program: skin images, image
// sources, network frames. Input is untrusted: a picture larger than kMaxImagePixels is refused from its header,
// before any pixel is decoded, and any other format fails cleanly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

inline constexpr std::uint64_t kMaxImagePixels = 16777216;   // checked from the header before decoding
// Image files larger than this are not read at all: no picture under the pixel cap needs it.
inline constexpr std::size_t kMaxImageFileBytes = std::size_t(256) << 20;

enum class ImageFormat { Unknown, Bmp, Gif, Jpeg, Png };

// The format named by the first bytes; nothing is decoded.
ImageFormat ProbeImageFormat(const void* data, std::size_t size);

// The size the header declares (both > 0); false when there is no readable header of a known format. The pixel
// cap is not applied here: DecodeImage refuses what exceeds it.
bool ReadImageSize(const void* data, std::size_t size, int& width, int& height); // header only

// Top-down, width*4 bytes a row, straight (not premultiplied) alpha.
struct DecodedImage { int width = 0; int height = 0; std::vector<std::uint8_t> bgra; };

// On failure returns false, leaves out empty and, when asked, says why in error.
bool DecodeImage(const void* data, std::size_t size, DecodedImage& out, std::string* error = nullptr);

}  // namespace plat
