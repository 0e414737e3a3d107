/*
 * Builds a zip archive with minizip. Each item is opened as a deflated entry under its name,
 * written, and closed in turn, and then the archive is closed.
 */
#include "support/ZipWriter.h"

#include <minizip/zip.h>

#include <cstring>
#include <stdexcept>

namespace testsupport {

void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::vector<unsigned char>>>& items) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) throw std::runtime_error("cannot create " + path);
  for (const auto& item : items) {
    zip_fileinfo info;
    std::memset(&info, 0, sizeof(info));
    zipOpenNewFileInZip(zip, item.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                        Z_DEFAULT_COMPRESSION);
    // Empty items still become zero-length entries; only the data write is skipped.
    if (!item.second.empty())
      zipWriteInFileInZip(zip, item.second.data(), static_cast<unsigned>(item.second.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

}  // namespace testsupport
