#pragma once

#include <cstdint>

namespace MireluneLib {

// Plane pointers and line sizes of one picture, as the library hands pictures out.
struct Picture {
  uint8_t* data[8];
  int linesize[8];
};

}  // namespace MireluneLib
