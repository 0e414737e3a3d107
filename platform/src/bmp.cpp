#include "plat/bmp.h"

#include <cstring>

namespace plat {

void WriteBmpHeaders(unsigned char* out, DWORD sizeField, DWORD offsetField, const BITMAPINFOHEADER& info) {
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;  // "BM"
  file.bfSize = sizeField;
  file.bfOffBits = offsetField;
  std::memcpy(out, &file, sizeof(file));
  std::memcpy(out + sizeof(file), &info, sizeof(info));
}

}  // namespace plat
