// The live section as its outside readers see it (tools/shmread): any bytes give a whole picture inside them,
// "no picture yet", or a refusal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "LiveSection.h"
#include "target.h"

FUZZ_DICTIONARY("BM", std::string("\x28\0\0\0", 4), std::string("\x18\0", 2), std::string("\x20\0", 2),
                std::string("\x36\0\0\0", 4), std::string("\xFF\xFF", 2))

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  shmread::Picture picture;
  std::string why;
  if (shmread::ParsePicture(data, size, picture, &why) != shmread::Parse::Ok) return 0;
  const std::uint64_t rows = static_cast<std::uint64_t>(picture.Stride()) * static_cast<std::uint64_t>(picture.height);
  if (picture.pixels.size() != rows || rows + 54 > size) {
    std::fprintf(stderr, "picture of %zu bytes from %zu\n", picture.pixels.size(), size);
    std::abort();
  }
  picture.MeanColour();
  picture.Pixel(picture.width - 1, 0);
  return 0;
}
