// The live picture's sections under names of one test only, so that no test touches the real ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Section names of this test only ("<name>_pt<pid>_<n>"), removed again when the object goes.
class PrivateSections {
 public:
  PrivateSections();
  ~PrivateSections();
  PrivateSections(const PrivateSections&) = delete;
  PrivateSections& operator=(const PrivateSections&) = delete;
  // The section's current bytes (empty when it does not exist).
  static std::vector<unsigned char> Read(const char* name);
  static std::string PosixName(const char* name);
  // The pixel (x, y from the top) of a section's picture as 0xRRGGBB; 0xFFFFFFFF outside what it holds.
  static uint32_t PicturePixel(const std::vector<unsigned char>& image, int x, int y);
  // The size its header gives (0 x 0 when the section holds no picture).
  static void PictureSize(const std::vector<unsigned char>& image, int& width, int& height);
};

}  // namespace testsupport
