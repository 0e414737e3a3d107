// Zip archives made at test time.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Writes a zip archive of (name, bytes) items, deflated.
void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::vector<unsigned char>>>& items);

}  // namespace testsupport
