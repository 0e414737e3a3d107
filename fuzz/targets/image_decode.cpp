// Image decoding (skin images, image sources, network frames): probe, header, and the whole picture, whose
// size must agree with the header's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plat/imagedecode.h"
#include "target.h"

FUZZ_DICTIONARY("\x89PNG\r\n\x1A\n", "IHDR", "IDAT", "IEND", "PLTE", "tRNS", "gAMA", "iCCP", "\xFF\xD8\xFF",
                "\xFF\xC0", "\xFF\xC2", "\xFF\xC4", "\xFF\xDA", "\xFF\xDB", "\xFF\xDD", "\xFF\xD9", "\xFF\xEE", "GIF89a",
                "GIF87a", "!\xF9\x04", ",", ";", "BM", std::string("\x28\0\0\0", 4))

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plat::ProbeImageFormat(data, size);
  int width = 0, height = 0;
  const bool header = plat::ReadImageSize(data, size, width, height);
  plat::DecodedImage image;
  std::string error;
  if (!plat::DecodeImage(data, size, image, &error)) return 0;
  // A decoded picture always has a header, within the cap, of the size the header gave, with every byte there.
  const bool consistent = header && image.width == width && image.height == height &&
                          static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= plat::kMaxImagePixels &&
                          image.bgra.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (!consistent) {
    std::fprintf(stderr, "decoded %d x %d against a header of %d x %d\n", image.width, image.height, width, height);
    std::abort();
  }
  return 0;
}
