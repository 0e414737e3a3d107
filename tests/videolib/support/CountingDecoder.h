#pragma once

#include <cstdint>

#include "videolib/Decoder.h"

namespace fixtures {

// A decoder that counts the pictures it decodes, and shows its audio clock.
struct CountingDecoder : MireluneLib::Decoder {
  using Decoder::Decoder;
  MireluneLib::ReturnCode decodeFrame() override {
    ++decoded;
    return Decoder::decodeFrame();
  }
  int64_t audioClock() const { return audioClock_; }
  int decoded = 0;
};

}  // namespace fixtures
