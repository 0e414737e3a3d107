// Writing a picture taken from a section as a standard BMP file (pixel offset 54) or a PNG file.
#pragma once

#include <string>

#include "LiveSection.h"

namespace shmread {

bool WriteBmp(const Picture& picture, const std::string& path, std::string* why);
bool WritePng(const Picture& picture, const std::string& path, std::string* why);
// By the file's extension: ".png" writes PNG, anything else BMP.
bool WritePicture(const Picture& picture, const std::string& path, std::string* why);

}  // namespace shmread
